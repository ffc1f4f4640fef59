// The print settings menu, the line-weight prompt and the PostScript bounding-box rewrite.
#include "plot/render/print_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/graph/graph.h"
#include "plot/kernel/strings.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/text_styles.h"

namespace {

void mark_modified() {
    if (graph_current) graph_current->modified = 1;
}

const char* const kSizeRows[] = {"pt|point size       (    ", "at|axis-title size  (    ", "gt|graph-title size (    ",
                                 "an|annotation size  (    ", "lt|legend-text size (    "};
const char* const kCancelOnly[] = {" |cancel", nullptr};

struct Preset {
    const char* key;
    float width, height, weight, size;
};
constexpr Preset kPresets[] = {{"bg", 8.0f, 6.0f, 3.0f, 12.0f}, {"sg", 5.2f, 3.9f, 1.0f, 10.0f}};

// A row's text cut after its "(" (when it has one), with the value written at its end.
std::string row(const char* stored, const char* value) {
    std::string r = stored;
    const size_t paren = r.find('(');
    if (paren != std::string::npos) r.resize(paren + 1);
    return r + value;
}

std::string fmt(const char* format, double a, double b = 0.0, int c = 0) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

std::vector<std::string> build_rows() {
    std::vector<std::string> rows;
    for (int k = 0; k < 5; ++k) rows.push_back(row(kSizeRows[k], fmt("%1.0f)", double(style_text_size(k))).c_str()));
    rows.emplace_back();
    char pd[48];
    std::snprintf(pd, sizeof pd, "%1.1f %1.1f)%s", double(page_size[0]), double(page_size[1]),
                  page_size[0] < 10.0f ? " " : "");
    rows.push_back(row("pd|page dimens (", pd));
    rows.push_back(std::string("po|portrait mode") + (page_orientation == 1 ? "@" : " "));
    rows.push_back(row("lw|line weight (", fmt("%1.0f)", double(print_weight)).c_str()));
    rows.push_back(std::string("sc|scale txt by graph") + (page_scale_text_by_graph ? "@" : " "));
    rows.push_back(std::string("co|color output") + (print_colour ? "@" : " "));
    rows.emplace_back();
    rows.emplace_back("sv|save setup ");
    return rows;
}

void ask_page_dimensions() {
    char prompt[64], answer[19] = "";
    std::snprintf(prompt, sizeof prompt, "X,Y page dimensions: (%1.2f %1.2f)", double(page_size[0]), double(page_size[1]));
    ask_choice(prompt, answer, 18, kCancelOnly, ASK_KIND_DIALOG);
    if (ask_cancelled) return;
    sz_blank_non_numeric(answer);
    float w = 0.0f, h = 0.0f;
    int n = std::sscanf(answer, "%f %f", &w, &h);
    if (n == 1 && rd_in_command_file()) {
        char second[17] = "";
        ask_string("", second, 16);
        if (std::sscanf(second, "%f", &h) == 1) n = 2;
    }
    if (n == 2 && page_set_size(w, h)) mark_modified();
}

void ask_size(int kind, float* pending) {
    // The row's word ("point", "axis-title", ...) is the caption.
    std::string caption = kSizeRows[kind] + 3;
    caption.resize(caption.find(' '));
    const float size = style_ask_one_size(caption.c_str(), float(style_text_size(kind)));
    if (size <= 0.0f) return;
    pending[kind] = size;
    if (size != float(style_text_size(kind))) mark_modified();
}

void on_off(uint8_t* flag) {
    rd_read_on_off(flag);
    mark_modified();
}

}  // namespace

void print_line_weight_prompt(float* weight) {
    char prompt[48], answer[3] = "";
    std::snprintf(prompt, sizeof prompt, "select line weight: (%1.0f)", double(*weight));
    ask_set_spinner(1, *weight, 1.0f, 1.0f, 20.0f, 0, ASK_SPIN_INTEGER);
    static const char* const choices[] = {"1", "2", "3", "4", " |cancel", nullptr};
    ask_choice(prompt, answer, 2, choices, ASK_KIND_DIALOG);
    if (ask_cancelled || !answer[0]) return;
    char* end = nullptr;
    const long v = std::strtol(answer, &end, 10);
    if (end == answer || v < 1 || v > 20) return;
    *weight = float(v);
    mark_modified();
}

