// Rich-text drawing: lays out texts written in the label markup (scripts, symbols, style
// and size switches, literal mode) character by character with fonts chosen per run.
// Characters are laid out into placed glyphs, then recorded into the display list and drawn
// through the device layer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern int& rtext_size;  // the current text size

// Script size factor and its smallest height, default raise and lower of scripts, and the
// deepest script level that is drawn.
constexpr double RTEXT_SCRIPT_FACTOR = 0.7;
constexpr int RTEXT_SCRIPT_MIN = 5;
constexpr int RTEXT_MAX_DEPTH = 8;

// Text measurement used by the layout: width of n characters at a height in a face with the
// style in force, and the font's ascent and descent. The device layer's font cache provides
// it; tests give fixed metrics.
struct RtextMetrics {
    int (*width)(const char* text, int n, int height, int face, int bold, int italic);
    int (*ascent)(int height, int face);
    int (*descent)(int height, int face);
};
extern const RtextMetrics*& rtext_metrics;

// One placed character: baseline position, character code, face (0 text, 2 symbol), height
// in pixels and the style flags in force.
struct RtextGlyph {
    int32_t x, y;
    unsigned char code;
    int face;
    int height;
    int bold, italic, underline;
    int pos;  // position in the text of the token that drew it
};

// Layout state of a line: the style flags (indexed 1 to 5: bold, italic, underline, point
// size, literal), the text height, the line box.
struct RtextLine {
    std::vector<RtextGlyph> glyphs;
    int32_t box[4];  // left, top, right, bottom (y down)
    int width;
};

// Symbol code and face of the character after a backslash.
void rtext_symbol_code(unsigned char c, unsigned char& code, int& face);

// Lays out one line (up to a carriage return or the end) at (x, y) with a text height;
// returns the width. The style flags persist across calls until rtext_layout_reset.
int rtext_layout_line(const char* text, int32_t x, int32_t y, int height, RtextLine& out);

// Lays out every line of a text (lines end at carriage returns): each line is shifted by its
// width times the alignment (0 left, -0.5 centred, -1 right), and each line after the first
// starts where the previous one's box ends. Fills the text box; returns its width.
int rtext_layout_lines(const char* text, int32_t x, int32_t y, int height, double alignment,
                       std::vector<RtextLine>& lines, int32_t box[4]);

// Alignment factor of following multi-line text (0 left, -0.5 centred, -1 right) and the
// text angle, as rtext_set_angle_align sets them; rich mode is on while a label box is drawn.
extern double& rtext_align;
extern int& rtext_angle;
extern int& rtext_rich_mode;

// Metrics of the font cache (the text face, the symbol face), used when no other metrics
// are set.
extern const RtextMetrics rtext_font_metrics;

void rtext_set_angle_align(double factor, int angle);

// The clock that "%date" and "%time" show during page rendering (tests replace it).
extern long long (*rtext_clock)();
long long rtext_clock_now();
// The text with "%date" replaced by the date (two-digit month, day and year in the order and
// with the separator of the settings) and "%time" by the time (hh:mm:ss).
void rtext_expand_fields(const char* text, std::string& out);

// Text height as a float, the script height (0.6 of it) and the scale of the graph's texts
// during page rendering.
extern float& rtext_height_f;
extern float& rtext_script_height;
extern float& rtext_text_scale;
// Sets the text height for a point size on printers and metafiles:
// max(size x text scale, 6) x (vertical pixels per inch) / 72, and selects the font.
void rtext_set_point_size(float size);

// Makes a text object (handle 0: a new viewport of the kind at the float rectangle) or
// prepares an existing one: hidden (erased with the redraw flag), its display list cleared,
// marked shown without redraw, moved to the rectangle, selected, its region word cleared, its
// font forgotten and font height 12 of face 0 selected. Returns the handle.
int32_t rtext_prepare_object(int32_t handle, int redraw, const float rect[4], int kind);
// The same from a pixel rectangle.
int32_t rtext_prepare_object_f(int32_t handle, int redraw, const int32_t rect[4], int kind);

