// Drag tracking: the drag loop and its rubber band, moving and resizing rectangles and
// objects, shifting recorded drawing, rotated rectangles and the pointer helpers.
#include "plot/shell/drag.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "plot/data/command_line.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/lines.h"
#include "plot/graph/notes.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_messages.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/transform.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/pick.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/undo.h"

// Runs a modal mouse drag and holds the geometry that goes with it. drag_track stores a pointer to
// the caller's rectangle in drag_state and pumps messages; during that loop drag_on_mouse_move
// erases the band, edits the rectangle in place and redraws it through drag_draw_band.
// drag_rect_interactive and drag_move_object choose modifiers, offsets and pointer limits before
// the loop, then turn its end code into a new rectangle or a shifted object. The shift functions
// move drawing that is already recorded, and the rotation functions turn points about a centre
// kept in drag_state, which has to be set before they are called without a rectangle.
DragState drag_state;
// These references are bound to fields of the one drag_state object. The running field doubles as
// the drag's mode and the loop's keep-going flag: non-zero means a drag is in progress.
uint8_t& drag_key_wait = drag_state.running;
uint8_t& drag_end_key = drag_state.end_key;
bool& drag_mode_active = drag_state.active;

namespace {

constexpr float kDegToRad = 0.017453293f;

// Works in place and forgets which corner was the moving one, so call it on a copy while a drag
// still needs that corner in r[2], r[3].
void order_rect(int32_t r[4]) {
    if (r[0] > r[2]) std::swap(r[0], r[2]);
    if (r[1] > r[3]) std::swap(r[1], r[3]);
}

// Direction from the rotation centre to a point, in whole degrees (y grows downwards).
int32_t direction_to(int32_t x, int32_t y) {
    const DragState& s = drag_state;
    // With y growing downwards, positive angles turn clockwise on the screen: a point 10 right of
    // and 10 below the centre gives 45, one straight above gives -90.
    const double a = std::atan2(double(y - s.centre[1]), double(x - s.centre[0])) / double(kDegToRad);
    return int32_t(std::lround(a));
}

bool key_down(int vk) { return GetKeyState(vk) < 0; }

// Device coordinates of a band to data values of the current viewport (log axes converted,
// unclamped).
void band_to_data(const int32_t band[4], double out[4]) {
    // The mapping functions read these globals, so both are saved, forced for the four conversions
    // and put back; leaving them set would change later mappings elsewhere.
    const int32_t log_flag = map_log_flag;
    const unsigned char no_check = map_no_range_check;
    map_log_flag = 1;
    map_no_range_check = 1;
    // The low bit of the index picks the axis: entries 0 and 2 are x, entries 1 and 3 are y.
    for (int i = 0; i < 4; ++i) out[i] = map_device_to_value_d(band[i], i & 1);
    map_log_flag = log_flag;
    map_no_range_check = no_check;
}

// Width and height of the page area in pixels (at least 1).
void page_size(double* w, double* h) {
    RECT page{};
    page_area_rect(&page);
    *w = std::max(1L, long(page.right - page.left));
    *h = std::max(1L, long(page.bottom - page.top));
}

void show_readout(const int32_t band[4]) {
    DragState& s = drag_state;
    const bool line = s.mode == DRAG_LINE && arrow_measuring();
    if (!(layout_drag_readout || s.mode == DRAG_CURVE || line || pick_band_active)) return;
    char text[200] = "";
    if (s.show_size) {
        if ((s.modifiers == 0 || s.modifiers == DRAG_SYMMETRIC) && key_down(VK_SHIFT))
            drag_keep_aspect(s.rect, s.start_aspect);
        double pw, ph;
        page_size(&pw, &ph);
        if (s.mode != DRAG_OBJECT) {
            // Sizes are fractions of the page, and the aspect is the ratio of those fractions, not
            // of pixels: 300 by 200 pixels on a 600 by 800 page reads 0.50, 0.25 and aspect 2.000.
            const double w = std::abs(s.rect[2] - s.rect[0]) / pw, h = std::abs(s.rect[3] - s.rect[1]) / ph;
            std::snprintf(text, sizeof text, "%2.2f  %2.2f,  aspect: %2.3f", w, h, h != 0 ? w / h : 0.0);
        } else {
            std::snprintf(text, sizeof text, "%2.2f  %2.2f", -s.offset_band[0] / pw, -s.offset_band[2] / ph);
        }
    } else if (s.mode == DRAG_CURVE || pick_band_active) {
        double v[4];
        band_to_data(band, v);
        std::snprintf(text, sizeof text, "Any key cancels;  dx=%g  dy=%g", v[2] - v[0], v[3] - v[1]);
    } else if (line) {
        double v[4];
        band_to_data(band, v);
        arrow_caliper_readout(v);
        return;
    } else {
        // The remaining case shows both corners as fractions of the current device box; the lower
        // limit of 1 keeps an empty box from dividing by zero.
        const double w = std::max(1, dev_box[2] - dev_box[0]), h = std::max(1, dev_box[3] - dev_box[1]);
        std::snprintf(text, sizeof text, "%1.4g %1.4g %1.4g %1.4g", (band[0] - dev_box[0]) / w,
                      (band[1] - dev_box[1]) / h, (band[2] - dev_box[0]) / w, (band[3] - dev_box[1]) / h);
    }
    tb_status_draw(text, 0, 0);
}

// The tool-bar button follows the pointer: pressed while it stays on the button.
void draw_toolbar_state() {
    DragState& s = drag_state;
    int at = -1;
    const uint8_t over = tb_button_at(s.rect[2], s.rect[3], &at) && at == s.toolbar_button ? 1 : 0;
    // Redraws only when the pressed state changes. drag_track starts toolbar_drawn at 0xFF, which
    // equals neither 0 nor 1, so the first pass draws the button.
    if (over == s.toolbar_drawn) return;
    tb_draw_press_state(s.toolbar_button, over);
    s.toolbar_drawn = over;
}

// What a shift walk has moved already: runs of polyline blocks that two lists hold (a curve's
// drawing and its cached copy) are met twice in one tree and must move once.
using SeenBlocks = std::unordered_set<const DisplayBlock*>;

// A polyline block is full of points instead of separate operations, so both the full count and
// the first opcode are tested before its pen words are read that way.
bool poly_block(const DisplayBlock* b) { return b->count == DL_OPS_PER_BLOCK && b->op[0] == DrawOpcode::Polyline; }

// Offsets are subtracted: dx = 10 moves the drawing 10 to the left. The text state lives outside
// the block loop because a string may continue in the next block. A null seen set turns off the
// check for shared blocks.
void shift_chain(DisplayBlock* first, int32_t dx, int32_t dy, SeenBlocks* seen) {
    bool in_text = false;
    int text_n = 0;
    for (DisplayBlock* b = first; b; b = b->next) {
        if (b->count > DL_OPS_PER_BLOCK) continue;
        // insert reports false for a block already in the set, which is then passed over. Only
        // polyline blocks with a positive pen[2] are tracked; other blocks move each time they are
        // met.
        if (poly_block(b) && b->pen[2] > 0 && seen && !seen->insert(b).second) continue;
        for (int i = 0; i < b->count; ++i) {
            int32_t* v = b->v[i];
            switch (int(b->op[i])) {
            // With frames_fixed set, this opcode keeps its place while the rest of the chain
            // moves. Otherwise it joins the group below, whose four operand words hold two points.
            case 3:
                if (drag_state.frames_fixed) break;
                [[fallthrough]];
            case 1: case 2: case 10: case 11: case 13: case 25: case 27: case 28:
                v[0] -= dx;
                v[1] -= dy;
                v[2] -= dx;
                v[3] -= dy;
                break;
            // Only the first two words are a position here; the other two must stay as they are.
            case 5: case 8: case 9: case 18:
                v[0] -= dx;
                v[1] -= dy;
                break;
            case 12: {
                // A run's first piece keeps x in the pen word and y in the first operand word;
                // the piece that holds the terminating zero ends the run (as the replay reads it).
                const char* bytes = reinterpret_cast<const char*>(v);
                // Each piece is 16 bytes. The first loses 4 to the y word, so it carries 12
                // characters and later ones 16: a 20-character string puts 12 in the first piece,
                // 8 in the second, and ends at the zero in byte 8. Shifting a continuation piece
                // would corrupt its characters. The limit of 300 ends a run that has no zero.
                int from = 0;
                if (!in_text) {
                    b->pen[i] -= dx;
                    v[0] -= dy;
                    in_text = true;
                    text_n = 0;
                    from = 4;
                }
                for (int k = from; k < 16; ++k) {
                    if (bytes[k] == 0 || text_n >= 300) {
                        in_text = false;
                        break;
                    }
                    ++text_n;
                }
                break;
            }
            case 21: {
                int32_t* p = dl_points(b);
                // pen[1] is the index of the last point, not a count, hence the inclusive loop: a
                // value of 3 moves four points. The clamp keeps a bad value inside the block's
                // point array.
                const int n = std::clamp(int(b->pen[1]), 0, DL_POLY_POINTS - 1);
                for (int k = 0; k <= n; ++k) {
                    p[2 * k] -= dx;
                    p[2 * k + 1] -= dy;
                }
                i = b->count;  // the points fill the block
                break;
            }
            default: break;
            }
        }
    }
}

// Mode 0 moves the drawing, 1 the drawing and the box, 2 the box alone. A bucket grid's cut
// positions are in the same coordinates as its cells, so they move with them, or the cells would
// no longer match their bounds.
void shift_viewport(ViewportRecord* vp, int32_t dx, int32_t dy, int mode, SeenBlocks* seen) {
    if (mode != 2) {
        shift_chain(vp->first, dx, dy, seen);
        if (BucketGrid* g = vp->buckets) {
            for (DisplayBlock* cell : g->first) shift_chain(cell, dx, dy, seen);
            for (int i = 0; i < 4; ++i) {
                g->xcut[i] -= dx;
                g->ycut[i] -= dy;
            }
        }
    }
    if (mode == 1 || mode == 2) {
        vp->box[0] -= dx;
        vp->box[2] -= dx;
        vp->box[1] -= dy;
        vp->box[3] -= dy;
        // The box has just moved, so mapping values cached from its old position must not be used
        // again.
        map_invalidate_cache();
    }
}

// Visits the given viewport, its later siblings and all their descendants. The one seen set is
// handed through the whole recursion, so a block shared between two viewports is recognised too.
void shift_tree(ViewportRecord* first, int32_t dx, int32_t dy, int mode, SeenBlocks* seen) {
    for (ViewportRecord* vp = first; vp; vp = vp->next) {
        shift_viewport(vp, dx, dy, mode, seen);
        shift_tree(vp->child, dx, dy, mode, seen);
    }
}

// In the page view the objects are laid out on the paper: a move is measured in page units.
// The page view's own moves and sizes of a graph or of the page stay in window pixels, and an
// undo replays a move from the words it saved.
bool move_in_page_units() { return page_view_mode == 2 && !page_view_state.resizing && !undo_undoing; }

// The usable part of the main window: the client area above the status strip.
void usable_window_rect(int32_t out[4]) {
    RECT c{};
    if (app_main_window) GetClientRect(app_main_window, &c);
    out[0] = c.left;
    out[1] = c.top;
    out[2] = c.right;
    out[3] = std::min<int32_t>(c.bottom, tb_status_top());
}

void client_to_screen(int32_t* x, int32_t* y) {
    POINT p{*x, *y};
    if (app_main_window) ClientToScreen(app_main_window, &p);
    *x = p.x;
    *y = p.y;
}

// Mode 25 at the start: the grabbed corner becomes the moving one, the rectangle is kept
// centred, and its corner goes where the rotation has put it.
void start_rotation(int32_t r[4]) {
    DragState& s = drag_state;
    // The centre has to be set before the pointer can be turned back about it.
    drag_centre_on_rect(r);
    POINT p = mouse_last_point();
    int32_t px = p.x, py = p.y;
    // The pointer is on the turned rectangle, so it is rotated back by the current angle first.
    // Comparing it with the centre then shows which unturned corner was grabbed, and the swaps put
    // that corner in r[2], r[3].
    drag_rotate_point(&px, &py, -s.angle, nullptr);
    if (px < s.centre[0]) std::swap(r[0], r[2]);
    if (py < s.centre[1]) std::swap(r[1], r[3]);
    // Swapping corners leaves the centre where it was; the second call is needed to refresh the
    // saved copy with the new corner order.
    drag_centre_on_rect(r);
    // Measured from the unturned corner, so that direction minus start_angle is the total angle,
    // and a drag on an already turned rectangle begins at its present angle.
    s.start_angle = direction_to(r[2], r[3]);
    int32_t turned[4];
    drag_rotate_rect_corners(r, turned, s.angle);
    // Keeps the pointer's distance from the turned corner, so the rectangle does not jump at the
    // first move. This replaces any grab offset drag_track set earlier.
    s.grab[0] = p.x - turned[2];
    s.grab[1] = p.y - turned[3];
    r[2] = turned[2];
    r[3] = turned[3];
    int32_t b[4] = {s.copy[0], s.copy[1], s.copy[2], s.copy[3]};
    order_rect(b);
    b[0] += 3;
    b[1] += 3;
    b[2] -= 3;
    b[3] -= 3;
    // Flattens the inset rectangle to a horizontal line near the bottom edge: 0,0,100,50 gives
    // 3,47 to 97,47. It is turned along with the outline and shows which side is the bottom.
    b[1] = b[3];
    std::memcpy(s.baseline, b, sizeof b);
    // Repaints during the drag may move the shared centre (rotated texts record one).
    s.band_centre[0] = s.centre[0];
    s.band_centre[1] = s.centre[1];
    std::memcpy(s.band_copy, s.copy, sizeof s.band_copy);
}

}  // namespace

