// The print preview (page view).
#include "plot/render/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plot/graph/graph.h"
#include "plot/graph/page_graphs.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/undo.h"

// Shows the page as it will print: the graphs are rendered once into a metafile picture, which is
// then played scaled onto a page rectangle in the main window. Zoom and scroll set that rectangle
// through page_view_layout, and page_view_paint draws background, picture and selection handles in
// that order. Presses select and drag graphs or the page area, after which the picture is rendered
// anew. The state lives in one object whose mode is 0 when closed, 1 while opening and 2 when in
// use; much of the code does nothing outside mode 2.
PageViewState page_view_state;
int& page_view_mode = page_view_state.mode;
float& page_view_zoom = page_view_state.zoom;

namespace {

PageViewState& pv = page_view_state;

constexpr float kAspect[2] = {0.77272725f, 1.2941177f};  // paper height / width: landscape, portrait

// Scroll bars and scrolling exist just above a zoom of 1, where the page outgrows the window.
bool zoomed() { return pv.zoom > 1.0f; }

void widen_rect(int32_t r[4], const int32_t by[4]) {
    r[0] = std::min(r[0], by[0]);
    r[1] = std::min(r[1], by[1]);
    r[2] = std::max(r[2], by[2]);
    r[3] = std::max(r[3], by[3]);
}

// The window's client area and the part of it the page view uses (above the status strip).
void client_box(int32_t out[4]) {
    RECT c{0, 0, 0, 0};
    // Without a main window the box stays empty, and the callers then work with sizes of 0.
    if (app_main_window) GetClientRect(app_main_window, &c);
    out[0] = 0;
    out[1] = 0;
    out[2] = c.right;
    out[3] = c.bottom;
}

void drawing_area(int32_t out[4]) {
    client_box(out);
    // A window lower than the status strip gives an empty area, not a reversed one.
    out[3] = std::max(out[1], out[3] - int32_t(app_status_height));
}

// The area not covered by the scroll bars.
void visible_area(int32_t out[4]) {
    drawing_area(out);
    if (zoomed()) {
        out[2] = std::max(out[0], out[2] - 16);
        out[3] = std::max(out[1], out[3] - 16);
    }
}

void fill(const int32_t r[4], int colour) {
    // The rectangle excludes its right and bottom edges while the device call includes them, hence
    // the -1. Empty or reversed rectangles, which come up when the page is partly scrolled out,
    // draw nothing.
    if (r[2] <= r[0] || r[3] <= r[1]) return;
    const int c = fwe_map_colour(colour);
    if (c >= 0) dev_fill_rect(r[0], r[1], r[2] - 1, r[3] - 1, c);
}

void fill4(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    const int32_t box[4] = {l, t, r, b};
    fill(box, colour);
}

float paper_units(int d) {
    // Landscape paper is 6336 units wide and 4896 high (11 and 8.5 inches times 576); portrait
    // exchanges the two.
    const float inches = PAGE_PAPER[page_orientation == 1 ? 1 - d : d];
    return inches * float(PAGE_UNITS_PER_INCH);
}

GraphRecord* graph_of_frame(int32_t frame) {
    for (GraphRecord* g = graph_page_list; g; g = g->next)
        if (g->frame_vp == frame) return g;
    return nullptr;
}

// The top frame's handle stands for the page itself wherever an object is passed.
bool page_object(int32_t object) { return fwe_top && object == fwe_top->handle; }

// Offsets of one scroll axis reached by taking steps (positive or negative) from the current
// layout, without moving anything.
struct AxisWalk {
    int32_t offset;
    int32_t near_edge, far_edge;  // the page's edges on this axis
};

// Moves the walk by a quarter of the visible extent if the page's edge on that side is still out
// of view, less a margin of up to 20 pixels. With 800 visible pixels a step is 200; a far edge at
// 1500 goes to 1300, 1100, 900 and 700, and the next step is refused because 700 is within 780.
bool step_axis(int d, int direction, AxisWalk* w) {
    int32_t area[4];
    visible_area(area);
    const int32_t extent = area[d + 2] - area[d];
    const int32_t c = extent / 4;
    // Below four pixels a step would be 0 and the walk would never get anywhere.
    if (c <= 0) return false;
    const int32_t m = std::min(c, int32_t(20));
    const int32_t lo = area[d] + m, hi = area[d + 2] - m;
    if (direction > 0 && w->far_edge > hi) {
        w->offset += c;
        w->near_edge -= c;
        w->far_edge -= c;
        return true;
    }
    if (direction < 0 && w->near_edge < lo) {
        w->offset -= c;
        w->near_edge += c;
        w->far_edge += c;
        return true;
    }
    return false;
}

// A copy of the current layout, so trying steps on it changes nothing until the caller stores the
// result.
AxisWalk walk_of(int d) { return AxisWalk{pv.scroll[d], pv.page[d], pv.page[d + 2]}; }

void destroy_bars() {
    for (HWND& bar : pv.bars) {
        if (bar) DestroyWindow(bar);
        // Cleared so that later code, which tests the handles, does not use a destroyed window.
        bar = nullptr;
    }
}

void create_bars() {
    if (!app_main_window) return;
    // The bars start hidden and without size; page_view_place_scrollbars gives them their place
    // and show_bars makes them visible.
    pv.bars[0] = CreateWindow("SCROLLBAR", "", WS_CHILD | SBS_HORZ, 0, 0, 0, 0, app_main_window,
                              reinterpret_cast<HMENU>(intptr_t(PAGE_VIEW_BAR_H)), nullptr, nullptr);
    pv.bars[1] = CreateWindow("SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 0, 0, app_main_window,
                              reinterpret_cast<HMENU>(intptr_t(PAGE_VIEW_BAR_V)), nullptr, nullptr);
}

void show_bars() {
    for (HWND bar : pv.bars)
        if (bar) ShowWindow(bar, zoomed() ? SW_SHOW : SW_HIDE);
}

// Renders the page into the page view's picture.
void render_picture() {
    if (pv.picture) DeleteMetaFile(pv.picture);
    pv.picture = nullptr;
    // Has to be set before page_render, since it decides where the output goes. The finished
    // picture then belongs to the page view, which deletes it before the next rendering, on
    // closing and on reset.
    print_output_kind = PRINT_TO_PAGE_VIEW;
    page_render(pv.mode == 1 ? "one moment..." : "");
    pv.picture = print_take_page_view_picture();
}

// Carries a clip region from the metafile record that creates it to the record that selects it.
struct PlayState {
    int32_t region[4] = {0, 0, 0, 0};
    bool have_region = false;
};

// Page units to window pixels of the laid-out page (no page offset: the picture carries it).
void units_to_window(const int32_t in[4], int32_t out[4]) {
    const float sx = float(pv.page[2] - pv.page[0]) / paper_units(0);
    const float sy = float(pv.page[3] - pv.page[1]) / paper_units(1);
    for (int i = 0; i < 4; ++i) {
        const float s = (i & 1) ? sy : sx;
        // On a page 1100 pixels wide starting at 50, unit 3168 of 6336 lands at 600. The clamp
        // keeps extreme coordinates within what the integer conversion can hold.
        const float v = std::clamp(float(in[i]) * s + float(pv.page[i & 1]), -1.0e6f, 1.0e6f);
        out[i] = int32_t(std::lround(v));
    }
}

void play_picture() {
    if (!pv.picture || !dev_dc) return;
    // Lines still waiting in the device layer must be drawn before the mapping and clip change, or
    // they would come out scaled.
    dev_polyline_flush();
    HDC dc = dev_dc;
    const int saved = SaveDC(dc);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Paper units onto the page rectangle; the page offset moves the picture on the page.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, int(paper_units(0)), int(paper_units(1)), nullptr);
    SetViewportExtEx(dc, pv.page[2] - pv.page[0], pv.page[3] - pv.page[1], nullptr);
    const float ppi_x = float(pv.page[2] - pv.page[0]) / (paper_units(0) / float(PAGE_UNITS_PER_INCH));
    const float ppi_y = float(pv.page[3] - pv.page[1]) / (paper_units(1) / float(PAGE_UNITS_PER_INCH));
    // The offset is in inches, so it is turned into pixels of the page as shown: at 100 pixels per
    // inch, 0.5 moves the picture by 50.
    SetViewportOrgEx(dc, pv.page[0] + int(std::lround(page_offset[0] * ppi_x)),
                     pv.page[1] + int(std::lround(page_offset[1] * ppi_y)), nullptr);
    HRGN clip = CreateRectRgn(pv.clip[0], pv.clip[1], pv.clip[2], pv.clip[3]);
    SelectClipRgn(dc, clip);
    // The device context keeps its own copy of a clip region, so the handle can go at once.
    DeleteObject(clip);
    PlayState state;
    EnumMetaFile(dc, pv.picture, page_view_record_callback, reinterpret_cast<LPARAM>(&state));
    RestoreDC(dc, saved);
    // The played records and RestoreDC change pens, brushes and colours without the device layer
    // knowing, so what it remembers of them no longer holds.
    dev_invalidate_caches();
}

