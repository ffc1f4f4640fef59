// Rich-text drawing: the layout of one line of markup into placed characters.
// Scripts are drawn by a recursive walk at 0.7 of the height (at least 5 pixels), raised or
// lowered by a fraction of the outer height; two script groups in a row start at the same x.
#include "plot/render/rich_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/viewport.h"
#include "plot/render/label_markup.h"
#include "plot/render/page.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/settings.h"

int rtext_size = 16;
float rtext_height_f = 16.0f;
float rtext_script_height = 9.6f;
float rtext_text_scale = 1.0f;
const RtextMetrics* rtext_metrics = nullptr;
double rtext_align = 0.0;
int rtext_angle = 0;
int rtext_rich_mode = 0;

namespace {

// Selects the cached font of a height, face and style; returns whether a device is there.
bool select_font(int height, int face, int bold, int italic, int underline) {
    font_bold = bold != 0;
    font_italic = italic != 0;
    font_underline = underline != 0;
    font_select(height, face);
    return dev_ensure_dc();
}

int font_width(const char* text, int n, int height, int face, int bold, int italic) {
    if (!select_font(height, face, bold, italic, 0)) return n * height / 2;
    return dev_text_width(text, n);
}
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
unsigned char g_style[6];

struct Walker {
    const char* text;
    RtextLine& out;
    int32_t x;

    int width_of(const char* s, int n, int height, int face) const {
        if (!rtext_metrics || !rtext_metrics->width) return 0;
        return rtext_metrics->width(s, n, height, face, g_style[1], g_style[2]);
    }

    void widen_box(int32_t left, int32_t right, int32_t y, int height, int face) {
        const int asc = rtext_metrics && rtext_metrics->ascent ? rtext_metrics->ascent(height, face) : height;
        const int desc = rtext_metrics && rtext_metrics->descent ? rtext_metrics->descent(height, face) : 0;
        out.box[0] = std::min(out.box[0], left);
        out.box[1] = std::min(out.box[1], y - asc);
        out.box[2] = std::max(out.box[2], right);
        out.box[3] = std::max(out.box[3], y + desc);
    }

    void put(unsigned char code, int face, int32_t y, int height) {
        const char c = static_cast<char>(code);
        const int w = width_of(&c, 1, height, face);
        out.glyphs.push_back({x, y, code, face, height, g_style[1], g_style[2], g_style[3]});
        widen_box(x, x + w, y, height, face);
        x += w;
    }

