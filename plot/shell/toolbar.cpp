// The status line, its tool-bar buttons and minimised-graph icons, hints, status-line waits,
// cursors and bevel boxes. The strip is drawn straight onto the main window (it is not part of
// any page display list) and painted again from the kept message whenever its area is damaged.
#include "plot/shell/toolbar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/graph/graph.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_dialog.h"
#include "plot/render/curve_style.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/help.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"

// A button's index is its position counted from the right edge, so NEW2 sits rightmost and HLP
// leftmost. The same index picks the size in kBitmapSize and the texts 120 + index and 160 +
// index, so a new or moved entry must be changed in those tables too. A third value of 0 means
// Shift makes no difference.
const ToolButton tb_buttons[TB_BUTTONS] = {
    {"NEW2", 103, 110}, {"OPEN", 101, 0},  {"SV", 108, 0},       {"PRT", 105, 107}, {"CPY", 152, 0},
    {"PAST", 153, 0},   {"UNDO", 150, 0},  {"ARNG", 351, 350},   {"PENCIL", 257, 0}, {"ANOT", 256, 0},
    {"GDE", 206, 0},    {"SELE", 207, 0},  {"HLP", 450, 0},
};

std::string tb_message;
int32_t tb_message_curve = 0;
// Left edge of the buttons left uncovered by the message. The large start value makes tb_button_at
// reject hits until strip_paint has worked out the real edge.
int32_t tb_buttons_left = 10000;
// A negative value switches tb_draw_buttons off. It drops to 0 when a large redraw starts timer
// 18.
int8_t tb_redraw_all = 1;
// While this is non-zero, tb_status_refresh repeats the kept text instead of emptying the line.
// The first message drawn under a hold below 10 is still stored and raises the value to 20; texts
// after that are shown but not stored.
uint8_t tb_hold = 0;
uint8_t tb_from_toolbar = 0;
std::string tb_hint_status, tb_hint_label;
int32_t tb_hint_topic = 0;
HWND tb_hint_window = nullptr;
intptr_t tb_hint_key = 0;
uint8_t tb_hint_pending = 0;
uint8_t tb_hourglass = 0;
uint8_t app_curve_colours[7] = {1, 12, 15, 10, 11, 13, 7};