// To be called before zoom and scroll change. page_view_restore reads the same layout back: the
// scroll from the words, the zoom from the first float.
void undo_zoom_record() {
    const int32_t words[4] = {pv.scroll[0], pv.scroll[1], 0, 0};
    const float values[4] = {pv.zoom, 0.0f, 0.0f, 0.0f};
    undo_push(UNDO_PAGE_ZOOM, 0, 0, words, reinterpret_cast<const uint8_t*>(values), 0, 0, 0);
}

// Whether the graphs' stored rectangles lie inside the page area of the screen window.
bool graphs_inside_page() {
    int32_t win[4] = {0, 0, 0, 0};
    if (fwe_top) fwe_rect(fwe_top->handle, win);
    const float wide = PAGE_PAPER[page_orientation == 1 ? 1 : 0], high = PAGE_PAPER[page_orientation == 1 ? 0 : 1];
    // A window 1100 pixels wide stands for 11 inches of paper, so an 8 inch page area covers 800
    // of them, starting 150 in from the left.
    const int32_t w = int32_t(float(win[2] - win[0]) * page_size[0] / wide);
    const int32_t h = int32_t(float(win[3] - win[1]) * page_size[1] / high);
    const int32_t l = win[0] + (win[2] - win[0] - w) / 2, t = win[1] + (win[3] - win[1] - h) / 2;
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        // Hidden graphs and those without a frame do not count; with none left the answer is true.
        if (!g->frame_vp || !obj_exists(g->frame_vp) || !fwe_is_visible(g->frame_vp)) continue;
        const int32_t* r = g->page_rect;
        if (r[0] < l || r[1] < t || r[2] > l + w || r[3] > t + h) return false;
    }
    return true;
}

