// Fonts of the platform layer: the face mapping (fontconfig), the byte encodings of each face
// (Windows-1252, the Symbol encoding, code page 437) and the unhinted metrics of FreeType that
// every kind of DC measures with, so a text has the same extent on all of them.
#include <cmath>
#include <cstring>
#include <strings.h>
#include <map>
#include <string>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include "plot/platform/gdi_internal.h"

namespace gdi {

// Turns a LOGFONT into a usable font: a face file, a byte encoding, and glyph numbers, advances
// and metrics in whole units. font_resolve drives this, going through map_face for the family
// name, face_match for the file and face_load for the FreeType face, whose design values are kept
// here in font units. Both lookups cache their results, so fonts that lead to the same file and
// index share one FaceInfo. The small accessors just read what font_resolve stored and so need it
// to have run first. The rest lists the known faces and converts text to and from UTF-8 with the
// same encoding tables.
struct FaceInfo {
    FT_Face face = nullptr;
    std::string file;
    int index = 0;
    int upem = 2048;
    int win_ascent = 0, win_descent = 0;
    int line_gap = 0, hhea_ascent = 0, hhea_descent = 0;
    int avg_width = 0, max_advance = 0;
    int ul_pos = 0, ul_thick = 0;
    bool italic = false;
};

namespace {

// Indexed by the byte minus 0x80; an entry of 0 means the byte has no character. The first 32
// entries also serve the reverse search in gdi_utf8_to_cp1252.
constexpr uint16_t kCp1252High[128] = {
    0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0000,
    0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};
// Indexed by the byte minus 0x80. Codes below 0x20 have their own table, and 0x7F is handled in
// enc_to_unicode.
constexpr uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Code page 437 draws its control codes as symbols.
constexpr uint16_t kCp437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// The Symbol encoding, codes 0x20-0xFF, each mapped to its Unicode character (0: none).
constexpr uint16_t kSymbol[224] = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B,
    0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393,
    0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
    0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3,
    0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9,
    0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0x0000,
    // 0x80-0x9F: not used by the encoding
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663,
    0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022,
    0x00F7, 0x2260, 0x2261, 0x2248, 0x2026, 0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
    0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5,
    0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C,
    0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0x0000, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F,
    0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC, 0x23AD, 0x0000,
};

// Initialised once, on first use. face_load tests the handle before using it, so a failed start
// leads to fonts without a face.
FT_Library ft_library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    return lib;
}

// Opens a face once per file and index and keeps it for the life of the process. A failure is
// cached as null too, so a bad file is not tried again.
FaceInfo* face_load(const std::string& file, int index) {
    static auto* cache = new std::map<std::pair<std::string, int>, FaceInfo*>();
    auto key = std::make_pair(file, index);
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    FaceInfo* fi = nullptr;
    FT_Face face = nullptr;
    if (ft_library() && FT_New_Face(ft_library(), file.c_str(), index, &face) == 0) {
        fi = new FaceInfo();
        fi->face = face;
        fi->file = file;
        fi->index = index;
        // Later scales divide by this value, so a face that reports 0 gets a usable one.
        fi->upem = face->units_per_EM ? face->units_per_EM : 2048;
        fi->hhea_ascent = face->ascender;
        // FreeType gives the descender as a negative number below the baseline; it is stored here
        // as a positive depth. The underline position is turned round in the same way.
        fi->hhea_descent = -face->descender;
        // What the line height has beyond ascent and descent. Height 2450, ascender 1900 and
        // descender -500 give a gap of 50.
        fi->line_gap = face->height - face->ascender + face->descender;
        fi->max_advance = face->max_advance_width;
        fi->ul_pos = -face->underline_position;
        fi->ul_thick = face->underline_thickness;
        fi->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        // The Windows ascent and descent are preferred because they define the character cell.
        // Without that table, or when both are 0, the general ascender and descender take their
        // place, and half the largest advance serves as the average width.
        if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            fi->win_ascent = os2->usWinAscent;
            fi->win_descent = os2->usWinDescent;
            fi->avg_width = os2->xAvgCharWidth;
        } else {
            fi->win_ascent = fi->hhea_ascent;
            fi->win_descent = fi->hhea_descent;
            fi->avg_width = fi->max_advance / 2;
        }
        // font_resolve looks glyphs up by Unicode value, which needs this character map to be the
        // active one.
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    }
    (*cache)[key] = fi;
    return fi;
}