void print_settings_menu() {
    float pending[5];
    for (int k = 0; k < 5; ++k) pending[k] = rd_in_command_file() ? style_stored_size(k) : float(style_text_size(k));
    for (bool first = true;; first = false) {
        const std::vector<std::string> rows = build_rows();
        std::vector<const char*> list;
        for (const std::string& r : rows) list.push_back(r.c_str());
        list.push_back(nullptr);
        char answer[3] = "";
        ask_choice("select option:", answer, 2, list.data(), ASK_KIND_POPUP);
        if (first) ask_popup_pos = 1;  // later popups open where this one opened
        const bool cancelled = ask_cancelled;
        sz_lower(answer);
        const std::string a = answer;
        bool done = cancelled || a.empty();
        for (const Preset& p : kPresets)
            if (a == p.key) {
                page_set_size(p.width, p.height);
                print_weight = p.weight;
                pending[0] = p.size;
                page_base_text_size = p.size;
            }
        for (int k = 0; k < 5; ++k)
            if (a == std::string(kSizeRows[k], 2)) ask_size(k, pending);
        if (a == "pd") ask_page_dimensions();
        if (a == "lw") print_line_weight_prompt(&print_weight);
        if (a == "po") {
            uint8_t portrait = page_orientation == 1;
            on_off(&portrait);
            page_orientation = portrait ? 1 : 0;
        }
        if (a == "co") on_off(&print_colour);
        if (a == "sc") on_off(&page_scale_text_by_graph);
        if (a == "sv") {
            save_write_graph_attributes(nullptr);
            done = true;
        }
        if (done) break;
    }
    style_apply_text_settings(nullptr, pending, nullptr);
    ask_popup_pos = 0;
    page_base_text_size = float(style_text_size(0));
}

void print_eps_box_numbers(const int32_t e[4], int resolution, int portrait, int out[4]) {
    const float res = resolution > 0 ? float(resolution) : 72.0f;
    float l = float(e[0]) * 72.0f / res, t = float(e[1]) * 72.0f / res;
    float r = float(e[2]) * 72.0f / res, b = float(e[3]) * 72.0f / res;
    float s, q;
    if (portrait) {
        s = (r - l) * 0.01f + 14.0f;
        q = (b - t) * 0.12f - 14.0f;
    } else {
        std::swap(l, t);
        std::swap(r, b);
        q = 8.0f;
        s = (r - l) * 0.01f + 14.0f;
    }
    out[0] = int(l + s) - 10;
    out[1] = int(t + q) - 10;
    out[2] = int(r + s) + 10;
    out[3] = int(b + q) + 10;
}

int print_eps_bbox(const char* scratch, const char* final_name, const int32_t extent[4]) {
    int box[4];
    print_eps_box_numbers(extent, page_resolution[0], page_orientation == 1, box);
    auto fail = [&] {
        msg_printf("error: could not copy <%s> to <%s>", scratch, final_name);
        return 0;
    };
    struct stat a {}, b {};
    if (stat(scratch, &a) != 0) return fail();
    if (stat(final_name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return fail();
    std::FILE* in = std::fopen(scratch, "rb");
    if (!in) return fail();
    std::string data;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) data.append(block, n);
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) return fail();
    // Only the header comments are looked at; binary sections and the trailer stay as they are.
    size_t at = 0;
    while (at < data.size() && data[at] == '%') {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        if (data.compare(at, 14, "%%BoundingBox:") == 0) {
            size_t text_end = end;
            if (text_end > at && data[text_end - 1] == '\r') --text_end;
            char line[80];
            std::snprintf(line, sizeof line, "%%%%BoundingBox: %d %d %d %d", box[0], box[1], box[2], box[3]);
            data.replace(at, text_end - at, line);
            break;
        }
        if (data.compare(at, 15, "%%EndComments") == 0) break;
        at = end + 1;
    }
    const std::string temp = std::string(final_name) + ".qm-tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    if (out) ok = (std::fclose(out) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), final_name) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return fail();
    }
    unlink(scratch);
    return 1;
}
