// Notes (only what other components call so far).
#pragma once
#include <cstdint>

void note_draw_rotate_handles(const int32_t r[4], int colour, int angle);
// The side handle (0 left, 1 top, 2 right, 3 bottom) of a rectangle under the mouse, or -1;
// with draw set the four handles are drawn instead.
int note_handles(const int32_t r[4], int draw, int size);

struct GraphRecord;
// Converts the coordinate on axis d of every note of the graph that is placed in data units.
void note_convert_axis(GraphRecord* graph, int d, double (*convert)(double));

struct NoteRecord;
// Frees a chain of notes and what each owns.
void note_free_chain(NoteRecord* first);
// Frees the notes that wait to be placed.
void note_free_pending();
// Draws the notes that wait for the next redraw.
void note_flush_pending();
// A generated label note at fractions (x, y) of the plot area (y below 0: centred under it).
int note_create_label(const char* text, float x, float y, int colour);
// The object of the first visible note whose box holds the mouse (current graph only, or the
// graphs behind it too), 0 none.
int note_at_mouse(int current_only);
// Bit 0: the mouse is inside the note's box; bit 1: on its frame.
int note_hit_test(int32_t object);
// The note's popup menu, or one of its actions when the key is given.
void note_popup(int32_t object, int key);
// Moves or edits a note with the mouse (request 0 a click, 1 a double click); 0 when the mouse
// is on no part of it.
int note_drag(int request);
// The Annotate command (request 0) or a click that places a note (request 1).
void note_add(int request);