// Print now prints the page as the page view shows it and stays; Print... is the Print
// command with its dialog, which leaves the page view.
void run_print(bool dialog) {
    if (dialog) app_command(105, 0);
    else print_command_now();
}

}  // namespace

// Takes the client area afresh as the base of the layout. page_view_layout works from this stored
// box, so a changed window size has no effect until this runs.
void page_view_fit() {
    client_box(pv.base);
    pv.zoom = 1.0f;
    pv.scroll[0] = pv.scroll[1] = 0;
    page_view_layout();
}

void page_view_layout() {
    int32_t area[4];
    std::memcpy(area, pv.base, sizeof area);
    area[3] = std::max(area[1], area[3] - int32_t(app_status_height));
    int32_t r[4];
    // Zoom enlarges the area from the window's top left corner; the scroll then shifts it, so
    // scroll values are pixels at the current zoom.
    for (int i = 0; i < 4; ++i) r[i] = int32_t(pv.zoom * float(area[i])) - pv.scroll[i & 1];
    // The paper's shape, centred.
    const float aspect = kAspect[page_orientation == 1 ? 1 : 0];
    const int32_t w = r[2] - r[0], h = r[3] - r[1];
    if (w > 0 && h > 0) {
        // The side with room to spare is cut down to the paper's shape. A landscape page in 1000
        // by 800 pixels becomes 772 high and starts 14 from the top.
        if (float(h) / float(w) > aspect) {
            const int32_t nh = int32_t(float(w) * aspect);
            r[1] += (h - nh) / 2;
            r[3] = r[1] + nh;
        } else {
            const int32_t nw = int32_t(float(h) / aspect);
            r[0] += (w - nw) / 2;
            r[2] = r[0] + nw;
        }
    }
    // Leaves room for the dark edge around the page.
    r[0] += 4;
    r[1] += 4;
    r[2] -= 4;
    r[3] -= 4;
    std::memcpy(pv.page, r, sizeof r);
    // The ranges depend on the page rectangle just stored, so this comes last.
    page_view_scroll_ranges();
}

void page_view_place_scrollbars() {
    int32_t c[4];
    drawing_area(c);
    const int w = c[2] - c[0], h = c[3] - c[1];
    // The bars stop 16 pixels short of each other; page_view_background fills the corner between
    // them.
    if (pv.bars[0]) MoveWindow(pv.bars[0], 0, h - 15, std::max(0, w - 16), 16, TRUE);
    if (pv.bars[1]) MoveWindow(pv.bars[1], w - 15, 0, 16, std::max(0, h - 16), TRUE);
}

// dx and dy count steps of a quarter of the visible area. The result is 1 if at least one step
// could be taken, and 0 when the page is not zoomed or its edge is already in view.
int page_view_scroll(int dx, int dy, int simulate) {
    if (!zoomed()) return 0;
    bool moved = false;
    const int steps[2] = {dx, dy};
    for (int d = 0; d < 2; ++d) {
        AxisWalk w = walk_of(d);
        for (int i = 0; i < std::abs(steps[d]); ++i) moved = step_axis(d, steps[d] > 0 ? 1 : -1, &w) || moved;
        pv.scroll[d] = w.offset;
        pv.page[d] = w.near_edge;
        pv.page[d + 2] = w.far_edge;
    }
    if (moved && !simulate) {
        page_view_layout();
        page_view_paint(0, 0, 0);
    }
    return moved ? 1 : 0;
}

