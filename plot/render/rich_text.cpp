// Rich-text drawing: the layout of one line of markup into placed characters.
// Scripts are drawn by a recursive walk at 0.7 of the height (at least 5 pixels), raised or
// lowered by a fraction of the outer height; two script groups in a row start at the same x.
#include "plot/render/rich_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/render/label_markup.h"
#include "plot/render/transform.h"
#include "plot/shell/drag.h"
#include "plot/shell/text_styles.h"
#include "plot/render/page.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/settings.h"

namespace {
// The text look and layout state between calls; rtext_layout_reset assigns a fresh value.
struct RichTextState {
    // The whole-number pixel height that layout starts from; height_f keeps the unrounded value,
    // and script_height starts at 0.6 of it (16 gives 9.6).
    int size = 16;
    float height_f = 16.0f;
    float script_height = 9.6f;
    float text_scale = 1.0f;
    // While this is null, a direct rtext_layout_line call gets zero widths; layout_all puts the
    // font metrics in for the length of its own call.
    const RtextMetrics* metrics = nullptr;
    double align = 0.0;
    int angle = 0;
    int rich_mode = 0;
    // Indexed by the style number itself, so entry 0 is unused. Layout reads 1 as bold, 2 as
    // italic, 3 as underline and 5 as literal text.
    unsigned char style[6]{};
    int label_mode = 0;
    double line_align = 0.0;
    int print_mode = 0;
    int edit_active = 0;
    int sel_start = 0;
    int sel_end = 0;
    int highlight_colour = 13;
    std::vector<RtextCharBox> char_boxes{};
    int32_t line_boxes[RTEXT_LINE_BOXES][4]{};
    int32_t title_line_3d = 0;
} rtext_state;
}  // namespace

// The public names are references into the one state object, so a reset that assigns to the object
// is seen through all of them at once.
int& rtext_size = rtext_state.size;
float& rtext_height_f = rtext_state.height_f;
float& rtext_script_height = rtext_state.script_height;
float& rtext_text_scale = rtext_state.text_scale;
const RtextMetrics*& rtext_metrics = rtext_state.metrics;
double& rtext_align = rtext_state.align;
int& rtext_angle = rtext_state.angle;
int& rtext_rich_mode = rtext_state.rich_mode;

namespace {

// Selects the cached font of a height, face and style; returns whether a device is there.
bool select_font(int height, int face, int bold, int italic, int underline) {
    // The style reaches font_select through these globals, so they have to be set before the call.
    font_bold = bold != 0;
    font_italic = italic != 0;
    font_underline = underline != 0;
    font_select(height, face);
    return dev_ensure_dc();
}

int font_width(const char* text, int n, int height, int face, int bold, int italic) {
    // Without a device there is nothing to measure with, so each character counts as half the
    // height: 3 characters at height 16 give 24.
    if (!select_font(height, face, bold, italic, 0)) return n * height / 2;
    return dev_text_width(text, n);
}
// Measures the upright, regular font whatever style is in force, and leaves that font selected.
// Drawing code must therefore select its own font again after a layout.
int font_ascent_of(int height, int face) {
    select_font(height, face, 0, 0, 0);
    return font_ascent;
}
int font_descent_of(int height, int face) {
    select_font(height, face, 0, 0, 0);
    return font_descent;
}

}  // namespace

const RtextMetrics rtext_font_metrics = {font_width, font_ascent_of, font_descent_of};

namespace {

// Style flags 1 to 5 as the markup's switch table numbers them.
unsigned char (&g_style)[6] = rtext_state.style;

// Walks one line and appends placed characters to out. The pen x, pos, the italic carry and the
// style flags are shared by all script levels, while baseline and height are arguments of run.
// Leaving a script thus restores the height and baseline by itself, but a style switched on inside
// it stays on.
struct Walker {
    const char* text;
    RtextLine& out;
    int32_t x;
    int pos = 0;  // text position of the token being laid out

    int width_of(const char* s, int n, int height, int face) const {
        if (!rtext_metrics || !rtext_metrics->width) return 0;
        return rtext_metrics->width(s, n, height, face, g_style[1], g_style[2]);
    }

    void widen_box(int32_t left, int32_t right, int32_t y, int height, int face) {
        // The font's ascent and descent scaled by the text-box factor.
        const double f = app_settings.text_line_spacing;
        // Without an ascent function the full height stands in for it, and a missing descent
        // counts as 0. With ascent 12, descent 4 and a factor of 1.25 the box reaches from y - 15
        // to y + 5.
        const int asc = static_cast<int>(std::lround(
            (rtext_metrics && rtext_metrics->ascent ? rtext_metrics->ascent(height, face) : height) * f));
        const int desc = static_cast<int>(std::lround(
            (rtext_metrics && rtext_metrics->descent ? rtext_metrics->descent(height, face) : 0) * f));
        out.box[0] = std::min(out.box[0], left);
        out.box[1] = std::min(out.box[1], y - asc);
        out.box[2] = std::max(out.box[2], right);
        out.box[3] = std::max(out.box[3], y + desc);
    }

    // Italic overhang: the part of the character that leans over its neighbour.
    int prev_italic = 0;
    // Half of an italic overhang, held back until the next character is placed.
    int carry = 0;

