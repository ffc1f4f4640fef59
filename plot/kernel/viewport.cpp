// The viewport layer: the tree of viewports, handles and lookup, creation and deletion, the
// order operations, showing and hiding, world windows, colour maps, redraw entry points and the
// hit test of recorded primitives.
#include "plot/kernel/viewport.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/graph/lines.h"
#include "plot/render/transform.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/kernel/trace.h"
#include "plot/shell/font_cache.h"

namespace {
// The viewport tree and drawing state between calls; fwe_reset assigns a fresh value.
struct ViewportState {
    ViewportRecord* top = nullptr;
    ViewportRecord* cur = nullptr;
    // Every live viewport by its handle (handles are given out in order and never reused), so
    // that a lookup costs the same however many viewports there are.
    std::vector<ViewportRecord*> index;
    // The viewport appended last: while it is still the last of its siblings, the next append to
    // that list goes behind it without a walk along the list.
    ViewportRecord* tail_hint = nullptr;
    int32_t next_handle = 0;
    // While set, selecting, deleting, showing or hiding viewports and changing world windows
    // return without effect; creation does not check it itself.
    bool suspended = false;
    bool redraw_own_rect = true;
    bool redraw_children = true;
    bool output = true;
    int32_t clip_rect[4] = {0, 0, 0, 0};
    int32_t dash = 0;
    bool device_map_on = false;
    bool creating = false;
} fwe_state;
}  // namespace

// The names below are references into fwe_state, so one assignment to the struct in fwe_reset
// restores them all and they stay bound.
ViewportRecord*& fwe_top = fwe_state.top;
ViewportRecord*& fwe_cur = fwe_state.cur;
static std::vector<ViewportRecord*>& fwe_index = fwe_state.index;
static ViewportRecord*& fwe_tail_hint = fwe_state.tail_hint;
int32_t& fwe_next_handle = fwe_state.next_handle;
bool& fwe_suspended = fwe_state.suspended;
bool& fwe_redraw_own_rect = fwe_state.redraw_own_rect;
bool& fwe_redraw_children = fwe_state.redraw_children;
bool& fwe_output = fwe_state.output;
// Starts as the identity map. It lives outside fwe_state, so fwe_reset has to refill it
// separately.
uint8_t fwe_colour_map[FWE_COLOURS] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                       10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 22, 23, 24, 25, 26, 27};
int32_t (&fwe_clip_rect)[4] = fwe_state.clip_rect;
int32_t& fwe_dash = fwe_state.dash;
bool& fwe_device_map_on = fwe_state.device_map_on;
bool& fwe_creating = fwe_state.creating;

// ---- handles and lookup ----

static ViewportRecord* fwe_find(int32_t handle) {
    // Both an out-of-range handle and a deleted one give null: fwe_free_tree empties the slot, and
    // the slot is not filled again until fwe_reset restarts the numbering.
    if (handle < 0 || size_t(handle) >= fwe_index.size()) return nullptr;
    return fwe_index[size_t(handle)];
}

ViewportRecord* obj_lookup(int32_t handle) {
    ViewportRecord* v = fwe_find(handle);
    if (!v) {
        // An unknown handle here is a fault of the program, never of its input.
        trace_printf("fwe:%d", handle);
        trace_abort();
    }
    return v;
}

int obj_exists(int32_t handle) { return fwe_find(handle) ? 1 : 0; }

// Searches only the top-level list; the handle of a live child viewport gives null here, though
// obj_exists accepts it.
ViewportRecord* obj_find_top(int32_t handle) {
    for (ViewportRecord* v = fwe_top; v; v = v->next)
        if (v->handle == handle) return v;
    return nullptr;
}

int32_t fwe_current() { return fwe_cur ? fwe_cur->handle : -1; }

// ---- list operations ----

ViewportRecord* obj_unlink(ViewportRecord* vp) {
    // A remaining sibling, the previous one if there is one, so that the caller can still reach
    // the list; null when vp was alone in it.
    ViewportRecord* rest = vp->prev ? vp->prev : vp->next;
    if (vp->prev)
        vp->prev->next = vp->next;
    else if (vp->parent)
        vp->parent->child = vp->next;
    else if (fwe_top == vp)
        fwe_top = vp->next;
    if (vp->next) vp->next->prev = vp->prev;
    // The parent is left as it was on purpose: obj_append reads it when the list has become empty.
    vp->next = vp->prev = nullptr;
    return rest;
}

