// The device layer: sessions on the current DC, cached pens, brushes and text state, polyline
// batches, the software dash walk, small-circle blits, clip regions and text. The rules that
// differ between the screen, printers and metafiles live here and nowhere else.
#include "plot/kernel/device.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plot/graph/grid.h"
#include "plot/graph/lines.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_messages.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/resources/bitmaps.h"
#include "plot/shell/drag.h"
#include "plot/shell/editor.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/prefs.h"
#include "plot/shell/startup.h"

// A mask's position modulo 4 picks its system pen style in dev_dash_pen_style. Several masks
// appear twice; the search stops at the first, so the order of the entries matters.
const uint16_t dev_dash_table[DEV_DASH_TABLE] = {0xCFCF, 0x3333, 0xF99F, 0x333F, 0x0333,
                                                 0x3FFF, 0x033F, 0x3333, 0xF99F, 0xCFCF,
                                                 0x333F, 0x0333, 0x3FFF, 0x033F};

// The live palette holds its colours from the start: the program draws and prints with it
// without ever calling dev_reset (which only puts them back).
#define DEV_PALETTE_COLOURS { \
    RGB(255, 255, 255), RGB(0, 0, 255),     RGB(127, 127, 0),   RGB(255, 102, 0), \
    RGB(127, 0, 127),   RGB(40, 40, 100),   RGB(0, 127, 127),   RGB(127, 127, 127), \
    RGB(127, 0, 0),     RGB(0, 127, 0),     RGB(0, 255, 0),     RGB(0, 255, 255), \
    RGB(255, 0, 0),     RGB(255, 0, 255),   RGB(255, 255, 0),   RGB(0, 0, 0), \
    RGB(192, 192, 192), RGB(194, 192, 194), RGB(0, 64, 128),    RGB(0, 0, 0), \
    RGB(255, 255, 255), RGB(192, 192, 192), RGB(0, 0, 0),       RGB(0, 0, 0), \
    RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0)}
// The untouched copy that dev_reset restores from. Both arrays expand the same macro, so they
// cannot drift apart.
const COLORREF dev_palette_initial[DEV_PALETTE] = DEV_PALETTE_COLOURS;
// Entry 24 is overwritten by dev_set_user_rgb. dev_pen and dev_brush treat entries 19 and 24 as
// changeable and never reuse a cached object for them.
COLORREF dev_palette[DEV_PALETTE] = DEV_PALETTE_COLOURS;
#undef DEV_PALETTE_COLOURS

namespace {
// The device layer's state between calls; dev_reset assigns a fresh value.
struct DeviceState {
    // Null while no session is open. The primitives that need a DC go through dev_ensure_dc, which
    // opens one.
    HDC dc = nullptr;
    HDC measure_dc = nullptr;
    // Open begins on the current DC. The DC's objects are given back only when this falls to 0.
    int nesting = 0;
    // Line width in pixels. dev_pen raises values below 1 to 1 and doubles the width on a
    // metafile.
    int8_t weight = 1;
    bool output_metafile = false;
    // Left, top, right, bottom, with all four edges inside the box.
    int32_t clip_box[4] = {0, 0, 0, 0};
    int32_t box[4] = {0, 0, 0, 0};
    int screen_scale = 0;
    int hit_tolerance = 5;
    int text_rotation = 0;

    // The 16-bit pattern, lowest bit first; 0 means a solid line, and dev_set_dash turns 0xFFFF
    // into 0.
    int dash_mask = 0;
    // The walk's place in the pattern: the mask bit for the current pixel. After dash_top it goes
    // back to 1, and dash_count counts the pixels already spent on it.
    int dash_bit = 1;
    int dash_top = 0x8000;
    int dash_step = 2;
    int dash_count = 0;
    bool dash_soft = false;
    bool dash_frozen = false;
    bool keep_phase = false;
    // Used once: the next change of dash mask turns a value from 1 to 15 into dash_top and clears
    // it.
    int dash_shift = 0;
    bool grid_mode = false;
    bool null_pen = false;
    bool bk_frozen = false;

    POINT* batch = nullptr;
    // Counts segments, not points: the batch holds points 0 to batch_n, one more than this.
    int batch_n = 0;
    int batch_colour = 0;
    int batch_mask = 0;
    HDC main_dc = nullptr;
    bool acquired = false;
    int nesting_over = 0;  // begins past the nesting limit, so their ends match
    bool scale_known = false;
    int write_mode = 0;
    HPEN pen_obj = nullptr;  // the pen made and selected here
    HBRUSH brush_obj = nullptr;  // the brush made and selected here
    HGDIOBJ own_pen = nullptr;  // what the DC held before
    HGDIOBJ own_brush = nullptr;
    // The colour, mask, weight and style of the selected pen. dev_pen skips making a new one when
    // all four match.
    int pen_colour = DEV_CACHE_INVALID;
    int pen_mask = 0;
    int pen_weight = DEV_CACHE_INVALID;
    int pen_style = -1;
    int brush_colour = DEV_CACHE_INVALID;
    int text_fg = DEV_CACHE_INVALID;
    int text_bg = DEV_CACHE_INVALID;
    int want_fg = 15;
    int want_bg = 0;
    int bk_mode = DEV_CACHE_INVALID;
    int32_t font = 0;
    int32_t limit[4]{};
    bool limit_on = false;

    // Small-circle cache: a DC holding a mask bitmap and one holding a colour bitmap (each
    // selected for good, so a circle is two blits), and the key of what they hold.
    HDC marker_dc = nullptr;
    HDC marker_colour_dc = nullptr;
    HBITMAP marker_mask = nullptr;
    HBITMAP marker_colour = nullptr;
    int marker_r = 0;
    int marker_c = 0;
    int marker_aspect = 0;
    // 1 for a disc, 0 for an outline. 255 matches neither, so the next small circle repaints the
    // bitmaps.
    int marker_filled = 255;

    // Software dash walk: end of the last dashed line and the pending run of up to 10 points.
    int32_t dash_end_x = 0;
    int32_t dash_end_y = 0;
    bool dash_end_valid = false;
    POINT run[10]{};
    int run_n = 0;
    bool run_open = false;
    bool batch_started = false;  // the batch holds its start point
} dev_state;
}  // namespace

// These references are bound once to the fields of dev_state. dev_reset assigns into that same
// object instead of replacing it, so they stay valid.
HDC& dev_dc = dev_state.dc;
HDC& dev_measure_dc = dev_state.measure_dc;
int& dev_nesting = dev_state.nesting;
int8_t& dev_weight = dev_state.weight;
bool& dev_output_metafile = dev_state.output_metafile;
int32_t (&dev_clip_box)[4] = dev_state.clip_box;
int32_t (&dev_box)[4] = dev_state.box;
int& dev_screen_scale = dev_state.screen_scale;
int& dev_hit_tolerance = dev_state.hit_tolerance;
int& dev_text_rotation = dev_state.text_rotation;

int& dev_dash_mask = dev_state.dash_mask;
int& dev_dash_bit = dev_state.dash_bit;
int& dev_dash_top = dev_state.dash_top;
int& dev_dash_step = dev_state.dash_step;
int& dev_dash_count = dev_state.dash_count;
bool& dev_dash_soft = dev_state.dash_soft;
bool& dev_dash_frozen = dev_state.dash_frozen;
bool& dev_keep_phase = dev_state.keep_phase;
int& dev_dash_shift = dev_state.dash_shift;
bool& dev_grid_mode = dev_state.grid_mode;
bool& dev_null_pen = dev_state.null_pen;
bool& dev_bk_frozen = dev_state.bk_frozen;

POINT*& dev_batch = dev_state.batch;
int& dev_batch_n = dev_state.batch_n;
int& dev_batch_colour = dev_state.batch_colour;
int& dev_batch_mask = dev_state.batch_mask;