    // Places one character; next is the following text character (0 when none follows).
    void put(unsigned char code, int face, int32_t y, int height, unsigned char next = 0) {
        const char c = static_cast<char>(code);
        const int w = width_of(&c, 1, height, face);
        int d = 0;
        x += carry;
        carry = 0;
        // The overhang d is how much narrower the pair is than its two characters apart. With
        // widths 10 and 10 and a pair of 14, d is 6: a first italic at x 100 moves back 2 to 98,
        // the pen advances 4 to 102, and the next character adds the carry of 3 and lands on 105.
        // With no following text a space acts as the neighbour, d is halved and nothing is
        // carried.
        if (g_style[2]) {
            const char pair[2] = {c, next ? static_cast<char>(next) : ' '};
            d = w + width_of(pair + 1, 1, height, face) - width_of(pair, 2, height, face);
            if (!next) d /= 2;
            if (!prev_italic) x -= d / 3;
            if (next) carry = d / 2;
        }
        prev_italic = g_style[2];
        // The flags are copied into the glyph because later switches in the same line change them
        // before anything is drawn.
        out.glyphs.push_back({x, y, code, face, height, g_style[1], g_style[2], g_style[3], pos});
        // The box takes the full width w although the pen moves only w - d, so the leaning part
        // stays inside it.
        widen_box(x, x + w, y, height, face);
        x += w - d;
    }

    // The character after position p when it is drawn as plain text, else 0.
    unsigned char next_text_char(int p, int stop) const {
        const int q = p + 1;
        if (q >= stop || !text[q] || text[q] == '\r') return 0;
        // A markup command ends the plain run, so it does not count as a neighbour; in literal
        // mode commands are ordinary characters and no scan is made.
        if (!g_style[5] && markup_scan(text, q, 0)) return 0;
        return static_cast<unsigned char>(text[q]);
    }

    // Lays out text[from .. stop) at baseline y; depth counts the script levels entered.
    void run(int from, int stop, int32_t y, int height, int depth) {
        // A line break ends the walk just like the end of the string, which lets callers pass the
        // rest of a text with several lines.
        int p = from;
        while (p < stop && text[p] && text[p] != '\r') {
            pos = p;
            // Markup is no longer scanned in this mode, so nothing later in the text can switch it
            // off; it lasts until a caller restores the saved flags.
            if (g_style[5]) {  // literal: the rest is drawn as typed
                const unsigned char next = next_text_char(p, stop);
                put(static_cast<unsigned char>(text[p]), 0, y, height, next);
                ++p;
                continue;
            }
            MarkupToken t;
            const char k = markup_scan(text, p, 0);
            // Copied at once, because next_text_char and the script walk scan again and overwrite
            // markup_cur.
            t = markup_cur;
            if (!k) {
                const unsigned char next = next_text_char(p, stop);
                put(static_cast<unsigned char>(text[p]), 0, y, height, next);
                ++p;
                continue;
            }
            if (t.script) {
                p = script_chain(p, stop, y, height, depth);
                continue;
            }
            switch (k) {
                // Here t.end is the index of the symbol character itself, so the walk goes on one
                // past it; for 'c' the character is at t.content and t.end is already the next
                // position.
                case 'g': {
                    unsigned char code;
                    int face;
                    rtext_symbol_code(static_cast<unsigned char>(text[t.end]), code, face);
                    put(code, face, y, height);
                    p = t.end + 1;
                    break;
                }
                case 'c':
                    put(static_cast<unsigned char>(text[t.content]), 0, y, height);
                    p = t.end;
                    break;
                case 'p':
                    // Values below 1 leave the height alone, and fractions are cut (12.7 gives
                    // 12). The new height holds to the end of this run, so one set inside a script
                    // does not reach the text after it.
                    if (t.value >= 1.0f) height = static_cast<int>(t.value);
                    p = t.content;
                    break;
                default:  // style switches: capital on, small off
                    if (t.style >= 1 && t.style <= 5) g_style[t.style] = (k >= 'A' && k <= 'Z') ? 1 : 0;
                    p = t.content;
                    break;
            }
        }
    }

    // Script groups in a row all start at the x of the first; the text after them goes on at
    // the largest end. Returns the position after the last group of the chain.
    int script_chain(int p, int stop, int32_t y, int height, int depth) {
        const int32_t start = x;
        int32_t end = x;
        for (;;) {
            // Scanned again on each turn, since laying out the previous group has overwritten
            // markup_cur.
            markup_scan(text, p, 0);
            const MarkupToken t = markup_cur;
            // Puts the next group under or over the first one. From 100, a superscript ending at
            // 112 and a subscript ending at 108 leave the pen at 112.
            x = start;
            script(t, y, height, depth);
            end = std::max(end, x);
            // A braced group ends on its '}', which must be skipped or it would be drawn as text;
            // an unbraced one ends on the next character to lay out.
            p = t.end + ((t.start + 1 < stop && text[t.start + 1] == '{' && text[t.end] == '}') ? 1 : 0);
            if (p >= stop || !markup_scan(text, p, 0) || !markup_cur.script) break;
        }
        x = end;
        return p;
    }

