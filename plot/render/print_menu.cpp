// The print settings menu, the line-weight prompt and the PostScript bounding-box rewrite.
#include "plot/render/print_menu.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/data/reader.h"
#include "plot/data/save_writer.h"
#include "plot/graph/axis_menu.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/kernel/viewport.h"
#include "plot/kernel/strings.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/render/redraw.h"
#include "plot/shell/mouse.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/text_styles.h"

namespace {

// Does nothing without a current graph, so the prompts can call it whether or not one exists.
void mark_modified() {
    if (graph_current) graph_current->modified = 1;
}

// The index of a row is the text kind handed to style_text_size and the slot in the menu's pending
// array, so the order must match both. The two letters before the bar are the answer that picks
// the row, and the text from offset 3 supplies the caption in ask_size.
const char* const kSizeRows[] = {"pt|point size       (    ", "at|axis-title size  (    ", "gt|graph-title size (    ",
                                 "an|annotation size  (    ", "lt|legend-text size (    "};
const char* const kCancelOnly[] = {" |cancel", nullptr};

// The key is compared with the menu's answer. A match sets the page area, the line weight and the
// base text size together.
struct Preset {
    const char* key;
    float width, height, weight, size;
};
constexpr Preset kPresets[] = {{"bg", 8.0f, 6.0f, 3.0f, 12.0f}, {"sg", 5.2f, 3.9f, 1.0f, 10.0f}};

// A row's text cut after its "(" (when it has one), with the value written at its end.
std::string row(const char* stored, const char* value) {
    // The stored text keeps its parenthesis and loses the padding after it, so "lw|line weight ("
    // with "3)" becomes "lw|line weight (3)". Text without a parenthesis is kept whole and the
    // value is appended.
    std::string r = stored;
    const size_t paren = r.find('(');
    if (paren != std::string::npos) r.resize(paren + 1);
    return r + value;
}

// A format may use fewer values than are passed, because printf ignores surplus arguments. The
// callers here use only the first one. Longer results are cut to 47 characters.
std::string fmt(const char* format, double a, double b = 0.0, int c = 0) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// Returns owned strings, rebuilt from the live settings on every call, so each round of the menu
// shows what the previous answer changed. The two letters before a bar must match the comparisons
// in print_settings_menu.
std::vector<std::string> build_rows() {
    std::vector<std::string> rows;
    for (int k = 0; k < 5; ++k) rows.push_back(row(kSizeRows[k], fmt("%1.0f)", double(style_text_size(k))).c_str()));
    rows.emplace_back();
    char pd[48];
    // The extra blank keeps the row's length steady: a width of 8.0 gives "8.0 6.0) " and a width
    // of 10.0 gives "10.0 6.0)", both nine characters.
    std::snprintf(pd, sizeof pd, "%1.1f %1.1f)%s", double(page_size[0]), double(page_size[1]),
                  page_size[0] < 10.0f ? " " : "");
    rows.push_back(row("pd|page dimens (", pd));
    // A trailing "@" marks a switch that is on and a blank one that is off, here and in the other
    // on/off rows.
    rows.push_back(std::string("po|portrait mode") + (page_orientation == 1 ? "@" : " "));
    rows.push_back(row("lw|line weight (", fmt("%1.0f)", double(print_weight)).c_str()));
    rows.push_back(std::string("sc|scale txt by graph") + (page_scale_text_by_graph ? "@" : " "));
    rows.push_back(std::string("co|color output") + (print_colour ? "@" : " "));
    rows.emplace_back();
    rows.emplace_back("sv|save setup ");
    return rows;
}

// Nothing changes unless two numbers were read and page_set_size accepted them. Only then is the
// graph marked modified.
void ask_page_dimensions() {
    // The prompt is told 18 characters, which leaves one byte of the buffer for the terminating
    // zero.
    char prompt[64], answer[19] = "";
    std::snprintf(prompt, sizeof prompt, "X,Y page dimensions: (%1.2f %1.2f)", double(page_size[0]), double(page_size[1]));
    ask_choice(prompt, answer, 18, kCancelOnly, ASK_KIND_DIALOG);
    if (ask_cancelled) return;
    // The scan below accepts only white space between the two numbers, so the answer goes through
    // this step before it.
    sz_blank_non_numeric(answer);
    float w = 0.0f, h = 0.0f;
    int n = std::sscanf(answer, "%f %f", &w, &h);
    // A command file may put the two dimensions in separate answers. When only a width was found,
    // the next string from the file is taken as the height. At the keyboard a lone number is
    // dropped.
    if (n == 1 && rd_in_command_file()) {
        char second[17] = "";
        ask_string("", second, 16);
        if (std::sscanf(second, "%f", &h) == 1) n = 2;
    }
    if (n == 2 && page_set_size(w, h)) mark_modified();
}

// Records the answer in the pending array only. The menu applies all five sizes together when it
// ends, so until then style_text_size still returns the old value.
void ask_size(int kind, float* pending) {
    // The row's word ("point", "axis-title", ...) is the caption.
    std::string caption = kSizeRows[kind] + 3;
    // The caption ends at the first blank, so "axis-title size  (    " becomes "axis-title". Each
    // row needs a blank after its first word, or find would return npos and resize would throw.
    caption.resize(caption.find(' '));
    const float size = style_ask_one_size(caption.c_str(), float(style_text_size(kind)));
    // A size of zero or less leaves the pending value alone.
    if (size <= 0.0f) return;
    pending[kind] = size;
    // Re-entering the present size is stored but does not mark the graph modified.
    if (size != float(style_text_size(kind))) mark_modified();
}

// Marks the graph modified after each reading, even when the switch ends up with the value it had.
void on_off(uint8_t* flag) {
    rd_read_on_off(flag);
    mark_modified();
}

}  // namespace