// Finds how far scrolling can go by trying steps both ways until both are refused, 100 at most.
// The range is thus in scroll pixels and ends where page_view_scroll would stop. Without zoom both
// ends are the current offset, which leaves nothing to scroll.
void page_view_scroll_ranges() {
    for (int d = 0; d < 2; ++d) {
        AxisWalk back = walk_of(d), ahead = walk_of(d);
        if (zoomed())
            for (int i = 0; i < 100; ++i) {
                const bool b = step_axis(d, -1, &back), a = step_axis(d, 1, &ahead);
                if (!a && !b) break;
            }
        if (pv.bars[d]) SetScrollRange(pv.bars[d], SB_CTL, back.offset, ahead.offset, FALSE);
    }
}

void page_view_scroll_message(WPARAM wp, UINT message) {
    if (pv.mode != 2) return;
    const int d = message == WM_VSCROLL ? 1 : 0;
    int steps = 0;
    switch (LOWORD(wp)) {
    // An arrow moves a quarter of the visible area, a click in the bar's shaft three quarters.
    case SB_LINEUP: steps = -1; break;
    case SB_LINEDOWN: steps = 1; break;
    case SB_PAGEUP: steps = -3; break;
    case SB_PAGEDOWN: steps = 3; break;
    case SB_THUMBPOSITION:
        // The position is a scroll offset as it stands, because the range is in the same pixels.
        // It is read as signed since offsets can be negative.
        pv.scroll[d] = int16_t(HIWORD(wp));
        page_view_layout();
        page_view_paint(0, 0, 0);
        return;
    default: return;
    }
    page_view_scroll(d == 0 ? steps : 0, d == 1 ? steps : 0, 0);
}

// Enlarges a rectangle of the window to fill it. Returns null on success, or the limit message
// when the zoom would become too large, in which case nothing changes.
const char* page_view_zoom_rect(const int32_t rect[4]) {
    const int32_t w = rect[2] - rect[0], h = rect[3] - rect[1];
    const float base_w = float(pv.base[2] - pv.base[0]), base_h = float(pv.base[3] - pv.base[1]);
    // The limit comes before any use of the factor: a rectangle of no size gives infinity.
    const float f = h > w ? base_h / float(h + 6) : (w > 0 ? base_w / float(w) : INFINITY);
    // The negated comparison also refuses a factor that is not a number, which a plain test for
    // "too large" would let through.
    if (!(pv.zoom * f <= PAGE_VIEW_MAX_ZOOM) || !(f > 0.0f)) {
        msg_box(PAGE_VIEW_ZOOM_LIMIT);
        return PAGE_VIEW_ZOOM_LIMIT;
    }
    undo_zoom_record();
    pv.zoom *= f;
    // Brings the rectangle's corner to the window's corner. With a base 1000 wide, a rectangle
    // from 200 to 450 has a factor of 4, and an unscrolled page gets a scroll of 800.
    pv.scroll[0] = int32_t((float(rect[0]) + float(pv.scroll[0])) * f);
    pv.scroll[1] = int32_t((float(rect[1]) + float(pv.scroll[1])) * f);
    page_view_layout();
    page_view_paint(0, 0, 0);
    return nullptr;
}

// Fills the strips around the page and the page itself. The page is filled whole, so the picture
// has to be played after this.
void page_view_background() {
    const bool recording = dl_recording;
    // The background belongs to the window and not to a graph, so it must stay out of the display
    // list.
    dl_recording = false;
    int32_t area[4];
    visible_area(area);
    if (zoomed()) {  // the corner between the bars
        int32_t d[4];
        drawing_area(d);
        fill4(area[2], area[3], d[2], d[3], 17);
    }
    const int32_t* p = pv.page;
    // The strips are cut to the visible area, because a scrolled page can reach beyond it on any
    // side.
    fill4(area[0], area[1], area[2], std::max(area[1], p[1] - 2), 17);  // above
    fill4(area[0], std::min(area[3], p[3]), area[2], area[3], 17);      // below
    fill4(area[0], p[1] - 2, std::max(area[0], p[0]), p[3], 17);        // left
    fill4(std::min(area[2], p[2] + 2), p[1] - 2, area[2], p[3], 17);    // right
    // A dark edge along the right and top of the page, then the page framed.
    fill4(p[2], p[1] - 2, p[2] + 2, p[3], 22);
    fill4(p[0] + 2, p[1] - 2, p[2], p[1], 22);
    fill4(p[0], p[1], p[2], p[3], 0);
    const int frame = fwe_map_colour(22);
    if (frame >= 0) dev_frame_rect(p[0], p[1], p[2] - 1, p[3] - 1, frame);
    dl_recording = recording;
}

