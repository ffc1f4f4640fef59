// Adding curves: the "data file or eqn:" command (a data file, an equation or a keyword line),
// loading the result files of the analysis tools styled like their source curve, naming a
// result file, copying a data set that is already loaded, the file label, character marks.
#pragma once
#include <cstdint>
#include <string>

struct CurveRecord;

struct AddCurveState {
    std::string last_answer;          // the last equation answered, offered again
    uint8_t multiline_equations = 1;  // the prompt takes 850 more characters; quotes span lines
    int32_t previous_depth = 0;       // command-file depth of the previous call
    uint8_t replace_source = 0;       // the tool replaces its source curve (1, 2 full replace)
    int8_t mark_half_width = 0, mark_half_height = 0;  // of the current character mark
};
extern AddCurveState& addc_state;

// Asks for a file or an equation and adds its curves to the current graph.
void addc_from_file_or_equation();
// Reads a tool's result file into new curves styled like the source curve (0 none); returns
// the newest curve of the current graph.
CurveRecord* addc_load_file(const char* path, int32_t source_id);
// Asks to keep the result file under a name of the user's; the newest curve gets that name
// (else an empty name, so that its data are saved inline).
void addc_name_result(const char* kind, const char* path);
// Copies the data of an already loaded file into the pending data set; true when copied.
bool addc_copy_loaded_data(const char* path);
// The "file: " label of the graph.
void addc_file_label(const char* path);
// Sets the character-mark size of the curve; true for a character mark.
bool addc_marker_char_size(const CurveRecord* curve);

void addc_reset();  // test support
