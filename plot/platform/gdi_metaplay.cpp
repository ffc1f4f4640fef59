// Our metafile player: checks a metafile (optionally behind a placeable header) and replays
// its records onto any DC through the public drawing calls, with its own object table.
// Every record is bounds-checked, so a truncated or garbage file is refused or skipped,
// never read past its end.
#include <cstdio>
#include <cstring>
#include <string>

#include "plot/platform/gdi_internal.h"
#include "plot/platform/gdi_metafile_internal.h"

namespace gdi {
namespace {

// Builds the value byte by byte, low byte first, so it works at odd addresses and on a host of
// either byte order: bytes 34 12 give 0x1234.
unsigned rd16(const uint8_t* p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }
DWORD rd32(const uint8_t* p) { return DWORD(rd16(p)) | (DWORD(rd16(p + 2)) << 16); }

// The parameters of one record, read with bounds checks.
struct Params {
    // Points at the first parameter word, just past the 6-byte record header. The bytes belong to
    // the caller and must outlive this struct.
    const uint8_t* p;
    size_t n;  // words
    // Goes false on the first read past n and is not set back by later good reads, so a caller can
    // read several parameters and test once.
    bool ok = true;
    unsigned u(size_t i) {
        if (i >= n) {
            ok = false;
            return 0;
        }
        return rd16(p + 2 * i);
    }
    // Sign-extends through int16_t: the word 0xFFF6 becomes -10, not 65526.
    int s(size_t i) { return int(int16_t(u(i))); }
    // Low word first, top byte dropped: words 0x00FF and 0x0080 give 0x8000FF, which is red 255
    // and blue 128.
    DWORD color(size_t i) { return (DWORD(u(i)) | (DWORD(u(i + 1)) << 16)) & 0xFFFFFF; }
};

// Takes the lowest empty slot, because later records name an object by its slot number and the
// numbering depends on this rule. Returns -1 when the table is full.
int free_slot(HANDLETABLE* t, UINT nobj) {
    for (UINT i = 0; i < nobj; ++i)
        if (!t->objectHandle[i]) return int(i);
    return -1;
}

// Takes over ownership of h. If no slot is free the object is deleted here, so a failed create
// record leaks nothing.
bool put_object(HANDLETABLE* t, UINT nobj, HGDIOBJ h) {
    int slot = free_slot(t, nobj);
    if (slot < 0 || !h) {
        DeleteObject(h);
        return false;
    }
    t->objectHandle[slot] = h;
    return true;
}

// Null means an index past the table or an empty slot. Params::u gives 0 for a missing word, which
// would name slot 0, so callers that act on the object test a.ok too.
HGDIOBJ slot_object(HANDLETABLE* t, UINT nobj, unsigned i) { return i < nobj ? t->objectHandle[i] : nullptr; }

// Region object of a CREATEREGION record: scans of (count, top, bottom, x pairs, count).
HRGN read_region(Params& a) {
    unsigned scans = a.u(5);
    std::vector<Region> parts;
    size_t k = 11;
    // Testing a.ok here ends the loop at the first bad scan, whatever scan count the record
    // claims.
    for (unsigned s = 0; s < scans && a.ok; ++s) {
        unsigned count = a.u(k);
        int top = a.s(k + 1), bottom = a.s(k + 2);
        // An odd count cannot form x pairs, and the repeated count at k + 3 + count must still lie
        // inside the record.
        if (count % 2 || k + 3 + count >= a.n) {
            a.ok = false;
            break;
        }
        for (unsigned j = 0; j + 1 < count; j += 2)
            parts.push_back(Region::rect(a.s(k + 3 + j), top, a.s(k + 4 + j), bottom));
        // A scan takes four words plus its x values: with count 2 at k = 11 it fills words 11 to
        // 16, and the next one starts at 17.
        k += 4 + count;
    }
    if (!a.ok) return nullptr;
    // Created through the public call so that the handle is registered; its empty rectangle is
    // then replaced by the merged scans. A record with no scans yields an empty region, not a
    // failure.
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    as_region(r)->rgn = Region::union_of(std::move(parts));
    return r;
}

std::vector<POINT> read_points(Params& a) {
    unsigned n = a.u(0);
    std::vector<POINT> pts;
    // Tests the full length before any point is stored: 3 points need 1 + 6 = 7 words. On failure
    // the list is empty and a.ok is false.
    if (!a.ok || 1 + size_t(n) * 2 > a.n) {
        a.ok = false;
        return pts;
    }
    for (unsigned i = 0; i < n; ++i) pts.push_back(POINT{a.s(1 + 2 * i), a.s(2 + 2 * i)});
    return pts;
}

// Takes its own copy of the parameters and returns false if the record is short or names an
// unusable object. The coordinate cases pass words straight to the drawing call; reading past the
// record clears a.ok, which the last line returns.
bool play_record(HDC hdc, HANDLETABLE* t, UINT nobj, WORD func, Params a) {
    switch (func) {
    case META_EOF: return true;
    case META_SAVEDC: SaveDC(hdc); break;
    case META_RESTOREDC: RestoreDC(hdc, a.s(0)); break;
    case META_SETBKCOLOR: SetBkColor(hdc, a.color(0)); break;
    case META_SETTEXTCOLOR: SetTextColor(hdc, a.color(0)); break;
    case META_SETBKMODE: SetBkMode(hdc, a.s(0)); break;
    case META_SETMAPMODE: SetMapMode(hdc, a.s(0)); break;
    case META_SETROP2: SetROP2(hdc, a.s(0)); break;
    case META_SETPOLYFILLMODE: SetPolyFillMode(hdc, a.s(0)); break;
    case META_SETTEXTALIGN: SetTextAlign(hdc, a.u(0)); break;
    // Coordinates are stored y before x, so index 1 is x: words 20, 10 mean the point (10, 20).
    case META_SETWINDOWORG: SetWindowOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_SETWINDOWEXT: SetWindowExtEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_SETVIEWPORTORG: SetViewportOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_SETVIEWPORTEXT: SetViewportExtEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_OFFSETVIEWPORTORG: OffsetViewportOrgEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_MOVETO: MoveToEx(hdc, a.s(1), a.s(0), nullptr); break;
    case META_LINETO: LineTo(hdc, a.s(1), a.s(0)); break;
    // The record holds the arguments in reverse call order: bottom, right, top, left.
    case META_RECTANGLE: Rectangle(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case META_ELLIPSE: Ellipse(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case META_ARC: Arc(hdc, a.s(7), a.s(6), a.s(5), a.s(4), a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case META_INTERSECTCLIPRECT: IntersectClipRect(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case META_EXCLUDECLIPRECT: ExcludeClipRect(hdc, a.s(3), a.s(2), a.s(1), a.s(0)); break;
    case META_SETPIXEL: SetPixel(hdc, a.s(3), a.s(2), a.color(0)); break;
    // The raster operation comes first, as two words with the low one leading, followed by height,
    // width, y and x.
    case META_PATBLT: PatBlt(hdc, a.s(5), a.s(4), a.s(3), a.s(2), DWORD(a.u(0)) | (DWORD(a.u(1)) << 16)); break;
    case META_POLYGON:
    case META_POLYLINE: {
        std::vector<POINT> pts = read_points(a);
        if (!a.ok) return false;
        if (func == META_POLYGON) Polygon(hdc, pts.data(), int(pts.size()));
        else Polyline(hdc, pts.data(), int(pts.size()));
        break;
    }
    case META_TEXTOUT: {
        unsigned n = a.u(0);
        // The string is padded to whole words and followed by y, then x. Five characters take 3
        // words, so y is word 4, x is word 5 and the record needs 6 words.
        size_t words = (size_t(n) + 1) / 2;
        if (!a.ok || 1 + words + 2 > a.n) return false;
        std::string s(n, '\0');
        // Even characters come from the low byte of a word and odd ones from the high byte.
        for (unsigned i = 0; i < n; ++i) s[i] = char((a.u(1 + i / 2) >> ((i % 2) * 8)) & 0xFF);
        TextOut(hdc, a.s(2 + words), a.s(1 + words), s.data(), int(n));
        break;
    }
    case META_CREATEPENINDIRECT: {
        // Word 2 is the unused y part of the pen width, which is why the colour starts at word 3.
        LOGPEN lp{a.u(0), POINT{a.s(1), 0}, a.color(3)};
        if (!a.ok) return false;
        return put_object(t, nobj, CreatePenIndirect(&lp));
    }
    case META_CREATEBRUSHINDIRECT: {
        LOGBRUSH lb{a.u(0), a.color(1), a.u(3)};
        if (!a.ok) return false;
        // CreateBrushIndirect refuses styles above BS_HATCHED. A null brush still fills the slot,
        // so the numbers of later objects stay right.
        if (lb.lbStyle > BS_HATCHED) lb.lbStyle = BS_NULL;  // pattern brushes are not played
        return put_object(t, nobj, CreateBrushIndirect(&lb));
    }
    case META_CREATEFONTINDIRECT: {
        LOGFONT lf{};
        lf.lfHeight = a.s(0);
        lf.lfWidth = a.s(1);
        lf.lfEscapement = a.s(2);
        lf.lfOrientation = a.s(3);
        lf.lfWeight = a.s(4);
        unsigned w5 = a.u(5), w6 = a.u(6), w7 = a.u(7), w8 = a.u(8);
        if (!a.ok) return false;
        // Two byte fields share each word, low byte first: w5 = 0x0100 means not italic, but
        // underlined.
        lf.lfItalic = BYTE(w5);
        lf.lfUnderline = BYTE(w5 >> 8);
        lf.lfStrikeOut = BYTE(w6);
        lf.lfCharSet = BYTE(w6 >> 8);
        lf.lfOutPrecision = BYTE(w7);
        lf.lfClipPrecision = BYTE(w7 >> 8);
        lf.lfQuality = BYTE(w8);
        lf.lfPitchAndFamily = BYTE(w8 >> 8);
        // The name may end with the record, so the loop tests a.n itself instead of letting a
        // short name clear a.ok. The zeroed struct supplies the final NUL.
        for (size_t i = 0; i < LF_FACESIZE - 1 && 9 + i / 2 < a.n; ++i)
            lf.lfFaceName[i] = char((a.u(9 + i / 2) >> ((i % 2) * 8)) & 0xFF);
        return put_object(t, nobj, CreateFontIndirect(&lf));
    }
    case META_CREATEREGION: {
        HRGN r = read_region(a);
        return r && put_object(t, nobj, r);
    }
    case META_SELECTOBJECT: {
        HGDIOBJ h = slot_object(t, nobj, a.u(0));
        if (!a.ok || !h) return false;
        SelectObject(hdc, h);
        break;
    }
    case META_SELECTCLIPREGION: {
        HGDIOBJ h = slot_object(t, nobj, a.u(0));
        // A handle that is not a region is passed as null, GDI's way of removing the clip region.
        SelectClipRgn(hdc, as_region(h) ? static_cast<HRGN>(h) : nullptr);
        break;
    }
    case META_DELETEOBJECT: {
        unsigned i = a.u(0);
        HGDIOBJ h = slot_object(t, nobj, i);
        if (!a.ok || !h) return false;
        DeleteObject(h);
        // Emptying the slot lets the next create record reuse the number and keeps play from
        // deleting the handle again at the end.
        t->objectHandle[i] = nullptr;
        break;
    }
    case META_FILLREGION: {
        HGDIOBJ r = slot_object(t, nobj, a.u(0)), b = slot_object(t, nobj, a.u(1));
        // Both handles are checked by kind before the casts, since a slot can hold any sort of
        // object.
        if (!a.ok || !as_region(r) || !as_brush(b)) return false;
        FillRgn(hdc, static_cast<HRGN>(r), static_cast<HBRUSH>(b));
        break;
    }
    case META_PAINTREGION:
    case META_INVERTREGION: {
        HGDIOBJ r = slot_object(t, nobj, a.u(0));
        if (!a.ok || !as_region(r)) return false;
        if (func == META_PAINTREGION) PaintRgn(hdc, static_cast<HRGN>(r));
        else InvertRgn(hdc, static_cast<HRGN>(r));
        break;
    }
    default: break;  // records we do not draw (bitmaps, escapes, palettes) are skipped
    }
    return a.ok;
}

std::string hex(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%04X", v);
    return b;
}

}  // namespace

// Walks the whole record chain before anything is stored, so play can step through it by size
// alone. On success *start, if wanted, is the offset of the standard header: 0, or 22 behind a
// placeable header.
bool metafile_check(const uint8_t* data, size_t size, size_t* start) {
    if (!data || size < 18) {
        metafile_fail("too short for a metafile header");
        return false;
    }
    size_t at = 0;
    if (size >= 4 && rd32(data) == WMF_PLACEABLE_KEY) {
        if (size < 22 + 18) {
            metafile_fail("placeable header without a metafile");
            return false;
        }
        at = 22;
    }
    const uint8_t* h = data + at;
    unsigned type = rd16(h), hsize = rd16(h + 2), version = rd16(h + 4);
    if ((type != 1 && type != 2) || hsize != 9 || (version != 0x0300 && version != 0x0100)) {
        metafile_fail("not a metafile (bad header)");
        return false;
    }
    size_t pos = at + 18;
    while (true) {
        // Six bytes hold the size and function of the smallest record. The subtraction cannot
        // wrap, because the size test below keeps pos within the data.
        if (size - pos < 6) {
            metafile_fail("metafile is truncated (no end record)");
            return false;
        }
        DWORD words = rd32(data + pos);
        unsigned func = rd16(data + pos + 4);
        // A size of 0 would loop forever. The upper limit is compared in words, so nothing
        // overflows: with 10 bytes left, 5 words is the most allowed.
        if (words < 3 || words > (size - pos) / 2) {
            metafile_fail("bad record size at offset " + std::to_string(pos) + " (function " + hex(func) + ")");
            return false;
        }
        if (func == META_EOF) break;
        pos += size_t(words) * 2;
    }
    if (start) *start = at;
    return true;
}

namespace {

// Common loop of PlayMetaFile and EnumMetaFile. Record sizes are not tested again here, so the
// stored bits must already have the form that metafile_check accepts.
BOOL play(HDC hdc, HMETAFILE hmf, MFENUMPROC proc, LPARAM data) {
    if (!dc_valid(hdc) || !metafile_valid(hmf)) return FALSE;
    const std::vector<uint8_t>& bits = hmf->bits;
    UINT nobj = rd16(bits.data() + 10);
    // At least one entry, so that the table pointer is not null, which PlayMetaFileRecord would
    // refuse. nobj itself stays 0, so that spare slot is not used.
    std::vector<HGDIOBJ> objs(std::max<UINT>(nobj, 1), nullptr);
    auto* table = reinterpret_cast<HANDLETABLE*>(objs.data());
    int level = SaveDC(hdc);
    BOOL ok = TRUE;
    std::vector<uint32_t> rec;  // each record copied to aligned memory for the callback
    for (size_t pos = 18; pos + 6 <= bits.size();) {
        DWORD words = rd32(bits.data() + pos);
        WORD func = WORD(rd16(bits.data() + pos + 4));
        if (func == META_EOF) break;
        // Rounds up to 4-byte units: 5 words are 10 bytes and take 3 units, the spare bytes being
        // zero.
        rec.assign((size_t(words) * 2 + 3) / 4, 0);
        std::memcpy(rec.data(), bits.data() + pos, size_t(words) * 2);
        auto* mr = reinterpret_cast<METARECORD*>(rec.data());
        if (proc) {
            if (!proc(hdc, table, mr, int(nobj), data)) {
                ok = FALSE;
                break;
            }
        } else if (!PlayMetaFileRecord(hdc, table, mr, nobj)) {
            ok = FALSE;  // a bad record is skipped; playing goes on, as GDI does
        }
        pos += size_t(words) * 2;
    }
    // Restoring to the saved level also undoes SaveDC records left unmatched. It comes before the
    // deletions so the DC lets go of the metafile's objects first.
    RestoreDC(hdc, level);
    for (HGDIOBJ h : objs)
        if (h) DeleteObject(h);
    return ok;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    size_t start = 0;
    if (!metafile_check(data, size, &start)) return nullptr;
    // Clears the message of an earlier failure.
    metafile_fail("");
    return metafile_make(std::vector<uint8_t>(data + start, data + size));
}

HMETAFILE GetMetaFile(const char* path) {
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        metafile_fail(std::string("cannot open ") + (path ? path : "(null)"));
        return nullptr;
    }
    std::vector<uint8_t> data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        data.insert(data.end(), buf, buf + n);
        // Stopping just above 2^31 bytes also keeps the size within the UINT passed on below.
        if (data.size() > (size_t(1) << 31)) break;  // beyond any 32-bit word count
    }
    std::fclose(f);
    return SetMetaFileBitsEx(UINT(std::min<size_t>(data.size(), UINT32_MAX)), data.data());
}

BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf) { return play(hdc, hmf, nullptr, 0); }

BOOL EnumMetaFile(HDC hdc, HMETAFILE hmf, MFENUMPROC proc, LPARAM data) {
    // A null callback must be refused here, because play takes null to mean plain playing.
    if (!proc) return FALSE;
    return play(hdc, hmf, proc, data);
}

BOOL PlayMetaFileRecord(HDC hdc, HANDLETABLE* table, const METARECORD* rec, UINT nobj) {
    if (!dc_valid(hdc) || !table || !rec) return FALSE;
    const auto* p = reinterpret_cast<const uint8_t*>(rec);
    DWORD words = rd32(p);
    // Guards the subtraction below: a size under 3 would wrap to a huge parameter count and defeat
    // the bounds checks in Params. A size of 5 leaves 2 parameter words.
    if (words < 3) return FALSE;
    Params a{p + 6, size_t(words) - 3};
    return play_record(hdc, table, nobj, WORD(rd16(p + 4)), a) ? TRUE : FALSE;
}