    void script(const MarkupToken& t, int32_t y, int height, int depth) {
        // The pen stays where it is, and script_chain still steps over the group's text.
        if (depth + 1 > RTEXT_MAX_DEPTH) return;  // deeper groups are not drawn
        // The limit keeps nested scripts legible: height 16 gives 11, while 6 would give 4 and is
        // lifted to 5.
        const int h = std::max(RTEXT_SCRIPT_MIN, static_cast<int>(height * RTEXT_SCRIPT_FACTOR));
        // The shift is taken from the outer height, not from the reduced one: with a raise of 0.5
        // and height 16, a baseline of 100 becomes 92.
        const int32_t sy = t.kind == '^' ? y - static_cast<int32_t>(app_settings.superscript_raise * height)
                                         : y + static_cast<int32_t>(app_settings.subscript_lower * height);
        run(t.content, t.end, sy, h, depth + 1);
    }
};

}  // namespace

// Characters not listed keep their own code and are taken from face 2; only 'A' and the backslash
// come from face 0, the one plain text is laid out in.
void rtext_symbol_code(unsigned char c, unsigned char& code, int& face) {
    face = 2;
    code = c;
    switch (c) {
        case 'A': code = 197, face = 0; break;
        case '\\': face = 0; break;
        case 'I': code = 242; break;
        case 'T': code = 165; break;
        case '=': code = 187; break;
        case '<': code = 163; break;
        case '+': code = 177; break;
        case '>': code = 179; break;
        default: break;
    }
}

// Lays out up to the first line break from the style flags in force, and leaves them as the line's
// switches set them. The returned width is the pen's travel, which for italics can differ from the
// width of the box. An empty line gives width 0 and a box that is just the point (x, y).
int rtext_layout_line(const char* text, int32_t x, int32_t y, int height, RtextLine& out) {
    out.glyphs.clear();
    out.box[0] = out.box[2] = x;
    out.box[1] = out.box[3] = y;
    Walker w{text, out, x};
    w.run(0, static_cast<int>(std::strlen(text)), y, height, 0);
    out.width = w.x - x;
    return out.width;
}

namespace {

// A line laid out without touching the style flags in force.
int measure_line(const char* line, int32_t x, int32_t y, int height, RtextLine& out) {
    // The line is laid out a second time for placing and must start from the same flags, or a
    // switch inside it would already be on at its first character.
    unsigned char saved[sizeof g_style];
    std::memcpy(saved, g_style, sizeof g_style);
    const int w = rtext_layout_line(line, x, y, height, out);
    std::memcpy(g_style, saved, sizeof g_style);
    return w;
}

}  // namespace

int& rtext_label_mode = rtext_state.label_mode;
double& rtext_line_align = rtext_state.line_align;

// Splits the text at '\r' and lets style flags run on from one line into the next. In label mode
// all lines are measured first; otherwise each is measured just before it is placed, if its
// position depends on that. The box starts as the point (x, y), so the anchor is inside it even
// when the text is moved away.
int rtext_layout_lines(const char* text, int32_t x, int32_t y, int height, double alignment,
                       std::vector<RtextLine>& lines, int32_t box[4]) {
    lines.clear();
    box[0] = box[2] = x;
    box[1] = box[3] = y;
    // A label box measures every line first: lines are aligned within the widest one and each
    // goes down by the height of the line before it.
    std::vector<int> widths, heights;
    int widest = 0;
    if (rtext_label_mode) {
        unsigned char saved[sizeof g_style];
        // The measuring pass runs through every switch in the text, so the flags are put back for
        // the placing pass to repeat the same layout.
        std::memcpy(saved, g_style, sizeof g_style);
        for (const char* line = text;;) {
            RtextLine m;
            const int w = rtext_layout_line(line, x, y, height, m);
            widths.push_back(w);
            heights.push_back(m.box[3] - m.box[1]);
            widest = std::max(widest, w);
            const char* cr = std::strchr(line, '\r');
            if (!cr) break;
            line = cr + 1;
        }
        std::memcpy(g_style, saved, sizeof g_style);
    }
    int32_t line_y = y;
    const char* line = text;
    for (int i = 0;; ++i) {
        RtextLine out;
        int32_t line_x = x;
        int32_t baseline = line_y;
        if (rtext_label_mode) {
            // With a widest line of 100, a line of 60 and a factor of 0.5, the line starts 20 to
            // the right of x.
            line_x = x + static_cast<int32_t>((widest - widths[static_cast<size_t>(i)]) * rtext_line_align);
        } else if (alignment != 0.0 || i > 0 || rtext_edit_active) {
            // A first line with alignment 0 outside editing needs no measuring: its x and baseline
            // are already known.
            const int w = measure_line(line, x, line_y, height, out);
            // The factor is a share of the line's own width: -0.5 centres it on x, and -1 makes it
            // end there.
            line_x = x + static_cast<int32_t>(w * alignment);
            // Here line_y is the bottom of the previous line. If that is 120 and a trial layout
            // there has its top at 108, the baseline becomes 132 and the top falls on 120.
            if (i > 0) baseline = line_y + (line_y - out.box[1]);  // its top on the previous bottom
        }
        rtext_layout_line(line, line_x, baseline, height, out);
        // Layout counts positions from the start of the line; adding the line's offset makes them
        // positions in the whole text, as the selection test and the character boxes need.
        for (RtextGlyph& g : out.glyphs) g.pos += static_cast<int>(line - text);
        for (int k = 0; k < 2; ++k) box[k] = std::min(box[k], out.box[k]);
        for (int k = 2; k < 4; ++k) box[k] = std::max(box[k], out.box[k]);
        // In label mode the baselines step by the measured heights: heights of 20 and 18 put them
        // at y, y + 20 and y + 38.
        line_y = rtext_label_mode ? baseline + heights[static_cast<size_t>(i)] : out.box[3];
        lines.push_back(std::move(out));
        const char* cr = std::strchr(line, '\r');
        if (!cr) break;
        line = cr + 1;
    }
    return box[2] - box[0];
}

