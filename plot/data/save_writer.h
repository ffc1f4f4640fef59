// Save-file writer: the graphs of a page written as a command script that the data-file reader
// reads back into the same graphs, the save-changes question and the modified mark.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct CurveRecord;
struct GraphRecord;

// The Save command: mode 1 all graphs to qm.tmp without asking, 2 under the current graph's
// file name, 3 asks for a name (Save As). 1 when the file was written.
int save_write_file(int mode);
// Writes the chosen graphs ('a' all, 'v' visible, 't' the current one) to path, through a
// temporary file beside it that replaces it only when complete. On success the written graphs
// lose their modified mark; on failure the old file and the marks stay and a message says so.
bool save_write_path(const char* path, char which, bool scratch);
// The parts of the file (the writer's own steps, public for the table and clipboard users).
void save_write_graph(FILE* file, GraphRecord* graph);
void save_write_curves(FILE* file, GraphRecord* graph);
void save_write_axis(FILE* file, GraphRecord* graph, int axis, bool alternate);
void save_write_graph_attributes(FILE* file, bool save_file);
// The section written as its own file (the attribute file when file is null); false on failure.
bool save_write_graph_attributes(const char* file);
void save_write_curve_style(FILE* file, const CurveRecord* curve, int column, const CurveRecord* first);
void save_write_style_switches(FILE* file, const CurveRecord* curve);
void save_reset_style_cache();
// "%-26s ;%s\n": a command padded to 26 characters and its comment (multi-line commands line
// by line, the last line with the comment).
void save_write_commented(FILE* file, const std::string& command, const char* comment);
// A text between quotes that reads back whole: double quotes, single quotes when the text holds
// a double quote, and quoted pieces joined by '+' when it holds both.
std::string save_quote(const char* text);
// The graph's rectangle as fractions (0..1, 0,0 bottom left) of the drawing area.
void save_page_fractions(const GraphRecord* graph, float fractions[4]);
// The save question for the current graph (or every graph): 0 when the user cancelled or a
// save left a graph modified.
int save_ask_save_changes(int all, int ask, int quitting = 0);
// Marks the current graph modified (outside command files, while change tracking is on).
void save_mark_modified();
extern uint8_t& save_tracking;  // change tracking on
void save_reset();
