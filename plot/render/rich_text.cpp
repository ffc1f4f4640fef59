// Rich-text drawing: the layout of one line of markup into placed characters.
// Scripts are drawn by a recursive walk at 0.7 of the height (at least 5 pixels), raised or
// lowered by a fraction of the outer height; two script groups in a row start at the same x.
#include "plot/render/rich_text.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "plot/render/label_markup.h"

double rtext_raise = 0.5;
double rtext_lower = 0.4;
const RtextMetrics* rtext_metrics = nullptr;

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
        const int32_t sy = t.kind == '^' ? y - static_cast<int32_t>(rtext_raise * height)
                                         : y + static_cast<int32_t>(rtext_lower * height);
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

void rtext_layout_reset() { std::memset(g_style, 0, sizeof g_style); }
