// The font cache: fonts by face, height, angle and style, made once and kept for the run; each
// entry has a small integer handle that viewports and display lists record.
#include "plot/shell/font_cache.h"

#include <algorithm>
#include <cstring>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/viewport.h"

namespace {
// The font cache and the text font chosen; font_reset assigns a fresh value.
struct FontCacheState {
    // Head of a singly linked list with the newest entry first, because font_add links at the
    // front.
    FontCacheEntry* cache = nullptr;
    char text_face[32] = "Arial";
    int text_height = 16;
    int ascent = 13;
    int descent = 3;
    bool fixed_height = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // Counting starts at 1, so 0 is never a handle. A flush leaves the counter alone, so the
    // handle of a removed entry finds nothing instead of a newer font; only font_reset starts it
    // again.
    int32_t next_handle = 1;
    BYTE family = 0;  // the pitch and family of the first font made
    bool family_known = false;
} font_state;
}  // namespace

// These names are references into font_state, so font_reset can assign a whole new value and they
// stay bound.
FontCacheEntry*& font_cache = font_state.cache;
char (&font_text_face)[32] = font_state.text_face;
int& font_text_height = font_state.text_height;
int& font_ascent = font_state.ascent;
int& font_descent = font_state.descent;
bool& font_fixed_height = font_state.fixed_height;
bool& font_bold = font_state.bold;
bool& font_italic = font_state.italic;
bool& font_underline = font_state.underline;

static int32_t& font_next_handle = font_state.next_handle;
static BYTE& font_family = font_state.family;
static bool& font_family_known = font_state.family_known;

static const char* font_face_name(int face) {
    switch (face) {
    case FONT_FACE_SYSTEM: return "System";
    case FONT_FACE_SYMBOL: return "Symbol";
    case FONT_FACE_MODERN: return "Modern";
    // The text face is looked up when a font is made, while entries match on the face number
    // alone. An entry made under an earlier name therefore keeps matching until it is flushed.
    default: return font_text_face;
    }
}

static BYTE font_charset(int face) {
    if (face == FONT_FACE_SYMBOL) return SYMBOL_CHARSET;
    if (face == FONT_FACE_MODERN) return OEM_CHARSET;
    return ANSI_CHARSET;
}

// Italic and underline come from the current globals, so font_add must store the same two flags as
// part of the entry's key.
static HFONT font_make(int height, int face, int escapement, int weight, BYTE charset) {
    return CreateFont(height, 0, escapement, escapement, weight, font_italic ? 1 : 0,
                      font_underline ? 1 : 0, 0, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      NONANTIALIASED_QUALITY, font_family, font_face_name(face));
}

const FontCacheEntry* font_entry(int32_t handle) {
    for (FontCacheEntry* e = font_cache; e; e = e->next)
        if (e->handle == handle) return e;
    return nullptr;
}

// Null for an unknown handle. The cache keeps ownership of the font, so callers must not delete
// it.
HFONT font_handle_object(int32_t handle) {
    const FontCacheEntry* e = font_entry(handle);
    return e ? e->font : nullptr;
}