uint8_t& drag_frames_fixed = drag_state.frames_fixed;

// ---- pointer ----

void mouse_read_cursor() {
    // Converts the screen position to client coordinates and stores it in both the last point and
    // the app_mouse pair, which mouse_warp_cursor also keeps in step.
    POINT p{0, 0};
    GetCursorPos(&p);
    if (app_main_window) ScreenToClient(app_main_window, &p);
    mouse_set_last_point(p);
    app_mouse_x = p.x;
    app_mouse_y = p.y;
}

void mouse_cursor_pos(int32_t* x, int32_t* y) {
    mouse_read_cursor();
    const POINT p = mouse_last_point();
    if (x) *x = p.x;
    if (y) *y = p.y;
}

// The stored positions stay in client coordinates; they are written before x and y are converted
// to screen coordinates for SetCursorPos.
void mouse_warp_cursor(int32_t x, int32_t y) {
    mouse_set_last_point(POINT{x, y});
    app_mouse_x = x;
    app_mouse_y = y;
    client_to_screen(&x, &y);
    SetCursorPos(x, y);
}

// ---- the drag loop ----

void drag_cancel() {
    // Clearing running is what stops the loop in drag_track. Outside a drag this does nothing, so
    // a stale cancel cannot overwrite the last end key.
    if (!drag_state.running) return;
    drag_state.running = 0;
    drag_state.end_key = DRAG_CANCEL;
}

