// Display lists: recording of drawing operations into the current viewport (with line joining
// and bucket spreading), clearing, and the replay of lists for repaints.
#include "plot/kernel/display_list.h"

#include <algorithm>
#include <cstring>

#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/graph/grid.h"
#include "plot/graph/notes.h"
#include "plot/render/rich_text.h"
#include "plot/shell/drag.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/toolbar.h"
#include "plot/kernel/viewport.h"

namespace {
// The recording switches and the joining memory; dl_reset assigns a fresh value.
struct DisplayListState {
    bool recording = true;
    bool bucket_mode = true;
    bool join_lines = false;

    // Joining memory: the list, the viewport and the end point of the op recorded last.
    const void* join_list = nullptr;
    int32_t join_vp = -1;
    int32_t join_x = 0;
    int32_t join_y = 0;
    bool join_was_on = false;
} dl_state;
}  // namespace

bool& dl_recording = dl_state.recording;
bool& dl_bucket_mode = dl_state.bucket_mode;
bool& dl_join_lines = dl_state.join_lines;

static const void*& join_list = dl_state.join_list;
static int32_t& join_vp = dl_state.join_vp;
static int32_t& join_x = dl_state.join_x;
static int32_t& join_y = dl_state.join_y;
static bool& join_was_on = dl_state.join_was_on;

// ---- buckets ----

void dl_bucket_cuts(const int32_t box[4], int32_t xcut[4], int32_t ycut[4]) {
    for (int i = 0; i < 4; ++i) {
        xcut[i] = box[0] + i + (i + 1) * ((box[2] - box[0]) / 4);
        ycut[i] = box[1] + i + (i + 1) * ((box[3] - box[1]) / 4);
    }
}

int dl_bucket_index(const int32_t cut[4], int32_t value) {
    for (int i = 0; i < 4; ++i)
        if (cut[i] >= value) return i;
    return 3;
}

static bool is_poly_block(const DisplayBlock* b) {
    return b->count == DL_OPS_PER_BLOCK && b->op[0] == DrawOpcode::Polyline;
}

// Polyline blocks may be held by two lists at once (a curve's drawing and its cached copy):
// such lists end in the same run of blocks. This pen word of every block of such a run counts
// the lists beyond the first that hold it. A list frees only what no other list holds, and a
// list that grows past a shared run first takes copies of it.
constexpr int POLY_SHARES = 2;

static bool is_shared(const DisplayBlock* b) { return is_poly_block(b) && b->pen[POLY_SHARES] > 0; }

// One holder fewer for every block of a shared run.
static void release_shared(DisplayBlock* run) {
    for (DisplayBlock* b = run; b; b = b->next) --b->pen[POLY_SHARES];
}

// Replaces the shared run at the end of a viewport's general list by copies of its own;
// false (nothing changed) when no block can be had.
static bool unshare_tail(ViewportRecord* vp) {
    DisplayBlock* before = nullptr;
    DisplayBlock* run = vp->first;
    while (run && !is_shared(run)) {
        before = run;
        run = run->next;
    }
    if (!run) return true;
    DisplayBlock *head = nullptr, *tail = nullptr;
    for (const DisplayBlock* b = run; b; b = b->next) {
        DisplayBlock* nb = dl_new_block(DL_POLY_BLOCK_SIZE);
        if (!nb) {
            dl_free_chain(head);
            return false;
        }
        std::memcpy(nb, b, DL_POLY_BLOCK_SIZE);
        nb->next = nullptr;
        nb->pen[POLY_SHARES] = 0;
        (tail ? tail->next : head) = nb;
        tail = nb;
    }
    release_shared(run);
    (before ? before->next : vp->first) = head;
    vp->last = tail;
    return true;
}

// Sum of the line-weight changes stored in a chain.
static int32_t weight_changes(const DisplayBlock* b) {
    int32_t sum = 0;
    for (; b; b = b->next) {
        if (b->count > DL_OPS_PER_BLOCK || is_poly_block(b)) continue;
        for (int i = 0; i < b->count; ++i)
            if (b->op[i] == DrawOpcode::Weight) sum += b->v[i][0];
    }
    return sum;
}