// Makes a font for the request, probes it and enters it (or widens an equal entry).
static FontCacheEntry* font_add(int height, int face, int escapement, int weight) {
    HDC dc = dev_measure_dc ? dev_measure_dc : dev_dc;
    BYTE charset = font_charset(face);
    HFONT font = font_make(height, face, escapement, weight, charset);
    if (!font) return nullptr;
    // Kept in the entry: 0 for upright text, 1 for rotated text, whose width is not tested, and 2
    // when the OEM font took over.
    uint8_t probe = escapement ? 1 : 0;
    HGDIOBJ old = SelectObject(dc, font);
    if (!font_family_known) {
        font_family_known = true;
        LOGFONT lf;
        if (GetObject(font, sizeof lf, &lf)) font_family = lf.lfPitchAndFamily;
    }
    if (!escapement) {
        // A face that cannot draw "mmmm" wider than a quarter of its height is replaced by
        // the OEM font of the same family.
        SIZE s{0, 0};
        GetTextExtentPoint32(dc, "mmmm", 4, &s);
        // For a height of 40, "mmmm" must be at least 10 units wide.
        if (s.cx < height / 4) {
            HFONT oem = font_make(height, face, escapement, weight, OEM_CHARSET);
            if (oem) {
                // The new font goes into the DC first, because GDI should not delete a font that
                // is still selected.
                SelectObject(dc, oem);
                DeleteObject(font);
                font = oem;
                probe = 2;
            }
        }
    }
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The old font goes back before any exit below, since two of them delete the new one.
    SelectObject(dc, old);
    for (FontCacheEntry* e = font_cache; e; e = e->next) {
        if (e->face == face && e->text_height == tm.tmHeight && e->escapement == escapement &&
            e->weight == weight && e->italic == font_italic && e->underline == font_underline) {
            DeleteObject(font);
            // A different request produced the same real height, so the old entry takes over its
            // range. If 16 and 19 both give a 16 high font, the range becomes 16 to 19 and a later
            // 18 hits without making a font.
            e->min_height = std::min(e->min_height, height);
            e->max_height = std::max(e->max_height, height);
            return e;
        }
    }
    auto* e = static_cast<FontCacheEntry*>(mem_alloc_zeroed(sizeof(FontCacheEntry)));
    if (!e) {
        DeleteObject(font);
        return nullptr;
    }
    e->face = face;
    // The range covers both the requested and the real height, so asking for either finds this
    // entry.
    e->min_height = std::min(height, int(tm.tmHeight));
    e->max_height = std::max(height, int(tm.tmHeight));
    e->text_height = tm.tmHeight;
    e->ascent = tm.tmAscent;
    e->descent = tm.tmDescent;
    e->escapement = escapement;
    e->weight = weight;
    e->italic = font_italic;
    e->underline = font_underline;
    e->probe = probe;
    e->in_use = 1;
    e->font = font;
    e->handle = font_next_handle++;
    e->next = font_cache;
    font_cache = e;
    return e;
}

int font_select(int height, int face) {
    // With a fixed height nothing is selected or recorded, and the current height is the answer.
    if (font_fixed_height) return font_text_height;
    if (!dev_ensure_dc()) return height;
    if (fwe_device_kind == FWE_DEVICE_SCREEN && face != FONT_FACE_SYSTEM) {
        int ppi = GetDeviceCaps(dev_dc, LOGPIXELSY);
        // Integer arithmetic rounds down: 16 at 96 ppi gives 1536 / 67 = 22.
        if (ppi > 67) height = height * ppi / 67;
    }
    if (height == 0) height = 4;
    // GDI takes tenths of a degree, counterclockwise. A nonzero dev_text_rotation wins over the
    // viewport's angle and has its sign turned: 30 becomes -300.
    int escapement = dev_text_rotation ? -10 * dev_text_rotation : 10 * fwe_text_angle();
    int weight = font_bold ? FW_BOLD : FW_NORMAL;
    FontCacheEntry* hit = nullptr;
    for (FontCacheEntry* e = font_cache; e && !hit; e = e->next)
        if (e->face == face && e->escapement == escapement && e->weight == weight &&
            e->italic == font_italic && e->underline == font_underline &&
            e->min_height <= height && height <= e->max_height)
            hit = e;
    if (!hit) hit = font_add(height, face, escapement, weight);
    if (!hit) return height;
    dev_select_font(hit->handle);
    font_text_height = hit->text_height;
    font_ascent = hit->ascent;
    font_descent = hit->descent;
    // The opcode is recorded only when the viewport's font changes, so repeated selections add
    // nothing to the display list.
    if (fwe_cur && fwe_cur->font != hit->handle) {
        fwe_cur->font = hit->handle;
        dl_record(hit->handle, font_text_height, 0, 0, 0, int(DrawOpcode::Font));
    }
    return font_text_height;
}

void font_flush_cache(bool all) {
    // Puts a stock font into the DC so that no cached font is still selected when it is deleted.
    if (dev_dc) SelectObject(dev_dc, GetStockObject(SYSTEM_FONT));
    FontCacheEntry** link = &font_cache;
    // link points at the pointer that leads to e, so the head and later entries unlink alike. It
    // advances only past entries that are kept.
    while (FontCacheEntry* e = *link) {
        if (!all && e->face == FONT_FACE_SYSTEM) {
            link = &e->next;
            continue;
        }
        *link = e->next;
        DeleteObject(e->font);
        mem_free(e);
    }
}

int font_text_width(const char* text) { return dev_text_width(text, int(std::strlen(text))); }

void font_reset() {
    // The flush must come first, as the assignment clears the list head and the fonts could no
    // longer be reached.
    font_flush_cache(true);
    font_state = FontCacheState{};
}