int drag_track(int32_t r[4], int mode, int normalise, int colour, const int32_t* clip, int keep_cursor) {
    DragState& s = drag_state;
    crosshair_erase();
    // A command's words give the rectangle; a command file, an undo being restored or a second
    // drag gets none.
    if (sz_word_list[0]) {
        // Words replace entries from the front and missing ones keep their values: two words
        // change only r[0] and r[1]. The warp flag goes back to 1 on every exit, so a caller that
        // clears it does so for one drag only.
        for (int i = 0; i < 4 && sz_word_list[i]; ++i) r[i] = std::atoi(sz_word_list[i]);
        s.warp = 1;
        return DRAG_RELEASED;
    }
    // No loop is run here and r is left as it came. A nested call reports a cancel; the other
    // cases count as a normal release with the given rectangle.
    if (cmd_file_depth || undo_undoing || s.running || !app_main_window) {
        s.warp = 1;
        return s.running ? DRAG_CANCEL : DRAG_RELEASED;
    }
    const int32_t h = r[3] - r[1];
    s.start_aspect = h != 0 ? float(r[2] - r[0]) / float(h) : 0.0f;
    // The loop edits the caller's array through this pointer, so the array must outlive the loop;
    // the pointer is cleared before returning.
    s.rect = r;
    s.mode = uint8_t(mode);
    s.colour = uint8_t(colour);
    s.normalise = uint8_t(normalise);
    s.grab[0] = s.grab[1] = 0;
    s.drawn = 0;
    s.toolbar_drawn = 0xFF;
    SetCapture(app_main_window);
    if (clip) {
        // ClipCursor excludes the right and bottom edges, so one pixel is added to reach the last
        // column. The bottom is taken as given, and callers in this file add its extra pixel
        // themselves.
        int32_t l = clip[0], t = clip[1], rr = clip[2] + 1, b = clip[3];
        client_to_screen(&l, &t);
        client_to_screen(&rr, &b);
        const RECT c{l, t, rr, b};
        ClipCursor(&c);
    }
    if (s.warp) {
        const POINT click = mouse_last_point();
        int32_t px = 0, py = 0;
        mouse_cursor_pos(&px, &py);
        s.grab[0] = px - click.x;
        s.grab[1] = py - click.y;
        // Remembers how far the pointer was from the moving corner, so that it can be put back at
        // that distance afterwards: pointer 105,60 and corner 100,50 give 5,10, and a corner
        // released at 200,80 returns the pointer to 205,90.
        s.warp_back[0] = px - r[2];
        s.warp_back[1] = py - r[3];
        mouse_warp_cursor(r[2], r[3]);
    }
    // Has to follow the warp, because it takes the pointer position as the grabbed point.
    if (mode == DRAG_ROTATE) start_rotation(r);
    s.axis_lock = -1;
    if (!keep_cursor) ShowCursor(FALSE);
    dev_begin();
    const bool clipped = fwe_clip_to_viewport;
    // The band may leave the current viewport, so clipping is off for the whole drag; the previous
    // setting is put back after the last erase.
    fwe_clip_to_current(0);
    s.active = true;
    drag_draw_band(1);
    s.end_key = 0;
    // Set after the first band is drawn. A mode of 0 would end the loop before it started.
    s.running = uint8_t(mode);
    MSG m{};
    s.in_loop = true;
    // A press while the loop runs clears the active flag (the mouse dispatch): the drag ends.
    while (s.running && s.active) {
        const BOOL got = GetMessage(&m, nullptr, 0, 0);
        if (got <= 0) {
            // The program is closing: the drag ends as cancelled and the loop above sees the quit.
            if (got == 0) PostQuitMessage(int(m.wParam));
            drag_cancel();
            break;
        }
        // Right presses are dropped here, so they never reach the window procedure during a drag.
        if (m.message == WM_RBUTTONDOWN) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
        // Another window took the mouse: the button-up would never come.
        if (s.running && GetCapture() != app_main_window) drag_cancel();
    }
    sel_blink_step();
    // The last erase needs the rectangle pointer and in_loop still set: without the first nothing
    // is erased, without the second a rotation would lose its angle.
    drag_draw_band(0);
    s.running = 0;
    s.active = false;
    s.in_loop = false;
    if (s.end_key >= 'A' && s.end_key <= 'Z') s.end_key = uint8_t(s.end_key + 32);
    fwe_clip_to_current(clipped ? 1 : 0);
    dev_end();
    if (normalise) order_rect(r);
    dev_set_write_mode(0);
    if (clip) ClipCursor(nullptr);
    if (s.warp) mouse_warp_cursor(r[2] + s.warp_back[0], r[3] + s.warp_back[1]);
    if (!keep_cursor) ShowCursor(TRUE);
    if (GetCapture() == app_main_window) ReleaseCapture();  // not a capture another window took
    s.rect = nullptr;
    s.warp = 1;
    // Any other end key is reported as a cancel; the key itself, in lower case if it was a letter,
    // stays in end_key for the caller.
    return s.end_key == 0 || s.end_key == 1 ? s.end_key : DRAG_CANCEL;
}