// Session state private to the layer.
static HDC& dev_main_dc = dev_state.main_dc;
static bool& dev_acquired = dev_state.acquired;
static int& dev_nesting_over = dev_state.nesting_over;
static bool& dev_scale_known = dev_state.scale_known;
static int& dev_write_mode = dev_state.write_mode;
static HPEN& dev_pen_obj = dev_state.pen_obj;
static HBRUSH& dev_brush_obj = dev_state.brush_obj;
static HGDIOBJ& dev_own_pen = dev_state.own_pen;
static HGDIOBJ& dev_own_brush = dev_state.own_brush;
static int& dev_pen_colour = dev_state.pen_colour;
static int& dev_pen_mask = dev_state.pen_mask;
static int& dev_pen_weight = dev_state.pen_weight;
static int& dev_pen_style = dev_state.pen_style;
static int& dev_brush_colour = dev_state.brush_colour;
static int& dev_text_fg = dev_state.text_fg;
static int& dev_text_bg = dev_state.text_bg;
static int& dev_want_fg = dev_state.want_fg;
static int& dev_want_bg = dev_state.want_bg;
static int& dev_bk_mode = dev_state.bk_mode;
static int32_t& dev_font = dev_state.font;
static int32_t (&dev_limit)[4] = dev_state.limit;
static bool& dev_limit_on = dev_state.limit_on;

static HDC& dev_marker_dc = dev_state.marker_dc;
static HDC& dev_marker_colour_dc = dev_state.marker_colour_dc;
static HBITMAP& dev_marker_mask = dev_state.marker_mask;
static HBITMAP& dev_marker_colour = dev_state.marker_colour;
static int& dev_marker_r = dev_state.marker_r;
static int& dev_marker_c = dev_state.marker_c;
static int& dev_marker_aspect = dev_state.marker_aspect;
static int& dev_marker_filled = dev_state.marker_filled;

static int32_t& dev_dash_end_x = dev_state.dash_end_x;
static int32_t& dev_dash_end_y = dev_state.dash_end_y;
static bool& dev_dash_end_valid = dev_state.dash_end_valid;
static POINT (&dev_run)[10] = dev_state.run;
static int& dev_run_n = dev_state.run_n;
static bool& dev_run_open = dev_state.run_open;
static bool& dev_batch_started = dev_state.batch_started;

// Finds the nearest system style for a mask. 0x3333 is first found at index 1 and gives PS_DASH +
// 1, which is PS_DOT; 0x0333 at index 4 gives PS_DASH again. Masks not in the table are drawn
// solid.
int dev_dash_pen_style(int mask) {
    mask &= 0xFFFF;
    if (mask == 0 || mask == 0xFFFF) return PS_SOLID;
    for (int i = 0; i < DEV_DASH_TABLE; ++i)
        if (dev_dash_table[i] == mask) return PS_DASH + i % 4;
    return PS_SOLID;
}

// Guards each index into dev_palette that comes from a caller's colour number.
static bool dev_valid_colour(int c) { return c >= 0 && c < DEV_PALETTE; }

// Compares bounding boxes in either corner order, and touching counts: with a clip box from 0 to
// 100, a span 100 to 150 meets it and 101 to 150 does not. A slanted line may pass although it
// misses the box, so this only rejects early.
static bool box_meets_clip(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    return l <= dev_clip_box[2] && dev_clip_box[0] <= r && t <= dev_clip_box[3] &&
           dev_clip_box[1] <= b;
}

// The graph handed to the clipper, or null when no provider is installed.
static GraphRecord* dev_current_graph() {
    return draw_clip_graphs.current ? draw_clip_graphs.current() : nullptr;
}

// Metafiles and clip regions: exported metafiles carry none, the preview's in-memory one does.
static bool dev_metafile_export() { return dev_output_metafile && print_output_kind != PRINT_TO_PAGE_VIEW; }

// ---- sessions ----

static void dev_free_marker_dc() {
    // The DCs go first, so that their bitmaps are no longer selected anywhere.
    if (dev_marker_dc) DeleteDC(dev_marker_dc);
    if (dev_marker_colour_dc) DeleteDC(dev_marker_colour_dc);
    if (dev_marker_mask) DeleteObject(dev_marker_mask);
    if (dev_marker_colour) DeleteObject(dev_marker_colour);
    dev_marker_dc = dev_marker_colour_dc = nullptr;
    dev_marker_mask = dev_marker_colour = nullptr;
    // The key must not outlive the bitmaps it describes.
    dev_marker_filled = 255;
}

// Makes all four objects or keeps none. A null dev_marker_dc afterwards sends small circles down
// the general path of dev_ellipse_impl.
static void dev_make_marker_dc() {
    dev_marker_dc = CreateCompatibleDC(dev_dc);
    dev_marker_colour_dc = CreateCompatibleDC(dev_dc);
    // 20 pixels hold a circle of radius 10, the largest one cached. The bitmaps are made for
    // dev_dc because a new memory DC starts with a monochrome bitmap and would give monochrome
    // ones.
    dev_marker_mask = CreateCompatibleBitmap(dev_dc, 20, 20);
    dev_marker_colour = CreateCompatibleBitmap(dev_dc, 20, 20);
    dev_marker_filled = 255;
    if (!dev_marker_dc || !dev_marker_colour_dc || !dev_marker_mask || !dev_marker_colour) {
        dev_free_marker_dc();
        return;
    }
    SelectObject(dev_marker_dc, dev_marker_mask);
    SelectObject(dev_marker_colour_dc, dev_marker_colour);
}

// Must run after each change of dev_dc: pen widths, dash steps and the choice between clip regions
// and cutting by hand all depend on the result.
static void dev_note_dc_kind() {
    dev_output_metafile = dev_dc && GetDeviceCaps(dev_dc, TECHNOLOGY) == DT_METAFILE;
}

// Opens a session or nests in the current one. With save, the running session is set aside and a
// separate one starts on dc, to be closed by dev_end_dc with the same save. Returns null when no
// DC could be had.
HDC dev_begin_dc(HDC dc, HWND window, DeviceStateSave* save, const int32_t* frame, int new_frame) {
    if (save) {
        save->new_frame = new_frame;
        dev_push_state(dc, save, frame);
        // Only after dev_push_state, which has stored the outer session's count in save.
        dev_nesting = 0;
        dev_nesting_over = 0;
        dev_acquired = false;
        dev_marker_dc = dev_marker_colour_dc = nullptr;
        dev_own_pen = dev_own_brush = nullptr;
    }
    if (dev_nesting < DEV_MAX_NESTING)
        ++dev_nesting;
    else
        ++dev_nesting_over;
    // Code outside this layer may have changed the DC since the last call, so nothing remembered
    // about it is relied on. The next pen or brush is made anew.
    dev_invalidate_caches();
    bool fresh = false;
    // A nested begin skips this, and so does one with save and a DC, since dev_push_state has
    // already installed that DC.
    if (!dev_dc) {
        dev_font = 0;
        if (dc) {
            dev_dc = dc;
        } else {
            // Only a DC fetched here is marked as acquired, so dev_end_dc never releases one that
            // the caller passed in.
            dev_dc = GetDC(window);
            dev_acquired = dev_dc != nullptr;
            if (window && window == app_main_window) dev_main_dc = dev_dc;
        }
        dev_measure_dc = dev_dc;
        fresh = dev_dc != nullptr;
        dev_note_dc_kind();
    }
    if (!dev_dc) {
        // No DC to be had (no window yet): this begin opened nothing, so no end must close it.
        if (dev_nesting_over > 0)
            --dev_nesting_over;
        else
            --dev_nesting;
        return nullptr;
    }
    // Worked out once, from the first DC opened. With 1080 rows on 300 mm the scale is 22 * 1080 /
    // 300 = 79, and the tolerance is 5 * 79 / 67 + 0.5, cut to 6; it never falls below 5.
    if (!dev_scale_known) {
        dev_scale_known = true;
        int size = GetDeviceCaps(dev_dc, VERTSIZE);
        if (size > 0) {
            dev_screen_scale = 22 * GetDeviceCaps(dev_dc, VERTRES) / size;
            dev_hit_tolerance = std::max(5, int(5.0 * dev_screen_scale / 67.0 + 0.5));
        }
    }
    if (fresh || save) {
        // Selecting a first pen and brush also captures the ones the DC came with, which
        // dev_release_objects puts back.
        dev_pen(0);
        dev_brush(0);
        // With TA_UPDATECP text starts at the DC's current position, which is why dev_text_out
        // moves there first.
        SetTextAlign(dev_dc, TA_BASELINE | TA_UPDATECP);
        if (!dev_output_metafile && !dev_marker_dc &&
            GetDeviceCaps(dev_dc, TECHNOLOGY) == DT_RASDISPLAY)
            dev_make_marker_dc();
    }
    return dev_dc;
}