// Whether the viewport is the last of the sibling list that member belongs to.
static bool is_tail_of_list(const ViewportRecord* v, const ViewportRecord* member) {
    // Siblings share one parent, so an equal parent together with no next node marks the end of
    // member's list.
    if (!v || v->next || v->parent != member->parent) return false;
    return v->prev || (v->parent ? v->parent->child == v : fwe_top == v);  // linked, not detached
}

void obj_append(ViewportRecord* vp, ViewportRecord* member) {
    // With no sibling to go behind, vp becomes the only entry under the parent it still names.
    if (!member) {
        obj_insert_first(vp, vp->parent);
        return;
    }
    // Starts at the remembered tail if that still ends this list; otherwise the loop below walks
    // from member. vp itself is ruled out, since it would then be linked to itself.
    if (fwe_tail_hint != vp && is_tail_of_list(fwe_tail_hint, member)) member = fwe_tail_hint;
    while (member->next) member = member->next;
    fwe_tail_hint = vp;
    member->next = vp;
    vp->prev = member;
    vp->next = nullptr;
    vp->parent = member->parent;
}

void obj_insert_first(ViewportRecord* vp, ViewportRecord* parent) {
    // A pointer to the head field lets child lists and the top-level list share the code below.
    ViewportRecord** head = parent ? &parent->child : &fwe_top;
    vp->parent = parent;
    vp->prev = nullptr;
    vp->next = *head;
    if (*head) (*head)->prev = vp;
    *head = vp;
}

void obj_move_to_end(ViewportRecord* vp) {
    if (!vp->next) return;
    // vp has a next sibling here, so the unlink returns a real member of the same list and never
    // null.
    ViewportRecord* rest = obj_unlink(vp);
    obj_append(vp, rest);
}

void obj_move_to_start(ViewportRecord* vp) {
    ViewportRecord* parent = vp->parent;
    if (parent) {
        if (!vp->prev) return;
        obj_unlink(vp);
        obj_insert_first(vp, parent);
        return;
    }
    // At top level the window-background viewports stay first.
    ViewportRecord* after = nullptr;
    // Finds the last of the leading backgrounds, stopping at vp itself. With B1, B2, A, C, where
    // B1 and B2 are backgrounds, moving C gives B1, B2, C, A; moving B2 stops at B1 and changes
    // nothing.
    for (ViewportRecord* v = fwe_top; v && v->kind == FWE_KIND_BACKGROUND && v != vp; v = v->next)
        after = v;
    // Also covers the case without backgrounds: both pointers are null when vp is already the
    // head.
    if (vp->prev == after) return;
    obj_unlink(vp);
    if (!after) {
        obj_insert_first(vp, nullptr);
        return;
    }
    vp->parent = nullptr;
    vp->prev = after;
    vp->next = after->next;
    if (after->next) after->next->prev = vp;
    after->next = vp;
}

void obj_bring_to_front(int32_t handle) { obj_move_to_end(obj_lookup(handle)); }
void obj_send_to_back(int32_t handle) { obj_move_to_start(obj_lookup(handle)); }

// ---- creation, selection, deletion ----

int32_t fwe_create_px(const int32_t rect[4], int kind) {
    // For callers that cannot go on without the viewport: a failed creation ends the program
    // instead of returning -1.
    const int32_t handle = fwe_try_create_px(rect, kind);
    if (handle < 0) {
        trace_printf("nmfw");
        trace_abort();
    }
    return handle;
}