namespace {

// Bitmap sizes in index order.
constexpr int kBitmapSize[TB_BUTTONS][2] = {{10, 11}, {11, 13}, {11, 11}, {11, 13}, {11, 13}, {11, 13}, {12, 13},
                                             {13, 11}, {11, 12}, {12, 11}, {11, 11}, {9, 12},  {6, 12}};

// The rectangle holds left, top, right and bottom in client coordinates. The graph pointer is not
// owned and may outlive its graph, so tb_icon_at compares it with the graphs still listed and
// never follows it.
struct Icon {
    int32_t rect[4];
    GraphRecord* graph;
};
std::vector<Icon> g_icons;            // the icons drawn last, right to left
int g_keep = 0;                       // keep flag of the last message
int32_t g_damage[4] = {0, 0, 0, 0};   // the damaged rectangle of a repaint
bool g_damage_set = false;
POINT g_hint_pos = {0, 0};            // cursor position when the hint was scheduled
std::vector<HWND> g_tool_windows;
// One hook on the program's own thread serves all the registered tool windows. It is set with the
// first window and removed with the last.
HHOOK g_hook = nullptr;
HCURSOR g_own_cursor = nullptr;       // the program's cursor now shown, if any

struct Text {
    int number;
    const char* text;
};
// Numbers are a base plus the button index: 120 for the status text, 160 for the label, and 140
// and 180 for their Shift forms. Shift forms exist just for indexes 0, 3 and 7, the entries of
// tb_buttons with a Shift command. Text 754 must keep its %s and its '<', since
// app_open_file_or_warn relies on both.
constexpr Text kTexts[] = {
    {120, "Open new graph"}, {121, "Open a file"}, {122, "Save to disk"}, {123, "Print graph"},
    {124, "Copy graph to Clipboard"}, {125, "Plot data in Clipboard"}, {126, "Undo"},
    {127, "Autorange - fit all data on graph"}, {128, "Draw lines/arrows"}, {129, "Add an annotation"},
    {130, "Edit data graphically"}, {131, "Select / zoom cursor"}, {132, "Help"}, {140, "Close graph"},
    {143, "Preview graph"}, {147, "Set X or Y range"}, {160, "New"}, {161, "Open"}, {162, "Save"},
    {163, "Print"}, {164, "Copy"}, {165, "Paste"}, {166, "Undo"}, {167, "Autorange"}, {168, "Line"},
    {169, "Annotate  (<Alt>Click)"}, {170, "Move data"}, {171, "Select"}, {172, "Help"}, {180, "Close"},
    {183, "Preview"}, {187, "Range"}, {754, "error: could not open file <%s>."},
};

// The strip is the lowest app_status_height pixels of the page area. It is worked out afresh on
// each call of page_box, so a resize needs no update here.
struct PageBox {
    int32_t left, right, bottom, status_top;
};
PageBox page_box() {
    RECT r;
    page_area_rect(&r);
    return PageBox{r.left, r.right, r.bottom, r.bottom - app_status_height};
}

bool strip_drawable() {
    return app_main_window && fwe_device_kind == FWE_DEVICE_SCREEN && fwe_output && app_status_height > 0 &&
           IsWindowVisible(app_main_window);
}

// Every primitive of the strip is drawn with the clip opened over the strip.
struct StripClip {
    int32_t saved[4];
    explicit StripClip(const PageBox& p) {
        std::memcpy(saved, dev_clip_box, sizeof saved);
        dev_set_clip_rect(p.left, p.status_top, p.right, p.bottom);
    }
    ~StripClip() { dev_set_clip_rect(saved[0], saved[1], saved[2], saved[3]); }
};

// The strip and the hint use fonts of their own: selecting them must neither record a font
// change in the current viewport's display list nor leave the viewport's font state changed.
struct OwnFont {
    // Member initialisers run before the constructor body, so the current viewport and the font
    // metrics are captured before fwe_cur is set to null.
    ViewportRecord* viewport = fwe_cur;
    int height = font_text_height, ascent = font_ascent, descent = font_descent;
    OwnFont() { fwe_cur = nullptr; }
    ~OwnFont() {
        // The metrics are globals and are put back by value. The font itself is selected again
        // just when the viewport has one and a device context exists.
        fwe_cur = viewport;
        font_text_height = height;
        font_ascent = ascent;
        font_descent = descent;
        if (viewport && viewport->font && dev_dc) dev_select_font(viewport->font);
    }
};

// Boxes are counted leftwards from the right edge. With p.right at 800 and 18-pixel buttons,
// button 0 spans 782 to 800 and button 2 spans 746 to 764. Neighbours share an edge value because
// tb_draw_bevel treats right and bottom as exclusive.
void button_box(const PageBox& p, int i, int32_t out[4]) {
    out[0] = p.right - TB_BUTTON_WIDTH * (i + 1);
    out[1] = p.status_top + 2;
    out[2] = p.right - TB_BUTTON_WIDTH * i;
    out[3] = p.bottom - 1;
}

// Edges are inclusive, so rectangles that merely touch count as meeting.
bool meets(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

void draw_button(const PageBox& p, int i, bool pressed) {
    int32_t r[4];
    button_box(p, i, r);
    tb_draw_bevel(r, pressed);
    const int32_t inner[4] = {r[0], r[1], r[2] - 1, r[3] - 1};
    dev_draw_bitmap(tb_buttons[i].bitmap, inner, kBitmapSize[i][0], kBitmapSize[i][1], pressed ? 1 : 0);
}

// The curve of an id if it still exists in an open graph, else null: a kept id may name a
// curve deleted since.
CurveRecord* live_curve(int32_t id) {
    // That an object exists is not enough, as the id may belong to something other than a curve.
    // Both the open and the minimised graphs are searched for a real match.
    if (id <= 0 || !obj_exists(id)) return nullptr;
    for (GraphRecord* list : {graph_page_list, graph_minimised_list})
        for (GraphRecord* g = list; g; g = g->next)
            for (CurveRecord* c = g->curves; c; c = c->next)
                if (c->id == id) return c;
    return nullptr;
}

// The sample is a line two pixels thick from x 15 to 75 with a small square centred on x 45 when
// the curve has marks. strip_paint starts the text at 81 to stay clear of it.
void draw_curve_sample(const CurveRecord* c, int32_t y) {
    const int colour = cstyle_colour(c);
    dev_line(15, y, 75, y, colour);
    dev_line(15, y + 1, 75, y + 1, colour);
    if (c->marks) dev_frame_rect(42, y - 3, 48, y + 3, colour);
}

const char* graph_title(const GraphRecord* g, int, char* buf, size_t size) {
    gwin_graph_name(g, buf, 40, int(size) - 1);
    return buf;
}

// Icons are 10 pixels wide with 3 between them, laid leftwards from 20 pixels before the buttons.
// With tb_buttons_left at 500 the first spans 470 to 480 and the second 457 to 467; a text ending
// at 460 stops the row after the first. Graphs past that point get no icon and cannot be hit.
void draw_icons(const PageBox& p, int text_end) {
    g_icons.clear();
    int32_t x = tb_buttons_left - 20;
    const int32_t top = p.status_top + 4, bottom = p.bottom - 4;
    for (GraphRecord* g = graph_minimised_list; g; g = g->next) {
        const int32_t r[4] = {x - 10, top, x, bottom};
        if (r[0] <= text_end) break;
        dev_fill_rect(r[0], r[1], r[2], r[3], 0);
        dev_frame_rect(r[0], r[1], r[2], r[3], 22);
        dev_line(r[0] + 2, r[3] - 3, r[2] - 2, r[1] + 3, 12);
        g_icons.push_back(Icon{{r[0], r[1], r[2], r[3]}, g});
        x -= 13;
    }
}

bool text_has_tall_character(const char* text) {
    return std::strpbrk(text, "bdfhklt()[]{}0123456789") != nullptr;
}

// Paints the whole strip from its arguments and leaves the kept message alone, so a repaint cannot
// disturb it. The text is measured first because its end decides how many buttons and icons still
// fit.
void strip_paint(const char* text, int32_t curve_id) {
    const PageBox p = page_box();
    dev_begin();
    StripClip clip(p);
    const int32_t top = p.status_top + 1, bottom = p.bottom;
    dev_frame_rect(p.left, top, p.right, bottom, 22);
    OwnFont own;
    font_select(16, FONT_FACE_SYSTEM);
    const CurveRecord* curve = live_curve(curve_id);
    const int32_t text_x = curve ? 81 : 15;
    // An empty text counts as ending at 0, which leaves all the buttons visible and does not limit
    // the icons, even beside a curve sample.
    const int32_t text_end = text[0] ? text_x + font_text_width(text) : 0;
    // A text that reaches under the buttons covers them in 18-pixel steps from the left.
    int first_hidden = TB_BUTTONS;
    while (first_hidden > 0 && p.right - TB_BUTTON_WIDTH * first_hidden < text_end + 4) --first_hidden;
    // Take a right edge of 800, 18-pixel buttons and a text ending at 590. Thirteen buttons would
    // start at 566 and twelve at 584, both under 594, but eleven start at 602, so buttons 11 and
    // 12 are hidden and this becomes 602. Hit tests and icon placing depend on the value.
    tb_buttons_left = p.right - TB_BUTTON_WIDTH * first_hidden;
    dev_fill_rect(p.left + 1, top + 1, tb_buttons_left - 1, bottom - 1, 16);
    // Flag 1 draws the range whatever the damage rectangle says, because the background around the
    // buttons has just been painted anew. The -1 means none is pressed.
    if (first_hidden > 0) tb_draw_buttons(0, first_hidden - 1, -1, 1);
    if (bottom - top > 20) dev_line(tb_buttons_left, top + 20, p.right, top + 20, 22);
    const int32_t middle = (top + bottom) / 2;
    if (curve) draw_curve_sample(curve, middle);
    if (text[0]) {
        // The baseline centres the text, then moves down a pixel when tall characters are present.
        // With top 581, bottom 600 and a text height of 16 it is 1197 / 2 - 2 = 596, or 597 with a
        // digit or a letter such as b.
        const int32_t base = (top + bottom + font_text_height) / 2 - 2 + (text_has_tall_character(text) ? 1 : 0);
        dev_set_text_colours(22, -2);
        dev_text_out(text, text_x, base, int(std::strlen(text)));
    }
    // Cleared even when no icons follow, so that a long message or an empty minimised list leaves
    // no old rectangles for tb_icon_at to hit.
    g_icons.clear();
    if (graph_minimised_list && std::strlen(text) < 40) draw_icons(p, text_end);
    dev_end();
}

struct HintTexts {
    int status, label;
};

}  // namespace

// Returns null for a number that is not in the table, so callers must supply a fallback before
// printing the result.
const char* tb_string(int number) {
    for (const Text& t : kTexts)
        if (t.number == number) return t.text;
    return nullptr;
}

// ---- screen set-up ----

void app_init_screen(HWND window, const RECT& start_rect) {
    std::snprintf(font_text_face, sizeof font_text_face, "%s", "Arial");
    // A colour table counts as unset when more than 10 of its entries are zero, and a curve
    // sequence when more than 3 of its 7 are. Fewer zeros are accepted as the user's own choice.
    auto zeros = [](const uint8_t* v, int n) { return int(std::count(v, v + n, uint8_t(0))); };
    if (zeros(app_settings.screen_colors, FWE_COLOURS) > 10) fwe_fill_colour_map(-1, -1, app_settings.screen_colors);
    if (zeros(app_settings.print_colors, FWE_COLOURS) > 10) fwe_fill_colour_map(-1, FWE_COLOUR_NONE, app_settings.print_colors);
    if (zeros(app_settings.print2_colors, FWE_COLOURS) > 10) fwe_fill_colour_map(-1, FWE_COLOUR_NONE, app_settings.print2_colors);
    static const uint8_t screen_sequence[7] = {1, 12, 15, 10, 11, 13, 7};
    for (int s = 0; s < 3; ++s) {
        uint8_t* seq = app_settings.curve_colors[s];
        // An unset screen sequence gets the built-in colours, while the two others are filled with
        // FWE_COLOUR_NONE. This must come before the copy into app_curve_colours below.
        if (zeros(seq, 7) > 3)
            for (int i = 0; i < 7; ++i) seq[i] = s == 0 ? screen_sequence[i] : FWE_COLOUR_NONE;
    }
    std::memcpy(app_curve_colours, app_settings.curve_colors[0], sizeof app_curve_colours);
    fwe_set_colour_map(-1, -1);

    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // A non-zero setting is replaced by the measured border: an outer width of 808 and a client
    // width of 800 give 4. A result of 0 or less becomes 1, so the setting stays switched on.
    if (app_settings.frame_border) {
        const int half = ((outer.right - outer.left) - (client.right - client.left)) / 2;
        app_settings.frame_border = BYTE(half > 0 ? half : 1);
    }
    RECT page = client;
    // A minimised window has no usable client area, so the page takes the size of the start
    // rectangle instead.
    if (app_start_minimised) page = RECT{0, 0, start_rect.right - start_rect.left, start_rect.bottom - start_rect.top};
    const int32_t box[4] = {0, 0, page.right, page.bottom};
    dev_set_device_box(box);
    // The background viewport is made once; an existing top viewport is kept.
    if (!fwe_top) fwe_create_px(box, FWE_KIND_BACKGROUND);
    app_reset_screen_output(0);
    fwe_set_dash(0);
}

// With keep set nothing is touched and the current text height is just returned.
int app_reset_screen_output(int keep) {
    if (!keep) {
        fwe_device_kind = FWE_DEVICE_SCREEN;
        font_text_height = 16;  // no font is made here: the out-of-memory message comes this way
        if (app_main_window) {
            RECT c;
            GetClientRect(app_main_window, &c);
            const int32_t box[4] = {0, 0, c.right, c.bottom};
            // An empty client area keeps the device box already set, such as the one
            // app_init_screen derives from start_rect for a minimised start.
            if (c.right > 0 && c.bottom > 0) dev_set_device_box(box);
        }
    }
    return font_text_height;
}

// ---- the status line ----

void tb_status_draw(const char* text, int32_t curve_id, int keep) {
    // A null text means the kept message is drawn again, while an empty one clears the line.
    // Inside a command file nothing is painted, yet the message is still stored for a later
    // repaint.
    if (text && *text) trace_printf("status: %s\n", text);  // the debug trace keeps every message
    if (fwe_device_kind != FWE_DEVICE_SCREEN || !fwe_output || !app_main_window) return;
    // The copy is needed because tb_status_refresh passes tb_message's own characters, and
    // tb_message is assigned further down.
    const std::string shown = text ? std::string(text) : tb_message;
    if (!cmd_file_depth && strip_drawable()) strip_paint(shown.c_str(), curve_id);
    // The test comes before the hold is raised to 20, so the first message under a hold is stored
    // and the following ones are not.
    if (tb_hold < 10) tb_message = shown;
    if (tb_hold) tb_hold = 20;
    tb_message_curve = curve_id;
    g_keep = keep;
}

void tb_status_text_id(int text_number) {
    const char* t = tb_string(text_number);
    tb_status_draw(t ? t : "", 0, 0);
}

void tb_status_on_off(int text_number, int on) {
    char text[160];
    const char* t = tb_string(text_number);
    std::snprintf(text, sizeof text, "%s %s.", t ? t : "", on ? "on" : "off");
    tb_status_draw(text, 0, 0);
}

// Restores what the line should say after a passing text such as a hint: the held message, else
// the selected curve's description, else nothing.
void tb_status_refresh() {
    if (tb_hold) {
        tb_status_draw(tb_message.c_str(), tb_message_curve, g_keep);
        return;
    }
    // A selected curve is described with its sample; otherwise the line is emptied.
    const int32_t id = sel_state.kind == SEL_CURVE ? sel_selected_curve() : 0;
    if (id && live_curve(id)) {
        char text[CRV_DESCRIBE_MAX + 48] = "";
        crv_describe(text, id, 1, 1, 1);
        tb_status_draw(text, id, 0);
        return;
    }
    tb_status_draw("", 0, 0);
}

// Repaints the strip over a damaged rectangle (the paint handler calls this).
void tb_status_repaint(const int32_t damage[4]) {
    if (!strip_drawable()) return;
    const PageBox p = page_box();
    // The strip lies at the bottom of the page area, so damage ending above its top cannot touch
    // it.
    if (damage[3] < p.status_top) return;
    std::memcpy(g_damage, damage, sizeof g_damage);
    g_damage_set = true;
    // Painting directly rather than through tb_status_draw leaves the hold and the kept text
    // unchanged, and also works while a command file is being read.
    strip_paint(tb_message.c_str(), tb_message_curve);
    g_damage_set = false;
}

int tb_status_top() { return page_box().status_top; }

int tb_system_text_height() {
    dev_begin();
    int h = 0;
    {
        // The inner block ends before dev_end, so the viewport's font is selected back while the
        // drawing session is still open.
        OwnFont own;
        h = font_select(16, FONT_FACE_SYSTEM);
    }
    dev_end();
    return h;
}

// Without flags, buttons covered by the message or outside the current damage are skipped. Flag 2
// ignores the damage and flag 1 ignores both tests. strip_paint calls this inside its own
// dev_begin and clip, so both have to nest. The result is the last x free for the message.
int tb_draw_buttons(int first, int last, int pressed, int flags) {
    if (tb_redraw_all < 0 || !strip_drawable()) return tb_buttons_left - 1;
    const PageBox p = page_box();
    dev_begin();
    StripClip clip(p);
    int drawn = 0;
    for (int i = TB_BUTTONS - 1; i >= 0; --i) {
        if (i < first || i > last) continue;
        int32_t r[4];
        button_box(p, i, r);
        if (!(flags & 1) && r[0] < tb_buttons_left) continue;
        if (!(flags & 3) && g_damage_set && !meets(r, g_damage)) continue;
        draw_button(p, i, i == pressed);
        ++drawn;
    }
    dev_end();
    // A pass of more than seven buttons starts timer 18, but not while another timer is in use,
    // since starting one would disturb a pending hint or wait.
    if (drawn > 7 && !app_timer_id) {
        tb_redraw_all = 0;
        app_timer_start(18, 100);
    }
    return tb_buttons_left - 1;
}

bool tb_button_at(int x, int y, int* index) {
    const PageBox p = page_box();
    // x beyond the right edge has to be refused here: a small negative distance divided by the
    // button width gives 0 and would pass for button 0.
    if (app_status_height <= 0 || y < p.status_top || y > p.bottom || x > p.right) return false;
    // With the right edge at 800 and 18-pixel buttons, x 790 gives 10 / 18 = 0. The shared edge x
    // 782 gives 1, so it belongs to the button on the left.
    const int i = (p.right - x) / TB_BUTTON_WIDTH;
    if (i < 0 || i >= TB_BUTTONS || p.right - TB_BUTTON_WIDTH * (i + 1) < tb_buttons_left) return false;
    if (index) *index = i;
    return true;
}

// The number is the graph's place in the minimised list, counted from 1 and including graphs for
// which no icon fitted.
bool tb_icon_at(int x, int y, GraphRecord** graph, int* number) {
    int n = 0;
    for (GraphRecord* g = graph_minimised_list; g; g = g->next) {
        ++n;
        for (const Icon& icon : g_icons)
            if (icon.graph == g && x >= icon.rect[0] && x <= icon.rect[2] && y >= icon.rect[1] && y <= icon.rect[3]) {
                if (graph) *graph = g;
                if (number) *number = n;
                return true;
            }
    }
    return false;
}

// The index must be in range, as it is not checked here. Index 3 gives command 105 with texts 123
// and 163, or with Shift held 107 with 143 and 183. Shift on a button without a Shift command
// changes nothing.
int tb_button_command(int index, int* status_text, int* label_text) {
    const ToolButton& b = tb_buttons[index];
    const bool shifted = (app_modifier_keys() & 3) && b.shift_command;
    if (status_text) *status_text = (shifted ? 140 : 120) + index;
    if (label_text) *label_text = (shifted ? 180 : 160) + index;
    return shifted ? b.shift_command : b.command;
}

void tb_draw_press_state(int index, int pressed) {
    if (index < 0 || index >= TB_BUTTONS) return;
    const PageBox p = page_box();
    dev_begin();
    StripClip clip(p);
    draw_button(p, index, pressed != 0);
    dev_end();
}

void tb_button_click(int index, int) {
    if (index < 0 || index >= TB_BUTTONS) return;
    int status = 0, label = 0;
    // The command is settled at the press, so letting go of Shift during the drag does not change
    // what runs.
    const int command = tb_button_command(index, &status, &label);
    tb_hint_popup_ids(status, 0, label);
    // The drag loop's button mode draws the button pressed while the pointer stays on it.
    int32_t at_pointer[4] = {app_mouse_x, app_mouse_y, app_mouse_x, app_mouse_y};
    drag_state.toolbar_button = uint8_t(index);
    drag_state.warp = 0;
    const int end = drag_track(at_pointer, DRAG_TOOLBAR, 0, 7, nullptr, 1);
    int at = -1;
    // The last two values of at_pointer hold where the drag ended. The command runs just when the
    // button was released over the one first pressed, so sliding off cancels it.
    const bool over = tb_button_at(at_pointer[2], at_pointer[3], &at) && at == index;
    tb_draw_press_state(index, 0);
    if (!over || end != DRAG_RELEASED) return;
    // Set for the duration of the command alone, so that code run by it can tell it came from a
    // button.
    tb_from_toolbar = 1;
    tb_hint_close();
    app_command(command, 0);  // the entry of every command: help topic, title, dispatch
    tb_from_toolbar = 0;
}

// ---- hints ----

void tb_hint_popup(const char* status, int topic, const char* label) {
    // A hint already on screen is left as it is; it must be closed before another can be
    // scheduled.
    if (tb_hint_window) return;
    tb_hint_status = status ? status : "";
    tb_hint_label = label ? label : "";
    tb_hint_topic = topic;
    GetCursorPos(&g_hint_pos);
    // A hint with a label waits 400 ms. Without one the wait is half the double-click time, 250 ms
    // when that is set to 500.
    app_timer_start(13, label && *label ? 400 : int(GetDoubleClickTime() / 2));
    tb_hint_pending = 1;
}

void tb_hint_popup_ids(int status_text, int topic, int label_text) {
    tb_hint_popup(tb_string(status_text), topic, label_text ? tb_string(label_text) : nullptr);
}

void tb_hint_timer() {
    const bool pending = tb_hint_pending;
    app_timer_stop();
    POINT now;
    GetCursorPos(&now);
    // The hint appears just when the pointer has not moved since it was scheduled and the left
    // button is up; GetKeyState is negative while a key is down.
    if (pending && now.x == g_hint_pos.x && now.y == g_hint_pos.y && GetKeyState(VK_LBUTTON) >= 0) {
        tb_hint_show();
        if (!tb_hint_status.empty()) tb_status_draw(tb_hint_status.c_str(), 0, 0);
        if (tb_hint_topic) help_show_topic(tb_hint_topic, 0, 0, 0);
    }
    tb_hint_pending = 0;
}

void tb_hint_show() {
    if (tb_hint_label.empty() || !app_main_window) return;
    dev_begin();
    int h = 0, w = 0;
    {
        OwnFont own;
        h = font_select(14, FONT_FACE_TEXT);
        // The 9 extra pixels leave 5 before the text, where tb_hint_paint starts it, and 4 after
        // it.
        w = font_text_width(tb_hint_label.c_str()) + 9;
    }
    dev_end();
    const int height = h + 9;
    int x = g_hint_pos.x + 12, y = g_hint_pos.y + 28;
    const int right = GetSystemMetrics(SM_CXSCREEN), bottom = GetSystemMetrics(SM_CYSCREEN);
    // On a screen 1024 wide, a hint 100 wide at x 980 is moved back to 922. The checks against 0
    // come last, so a hint too large for the screen keeps its top left corner visible.
    if (x + w > right - 2) x = right - 2 - w;
    if (y + height > bottom - 24) y = bottom - 24 - height;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (!tb_hint_window)
        tb_hint_window = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "simp", "", WS_POPUP | WS_DISABLED, x, y, w,
                                        height, app_main_window, nullptr, nullptr, nullptr);
    else
        MoveWindow(tb_hint_window, x, y, w, height, TRUE);
    if (!tb_hint_window) return;
    // The window is shown without being activated, so the keyboard focus stays where it was.
    ShowWindow(tb_hint_window, SW_SHOWNOACTIVATE);
    InvalidateRect(tb_hint_window, nullptr, FALSE);
    UpdateWindow(tb_hint_window);
    app_timer_start(77, 500);
}