// Mode 0 paints everything, 2 the stored repaint rectangle, 3 the object's rectangle instead of
// the stored one, and 5 both joined. With rebuild the picture is rendered first, which is needed
// when the graphs changed; scrolling and zooming replay the old one.
void page_view_paint(int rebuild, int mode, int32_t object) {
    if (pv.mode == 0 || !app_main_window) return;
    dev_begin();
    if (rebuild) render_picture();
    show_bars();
    int32_t area[4];
    visible_area(area);
    // play_picture and the record callback clip to this rectangle, so it must be set before the
    // picture is played.
    std::memcpy(pv.clip, area, sizeof area);
    if (mode == 3 || mode == 5) {
        int32_t r[4];
        page_view_object_rect(object, r);
        if (mode == 3) std::memcpy(pv.repaint, r, sizeof r);
        else widen_rect(pv.repaint, r);
    }
    if (mode == 2 || mode == 3 || mode == 5) {
        // Takes in what is drawn just outside the rectangle, more of it at a high zoom: 2 pixels
        // at zoom 1 and 4 at zoom 12.
        const int32_t widen = int32_t(pv.zoom / 6.0f) + 2;
        int32_t r[4] = {pv.repaint[0] - widen, pv.repaint[1] - widen, pv.repaint[2] + widen, pv.repaint[3] + widen};
        rect_intersect(pv.clip, pv.clip, r);
    }
    HRGN clip = CreateRectRgn(pv.clip[0], pv.clip[1], pv.clip[2], pv.clip[3]);
    if (dev_dc) SelectClipRgn(dev_dc, clip);
    DeleteObject(clip);
    page_view_background();
    if (fwe_output_enabled()) play_picture();
    if (dev_dc) SelectClipRgn(dev_dc, nullptr);
    // Drawn after the clip is removed, since the handles reach beyond the object's rectangle and
    // would be cut off.
    if (pv.has_selection) page_view_select(pv.selected, 1);
    for (int d = 0; d < 2; ++d)
        if (pv.bars[d]) SetScrollPos(pv.bars[d], SB_CTL, pv.scroll[d], TRUE);
    dev_end();
}

// Called for each metafile record. Clip regions are in device pixels and ignore the mapping set by
// play_picture, so their records have to be translated here while the others are played as they
// are. Returning 1 continues the playback.
int page_view_record_callback(HDC dc, HANDLETABLE* table, METARECORD* record, int objects, LPARAM data) {
    auto* state = reinterpret_cast<PlayState*>(data);
    const WORD f = record->rdFunction;
    // The size counts words with the three of the header, so this makes sure that words 7 to 10,
    // the region's bounds, exist. The record is played as well, which gives the region its entry
    // in the handle table.
    if (f == META_CREATEREGION && record->rdSize >= 3 + 11) {
        const WORD* p = record->rdParm;
        for (int i = 0; i < 4; ++i) state->region[i] = int16_t(p[7 + i]);
        state->have_region = true;
    } else if ((f == META_SELECTCLIPREGION || f == META_SELECTOBJECT) && state->have_region) {
        // The region is in page units: its window rectangle, inside the page view's clip.
        state->have_region = false;
        int32_t r[4];
        units_to_window(state->region, r);
        // units_to_window leaves the page offset out, so the clip must be moved by the same amount
        // as the picture's origin.
        const int32_t dx = int32_t(std::lround(page_offset[0] * float(pv.page[2] - pv.page[0]) /
                                               (paper_units(0) / float(PAGE_UNITS_PER_INCH))));
        const int32_t dy = int32_t(std::lround(page_offset[1] * float(pv.page[3] - pv.page[1]) /
                                               (paper_units(1) / float(PAGE_UNITS_PER_INCH))));
        r[0] += dx, r[2] += dx, r[1] += dy, r[3] += dy;
        rect_intersect(r, r, pv.clip);
        // Graphs scrolled out of view leave no overlap with the clip; the edges are then made
        // equal, so that nothing is drawn.
        if (r[2] < r[0]) r[2] = r[0];
        if (r[3] < r[1]) r[3] = r[1];
        HRGN rgn = CreateRectRgn(r[0], r[1], r[2], r[3]);
        SelectClipRgn(dc, rgn);
        DeleteObject(rgn);
        return 1;
    } else {
        // A region counts just when its selection follows directly; any other record in between
        // drops it.
        state->have_region = false;
    }
    PlayMetaFileRecord(dc, table, record, UINT(objects));
    return 1;
}