// The DC's own pen and brush are selected back before ours are deleted, because GDI objects must
// not be deleted while selected.
static void dev_release_objects() {
    if (dev_own_pen) SelectObject(dev_dc, dev_own_pen);
    if (dev_own_brush) SelectObject(dev_dc, dev_own_brush);
    if (dev_pen_obj) DeleteObject(dev_pen_obj);
    if (dev_brush_obj) DeleteObject(dev_brush_obj);
    dev_pen_obj = nullptr;
    dev_brush_obj = nullptr;
    dev_own_pen = dev_own_brush = nullptr;
    dev_invalidate_caches();
}

void dev_end_dc(HWND window, DeviceStateSave* save) {
    // An end without a begin is ignored.
    if (dev_nesting == 0) return;
    // Ending a saved session closes it at once, however many begins are still open inside it.
    if (save) {
        dev_nesting = 0;
        dev_nesting_over = 0;
    } else if (dev_nesting_over > 0) {
        --dev_nesting_over;
    } else {
        --dev_nesting;
    }
    // Each end, nested ones too, draws what is still queued while the DC is at hand.
    dev_polyline_flush();
    dev_dash_flush();
    if (dev_nesting > 0) return;
    dev_release_objects();
    dev_free_marker_dc();
    // The outer session comes back with its own DC and counts, so the closing steps below must not
    // run on it.
    if (save) {
        dev_pop_state(save);
        return;
    }
    if (dev_acquired) ReleaseDC(window, dev_dc);
    if (dev_dc == dev_main_dc) dev_main_dc = nullptr;
    dev_acquired = false;
    dev_dc = dev_measure_dc = nullptr;
}

HDC dev_begin() { return dev_begin_dc(nullptr, app_main_window, nullptr, nullptr, 0); }
void dev_end() { dev_end_dc(app_main_window, nullptr); }

// A begin made here has no matching end in this function: the session stays open for the calls
// that follow.
bool dev_ensure_dc() {
    if (!dev_dc) dev_begin();
    return dev_dc != nullptr;
}

// The outer session keeps the DC open, so begins and ends inside the redraw only change the
// nesting count.
void dev_redraw_window() {
    dev_begin();
    fwe_redraw_all();
    dev_end();
}

// Stores the running session in s and installs dc with nothing selected or cached. s->new_frame
// must be set beforehand, since it decides whether frame replaces the device and clip boxes.
void dev_push_state(HDC dc, DeviceStateSave* s, const int32_t* frame) {
    // Queued points and dashes belong to the old DC, so they are drawn before it is set aside.
    dev_polyline_flush();
    dev_dash_flush();
    s->batch = dev_batch;
    s->batch_n = dev_batch_n;
    // The outer batch now belongs to s. The inner session has none until it calls
    // dev_polyline_begin.
    dev_batch = nullptr;
    dev_batch_n = 0;
    std::memcpy(s->clip_box, dev_clip_box, sizeof s->clip_box);
    std::memcpy(s->dev_box, dev_box, sizeof s->dev_box);
    if (s->new_frame && frame) {
        std::memcpy(dev_box, frame, sizeof dev_box);
        std::memcpy(dev_clip_box, frame, sizeof dev_clip_box);
    }
    s->dc = dev_dc;
    s->measure_dc = dev_measure_dc;
    s->pen = dev_pen_obj;
    s->brush = dev_brush_obj;
    s->own_pen = dev_own_pen;
    s->own_brush = dev_own_brush;
    s->acquired = dev_acquired;
    s->nesting = dev_nesting;
    s->main_dc = dev_main_dc;
    s->metafile = dev_output_metafile;
    s->displaced_pen = s->displaced_brush = nullptr;
    s->viewport = fwe_current();
    s->visible = fwe_cur ? fwe_cur->visible : 0;
    s->clip_state = 0;
    // Marker bitmaps stay with the session they belong to.
    s->marker_dc = dev_marker_dc;
    s->marker_colour_dc = dev_marker_colour_dc;
    s->marker_mask = dev_marker_mask;
    s->marker_colour = dev_marker_colour;
    // Cleared so that the inner session cannot delete or paint over the outer one's bitmaps.
    dev_marker_dc = dev_marker_colour_dc = nullptr;
    dev_marker_mask = dev_marker_colour = nullptr;
    dev_pen_obj = nullptr;
    dev_brush_obj = nullptr;
    dev_own_pen = dev_own_brush = nullptr;
    dev_font = 0;
    dev_dc = dev_measure_dc = dc;
    dev_note_dc_kind();
    dev_invalidate_caches();
    if (!dev_output_metafile) {
        // 0 means the viewport clipping switch was left alone, 1 that it was off and 2 that it was
        // on. dev_pop_state restores it only when this is not 0.
        s->clip_state = fwe_clip_to_viewport ? 2 : 1;
        fwe_clip_to_viewport = false;
    }
    // The current viewport counts as visible during the inner session; dev_pop_state puts the
    // stored value back.
    if (fwe_cur) fwe_cur->visible = 1;
}

void dev_pop_state(DeviceStateSave* s) {
    // These two clean up the inner session, so they must run while dev_dc is still its DC.
    dev_release_objects();
    dev_free_marker_dc();
    // Frees the inner batch; done after the next line, it would free the outer one instead.
    dev_polyline_end();
    dev_batch = s->batch;
    dev_batch_n = s->batch_n;
    std::memcpy(dev_box, s->dev_box, sizeof dev_box);
    dev_dc = s->dc;
    dev_measure_dc = s->measure_dc;
    dev_marker_dc = s->marker_dc;
    dev_marker_colour_dc = s->marker_colour_dc;
    dev_marker_mask = s->marker_mask;
    dev_marker_colour = s->marker_colour;
    // The remembered key may describe the inner session's circles, not what the outer bitmaps
    // hold.
    dev_marker_filled = 255;
    dev_pen_obj = s->pen;
    dev_brush_obj = s->brush;
    dev_own_pen = s->own_pen;
    dev_own_brush = s->own_brush;
    dev_acquired = s->acquired;
    dev_nesting = s->nesting;
    dev_main_dc = s->main_dc;
    dev_output_metafile = s->metafile;
    dev_invalidate_caches();  // the next pen and brush are made afresh for the old DC
    dev_font = 0;
    if (s->clip_state) fwe_clip_to_viewport = s->clip_state == 2;
    if (dev_dc)
        dev_set_clip_rect(s->clip_box[0], s->clip_box[1], s->clip_box[2], s->clip_box[3]);
    // The viewport may have been deleted meanwhile, so it is looked up again by handle instead of
    // through a kept pointer.
    if (s->viewport >= 0 && obj_exists(s->viewport)) obj_lookup(s->viewport)->visible = uint8_t(s->visible);
}

// ---- attributes ----