void drag_on_mouse_move() {
    DragState& s = drag_state;
    if (!s.rect) return;
    int32_t* r = s.rect;
    const POINT p = mouse_last_point();
    const int32_t px = p.x - s.grab[0], py = p.y - s.grab[1];
    // The old band must go before the rectangle changes, since erasing retraces it from the
    // current coordinates.
    drag_draw_band(0);
    const int32_t old_x = r[2], old_y = r[3];
    if (!(s.modifiers & DRAG_KEEP_X)) r[2] = px;
    if (!(s.modifiers & DRAG_KEEP_Y)) r[3] = py;
    const int32_t dx = r[2] - old_x, dy = r[3] - old_y;
    if (s.modifiers & DRAG_MOVE_WHOLE) {
        r[0] += dx;
        r[1] += dy;
    }
    // The opposite corner moves by the same amount the other way, which keeps the centre fixed: a
    // corner going from 100 to 110 takes its opposite from 20 to 10, and the middle stays at 60.
    if (s.modifiers & DRAG_SYMMETRIC) {
        r[0] -= dx;
        r[1] -= dy;
    }
    // An equality test, not a bit test: the lock applies only when it is the sole modifier.
    if (s.modifiers == DRAG_AXIS_LOCK) {
        if (key_down(VK_SHIFT) && !key_down(VK_CONTROL) && !key_down(VK_MENU)) {
            const int32_t ax = std::abs(r[2] - r[0]), ay = std::abs(r[3] - r[1]);
            // The direction is decided once, after more than 4 pixels in total: 4 across and 1
            // down locks the line horizontal. It then holds until Shift is released, Ctrl or Alt
            // is pressed, or the line shrinks back to its start.
            if (s.axis_lock < 0 && ax + ay > 4) s.axis_lock = ay < ax ? 1 : 0;
            if (s.axis_lock == 1) r[3] = r[1];
            if (s.axis_lock == 0) r[2] = r[0];
            // Back within one pixel of the start, the lock opens for a new choice. The pointer may
            // have strayed sideways meanwhile, so it is put back on the corner, with the grab
            // offset added again.
            if (s.axis_lock >= 0 && std::abs(r[2] - r[0]) <= 1 && std::abs(r[3] - r[1]) <= 1) {
                s.axis_lock = -1;
                mouse_warp_cursor(r[2] + s.grab[0], r[3] + s.grab[1]);
            }
        } else {
            s.axis_lock = -1;
        }
    }
    // A real move sets this flag, which lets a band held back by hint_suppressed appear.
    if (r[2] != old_x || r[3] != old_y) s.drawn = 1;
    drag_draw_band(1);
}