void dl_build_buckets(ViewportRecord* vp) {
    int saved = mem_pool_number;
    mem_pool_number = 0;
    auto* g = static_cast<BucketGrid*>(mem_pool_alloc(1, sizeof(BucketGrid)));
    mem_pool_number = saved;
    if (!g) return;
    std::memset(g, 0, sizeof *g);
    dl_bucket_cuts(vp->box, g->xcut, g->ycut);
    // A grid rebuilt while the general list holds a weight change still pending gives the new
    // cells that change ahead of their first op.
    g->weight_general = weight_changes(vp->first);
    g->weight_colour = 15;
    vp->buckets = g;
}

// ---- blocks ----

DisplayBlock* dl_new_block(size_t size) {
    if (size == 0) size = sizeof(DisplayBlock);
    int saved = mem_pool_number;
    mem_pool_number = 1;
    auto* b = static_cast<DisplayBlock*>(mem_pool_alloc(1, size));
    mem_pool_number = saved;
    if (!b) return nullptr;
    std::memset(b, 0, DL_BLOCK_HEAD);
    return b;
}

void dl_free_chain(DisplayBlock* first) {
    while (first) {
        if (is_shared(first)) {  // the rest belongs to another list as well
            release_shared(first);
            return;
        }
        DisplayBlock* next = first->next;
        mem_pool_free(first);
        first = next;
    }
}

void dl_clear_cells(BucketGrid* grid) {
    for (int i = 0; i < 16; ++i) {
        dl_free_chain(grid->first[i]);
        grid->first[i] = grid->cur[i] = nullptr;
        grid->weight_cell[i] = 0;
    }
}

void dl_clear(int32_t handle) {
    if (fwe_suspended) return;
    ViewportRecord* vp = obj_lookup(handle);
    if (vp->first && is_shared(vp->first)) {  // not made so, but a list's first block is kept
        dl_free_chain(vp->first);
        vp->first = vp->last = nullptr;
    }
    if (vp->first) {
        dl_free_chain(vp->first->next);
        vp->first->next = nullptr;
        vp->first->count = 0;
        vp->last = vp->first;
    }
    if (vp->buckets) {
        dl_clear_cells(vp->buckets);
        vp->buckets->weight_general = 0;
    }
    join_list = nullptr;
}

size_t dl_bytes(const ViewportRecord* vp) {
    size_t n = 0;
    auto chain = [&](const DisplayBlock* b) {
        for (; b; b = b->next) n += is_poly_block(b) ? DL_POLY_BLOCK_SIZE : sizeof(DisplayBlock);
    };
    chain(vp->first);
    if (vp->buckets) {
        n += sizeof(BucketGrid);
        for (auto* c : vp->buckets->first) chain(c);
    }
    return n;
}

// ---- recording ----

void dl_record(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int op) {
    dl_record_with_pen(x1, y1, x2, y2, colour, fwe_dash, op);
}

void dl_record_with_pen_r(const int32_t r[4], int colour, int32_t pen, int op) {
    dl_record_with_pen(r[0], r[1], r[2], r[3], colour, pen, op);
}

// Stores one op in the next free slot of a block.
static void store_op(DisplayBlock* b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour,
                     int32_t pen, int op) {
    int i = b->count;
    b->v[i][0] = x1;
    b->v[i][1] = y1;
    b->v[i][2] = x2;
    b->v[i][3] = y2;
    b->pen[i] = pen;
    b->colour[i] = int8_t(colour);
    b->op[i] = DrawOpcode(op);
    b->count = uint8_t(i + 1);
}

// A cell's current block with a free slot: a new one is appended when it is full or missing.
static DisplayBlock* cell_block(BucketGrid* g, int cell) {
    DisplayBlock* b = g->cur[cell];
    if (b && b->count < DL_OPS_PER_BLOCK) return b;
    DisplayBlock* nb = dl_new_block(0);
    if (!nb) return nullptr;
    if (b)
        b->next = nb;
    else
        g->first[cell] = nb;
    g->cur[cell] = nb;
    return nb;
}

// Brings a cell to the weight of the general list by storing the difference as an op 15 ahead
// of the op the cell receives; false when no block can be had.
static bool cell_follow_weight(BucketGrid* g, int cell) {
    int32_t change = g->weight_general - g->weight_cell[cell];
    if (change == 0) return true;
    DisplayBlock* b = cell_block(g, cell);
    if (!b) return false;
    store_op(b, change, 0, 0, 0, g->weight_colour, fwe_dash, int(DrawOpcode::Weight));
    g->weight_cell[cell] = g->weight_general;
    return true;
}