HGDIOBJ dev_pen(int colour) {
    // Null comes back for a bad colour, a missing DC, an unchanged pen or a failed creation.
    if (!dev_valid_colour(colour) || !dev_dc) return nullptr;
    // With software dashes the pen itself is solid, because dev_dash_line makes the gaps by
    // leaving pixels out.
    int mask = dev_dash_soft ? 0 : dev_dash_mask;
    int style = dev_null_pen ? PS_NULL : dev_dash_pen_style(mask);
    // The palette entry behind these two numbers can change while the number stays the same, so an
    // equal number does not prove an equal colour.
    bool variable = colour == 19 || colour == 24;
    if (!variable && dev_pen_obj && colour == dev_pen_colour && mask == dev_pen_mask &&
        dev_weight == dev_pen_weight && style == dev_pen_style)
        return nullptr;
    int width = dev_weight < 1 ? 1 : dev_weight;
    if (dev_output_metafile) width *= 2;
    HPEN pen = CreatePen(style, width, dev_palette[colour]);
    if (!pen) return nullptr;  // the previous pen stays selected
    // The new pen goes in before the old one is deleted, since a selected pen must not be deleted.
    HGDIOBJ displaced = SelectObject(dev_dc, pen);
    // The first pen displaces the DC's own, which is kept for the end of the session; later ones
    // displace a pen made here, which is deleted.
    if (dev_pen_obj)
        DeleteObject(dev_pen_obj);
    else
        dev_own_pen = displaced;
    dev_pen_obj = pen;
    dev_pen_colour = colour;
    dev_pen_mask = mask;
    dev_pen_weight = dev_weight;
    dev_pen_style = style;
    return displaced;
}

// Follows the same rules as dev_pen, with the colour as the whole key.
HGDIOBJ dev_brush(int colour) {
    if (!dev_valid_colour(colour) || !dev_dc) return nullptr;
    bool variable = colour == 19 || colour == 24;
    if (!variable && dev_brush_obj && colour == dev_brush_colour) return nullptr;
    HBRUSH brush = CreateSolidBrush(dev_palette[colour]);
    if (!brush) return nullptr;
    HGDIOBJ displaced = SelectObject(dev_dc, brush);
    if (dev_brush_obj)
        DeleteObject(dev_brush_obj);
    else
        dev_own_brush = displaced;
    dev_brush_obj = brush;
    dev_brush_colour = colour;
    return displaced;
}

// Selects a solid pen of the colour without touching the dash state.
static void dev_solid_pen(int colour) {
    // The mask is changed directly because dev_set_dash would flush and could restart the pattern.
    // dev_null_pen still wins over the solid style, which dev_fill_rect uses for colour 24.
    int mask = dev_dash_mask;
    dev_dash_mask = 0;
    dev_pen(colour);
    dev_dash_mask = mask;
}

// Sets the pattern and derives the pixels per bit and whether dashes are drawn in software. An
// unchanged mask returns early, so weight, grid mode and dash shift must be set before the mask
// for them to count.
void dev_set_dash(int mask) {
    mask &= 0xFFFF;
    if (mask == 0xFFFF) mask = 0;
    if (mask == dev_dash_mask || dev_dash_frozen) return;
    // Lines already queued must be drawn with the old pattern.
    dev_polyline_flush();
    dev_dash_flush();
    // With keep_phase the new pattern goes on from the current bit instead of starting at its
    // first.
    if (!dev_keep_phase) {
        dev_dash_bit = 1;
        dev_dash_count = 0;
    }
    dev_dash_mask = mask;
    bool plus_one = page_rendering ? !(dev_grid_mode && grid_print_pref)
                                   : (!dev_grid_mode && dev_dash_shift == 0);
    // At weight 1 with no extra step, outside grid mode on the screen with no shift, this gives 2
    // pixels per mask bit.
    int step = dev_weight + arrow_dash_extra_step + (plus_one ? 1 : 0);
    if (page_rendering) {
        // Fine printers get longer dashes: a step of 2 becomes 4 at 600 dots per inch, and a
        // pref_dash_length of 1.5 then makes it 6.
        if (dev_dc && std::max(GetDeviceCaps(dev_dc, LOGPIXELSX), GetDeviceCaps(dev_dc, LOGPIXELSY)) > 500)
            step *= 2;
        if (dev_output_metafile) step *= 2;
        step = int(float(step) * pref_dash_length);
    }
    // A small length factor can round the step down to 0; at least one pixel per bit is kept.
    dev_dash_step = std::max(1, step);
    // System pens draw dashes only at width 1, so heavier lines outside grid mode need the
    // software walk.
    if (dev_grid_mode)
        dev_dash_soft = mask && (grid_line_setting > 2 || page_rendering);
    else
        dev_dash_soft = mask && (dev_weight > 1 || print_dashes || page_rendering ||
                                 dev_dash_shift != 0 || pref_drawn_dashes);
    // Shortens the pattern: a shift of 8 makes bit 8 the last one, so the pattern repeats after 9
    // bits instead of 16.
    if (dev_dash_shift > 0 && dev_dash_shift < 16) {
        dev_dash_top = 1 << dev_dash_shift;
        dev_dash_shift = 0;
    } else {
        dev_dash_top = 0x8000;
        dev_dash_shift = 0;
    }
    // In opaque mode a system dash pen would fill its gaps with the background colour.
    dev_set_transparent(mask ? 1 : 0);
}

void dev_set_line_weight(int weight) {
    // Queued segments do not store their weight, so they must be drawn before it changes.
    dev_polyline_flush();
    dev_dash_flush();
    dev_weight = int8_t(weight);
}

void dev_set_write_mode(int mode) {
    dev_polyline_flush();
    dev_dash_flush();
    // Remembered as well as sent to the DC, because dev_ellipse_impl must avoid its bitmaps in XOR
    // mode.
    dev_write_mode = mode;
    if (dev_dc) SetROP2(dev_dc, mode == 3 ? R2_XORPEN : R2_COPYPEN);
}

// Only notes the wish; dev_text_out applies it to whatever DC is current by then.
void dev_set_text_colours(int fg, int bg) {
    dev_want_fg = fg;
    dev_want_bg = bg;
}

void dev_apply_text_colours(int fg, int bg) {
    if (!dev_dc) return;
    if (fg != dev_text_fg && dev_valid_colour(fg)) {
        SetTextColor(dev_dc, dev_palette[fg]);
        dev_text_fg = fg;
    }
    // -2 stands for no background: the mode becomes transparent and the background colour is left
    // as it is.
    if (bg == -2) {
        dev_set_transparent(1);
    } else if (bg != dev_text_bg && dev_valid_colour(bg)) {
        SetBkColor(dev_dc, dev_palette[bg]);
        dev_text_bg = bg;
    }
}

void dev_set_transparent(int flag) {
    // While frozen, requests are dropped, not kept for later.
    if (dev_bk_frozen || !dev_dc) return;
    int mode = flag ? TRANSPARENT : OPAQUE;
    if (mode == dev_bk_mode) return;
    SetBkMode(dev_dc, mode);
    dev_bk_mode = mode;
}

void dev_select_font(int32_t handle) {
    // Handle 0 changes nothing, and -1 selects the system font.
    if (handle == 0 || !dev_dc) return;
    if (fwe_device_kind == FWE_DEVICE_PRINT && !dev_output_metafile) return;
    HGDIOBJ font = nullptr;
    if (handle == -1) {
        font = GetStockObject(SYSTEM_FONT);
    } else {
        font = font_handle_object(handle);
        // An unknown handle leaves the current font in place and is only traced.
        if (!font) {
            trace_printf("sf,nond");
            return;
        }
    }
    SelectObject(dev_dc, font);
    // Widths are taken from the measuring DC, so it needs the same font as the drawing DC.
    if (dev_measure_dc && dev_measure_dc != dev_dc) SelectObject(dev_measure_dc, font);
    dev_font = handle;
    SetTextAlign(dev_dc, TA_BASELINE | TA_UPDATECP);
}

// Takes effect at the next dev_pen or dev_brush with colour 24, since neither caches that number.
void dev_set_user_rgb(int r, int g, int b) { dev_palette[24] = RGB(r, g, b); }

// Forgets only what is known about the DC's attributes. The pen and brush made here stay selected
// and owned, and the next dev_pen or dev_brush replaces and deletes them.
void dev_invalidate_caches() {
    dev_pen_colour = dev_pen_weight = DEV_CACHE_INVALID;
    dev_pen_mask = 0;
    dev_pen_style = -1;
    dev_brush_colour = DEV_CACHE_INVALID;
    dev_text_fg = dev_text_bg = DEV_CACHE_INVALID;
    dev_bk_mode = DEV_CACHE_INVALID;
}

// ---- clipping ----