// The family pointer may point into the LOGFONT passed to map_face, so a Mapped must not outlive
// that LOGFONT.
struct Mapped {
    const char* family;
    Encoding enc;
    bool force_bold;
};

bool same_face(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Known names get a substitute family; an empty name is treated like Arial. Another name is kept
// and left to fontconfig, with the Windows-1252 encoding. Names compare without regard to case.
Mapped map_face(const LOGFONT& lf) {
    const char* n = lf.lfFaceName;
    Mapped m{n, Encoding::Cp1252, false};
    if (!*n || same_face(n, "Arial") || same_face(n, "MS Sans Serif") || same_face(n, "Helvetica"))
        m.family = "Liberation Sans";
    else if (same_face(n, "Times New Roman") || same_face(n, "Times") || same_face(n, "MS Serif"))
        m.family = "Liberation Serif";
    else if (same_face(n, "Courier New") || same_face(n, "Courier"))
        m.family = "Liberation Mono";
    else if (same_face(n, "Symbol"))
        m = Mapped{"DejaVu Sans", Encoding::Symbol, false};
    else if (same_face(n, "System"))
        m = Mapped{"DejaVu Sans", Encoding::Cp1252, true};
    else if (same_face(n, "Modern") || same_face(n, "Terminal"))
        m = Mapped{"DejaVu Sans Mono", Encoding::Cp437, false};
    // The character set is applied last and overrides the encoding chosen by name. Arial with
    // SYMBOL_CHARSET keeps its substitute family but reads its bytes through the Symbol table.
    if (lf.lfCharSet == SYMBOL_CHARSET) m.enc = Encoding::Symbol;
    if (lf.lfCharSet == OEM_CHARSET) m.enc = Encoding::Cp437;
    return m;
}

// Finds the font file of a family and style through fontconfig (cached per request).
FaceInfo* face_match(const char* family, bool bold, bool italic) {
    static auto* cache = new std::map<std::string, FaceInfo*>();
    // The key joins family and style, for example "Liberation Sans|bi" for bold italic. A request
    // that found nothing is remembered as null.
    std::string key = std::string(family) + (bold ? "|b" : "|r") + (italic ? "i" : "");
    auto it = cache->find(key);
    if (it != cache->end()) return it->second;
    FaceInfo* fi = nullptr;
    FcInit();
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    // A second family name is a weaker choice, considered when the first is not installed.
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Fontconfig requires both substitutions before FcFontMatch; they apply the configured rules
    // and fill in missing properties.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pat, &res);
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            // The file string belongs to the match pattern, so it has to be used before the
            // pattern is destroyed. The call copies it into a std::string.
            fi = face_load(reinterpret_cast<const char*>(file), index);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
    (*cache)[key] = fi;
    return fi;
}

}  // namespace

// Returns 0 where the encoding has no character, and also for byte 0 itself. The Symbol table
// starts at 0x20, so byte 0x41 reads entry 33 and lower bytes must be turned away first.
uint32_t enc_to_unicode(Encoding e, uint8_t b) {
    switch (e) {
    case Encoding::Symbol: return b < 0x20 ? 0 : kSymbol[b - 0x20];
    case Encoding::Cp437:
        if (b < 0x20) return kCp437Low[b];
        if (b == 0x7F) return 0x2302;
        return b < 0x80 ? b : kCp437High[b - 0x80];
    default: return b < 0x80 ? b : kCp1252High[b - 0x80];
    }
}