void drag_draw_band(int draw) {
    DragState& s = drag_state;
    if (!s.rect) return;
    // Erasing without a band on the screen would leave one behind.
    if (!draw && !s.drawn) return;
    if (draw && s.hint_suppressed && !s.drawn) return;
    const int32_t* r = s.rect;
    int32_t band[4] = {r[0], r[1], r[2], r[3]};
    // The offsets are stored as left, right, top, bottom relative to the pointer. At pointer
    // 50,40, offsets -10, 30, -5, 15 give the band 40,35,80,55.
    if (s.mode == DRAG_OBJECT) {
        band[0] = r[2] + s.offset_band[0];
        band[2] = r[2] + s.offset_band[1];
        band[1] = r[3] + s.offset_band[2];
        band[3] = r[3] + s.offset_band[3];
    }
    if (draw) show_readout(band);
    if (s.mode == DRAG_TOOLBAR) {
        if (draw) draw_toolbar_state();
        s.drawn = uint8_t(draw ? 1 : 0);
        return;
    }
    if (!dev_ensure_dc()) return;
    // Drawing and erasing use the same calls in the same write mode, so an erase works only with
    // the values the band was drawn with.
    dev_set_write_mode(3);
    const int c = fwe_map_colour(s.colour);
    switch (s.mode) {
    case DRAG_RECT: {
        int32_t f[4] = {band[0], band[1], band[2], band[3]};
        order_rect(f);
        dev_frame_rect(f[0], f[1], f[2], f[3], c);
        break;
    }
    case DRAG_LINE: dev_line(band[0], band[1], band[2], band[3], c); break;
    case DRAG_OBJECT: {
        int32_t bbox[4];
        drag_outline_rotated_rect(band, c, s.angle, 0, bbox);
        break;
    }
    case DRAG_POINT_BAND: pick_draw_band(band); break;
    case DRAG_CURVE: crv_draw_shifted(band, s.colour); break;
    case DRAG_ROTATE:
        // Shift is read only when drawing. If it were read on the erase as well, a key change
        // between the two would retrace a different angle.
        if (draw) {
            if (key_down(VK_SHIFT)) s.modifiers |= DRAG_SNAP;
            else s.modifiers &= uint8_t(~DRAG_SNAP);
        }
        drag_draw_rotation();
        break;
    default: break;
    }
    s.drawn = uint8_t(draw ? 1 : 0);
    // Pending polyline output is flushed before the write mode changes, so that it still goes out
    // in the band's mode.
    dev_polyline_flush();
    dev_set_write_mode(0);
}

void drag_draw_rotation() {
    DragState& s = drag_state;
    if (s.rect) {
        drag_set_centre(s.band_centre[0], s.band_centre[1]);
        int32_t a = direction_to(s.rect[2], s.rect[3]) - s.start_angle;
        // Rounds to the nearest ten; integer division cuts towards zero, so the 5 takes the sign
        // of the angle: 47 becomes 50, 44 becomes 40 and -47 becomes -50.
        if (s.modifiers & DRAG_SNAP) a = (a + (a < 1 ? -5 : 5)) / 10 * 10;
        s.angle = a;
        const int c = fwe_map_colour(s.colour);
        int32_t bbox[4];
        // Each step turns the saved unturned rectangle by the total angle, so rounding errors do
        // not add up over the drag.
        drag_rotated_rect_core(s.band_copy, c, a, 0, bbox, 0);
        int32_t x1 = s.baseline[0], y1 = s.baseline[1], x2 = s.baseline[2], y2 = s.baseline[3];
        drag_rotate_point(&x1, &y1, a, nullptr);
        drag_rotate_point(&x2, &y2, a, nullptr);
        dev_line(x1, y1, x2, y2, c);
    }
    // Outside a drag loop (a repaint) the angle goes back to 0; the loop's last erase keeps it
    // for the caller.
    if (!s.in_loop) s.angle = 0;
}