void dev_set_device_box(const int32_t box[4]) {
    // Changes only the stored boxes; the DC's clip region stays as it is until dev_set_clip_rect.
    std::memcpy(dev_box, box, sizeof dev_box);
    std::memcpy(dev_clip_box, box, sizeof dev_clip_box);
}

// Stores the clip box and, where the DC may have one, selects a matching clip region. The box is
// stored even without a DC, because the primitives test against it.
void dev_set_clip_rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    dev_polyline_flush();
    dev_dash_flush();
    dev_clip_box[0] = l;
    dev_clip_box[1] = t;
    dev_clip_box[2] = r;
    dev_clip_box[3] = b;
    // Exported metafiles get no clip regions: the primitives cut themselves to the clip box.
    if (!dev_dc || dev_metafile_export()) return;
    int w = dev_weight;
    // The clip box includes its right and bottom edges while a region leaves them out, hence the +
    // 1: columns 10 to 50 become 10 to 51.
    int32_t rg[4] = {l, t, r + 1, b + 1};
    if (w >= 2) {
        rg[1] = t - w / 2;
        rg[2] = r + w / 2;
    }
    if (dev_limit_on) {
        rect_intersect(rg, rg, dev_limit);
    } else if (page_rendering) {
        // Clip regions are given in device units, which the DC's own origin does not shift, so the
        // page origin is added here.
        rg[0] += print_origin[0];
        rg[2] += print_origin[0];
        rg[1] += print_origin[1];
        rg[3] += print_origin[1];
        if (print_output_kind == PRINT_TO_PAGE_VIEW) rect_intersect(rg, rg, dev_box);
    }
    // An intersection with nothing in common can come out reversed; it is collapsed to an empty
    // region, which hides everything.
    if (rg[2] < rg[0]) rg[2] = rg[0];
    if (rg[3] < rg[1]) rg[3] = rg[1];
    // A region holding the whole device box clips nothing the program draws; without one the
    // raster needs no per-pixel region test (full repaints run at the speed of plain drawing).
    if (!dev_limit_on && !page_rendering && rg[0] <= dev_box[0] && rg[1] <= dev_box[1] &&
        rg[2] >= dev_box[2] && rg[3] >= dev_box[3]) {
        SelectClipRgn(dev_dc, nullptr);
        return;
    }
    HRGN rgn = CreateRectRgn(rg[0], rg[1], rg[2], rg[3]);
    if (!rgn) return;
    // The DC keeps a copy of the region, so the handle can be deleted at once.
    SelectClipRgn(dev_dc, rgn);
    DeleteObject(rgn);
}

// The limit is widened as the clip region is, in a copy: the caller's rectangle stays as it was.
void dev_set_clip_limit(const int32_t* rect) {
    // Null lifts the limit. Either way the DC's region changes only at the next dev_set_clip_rect.
    if (!rect) {
        dev_limit_on = false;
        return;
    }
    int w = dev_weight;
    dev_limit[0] = rect[0];
    dev_limit[1] = rect[1];
    dev_limit[2] = rect[2] + 1;
    dev_limit[3] = rect[3] + 1;
    if (w > 1) {
        dev_limit[1] = rect[1] - w / 2;
        dev_limit[2] = rect[2] + w / 2;
    }
    dev_limit_on = true;
}

// ---- software dashes ----

void dev_dash_flush() {
    // Draws the pending run, if there is one, as joined pieces with the pen now selected. It must
    // therefore run before the pen, weight or DC changes.
    if (!dev_run_open) return;
    // The run is closed before anything is drawn, and it is dropped when there is no DC.
    dev_run_open = false;
    int n = dev_run_n;
    dev_run_n = 0;
    if (n < 2 || !dev_dc) return;
    bool clip = dev_output_metafile && page_rendering;
    if (n == 2 && dev_run[0].x == dev_run[1].x && dev_run[0].y == dev_run[1].y) {
        // A run of one pixel becomes a one-pixel diagonal so that it shows.
        POINT p = dev_run[0];
        if (clip)
            draw_clip_segment(p.x, p.y, p.x + 1, p.y + 1, dev_current_graph());
        else {
            MoveToEx(dev_dc, p.x, p.y, nullptr);
            LineTo(dev_dc, p.x + 1, p.y + 1);
        }
        return;
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (clip) {
            draw_clip_segment(dev_run[i].x, dev_run[i].y, dev_run[i + 1].x, dev_run[i + 1].y,
                              dev_current_graph());
        } else {
            // LineTo goes on from where the last piece ended, so only the first one needs a move.
            if (i == 0) MoveToEx(dev_dc, dev_run[0].x, dev_run[0].y, nullptr);
            LineTo(dev_dc, dev_run[i + 1].x, dev_run[i + 1].y);
        }
    }
}

// Takes one pixel of the walk. A set bit opens a run or moves its end; a clear bit draws the run.
// With mask 0x3333 and step 2, bits 0 and 1 give four drawn pixels and bits 2 and 3 a gap of four.
static void dev_dash_pixel(int32_t x, int32_t y, int step) {
    if (dev_dash_mask & dev_dash_bit) {
        if (!dev_run_open) {
            dev_run_open = true;
            // A new run starts with two equal points: the first stays and the second follows the
            // walk.
            dev_run[0] = POINT{x, y};
            dev_run[1] = POINT{x, y};
            dev_run_n = 2;
        } else {
            dev_run[dev_run_n - 1] = POINT{x, y};
        }
    } else if (dev_run_open) {
        dev_dash_flush();
    }
    if (++dev_dash_count >= step) {
        dev_dash_bit = dev_dash_bit == dev_dash_top ? 1 : (dev_dash_bit << 1) & 0xFFFF;
        // With a kept phase the bit can already lie above a lowered dash_top. It then misses the
        // wrap, runs out past bit 15 and starts again here.
        if (dev_dash_bit == 0) dev_dash_bit = 1;
        dev_dash_count = 0;
    }
}

void dev_dash_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // A line starting where the last one ended carries the pattern on round the corner; any other
    // line starts it afresh.
    if (!dev_dash_end_valid || x1 != dev_dash_end_x || y1 != dev_dash_end_y) {
        dev_dash_flush();
        dev_dash_bit = 1;
        dev_dash_count = 0;
    }
    dev_dash_end_x = x2;
    dev_dash_end_y = y2;
    dev_dash_end_valid = true;
    long dx = long(x2) - x1, dy = long(y2) - y1;
    // Extremely long lines are not walked pixel by pixel, but their end is recorded, so a
    // following line still joins on.
    if (std::labs(dx) > 200000 || std::labs(dy) > 200000) return;
    double s = dx ? double(dy) / double(dx) : 10000.0;
    bool along_x = std::fabs(s) < 1.0;
    int L = dev_dash_step, step = L;
    // Evens out dash lengths on pages whose pixels are not square. With L = 4, a horizontal line
    // at aspect 0.5 in orientation 0 gets step 8, and one of slope 0.5 gets 6; a vertical line at
    // aspect 2 in orientation 1 gets 8.
    if (page_rendering) {
        float a = print_aspect;
        if (page_orientation == 0 && along_x && a < 1.0f && a > 0.0f)
            step = int(L + (1.0 - s) * (int(L / a) - L));
        else if (page_orientation == 1 && !along_x && a > 1.0f)
            step = int((1.0 - 1.0 / std::fabs(s)) * (int(L * a) - L) + 0.5) + L;
    }
    step = std::max(1, step);
    // Continue an open run with a new vertex at the corner.
    if (dev_run_open) {
        // Close to the size of dev_run, the run is drawn and a new one starts from its last point,
        // so the dash shows no break.
        if (dev_run_n >= 9) {
            POINT last = dev_run[dev_run_n - 1];
            dev_dash_flush();
            dev_run_open = true;
            dev_run[0] = last;
            dev_run[1] = last;
            dev_run_n = 2;
        } else {
            // The old end stays as the corner, and its copy becomes the end that dev_dash_pixel
            // moves.
            dev_run[dev_run_n] = dev_run[dev_run_n - 1];
            ++dev_run_n;
        }
    }
    // Bresenham from the start to the end, both included.
    long ax = std::labs(dx), ay = std::labs(dy);
    int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    long x = x1, y = y1;
    if (ax >= ay) {
        // err decides when the minor axis steps. From (0,0) to (4,2) it goes 0, 4, 0, 4, 0 and the
        // walk visits (0,0), (1,0), (2,1), (3,1), (4,2). A line of no length still gives one
        // pixel.
        long err = 2 * ay - ax;
        for (long i = 0; i <= ax; ++i) {
            dev_dash_pixel(int32_t(x), int32_t(y), step);
            if (err > 0) {
                y += sy;
                err += 2 * (ay - ax);
            } else {
                err += 2 * ay;
            }
            x += sx;
        }
    } else {
        long err = 2 * ax - ay;
        for (long i = 0; i <= ay; ++i) {
            dev_dash_pixel(int32_t(x), int32_t(y), step);
            if (err > 0) {
                x += sx;
                err += 2 * (ax - ay);
            } else {
                err += 2 * ax;
            }
            y += sy;
        }
    }
}