// Opening saves what it hides or replaces (curve toolbar, menu), and closing puts it back. Opening
// twice, or closing when closed, does nothing.
void page_view_toggle(int on) {
    if (on) {
        if (pv.mode != 0 || !app_main_window || !fwe_top) return;
        sel_set(0, 0, -1);
        pv.tools_hidden = ctb_window && IsWindowVisible(ctb_window);
        if (pv.tools_hidden) ShowWindow(ctb_window, SW_HIDE);
        // Mode 1 lasts for the first rendering: the busy text appears, and scrolling, selecting
        // and dragging, which want mode 2, are still off.
        pv.mode = 1;
        page_view_open = true;
        pv.saved_menu = GetMenu(app_main_window);
        if (!pv.menu) pv.menu = LoadMenu(nullptr, "PVMENU");
        if (pv.menu) SetMenu(app_main_window, pv.menu);
        create_bars();
        // The layout must exist before the first paint, which plays the picture into the page
        // rectangle.
        page_view_fit();
        page_view_place_scrollbars();
        page_view_paint(1, 0, 0);
        pv.mode = 2;
        InvalidateRect(app_main_window, nullptr, FALSE);
        return;
    }
    if (pv.mode == 0) return;
    // Goes first, so that a paint arriving while things are taken down finds the page view closed.
    pv.mode = 0;
    page_view_open = false;
    pv.selected = 0;
    pv.has_selection = false;
    // The window must have its old menu back before the page view's menu is destroyed, or it would
    // hold a dead handle.
    if (app_main_window) SetMenu(app_main_window, pv.saved_menu);
    if (pv.menu) DestroyMenu(pv.menu);
    pv.menu = nullptr;
    pv.saved_menu = nullptr;
    if (pv.picture) DeleteMetaFile(pv.picture);
    pv.picture = nullptr;
    destroy_bars();
    const int32_t busy = app_show_window ? msg_busy("one moment...") : 0;
    if (busy) msg_busy_clear(busy, 0);
    // Every graph back at its place on the screen, shown in one redraw.
    const bool output = fwe_output;
    // With output off, the graphs are laid out without being drawn one after the other.
    fwe_output = false;
    page_redraw_screen_layout();
    fwe_output = output;
    // The redraw command's work: the whole client area painted again.
    if (app_main_window) InvalidateRect(app_main_window, nullptr, TRUE);
    sel_set(0, 0, -1);
    if (pv.tools_hidden && ctb_window) ShowWindow(ctb_window, SW_SHOWNA);
    pv.tools_hidden = false;
    // A preview begun from a print dialog (with "Return to dialog" for Page Setup) opens it again.
    if (print_preview_command) {
        print_reopen_dialog();
        print_preview_command = 0;
    }
}

void page_view_close() {
    if (pv.mode != 0) page_view_toggle(0);
}

// The letter before the bar in an item is what comes back when it is chosen. Fitting and clearing
// are offered when they would have an effect.
void page_view_popup() {
    if (pv.mode != 2) return;
    const char* items[8];
    int n = 0;
    items[n++] = "n|Print &now";
    items[n++] = "p|&Print...";
    if (zoomed()) items[n++] = "f|&Fit to window";
    if (!graphs_inside_page()) items[n++] = "g|Fit &graphs to page";
    if (page_offset[0] != 0.0f || page_offset[1] != 0.0f) items[n++] = "o|Clear page &offset";
    items[n++] = "c|&Close preview";
    items[n] = nullptr;
    switch (ask_key_choice(items, nullptr)) {
    case 'n': run_print(false); break;
    case 'p': run_print(true); break;
    case 'f': app_command(351, 0); break;
    case 'o':
        page_offset[0] = page_offset[1] = 0.0f;
        page_store_graph_positions();
        break;
    case 'c': page_view_close(); break;
    case 'g': {
        const bool output = fwe_output;
        // Going back to full view would paint the old picture; output stays off until the new page
        // size leads to a fresh one.
        fwe_output = false;
        app_command(351, 0);
        fwe_output = output;
        // The default page area in inches.
        page_set_size(8.0f, 6.0f);
        page_store_graph_positions();
        break;
    }
    default: break;
    }
}

// The rectangle in window pixels at the current zoom and scroll. Unknown objects give an empty one
// at 0, 0.
void page_view_object_rect(int32_t object, int32_t out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (page_object(object)) {
        int32_t r[4];
        page_area_on_paper_units(r);
        page_rect_to_window(r);
        std::memcpy(out, r, sizeof r);
        return;
    }
    const GraphRecord* g = graph_of_frame(object);
    if (!g) {
        // Other objects are laid out on the paper while the page view is open.
        if (obj_exists(object)) {
            fwe_rect(object, out);
            if (pv.mode == 2) page_rect_to_window(out);
        }
        return;
    }
    int32_t r[4];
    page_graph_paper_rect(g, r);
    page_rect_to_window(r);
    std::memcpy(out, r, sizeof r);
}