int32_t fwe_try_create_px(const int32_t rect[4], int kind) {
    int saved_pool = mem_pool_number;
    // The record is allocated under pool number 0 whichever pool the caller has chosen; the
    // caller's number is put back before the result is tested, so a failure restores it too.
    mem_pool_number = 0;
    auto* vp = static_cast<ViewportRecord*>(mem_pool_alloc(1, sizeof(ViewportRecord)));
    mem_pool_number = saved_pool;
    if (!vp) return -1;
    const int32_t handle = fwe_next_handle;
    try {
        // The index grows before the record is linked or the handle counter moves. If memory runs
        // out here, freeing the record undoes everything and no handle is used up.
        if (fwe_index.size() <= size_t(handle)) fwe_index.resize(size_t(handle) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        mem_pool_free(vp);
        return -1;
    }
    std::memset(vp, 0, sizeof *vp);
    vp->visible = 1;
    vp->fg = 15;
    vp->bg = 0;
    vp->kind = uint8_t(kind);
    vp->handle = fwe_next_handle++;
    fwe_index[size_t(handle)] = vp;
    // Must come before fwe_select below, which changes fwe_cur: a child takes the viewport current
    // at this moment as its parent. If there is none, it joins the top-level list.
    obj_insert_first(vp, kind == FWE_KIND_CHILD ? fwe_cur : nullptr);
    fwe_set_device_rect(vp->handle, rect);
    // While this is set, fwe_select applies the colours, text angle and write mode with recording
    // on and leaves out the font, which is selected at the end of this function.
    fwe_creating = true;
    fwe_select(vp->handle);
    fwe_creating = false;
    float f[4];
    // The world window starts as the device box itself, in pixels with y pointing up, until the
    // caller sets another.
    fwe_rect_to_float(vp->box, f);
    fwe_set_world_of(vp->handle, f[0], f[1], f[2], f[3]);
    // Moves the new viewport from the head of its list to the end, which is the last place in the
    // drawing order among its siblings.
    obj_move_to_end(vp);
    bool recording = dl_recording;
    // The initial font selection is kept out of the display list; the caller's recording state
    // returns afterwards.
    dl_recording = false;
    font_select(16, FONT_FACE_SYSTEM);
    dl_recording = recording;
    return vp->handle;
}

int32_t fwe_create(const float rect[4], int kind) {
    int32_t px[4];
    fwe_float_to_rect(rect, px);
    return fwe_create_px(px, kind);
}

void fwe_select(int32_t handle) {
    if (fwe_suspended) return;
    ViewportRecord* vp = obj_lookup(handle);
    // Set before the attribute calls, so that they run with the new viewport as the current one.
    fwe_cur = vp;
    bool recording = dl_recording;
    // Selecting an existing viewport must not add its attributes to a display list again, so
    // recording is on only during creation.
    dl_recording = fwe_creating;
    fwe_set_colours(vp->fg, vp->bg);
    fwe_set_text_angle(vp->text_angle);
    fwe_set_write_mode(vp->write_mode);
    if (!fwe_creating) dev_select_font(vp->font);
    if (fwe_clip_to_viewport) fwe_clip_to_current(1);
    dl_recording = recording;
}

// Frees vp, its display lists and all its descendants, but does not unlink vp from its siblings.
// The caller must do that first, as obj_delete does, or drop the whole list, as fwe_reset does.
static void fwe_free_tree(ViewportRecord* vp) {
    dl_free_chain(vp->first);
    if (vp->buckets) {
        dl_clear_cells(vp->buckets);
        mem_pool_free(vp->buckets);
    }
    for (ViewportRecord* c = vp->child; c;) {
        // Read before the recursive call, which frees c.
        ViewportRecord* next = c->next;
        fwe_free_tree(c);
        c = next;
    }
    // The current viewport, the tail hint and the index slot must not go on pointing at the freed
    // record; the empty slot makes later lookups of this handle fail.
    if (fwe_cur == vp) fwe_cur = nullptr;
    if (fwe_tail_hint == vp) fwe_tail_hint = nullptr;
    if (vp->handle >= 0 && size_t(vp->handle) < fwe_index.size()) fwe_index[size_t(vp->handle)] = nullptr;
    mem_pool_free(vp);
}

void obj_delete(int32_t handle) {
    // Handle 0, the first one given out, is never deleted. Unknown handles are ignored here,
    // whereas obj_lookup would end the program.
    if (handle <= 0 || fwe_suspended) return;
    ViewportRecord* vp = fwe_find(handle);
    if (!vp) return;
    obj_unlink(vp);
    fwe_free_tree(vp);
    // If the current viewport was in the deleted tree, the first top-level one takes over, unless
    // bit 0 of app_quit_bits is set.
    if (!fwe_cur && !(app_quit_bits & 1) && fwe_top) fwe_select(fwe_top->handle);
}

void fwe_suspend() { fwe_suspended = true; }
void fwe_resume() { fwe_suspended = false; }

int fwe_shutdown() {
    font_flush_cache(true);
    return 1;
}

// ---- geometry and world window ----

void fwe_set_device_rect(int32_t handle, const int32_t rect[4]) {
    ViewportRecord* vp = obj_lookup(handle);
    int32_t l = rect[0], t = rect[1], r = rect[2], b = rect[3];
    // Corners may come in any order; swapping them keeps left <= right and top <= bottom, so width
    // and height are not negative.
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    vp->box[0] = l;
    vp->box[1] = t;
    vp->box[2] = r;
    vp->box[3] = b;
    vp->width = r - l;
    vp->height = b - t;
    // Dropped after each change of a device box or a world window, since a mapping between the two
    // depends on both.
    map_invalidate_cache();
}

void fwe_set_device_rect_f(int32_t handle, const float rect[4]) {
    int32_t px[4];
    fwe_float_to_rect(rect, px);
    fwe_set_device_rect(handle, px);
}

void fwe_rect_to_float(const int32_t rect[4], float out[4]) {
    // Device y counts down from the top and float y up from the bottom. With dev_box[3] at 600,
    // the box 10, 20, 110, 70 becomes 10, 530, 110, 580: the bottom edge comes out as the second
    // value.
    float h = float(dev_box[3]);
    out[0] = float(rect[0]);
    out[1] = h - float(rect[3]);
    out[2] = float(rect[2]);
    out[3] = h - float(rect[1]);
}

// Each coordinate is rounded by adding 0.5 and truncating toward zero; y is then flipped.
void fwe_float_to_rect(const float rect[4], int32_t out[4]) {
    int32_t h = dev_box[3];
    int32_t x1 = int32_t(rect[0] + 0.5f), x2 = int32_t(rect[2] + 0.5f);
    // The reverse flip, with a height of 600: 530 and 580 become 70 and 20, and the ordering below
    // stores 20 as top and 70 as bottom.
    int32_t y1 = h - int32_t(rect[1] + 0.5f), y2 = h - int32_t(rect[3] + 0.5f);
    out[0] = x1 < x2 ? x1 : x2;
    out[2] = x1 < x2 ? x2 : x1;
    out[1] = y1 < y2 ? y1 : y2;
    out[3] = y1 < y2 ? y2 : y1;
}

void fwe_set_world_of(int32_t handle, double x1, double y1, double x2, double y2) {
    if (fwe_suspended) return;
    ViewportRecord* vp = obj_lookup(handle);
    // Unlike the device box, the corners are kept in the given order, so world_w or world_h is
    // negative for a reversed axis.
    vp->world[0] = x1;
    vp->world[1] = y1;
    vp->world[2] = x2;
    vp->world[3] = y2;
    for (int i = 0; i < 4; ++i) vp->world_f[i] = float(vp->world[i]);
    // The difference is taken in double precision and narrowed afterwards, which keeps more digits
    // than subtracting the rounded world_f values.
    vp->world_w = float(x2 - x1);
    vp->world_h = float(y2 - y1);
    map_invalidate_cache();
}

void fwe_set_world_of_f(int32_t handle, float x1, float y1, float x2, float y2) {
    fwe_set_world_of(handle, x1, y1, x2, y2);
}

void fwe_set_world(double x1, double y1, double x2, double y2) {
    if (fwe_cur) fwe_set_world_of(fwe_cur->handle, x1, y1, x2, y2);
}

void fwe_set_world_f(float x1, float y1, float x2, float y2) { fwe_set_world(x1, y1, x2, y2); }

// ---- visibility and redraw ----

int fwe_is_visible(int32_t handle) { return obj_lookup(handle)->visible; }

int fwe_show(int32_t handle, int visible, int flags) {
    if (fwe_suspended) return 0;
    ViewportRecord* vp = obj_lookup(handle);
    // An unchanged state needs no repaint; FWE_SHOW_FORCE asks for one anyway.
    if (vp->visible == visible && !(flags & FWE_SHOW_FORCE)) return 1;
    vp->visible = uint8_t(visible);
    // Flags of 0 change the state alone and leave the screen to a later redraw.
    if (flags == 0) return 1;
    // Showing draws this viewport, inside its own box or the shared clip rectangle. Hiding
    // repaints the area of the box instead, because what lies there besides vp has to appear.
    if (visible)
        draw_repaint_rect(vp, fwe_redraw_own_rect ? vp->box : fwe_clip_rect);
    else
        gwin_repaint_rect(vp->box);
    return 1;
}

int fwe_hide(int32_t handle) { return fwe_show(handle, 0, 1); }

int fwe_redraw(int32_t handle) {
    ViewportRecord* vp = obj_lookup(handle);
    // A hidden viewport is not drawn, and -1 tells the caller so.
    if (!vp->visible) return -1;
    draw_repaint_rect(vp, fwe_redraw_own_rect ? vp->box : fwe_clip_rect);
    return 1;
}

int fwe_redraw_alone(int32_t handle) {
    // The earlier value is restored rather than true, so a call made while the flag is already off
    // does not switch it on.
    bool saved = fwe_redraw_children;
    fwe_redraw_children = false;
    int result = fwe_redraw(handle);
    fwe_redraw_children = saved;
    return result;
}

int fwe_redraw_rect(int32_t handle, const int32_t rect[4]) {
    ViewportRecord* vp = obj_lookup(handle);
    if (!vp->visible) return -1;
    draw_repaint_rect(vp, rect);
    return 1;
}

void fwe_redraw_in_clip() { fwe_redraw_own_rect = false; }
void fwe_redraw_in_own_rect() { fwe_redraw_own_rect = true; }

void fwe_redraw_all() {
    int32_t box[4];
    std::memcpy(box, dev_box, sizeof box);
    draw_set_clip(box);
    draw_repaint_tree(fwe_top, box);
    // Drawing the tree can leave another viewport's write mode on the device, so the current one's
    // is set again.
    if (fwe_cur) dev_set_write_mode(fwe_cur->write_mode);
}

// ---- other operations ----

void fwe_set_region_code(int32_t handle, uint32_t word) { obj_lookup(handle)->region = word; }

int fwe_run_region(int argument, int32_t handle) {
    uint32_t word = obj_lookup(handle)->region;
    // Only a word that is zero as a whole means no region. A word with flag bits but no command
    // still sends command 0.
    if (word == 0) return -1;
    app_on_timer(fwe_region_command(word), argument);
    return 1;
}

void fwe_reset_buckets(int32_t handle, int build) {
    ViewportRecord* vp = obj_lookup(handle);
    if (vp->buckets) {
        // The cells are cleared while the grid that holds them still exists, and the pointer is
        // nulled so that no freed grid remains when build is 0.
        dl_clear_cells(vp->buckets);
        mem_pool_free(vp->buckets);
        vp->buckets = nullptr;
    }
    if (build) dl_build_buckets(vp);
}

void fwe_set_dash(int mask) {
    dev_set_dash(mask);
    fwe_dash = mask;
}

void fwe_set_output_enabled(int flag) {
    if (!app_show_window) return;  // a hidden run never changes it
    fwe_output = flag != 0;
}

int fwe_output_enabled() { return fwe_output ? 1 : 0; }

void fwe_set_colour_map(int colour, int source) {
    const uint8_t* def = app_settings.screen_colors;
    // Source -1 restores the entry's own default, -2 means none, and any other number outside the
    // palette maps the entry to itself. A valid source borrows another default: colour 7 with
    // source 3 stores def[3] in entry 7.
    auto value = [&](int entry) -> uint8_t {
        if (source == -1) return def[entry];
        if (source == -2) return FWE_COLOUR_NONE;
        if (source < 0 || source >= FWE_COLOURS) return uint8_t(entry);
        return def[source];
    };
    if (colour == -1) {
        for (int i = 0; i < FWE_COLOURS; ++i)
            if (i != 19) fwe_colour_map[i] = value(i);
    } else if (colour >= 0 && colour < FWE_COLOURS) {
        fwe_colour_map[colour] = value(colour);
    }
    // Entry 19 is fixed: this also undoes a call that named colour 19 directly.
    fwe_colour_map[19] = 19;
}

void fwe_fill_colour_map(int colour, int value, uint8_t map[FWE_COLOURS]) {
    if (colour == -1) {
        // A value of -1 gives the identity map. A value of -2 is stored as 254, which is
        // FWE_COLOUR_NONE.
        for (int i = 0; i < FWE_COLOURS; ++i) map[i] = uint8_t(value == -1 ? i : value);
    } else if (colour >= 0 && colour < FWE_COLOURS) {
        map[colour] = uint8_t(value == -1 ? colour : value);
    }
}

// The device colour map chosen in the settings: palette 1 or 2 of the print colours.
static const uint8_t* device_colour_map() {
    return app_settings.print_palette == 1 ? app_settings.print_colors : app_settings.print2_colors;
}

int fwe_device_colour(int colour, int fallback) {
    if (colour == -2) return -2;
    if (!fwe_device_map_on || colour < 0 || colour >= FWE_COLOURS) return colour;
    // Read as a signed byte, so a stored 254 becomes -2 and counts as no entry. A fallback of 0
    // then gives 0, while a fallback of -1 leaves the colour as it was.
    int entry = int8_t(device_colour_map()[colour]);
    if (entry >= 0) return entry;
    if (fallback >= 0) return fallback;
    return colour;
}

int fwe_colour_or_fallback(int colour, int fallback) {
    // Only tests whether the device map has an entry; the colour is returned unmapped, not as that
    // entry. With the device map off, the answer is the fallback, or -1 if that is negative.
    if (fwe_device_map_on && colour >= 0 && colour < FWE_COLOURS &&
        int8_t(device_colour_map()[colour]) >= 0)
        return colour;
    if (fallback >= 0) return fallback;
    return -1;
}

int fwe_map_colour(int colour) {
    if (colour < 0 || colour >= FWE_COLOURS) return -2;
    int entry = int8_t(fwe_colour_map[colour]);
    // Stored bytes from 28 to 127 lie outside the palette and those from 128 read as negative;
    // both give -2.
    return entry < 0 || entry >= FWE_COLOURS ? -2 : entry;
}

// ---- hit test ----

static int32_t hit_box[4];  // the mouse box of the current test
// Set by obj_hit_test before it calls obj_hit_ops; a direct call of obj_hit_ops uses the value of
// the previous test, or 0 if there was none.
static int hit_tol;

// Corners may come in any order and the edges count as inside. A single point with widen 3
// therefore accepts a square of 7 by 7 pixels.
static bool hit_rect(int32_t l, int32_t t, int32_t r, int32_t b, int widen) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    POINT m = mouse_last_point();
    return m.x >= l - widen && m.x <= r + widen && m.y >= t - widen && m.y <= b + widen;
}