long long rtext_clock_now() { return static_cast<long long>(std::time(nullptr)); }
// Field expansion reads the time through this pointer, so another clock can be put in its place.
long long (*rtext_clock)() = rtext_clock_now;

void rtext_expand_fields(const char* text, std::string& out) {
    out.clear();
    // Read once per call, so a date and a time in the same text belong to the same moment.
    const std::time_t now = static_cast<std::time_t>(rtext_clock());
    std::tm t{};
    localtime_r(&now, &t);
    for (const char* p = text; *p;) {
        if (std::strncmp(p, "%date", 5) == 0) {
            int fields[3] = {0, 0, 0};
            const int values[3] = {t.tm_mon + 1, t.tm_mday, t.tm_year % 100};
            // date_order[k] is the slot in which the month, day or year (k 0 to 2) is printed.
            // With {1, 0, 2} and a '.' separator, 9 March 2024 becomes 09.03.24. Slots above 2 are
            // brought down to 2 to stay inside the array.
            for (int k = 0; k < 3; ++k) fields[std::min<int>(app_settings.date_order[k], 2)] = values[k];
            char buf[16];
            const char sep = static_cast<char>(app_settings.date_separator);
            std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", fields[0], sep, fields[1], sep, fields[2]);
            out += buf;
            p += 5;
        } else if (std::strncmp(p, "%time", 5) == 0) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
            out += buf;
            p += 5;
        } else {
            out += *p++;
        }
    }
}

namespace {

const RtextMetrics* metrics_in_use() { return rtext_metrics ? rtext_metrics : &rtext_font_metrics; }

// Lays out with the metrics in use, leaving the style flags as they were before.
int layout_all(const char* text, int32_t x, int32_t y, double alignment, std::vector<RtextLine>& lines,
               int32_t box[4]) {
    // Set for this call only; a null pointer from the caller is put back as null, so later calls
    // go on using the font metrics.
    const RtextMetrics* saved_metrics = rtext_metrics;
    rtext_metrics = metrics_in_use();
    unsigned char saved[sizeof g_style];
    std::memcpy(saved, g_style, sizeof g_style);
    std::string expanded;
    if (page_rendering) {  // on the screen the fields stay as typed
        rtext_expand_fields(text, expanded);
        // From here text points into expanded, which lives to the end of the function; glyph
        // positions then count in the expanded text, not in the one passed in.
        text = expanded.c_str();
    }
    const int w = rtext_layout_lines(text, x, y, rtext_size, alignment, lines, box);
    std::memcpy(g_style, saved, sizeof g_style);
    rtext_metrics = saved_metrics;
    return w;
}

// Decides only about immediate output: the drawing functions add to the display list without
// asking this, so an object hidden now can still be replayed later.
bool device_output_here() { return fwe_cur && fwe_cur->visible && fwe_output_enabled(); }

}  // namespace

void rtext_set_point_size(float size) {
    const int ppi = dev_ensure_dc() ? GetDeviceCaps(dev_dc, LOGPIXELSY) : 72;
    // At least 6 points are kept after scaling. At 96 dots per inch, 12 points give 16 pixels and
    // 10 give 13.33, which rtext_size cuts to 13; without a device 72 is assumed and a point
    // equals a pixel.
    const float points = std::max(size * rtext_text_scale, 6.0f);
    rtext_height_f = points * static_cast<float>(ppi) / 72.0f;
    rtext_script_height = 0.6f * rtext_height_f;
    rtext_size = static_cast<int>(rtext_height_f);
    select_font(rtext_size, FONT_FACE_TEXT, 0, 0, 0);
}

void rtext_set_angle_align(double factor, int angle) {
    rtext_align = factor;
    rtext_angle = angle;
}

// Returns the object to draw into, already selected: a new one for a zero or unknown handle, else
// the old one emptied and moved to rect. The result may differ from the handle passed in, so
// callers must store it; 0 means that none could be made and the selection is unchanged.
int32_t rtext_prepare_object(int32_t handle, int redraw, const float rect[4], int kind) {
    if (!handle || !obj_exists(handle)) {
        const int32_t made = fwe_create(rect, kind);
        if (made) fwe_select(made);
        return made;
    }
    // Hidden before its list is cleared and shown again only when empty; the redraw choice is
    // passed on to the hiding call alone.
    fwe_show(handle, 0, redraw ? 1 : 0);
    dl_clear(handle);
    fwe_show(handle, 1, 0);
    fwe_set_device_rect_f(handle, rect);
    fwe_select(handle);
    // A reused object drops the region code and font of its earlier use, as a new one has neither
    // from here; callers set their region code after this call.
    fwe_set_region_code(handle, 0);
    obj_lookup(handle)->font = 0;
    font_bold = font_italic = font_underline = false;
    font_select(12, FONT_FACE_TEXT);
    return handle;
}

