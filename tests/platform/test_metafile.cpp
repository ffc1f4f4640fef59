// Metafiles: the records and header our metafile DC writes, acceptance by libwmf (its C API
// and wmf2svg), and our player, whose replay must equal drawing the same calls directly.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

#include "plot/platform/gdi_internal.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_metafile.h"
#include "tests/platform/test_util.h"

namespace {

using test_util::run;
constexpr int W = 200, H = 150;

// The drawing every test replays: the objects and primitives the program writes to metafiles.
void draw_scene(HDC dc, bool with_text = true) {
    // These three calls must stay first and in this order, because the header test reads them back
    // as the first three records.
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, W, H, nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 128, 0));
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    // The DC's own pen and brush are kept and put back at the end, so that none of the objects
    // deleted there is still selected.
    HGDIOBJ old_pen = SelectObject(dc, red);
    HGDIOBJ old_brush = SelectObject(dc, yellow);
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 5, 5, nullptr);
    LineTo(dc, 190, 140);
    Rectangle(dc, 20, 20, 80, 60);
    SelectObject(dc, wide);
    Ellipse(dc, 100, 10, 180, 70);
    Arc(dc, 10, 80, 70, 140, 70, 110, 10, 110);
    SelectObject(dc, dash);
    POINT tri[] = {{120, 90}, {190, 100}, {140, 145}};
    Polygon(dc, tri, 3);
    // Without a pen, the blue rectangle and the region below have no outline. The stock pen also
    // takes an object slot in a metafile.
    SelectObject(dc, GetStockObject(NULL_PEN));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    SelectObject(dc, blue);
    Rectangle(dc, 85, 75, 110, 100);
    POINT bow[] = {{20, 100}, {60, 140}, {60, 100}, {20, 140}};
    HRGN rgn = CreatePolygonRgn(bow, 4, ALTERNATE);
    // The region is painted with the selected blue brush and can be deleted straight after the
    // call.
    PaintRgn(dc, rgn);
    DeleteObject(rgn);
    RECT rc{150, 5, 195, 9};
    // FillRect uses the brush it is given, so this strip is yellow although blue is selected.
    FillRect(dc, &rc, yellow);
    SelectObject(dc, red);
    DeleteObject(wide);  // deleted while not selected: its slot is freed
    DeleteObject(dash);
    if (with_text) {
        HFONT f = CreateFont(-16, 0, 0, 0, FW_BOLD, FALSE, TRUE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HFONT s = CreateFont(-16, 0, 900, 900, FW_NORMAL, FALSE, FALSE, FALSE, SYMBOL_CHARSET, 0, 0, 0, 0, "Symbol");
        HGDIOBJ old_font = SelectObject(dc, f);
        SetTextColor(dc, RGB(0, 0, 0));
        // With TA_UPDATECP, TextOut ignores its own coordinates, starts at the current position
        // and moves it past the text. The rotated symbol text therefore begins where the first
        // string ends.
        SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
        MoveToEx(dc, 90, 125, nullptr);
        TextOut(dc, 0, 0, "Quilmera", 8);
        SelectObject(dc, s);
        TextOut(dc, 0, 0, "abp\xF2", 4);
        SelectObject(dc, old_font);
        DeleteObject(f);
        DeleteObject(s);
    }
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(red);
    DeleteObject(yellow);
    DeleteObject(blue);
}

std::vector<uint8_t> metafile_bits(HMETAFILE h) {
    // The first call has no buffer and returns just the size, and the second fills a vector of
    // exactly that size.
    std::vector<uint8_t> v(GetMetaFileBitsEx(h, 0, nullptr));
    GetMetaFileBitsEx(h, UINT(v.size()), v.data());
    return v;
}

// Words are stored low byte first on disk, so they are put together by hand and do not depend on
// the machine's byte order.
unsigned u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (uint32_t(u16(b, at + 2)) << 16); }