// ---- polyline batch ----

void dev_polyline_begin() {
    // A batch already open is kept with its points. While there is none, dev_line draws each
    // segment at once.
    if (dev_batch) return;
    dev_batch = static_cast<POINT*>(mem_alloc_zeroed(DEV_BATCH_POINTS * sizeof(POINT)));
    dev_batch_n = 0;
    dev_batch_started = false;
}

void dev_polyline_end() {
    // The queued segments are drawn before their memory is freed.
    dev_polyline_flush();
    if (dev_batch) mem_free(dev_batch);
    dev_batch = nullptr;
    dev_batch_n = 0;
    dev_batch_started = false;
}

// Adds a point without looking at colour or dash, so the caller must set dev_batch_colour and
// dev_batch_mask. False means no batch or a full one; after a flush the batch goes on from its
// last point.
bool dev_polyline_point(int32_t x, int32_t y) {
    if (!dev_batch) return false;
    if (dev_batch_n >= DEV_BATCH_SEGMENTS) return false;
    // The first point only marks the start, so the segment count stays at 0.
    if (!dev_batch_started) {
        dev_batch[0] = POINT{x, y};
        dev_batch_started = true;
        return true;
    }
    dev_batch[++dev_batch_n] = POINT{x, y};
    return true;
}

// Draws n segments through n + 1 points, so pts must hold 2 * n + 2 values. The dash mask in force
// before is put back at the end.
void dev_polyline_draw(const int32_t* pts, int n, int colour, int mask) {
    if (n <= 0 || !dev_valid_colour(colour) || !dev_ensure_dc()) return;
    dev_polyline_flush();  // what the batch holds was drawn first
    int saved = dev_dash_mask;
    dev_set_dash(mask);
    // Software dashes and exported metafiles need each segment handled singly; otherwise one
    // Polyline call draws them together.
    if (dev_dash_soft || dev_metafile_export()) {
        bool solid = dev_dash_mask == 0;
        dev_pen(colour);
        for (int i = 0; i < n; ++i) {
            int32_t x1 = pts[2 * i], y1 = pts[2 * i + 1], x2 = pts[2 * i + 2], y2 = pts[2 * i + 3];
            if (!box_meets_clip(x1, y1, x2, y2)) continue;
            if (solid && dev_output_metafile && page_rendering)
                draw_clip_segment(x1, y1, x2, y2, dev_current_graph());
            else if (solid) {
                MoveToEx(dev_dc, x1, y1, nullptr);
                LineTo(dev_dc, x2, y2);
            } else {
                dev_dash_line(x1, y1, x2, y2);
            }
        }
    } else {
        dev_pen(colour);
        POINT p[DEV_BATCH_POINTS];
        // The local array sets the limit: points past DEV_BATCH_POINTS are not drawn on this path.
        int count = std::min(n + 1, DEV_BATCH_POINTS);
        for (int i = 0; i < count; ++i) p[i] = POINT{pts[2 * i], pts[2 * i + 1]};
        Polyline(dev_dc, p, count);
    }
    dev_set_dash(saved);
}

void dev_polyline_flush() {
    if (!dev_batch || dev_batch_n == 0) return;
    int n = dev_batch_n;
    // Cleared before drawing because dev_polyline_draw and dev_set_dash both flush again; with the
    // old count they would call back here without end.
    dev_batch_n = 0;
    int32_t pts[2 * DEV_BATCH_POINTS];
    for (int i = 0; i <= n; ++i) {
        pts[2 * i] = dev_batch[i].x;
        pts[2 * i + 1] = dev_batch[i].y;
    }
    // The batch starts again from its last point, so a curve continues unbroken.
    dev_batch[0] = dev_batch[n];
    dev_polyline_draw(pts, n, dev_batch_colour, dev_batch_mask);
}

// ---- primitives ----

void dev_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour) {
    // A line takes one of five ways: the inset clipper, the metafile cut, the software dash walk,
    // a direct draw, or the batch. Only batched lines wait for dev_polyline_flush, so whatever
    // must lie on top of them flushes first.
    if (!dev_valid_colour(colour)) return;
    // In inset-clip mode the clipper records the visible pieces, so they go there even when
    // nothing can be drawn right now.
    if (inset_clip_mode) {
        if (dev_dc) dev_pen(colour);
        draw_clip_segment(x1, y1, x2, y2, dev_current_graph());
        return;
    }
    if (!dev_ensure_dc()) return;
    // Dashed lines are let through even outside the box, because walking them keeps the pattern in
    // step for the next piece.
    if (dev_dash_mask == 0 && !box_meets_clip(x1, y1, x2, y2)) return;
    if (page_rendering && dev_output_metafile) {
        dev_pen(colour);
        if (dev_dash_mask == 0)
            draw_clip_segment(x1, y1, x2, y2, dev_current_graph());
        else
            dev_dash_line(x1, y1, x2, y2);
        return;
    }
    // The system leaves out a line's last pixel; axis-aligned lines get it back.
    if (x1 == x2) y2 += y2 > y1 ? 1 : -1;
    if (y1 == y2) x2 += x2 > x1 ? 1 : -1;
    if (dev_dash_soft) {
        dev_pen(colour);
        dev_dash_line(x1, y1, x2, y2);
        return;
    }
    // While dragging, lines must appear at once instead of waiting in a batch.
    if (!dev_batch || drag_mode_active) {
        dev_pen(colour);
        MoveToEx(dev_dc, x1, y1, nullptr);
        LineTo(dev_dc, x2, y2);
        return;
    }
    // A segment in another colour or dash than the batch's starts a batch of its own.
    if (dev_batch_n > 0 &&
        (dev_batch[dev_batch_n].x != x1 || dev_batch[dev_batch_n].y != y1 ||
         dev_batch_n >= DEV_BATCH_SEGMENTS || colour != dev_batch_colour ||
         dev_dash_mask != dev_batch_mask))
        dev_polyline_flush();
    // A flush leaves its last point in slot 0; it is overwritten because this segment may start
    // elsewhere.
    if (dev_batch_n == 0) {
        dev_batch_colour = colour;
        dev_batch_mask = dev_dash_mask;
        dev_batch[0] = POINT{x1, y1};
        dev_batch_started = true;
    }
    dev_batch[++dev_batch_n] = POINT{x2, y2};
}

void dev_frame_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    if (!dev_valid_colour(colour)) return;
    // In inset-clip mode the sides must reach the clipper even without a DC or outside the clip
    // box.
    if (!inset_clip_mode && (!dev_ensure_dc() || !box_meets_clip(l, t, r, b))) return;
    dev_polyline_flush();
    dev_dash_flush();
    if (dev_dc) dev_solid_pen(colour);
    if (inset_clip_mode || (dev_output_metafile && page_rendering)) {
        GraphRecord* g = dev_current_graph();
        // Each side is cut on its own, so a partly hidden frame keeps its visible sides.
        draw_clip_segment(l, t, l, b, g);
        draw_clip_segment(l, b, r, b, g);
        draw_clip_segment(r, b, r, t, g);
        draw_clip_segment(r, t, l, t, g);
        return;
    }
    MoveToEx(dev_dc, l, t, nullptr);
    LineTo(dev_dc, r, t);
    LineTo(dev_dc, r, b);
    LineTo(dev_dc, l, b);
    LineTo(dev_dc, l, t);
}