// Replays a chain of ops in drawing order, tracking just what a hit depends on: pen position, half
// text size, the testing switch and an open text run. It returns 1 at the first op near the mouse.
// This state starts afresh on each call and carries over from block to block within one chain.
int obj_hit_ops(const DisplayBlock* first) {
    int widen = hit_tol - 2;
    int32_t px = 0, py = 0;  // pen position
    bool has_pen = false;
    int32_t h = 0;           // half the text size of the last font op
    bool testing = true;
    int text_n = 0;          // characters gathered of a text run
    int32_t text_x = 0, text_y = 0;
    bool in_text = false;
    for (const DisplayBlock* b = first; b; b = b->next) {
        // A count above the block's capacity would lead to reads past its arrays, so such a block
        // is skipped.
        if (b->count > DL_OPS_PER_BLOCK) continue;
        for (int i = 0; i < b->count; ++i) {
            const int32_t* v = b->v[i];
            auto op = b->op[i];
            if (op == DrawOpcode::HitTest) {
                testing = (v[0] & 0xFF) != 0;
                continue;
            }
            if (op == DrawOpcode::Font) {
                h = v[1] / 2;
                continue;
            }
            if (op == DrawOpcode::Polyline) {
                if (testing) {
                    const int32_t* p = dl_points(b);
                    int n = b->pen[1];
                    // Segment s joins points s and s + 1, so the second limit keeps s + 1 inside
                    // the DL_POLY_POINTS points of the block.
                    for (int s = 0; s < n && s < DL_POLY_POINTS - 1; ++s)
                        if (arrow_near_segment(p[2 * s], p[2 * s + 1], p[2 * s + 2], p[2 * s + 3]))
                            return 1;
                }
                break;  // a polyline fills its block
            }
            if (!testing) {
                // The pen still moves while testing is off; otherwise the first LineTo after
                // testing resumes would be measured from an outdated point.
                if (op == DrawOpcode::Line || op == DrawOpcode::LineTo) {
                    px = op == DrawOpcode::Line ? v[2] : v[0];
                    py = op == DrawOpcode::Line ? v[3] : v[1];
                    has_pen = true;
                } else if (op == DrawOpcode::LineTo2) {
                    px = v[2];
                    py = v[3];
                    has_pen = true;
                }
                continue;
            }
            switch (op) {
            case DrawOpcode::Point:
                if (hit_rect(v[0], v[1], v[0], v[1], widen)) return 1;
                break;
            case DrawOpcode::Line:
                if (arrow_near_segment(v[0], v[1], v[2], v[3])) return 1;
                px = v[2];
                py = v[3];
                has_pen = true;
                break;
            case DrawOpcode::FillRect:
            case DrawOpcode::FrameRect:
            case DrawOpcode::QuadHalf:
                if (hit_rect(v[0], v[1], v[2], v[3], widen)) return 1;
                break;
            case DrawOpcode::Char:
                // The box is h wide and 2h high, centred vertically on v[1]. With h 8 at 100, 50
                // it covers 100 to 108 across and 42 to 58 down.
                if (hit_rect(v[0], v[1] - h, v[0] + h, v[1] + h, widen)) return 1;
                break;
            case DrawOpcode::Ellipse:
            case DrawOpcode::FilledEllipse:
                // Tested as a square around the centre: widen 3 and v[2] 10 accept points up to 13
                // pixels away on each axis.
                if (hit_rect(v[0], v[1], v[0], v[1], widen + v[2])) return 1;
                break;
            case DrawOpcode::LineTo:
                // A chain that starts without a pen position starts at its first point.
                if (has_pen && arrow_near_segment(px, py, v[0], v[1])) return 1;
                px = v[0];
                py = v[1];
                has_pen = true;
                break;
            case DrawOpcode::LineTo2:
                // Holds two joined segments. The second has both its ends in the op, so it is
                // tested even without a pen position.
                if ((has_pen && arrow_near_segment(px, py, v[0], v[1])) ||
                    arrow_near_segment(v[0], v[1], v[2], v[3]))
                    return 1;
                px = v[2];
                py = v[3];
                has_pen = true;
                break;
            case DrawOpcode::TextRun: {
                if (!mouse_text_hits) break;
                // An op carries 16 bytes. In the first op of a run the leading four hold y, x
                // comes from the pen field, and 12 characters follow; later ops hold 16 characters
                // each. A text of 20 takes 12 and then 8, and its zero ends the run in the second
                // op.
                const char* text = reinterpret_cast<const char*>(v);
                int from = 0, len = 16;
                if (!in_text) {
                    in_text = true;
                    text_n = 0;
                    text_y = v[0];
                    text_x = b->pen[i];
                    from = 4;
                }
                bool ended = false;
                for (int k = from; k < len; ++k) {
                    // The limit of 300 characters also closes a run in which no zero has turned
                    // up.
                    if (text[k] == 0 || text_n >= 300) {
                        ended = true;
                        break;
                    }
                    ++text_n;
                }
                if (ended) {
                    in_text = false;
                    if (text_n > 0 &&
                        hit_rect(text_x, text_y - h, text_x + (text_n - 1) * h, text_y + h, widen))
                        return 1;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    return 0;
}

int obj_hit_test(int32_t handle) {
    ViewportRecord* vp = obj_lookup(handle);
    // With the minimum of 5, obj_hit_ops widens its boxes by 3 pixels.
    hit_tol = dev_hit_tolerance < 5 ? 5 : dev_hit_tolerance;
    POINT m = mouse_last_point();
    hit_box[0] = m.x - hit_tol;
    hit_box[1] = m.y - hit_tol;
    hit_box[2] = m.x + hit_tol;
    hit_box[3] = m.y + hit_tol;
    // The general list is searched first; the bucket cells are looked at only when it has no hit.
    if (obj_hit_ops(vp->first)) return 1;
    BucketGrid* g = vp->buckets;
    if (!g) return 0;
    // The mouse box can straddle a cut, so every cell between its two corners is searched, not
    // just the one under the pointer. Cells are stored column by column, four to a column: column
    // 2, row 1 is cell 9.
    int c0 = dl_bucket_index(g->xcut, hit_box[0]), c1 = dl_bucket_index(g->xcut, hit_box[2]);
    int r0 = dl_bucket_index(g->ycut, hit_box[1]), r1 = dl_bucket_index(g->ycut, hit_box[3]);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            if (obj_hit_ops(g->first[c * 4 + r])) return 1;
    return 0;
}

void fwe_reset() {
    for (ViewportRecord* v = fwe_top; v;) {
        // Read before v is freed. The records need no unlinking, since the whole list is dropped.
        ViewportRecord* next = v->next;
        fwe_free_tree(v);
        v = next;
    }
    // Empties the index and restarts handles at 0, so handles kept from before the reset must not
    // be used: a new viewport may receive the same number.
    fwe_state = ViewportState{};
    fwe_fill_colour_map(-1, -1, fwe_colour_map);
}