// Fills in the encoding, face, metrics and the per-byte tables from f->lf. It has to run again if
// that LOGFONT changes, since the accessors do not recompute anything.
void font_resolve(FontObj* f) {
    Mapped m = map_face(f->lf);
    f->enc = m.enc;
    // The threshold is FW_SEMIBOLD, 600: weight 500 asks for the regular face and 600 for the bold
    // one.
    bool bold = m.force_bold || f->lf.lfWeight >= FW_SEMIBOLD;
    bool italic = f->lf.lfItalic != 0;
    f->face = face_match(m.family, bold, italic);
    // Set when italic was asked for but the matched face is upright, so the slant still has to be
    // made.
    f->synth_italic = italic && f->face && !f->face->italic;
    FontMetrics& mt = f->m;
    mt = FontMetrics{};
    if (!f->face) {  // no font at all: fixed fallback metrics keep layout going
        mt.em = 13;
        mt.ascent = 13;
        mt.descent = 3;
        mt.height = 16;
        for (int i = 0; i < 256; ++i) f->adv[i] = 8;
        return;
    }
    const FaceInfo& fi = *f->face;
    int cell_units = fi.win_ascent + fi.win_descent;
    LONG h = f->lf.lfHeight;
    // A negative height is the em size itself; a positive one is the whole cell, ascent plus
    // descent. With 2048 units per em and a cell of 1854 + 434 = 2288 units, -16 gives an em of 16
    // and 16 gives about 14.32. Height 0 is treated as a cell of 16.
    if (h < 0) mt.em = -double(h);
    else mt.em = double(h == 0 ? 16 : h) * fi.upem / cell_units;
    double s = mt.em / fi.upem;
    mt.ascent = int(std::lround(fi.win_ascent * s));
    mt.descent = int(std::lround(fi.win_descent * s));
    // Ascent and descent are rounded separately and could miss the requested cell by one. Taking
    // the descent as the remainder makes the height exact: in the example above, 16 - 13 = 3.
    if (h > 0) mt.descent = int(h) - mt.ascent;
    mt.height = mt.ascent + mt.descent;
    mt.internal_leading = mt.height - int(std::lround(mt.em));
    // The part of the general line spacing that does not fit in the Windows cell. With 1854 + 434
    // + 67 against 2288 it is 67 units; a negative result counts as no leading.
    int ext = fi.hhea_ascent + fi.hhea_descent + fi.line_gap - cell_units;
    mt.external_leading = ext > 0 ? int(std::lround(ext * s)) : 0;
    mt.ave_width = int(std::lround(fi.avg_width * s));
    mt.max_width = int(std::lround(fi.max_advance * s));
    // Small sizes would round these to 0, so the underline stays at least one unit thick and one
    // below the baseline.
    mt.underline_pos = std::max(1, int(std::lround(fi.ul_pos * s)));
    mt.underline_thickness = std::max(1, int(std::lround(fi.ul_thick * s)));
    for (int b = 0; b < 256; ++b) {
        uint32_t u = enc_to_unicode(f->enc, uint8_t(b));
        // A byte without a character gets glyph 0, the missing glyph, and still receives that
        // glyph's advance.
        FT_UInt g = u ? FT_Get_Char_Index(fi.face, u) : 0;
        f->gid[b] = g;
        FT_Fixed a = 0;
        // FT_LOAD_NO_SCALE returns the advance in font units, independent of any size set on the
        // shared face. It starts at 0 in case the call fails.
        FT_Get_Advance(fi.face, g, FT_LOAD_NO_SCALE, &a);
        // Rounding is per glyph, so text widths are sums of whole advances. An advance of 1139
        // units at em 16 of 2048 is 8.9 and becomes 9; ten of them measure 90, not 89.
        f->adv[b] = int(std::lround(double(a) * s));
    }
}

FontMetrics font_metrics(FontObj* f) { return f->m; }
int font_advance(FontObj* f, uint8_t b) { return f->adv[b]; }
uint32_t font_glyph(FontObj* f, uint8_t b) { return f->gid[b]; }
// The face may be shared by several fonts through the cache, so a size or transform set on it is
// seen by all of them. Null when no face was found.
void* font_ft_face(FontObj* f) { return f->face ? f->face->face : nullptr; }
bool font_file(FontObj* f, std::string* file, int* index) {
    // Without a face the outputs are left untouched, so the caller has to check the result.
    if (!f->face) return false;
    *file = f->face->file;
    *index = f->face->index;
    return true;
}

}  // namespace gdi

using namespace gdi;