// The block an op goes to, and the list it belongs to (for joining); null when no block
// can be had.
static DisplayBlock* dl_block_for(ViewportRecord* vp, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2, int op, const void** list) {
    BucketGrid* g = vp->buckets;
    if (g && dl_bucket_mode && op >= 0 && op <= 3) {
        int c1 = dl_bucket_index(g->xcut, x1) * 4 + dl_bucket_index(g->ycut, y1);
        int c2 = dl_bucket_index(g->xcut, x2) * 4 + dl_bucket_index(g->ycut, y2);
        if (c1 == c2) {
            *list = &g->first[c1];
            if (!cell_follow_weight(g, c1)) return nullptr;
            return cell_block(g, c1);
        }
    }
    *list = &vp->first;
    DisplayBlock* b = vp->last;
    if (b && b->count < DL_OPS_PER_BLOCK && op != int(DrawOpcode::Polyline)) return b;
    if (b && is_shared(b) && !unshare_tail(vp)) return nullptr;
    DisplayBlock* nb = dl_new_block(op == int(DrawOpcode::Polyline) ? DL_POLY_BLOCK_SIZE : 0);
    if (!nb) return nullptr;
    if (vp->last)
        vp->last->next = nb;
    else
        vp->first = nb;
    vp->last = nb;
    return nb;
}

void dl_record_with_pen(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour, int32_t pen,
                        int op) {
    if (!dl_recording) return;
    // The clipper records the visible pieces of lines and frames itself.
    if (inset_clip_mode && (op == 1 || op == 3)) return;
    ViewportRecord* vp = fwe_cur;
    if (!vp) return;
    if (op == int(DrawOpcode::Polyline) && (!dev_batch || dev_batch_n <= 0)) return;  // nothing to keep
    const void* list = nullptr;
    DisplayBlock* b = dl_block_for(vp, x1, y1, x2, y2, op, &list);
    if (!b) return;
    if (op == int(DrawOpcode::Polyline)) {
        int n = std::min(dev_batch_n, DL_POLY_POINTS - 1);
        b->count = DL_OPS_PER_BLOCK;
        b->op[0] = DrawOpcode::Polyline;
        b->colour[0] = int8_t(colour);
        b->pen[0] = fwe_dash;
        b->pen[1] = n;
        int32_t* p = dl_points(b);
        for (int i = 0; i <= n; ++i) {
            p[2 * i] = dev_batch[i].x;
            p[2 * i + 1] = dev_batch[i].y;
        }
        join_list = nullptr;
        return;
    }
    bool joining = dl_join_lines && join_was_on && list == join_list && vp->handle == join_vp &&
                   x1 == join_x && y1 == join_y;
    join_was_on = dl_join_lines;
    join_list = list;
    join_vp = vp->handle;
    join_x = x2;
    join_y = y2;
    int i = b->count;
    if (joining) {
        if (i > 0 && b->op[i - 1] == DrawOpcode::LineTo) {
            int32_t* v = b->v[i - 1];
            v[0] = x1;
            v[1] = y1;
            v[2] = x2;
            v[3] = y2;
            b->op[i - 1] = DrawOpcode::LineTo2;
            return;
        }
        op = int(DrawOpcode::LineTo);
        x1 = x2;
        y1 = y2;
    }
    store_op(b, x1, y1, x2, y2, colour, pen, op);
    if (op == int(DrawOpcode::Weight) && vp->buckets) {
        vp->buckets->weight_general += x1;
        vp->buckets->weight_colour = colour;
    }
}

// A text run is stored as op-12 pieces: the first holds y and 12 characters (x in its pen
// word), later ones 16 characters each; a zero byte ends the run, at most 300 characters.
void dl_record_text(int32_t x, int32_t y, const char* text, int n, int colour) {
    if (!dl_recording || !fwe_cur) return;
    n = std::clamp(n, 0, 300);
    int done = 0;
    bool first = true;
    while (true) {
        const void* list = nullptr;
        DisplayBlock* b = dl_block_for(fwe_cur, 0, 0, 0, 0, int(DrawOpcode::TextRun), &list);
        if (!b) return;
        int i = b->count;
        char* bytes = reinterpret_cast<char*>(b->v[i]);
        std::memset(bytes, 0, 16);
        int from = 0;
        if (first) {
            b->v[i][0] = y;
            from = 4;
        }
        int take = std::min(16 - from, n - done);
        std::memcpy(bytes + from, text + done, size_t(take));
        done += take;
        b->pen[i] = first ? x : 0;
        b->colour[i] = int8_t(colour);
        b->op[i] = DrawOpcode::TextRun;
        b->count = uint8_t(i + 1);
        first = false;
        if (from + take < 16) break;  // this piece holds the terminator
    }
    join_list = nullptr;
}