int32_t rtext_prepare_object_f(int32_t handle, int redraw, const int32_t rect[4], int kind) {
    float f[4];
    fwe_rect_to_float(rect, f);
    return rtext_prepare_object(handle, redraw, f, kind);
}

void rtext_record_text(const char* text, int32_t x, int32_t y) {
    const int n = static_cast<int>(std::strlen(text));
    // Colour 15 stands in when no viewport is selected.
    const int colour = fwe_cur ? fwe_cur->fg : 15;
    if (n == 1) dl_record(x, y, static_cast<unsigned char>(text[0]), 0, colour, static_cast<int>(DrawOpcode::Char));
    else dl_record_text(x, y, text, n, colour);
}

namespace {

// The end is exclusive, so equal start and end positions select nothing.
bool selected(int pos) { return rtext_edit_active && pos >= rtext_sel_start && pos < rtext_sel_end; }

void keep_line_boxes(const std::vector<RtextLine>& lines) {
    for (int i = 0; i < RTEXT_LINE_BOXES; ++i) {
        // Entries past the last line are overwritten with RTEXT_NO_LINE so that none is left from
        // a longer text; lines beyond RTEXT_LINE_BOXES are not kept.
        if (static_cast<size_t>(i) < lines.size())
            std::memcpy(rtext_line_boxes[i], lines[static_cast<size_t>(i)].box, sizeof rtext_line_boxes[i]);
        else
            for (int32_t& v : rtext_line_boxes[i]) v = RTEXT_NO_LINE;
    }
}

}  // namespace

// Lays out the whole text first, then records each character and, where output is possible, draws
// it straight away. While editing it also rebuilds the character and line boxes. A null text draws
// nothing, returns 0 and leaves box untouched.
int rtext_draw_lines(const char* text, int32_t x, int32_t y, double alignment, int32_t* box) {
    if (!text) return 0;
    std::vector<RtextLine> lines;
    int32_t b[4];
    const int saved_size = rtext_size;
    const int w = layout_all(text, x, y, alignment, lines, b);
    const int colour = fwe_cur ? fwe_cur->fg : 15;
    if (rtext_edit_active) rtext_char_boxes.clear();
    for (const RtextLine& line : lines) {
        for (size_t i = 0; i < line.glyphs.size(); ++i) {
            const RtextGlyph& g = line.glyphs[i];
            // The font of every run is selected on the viewport, so replays draw it alike.
            select_font(g.height, g.face, g.bold, g.italic, g.underline);
            if (rtext_edit_active) {
                // A character's box reaches to the start of the next one, or to the line's right
                // edge for the last, so neighbouring boxes meet and a highlight has no gaps.
                const int32_t right = i + 1 < line.glyphs.size() ? line.glyphs[i + 1].x : line.box[2];
                const int32_t cb[4] = {g.x, line.box[1], right, line.box[3]};
                rtext_char_boxes.push_back({g.pos, {cb[0], cb[1], cb[2], cb[3]}});
                // Filled before the character is drawn, otherwise the highlight would cover it.
                if (selected(g.pos)) draw_fill_rect_r(cb, rtext_highlight_colour);
            }
            dl_record(g.x, g.y, g.code, 0, colour, static_cast<int>(DrawOpcode::Char));
            if (device_output_here()) {
                const char c = static_cast<char>(g.code);
                dev_text_out(&c, g.x, g.y, 1);
            }
        }
    }
    rtext_size = saved_size;
    select_font(rtext_size, FONT_FACE_TEXT, 0, 0, 0);
    if (rtext_edit_active) keep_line_boxes(lines);
    // The box in b is unrotated, so it counts towards the extent only for level text;
    // rtext_draw_label_box adds the turned box itself.
    if (page_rendering && draw_extent_tracking && !dev_text_rotation) {
        draw_track_extent(b[0], b[1]);
        draw_track_extent(b[2], b[3]);
    }
    if (box) std::memcpy(box, b, sizeof b);
    return w;
}

// Takes one of three ways: print devices go through rtext_draw_device with the angle and alignment
// in force, rich mode lays out the markup with the alignment, and otherwise the string is recorded
// and put out whole at (x, y) without either.
void rtext_draw(const char* text, int32_t x, int32_t y) {
    if (!text) return;
    if (fwe_device_kind == FWE_DEVICE_PRINT) {
        rtext_draw_device(text, x, y, rtext_angle, rtext_align);
        return;
    }
    if (rtext_rich_mode) {
        rtext_draw_lines(text, x, y, rtext_align);
        return;
    }
    rtext_record_text(text, x, y);
    if (device_output_here()) dev_text_out(text, x, y, static_cast<int>(std::strlen(text)));
}

