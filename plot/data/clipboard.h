// Clipboard text and the native clipboard format: a curve's table or a text file put on the
// clipboard as text (CR LF line ends), the program's own objects as command-language text in
// the registered format "qmNative" (app_native_format), the graph as a picture, and the
// clipboard's text copied into qm.tmp so that the reader can take it as a file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plot/platform/win_types.h"

// Copies the clipboard's text of a format (CF_TEXT or app_native_format) into qm.tmp. Returns
// the number of lines (a last line without a line end counts as one), -1 when qm.tmp does not
// open, 0 with "No text in clipboard to plot." when the clipboard holds no such text. The file
// Open box's "CLIPBOARD" and the Paste command read qm.tmp afterwards.
int clip_text_to_temp_file(UINT format);
// Opens the clipboard and locks its data of a format; returns the block (the caller unlocks it
// and closes the clipboard), or null with the clipboard closed again.
HGLOBAL clip_lock_data(UINT format, char** text);
// Writes a text into qm.tmp; returns its line count, -1 when qm.tmp does not open or a write failed.
int clip_write_temp_file(const char* text);
// Puts a curve's table ("/td" line and right-aligned rows) on the clipboard as text. False, with
// a message and the clipboard unchanged, when the table could not be written or placed.
bool clip_copy_curve_text(int32_t id);
// Puts a text file on the clipboard with CR LF line ends: mode 0 as CF_TEXT (opening and
// emptying the clipboard, then clearing the busy box when one is given), mode 1 as the native
// format into a clipboard the caller has opened. False when nothing was placed.
bool clip_put_file(const char* path, int32_t busy_box, int mode);
// Makes a clipboard block of a text (an LF added after every CR that has none); with put, places
// it: format 0 as CF_TEXT (opening and emptying the clipboard), another format into the open
// clipboard. Returns the block (owned by the clipboard once placed), null when nothing was made
// or placed.
HGLOBAL clip_put_text(const char* text, size_t length, UINT format, int put);
// Allocates and locks a movable block; null with the out-of-memory warning.
HGLOBAL clip_alloc_block(size_t size, char** pointer);
// Puts the current graph's page on the clipboard as a picture.
void clip_put_graph_picture();