// Shares the source's polyline blocks with the target instead of copying them, when they are
// the run of blocks at the end of the source's list (not its first block) in the colour, and
// the target's list does not already end in a shared run; false when they cannot be shared.
static bool share_polylines(ViewportRecord* src, ViewportRecord* dst, int colour) {
    DisplayBlock *run = nullptr, *before = nullptr, *prev = nullptr;
    for (DisplayBlock* b = src->first; b; prev = b, b = b->next) {
        if (!is_poly_block(b)) {
            if (run) return false;
            continue;
        }
        if (b->colour[0] != int8_t(colour)) return false;
        if (!run) {
            run = b;
            before = prev;
        }
    }
    if (!run || !before || src == dst) return false;
    if (!dst->first) {
        DisplayBlock* head = dl_new_block(0);  // a first block of its own, which dl_clear keeps
        if (!head) return false;
        dst->first = dst->last = head;
    }
    if (!dst->last || dst->last->next || is_shared(dst->last)) return false;
    dst->last->next = run;
    dst->last = src->last;
    for (DisplayBlock* b = run; b; b = b->next) ++b->pen[POLY_SHARES];
    join_list = nullptr;
    return true;
}

void dl_copy_polylines(int32_t source, int32_t target, int colour) {
    ViewportRecord* src = obj_lookup(source);
    fwe_select(target);
    if (!dl_recording || !fwe_cur) return;
    if (share_polylines(src, fwe_cur, colour)) return;
    bool own_batch = !dev_batch;
    if (own_batch) dev_polyline_begin();
    if (!dev_batch) return;
    for (const DisplayBlock* b = src->first; b; b = b->next) {
        if (!is_poly_block(b)) continue;
        const int32_t* p = dl_points(b);
        int n = std::clamp(int(b->pen[1]), 0, DL_POLY_POINTS - 1);
        for (int i = 0; i <= n; ++i) dev_batch[i] = POINT{p[2 * i], p[2 * i + 1]};
        dev_batch_n = n;
        int saved_dash = fwe_dash;
        fwe_dash = b->pen[0];
        dl_record(0, 0, 0, 0, colour, int(DrawOpcode::Polyline));
        fwe_dash = saved_dash;
        dev_batch_n = 0;
    }
    if (own_batch) dev_polyline_end();
}

// ---- replay ----

namespace {
struct PlayState {
    int32_t px = 0, py = 0;
    bool has_pen = false;
    bool quad_pending = false;
    POINT quad[4];
    int quad_fill = -2;
    bool in_text = false;
    char text[301];
    int text_n = 0;
    int32_t text_x = 0, text_y = 0;
};
}  // namespace

static void play_line_to(PlayState& s, int32_t x, int32_t y, int colour) {
    if (s.has_pen) dev_line(s.px, s.py, x, y, colour);
    s.px = x;
    s.py = y;
    s.has_pen = true;
}

static void play_text_piece(PlayState& s, const DisplayBlock* b, int i, int colour) {
    const char* bytes = reinterpret_cast<const char*>(b->v[i]);
    int from = 0;
    if (!s.in_text) {
        s.in_text = true;
        s.text_n = 0;
        s.text_y = b->v[i][0];
        s.text_x = b->pen[i];
        from = 4;
    }
    for (int k = from; k < 16; ++k) {
        if (bytes[k] == 0 || s.text_n >= 300) {
            s.in_text = false;
            if (colour != -2) dev_text_out(s.text, s.text_x, s.text_y, s.text_n);
            return;
        }
        s.text[s.text_n++] = bytes[k];
    }
}