int rtext_measure(const char* text, int32_t x, int32_t y, double alignment, int32_t box[4]) {
    if (!text) {
        box[0] = box[2] = x;
        box[1] = box[3] = y;
        return 0;
    }
    const bool was_recording = dl_recording;
    dl_recording = false;  // measuring draws and records nothing
    std::vector<RtextLine> lines;
    int32_t b[4];
    const int w = layout_all(text, x, y, alignment, lines, b);
    dl_recording = was_recording;
    // The vertical extent is mirrored about y, for callers that measure upwards.
    box[0] = b[0];
    box[2] = b[2];
    // With y at 100, a top of 88 and a bottom of 104 become 96 and 112: the part above the
    // baseline is now the part above y in value.
    box[1] = 2 * y - b[3];
    box[3] = 2 * y - b[1];
    return w;
}

void rtext_layout_reset() {
    // Assigns into the existing object, so the public references stay valid; this also ends
    // editing and drops any metrics set by a caller.
    rtext_state = RichTextState{};
}

// ---- label boxes, device text and graph titles ----

namespace {

// Rotates a point about (cx, cy) by degrees as the device layer rotates text (y grows
// downwards, so positive angles turn clockwise), rounded to the nearest pixel.
void rotate_about(int32_t cx, int32_t cy, int degrees, int32_t& x, int32_t& y) {
    // Degrees to radians. A point 10 to the right of the centre lands 10 below it at 90 degrees
    // and 10 above it at -90.
    const float a = static_cast<float>(degrees) * 0.017453293f;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
    x = cx + static_cast<int32_t>(std::lround(c * dx - s * dy));
    y = cy + static_cast<int32_t>(std::lround(s * dx + c * dy));
}

// Selects the text height of a label: points on printers and metafiles, else pixels.
void select_label_size(float size) {
    if (fwe_device_kind == FWE_DEVICE_PRINT) {
        rtext_set_point_size(size);
    } else {
        rtext_size = static_cast<int>(size);
        // Unlike the point path, this one leaves rtext_script_height as it was.
        rtext_height_f = size;
        select_font(rtext_size, FONT_FACE_TEXT, 0, 0, 0);
    }
}

}  // namespace

// Takes the extremes of the four turned corners. A box 40 wide and 10 high standing on (0, 0) and
// turned by -90 gives {-10, -40, 0, 0}, so it is now 10 wide and 40 high.
void rtext_label_bounds(const int32_t measured[4], int32_t x, int32_t y, int angle, int32_t out[4]) {
    const int32_t corners[4][2] = {{measured[0], measured[1]},
                                   {measured[2], measured[1]},
                                   {measured[2], measured[3]},
                                   {measured[0], measured[3]}};
    out[0] = out[1] = INT32_MAX;
    out[2] = out[3] = INT32_MIN;
    for (const auto& c : corners) {
        int32_t px = c[0], py = c[1];
        if (angle) rotate_about(x, y, angle, px, py);
        out[0] = std::min(out[0], px);
        out[1] = std::min(out[1], py);
        out[2] = std::max(out[2], px);
        out[3] = std::max(out[3], py);
    }
}

