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