    // Lays out text[from .. stop) at baseline y; depth counts the script levels entered.
    void run(int from, int stop, int32_t y, int height, int depth) {
        int p = from;
        while (p < stop && text[p] && text[p] != '\r') {
            if (g_style[5]) {  // literal: the rest is drawn as typed
                put(static_cast<unsigned char>(text[p++]), 0, y, height);
                continue;
            }
            MarkupToken t;
            const char k = markup_scan(text, p, 0);
            t = markup_cur;
            if (!k) {
                put(static_cast<unsigned char>(text[p++]), 0, y, height);
                continue;
            }
            if (t.script) {
                p = script_chain(p, stop, y, height, depth);
                continue;
            }
            switch (k) {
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
            markup_scan(text, p, 0);
            const MarkupToken t = markup_cur;
            x = start;
            script(t, y, height, depth);
            end = std::max(end, x);
            p = t.end + ((t.start + 1 < stop && text[t.start + 1] == '{' && text[t.end] == '}') ? 1 : 0);
            if (p >= stop || !markup_scan(text, p, 0) || !markup_cur.script) break;
        }
        x = end;
        return p;
    }

    void script(const MarkupToken& t, int32_t y, int height, int depth) {
        if (depth + 1 > RTEXT_MAX_DEPTH) return;  // deeper groups are not drawn
        const int h = std::max(RTEXT_SCRIPT_MIN, static_cast<int>(height * RTEXT_SCRIPT_FACTOR));
        const int32_t sy = t.kind == '^' ? y - static_cast<int32_t>(app_settings.superscript_raise * height)
                                         : y + static_cast<int32_t>(app_settings.subscript_lower * height);
        run(t.content, t.end, sy, h, depth + 1);
    }
};

}  // namespace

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

int rtext_layout_line(const char* text, int32_t x, int32_t y, int height, RtextLine& out) {
    out.glyphs.clear();
    out.box[0] = out.box[2] = x;
    out.box[1] = out.box[3] = y;
    Walker w{text, out, x};
    w.run(0, static_cast<int>(std::strlen(text)), y, height, 0);
    out.width = w.x - x;
    return out.width;
}

int rtext_layout_lines(const char* text, int32_t x, int32_t y, int height, double alignment,
                       std::vector<RtextLine>& lines, int32_t box[4]) {
    lines.clear();
    box[0] = box[2] = x;
    box[1] = box[3] = y;
    int32_t line_y = y;
    const char* line = text;
    for (int i = 0;; ++i) {
        RtextLine out;
        int32_t line_x = x;
        int32_t baseline = line_y;
        if (alignment != 0.0 || i > 0) {
            // A measuring pass that leaves the style flags as they were.
            unsigned char saved[sizeof g_style];
            std::memcpy(saved, g_style, sizeof g_style);
            const int w = rtext_layout_line(line, x, line_y, height, out);
            std::memcpy(g_style, saved, sizeof g_style);
            line_x = x + static_cast<int32_t>(w * alignment);
            if (i > 0) baseline = line_y + (line_y - out.box[1]);  // its top on the previous bottom
        }
        rtext_layout_line(line, line_x, baseline, height, out);
        for (int k = 0; k < 2; ++k) box[k] = std::min(box[k], out.box[k]);
        for (int k = 2; k < 4; ++k) box[k] = std::max(box[k], out.box[k]);
        line_y = out.box[3];
        lines.push_back(std::move(out));
        const char* cr = std::strchr(line, '\r');
        if (!cr) break;
        line = cr + 1;
    }
    return box[2] - box[0];
}

long long rtext_clock_now() { return static_cast<long long>(std::time(nullptr)); }
long long (*rtext_clock)() = rtext_clock_now;

void rtext_expand_fields(const char* text, std::string& out) {
    out.clear();
    const std::time_t now = static_cast<std::time_t>(rtext_clock());
    std::tm t{};
    localtime_r(&now, &t);
    for (const char* p = text; *p;) {
        if (std::strncmp(p, "%date", 5) == 0) {
            int fields[3] = {0, 0, 0};
            const int values[3] = {t.tm_mon + 1, t.tm_mday, t.tm_year % 100};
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
    const RtextMetrics* saved_metrics = rtext_metrics;
    rtext_metrics = metrics_in_use();
    unsigned char saved[sizeof g_style];
    std::memcpy(saved, g_style, sizeof g_style);
    std::string expanded;
    if (page_rendering) {  // on the screen the fields stay as typed
        rtext_expand_fields(text, expanded);
        text = expanded.c_str();
    }
    const int w = rtext_layout_lines(text, x, y, rtext_size, alignment, lines, box);
    std::memcpy(g_style, saved, sizeof g_style);
    rtext_metrics = saved_metrics;
    return w;
}

bool device_output_here() { return fwe_cur && fwe_cur->visible && fwe_output_enabled(); }

}  // namespace

void rtext_set_point_size(float size) {
    const int ppi = dev_ensure_dc() ? GetDeviceCaps(dev_dc, LOGPIXELSY) : 72;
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

int32_t rtext_prepare_object(int32_t handle, int redraw, const float rect[4], int kind) {
    if (!handle || !obj_exists(handle)) {
        const int32_t made = fwe_create(rect, kind);
        if (made) fwe_select(made);
        return made;
    }
    fwe_show(handle, 0, redraw ? 1 : 0);
    dl_clear(handle);
    fwe_show(handle, 1, 0);
    fwe_set_device_rect_f(handle, rect);
    fwe_select(handle);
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
    const int colour = fwe_cur ? fwe_cur->fg : 15;
    if (n == 1) dl_record(x, y, static_cast<unsigned char>(text[0]), 0, colour, static_cast<int>(DrawOpcode::Char));
    else dl_record_text(x, y, text, n, colour);
}

int rtext_draw_lines(const char* text, int32_t x, int32_t y, double alignment, int32_t* box) {
    if (!text) return 0;
    std::vector<RtextLine> lines;
    int32_t b[4];
    const int saved_size = rtext_size;
    const int w = layout_all(text, x, y, alignment, lines, b);
    const int colour = fwe_cur ? fwe_cur->fg : 15;
    for (const RtextLine& line : lines) {
        for (const RtextGlyph& g : line.glyphs) {
            if (!rtext_metrics) select_font(g.height, g.face, g.bold, g.italic, g.underline);
            dl_record(g.x, g.y, g.code, 0, colour, static_cast<int>(DrawOpcode::Char));
            if (device_output_here()) {
                const char c = static_cast<char>(g.code);
                dev_text_out(&c, g.x, g.y, 1);
            }
        }
    }
    rtext_size = saved_size;
    if (!rtext_metrics) select_font(rtext_size, FONT_FACE_TEXT, 0, 0, 0);
    if (box) std::memcpy(box, b, sizeof b);
    return w;
}

void rtext_draw(const char* text, int32_t x, int32_t y) {
    if (!text) return;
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
    box[1] = 2 * y - b[3];
    box[3] = 2 * y - b[1];
    return w;
}

void rtext_layout_reset() {
    std::memset(g_style, 0, sizeof g_style);
    rtext_text_scale = 1.0f;
}
