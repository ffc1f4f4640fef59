// Text: the face mapping, encodings, metrics equal on every kind of DC, and glyph placement.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_metafile.h"
#include "plot/platform/win_print.h"

namespace {

// The escapement is in tenths of a degree and is also passed as the orientation, so glyphs turn
// with their baseline. A negative height asks for the em size, a positive one for the whole cell.
HFONT font(int height, const char* face, int esc = 0, int weight = FW_NORMAL, bool italic = false,
           BYTE charset = ANSI_CHARSET) {
    return CreateFont(height, 0, esc, esc, weight, italic, FALSE, FALSE, charset, 0, 0, 0, 0, face);
}

struct Measure {
    SIZE ext;
    TEXTMETRIC tm;
};

// Puts the previous font back before returning, so the caller can delete f without it still being
// selected in the DC.
Measure measure(HDC dc, HFONT f, const std::string& s) {
    Measure m{};
    HGDIOBJ old = SelectObject(dc, f);
    GetTextExtentPoint32(dc, s.data(), int(s.size()), &m.ext);
    GetTextMetrics(dc, &m.tm);
    SelectObject(dc, old);
    return m;
}

TEST(Text, ExtentsAreEqualOnEveryKindOfDcAtOneResolution) {
    const int ppi = 300;
    std::vector<uint32_t> px(64 * 64);
    HDC raster = gdi_raster_dc_over(px.data(), 64, 64, 64);
    HDC meta = gdi_metafile_dc_create(nullptr, ppi);
    HDC rec = gdi_recording_dc_create(ppi);
    std::string out = std::string(QMW_TEST_OUT) + "/extent.ps";
    std::filesystem::create_directories(QMW_TEST_OUT);
    DEVMODE dm{};
    // dmFields says which members count; without this flag the print quality would be ignored. A
    // positive quality is a resolution in dots per inch.
    dm.dmFields = DM_PRINTQUALITY;
    dm.dmPrintQuality = short(ppi);
    HDC prn = CreateDC("pscript", "test", out.c_str(), &dm);
    ASSERT_NE(prn, nullptr) << gdi_print_error();
    EXPECT_EQ(GetDeviceCaps(prn, LOGPIXELSY), ppi);
    struct Case {
        int height;
        const char* face;
        int weight;
        bool italic;
        std::string text;
    } cases[] = {
        {-40, "Arial", FW_NORMAL, false, "Hello, World: 1.25e-3 \xC5"},
        {37, "Arial", FW_BOLD, true, "Tic labels 0 10 20"},
        {-33, "Symbol", FW_NORMAL, false, "\xF2\xA5\xBB\xA3 abg"},
        {16, "System", FW_BOLD, false, "terminal"},
        {-25, "Modern", FW_NORMAL, false, "\xC9\xCD\xBB box"},
        {-50, "Times New Roman", FW_NORMAL, false, "Title"},
    };
    for (const Case& c : cases) {
        HFONT f = font(c.height, c.face, 0, c.weight, c.italic);
        // The raster DC gives the reference values. The check for a positive width keeps the later
        // comparisons from passing on zeros alone.
        Measure want = measure(raster, f, c.text);
        EXPECT_GT(want.ext.cx, 0) << c.face;
        for (HDC dc : {meta, rec, prn}) {
            Measure got = measure(dc, f, c.text);
            EXPECT_EQ(got.ext.cx, want.ext.cx) << c.face;
            EXPECT_EQ(got.ext.cy, want.ext.cy) << c.face;
            EXPECT_EQ(got.tm.tmAscent, want.tm.tmAscent) << c.face;
            EXPECT_EQ(got.tm.tmDescent, want.tm.tmDescent) << c.face;
        }
        // unkerned sums: a pair is exactly the sum of its characters
        SIZE a, b, ab;
        SelectObject(raster, f);
        // A length of 1 measures just the "A" of "AV". This pair is a good probe because its
        // slanted sides usually get kerned, which would make ab.cx smaller than the sum.
        GetTextExtentPoint32(raster, "AV", 1, &a);
        GetTextExtentPoint32(raster, "V", 1, &b);
        GetTextExtentPoint32(raster, "AV", 2, &ab);
        EXPECT_EQ(a.cx + b.cx, ab.cx) << c.face;
        // Selecting a stock font releases f, as a font must not be deleted while a DC holds it.
        SelectObject(raster, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    DeleteDC(raster);
    // Closing ends the metafile DC and returns a metafile handle, so this one is freed by
    // DeleteMetaFile and not by DeleteDC.
    DeleteMetaFile(CloseMetaFile(meta));
    DeleteDC(rec);
    DeleteDC(prn);
}

TEST(Text, ArialMapsToAMetricCompatibleFace) {
    HDC dc = gdi_recording_dc_create(96);
    HFONT f = font(-2048, "Arial");  // one pixel per font unit
    SelectObject(dc, f);
    SIZE s;
    GetTextExtentPoint32(dc, "A", 1, &s);
    EXPECT_EQ(s.cx, 1366);  // Arial's advance of "A"
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // Ascent and descent add up to 2288, more than the em of 2048, so the cell height and the em
    // height are different requests.
    EXPECT_EQ(tm.tmAscent, 1854);
    EXPECT_EQ(tm.tmDescent, 434);
    // a positive height is the cell height
    HFONT g = font(20, "Arial");
    // Asking for a cell of 20 gives an em of about 20 * 2048 / 2288 = 17.9 pixels.
    SelectObject(dc, g);
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 20);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteObject(g);
    DeleteDC(dc);
}

TEST(Text, EncodingsFollowTheFace) {
    HDC dc = gdi_recording_dc_create(96);
    // In the Symbol row the literal is split before "ap" because a hex escape takes in every hex
    // digit that follows, and "a" is one.
    struct Case {
        const char* face;
        BYTE charset;
        std::string bytes, utf8;
    } cases[] = {
        {"Arial", ANSI_CHARSET, "\xC5\x80\x93x", "\xC3\x85\xE2\x82\xAC\xE2\x80\x9Cx"},  // Å € “
        {"Symbol", SYMBOL_CHARSET, "\xF2\xA5\xBB\xA3\xB1\xB3" "ap",
         "\xE2\x88\xAB\xE2\x88\x9E\xE2\x89\x88\xE2\x89\xA4\xC2\xB1\xE2\x89\xA5\xCE\xB1\xCF\x80"},  // ∫∞≈≤±≥απ
        {"Modern", OEM_CHARSET, "\xC9\xCD\xE3\x01", "\xE2\x95\x94\xE2\x95\x90\xCF\x80\xE2\x98\xBA"},  // ╔═π☺
    };
    for (const Case& c : cases) {
        HFONT f = font(-20, c.face, 0, FW_NORMAL, false, c.charset);
        SelectObject(dc, f);
        // The DC stays the same through the loop, so the selected font alone decides how the bytes
        // are read: 0xA5 is infinity in Symbol but a yen sign in code page 1252.
        EXPECT_EQ(gdi_text_to_utf8(dc, c.bytes.data(), int(c.bytes.size())), c.utf8) << c.face;
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(f);
    }
    // Six bytes become nine in UTF-8, as the accented letter takes two and the euro sign three.
    // The way back therefore uses u.size().
    std::string u = gdi_cp1252_to_utf8("caf\xE9 \x80", 6);
    EXPECT_EQ(gdi_utf8_to_cp1252(u.data(), int(u.size())), "caf\xE9 \x80");
    DeleteDC(dc);
}

// The width of a Symbol code is the width of its Unicode glyph in the face it is drawn in.
TEST(Text, SymbolCodesAreDrawnAsTheirUnicodeGlyphs) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
    HDC dc = gdi_recording_dc_create(96);
    // An em of units_per_EM pixels makes one pixel equal one font unit, so extents can be compared
    // with unscaled advances without rounding.
    HFONT f = font(-face->units_per_EM, "Symbol", 0, FW_NORMAL, false, SYMBOL_CHARSET);
    SelectObject(dc, f);
    struct {
        char code;
        unsigned uni;
    } cases[] = {{'\xF2', 0x222B}, {'\xA5', 0x221E}, {'p', 0x03C0}, {'W', 0x03A9}, {'\xD6', 0x221A}};
    for (auto c : cases) {
        // FT_LOAD_NO_SCALE leaves the advance in font units; a scaled load would give it in 1/64
        // pixels.
        FT_Load_Glyph(face, FT_Get_Char_Index(face, c.uni), FT_LOAD_NO_SCALE);
        SIZE s;
        GetTextExtentPoint32(dc, &c.code, 1, &s);
        EXPECT_EQ(s.cx, face->glyph->advance.x) << std::hex << c.uni;
    }
    // drawn: a Symbol "p" is not the Latin "p" of the same face
    std::vector<uint32_t> a(40 * 40, 0xFFFFFF), b(40 * 40, 0xFFFFFF);
    HDC da = gdi_raster_dc_over(a.data(), 40, 40, 40), db = gdi_raster_dc_over(b.data(), 40, 40, 40);
    HFONT sym = font(-30, "Symbol"), lat = font(-30, "DejaVu Sans");
    SelectObject(da, sym);
    SelectObject(db, lat);
    // With a transparent background only glyph pixels change, so the two surfaces cannot differ
    // merely by the size of a painted cell.
    SetBkMode(da, TRANSPARENT);
    SetBkMode(db, TRANSPARENT);
    TextOut(da, 5, 5, "p", 1);
    TextOut(db, 5, 5, "p", 1);
    EXPECT_NE(a, b);
    // Rules out the case where the Symbol text drew nothing and differed from the Latin one for
    // that reason.
    EXPECT_NE(a, std::vector<uint32_t>(40 * 40, 0xFFFFFF));
    for (HDC d : {da, db, dc}) {
        SelectObject(d, GetStockObject(SYSTEM_FONT));
        DeleteDC(d);
    }
    DeleteObject(f);
    DeleteObject(sym);
    DeleteObject(lat);
    // The face goes before the library that owns it, since FT_Done_FreeType also destroys
    // remaining faces.
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

TEST(Text, RotatedStringStartsAtItsReferencePoint) {
    const int W = 120, H = 160;
    std::vector<uint32_t> px(W * H, 0xFFFFFF);
    HDC dc = gdi_raster_dc_over(px.data(), W, H, W);
    HFONT f = font(-24, "Arial", 900);  // 90 degrees: the text runs upwards
    SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    // TA_UPDATECP makes TextOut start at the current position, ignoring its own 0, 0, and then
    // move that position past the text.
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    MoveToEx(dc, 60, 140, nullptr);
    TextOut(dc, 0, 0, "HHHH", 4);
    SIZE s;
    GetTextExtentPoint32(dc, "HHHH", 4, &s);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // The box starts inside out so that the first inked pixel sets all four sides. If nothing is
    // drawn, y1 stays -1 and the check against 136 fails.
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (px[size_t(y * W + x)] != 0xFFFFFF) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    // the glyphs stand left of the baseline x = 60 (their tops point left) and run up from y = 140
    EXPECT_LE(x1, 60);
    EXPECT_GE(x0, 60 - tm.tmAscent - 1);
    EXPECT_LE(y1, 140);
    EXPECT_GE(y1, 140 - 4);  // "H" starts at once, with its small side bearing
    EXPECT_GE(y0, 140 - s.cx - 1);
    POINT cp;
    GetCurrentPositionEx(dc, &cp);
    EXPECT_EQ(cp.x, 60);
    // The extent is measured along the string, so at 90 degrees its width is taken off y while x
    // stays on the baseline.
    EXPECT_EQ(cp.y, 140 - s.cx);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteDC(dc);
}

TEST(Text, OpaqueTextPaintsItsCellAndDrawingIsNotAntialiased) {
    const int W = 100, H = 40;
    std::vector<uint32_t> px(W * H, 0xFFFFFF);
    HDC dc = gdi_raster_dc_over(px.data(), W, H, W);
    HFONT f = font(-20, "Arial");
    SelectObject(dc, f);
    SetBkColor(dc, RGB(0, 0, 255));
    SetTextColor(dc, RGB(255, 0, 0));
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    TextOut(dc, 10, 5, "Wg", 2);
    SIZE s;
    GetTextExtentPoint32(dc, "Wg", 2, &s);
    // Pixels hold red in the high byte, unlike RGB(), so the blue background reads 0x0000FF and
    // the red text 0xFF0000. A blended edge would be a fourth colour and fail.
    for (uint32_t p : px) EXPECT_TRUE(p == 0xFFFFFF || p == 0xFF0000 || p == 0x0000FF) << std::hex << p;
    EXPECT_EQ(px[size_t(5 * W + 10)], 0x0000FFu);  // the cell's corner
    // The last pixel inside the cell may be background or glyph, so it is only required not to be
    // white. The row after it, 5 + s.cy, lies outside the cell.
    EXPECT_EQ(px[size_t((5 + s.cy - 1) * W + 10 + s.cx - 1)] != 0xFFFFFF, true);
    EXPECT_EQ(px[size_t((5 + s.cy) * W + 10)], 0xFFFFFFu);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteDC(dc);
}

TEST(Text, GlyphsAreRasterisedOnlyWhereTheyMeetTheSurface) {
    // A small surface showing part of a larger one gets exactly the larger one's pixels, for
    // glyphs smaller and larger than the rasteriser's tiles, straight and rotated.
    const int BW = 360, BH = 280, W = 64, H = 48, ox = 150, oy = 110;
    // An esc of 1800 is a half turn: that string starts at x = 400, right of the 360-pixel
    // surface, and runs back left across it.
    struct Case {
        int height, esc, x, y;  // the baseline's start on the larger surface
    } cases[] = {{-40, 0, 140, 150}, {-300, 0, 100, 300}, {-300, 300, 100, 250}, {-900, 1800, 400, 60},
                 {-4000, 0, -600, 2400}};
    for (const Case& c : cases) {
        std::vector<uint32_t> big(BW * BH, 0xFFFFFF), small(W * H, 0xFFFFFF);
        HDC db = gdi_raster_dc_over(big.data(), BW, BH, BW), ds = gdi_raster_dc_over(small.data(), W, H, W);
        // Moves the origin so that both DCs can take the same text coordinates: pixel (10, 5) of
        // the small surface is (160, 115) of the large one.
        SetViewportOrgEx(ds, -ox, -oy, nullptr);
        HFONT f = font(c.height, "Times New Roman", c.esc, FW_NORMAL, true);
        int64_t asked[2];
        HDC dcs[2] = {db, ds};
        for (int k = 0; k < 2; ++k) {
            SelectObject(dcs[k], f);
            SetBkMode(dcs[k], TRANSPARENT);
            SetTextAlign(dcs[k], TA_BASELINE);
            // The counter keeps running across calls, so the difference is the work of this
            // TextOut alone.
            int64_t before = gdi::raster_work().glyph_pixels;
            TextOut(dcs[k], c.x, c.y, "Wg&Q", 4);
            asked[k] = gdi::raster_work().glyph_pixels - before;
            SelectObject(dcs[k], GetStockObject(SYSTEM_FONT));
            // The DCs can go before the comparison because the pixels live in the two vectors.
            DeleteDC(dcs[k]);
        }
        bool inked = false;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ASSERT_EQ(small[size_t(y * W + x)], big[size_t((y + oy) * BW + x + ox)]) << c.height << " at " << x << "," << y;
                inked |= small[size_t(y * W + x)] != 0xFFFFFF;
            }
        // Two blank surfaces would match as well, so some ink must fall in the window.
        EXPECT_TRUE(inked) << c.height;
        // each glyph is asked for at most the 2 x 2 tiles of 256 pixels that meet the small
        // surface, not for its whole bitmap (up to 4096 pixels square)
        EXPECT_LE(asked[1], 4 * 4 * 256 * 256) << c.height;
        DeleteObject(f);
    }
}

}  // namespace