// For an aspect up to 1 the height is kept and the width follows, otherwise the reverse: 0.5 with
// height 200 gives width 100, 2 with width 200 gives height 100. Without modifiers the first
// corner stays, with DRAG_SYMMETRIC the centre does, and other modifiers leave the rectangle
// alone.
void drag_keep_aspect(int32_t r[4], float aspect) {
    int32_t w = r[2] - r[0], h = r[3] - r[1];
    if (aspect <= 1.0f) w = int32_t(float(h) * aspect);
    else h = int32_t(float(w) / aspect);
    const uint8_t mods = drag_state.modifiers;
    if (mods == 0) {
        r[2] = r[0] + w;
        r[3] = r[1] + h;
    } else if (mods & DRAG_SYMMETRIC) {
        const int32_t cx = (r[0] + r[2]) >> 1, cy = (r[1] + r[3]) >> 1;
        r[0] = cx - (w >> 1);
        r[2] = cx + (w >> 1);
        r[1] = cy - (h >> 1);
        r[3] = cy + (h >> 1);
    }
}

// ---- rectangles and objects ----

int drag_rect_interactive(int32_t rect[4], float aspect, const int32_t* clip, int no_move, int symmetric) {
    DragState& s = drag_state;
    mouse_read_cursor();
    const POINT p = mouse_last_point();
    crosshair_erase();
    const int tolerance = dev_hit_tolerance;
    // The hit tests run with half the usual tolerance, rounded up (5 becomes 3). It is a global,
    // so every path has to reach the line that restores it.
    dev_hit_tolerance = (tolerance + 1) / 2;
    const int handle = note_handles(rect, 0, dev_hit_tolerance);
    const bool corner = mouse_frame_hit(rect, 0) == -1;
    const int32_t start[4] = {rect[0], rect[1], rect[2], rect[3]};
    int32_t box[4];
    usable_window_rect(box);
    int32_t c[4] = {box[0], box[1], box[2], box[3]};
    if (clip) std::memcpy(c, clip, sizeof c);
    int result = 0, end = 0;
    if (handle < 0 && !corner) {
        if (!no_move) {
            // Moving the page with its size shown: the hint names the offset, and the band
            // waits for the first move.
            const bool page = sel_state.kind == SEL_PAGE && s.show_size;
            if (page) {
                tb_hint_popup("Page offset:  ", 0, nullptr);
                s.hint_suppressed = 1;
            }
            s.angle = 0;  // a rectangle's outline is not turned
            end = drag_move_object(1, rect, clip);
            if (move_in_page_units()) page_rect_to_window(rect);  // moved in page units
            s.hint_suppressed = 0;
            if (end != DRAG_DELETE && end != DRAG_CANCEL) result = 4;
        }
    } else {
        int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
        // drag_track moves r[2], r[3], so the sides nearest the pointer are swapped there: with x
        // from 0 to 100 and the pointer at 10, r[0] becomes 100 and r[2] becomes 0.
        if (p.x < (r[0] + r[2]) / 2) std::swap(r[0], r[2]);
        if (p.y < (r[1] + r[3]) / 2) std::swap(r[1], r[3]);
        s.modifiers = 0;
        if (handle >= 0 && handle % 2 == 0) {
            r[3] = p.y;
            c[1] = c[3] = p.y;
            s.modifiers = DRAG_KEEP_Y;
        } else if (handle >= 0) {
            r[2] = p.x;
            c[0] = c[2] = p.x;
            s.modifiers = DRAG_KEEP_X;
        }
        if (s.show_size) app_on_timer(13, 0);
        if (symmetric) s.modifiers |= DRAG_SYMMETRIC;
        // The extra row makes up for the excluded bottom edge of the cursor clip.
        c[3] += 1;
        end = drag_track(r, DRAG_RECT, 1, 0, c, 0);
        // The fixed coordinate of the pointer goes back where it was.
        if (s.modifiers & (DRAG_KEEP_X | DRAG_KEEP_Y)) {
            POINT now = mouse_last_point();
            if (s.modifiers & DRAG_KEEP_Y) now.y = p.y;
            else now.x = p.x;
            mouse_warp_cursor(now.x, now.y);
        }
        s.modifiers = 0;
        if (end != DRAG_DELETE && end != DRAG_CANCEL) {
            result = 2;
            order_rect(r);
            std::memcpy(rect, r, sizeof r);
        }
    }
    (void)aspect;
    ask_cancelled = end == DRAG_DELETE || end == DRAG_CANCEL ? 1 : 0;
    if (std::memcmp(start, rect, sizeof start) == 0) result = 0;
    dev_hit_tolerance = tolerance;
    tb_hint_close();
    return result;
}