void dev_fill_rect(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    if (!dev_valid_colour(colour) || !dev_ensure_dc()) return;
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // Rectangle leaves out the right and bottom edges, so both move out by one to make the
    // caller's corners inclusive.
    ++r;
    ++b;
    if (!box_meets_clip(l, t, r, b)) return;
    dev_polyline_flush();
    dev_dash_flush();
    // Colour 24 is filled without an outline.
    dev_null_pen = colour == 24;
    dev_solid_pen(colour);
    dev_null_pen = false;
    dev_brush(colour);
    if (dev_metafile_export() && page_rendering && colour != 24) {
        // The outline pen reaches past the rectangle's edge, so the fill is cut to a smaller box:
        // at weight 2 a clip box from 0 to 100 allows 1 to 99.
        int h = dev_weight / 2;
        int32_t c[4] = {dev_clip_box[0] + h, dev_clip_box[1] + h, dev_clip_box[2] - h,
                        dev_clip_box[3] - h};
        if (l < c[0] || t < c[1] || r > c[2] || b > c[3]) {
            l = std::max(l, c[0]);
            t = std::max(t, c[1]);
            r = std::min(r, c[2]);
            b = std::min(b, c[3]);
            // Nothing is left inside the clip box.
            if (l >= r || t >= b) return;
        }
    }
    Rectangle(dev_dc, l, t, r, b);
    // While text is being laid out, the fill's final extent, after any cutting, is reported.
    if (ted_laying_out) {
        int32_t box[4] = {l, t, r, b};
        ted_widen_background(box);
    }
}

void dev_fill_rect_framed(int32_t l, int32_t t, int32_t r, int32_t b, int colour) {
    dev_fill_rect(l, t, r, b, colour);
    dev_frame_rect(l, t, r, b, 22);
}

// The frame's corners are neighbouring pixels, so the dot covers a block of two by two.
void dev_dot(int32_t x, int32_t y, int colour) { dev_frame_rect(x, y, x + 1, y + 1, colour); }

void dev_quad(const POINT pts[4], int fill, int edge) {
    if (!dev_ensure_dc()) return;
    // The corners may come in any order, so the bounding box is collected from all four.
    int32_t l = pts[0].x, t = pts[0].y, r = l, b = t;
    for (int i = 1; i < 4; ++i) {
        l = std::min(l, pts[i].x);
        r = std::max(r, pts[i].x);
        t = std::min(t, pts[i].y);
        b = std::max(b, pts[i].y);
    }
    if (!box_meets_clip(l, t, r, b)) return;
    dev_polyline_flush();
    dev_dash_flush();
    // A colour outside the palette switches off the fill, and likewise the edge below.
    if (dev_valid_colour(fill)) {
        dev_brush(fill);
        HRGN rgn = CreatePolygonRgn(pts, 4, ALTERNATE);
        if (rgn) {
            PaintRgn(dev_dc, rgn);
            DeleteObject(rgn);
        }
    }
    if (dev_valid_colour(edge)) {
        int mask = dev_dash_mask;
        bool soft = dev_dash_soft;
        // Edges are solid whatever dash is set. The state is changed directly, so the pattern's
        // phase survives.
        dev_dash_mask = 0;
        dev_dash_soft = false;
        for (int i = 0; i < 4; ++i)
            dev_line(pts[i].x, pts[i].y, pts[(i + 1) % 4].x, pts[(i + 1) % 4].y, edge);
        // The edges must leave the batch while the mask is still 0, before the caller's dash comes
        // back.
        dev_polyline_flush();
        dev_dash_mask = mask;
        dev_dash_soft = soft;
        dev_invalidate_caches();
    }
}

// A circle as a polygon of dev_line pieces, so that the grid's dash pattern applies.
static void dev_circle_polygon(int32_t cx, int32_t cy, int32_t r, int colour) {
    int32_t x0 = cx + r, y0 = cy, px = x0, py = y0;
    // Steps of 0.04 radian give 157 points round the circle; at radius 100 each piece is about 4
    // pixels long.
    for (int i = 1; 0.04 * i < 6.28319; ++i) {
        double a = 0.04 * i;
        auto x = int32_t(cx + std::lround(r * std::cos(a)));
        auto y = int32_t(cy + std::lround(r * std::sin(a)));
        dev_line(px, py, x, y, colour);
        px = x;
        py = y;
    }
    if (px != x0 || py != y0) dev_line(px, py, x0, y0, colour);  // close the circle
    // Leaves nothing of the circle waiting in the batch.
    dev_polyline_flush();
}

// A circle's outline cut to the clip box as line pieces (metafiles get no clip region, so
// pieces outside the box must not be written).
static void dev_circle_clipped(int32_t cx, int32_t cy, int32_t r, int32_t ry, int colour) {
    dev_solid_pen(colour);
    int32_t px = cx + r, py = cy;
    for (int i = 1;; ++i) {
        double a = 0.04 * i;
        bool last = a >= 6.28319;  // the last piece closes the circle
        // The last piece ends exactly on the start point, so rounding cannot leave a gap.
        int32_t x = last ? cx + r : cx + int32_t(std::lround(r * std::cos(a)));
        int32_t y = last ? cy : cy + int32_t(std::lround(ry * std::sin(a)));
        draw_clip_segment(px, py, x, y, nullptr);
        if (last) break;
        px = x;
        py = y;
    }
}