struct Rec {
    unsigned func;
    std::vector<int> params;
};
std::vector<Rec> records(const std::vector<uint8_t>& b) {
    std::vector<Rec> out;
    // Records start after the 18-byte header. Each opens with a 32-bit size in words that counts
    // its own three leading words, then the function number. The size alone moves the loop on, so
    // the bits must be well formed.
    for (size_t pos = 18; pos + 6 <= b.size();) {
        uint32_t words = u32(b, pos);
        Rec r{u16(b, pos + 4), {}};
        // Parameters are widened as signed 16-bit values, so negative coordinates compare as
        // ordinary ints.
        for (uint32_t i = 3; i < words; ++i) r.params.push_back(int16_t(u16(b, pos + 2 * i)));
        out.push_back(r);
        pos += words * 2;
    }
    return out;
}

// The 22-byte placeable header: key, handle, box, units per inch, reserved, checksum.
std::vector<uint8_t> placeable(const std::vector<uint8_t>& bits, RECT box, unsigned inch) {
    std::vector<uint16_t> w = {0xCDD7, 0x9AC6, 0, uint16_t(box.left), uint16_t(box.top), uint16_t(box.right),
                               uint16_t(box.bottom), uint16_t(inch), 0, 0};
    // The checksum is the exclusive or of the ten words before it, and it is appended as the
    // eleventh to complete the 22 bytes.
    uint16_t sum = 0;
    for (uint16_t v : w) sum ^= v;
    w.push_back(sum);
    std::vector<uint8_t> out;
    for (uint16_t v : w) out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

TEST(Metafile, HeaderCountsRecordsLargestRecordAndObjectSlots) {
    HDC dc = CreateMetaFile(nullptr);
    draw_scene(dc);
    HMETAFILE h = CloseMetaFile(dc);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> b = metafile_bits(h);
    EXPECT_EQ(u16(b, 0), 1u);  // memory metafile
    EXPECT_EQ(u16(b, 2), 9u);
    EXPECT_EQ(u16(b, 4), 0x0300u);
    // The header gives the file size in 16-bit words, hence the doubling. The largest record below
    // is likewise measured in words.
    EXPECT_EQ(u32(b, 6) * 2, b.size());
    uint32_t largest = 0;
    for (size_t pos = 18; pos < b.size(); pos += u32(b, pos) * 2) largest = std::max(largest, u32(b, pos));
    EXPECT_EQ(u32(b, 12), largest);
    auto recs = records(b);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.back().func, META_EOF);
    EXPECT_EQ(recs[0].func, META_SETWINDOWORG);
    EXPECT_EQ(recs[1].func, META_SETWINDOWEXT);
    // Parameters are stored in reverse order of the call, so the height comes before the width.
    EXPECT_EQ(recs[1].params, (std::vector<int>{H, W}));
    EXPECT_EQ(recs[2].func, META_SETMAPMODE);
    // the peak of live objects: pens red, wide, dash; brushes yellow, blue; one region;
    // the stock null pen -- slots are reused, so the table stays small
    int live = 0, peak = 0;
    std::vector<bool> used;
    for (const Rec& r : recs) {
        bool create = r.func == META_CREATEPENINDIRECT || r.func == META_CREATEBRUSHINDIRECT ||
                      r.func == META_CREATEFONTINDIRECT || r.func == META_CREATEREGION;
        // Replaying just the creations and deletions gives the highest number of objects alive at
        // once. The header's slot count must equal it, since a player sizes its handle table from
        // that field.
        if (create) peak = std::max(peak, ++live);
        if (r.func == META_DELETEOBJECT) --live;
        if (r.func == META_SETTEXTALIGN) {
            // The writer clears the flag and gives each string its own position, so a replay does
            // not depend on the current position.
            EXPECT_EQ(r.params[0] & int(TA_UPDATECP), 0);  // explicit positions
        }
    }
    EXPECT_EQ(u16(b, 10), unsigned(peak));
    DeleteMetaFile(h);
}