// With rect, that rectangle is moved; without it, the current viewport's object is shifted.
// Returns drag_track's end code, and a cancel or delete applies no offset.
int drag_move_object(int rect_mode, int32_t* rect, const int32_t* clip) {
    DragState& s = drag_state;
    ViewportRecord* vp = fwe_cur;
    if (!vp && !rect) return DRAG_CANCEL;
    const int32_t handle = vp ? vp->handle : 0;
    if (page_view_mode == 2 && vp) page_view_invalidate_object(handle, 1);
    int32_t r[4];
    std::memcpy(r, rect ? rect : vp->box, sizeof r);
    if (!rect && page_view_mode == 2) page_rect_to_window(r);  // a box on the paper, as shown
    int32_t window[4];
    usable_window_rect(window);
    POINT g = mouse_last_point();
    // With typed words the reference point is the lower right corner, so words three and four say
    // where that corner goes. In window pixels, a corner at 300,200 and the words 0 0 320 210 move
    // the object 20 right and 10 down.
    if (sz_word_list[0]) g = POINT{r[2], r[3]};
    int32_t edges[4] = {r[0], r[1], r[2], r[3]};
    if (rect_mode) rect_intersect(edges, r, window);
    int32_t band[4] = {edges[0] - g.x, edges[2] - g.x, edges[1] - g.y, edges[3] - g.y};
    int32_t confine[4] = {window[0], window[1] + 1, window[2], window[3] + 1};
    if (clip) std::memcpy(confine, clip, sizeof confine);
    if (rect_mode) {
        // The whole object stays inside: the pointer is kept as far from the edges as it
        // is from the object's edges.
        confine[0] -= band[0];
        confine[2] -= band[1];
        confine[1] -= band[2];
        confine[3] -= band[3];
        band[0] = r[0] - g.x;
        band[1] = r[2] - g.x;
        band[2] = r[1] - g.y;
        band[3] = r[3] - g.y;
    }
    std::memcpy(s.offset_band, band, sizeof band);
    int32_t at[4] = {g.x, g.y, g.x, g.y};
    const uint8_t lines = s.select_lines;
    s.select_lines = 0;
    const int end = drag_track(at, DRAG_OBJECT, 0, 0, confine, 1);
    s.select_lines = lines;
    int32_t grab[2] = {g.x, g.y}, to[2] = {at[2], at[3]};
    if (move_in_page_units()) {
        page_window_to_page(&grab[0], &grab[1], nullptr);
        page_window_to_page(&to[0], &to[1], nullptr);
        // The rectangle is left in page units even after a cancel, so the caller has to convert it
        // back, as drag_rect_interactive does.
        if (rect_mode && rect) page_rect_window_to_page(rect);
    }
    // Hiding and showing the object below must not add to a display list while its coordinates are
    // being changed.
    const bool recording = dl_recording;
    dl_recording = false;
    // Start minus end, the sign the shift functions expect, since they subtract. The result is
    // also left in the first two offset_band words.
    const int32_t dx = grab[0] - to[0], dy = grab[1] - to[1];
    if (end != DRAG_DELETE && end != DRAG_CANCEL) {
        s.offset_band[0] = dx;
        s.offset_band[1] = dy;
        // The loop dispatched messages, so the object is looked up again before use. It is hidden
        // at its old coordinates, then shifted, then shown at the new ones.
        if (!rect_mode && (dx || dy) && handle > 0 && obj_exists(handle)) {
            fwe_hide(handle);
            drag_shift_object(handle, dx, dy, 1);
            fwe_show(handle, 1, 0);
        } else if (rect_mode && rect) {
            rect[0] -= dx;
            rect[2] -= dx;
            rect[1] -= dy;
            rect[3] -= dy;
        }
    }
    if (page_view_mode == 2 && vp && obj_exists(handle)) page_view_invalidate_object(handle, 0);
    mouse_restore_cursor();
    if (handle > 0 && obj_exists(handle)) fwe_select(handle);
    fwe_clip_to_current(1);
    dl_recording = recording;
    return end;
}

// ---- shifting recorded drawing ----

void drag_shift_blocks(DisplayBlock* first, int32_t dx, int32_t dy) { shift_chain(first, dx, dy, nullptr); }

void drag_shift_viewport(ViewportRecord* vp, int32_t dx, int32_t dy, int mode) {
    if (vp) shift_viewport(vp, dx, dy, mode, nullptr);
}

void drag_shift_tree(ViewportRecord* first, int32_t dx, int32_t dy, int mode) {
    SeenBlocks seen;
    shift_tree(first, dx, dy, mode, &seen);
}

// Shifts the object and its descendants but not its siblings, which shift_tree would include if it
// started at the object itself.
void drag_shift_object(int32_t handle, int32_t dx, int32_t dy, int mode) {
    if (!obj_exists(handle)) return;
    ViewportRecord* vp = obj_lookup(handle);
    SeenBlocks seen;
    shift_viewport(vp, dx, dy, mode, &seen);
    shift_tree(vp->child, dx, dy, mode, &seen);
}

// Drawing recorded at value a ends up at value b: if a maps to 120 and b to 150, delta is -30 and
// subtracting it gives 150. Mode 0 leaves the box in place. An axis other than 0 or 1 shifts
// nothing, and the object stays selected.
int32_t drag_shift_along_axis(int32_t handle, double a, double b, int axis) {
    if (!obj_exists(handle)) return 0;
    fwe_select(handle);
    const unsigned char no_check = map_no_range_check;
    map_no_range_check = 1;
    const int32_t delta = map_axis_to_device(a, axis) - map_axis_to_device(b, axis);
    map_no_range_check = no_check;
    drag_shift_object(handle, axis == 0 ? delta : 0, axis == 1 ? delta : 0, 0);
    return delta;
}

// Buckets, first and last describe one list and have to be exchanged together. The boxes stay with
// their viewports, and nothing changes unless both objects exist.
void drag_swap_display_lists(int32_t a, int32_t b) {
    if (!obj_exists(a) || !obj_exists(b)) return;
    ViewportRecord* va = obj_lookup(a);
    ViewportRecord* vb = obj_lookup(b);
    std::swap(va->buckets, vb->buckets);
    std::swap(va->first, vb->first);
    std::swap(va->last, vb->last);
}