static void play_op(PlayState& s, const DisplayBlock* b, int i, int c) {
    const int32_t* v = b->v[i];
    switch (b->op[i]) {
    case DrawOpcode::Point: dev_dot(v[0], v[1], c); break;
    case DrawOpcode::Line:
        dev_set_dash(b->pen[i]);
        dev_line(v[0], v[1], v[2], v[3], c);
        s.px = v[2];
        s.py = v[3];
        s.has_pen = true;
        break;
    case DrawOpcode::FillRect: dev_fill_rect(v[0], v[1], v[2], v[3], c); break;
    case DrawOpcode::FrameRect:
        dev_set_dash(0);
        dev_frame_rect(v[0], v[1], v[2], v[3], c);
        break;
    case DrawOpcode::Colours: {
        int fg = fwe_map_colour(v[0]);
        int bg = v[1] == -2 ? -2 : fwe_map_colour(v[1]);
        if (v[1] == -2) dev_set_transparent(1);
        dev_set_text_colours(fg, bg);
        break;
    }
    case DrawOpcode::Char: {
        char ch = char(v[2]);
        dev_text_out(&ch, v[0], v[1], 1);
        break;
    }
    case DrawOpcode::Font:
        if (v[0] != 0) dev_select_font(v[0]);
        rtext_size = v[1];
        break;
    case DrawOpcode::Ellipse: dev_ellipse(v[0], v[1], v[2], c, v[3]); break;
    case DrawOpcode::FilledEllipse:
        dev_set_dash(0);
        dev_ellipse_filled(v[0], v[1], v[2], c, v[3]);
        break;
    case DrawOpcode::LineTo: play_line_to(s, v[0], v[1], c); break;
    case DrawOpcode::LineTo2:
        play_line_to(s, v[0], v[1], c);
        play_line_to(s, v[2], v[3], c);
        break;
    case DrawOpcode::PolylineStart:
        if (v[0]) dev_polyline_begin();
        break;
    case DrawOpcode::Weight:
        dev_polyline_flush();
        dev_dash_flush();
        if (!dev_dash_frozen) dev_weight = int8_t(dev_weight + v[0]);
        break;
    case DrawOpcode::Toolbar: tb_draw_buttons(v[0], v[1], v[2], 0); break;
    case DrawOpcode::PointRgb:
        dev_polyline_flush();
        dev_palette[19] = RGB(v[0], v[1], v[2]);
        break;
    case DrawOpcode::Polyline: {
        const int32_t* p = dl_points(b);
        int n = std::clamp(int(b->pen[1]), 0, DL_POLY_POINTS - 1);
        dev_polyline_draw(p, n, c, b->pen[0]);
        break;
    }
    case DrawOpcode::Bevel: tb_draw_bevel(v, 0); break;
    case DrawOpcode::DashShift: dev_dash_shift = v[1]; break;
    case DrawOpcode::RotateHandles: note_draw_rotate_handles(v, c, b->pen[i]); break;
    case DrawOpcode::RotatedFrame:
    case DrawOpcode::RotatedFill: {
        int32_t bbox[4];
        drag_rotated_rect_core(v, c, b->pen[i], 0, bbox, b->op[i] == DrawOpcode::RotatedFill);
        break;
    }
    case DrawOpcode::TextRotation: dev_text_rotation = v[0]; break;
    case DrawOpcode::RotationCentre: drag_centre_on_rect(v); break;
    case DrawOpcode::GridMode: {
        bool recording = dl_recording;
        dl_recording = false;
        dev_grid_mode = v[1] != 0;
        if (dev_grid_mode)
            grid_set_pen_pattern(v[2]);
        else
            dev_set_dash(0);
        dl_recording = recording;
        break;
    }
    case DrawOpcode::UserRgb: dev_set_user_rgb(v[0], v[1], v[2]); break;
    default: break;  // 7, 16, 18, 19: nothing to draw
    }
}