// Records a text at a device point: one character as a character operation, a longer text as
// text-run pieces.
void rtext_record_text(const char* text, int32_t x, int32_t y);

// Lays the text out and draws it at (x, y) with the alignment: every character is recorded
// into the current viewport's display list and drawn when the viewport is shown and output is
// on. Returns the width of the text box; box (may be null) receives it.
int rtext_draw_lines(const char* text, int32_t x, int32_t y, double alignment, int32_t* box = nullptr);

// Draws a text at a device point: in rich mode through rtext_draw_lines with the alignment
// factor, otherwise recorded and drawn plain.
void rtext_draw(const char* text, int32_t x, int32_t y);

// Lays the text out without drawing or recording; returns its width and its box with the
// vertical extent mirrored about y (a null text gives a box of zero size at (x, y)).
int rtext_measure(const char* text, int32_t x, int32_t y, double alignment, int32_t box[4]);

// While set, rtext_layout_lines lays a label box out: every line is shifted by (widest line -
// its width) x the line alignment, and each line goes down by the height of the one before.
extern int& rtext_label_mode;
extern double& rtext_line_align;

// The box (left, top, right, bottom) of a measured box rotated by degrees about (x, y).
void rtext_label_bounds(const int32_t measured[4], int32_t x, int32_t y, int angle, int32_t out[4]);

// Places a label as a text object: measured at the size (points on printers and metafiles,
// pixels on the screen), rotated by the angle about (x, y), its box's left edge at
// x + h_factor x width (0 left, -0.5 centred, -1 right) and its top at
// y - (1 + v_factor) x height (0 above y, -0.5 centred, -1 below); each line shifted right by
// (widest line - its width) x line_align (0 left, 0.5 centred, 1 right). The object in *slot is made or moved over the box and gets the
// region word. On the screen an empty text with a frame colour (>= 0) becomes an 8 x 8 framed
// placeholder. box_out receives the box; returns its width.
int rtext_draw_label_box(const char* text, int32_t x, int32_t y, int angle, float size, int32_t* slot,
                         double h_factor, double v_factor, double line_align, int32_t box_out[4],
                         int frame_colour, int text_colour, uint32_t region);

// Printer and metafile text: nothing recorded, clipping to the viewport off unless the print
// mode keeps it (mode 0 drops it), black text on a transparent background unless the mode is 2
// or colour 15 has a device mapping, rotated by the angle about (x, y).
extern int& rtext_print_mode;
void rtext_draw_device(const char* text, int32_t x, int32_t y, int angle, double alignment);

// A text at a data point of the current graph (an empty text draws nothing).
void rtext_draw_at_data(const char* text, double x, double y);

// Places and draws the titles of the current graph: the x and y titles (2-D graphs) beside
// the tic labels and the graph title above the plot area. rtext_title_line_3d is the 3-D
// title line of the 3-D drawing.
void rtext_draw_graph_titles();
extern int32_t& rtext_title_line_3d;

// State kept for the in-place editor: while rtext_edit_active is set, characters whose text
// position lies in [rtext_sel_start, rtext_sel_end) get the highlight behind them, every drawn
// character's box is kept with its text position, and the boxes of up to 30 lines are kept
// (entries after the last line hold RTEXT_NO_LINE).
constexpr int RTEXT_LINE_BOXES = 30;
constexpr int32_t RTEXT_NO_LINE = -32000;
struct RtextCharBox {
    int pos;
    int32_t box[4];
};
extern int& rtext_edit_active;
extern int &rtext_sel_start, &rtext_sel_end;
extern int& rtext_highlight_colour;
extern std::vector<RtextCharBox>& rtext_char_boxes;
extern int32_t (&rtext_line_boxes)[RTEXT_LINE_BOXES][4];

// Clears the style flags (every text starts with the styles off).
void rtext_layout_reset();