static void dev_ellipse_impl(int32_t cx, int32_t cy, int32_t r, int colour, int32_t aspect,
                             bool filled) {
    if (!dev_valid_colour(colour) || !dev_ensure_dc()) return;
    // 4096 stands for equal radii: r = 10 with aspect 2048 gives ry = 5. The product is taken in
    // 64 bits so that large circles do not overflow.
    int32_t ry = int32_t(int64_t(aspect) * r / 4096);
    int32_t box[4] = {cx - r, cy - ry, cx + r, cy + ry};
    if (!box_meets_clip(box[0], box[1], box[2], box[3])) return;
    dev_polyline_flush();
    dev_dash_flush();
    // Small circles on the screen come from a cached pair of bitmaps. XOR drawing takes the
    // general path, so that drawing twice still restores every pixel.
    if (r <= 10 && ry <= 10 && dev_marker_dc && !page_rendering && !dev_dash_frozen &&
        colour != 19 && dev_write_mode != 3) {
        int f = filled ? 1 : 0;
        // A row of equal circles paints the bitmaps once and then only copies them.
        if (r != dev_marker_r || colour != dev_marker_c || aspect != dev_marker_aspect ||
            f != dev_marker_filled) {
            // The mask: white, the circle black; the colour bitmap: black, the circle coloured.
            const auto paint = [&](HDC dc, HGDIOBJ ground, HPEN pen, HGDIOBJ fill) {
                HGDIOBJ old_brush = SelectObject(dc, ground);
                HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
                PatBlt(dc, 0, 0, 20, 20, PATCOPY);
                SelectObject(dc, pen);
                SelectObject(dc, filled ? fill : GetStockObject(NULL_BRUSH));
                // An Arc whose start and end points are the same draws the whole ellipse.
                if (filled)
                    Ellipse(dc, 0, 0, 2 * r, 2 * ry);
                else
                    Arc(dc, 0, 0, 2 * r, 2 * ry, 2 * r, ry, 2 * r, ry);
                // The old objects go back so that the temporary pens and brush are free to be
                // deleted below.
                SelectObject(dc, old_pen);
                SelectObject(dc, old_brush);
            };
            HGDIOBJ white = GetStockObject(WHITE_BRUSH), black = GetStockObject(BLACK_BRUSH);
            HPEN black_pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
            HPEN pen = CreatePen(PS_SOLID, 1, dev_palette[colour]);
            HBRUSH brush = CreateSolidBrush(dev_palette[colour]);
            paint(dev_marker_dc, white, black_pen, black);
            paint(dev_marker_colour_dc, black, pen, brush);
            DeleteObject(pen);
            DeleteObject(brush);
            DeleteObject(black_pen);
            dev_marker_r = r;
            dev_marker_c = colour;
            dev_marker_aspect = aspect;
            dev_marker_filled = f;
        }
        int h = 2 * std::max(r, ry);
        // AND with the mask keeps the surroundings and blacks out the circle; OR with the colour
        // bitmap then fills that hole and, being black elsewhere, changes nothing around it.
        BitBlt(dev_dc, box[0], box[1], 2 * r, h, dev_marker_dc, 0, 0, SRCAND);
        BitBlt(dev_dc, box[0], box[1], 2 * r, h, dev_marker_colour_dc, 0, 0, SRCPAINT);
        return;
    }
    if (dev_grid_mode) {
        dev_circle_polygon(cx, cy, r, colour);
        return;
    }
    dev_solid_pen(colour);
    if (filled) dev_brush(colour);
    if (page_rendering) {
        if (draw_segment_covered(box[0], box[1], box[2], box[1]) &&
            draw_segment_covered(box[0], box[3], box[2], box[3]) &&
            draw_segment_covered(box[0], box[1], box[0], box[3]) &&
            draw_segment_covered(box[2], box[1], box[2], box[3]))
            return;  // wholly under graphs stacked above
        bool inside = box[0] >= dev_clip_box[0] && box[1] >= dev_clip_box[1] &&
                      box[2] <= dev_clip_box[2] && box[3] <= dev_clip_box[3];
        if (dev_metafile_export() && !inside) {
            // Without clip regions the circle is cut here: a disc as bands of fills (which
            // cut themselves) under its outline, an outline as pieces inside the clip box.
            if (filled) {
                dev_disc_bands(cx, cy, r, colour);
                return;
            }
            int32_t clip[4];
            std::memcpy(clip, dev_clip_box, sizeof clip);
            // An exported metafile's pen is at least two wide and reaches past the line it
            // follows, so the box is narrowed by one on each side and put back afterwards.
            for (int i = 0; i < 2; ++i) {
                ++dev_clip_box[i];
                --dev_clip_box[i + 2];
            }
            if (box_meets_clip(box[0], box[1], box[2], box[3]))
                dev_circle_clipped(cx, cy, r, ry, colour);
            std::memcpy(dev_clip_box, clip, sizeof clip);
            return;
        }
    }
    if (filled) {
        Ellipse(dev_dc, box[0], box[1], box[2], box[3]);
    } else {
        HGDIOBJ old = SelectObject(dev_dc, GetStockObject(NULL_BRUSH));
        Arc(dev_dc, box[0], box[1], box[2], box[3], cx + r, cy, cx + r, cy);
        SelectObject(dev_dc, old);
    }
}

void dev_ellipse(int32_t cx, int32_t cy, int32_t r, int colour, int32_t aspect) {
    dev_ellipse_impl(cx, cy, r, colour, aspect, false);
}

void dev_ellipse_filled(int32_t cx, int32_t cy, int32_t r, int colour, int32_t aspect) {
    dev_ellipse_impl(cx, cy, r, colour, aspect, true);
}

// Builds a disc from eight overlapping rectangles and covers their stepped rim with a thick ring.
// At radius 100 they run from half-width 17 and half-height 98 to 98 and 17.
void dev_disc_bands(int32_t cx, int32_t cy, int32_t r, int colour) {
    int prev = -1, grow = 0;
    for (int deg = 80; deg >= 10; deg -= 10) {
        double a = deg * 3.14159265358979 / 180.0;
        auto hw = int32_t(r * std::cos(a)), hh = int32_t(r * std::sin(a));
        dev_fill_rect(cx - hw, cy - hh, cx + hw, cy + hh, colour);
        // Keeps the widest step between neighbouring bands, which the ring must cover. At radius
        // 100 it is 14, from 50 at 60 degrees to 64 at 50 degrees.
        if (deg < 60 && prev >= 0) grow = std::max(grow, hw - prev);
        prev = hw;
    }
    // The weight is stored in an int8_t, so 127 is the most it can take.
    int w = std::clamp(grow, 1, 127);
    int8_t saved = dev_weight;
    int32_t clip[4];
    std::memcpy(clip, dev_clip_box, sizeof clip);
    dev_weight = int8_t(w);
    // Half the pen's real width: metafile pens are twice as wide, and the outline must stay
    // inside both the circle and the clip box.
    int h = (dev_output_metafile ? 2 * w : w) / 2;
    // The clipper cuts the line's centre, so the box shrinks by half the pen's width to keep the
    // stroke inside.
    for (int i = 0; i < 2; ++i) {
        dev_clip_box[i] += h;
        dev_clip_box[i + 2] -= h;
    }
    // With radius 100 and h = 14 on a metafile, a pen 28 wide at radius 86 covers 72 to 100.
    dev_circle_clipped(cx, cy, r - h, r - h, colour);
    std::memcpy(dev_clip_box, clip, sizeof clip);
    dev_weight = saved;
    dev_invalidate_caches();
}

// ---- text ----

void dev_text_out(const char* text, int32_t x, int32_t y, int n) {
    if (!dev_ensure_dc() || n <= 0) return;
    // Lines queued earlier must lie under the text, not over it.
    dev_polyline_flush();
    dev_dash_flush();
    dev_apply_text_colours(dev_want_fg, dev_want_bg);
    // Only the start point is turned here; the letters' own slant has to come from the selected
    // font.
    if (dev_text_rotation) drag_rotate_point(&x, &y, dev_text_rotation, nullptr);
    // In TA_UPDATECP mode TextOut takes its place from the current position and ignores x and y,
    // so this move is what positions the text.
    MoveToEx(dev_dc, x, y, nullptr);
    TextOut(dev_dc, x, y, text, n);
}

int dev_text_width(const char* text, int n) {
    HDC dc = dev_measure_dc ? dev_measure_dc : dev_dc;
    // Without a DC there is nothing to measure with, and the width is 0; no session is opened for
    // it.
    if (!dc || n <= 0) return 0;
    SIZE s{0, 0};
    GetTextExtentPoint32(dc, text, n, &s);
    return s.cx;
}

void dev_text_advance(const char* text, int32_t x, int32_t y, int n) {
    if (!dev_dc) return;
    // Leaves the current position where it would be had the text been drawn.
    MoveToEx(dev_dc, x + dev_text_width(text, n), y, nullptr);
}

int dev_char_height() {
    HDC dc = dev_measure_dc ? dev_measure_dc : dev_dc;
    if (!dc) return 0;
    SIZE s{0, 0};
    // The height reported is that of the font, not of the letter, so one narrow letter is enough.
    GetTextExtentPoint32(dc, "i", 1, &s);
    return s.cy;
}

void dev_draw_bitmap(const char* name, const int32_t rect[4], int w, int h, int offset) {
    if (!dev_ensure_dc()) return;
    HBITMAP bm = res_load_bitmap(name);
    if (!bm) return;
    HDC mem = CreateCompatibleDC(dev_dc);
    if (mem) {
        HGDIOBJ old = SelectObject(mem, bm);
        // When a monochrome bitmap is copied to a colour DC, its 1 bits take the DC's background
        // colour.
        SetBkColor(dev_dc, dev_palette[16]);
        // Centres the bitmap: in a rectangle from 0 to 100, one 20 wide starts at 40, plus the
        // offset.
        int x = (rect[0] + rect[2] - w) / 2 + offset, y = (rect[1] + rect[3] - h) / 2 + offset;
        BitBlt(dev_dc, x, y, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        // The background colour was set past the cache, so the next text must set its own again.
        dev_text_bg = DEV_CACHE_INVALID;
    }
    DeleteObject(bm);
}

void dev_reset() {
    while (dev_dc && dev_nesting > 0) dev_end_dc(nullptr, nullptr);
    // The batch and the marker objects are freed first, because the assignment below would
    // overwrite the only handles to them.
    dev_polyline_end();
    dev_free_marker_dc();
    std::memcpy(dev_palette, dev_palette_initial, sizeof dev_palette);
    dev_state = DeviceState{};
}