// Measures the text, turns and places its box, prepares the object in slot and draws into it; with
// a null slot it draws into the current viewport. The handle in *slot is replaced when a new
// object is made. The box's width is returned, and box_out receives the placed box.
int rtext_draw_label_box(const char* text, int32_t x, int32_t y, int angle, float size, int32_t* slot,
                         double h_factor, double v_factor, double line_align, int32_t box_out[4],
                         int frame_colour, int text_colour, uint32_t region) {
    const char* t = text ? text : "";
    const bool placeholder = !page_rendering && slot && frame_colour >= 0 && !t[0];
    if (placeholder) t = " ";  // an empty title stays clickable
    const int saved_size = rtext_size;
    // Must come before measuring, because layout_all works with rtext_size.
    select_label_size(size);
    rtext_rich_mode = 1;
    rtext_set_angle_align(0.0, angle);
    rtext_label_mode = 1;
    rtext_line_align = line_align;

    // Measure (y down, baseline at y), rotate about (x, y), then place by the factors.
    std::vector<RtextLine> lines;
    int32_t m[4];
    const bool was_recording = dl_recording;
    dl_recording = false;
    const int text_w = layout_all(t, x, y, 0.0, lines, m);
    dl_recording = was_recording;
    int32_t rot[4];
    rtext_label_bounds(m, x, y, angle, rot);
    const int32_t bw = rot[2] - rot[0], bh = rot[3] - rot[1];
    int32_t box[4];
    // The factors are shares of the turned box. Horizontally 0 starts it at x, -0.5 centres it and
    // -1 ends it at x; vertically 0 puts its bottom on y, -0.5 centres it and -1 puts its top on
    // y. With height 20 and y 100, -0.5 gives 90 to 110.
    box[0] = x + static_cast<int32_t>(h_factor * bw);
    box[1] = y - static_cast<int32_t>((1.0 + v_factor) * bh);
    box[2] = box[0] + bw;
    box[3] = box[1] + bh;

    if (placeholder) {
        // The space measured in place of the empty text gives the box a line's height, so the 8
        // pixel mark sits where a real title would be centred.
        const int32_t cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
        const int32_t small[4] = {cx - 4, cy - 4, cx + 4, cy + 4};
        *slot = rtext_prepare_object_f(*slot, 1, small, FWE_KIND_CHILD);
        if (*slot) {
            fwe_set_region_code(*slot, region);
            draw_frame_rect_r(small, frame_colour);
        }
        // Callers get the small square as the box, and the returned width is then 8.
        std::memcpy(box, small, sizeof box);
    } else {
        if (slot) {
            *slot = rtext_prepare_object_f(*slot, page_rendering ? 0 : 1, box, FWE_KIND_CHILD);
            if (*slot) fwe_set_region_code(*slot, region);
        }
        // The text is laid out unrotated about the box's centre; a rotation turns every
        // character's position about that centre (and the fonts with it).
        const int32_t cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
        const int32_t left = cx - text_w / 2;
        // The last term is the distance from the first line's top to its baseline. Measured from
        // 88 to 104 with y at 100, and centred on 50, the baseline is 50 - 8 + 12 = 54 and the
        // text covers 42 to 58.
        const int32_t base = cy - (m[3] - m[1]) / 2 + (y - m[1]);
        if (angle) {
            // The centre and angle are recorded ahead of the characters so that a replay turns
            // them alike; the two settings after that do the same for the immediate output.
            dl_record(box[0], box[1], box[2], box[3], 15, static_cast<int>(DrawOpcode::RotationCentre));
            dl_record(angle, 0, 0, 0, 15, static_cast<int>(DrawOpcode::TextRotation));
            drag_centre_on_rect(box);
            dev_text_rotation = angle;
        }
        // Preparing the object has selected a font of its own, so the label's is chosen again.
        select_label_size(size);
        // A negative text colour keeps the colours in force.
        if (text_colour >= 0) fwe_set_colours(text_colour, -2);
        rtext_draw_lines(t, left, base, 0.0);
        if (page_rendering && draw_extent_tracking) {
            draw_track_extent(box[0], box[1]);
            draw_track_extent(box[2], box[3]);
        }
        if (angle) {
            // Ends the rotation in the display list too, or whatever is recorded next would be
            // replayed turned.
            dl_record(0, 0, 0, 0, 15, static_cast<int>(DrawOpcode::TextRotation));
            dev_text_rotation = 0;
        }
    }
    // These modes are set to their defaults, not to what they were before the call; only
    // rtext_size is restored. A caller that relies on rich mode or an alignment must set it again.
    rtext_rich_mode = 0;
    rtext_label_mode = 0;
    rtext_line_align = 0.0;
    rtext_set_angle_align(0.0, 0);
    rtext_size = saved_size;
    if (box_out) std::memcpy(box_out, box, sizeof box);
    return box[2] - box[0];
}

int& rtext_print_mode = rtext_state.print_mode;

// Puts text out directly, turned about its anchor, with recording off for the duration; recording,
// clipping and rotation are put back at the end.
void rtext_draw_device(const char* text, int32_t x, int32_t y, int angle, double alignment) {
    if (!text) return;
    const bool was_recording = dl_recording;
    const bool was_clipping = fwe_clip_to_viewport;
    const int saved_rotation = dev_text_rotation;
    dl_recording = false;
    // Only print mode 0 lets the text run outside the viewport; the other modes keep the clipping
    // in force.
    if (rtext_print_mode == 0) fwe_clip_to_viewport = false;
    // Mode 2 keeps the caller's text colours. The other modes select colour 15 when the device
    // colour map is off or has no entry for it.
    if (rtext_print_mode != 2 && (!fwe_device_map_on || fwe_device_colour(15, -1) < 0)) {
        dev_set_text_colours(draw_mapped_colour(15), -2);
        dev_set_transparent(1);
    }
    if (angle) {
        // A rectangle without extent has its centre at (x, y), so the text turns about its own
        // anchor.
        const int32_t centre[4] = {x, y, x, y};
        drag_centre_on_rect(centre);
        dev_text_rotation = angle;
    }
    // The device kind stays: the font cache scales heights for the screen's resolution only.
    rtext_draw_lines(text, x, y, alignment);
    dev_text_rotation = saved_rotation;
    fwe_clip_to_viewport = was_clipping;
    dl_recording = was_recording;
}

// Converts the data point to device pixels and draws in whatever mode, angle and alignment are in
// force; empty text is skipped before the mapping.
void rtext_draw_at_data(const char* text, double x, double y) {
    if (!text || !text[0]) return;
    int32_t dx = 0, dy = 0;
    map_to_device(x, y, &dx, &dy);
    rtext_draw(text, dx, dy);
}

int& rtext_edit_active = rtext_state.edit_active;
int& rtext_sel_start = rtext_state.sel_start;
int& rtext_sel_end = rtext_state.sel_end;
int& rtext_highlight_colour = rtext_state.highlight_colour;
std::vector<RtextCharBox>& rtext_char_boxes = rtext_state.char_boxes;
int32_t (&rtext_line_boxes)[RTEXT_LINE_BOXES][4] = rtext_state.line_boxes;

// ---- graph titles ----