// The faces the program can name, with what each stands for here.
int EnumFontFamilies(HDC hdc, const char* family, FONTENUMPROC proc, LPARAM data) {
    if (!dc_valid(hdc) || !proc) return 0;
    static const struct {
        const char* face;
        BYTE charset;
        BYTE pitch;
    } faces[] = {
        {"Arial", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {"Courier New", ANSI_CHARSET, FIXED_PITCH | FF_MODERN},
        {"Modern", OEM_CHARSET, FIXED_PITCH | FF_MODERN},
        {"MS Sans Serif", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {"Symbol", SYMBOL_CHARSET, VARIABLE_PITCH | FF_DECORATIVE},
        {"System", ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS},
        {"Times New Roman", ANSI_CHARSET, VARIABLE_PITCH | FF_ROMAN},
    };
    // Starting at 1 means that a family missing from the list ends the call with 1 and without a
    // callback. Otherwise the result is the last callback's value, and 0 from it stops the
    // listing.
    int last = 1;
    for (const auto& f : faces) {
        if (family && strcasecmp(family, f.face) != 0) continue;
        LOGFONT lf{};
        lf.lfHeight = 16;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = f.charset;
        lf.lfPitchAndFamily = f.pitch;
        // One byte less than the field is copied into a zeroed structure, so the name always ends
        // in a terminator.
        std::strncpy(lf.lfFaceName, f.face, LF_FACESIZE - 1);
        HFONT h = CreateFontIndirect(&lf);
        TEXTMETRIC tm{};
        text_metric_fill(as_font(h), hdc->logpx_x, hdc->logpx_y, &tm);
        // The metrics are already copied into tm, so the temporary font can go before the callback
        // runs. Both structures passed to it are locals of this loop pass, and the callback must
        // copy what it wants to keep.
        DeleteObject(h);
        last = proc(&lf, &tm, TRUETYPE_FONTTYPE, data);
        if (!last) break;
    }
    return last;
}

namespace {

// Writes one to three bytes, enough for values up to 0xFFFF, which covers the 16-bit tables here.
// 0x20AC becomes E2 82 AC.
void put_utf8(std::string& out, uint32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

std::string to_utf8(Encoding e, const char* s, int n) {
    std::string out;
    for (int i = 0; s && i < n; ++i) {
        uint32_t u = enc_to_unicode(e, uint8_t(s[i]));
        // Bytes without a character, including a zero byte, become U+FFFD, so each input byte
        // still yields one character.
        put_utf8(out, u ? u : 0xFFFD);
    }
    return out;
}

}  // namespace

std::string gdi_text_to_utf8(HDC hdc, const char* text, int n) {
    // The selected font decides how the bytes are read; without a valid DC or a font they are
    // taken as Windows-1252.
    FontObj* f = dc_valid(hdc) ? hdc->font() : nullptr;
    return to_utf8(f ? f->enc : Encoding::Cp1252, text, n);
}

std::string gdi_cp1252_to_utf8(const char* text, int n) { return to_utf8(Encoding::Cp1252, text, n); }

std::string gdi_utf8_to_cp1252(const char* text, int n) {
    std::string out;
    for (int i = 0; text && i < n;) {
        auto b = uint8_t(text[i]);
        uint32_t u;
        // The lead byte gives the sequence length. A byte that cannot start a sequence counts as a
        // single one.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the end of the text is read as single bytes, which keeps the loop
        // below from reading past n.
        if (i + len > n) len = 1;
        // Keeps the payload bits of the lead byte; the loop then appends six bits from each
        // following byte. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        u = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < len; ++k) u = (u << 6) | (uint8_t(text[i + k]) & 0x3F);
        i += len;
        // A character that Windows-1252 lacks stays a question mark, so each decoded character
        // produces one byte.
        char c = '?';
        // In these two ranges the code and the byte are equal. The range between them needs the
        // table search, which skips 0 entries. A lone byte from 0xA0 up also passes through here
        // unchanged.
        if (u < 0x80 || (u >= 0xA0 && u < 0x100)) c = char(u);
        else
            for (int k = 0; k < 32; ++k)
                if (kCp1252High[k] == u && u) c = char(0x80 + k);
        out += c;
    }
    return out;
}