TEST(Metafile, ObjectsTakeTheLowestFreeSlot) {
    HDC dc = CreateMetaFile(nullptr);
    HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 0, 0));
    HBRUSH b = CreateSolidBrush(RGB(2, 0, 0));
    HPEN c = CreatePen(PS_SOLID, 1, RGB(3, 0, 0));
    SelectObject(dc, a);  // slot 0
    SelectObject(dc, b);  // slot 1
    SelectObject(dc, GetStockObject(BLACK_PEN));  // slot 2
    DeleteObject(a);  // frees slot 0
    // A slot is taken at the first selection, not at creation: c existed before a was deleted and
    // still gets the slot that a left free.
    SelectObject(dc, c);  // slot 0 again
    SelectObject(dc, GetStockObject(BLACK_PEN));  // already in slot 2
    DeleteObject(c);
    HMETAFILE h = CloseMetaFile(dc);
    std::vector<int> selects, deletes;
    for (const Rec& r : records(metafile_bits(h))) {
        if (r.func == META_SELECTOBJECT) selects.push_back(r.params[0]);
        if (r.func == META_DELETEOBJECT) deletes.push_back(r.params[0]);
    }
    // The stock pen takes a slot once and is found there again the second time, so the last select
    // refers to 2 without a new creation record.
    EXPECT_EQ(selects, (std::vector<int>{0, 1, 2, 0, 2}));
    // Both deletions name slot 0, first for a and then for c. The brush b is deleted only after
    // the metafile is closed and leaves no record.
    EXPECT_EQ(deletes, (std::vector<int>{0, 0}));
    EXPECT_EQ(u16(metafile_bits(h), 10), 3u);
    DeleteMetaFile(h);
    DeleteObject(b);
}