int32_t& rtext_title_line_3d = rtext_state.title_line_3d;

namespace {

int32_t device_height() {
    int32_t r[4] = {0, 0, 0, 0};
    // Without a top viewport the height is 0.
    if (fwe_top) fwe_rect(fwe_top->handle, r);
    return r[3];
}

// The three lines of the graph title joined by line breaks.
std::string graph_title_text(const GraphRecord* g) {
    std::string t;
    for (int i = 3; i < 6; ++i) {
        // Empty lines are left out, break included, so "A", "" and "C" give two lines, not three.
        if (!g->titles[i] || !g->titles[i][0]) continue;
        if (!t.empty()) t += '\r';
        t += g->titles[i];
    }
    return t;
}

}  // namespace

// Places titles around the plot viewport of the current graph, each in an object of its own kept
// in title_obj. The positions come from axis_label_extent, or from rtext_title_line_3d for surface
// kinds, so the axes have to be laid out before this is called.
void rtext_draw_graph_titles() {
    GraphRecord* g = graph_current;
    if (!g || !g->plot_vp || !obj_exists(g->plot_vp)) return;
    int32_t plot[4];
    fwe_rect(g->plot_vp, plot);
    const float gp = static_cast<float>(style_text_size(STYLE_TEXT_POINT));
    const float m = static_cast<float>(style_text_size(STYLE_TEXT_AXIS_TITLE));
    const float spacing = app_settings.print_title_distance;
    // The gap between axis labels and title mixes both text sizes: 10 and 20 with a spacing of 1
    // give 6 + 8 = 14.
    const int32_t w = static_cast<int32_t>((gp * 0.6f + m * 0.4f) * spacing);
    const int32_t h = (plot[0] + plot[2]) / 2;
    int32_t box[4];
    if (g->kind < GRAPH_SURFACE) {
        // Selected anew before each title, because drawing a label leaves the title's own object
        // selected and the next one would be made inside that.
        fwe_select(g->frame_vp);
        const int32_t xb = w + axis_label_extent[1] - static_cast<int32_t>(m * 0.2f);
        // The vertical factor -1 hangs the title below xb, centred on the plot. Frame colour 15
        // means that an empty axis title still gets its clickable mark on the screen.
        rtext_draw_label_box(g->titles[0], h, xb, 0, m, &g->title_obj[0], -0.5, -1.0, 0.5, box, 15, 15, 0);
        if (!app_settings.y_title_above) {
            // The gap is a vertical measure, so it is divided by the pixel aspect for horizontal
            // use: 14 at an aspect of 1.25 gives 11. A ratio that is not positive counts as 1.
            const float ratio = layout_pixel_aspect > 0.0f ? layout_pixel_aspect : 1.0f;
            const int32_t yx = axis_label_extent[0] - static_cast<int32_t>(static_cast<float>(w) / ratio);
            fwe_select(g->frame_vp);
            // Turned by -90 and placed with factor -1, the title ends at yx on the left of the
            // plot; the alternate one uses 0 and starts at its x on the right.
            rtext_draw_label_box(g->titles[1], yx, (plot[1] + plot[3]) / 2, -90, m, &g->title_obj[1], -1.0,
                                 -0.5, 0.5, box, 15, 15, 0);
            if (g->alternate && g->titles[2]) {
                fwe_select(g->frame_vp);
                rtext_draw_label_box(g->titles[2], axis_label_extent[2] + w, (plot[1] + plot[3]) / 2, -90, m,
                                     &g->title_obj[2], 0.0, -0.5, 0.5, box, 15, 15, 0);
            }
        }
    }
    const std::string title = graph_title_text(g);
    if (title.empty()) return;
    const float th = static_cast<float>(style_text_size(STYLE_TEXT_GRAPH_TITLE));
    int32_t base;
    if (g->kind < GRAPH_SURFACE) {
        // With an axis on the top side the title keeps 1.4 instead of 0.6 of the point size away
        // from the plot.
        const bool top = g->axis_pos_code[0] == 't' || (g->kind == GRAPH_POLAR && g->polar_side[0] == 't');
        const float t = top ? 1.4f : 0.6f;
        const double dh = device_height();
        // The device height cancels out, leaving the plot's top less the gaps plus a quarter of
        // the title size. For a top of 100, sizes 10, 12 and 16 and a spacing of 1, the base is
        // 86, or 78 with an axis on top.
        base = static_cast<int32_t>(dh - (gp * t + (dh - plot[1]) + spacing * m)) + static_cast<int32_t>(th) / 4;
    } else {
        int32_t frame[4];
        fwe_rect(g->frame_vp, frame);
        // Takes the higher of two places on the screen: a line position of 50, a size of 16 and a
        // frame top of 60 give 46 and 44, so 44 is used.
        base = std::min(rtext_title_line_3d - static_cast<int32_t>(th) / 4, frame[1] - static_cast<int32_t>(th));
    }
    fwe_select(g->frame_vp);
    // Vertical factor 0 puts the bottom of the block on base, so extra title lines grow upwards,
    // away from the plot.
    rtext_draw_label_box(title.c_str(), h, base, 0, th, &g->title_obj[3], -0.5, 0.0, 0.5, box, 15, 15, 0);
}
