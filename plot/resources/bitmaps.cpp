// The program's pictures as character art, one character a pixel: '.' the button face, 'k'
// black, 'w' white, 'g' grey, 'r' red, 'b' dark blue, 'B' blue, 'y' yellow, 'G' green. Bitmaps
// are made from them on each load; cursors use 'k' black, 'w' white and '.' transparent.
#include "plot/resources/bitmaps.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "plot/platform/win_messages.h"

namespace {

// Keeps the tool pictures, cursors and program icon in the source and turns them into pixels or
// mask planes on request. Bitmaps go by name: find searches kPictures, and res_load_bitmap
// translates each character through colour_of into a pixel array for the platform layer. Cursors
// bypass that table and colour mapping; register_cursor packs their rows into two one-bit planes.
// The icon is not character art but is computed once into a static buffer, which res_register_icon
// passes on.
struct Picture {
    const char* name;
    int width, height;
    const char* const* rows;
};

// ---- the tool bar, index 0 (New) to 12 (Help) ----
const char* const kNew2[] = {
    "kkkkkkk...", "kwwwwwkk..", "kwwwwwkwk.", "kwwwwwkkkk", "kwwwwwwwwk", "kwwwwwwwwk",
    "kwwwwwwwwk", "kwwwwwwwwk", "kwwwwwwwwk", "kwwwwwwwwk", "kkkkkkkkkk"};
// Blank rows count towards the picture's size: the folder fills only rows 4 to 10 of 13, which
// keeps it vertically centred apart from one row.
const char* const kOpen[] = {
    "...........", "...........", "...........", "...........", ".kkk.......", "kyyykkkkk..",
    "kyyyyyyyk..", "kyykkkkkkkk", "kykyyyyyyyk", "kkyyyyyyyk.", "kkkkkkkkk..", "...........",
    "..........."};
const char* const kSave[] = {
    "kkkkkkkkkkk", "kgkwwwwwkgk", "kgkwwwwwkgk", "kgkwwwwwkgk", "kgkkkkkkkgk", "kgggggggggk",
    "kggkkkkkggk", "kggk.kkkggk", "kggk.kkkggk", "kggk.kkkggk", "kkkkkkkkkkk"};
// Letters are case-sensitive: the single 'G' is a green pixel, while the 'g' rows around it are
// grey.
const char* const kPrint[] = {
    "...........", "..kkkkkkk..", "..kwwwwwk..", "..kwkkkwk..", "..kwwwwwk..", ".kkkkkkkkk.",
    "kgggggggggk", "kwwwwwwwGwk", "kgggggggggk", "kkkkkkkkkkk", ".kwwwwwwwk.", ".kkkkkkkkk.",
    "..........."};
const char* const kCopy[] = {
    "kkkkkk.....", "kwwwwk.....", "kwkkwk.....", "kwwwwkkkkkk", "kwkkkwwwwwk", "kwwwkwkkkwk",
    "kwkkkwwwwwk", "kwwwkwkkkwk", "kkkkkwwwwwk", "....kwkkkwk", "....kwwwwwk", "....kwwwwwk",
    "....kkkkkkk"};
const char* const kPaste[] = {
    "....kkk....", ".kkkkwkkkk.", "kgggkkkgggk", "kgwwwwwwwgk", "kgwkkkkkwgk", "kgwwwwwwwgk",
    "kgwkkkkkwgk", "kgwwwwwwwgk", "kgwkkkkwwgk", "kgwwwwwwwgk", "kgwwwwwwwgk", "kgggggggggk",
    "kkkkkkkkkkk"};
const char* const kUndo[] = {
    "............", "............", "...k........", "..kk........", ".kBkkkkkkk..", "kBBBBBBBBBk.",
    ".kBkkkkkkBBk", "..kk....kBBk", "...k.....kBk", ".........kBk", "........kBBk", ".....kkkBBk.",
    ".....kkkkk.."};
// At 13 characters this is the widest row length in the table, so its entry in kPictures says 13
// where its neighbours have 11 or 12.
const char* const kAutorange[] = {
    "k............", "kk...........", "k......r.....", "k.....r.r....", "k....r...r...", "k...r.....r..",
    "k..r.......r.", "k.r..........", "kr...........", "kkkkkkkkkkkkk", "k..........k."};
const char* const kPencil[] = {
    "........kk.", ".......kwwk", "......kykwk", ".....kyyyk.", "....kyyyk..", "...kyyyk...",
    "..kyyyk....", ".kkyyk.....", ".kkkk......", "kkkk.......", "kk.........", "..........."};
const char* const kAnnotate[] = {
    ".....kk.....", "....kkkk....", "....k..k....", "...kk..kk...", "...k....k...", "..kkkkkkkk..",
    "..k......k..", ".kk......kk.", ".k........k.", "kkk......kkk", "............"};
const char* const kMoveData[] = {
    ".....k.....", "....kkk....", "...k.k.k...", ".....k.....", ".k...r...k.", "kkkkrrrkkkk",
    ".k...r...k.", ".....k.....", "...k.k.k...", "....kkk....", ".....k....."};
const char* const kSelect[] = {
    "k........", "kk.......", "kwk......", "kwwk.....", "kwwwk....", "kwwwwk...",
    "kwwwwwk..", "kwwwwwwk.", "kwwwkkkkk", "kwkkwk...", "kk..kwk..", "k....kk.."};
const char* const kHelp[] = {
    ".kkkk.", "kk..kk", "kk..kk", "....kk", "...kk.", "..kk..",
    "..kk..", "..kk..", "......", "..kk..", "..kk..", "......"};

// ---- the curve tool bar ----
const char* const kFit[] = {
    "............", "..........r.", ".......k.r..", "........r...", ".....k.r....", "......r.k...",
    "....r.......", "..kr........", "..r..k......", ".r.........."};
const char* const kTransform[] = {
    "kkkkkkk.....", "...k........", "...k....k...", "...k....kk..", "...k.kkkkkk.", "...k....kk..",
    "...k....k...", "............", "..rrrrrrrr..", "............"};
const char* const kSpline[] = {
    "............", ".........kk.", "..kk....k..k", ".k..k..k....", ".k..k..k....", "k....kk.....",
    "k...........", "............", "............", "............"};
const char* const kSmooth[] = {
    "............", "..k.....k...", ".k.k.k.k.k.k", "k...k.k...k.", "............", "....rrrr....",
    "..rr....rr..", ".r........r.", "r..........r", "............"};
const char* const kStats[] = {
    "kkkkkkkk....", "kk.....k....", ".kk.........", "..kk........", "...kk.......", "..kk........",
    ".kk.........", "kk.....k....", "kkkkkkkk....", "............"};
const char* const kHisto[] = {
    "............", ".....kk.....", ".....kk.....", "...kkkk.....", "...kkkkkk...", "...kkkkkk...",
    ".kkkkkkkk...", ".kkkkkkkkkk.", ".kkkkkkkkkk.", "kkkkkkkkkkkk"};
const char* const kIntegrate[] = {
    "......kk....", ".....k..k...", ".....k......", ".....k......", ".....k......", ".....k......",
    ".....k......", ".....k......", "..k..k......", "...kk......."};
const char* const kDifferentiate[] = {
    "....k.......", "....k.......", "....k.......", ".kkkk..k...k", "k...k..k...k", "k...k...k.k.",
    "k...k...k.k.", ".kkkk....k..", ".........k..", "........k..."};
const char* const kFft[] = {
    "..k.........", "..k.........", "..k.....k...", "..k.....k...", "..k..k..k...", "..k..k..k..k",
    ".kk.kk.kk.kk", ".kkkkkkkkkkk", "kkkkkkkkkkkk", "............"};
const char* const kLegendTop[] = {
    ".....k......", "....kkk.....", "...kkkkk....", ".....k......", ".....k......", "............",
    "kkkkkkkkkkkk", "............", "kkkkkkkkkkkk", "............"};
// The first nine rows are those of kLegendTop in reverse order, with the blank row kept last.
// Change the two together if they are to stay mirror images.
const char* const kLegendBottom[] = {
    "kkkkkkkkkkkk", "............", "kkkkkkkkkkkk", "............", ".....k......", ".....k......",
    "...kkkkk....", "....kkk.....", ".....k......", "............"};
const char* const kLegendText[] = {
    "............", ".kk...k.....", "...k..k...kk", ".kkk..kkk.k.", "k..k..k..kk.", ".kkk..kkk..k",
    "...........k", "rrrrrrrrrrr.", "............", "............"};
const char* const kTable[] = {
    "kkkkkkkkkkkk", "kggggkggggkk", "kkkkkkkkkkkk", "kwwwwkwwwwwk", "kkkkkkkkkkkk", "kwwwwkwwwwwk",
    "kkkkkkkkkkkk", "kwwwwkwwwwwk", "kkkkkkkkkkkk", "............"};

// Takes the array by reference so that its length is deduced at compile time: kHelp gives 12. A
// plain pointer parameter would lose the count.
template <size_t N>
constexpr int rows_of(const char* const (&)[N]) { return int(N); }

// The height follows each array by itself, but the width is typed by hand and must equal the
// length of every row, or res_load_bitmap returns null for that picture. Names must differ by more
// than case, since find ignores case and stops at the first match.
const Picture kPictures[] = {
    {"NEW2", 10, rows_of(kNew2), kNew2},       {"OPEN", 11, rows_of(kOpen), kOpen},
    {"SV", 11, rows_of(kSave), kSave},         {"PRT", 11, rows_of(kPrint), kPrint},
    {"CPY", 11, rows_of(kCopy), kCopy},        {"PAST", 11, rows_of(kPaste), kPaste},
    {"UNDO", 12, rows_of(kUndo), kUndo},       {"ARNG", 13, rows_of(kAutorange), kAutorange},
    {"PENCIL", 11, rows_of(kPencil), kPencil}, {"ANOT", 12, rows_of(kAnnotate), kAnnotate},
    {"GDE", 11, rows_of(kMoveData), kMoveData}, {"SELE", 9, rows_of(kSelect), kSelect},
    {"HLP", 6, rows_of(kHelp), kHelp},
    {"CFIT", 12, rows_of(kFit), kFit},         {"XFORM", 12, rows_of(kTransform), kTransform},
    {"SPLINE", 12, rows_of(kSpline), kSpline}, {"SMOO", 12, rows_of(kSmooth), kSmooth},
    {"STATS", 12, rows_of(kStats), kStats},    {"HISTO", 12, rows_of(kHisto), kHisto},
    {"INTEG", 12, rows_of(kIntegrate), kIntegrate},
    {"DIFF", 12, rows_of(kDifferentiate), kDifferentiate},
    {"FFT", 12, rows_of(kFft), kFft},          {"LTOP", 12, rows_of(kLegendTop), kLegendTop},
    {"LBOT", 12, rows_of(kLegendBottom), kLegendBottom},
    {"LTXT", 12, rows_of(kLegendText), kLegendText}, {"DTBL", 12, rows_of(kTable), kTable},
};

// Colours are 0xRRGGBB, so 'r' is C0 in the top colour byte and 'B' is FF in the lowest. A
// character without a case of its own also becomes the button face, so a mistyped letter shows as
// background instead of failing.
uint32_t colour_of(char c) {
    switch (c) {
    case 'k': return 0x000000;
    case 'w': return 0xFFFFFF;
    case 'g': return 0x808080;
    case 'r': return 0xC00000;
    case 'b': return 0x000080;
    case 'B': return 0x0000FF;
    case 'y': return 0xFFFF00;
    case 'G': return 0x008000;
    default: return 0xC0C0C0;  // the button face
    }
}

// The null test must come first because strcasecmp needs a real string. The result points into the
// static table, so callers do not free it.
const Picture* find(const char* name) {
    if (!name) return nullptr;
    for (const Picture& p : kPictures)
        if (strcasecmp(p.name, name) == 0) return &p;
    return nullptr;
}

// ---- cursors, 16 x 16 ----
const char* const kPencilCursor[] = {
    "kk..............", "kwkk............", ".kwwk...........", ".kwwwk..........", "..kwwwk.........",
    "...kwwwk........", "....kwwwk.......", ".....kwwwk......", "......kwwwk.....", ".......kwwwk....",
    "........kwwwk...", ".........kwwkk..", "..........kkwwk.", "...........kwwk.", "............kk..",
    "................"};
const char* const kFudgeCursor[] = {
    ".......k........", "......kwk.......", ".....kwwwk......", ".......k........", "..k....k....k...",
    ".kk....k....kk..", "kwkkkkkwkkkkkwk.", ".kk....k....kk..", "..k....k....k...", ".......k........",
    ".....kwwwk......", "......kwk.......", ".......k........", "................", "................",
    "................"};
const char* const kOomCursor[] = {
    "..kkkkkkkkkkk...", "..kwwwwwwwwwk...", "...kwwwwwwwk....", "....kwwwwwk.....", ".....kwwwk......",
    "......kwk.......", ".......k........", "......kwk.......", ".....kwwwk......", "....kwwwwwk.....",
    "...kwwwwwwwk....", "..kwwwwwwwwwk...", "..kkkkkkkkkkk...", "................", "................",
    "................"};

// Builds the two mask planes of a cursor, one bit a pixel and two bytes a row. The rows must be 16
// strings of at least 16 characters, since the loops read them without checking lengths. The hot
// spot is counted in pixels from the top left corner.
void register_cursor(const char* name, const char* const* rows, int x_hot, int y_hot) {
    uint8_t and_plane[32], xor_plane[32];
    for (int y = 0; y < 16; ++y)
        for (int b = 0; b < 2; ++b) {
            uint8_t a = 0, x = 0;
            for (int i = 0; i < 8; ++i) {
                const char c = rows[y][b * 8 + i];
                // The leftmost pixel ends up in the highest bit. '.' sets only the AND bit, which
                // keeps the screen; 'w' sets only the XOR bit, which gives white; 'k' sets neither
                // and gives black. Row 1 of the pencil, "kwkk" and twelve dots, becomes AND 0F FF
                // and XOR 40 00.
                a = uint8_t(a << 1 | (c == '.'));
                x = uint8_t(x << 1 | (c == 'w'));
            }
            and_plane[y * 2 + b] = a;
            xor_plane[y * 2 + b] = x;
        }
    win_register_cursor(name, x_hot, y_hot, 16, 16, and_plane, xor_plane);
}

}  // namespace