void tb_hint_paint(HDC dc) {
    RECT c;
    GetClientRect(tb_hint_window, &c);
    DeviceStateSave save{};
    dev_begin_dc(dc, tb_hint_window, &save, nullptr, 0);
    dev_set_clip_rect(0, 0, c.right, c.bottom);
    dev_fill_rect(0, 0, c.right - 1, c.bottom - 1, 14);
    dev_frame_rect(0, 0, c.right - 1, c.bottom - 1, 22);
    {
        OwnFont own;
        font_select(14, FONT_FACE_TEXT);
        dev_set_text_colours(22, -2);
        // The baseline centres the text between ascent and descent: a height of 22 with ascent 11
        // and descent 3 gives (22 + 8) / 2 = 15.
        dev_text_out(tb_hint_label.c_str(), 5, (c.bottom + font_ascent - font_descent) / 2,
                     int(tb_hint_label.size()));
    }
    dev_end_dc(tb_hint_window, &save);
}

// Also cancels a hint still waiting for its timer. Clearing the key lets the same target get a
// hint again, and the refresh at the end replaces the hint's text on the status line.
void tb_hint_close() {
    app_timer_stop();
    tb_hint_status.clear();
    tb_hint_label.clear();
    tb_hint_topic = 0;
    tb_hint_key = 0;
    tb_hint_pending = 0;
    if (tb_hint_window) {
        if (GetCapture() == tb_hint_window) ReleaseCapture();
        DestroyWindow(tb_hint_window);
        tb_hint_window = nullptr;
    }
    tb_status_refresh();
}