void print_line_weight_prompt(float* weight) {
    char prompt[48], answer[3] = "";
    std::snprintf(prompt, sizeof prompt, "select line weight: (%1.0f)", double(*weight));
    // The spinner starts at the present weight and runs from 1 to 20, the same limits that are
    // checked on the answer below.
    ask_set_spinner(1, *weight, 1.0f, 1.0f, 20.0f, 0, ASK_SPIN_INTEGER);
    static const char* const choices[] = {"1", "2", "3", "4", " |cancel", nullptr};
    ask_choice(prompt, answer, 2, choices, ASK_KIND_DIALOG);
    // A cancelled or empty answer returns before the parse, with the weight unchanged and the
    // graph unmarked.
    if (ask_cancelled || !answer[0]) return;
    char* end = nullptr;
    const long v = std::strtol(answer, &end, 10);
    // When no digits were read, end still equals the start of the answer. Text after the digits is
    // ignored, so "7x" gives 7, while "0" and "21" leave the weight alone.
    if (end == answer || v < 1 || v > 20) return;
    *weight = float(v);
    mark_modified();
}

// Loops until the menu is cancelled, answered with nothing, or told to save. Page size, weight and
// switches take effect at once, while the text sizes wait in the pending array and are applied in
// one call after the loop.
void print_settings_menu() {
    float pending[5];
    // In a command file the sizes start from the stored values, otherwise from those in effect.
    // Rows that are never chosen hand these starting values back at the end.
    for (int k = 0; k < 5; ++k) pending[k] = rd_in_command_file() ? style_stored_size(k) : float(style_text_size(k));
    for (bool first = true;; first = false) {
        const std::vector<std::string> rows = build_rows();
        // These pointers refer into the strings of rows, so rows must stay alive and unchanged
        // until ask_choice has returned.
        std::vector<const char*> list;
        for (const std::string& r : rows) list.push_back(r.c_str());
        list.push_back(nullptr);
        char answer[3] = "";
        ask_choice("select option:", answer, 2, list.data(), ASK_KIND_POPUP);
        if (first) ask_popup_pos = 1;  // later popups open where this one opened
        const bool cancelled = ask_cancelled;
        sz_lower(answer);
        const std::string a = answer;
        // Settled before any row is handled, because the prompts below set ask_cancelled
        // themselves. Cancelling one of them therefore returns to the menu instead of leaving it.
        bool done = cancelled || a.empty();
        for (const Preset& p : kPresets)
            if (a == p.key) {
                page_set_size(p.width, p.height);
                print_weight = p.weight;
                // The preset's text size also goes into the pending slot for the point size.
                // Otherwise the call after the loop would put the earlier size back.
                pending[0] = p.size;
                page_base_text_size = p.size;
            }
        for (int k = 0; k < 5; ++k)
            if (a == std::string(kSizeRows[k], 2)) ask_size(k, pending);
        if (a == "pd") ask_page_dimensions();
        if (a == "lw") print_line_weight_prompt(&print_weight);
        if (a == "po") {
            // The orientation is a code, not a switch, so it goes through a local 0 or 1 that
            // on_off can read into and is then converted back.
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
    // Taken after the pending sizes have been applied, so the base size follows the point size now
    // in effect.
    page_base_text_size = float(style_text_size(0));
}

// Pixels become points at 72 per inch, are shifted, truncated and widened by 10 on each side. At
// 300 pixels per inch in portrait, the extent 300, 300, 2100, 1500 is 72, 72, 504, 360 in points.
// The shifts are 18.32 and 20.56, giving 80, 82, 532, 390.
void print_eps_box_numbers(const int32_t e[4], int resolution, int portrait, int out[4]) {
    // A resolution of zero or less counts as 72, so pixels are taken as points and the division
    // stays defined.
    const float res = resolution > 0 ? float(resolution) : 72.0f;
    float l = float(e[0]) * 72.0f / res, t = float(e[1]) * 72.0f / res;
    float r = float(e[2]) * 72.0f / res, b = float(e[3]) * 72.0f / res;
    float s, q;
    if (portrait) {
        s = (r - l) * 0.01f + 14.0f;
        q = (b - t) * 0.12f - 14.0f;
    } else {
        // In landscape the axes change places before the shifts are worked out, so the 1 percent
        // term below uses the extent's vertical span.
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

// The whole file is held in memory, patched, written under a temporary name and renamed over the
// final one. On failure a message is shown, 0 is returned and the scratch file is kept.
int print_eps_bbox(const char* scratch, const char* final_name, const int32_t extent[4]) {
    int box[4];
    print_eps_box_numbers(extent, page_resolution[0], page_orientation == 1, box);
    auto fail = [&] {
        msg_printf("error: could not copy <%s> to <%s>", scratch, final_name);
        return 0;
    };
    struct stat a {}, b {};
    if (stat(scratch, &a) != 0) return fail();
    // Device and inode reveal one file under two names. Going on would end with the unlink of the
    // scratch name removing the result just written.
    if (stat(final_name, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return fail();
    std::FILE* in = std::fopen(scratch, "rb");
    if (!in) return fail();
    std::string data;
    char block[4096];
    for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) data.append(block, n);
    // fread returns 0 both at the end of the file and on an error, so the error flag decides
    // whether the data is complete.
    const bool read_ok = !std::ferror(in);
    std::fclose(in);
    if (!read_ok) return fail();
    // Only the header comments are looked at; binary sections and the trailer stay as they are.
    size_t at = 0;
    // The search ends at the first line that does not start with a percent sign.
    while (at < data.size() && data[at] == '%') {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        if (data.compare(at, 14, "%%BoundingBox:") == 0) {
            size_t text_end = end;
            // A carriage return before the newline stays outside the replaced text, so the line
            // keeps its ending.
            if (text_end > at && data[text_end - 1] == '\r') --text_end;
            char line[80];
            std::snprintf(line, sizeof line, "%%%%BoundingBox: %d %d %d %d", box[0], box[1], box[2], box[3]);
            data.replace(at, text_end - at, line);
            break;
        }
        if (data.compare(at, 15, "%%EndComments") == 0) break;
        at = end + 1;
    }
    // The temporary file lies beside the final one, so the rename stays within one directory and
    // an existing final file is untouched until the new one is complete.
    const std::string temp = std::string(final_name) + ".qm-tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out && std::fwrite(data.data(), 1, data.size(), out) == data.size();
    // The file is closed even after a short write, and the result of closing counts, because
    // buffered bytes may only reach the disk then.
    if (out) ok = (std::fclose(out) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), final_name) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return fail();
    }
    unlink(scratch);
    return 1;
}

// ---- multi-page printing ----

namespace {

constexpr int kMaxPages = 1000;  // a tiny x range against a wide extent would ask for billions

// State shared by print_multi_page and its dialog.
struct MultiPage {
    int first = 0, end = 1;          // pages first .. end - 1
    int chosen_first = 1, chosen_last = 1;  // counted from 1
    double x_min = 0.0, width = 0.0;
};
// The dialog is created with a zero parameter, so its procedure reads the page counts from here
// and leaves the chosen pages here for print_pages.
MultiPage mp;

// The procedure reads the first and last page from 1152 and 1153 and writes the chosen range, the
// total range and the shown page to 1088, 1089 and 1090. The text for 1090 brings the closing
// parenthesis of its label.
const DialogItemTemplate kMprItems[] = {
    {"STATIC", -1, "Print pages:", SS_LEFT, 0, 8, 10, 50, 9},
    {"EDIT", 1152, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 60, 8, 30, 12},
    {"STATIC", -1, "to", SS_CENTER, 0, 92, 10, 14, 9},
    {"EDIT", 1153, "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 108, 8, 30, 12},
    {"STATIC", -1, "Print range:", SS_LEFT, 0, 8, 28, 50, 9},
    {"STATIC", 1088, "", SS_LEFT | SS_NOPREFIX, 0, 60, 28, 150, 9},
    {"STATIC", -1, "Total range:", SS_LEFT, 0, 8, 42, 50, 9},
    {"STATIC", 1089, "", SS_LEFT | SS_NOPREFIX, 0, 60, 42, 150, 9},
    {"STATIC", -1, "(Graph shows page ", SS_LEFT, 0, 8, 56, 70, 9},
    {"STATIC", 1090, "", SS_LEFT, 0, 78, 56, 30, 9},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 50, 74, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 120, 74, 50, 14},
};
const DialogTemplate kMprDialog{"MPR", "Multiple Page/Range Print", DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                40, 40, 220, 96, "MS Sans Serif", 8, kMprItems, int(std::size(kMprItems))};

// Needs exactly one visible frame on the page. Slots 0 and 2 of range and extent are the lower and
// upper x limits, so data to 25 with a range ending at 10 qualifies.
bool applies() {
    int shown = 0;
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        if (g->frame_vp && obj_exists(g->frame_vp) && fwe_is_visible(g->frame_vp)) ++shown;
    const GraphRecord* g = graph_current;
    return shown == 1 && g && g->kind == GRAPH_XY && g->linear[0] &&
           (g->range[0] > g->extent[0] || g->range[2] < g->extent[2]);
}

// The range text of pages a .. b (from 1): "%s  to  %s   (%d pages)".
std::string range_text(int a, int b) {
    char lo[32] = "", hi[32] = "", text[96];
    // Page a starts at its own lower edge and page b ends at its upper one. With first -2, x_min 0
    // and width 10, pages 1 to 3 run from -20 to 10.
    axis_format_value(mp.x_min + double(mp.first + a - 1) * mp.width, lo, 0);
    axis_format_value(mp.x_min + double(mp.first + b) * mp.width, hi, 0);
    std::snprintf(text, sizeof text, "%s  to  %s   (%d pages)", lo, hi, b - a + 1);
    return text;
}

// An empty or non-numeric field gives 0, which the caller treats as no valid page.
int read_page(HWND dialog, int id) {
    char text[11] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return std::atoi(text);
}

// The x range of the current graph, kept and put back whatever ends the page loop.
class KeptRange {
public:
    explicit KeptRange(GraphRecord* g) : g_(g) {
        std::memcpy(range_, g->range, sizeof range_);
        std::memcpy(range_f_, g->range_f, sizeof range_f_);
    }
    ~KeptRange() {
        std::memcpy(g_->range, range_, sizeof range_);
        std::memcpy(g_->range_f, range_f_, sizeof range_f_);
        // The tics follow from the range, so they are worked out again once the old limits are
        // back.
        axis_compute_range_tics(0);
    }
    KeptRange(const KeptRange&) = delete;
    KeptRange& operator=(const KeptRange&) = delete;

private:
    GraphRecord* g_;
    double range_[4];
    float range_f_[4];
};

// Expects mp to be filled in and the dialog confirmed. The inner block ends before the screen
// redraw, so the redraw already sees the original range.
void print_pages(GraphRecord* g) {
    const int n = mp.end - mp.first;
    {
        KeptRange kept(g);
        print_ok = 1;
        print_hold_begin();
        // Chosen pages count from 1 and the loop from first: with first -2, pages 2 to 3 are i =
        // -1 and 0. The loop also stops once print_ok is cleared.
        for (int i = mp.first + mp.chosen_first - 1; i < mp.first + mp.chosen_last && print_ok; ++i) {
            g->range[0] = mp.x_min + double(i) * mp.width;
            g->range[2] = g->range[0] + mp.width;
            // The range is held in double and in float, and both copies must move together.
            g->range_f[0] = float(g->range[0]);
            g->range_f[2] = float(g->range[2]);
            axis_compute_range_tics(0);
            char status[64];
            std::snprintf(status, sizeof status, "Page %d of %d...   Hit <esc> to cancel.", i - mp.first + 1, n);
            tb_status_draw(status, 0, 0);
            page_render("");
        }
        // Reached after a cancelled loop too, so each print_hold_begin is matched.
        print_hold_end();
    }
    tb_status_refresh();
    tb_cursor_wait();
    // The display lists still hold the last printed page. They are rebuilt here for the restored
    // range with output turned off.
    fwe_set_output_enabled(0);
    redraw_graph(3);
    fwe_set_output_enabled(1);
    mouse_restore_cursor();
}

}  // namespace

// The results start as the single page 0, and stay so when 0 or -1 is returned.
int print_multi_page_count(int* first, int* end) {
    *first = 0;
    *end = 1;
    const GraphRecord* g = graph_current;
    if (!applies()) return 0;
    const double x_min = g->range[0], w = g->range[2] - g->range[0];
    // A range of no width never reaches the data's ends.
    if (!(w > 0.0) || !std::isfinite(w)) return 0;
    // The counts come from the distances, so that a huge count is seen before any loop.
    const double below = (x_min - g->extent[0]) / w, above = (g->extent[2] - x_min) / w;
    // Written as a negated test so that a NaN distance is refused as well.
    if (!(below < kMaxPages && above < kMaxPages)) return -1;
    // With a range of 0 to 10 and data from -15 to 25, f goes down to -2 and e up to 3, which
    // makes five pages. Page 0 is included in every case.
    int f = 0, e = 1;
    while (g->extent[0] < x_min + double(f) * w) --f;
    while (x_min + double(e) * w < g->extent[2]) ++e;
    // Each side can be under the limit while their sum is over it.
    if (e - f > kMaxPages) return -1;
    *first = f;
    *end = e;
    return e - f;
}

// With flag 0 this only tells whether the printing applies. Otherwise 1 means that it applied,
// even when there were too many pages, no user, or a cancelled dialog.
int print_multi_page(int flag) {
    const bool ok = applies();
    if (!flag || !ok) return ok ? 1 : 0;
    GraphRecord* g = graph_current;
    mp = MultiPage{};
    const int n = print_multi_page_count(&mp.first, &mp.end);
    if (n < 0) {
        msg_printf("Too many pages: at most %d.", kMaxPages);
        return 1;
    }
    if (n == 0) return 1;
    // Taken before print_pages moves the range, since every page is computed from these two
    // values.
    mp.x_min = g->range[0];
    mp.width = g->range[2] - g->range[0];
    if (!msg_user_present()) return 1;  // nobody to choose the pages
    const INT_PTR result =
        DialogBoxIndirectParam(nullptr, &kMprDialog, app_main_window, print_multi_page_dlg_proc, 0);
    if (result != IDOK) return 1;
    print_pages(g);
    return 1;
}

INT_PTR print_multi_page_dlg_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_INITDIALOG: {
        POINT& pos = app_settings.shared_dialog_pos;
        // A stored x of 0 counts as no position yet. The message runs the WM_MOVE case, which
        // stores where the dialog is now.
        if (pos.x == 0) SendMessage(dialog, WM_MOVE, 0, 0);
        RECT r;
        GetWindowRect(dialog, &r);
        MoveWindow(dialog, pos.x, pos.y, r.right - r.left, r.bottom - r.top, FALSE);
        // Set before the fields are filled, because setting an edit's text raises EN_CHANGE, which
        // reads both fields. While the second is still empty it reads as 0 and becomes the last
        // page.
        mp.chosen_first = 1;
        mp.chosen_last = mp.end - mp.first;
        SetDlgItemText(dialog, 1152, "1");
        char text[16];
        std::snprintf(text, sizeof text, "%d", mp.chosen_last);
        SetDlgItemText(dialog, 1153, text);
        // Command 3 is the dialog's own message, with the control to fill passed in the last
        // parameter.
        SendMessage(dialog, WM_COMMAND, 3, 1088);
        SendMessage(dialog, WM_COMMAND, 3, 1089);
        // Page 0 is the range on screen, so its number counted from 1 is 1 - first: with first -2
        // it is page 3.
        std::snprintf(text, sizeof text, "%d)", 1 - mp.first);
        SetDlgItemText(dialog, 1090, text);
        SetFocus(GetDlgItem(dialog, IDOK));
        // FALSE tells the system to keep the focus that was just set on the OK button.
        return FALSE;
    }
    case WM_MOVE: {
        RECT r;
        if (GetWindowRect(dialog, &r)) app_settings.shared_dialog_pos = POINT{r.left, r.top};
        return TRUE;
    }
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wp);
        if (id == 3) {  // the range text of a control: all pages for 1089, the chosen ones else
            const int control = int(lp);
            const std::string text =
                control == 1089 ? range_text(1, mp.end - mp.first) : range_text(mp.chosen_first, mp.chosen_last);
            SetDlgItemText(dialog, control, text.c_str());
            return TRUE;
        }
        if ((id == 1152 || id == 1153) && HIWORD(wp) == EN_CHANGE) {
            const int n = mp.end - mp.first;
            // Unusable entries are replaced in mp and in the range text, while the fields keep
            // what was typed. For five pages, "4" to "2" becomes 1 to 2, and an empty last page
            // becomes 5.
            int a = read_page(dialog, 1152), b = read_page(dialog, 1153);
            if (a < 1 || b < a) a = 1;
            if (b < a || b > n) b = n;
            mp.chosen_first = a;
            mp.chosen_last = b;
            SetDlgItemText(dialog, 1088, range_text(a, b).c_str());
            return TRUE;
        }
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(dialog, id);
            return TRUE;
        }
        break;
    }
    default: break;
    }
    return FALSE;
}
