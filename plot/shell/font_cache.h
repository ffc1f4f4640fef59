// The font cache of screen and printer output: fonts are made once per face, height, angle and
// style and kept for the run, so text drawing selects cached fonts by a small integer handle
// that display lists can record.
#pragma once
#include <cstdint>

#include "plot/platform/win_gdi.h"

// Face indices.
constexpr int FONT_FACE_TEXT = 0;    // the chosen text face ("Arial" by default)
constexpr int FONT_FACE_SYSTEM = 1;
constexpr int FONT_FACE_SYMBOL = 2;
constexpr int FONT_FACE_MODERN = 3;

struct FontCacheEntry {
    int32_t face;
    int32_t min_height, max_height;  // requested heights this font serves
    int32_t text_height, ascent, descent;
    int32_t escapement;              // tenths of a degree
    int32_t weight;                  // 400 or 700
    uint8_t italic, underline;
    uint8_t probe;                   // 0 plain, 1 rotates, 2 OEM fallback
    uint8_t in_use;
    HFONT font;
    FontCacheEntry* next;
    int32_t handle;                  // what viewports and display lists record (never 0 or -1)
};

extern FontCacheEntry*& font_cache;
extern char (&font_text_face)[32];      // face 0's name
extern int &font_text_height, &font_ascent, &font_descent;
extern bool& font_fixed_height;       // page rendering keeps the text height fixed
extern bool &font_bold, &font_italic, &font_underline;  // the text style of the next selection

int font_select(int height, int face);
void font_flush_cache(bool all);
int font_text_width(const char* text);
// The font object of a cache handle, or null when the cache does not hold it.
HFONT font_handle_object(int32_t handle);
// The cache entry of a handle, or null.
const FontCacheEntry* font_entry(int32_t handle);
void font_reset();