void tb_hint_close_if_open() {
    // Without this test each mouse move over nothing would stop the running timer and redraw the
    // status line.
    if (!tb_hint_pending && !tb_hint_window) return;
    dev_begin();
    tb_hint_close();
    dev_end();
}

namespace {

// What the mouse is over for hints, as a key and the texts; false over nothing with a hint.
bool hint_target(UINT, HWND window, intptr_t* key, std::string* status, std::string* label) {
    POINT screen;
    GetCursorPos(&screen);
    if (window == app_main_window) {
        POINT pt = screen;
        ScreenToClient(window, &pt);
        int i = -1;
        // The key is built from the status text number, so pressing Shift over a button with a
        // second command changes it, for example from 1123 to 1143, and brings up the other hint.
        // Icon keys start at 2001 and do not collide.
        if (tb_button_at(pt.x, pt.y, &i)) {
            int s = 0, l = 0;
            tb_button_command(i, &s, &l);
            *key = 1000 + s;
            *status = tb_string(s) ? tb_string(s) : "";
            *label = tb_string(l) ? tb_string(l) : "";
            return true;
        }
        GraphRecord* g = nullptr;
        int n = 0;
        if (tb_icon_at(pt.x, pt.y, &g, &n)) {
            char buf[128];
            *key = 2000 + n;
            *label = graph_title(g, n, buf, sizeof buf);
            status->clear();
            return true;
        }
        return false;
    }
    // A button of a registered tool window: its text is the label.
    for (HWND tool : g_tool_windows) {
        if (window != tool && !IsChild(tool, window)) continue;
        POINT pt = screen;
        ScreenToClient(tool, &pt);
        // ChildWindowFromPoint also finds disabled children, so a greyed button can still explain
        // itself.
        HWND child = ChildWindowFromPoint(tool, pt);
        if (!child || child == tool) return false;
        char cls[16] = "";
        GetClassName(child, cls, sizeof cls);
        // The low four bits of a button's style hold its type. Anything but an owner-drawn button
        // is passed over, because its caption is already readable.
        if (strcasecmp(cls, "BUTTON") != 0 || (GetWindowLong(child, GWL_STYLE) & 0xF) != LONG(BS_OWNERDRAW)) return false;
        char text[128] = "";
        GetWindowText(child, text, sizeof text);
        if (!text[0]) return false;
        *key = intptr_t(reinterpret_cast<uintptr_t>(child));
        *label = text;
        status->clear();
        return true;
    }
    return false;
}

// Watches the thread's mouse messages before they are dispatched, since those for a tool window's
// controls go to the controls' own procedures. The message is passed on unchanged.
LRESULT tool_hook(int code, WPARAM wp, LPARAM lp) {
    if (code == HC_ACTION && lp) {
        const MSG* m = reinterpret_cast<const MSG*>(lp);
        if (m->message >= WM_MOUSEMOVE && m->message <= WM_MBUTTONDBLCLK && m->hwnd)
            for (HWND tool : g_tool_windows)
                if (m->hwnd == tool || IsChild(tool, m->hwnd)) {
                    tb_control_hint_check(m->message, m->hwnd);
                    break;
                }
    }
    return CallNextHookEx(g_hook, code, wp, lp);
}

}  // namespace