// Gives drag code its limits in window pixels. Without rect this is the whole page in the page
// view, and the top frame's rectangle elsewhere.
void page_view_client_rect(const int32_t* rect, int32_t out[4]) {
    if (pv.mode != 2 || page_rendering) {
        if (rect) std::memcpy(out, rect, 4 * sizeof(int32_t));
        else if (fwe_top) fwe_rect(fwe_top->handle, out);
        return;
    }
    if (rect) {
        std::memcpy(out, rect, 4 * sizeof(int32_t));
        page_rect_to_window(out);
    } else {
        std::memcpy(out, pv.page, sizeof pv.page);
    }
    // A side effect to watch: the last mouse point is converted from page units to window pixels
    // too, so a second call for the same press would convert it twice.
    POINT m = mouse_last_point();
    int32_t x = m.x, y = m.y;
    page_to_window(&x, &y, nullptr);
    mouse_set_last_point(POINT{x, y});
    if (zoomed()) {
        out[2] -= 16;
        out[3] -= 16;
    }
}

void page_view_xor_frame(const int32_t rect[4], int n, int colour) {
    const bool clip = fwe_clip_to_viewport;
    // The frame may lie outside the current viewport, where clipping would cut it. The write mode
    // and the clip flag are put back at the end.
    fwe_clip_to_viewport = false;
    dev_set_write_mode(3);
    const int c = fwe_map_colour(colour);
    if (c >= 0) dev_frame_rect(rect[0] - n, rect[1] - n, rect[2] + n, rect[3] + n, c);
    dev_set_write_mode(0);
    fwe_clip_to_viewport = clip;
}

void page_view_draw_handles(const int32_t rect[4], int colour) {
    page_view_xor_frame(rect, 0, colour);
    const bool clip = fwe_clip_to_viewport;
    fwe_clip_to_viewport = false;
    const int32_t s = PAGE_VIEW_HANDLE;
    const int c7 = fwe_map_colour(7);
    const int32_t xs[3] = {rect[0], (rect[0] + rect[2]) / 2, rect[2]};
    const int32_t ys[3] = {rect[1], (rect[1] + rect[3]) / 2, rect[3]};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (i == 1 && j == 1) continue;  // corners and the middles of the sides
            if (c7 >= 0) dev_fill_rect_framed(xs[i] - s / 2, ys[j] - s / 2, xs[i] + s / 2, ys[j] + s / 2, c7);
        }
    fwe_clip_to_viewport = clip;
}

// Selecting takes the handles off the previous object first. Outside mode 2, or for an object that
// is gone, nothing happens.
void page_view_select(int32_t object, int select) {
    if (pv.mode != 2 || !obj_exists(object)) return;
    dev_begin();
    if (select) {
        if (pv.has_selection && pv.selected != object) page_view_select(pv.selected, 0);
        int32_t r[4];
        page_view_object_rect(object, r);
        page_view_draw_handles(r, 15);
        pv.selected = object;
        pv.has_selection = true;
    } else if (pv.has_selection && pv.selected == object) {
        // The handles are taken away by painting the area again without them.
        pv.selected = 0;
        // Cleared before the paint, which otherwise would draw the handles again.
        pv.has_selection = false;
        page_view_invalidate_object(object, 1);
        page_view_paint(0, 3, object);
    }
    dev_end();
}

// Just notes the area; nothing is drawn until page_view_paint runs with mode 2 or 5.
void page_view_invalidate_object(int32_t viewport, int set) {
    int32_t r[4];
    page_view_object_rect(viewport, r);
    if (set) std::memcpy(pv.repaint, r, sizeof r);
    else widen_rect(pv.repaint, r);
}

// Lets the page area be dragged. A drag result below 4 changes its size, a higher one moves it,
// and 0 changes nothing and leaves no undo record.
int page_size_drag(int* result) {
    int32_t r[4];
    page_view_object_rect(fwe_top ? fwe_top->handle : 0, r);
    const int32_t old[4] = {r[0], r[1], r[2], r[3]};
    tb_status_draw("Page size:  ", 0, 0);
    const int res = drag_rect_interactive(r, 0.0f, nullptr, 0, 0);
    if (result) *result = res;
    if (res == 0) return 0;
    // page_view_restore reads these back in this order: width, height, then the two offsets.
    const float saved[4] = {page_size[0], page_size[1], page_offset[0], page_offset[1]};
    undo_push(UNDO_PRINT_AREA, 0, 0, nullptr, reinterpret_cast<const uint8_t*>(saved), 0, 0, 1);
    if (res < 4) {
        float fractions[2];
        page_size_from_rect(r, fractions, 1);
    } else {
        // The moved fractions of the page rectangle, as inches of the page offset.
        const int32_t w = old[2] - old[0], h = old[3] - old[1];
        // A page 800 pixels and 8 inches wide whose left edge goes from 100 to 150 gets 0.5 inch
        // more offset.
        if (w > 0) page_offset[0] -= float(old[0] - r[0]) / float(w) * page_size[0];
        if (h > 0) page_offset[1] -= float(old[1] - r[1]) / float(h) * page_size[1];
    }
    return 1;
}