TEST(Metafile, PlaceableFileIsAcceptedByLibwmf) {
    std::filesystem::create_directories(QMW_TEST_OUT);
    std::string raw = std::string(QMW_TEST_OUT) + "/scene.raw.wmf", path = std::string(QMW_TEST_OUT) + "/scene.wmf";
    // Giving a file name writes the metafile to disk, while the handle returned at closing still
    // gives access to the same bits.
    HDC dc = CreateMetaFile(raw.c_str());
    draw_scene(dc);
    HMETAFILE h = CloseMetaFile(dc);
    ASSERT_NE(h, nullptr) << gdi_metafile_error();
    std::ifstream in(raw, std::ios::binary);
    std::vector<uint8_t> bits((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bits, metafile_bits(h));
    EXPECT_EQ(u16(bits, 0), 2u);  // disk metafile
    std::vector<uint8_t> file = placeable(bits, RECT{0, 0, W, H}, 576);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before wmf2svg opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    wmfAPI* api = nullptr;
    wmfAPI_Options opts{};
    opts.function = wmf_svg_function;
    ASSERT_EQ(wmf_api_create(&api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &opts), wmf_E_None);
    // libwmf reads straight from this vector, so it has to stay alive and unchanged until the
    // close below.
    ASSERT_EQ(wmf_mem_open(api, file.data(), long(file.size())), wmf_E_None);
    wmfD_Rect box;
    ASSERT_EQ(wmf_scan(api, 0, &box), wmf_E_None);
    EXPECT_EQ(api->File->placeable, 1);
    EXPECT_EQ(api->File->pmh->Inch, 576);
    EXPECT_EQ(api->File->pmh->Left, 0);
    EXPECT_EQ(api->File->pmh->Top, 0);
    EXPECT_EQ(api->File->pmh->Right, W);
    EXPECT_EQ(api->File->pmh->Bottom, H);
    // libwmf recomputes the checksum from the header fields, an independent check of the one
    // written by placeable.
    EXPECT_EQ(wmf_aldus_checksum(api), api->File->pmh->Checksum);
    float w = 0, hh = 0;
    EXPECT_EQ(wmf_size(api, &w, &hh), wmf_E_None);
    EXPECT_FLOAT_EQ(w, float(W));
    EXPECT_FLOAT_EQ(hh, float(H));
    wmf_mem_close(api);
    wmf_api_destroy(api);

    std::string svg = std::string(QMW_TEST_OUT) + "/scene.svg";
    std::string diag = std::string(QMW_TEST_OUT) + "/scene.diag";
    ASSERT_EQ(run({"wmf2svg", "--wmf-diagnostics", "--maxwidth=65535", "--maxheight=65535", "-o", svg, path}, diag), 0);
    // libwmf walked every record but the end record, in our order
    std::ifstream dg(diag);
    std::vector<std::string> names;
    // The prefix is 12 characters long and the record name runs from there to the tab. Other
    // diagnostic lines are skipped.
    for (std::string line; std::getline(dg, line);)
        if (line.rfind("New Record: ", 0) == 0) names.push_back(line.substr(12, line.find('\t') - 12));
    ASSERT_EQ(names.size(), records(bits).size() - 1);
    EXPECT_EQ(names[0], "SETWINDOWORG");
    EXPECT_NE(std::find(names.begin(), names.end(), "PAINTREGION"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "CREATEFONTINDIRECT"), names.end());
    std::ifstream s(svg);
    std::string text((std::istreambuf_iterator<char>(s)), {});
    EXPECT_NE(text.find("<svg"), std::string::npos);
    EXPECT_NE(text.find("Quilmera"), std::string::npos);
    DeleteMetaFile(h);
}

TEST(Metafile, PlayerReplayEqualsDirectDrawing) {
    std::vector<uint32_t> direct(W * H, 0xFFFFFF), played(W * H, 0xFFFFFF);
    // The DC draws into the vector's own memory with a row length of W pixels, so the vector must
    // outlive the DC and must not be resized.
    HDC d1 = gdi_raster_dc_over(direct.data(), W, H, W);
    draw_scene(d1);
    HDC mf = CreateMetaFile(nullptr);
    draw_scene(mf);
    HMETAFILE h = CloseMetaFile(mf);
    HDC d2 = gdi_raster_dc_over(played.data(), W, H, W);
    EXPECT_TRUE(PlayMetaFile(d2, h));
    EXPECT_EQ(direct, played);
    // Two blank pictures would also compare equal, so this makes sure that something was drawn.
    EXPECT_NE(direct, std::vector<uint32_t>(W * H, 0xFFFFFF));
    // the player leaves the DC's own state as it was
    EXPECT_EQ(GetMapMode(d2), MM_TEXT);
    EXPECT_EQ(GetROP2(d2), R2_COPYPEN);

    // played into a preview mapping at half size, the drawing lands at half the coordinates
    std::vector<uint32_t> half(W * H, 0xFFFFFF);
    HDC d3 = gdi_raster_dc_over(half.data(), W, H, W);
    SetMapMode(d3, MM_ANISOTROPIC);
    // The metafile sets a window of W x H but no viewport, so this halved viewport survives into
    // the replay and scales the drawing by one half.
    SetViewportExtEx(d3, W / 2, H / 2, nullptr);
    PlayMetaFile(d3, h);
    // The box shrinks to about 42..55 x 37..50, which contains (48, 44). Pixels hold red in the
    // high byte and blue in the low one, so a blue of 200 reads as 0xC8.
    EXPECT_EQ(half[size_t(44 * W + 48)], 0x000000C8u);  // the blue box 85..110 x 75..100, halved
    // (96, 88) is inside the box at full size, so it would be blue if the viewport scale were
    // ignored.
    EXPECT_EQ(half[size_t(88 * W + 96)], 0xFFFFFFu);
    DeleteDC(d1);
    DeleteDC(d2);
    DeleteDC(d3);
    DeleteMetaFile(h);
}

TEST(Metafile, EnumerationSeesEveryRecordAndCanStop) {
    HDC mf = CreateMetaFile(nullptr);
    draw_scene(mf, false);
    HMETAFILE h = CloseMetaFile(mf);
    HDC rec = gdi_recording_dc_create(96);
    struct Ctx {
        int n = 0, stop_at = -1;
    } ctx;
    // The lambda captures nothing, so it can be passed as a plain callback. Its counters travel
    // through the LPARAM.
    auto proc = [](HDC dc, HANDLETABLE* t, METARECORD* r, int nobj, LPARAM data) -> int {
        auto* c = reinterpret_cast<Ctx*>(data);
        // The counter is raised even on the stopping call: with stop_at = 3 the calls see 0, 1, 2
        // and 3, and n ends at 4. A stop_at of -1 matches no call.
        if (c->n++ == c->stop_at) return 0;
        return PlayMetaFileRecord(dc, t, r, UINT(nobj)) ? 1 : 1;
    };
    EXPECT_TRUE(EnumMetaFile(rec, h, proc, reinterpret_cast<LPARAM>(&ctx)));
    // The end record is not handed to the callback, hence one fewer than the list of records.
    EXPECT_EQ(ctx.n, int(records(metafile_bits(h)).size()) - 1);
    auto log = gdi_recording_log(rec);
    EXPECT_NE(std::find(log.begin(), log.end(), "Rectangle 20 20 80 60"), log.end());
    ctx = Ctx{0, 3};
    EXPECT_FALSE(EnumMetaFile(rec, h, proc, reinterpret_cast<LPARAM>(&ctx)));
    EXPECT_EQ(ctx.n, 4);
    DeleteDC(rec);
    DeleteMetaFile(h);
}

TEST(Metafile, BadBitsAreRefusedWithAReason) {
    HDC mf = CreateMetaFile(nullptr);
    draw_scene(mf);
    HMETAFILE h = CloseMetaFile(mf);
    std::vector<uint8_t> good = metafile_bits(h);
    DeleteMetaFile(h);
    // The inputs break at different depths: nothing at all, 10 of the 18 header bytes, a cut that
    // removes the 6-byte end record and 3 bytes before it, bytes that form no header, and 6 of the
    // 22 placeable bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bits;
    } cases[] = {
        {"empty", {}},
        {"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
        {"truncated records", std::vector<uint8_t>(good.begin(), good.end() - 9)},
        {"garbage", std::vector<uint8_t>(300, 0x5A)},
        {"placeable key only", {0xD7, 0xCD, 0xC6, 0x9A, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetMetaFileBitsEx(UINT(c.bits.size()), c.bits.data()), nullptr) << c.what;
        EXPECT_STRNE(gdi_metafile_error(), "") << c.what;
    }
    // a record claiming more words than the file holds
    std::vector<uint8_t> big = good;
    // Byte 18 is the size field of the first record. Setting its low word to 0xFFFF claims 65535
    // words, far more than the drawing holds.
    big[18] = 0xFF;
    big[19] = 0xFF;
    EXPECT_EQ(SetMetaFileBitsEx(UINT(big.size()), big.data()), nullptr);
    EXPECT_NE(std::string(gdi_metafile_error()).find("bad record size"), std::string::npos);
    // the good bits behind a placeable header are accepted
    std::vector<uint8_t> p = placeable(good, RECT{0, 0, W, H}, 576);
    HMETAFILE ok = SetMetaFileBitsEx(UINT(p.size()), p.data());
    ASSERT_NE(ok, nullptr);
    // The placeable header is stripped on loading, so the bits read back equal those without it.
    EXPECT_EQ(metafile_bits(ok), good);
    DeleteMetaFile(ok);
    EXPECT_EQ(GetMetaFile("/nonexistent/x.wmf"), nullptr);
}

// A metafile written record by record, for the inputs our own DC never writes.
struct HandMade {
    std::vector<uint16_t> words;
    HandMade& rec(WORD func, const std::vector<int>& params) {
        // The size counts the two size words and the function word as well as the parameters, and
        // is written low word first.
        uint32_t n = uint32_t(3 + params.size());
        words.insert(words.end(), {uint16_t(n & 0xFFFF), uint16_t(n >> 16), func});
        for (int p : params) words.push_back(uint16_t(p));
        return *this;
    }
    // Repetition is what pushes sums out of range: 70000 origin moves of 32767 add up to
    // 2293690000, above the largest 32-bit signed value of 2147483647.
    HandMade& repeat(int n, WORD func, const std::vector<int>& params) {
        for (int i = 0; i < n; ++i) rec(func, params);
        return *this;
    }
    HandMade& font(int height) {  // an Arial of this height in the first object slot, selected
        // Nine words of font fields come before the face name, which is packed two characters to a
        // word, low byte first. The resize below pads the name with zeros to LF_FACESIZE bytes.
        // Selecting slot 0 requires that no object was created before.
        std::vector<int> p = {height, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 'A' | ('r' << 8), 'i' | ('a' << 8), 'l'};
        p.resize(9 + LF_FACESIZE / 2, 0);
        return rec(META_CREATEFONTINDIRECT, p).rec(META_SELECTOBJECT, {0});
    }
    HandMade& text(const std::string& t, int x, int y) {
        // The string follows its length, two characters to a word, with a zero byte filling up an
        // odd length. The position comes last, y before x.
        std::vector<int> p = {int(t.size())};
        for (size_t i = 0; i < t.size(); i += 2)
            p.push_back(uint8_t(t[i]) | (i + 1 < t.size() ? uint8_t(t[i + 1]) << 8 : 0));
        p.insert(p.end(), {y, x});
        return rec(META_TEXTOUT, p);
    }
    HandMade& scaled(int factor) {  // one logical unit is `factor` pixels
        return rec(META_SETMAPMODE, {MM_ANISOTROPIC}).rec(META_SETWINDOWEXT, {1, 1}).rec(META_SETVIEWPORTEXT, {factor, factor});
    }
    std::vector<uint8_t> bits() const {
        // Words 3 and 4 are the total size, filled in once the end record has been added so that
        // it is counted. Word 5 offers four object slots. The largest record size stays 0, which
        // the loader accepts.
        std::vector<uint16_t> all = {1, 9, 0x0300, 0, 0, 4, 0, 0, 0};
        all.insert(all.end(), words.begin(), words.end());
        all.insert(all.end(), {3, 0, META_EOF});
        all[3] = uint16_t(all.size() & 0xFFFF);
        all[4] = uint16_t(all.size() >> 16);
        std::vector<uint8_t> out;
        for (uint16_t v : all) out.insert(out.end(), {uint8_t(v & 0xFF), uint8_t(v >> 8)});
        return out;
    }
};

TEST(Metafile, HostileRecordsCostWhatTheSurfaceShows) {
    // Coordinates, mappings and fonts far beyond the surface: each plays without undefined
    // behaviour, draws what lands on a 64 x 48 raster, and works only near it.
    constexpr int SW = 64, SH = 48;
    using Pixels = std::vector<uint32_t>;
    // The value is captured by copy because the returned check runs later. The colour words 0,
    // 0xFF in the blue cases form 0x00FF0000, low word first, which a raster pixel shows as
    // 0x0000FF.
    auto all_are = [](uint32_t v) { return [v](const Pixels& px, const gdi::RasterWork&) {
        for (uint32_t p : px) ASSERT_EQ(p, v);
    }; };
    const std::string wide(255, 'W');
    struct Case {
        const char* what;
        HandMade file;
        std::function<void(const Pixels&, const gdi::RasterWork&)> check;
    } cases[] = {
        {"the opaque cell of a huge font on a huge mapping covers the surface",
         HandMade().scaled(32767).rec(META_SETBKCOLOR, {0, 0xFF}).rec(META_SETTEXTALIGN, {TA_RIGHT | TA_BOTTOM})
             .font(-32768).text("Wide", 5, 5),
         all_are(0x0000FF)},
        {"glyphs of a 4000-pixel em are rasterised only near the surface",
         [] {
             HandMade m;
             m.rec(META_SETBKMODE, {TRANSPARENT}).rec(META_SETTEXTALIGN, {TA_BASELINE}).font(-4000);
             // The 40 strings of ten glyphs each shift by 10 pixels, so different parts of the
             // huge letters pass over the small raster.
             for (int i = 0; i < 40; ++i) m.text("WMWMWMWMWM", -2000 + 10 * i, 2000);
             return m;
         }(),
         [](const Pixels& px, const gdi::RasterWork& w) {
             EXPECT_NE(px, Pixels(px.size(), 0xFFFFFF));
             // The bound is 20971520 pixels, against the 6.4 billion that 400 full em squares
             // would take.
             EXPECT_LE(w.glyph_pixels, 40 * 2 * 4 * 256 * 256);  // whole glyphs: 400 of 4000 x 4000
         }},
        {"a polyline a million pixels a step walks only its steps on the surface",
         [] {
             std::vector<int> pts = {400};
             // The points swing between -16000 and 16000 at a scale of 32, so each step spans
             // 1024000 pixels. Their y of 1 becomes row 32, the one row where column 10 must be
             // black.
             for (int i = 0; i < 400; ++i) pts.insert(pts.end(), {i % 2 ? -16000 : 16000, 1});
             return HandMade().scaled(32).rec(META_POLYLINE, pts);
         }(),
         [](const Pixels& px, const gdi::RasterWork& w) {
             // At most 64 steps are allowed for each of the 400 points, 25600 in all, so the work
             // depends on the raster's width and not on the line's length.
             EXPECT_LE(w.line_steps, 400 * SW);
             for (int y = 0; y < SH; ++y) EXPECT_EQ(px[size_t(y * SW + 10)], y == 32 ? 0u : 0xFFFFFFu) << y;
         }},
        {"pattern blits over the whole mapped range fill the surface once each",
         HandMade().scaled(32767).rec(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0xFF, 0}).rec(META_SELECTOBJECT, {0})
             .repeat(100, META_PATBLT, {0x0021, 0x00F0, 32767, 32767, -16384, -16384}),
         all_are(0x0000FF)},
        {"a viewport origin moved 70000 times stays in range",
         HandMade().repeat(70000, META_OFFSETVIEWPORTORG, {32767, 32767}).rec(META_LINETO, {20, 20}),
         all_are(0xFFFFFF)},
        {"text advancing the current position 400 times stays in range",
         [&] {
             HandMade m;
             m.rec(META_SETBKMODE, {TRANSPARENT}).rec(META_SETTEXTALIGN, {TA_UPDATECP}).font(-32768);
             // 400 strings of 255 letters are 102000 glyphs. At about one em of 32768 each, the
             // position would pass 3 billion, beyond a 32-bit signed integer.
             for (int i = 0; i < 400; ++i) m.text(wide, 0, 0);
             return m;
         }(),
         all_are(0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bits = c.file.bits();
        HMETAFILE h = SetMetaFileBitsEx(UINT(bits.size()), bits.data());
        ASSERT_NE(h, nullptr) << gdi_metafile_error();
        Pixels px(SW * SH, 0xFFFFFF);
        HDC dc = gdi_raster_dc_over(px.data(), SW, SH, SW);
        // The work counters run on through the whole process, so they are read before and after
        // the replay and only the difference is judged.
        gdi::RasterWork before = gdi::raster_work();
        // Extreme values are no reason to give up: the playback must report success for each case,
        // and the check then looks at pixels and work.
        EXPECT_TRUE(PlayMetaFile(dc, h));
        gdi::RasterWork after = gdi::raster_work();
        c.check(px, gdi::RasterWork{after.line_steps - before.line_steps, after.glyph_pixels - before.glyph_pixels});
        DeleteDC(dc);
        DeleteMetaFile(h);
    }
}

}  // namespace