void tb_control_hint_check(UINT message, HWND window) {
    intptr_t key = 0;
    std::string status, label;
    // Any message other than a move or a timer tick, such as a click, counts as being over nothing
    // and closes the hint.
    const bool over = message == WM_MOUSEMOVE || message == WM_TIMER ? hint_target(message, window, &key, &status, &label)
                                                                     : false;
    if (over && key == tb_hint_key && (tb_hint_pending || tb_hint_window)) return;  // the same thing keeps its hint
    tb_hint_close_if_open();
    if (!over) return;
    // Must follow the close above, which resets the key to 0.
    tb_hint_key = key;
    tb_hint_popup(status.c_str(), 0, label.c_str());
}

void tb_register_tool_window(HWND window) {
    if (!window || std::find(g_tool_windows.begin(), g_tool_windows.end(), window) != g_tool_windows.end()) return;
    // At most four windows are watched; a further one is ignored and gets no hints.
    if (g_tool_windows.size() >= 4) return;
    g_tool_windows.push_back(window);
    if (!g_hook) g_hook = SetWindowsHookEx(WH_GETMESSAGE, tool_hook, nullptr, GetCurrentThreadId());
}

void tb_unregister_tool_window(HWND window) {
    // Erasing a window that was never registered does nothing, so this may be called for any
    // window.
    std::erase(g_tool_windows, window);
    if (g_tool_windows.empty() && g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
}

// ---- waits ----

bool tb_wait_or_key(int milliseconds) {
    // Keys typed before the wait are thrown away, otherwise they would end it at once.
    poll_flush_keys();
    tb_cursor_wait();
    app_timer_start(15, milliseconds);
    bool key = false;
    MSG m{};
    // The loop also ends when a dispatched message stops the timer or starts a different one.
    while (app_timer_id == 15) {
        if (GetMessage(&m, nullptr, 0, 0) <= 0) {
            // WM_QUIT is posted again with its exit code, so that the outer message loop still
            // sees it and the program ends.
            PostQuitMessage(int(m.wParam));
            break;
        }
        // The key that ends the wait is not dispatched, so it does not act as a command as well.
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSDEADCHAR) {
            app_timer_stop();
            key = true;
            break;
        }
        if (m.message == WM_TIMER && m.hwnd == app_main_window && m.wParam == 15) {
            app_timer_stop();  // the wait's own timer ends it whatever window procedure runs
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    mouse_restore_cursor();
    return key;
}

bool msg_status_and_wait(const char* text, int milliseconds) {
    if (!app_main_window || !app_show_window) {  // nobody sees the status line: nothing to wait for
        tb_status_draw(text, 0, 0);
        return false;
    }
    const uint8_t depth = cmd_file_depth;
    // tb_status_draw paints nothing while a command file is being read, so the depth is zeroed for
    // the two draws. It is put back during the wait, because messages dispatched there must see
    // the true depth.
    cmd_file_depth = 0;
    tb_status_draw(text, 0, 0);
    cmd_file_depth = depth;
    const bool key = tb_wait_or_key(milliseconds);
    cmd_file_depth = 0;
    tb_status_draw("", 0, 0);
    cmd_file_depth = depth;
    return key;
}

// ---- cursors ----

void tb_set_cursor(int id) {
    if (!app_main_window) return;  // no window, nothing to show a cursor over
    // A remote load takes precedence over the out-of-memory cursor, and both override whatever the
    // caller asked for.
    if (remote_running) id = 32512;  // a remote load shows the arrow
    else if (!mem_ok) id = TB_CURSOR_OOMC;
    HCURSOR c = nullptr;
    if (id >= 32512 && id <= 32515) {
        c = LoadCursor(nullptr, MAKEINTRESOURCE(id));
        g_own_cursor = nullptr;  // system cursors are shared: never destroyed
    } else {
        static const char* const names[] = {nullptr, "PENCIL", "FUDGE", "OOMC"};
        // An unknown id leaves the cursor and the hourglass flag as they were.
        if (id < 1 || id > 3) return;
        // The program's cursors are registered resources kept for the run, so the one
        // shown before needs no destroying either.
        c = LoadCursor(nullptr, names[id]);
        g_own_cursor = c;
    }
    // Judged by the id after the overrides, so tb_cursor_wait during a remote load leaves the flag
    // clear.
    tb_hourglass = id == 32514;
    if (c) SetCursor(c);
}

void tb_cursor_wait() { tb_set_cursor(32514); }
void tb_cursor_arrow() { tb_set_cursor(32512); }

// Shift sets bits 1 and 2 together, Ctrl sets 4 and Alt sets 8, so Ctrl with Shift gives 7.
// Callers test Shift with & 3. Shift is not reported until app_started is set.
int app_modifier_keys() {
    int bits = 0;
    if (GetKeyState(VK_MENU) < 0) bits |= 8;
    if (GetKeyState(VK_CONTROL) < 0) bits |= 4;
    if (app_started && GetKeyState(VK_SHIFT) < 0) bits |= 3;
    return bits;
}

// The caller closes the returned file. On failure the user has already been told, so a null result
// needs no further message.
FILE* app_open_file_or_warn(const char* name, const char* mode) {
    FILE* f = name ? std::fopen(name, mode) : nullptr;
    if (f) return f;
    char text[4200];
    const char* format = tb_string(754);
    // For a name of 120 characters or more the message is cut before the '<' and shows no name,
    // which keeps the box readable.
    if (name && std::strlen(name) >= 120) {
        const char* lt = std::strchr(format, '<');
        std::snprintf(text, sizeof text, "%.*s", int(lt - format), format);
    } else {
        std::snprintf(text, sizeof text, format, name ? name : "");
    }
    msg_box(text);
    return nullptr;
}

// ---- bevels ----

void tb_draw_bevel(const int32_t r[4], int pressed) {
    const int32_t l = r[0], t = r[1], rr = r[2] - 1, b = r[3] - 1;
    // A box 12 pixels wide or less has no room for shading and gets a plain frame, the same
    // whether pressed or not.
    if (r[2] - r[0] <= 12) {
        dev_fill_rect(l, t, rr, b, 16);
        dev_frame_rect(l, t, rr, b, 22);
        return;
    }
    dev_fill_rect(l + 1, t + 1, rr - 1, b - 1, 16);
    // Pressing swaps the light and dark edges, and the softer inner shade moves from the bottom
    // and right to the top and left, so the button looks sunk.
    const int lit = pressed ? 22 : 0, dark = pressed ? 0 : 22;
    dev_line(l, t, rr, t, lit);
    dev_line(l, t, l, b, lit);
    dev_line(l, b, rr + 1, b, dark);
    dev_line(rr, t, rr, b, dark);
    if (pressed) {
        dev_line(l + 1, t + 1, rr - 1, t + 1, 7);
        dev_line(l + 1, t + 1, l + 1, b - 1, 7);
    } else {
        dev_line(l + 1, b - 1, rr, b - 1, 7);
        dev_line(rr - 1, t + 1, rr - 1, b - 1, 7);
    }
}

void tb_frame_box(const int32_t r[4], int pressed) {
    // Recorded whether or not it can be drawn now, so a hidden viewport shows the box when its
    // display list is played. The pressed state is not passed to the record.
    dl_record(r[0], r[1], r[2], r[3], 0, int(DrawOpcode::Bevel));
    if (fwe_is_visible(fwe_current()) && fwe_device_kind == FWE_DEVICE_SCREEN) tb_draw_bevel(r, pressed);
}

void tb_frame_viewport(int32_t viewport) {
    // An id that no longer names a viewport draws nothing.
    if (const ViewportRecord* vp = obj_lookup(viewport)) tb_frame_box(vp->box, 0);
}

void tb_reset() {
    // The window is destroyed directly, as tb_hint_close would also redraw the status line. The
    // IsWindow test covers a hint that went away together with the main window that owns it.
    if (tb_hint_window && IsWindow(tb_hint_window)) DestroyWindow(tb_hint_window);
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_tool_windows.clear();
    g_icons.clear();
    tb_message.clear();
    tb_message_curve = 0;
    tb_buttons_left = 10000;
    tb_redraw_all = 1;
    tb_hold = tb_from_toolbar = 0;
    tb_hint_status.clear();
    tb_hint_label.clear();
    tb_hint_topic = 0;
    tb_hint_window = nullptr;
    tb_hint_key = 0;
    tb_hint_pending = 0;
    tb_hourglass = 0;
    g_own_cursor = nullptr;
    g_keep = 0;
    g_damage_set = false;
    static const uint8_t seq[7] = {1, 12, 15, 10, 11, 13, 7};
    std::memcpy(app_curve_colours, seq, sizeof seq);
}