// Either output pointer may be null, and both targets stay untouched when the name is unknown. Row
// lengths are not checked here, so a size can be reported for a picture that res_load_bitmap
// refuses.
bool res_bitmap_size(const char* name, int* width, int* height) {
    const Picture* p = find(name);
    if (!p) return false;
    if (width) *width = p->width;
    if (height) *height = p->height;
    return true;
}

HBITMAP res_load_bitmap(const char* name) {
    const Picture* p = find(name);
    if (!p) return nullptr;
    std::vector<uint32_t> px(size_t(p->width) * size_t(p->height));
    for (int y = 0; y < p->height; ++y) {
        const char* row = p->rows[y];
        // This has to precede the pixel loop, which reads exactly p->width characters and would
        // run past the end of a shorter row.
        if (int(std::strlen(row)) != p->width) return nullptr;  // a damaged picture loads as none
        // Pixels are stored row by row from the top without padding: in the 11-wide OPEN picture,
        // row 2, column 3 is element 25.
        for (int x = 0; x < p->width; ++x) px[size_t(y) * size_t(p->width) + size_t(x)] = colour_of(row[x]);
    }
    return gdi_bitmap_from_pixels(px.data(), p->width, p->height);
}

void res_register_cursors() {
    // The hot spot is the pencil's tip in the top left corner. The tool bar picture is also called
    // PENCIL, but that name is looked up in kPictures, which cursors never enter.
    register_cursor("PENCIL", kPencilCursor, 0, 0);
    // Column 7, row 6 is the crossing point of the four arrows.
    register_cursor("FUDGE", kFudgeCursor, 7, 6);
    // The same spot here is the narrow waist between the two triangles.
    register_cursor("OOMC", kOomCursor, 7, 6);
}