// A replay leaves the caller's line weight and text size as they were: font ops set the text
// size for the ops after them, and code drawing after the replay measures with its own.
void dl_play(const DisplayBlock* first) {
    int saved_weight = dev_weight;
    int saved_text_size = rtext_size;
    PlayState s;
    for (const DisplayBlock* b = first; b && fwe_output && dev_dc; b = b->next) {
        if (b->count > DL_OPS_PER_BLOCK) continue;
        for (int i = 0; i < b->count; ++i) {
            int code = int(b->op[i]);
            if (code > DL_LAST_OPCODE) continue;
            int colour = b->colour[i];
            int c = colour == -2 ? -2 : fwe_map_colour(colour);
            if (b->op[i] == DrawOpcode::QuadHalf) {
                // The halves pair up even when one colour is none, so the other still draws.
                const int32_t* v = b->v[i];
                if (!s.quad_pending) {
                    s.quad[0] = POINT{v[0], v[1]};
                    s.quad[1] = POINT{v[2], v[3]};
                    s.quad_fill = c;
                    s.quad_pending = true;
                } else {
                    s.quad[2] = POINT{v[0], v[1]};
                    s.quad[3] = POINT{v[2], v[3]};
                    s.quad_pending = false;
                    dev_set_dash(0);
                    dev_quad(s.quad, s.quad_fill, c);
                }
                continue;
            }
            if (b->op[i] == DrawOpcode::TextRun) {
                play_text_piece(s, b, i, c);
                continue;
            }
            if (c == -2) {
                // Skipped lines still move the pen, so joined lines after them start right.
                const int32_t* v = b->v[i];
                if (b->op[i] == DrawOpcode::Line || b->op[i] == DrawOpcode::LineTo2) {
                    s.px = v[2];
                    s.py = v[3];
                    s.has_pen = true;
                } else if (b->op[i] == DrawOpcode::LineTo) {
                    s.px = v[0];
                    s.py = v[1];
                    s.has_pen = true;
                }
                continue;
            }
            play_op(s, b, i, c);
            if (b->op[i] == DrawOpcode::Polyline) break;  // a polyline fills its block
        }
    }
    dev_set_dash(0);
    dev_weight = int8_t(saved_weight);
    rtext_size = saved_text_size;
}

// ---- repaint ----

static bool rects_meet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

void draw_set_clip(const int32_t rect[4]) {
    int32_t r[4] = {rect[0], rect[1], rect[2], rect[3]};
    int32_t bottom = dev_box[3];
    if (fwe_device_kind == FWE_DEVICE_SCREEN) bottom -= app_status_height;
    r[0] = std::max(r[0], dev_box[0]);
    r[1] = std::max(r[1], dev_box[1]);
    r[2] = std::min(r[2], dev_box[2]);
    r[3] = std::min(r[3], bottom);
    dev_set_clip_rect(r[0], r[1], r[2], r[3]);
}

void draw_replay_viewport(ViewportRecord* vp, const int32_t rect[4]) {
    dev_set_write_mode(vp->write_mode);
    dev_select_font(vp->font);
    dl_play(vp->first);
    if (BucketGrid* g = vp->buckets) {
        int c0 = dl_bucket_index(g->xcut, rect[0]), c1 = dl_bucket_index(g->xcut, rect[2]);
        int r0 = dl_bucket_index(g->ycut, rect[1]), r1 = dl_bucket_index(g->ycut, rect[3]);
        for (int c = c0; c <= c1; ++c)
            for (int r = r0; r <= r1; ++r) dl_play(g->first[c * 4 + r]);
    }
    dev_polyline_end();
}

void draw_repaint_tree(ViewportRecord* first, const int32_t rect[4]) {
    for (ViewportRecord* v = first; v; v = v->next) {
        if (!v->visible) continue;
        if (rects_meet(rect, v->box)) {
            int32_t clip[4];
            rect_intersect(clip, rect, v->box);
            draw_set_clip(clip);
            draw_replay_viewport(v, clip);
        }
        // A child is drawn right after its parent, before the parent's later siblings.
        if (v->child) draw_repaint_tree(v->child, rect);
    }
}

void draw_repaint_rect(ViewportRecord* vp, const int32_t rect[4]) {
    dev_begin();
    if (vp->visible && fwe_output && rects_meet(rect, vp->box)) {
        int32_t clip[4];
        rect_intersect(clip, rect, dev_box);
        rect_intersect(clip, clip, vp->box);
        draw_set_clip(clip);
        draw_replay_viewport(vp, clip);
        if (fwe_redraw_children && vp->child) draw_repaint_tree(vp->child, clip);
        fwe_clip_to_current(fwe_clip_to_viewport ? 1 : 0);
    }
    dev_end();
}

void dl_reset() {
    dl_state = DisplayListState{};
}