namespace {

bool inside(POINT m, const int32_t r[4], int tolerance) {
    return m.x >= r[0] - tolerance && m.x <= r[2] + tolerance && m.y >= r[1] - tolerance && m.y <= r[3] + tolerance;
}

// The object under the press: the selected one (within the handle size), else a graph, else
// the page itself.
bool object_at(POINT m, int32_t* hit) {
    int32_t r[4];
    // The selected object comes first and with a margin, so that its handles can be gripped from
    // outside and a graph lying over it does not take the press.
    if (pv.has_selection) {
        page_view_object_rect(pv.selected, r);
        if (inside(m, r, PAGE_VIEW_HANDLE)) {
            *hit = pv.selected;
            return true;
        }
    }
    // Where graphs overlap, the first in the list is taken.
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        if (!g->frame_vp || !obj_exists(g->frame_vp) || !fwe_is_visible(g->frame_vp)) continue;
        page_view_object_rect(g->frame_vp, r);
        if (inside(m, r, 0)) {
            *hit = g->frame_vp;
            return true;
        }
    }
    if (!fwe_top) return false;
    page_view_object_rect(fwe_top->handle, r);
    if (!inside(m, r, 0)) return false;
    *hit = fwe_top->handle;
    return true;
}

// Drags the selected graph's page rectangle; true when it moved or changed size.
bool graph_drag(GraphRecord* g) {
    int32_t r[4];
    page_view_object_rect(g->frame_vp, r);
    tb_status_draw("Graph size:  ", 0, 0);
    if (!drag_rect_interactive(r, 0.0f, nullptr, 0, 0)) return false;
    // Saves the old rectangle before page_graph_set_from_window replaces it.
    undo_push(UNDO_PAGE_RECT, g->frame_vp, 0, g->page_rect, nullptr, 0, 0, 1);
    page_graph_set_from_window(g, r);
    return true;
}

}  // namespace

// The first press on an object selects it; a press on the selected one drags it. Returns 1 if the
// press was used, even when the drag changed nothing.
int page_resize_graph() {
    if (pv.mode != 2) return 0;
    int32_t hit = 0;
    if (!object_at(mouse_last_point(), &hit)) return 0;
    const bool page = page_object(hit);
    if (!pv.has_selection || hit != pv.selected) {
        page_view_select(hit, 1);
        const int kind = page ? SEL_PAGE : SEL_PAGE_GRAPH;
        sel_set(hit, 0, kind);
        sel_state.kind = int8_t(kind);  // the page's handle 0 reads as no object to sel_set
        return 1;
    }
    // The page view moves and sizes in window pixels of its page rectangle.
    pv.resizing = true;
    bool changed = false;
    if (page) {
        int result = 0;
        changed = page_size_drag(&result) != 0;
    } else if (GraphRecord* g = graph_of_frame(hit)) {
        changed = graph_drag(g);
    }
    pv.resizing = false;
    // Renders the picture again, since the old one still shows the former places.
    if (changed) page_store_graph_positions();
    return 1;
}

void page_view_restore(const UndoRecord* r) {
    if (pv.mode != 2) return;  // page-level records do nothing outside the page view
    switch (r->type) {
    case UNDO_PAGE_ZOOM:
        // An undo never goes below the full view, the smallest zoom the layout is made for.
        pv.zoom = std::max(1.0f, r->byte_float(0));
        pv.scroll[0] = r->words[0];
        pv.scroll[1] = r->words[1];
        page_view_layout();
        page_view_paint(0, 0, 0);
        break;
    case UNDO_PAGE_RECT:
        // The graph is found by its frame; if it has been deleted since, no rectangle is changed.
        for (GraphRecord* g = graph_page_list; g; g = g->next)
            if (g->frame_vp == r->frame) std::memcpy(g->page_rect, r->words, sizeof g->page_rect);
        page_store_graph_positions();
        break;
    case UNDO_PRINT_AREA:
        // Size and offset are both restored before the single rendering that follows.
        page_set_size(r->byte_float(0), r->byte_float(1));
        page_offset[0] = r->byte_float(2);
        page_offset[1] = r->byte_float(3);
        page_store_graph_positions();
        break;
    default: break;
    }
}

void page_view_reset() {
    if (pv.picture) DeleteMetaFile(pv.picture);
    for (HWND bar : pv.bars)
        if (bar) DestroyWindow(bar);
    if (pv.menu) DestroyMenu(pv.menu);
    // The handles are released above because this assignment forgets them. It fills the same
    // object, so page_view_mode and page_view_zoom still refer to it.
    pv = PageViewState{};
    page_view_open = false;
}