// Returns a static buffer of 32 x 32 pixels that later calls share, so the caller must not free
// it. Either size pointer may be null.
const uint32_t* res_icon_pixels(int* width, int* height) {
    // A framed graph with a red curve.
    static uint32_t px[32 * 32];
    static bool made = false;
    if (!made) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint32_t c = 0xFFFFFF;
                // The border is tested first, so the axis lines at column 5 and row 26 stop at the
                // frame instead of cutting through it.
                if (x == 0 || y == 0 || x == 31 || y == 31) c = 0x000080;
                else if (x == 5 || y == 26) c = 0x000000;
                px[y * 32 + x] = c;
            }
        for (int x = 6; x < 30; ++x) {
            // A parabola in integer division: x = 6 gives row 24, just above the axis, and x = 29
            // gives 24 - 529 / 30 = 7.
            const int y = 24 - (x - 6) * (x - 6) / 30;
            // Colours the row above as well, making the curve two pixels thick; the test keeps y -
            // 1 inside the picture if the formula is changed.
            if (y > 1) px[y * 32 + x] = px[(y - 1) * 32 + x] = 0xC00000;
        }
        made = true;
    }
    if (width) *width = 32;
    if (height) *height = 32;
    return px;
}

void res_register_icon() {
    int w = 0, h = 0;
    const uint32_t* px = res_icon_pixels(&w, &h);
    // The pixels lie in static storage, so the pointer stays valid after this function returns.
    win_register_icon("aaicon", px, w, h);
}