// ---- rotated rectangles ----

void drag_set_centre(int32_t x, int32_t y) {
    drag_state.centre[0] = x;
    drag_state.centre[1] = y;
}

void drag_centre_on_rect(const int32_t r[4]) {
    drag_set_centre((r[0] + r[2]) >> 1, (r[1] + r[3]) >> 1);
    std::memcpy(drag_state.copy, r, sizeof drag_state.copy);
}

// A rectangle supplies its own centre for this call only; null uses the shared one. About 0,0, the
// point 10,0 turned by 90 becomes 0,10, clockwise on the screen. Results are rounded to whole
// pixels, so turn the original point again instead of a turned one.
void drag_rotate_point(int32_t* x, int32_t* y, int degrees, const int32_t* rect) {
    float cx = float(drag_state.centre[0]), cy = float(drag_state.centre[1]);
    if (rect) {
        cx = float((rect[0] + rect[2]) >> 1);
        cy = float((rect[1] + rect[3]) >> 1);
    }
    const float a = float(degrees) * kDegToRad;
    const float c = std::cos(a), s = std::sin(a);
    const float dx = float(*x) - cx, dy = float(*y) - cy;
    *x = int32_t(std::lround(cx + c * dx - s * dy));
    *y = int32_t(std::lround(cy + s * dx + c * dy));
}

// Turns just the two stored corners about the shared centre. The result is a pair of opposite
// corners, not the bounds of the turned rectangle.
void drag_rotate_rect_corners(const int32_t r[4], int32_t out[4], int degrees) {
    std::memcpy(out, r, 4 * sizeof(int32_t));
    drag_rotate_point(&out[0], &out[1], degrees, nullptr);
    drag_rotate_point(&out[2], &out[3], degrees, nullptr);
}

// How far the first corner travels when the rectangle turns about its own centre, with y counted
// upwards: 0,0,100,50 turned by 90 moves that corner to 75,-25, which gives 75 and 25.
void drag_rotation_offset(const int32_t r[4], int degrees, int32_t out[2]) {
    int32_t x = r[0], y = r[1];
    drag_rotate_point(&x, &y, degrees, r);
    out[0] = x - r[0];
    out[1] = r[1] - y;
}

// Unless centre_first is set, the turn uses whatever centre was set last. The fifth point repeats
// the first to close the outline, and bbox is filled on every call.
void drag_rotated_rect_core(const int32_t r[4], int colour, int degrees, int centre_first, int32_t bbox[4], int fill) {
    if (centre_first) drag_centre_on_rect(r);
    int32_t pts[10] = {r[0], r[1], r[2], r[1], r[2], r[3], r[0], r[3], r[0], r[1]};
    bbox[0] = bbox[1] = 32000;
    bbox[2] = bbox[3] = -32000;
    for (int i = 0; i < 5; ++i) {
        if (degrees) drag_rotate_point(&pts[2 * i], &pts[2 * i + 1], degrees, nullptr);
        bbox[0] = std::min(bbox[0], pts[2 * i]);
        bbox[1] = std::min(bbox[1], pts[2 * i + 1]);
        bbox[2] = std::max(bbox[2], pts[2 * i]);
        bbox[3] = std::max(bbox[3], pts[2 * i + 1]);
    }
    // Colour -2 asks for the bounding box only and draws nothing.
    if (colour == -2) return;
    if (fill) {
        const POINT q[4] = {{pts[0], pts[1]}, {pts[2], pts[3]}, {pts[4], pts[5]}, {pts[6], pts[7]}};
        dev_quad(q, colour, -2);
    } else {
        dev_polyline_draw(pts, 4, colour, 0);
    }
}

void drag_outline_rotated_rect(const int32_t r[4], int colour, int degrees, int centre_first, int32_t bbox[4]) {
    drag_rotated_rect_core(r, colour, degrees, centre_first, bbox, 0);
}

void drag_fill_rotated_rect(const int32_t r[4], int colour, int degrees) {
    int32_t bbox[4];
    drag_rotated_rect_core(r, colour, degrees, 0, bbox, 1);
}

namespace {
// The record functions draw at once only if the current object is visible, output is enabled and a
// device context exists; the recording is made either way.
bool draws_now() { return fwe_cur && fwe_is_visible(fwe_cur->handle) && fwe_output_enabled() && dev_dc; }
}  // namespace

void drag_record_rotated_outline(const int32_t r[4], int colour, int degrees) {
    // The list keeps the unturned rectangle, the angle and the unmapped colour; the colour is
    // mapped only for the immediate drawing.
    dl_record_with_pen_r(r, colour, degrees, int(DrawOpcode::RotatedFrame));
    int32_t bbox[4];
    if (draws_now()) drag_outline_rotated_rect(r, fwe_map_colour(colour), degrees, 0, bbox);
}

void drag_record_rotated_fill(const int32_t r[4], int colour, int degrees) {
    dl_record_with_pen_r(r, colour, degrees, int(DrawOpcode::RotatedFill));
    if (draws_now()) drag_fill_rotated_rect(r, draw_mapped_colour(colour), degrees);
}

// Assigns over the same object, so the references bound to its fields remain valid.
void drag_reset() { drag_state = DragState{}; }
