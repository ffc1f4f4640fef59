// The page on paper and in files: a graph read from a small data file rendered as a placeable
// metafile, PostScript, EPS and PDF, checked by libwmf's wmf2svg and ghostscript; black and
// white output; failed and cancelled jobs that keep an old file; the abort dialog's polling; a
// job to a CUPS queue of the test's own server; the print settings menu and the bounding-box
// rewrite.
#include <gtest/gtest.h>
#include <cups/cups.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "plot/graph/autorange.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/abort_poll.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "plot/platform/win_clipboard.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/render/print_menu.h"
#include "plot/render/wmf_out.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "tests/platform/test_util.h"
#include "tests/print/raster.h"
#include "tests/print/screen_page.h"
#include "tests/support/model_env.h"
#include "tests/support/reset_all.h"

namespace {

namespace fs = std::filesystem;
using test_util::read_file;
using test_util::run;

// Prints a five-point graph and checks the output with other readers than the code that wrote it:
// u16, s16, u32 and records_of take metafiles apart byte by byte, wmf2svg converts one, and
// ghostscript gives ink boxes and pixels for PostScript, EPS and PDF. PrintPage loads the graph
// and passes words to print_command through the global word list, which is emptied after the
// command; the other fixtures here build on it. Tests that run a job by hand call print_begin,
// cancel through print_ok or the abort dialog, and look at the target after print_end.
uint16_t u16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | (uint8_t(s[at + 1]) << 8)); }
// Reads the same 16 bits as a signed number, so 0xFFFF becomes -1; frame coordinates are signed.
int16_t s16(const std::string& s, size_t at) { return int16_t(u16(s, at)); }
// Low word first: the bytes 01 00 02 00 give 0x00020001. The high word is widened before the
// shift, which keeps its top bit out of the sign of an int. The four bytes must lie inside the
// string.
uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | (uint32_t(u16(s, at + 2)) << 16); }

void clear_words() {
    // A word list ends at a null pointer, so a lone null is the empty list.
    const char* none[] = {nullptr};
    rd_set_word_list(none);
}

// One metafile record without its size field; params holds the bytes after the 6 of size and
// function.
struct Record {
    uint16_t function;
    std::string params;
};
// The records of a placeable metafile's bits.
std::vector<Record> records_of(const std::string& file) {
    std::vector<Record> out;
    // The records begin after the placeable header and the 18 bytes (9 words) of the METAHEADER.
    size_t at = WMF_HEADER_SIZE + 18;
    while (at + 6 <= file.size()) {
        const uint32_t words = u32(file, at);
        // A record's size counts 16-bit words and includes its own 3 words of size and function,
        // so 5 words are 10 bytes with 4 of parameters. A smaller size is malformed, and 0 would
        // never move on. A record running past the end stops the walk too.
        if (words < 3 || at + size_t(words) * 2 > file.size()) break;
        out.push_back({u16(file, at + 4), file.substr(at + 6, size_t(words) * 2 - 6)});
        // The end record is stored before the loop stops, so a complete file gives a list that
        // ends with it.
        if (out.back().function == META_EOF) break;
        at += size_t(words) * 2;
    }
    return out;
}

// ok stays false when there is no box line or its four numbers cannot be read, as with "(atend)".
// pages is the number of HiRes lines, one per page in ghostscript's output.
struct BBox {
    double llx = 0, lly = 0, urx = 0, ury = 0;
    bool ok = false;
    int pages = 0;
};
BBox parse_bbox(const std::string& text) {
    BBox b;
    // The two percent signs directly before the word keep this from matching
    // "%%HiResBoundingBox:". The first match counts, and 14 is the length of the text searched
    // for.
    size_t at = text.find("%%BoundingBox:");
    if (at == std::string::npos) return b;
    std::istringstream in(text.substr(at + 14));
    b.ok = bool(in >> b.llx >> b.lly >> b.urx >> b.ury);
    for (size_t p = text.find("%%HiResBoundingBox"); p != std::string::npos; p = text.find("%%HiResBoundingBox", p + 1))
        ++b.pages;
    return b;
}
// What ghostscript's bbox device finds in a file (one HiRes line per page).
BBox gs_bbox(const std::string& file) {
    const std::string log = file + ".bbox";
    // The bbox device writes its boxes as text, which run collects in the log. If ghostscript
    // fails, the result has ok false and no pages.
    if (run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", file}, log) != 0) return {};
    return parse_bbox(read_file(log));
}

using print_test::gs_raster;
using print_test::Raster;

class PrintPage : public print_test::ScreenPageTest {
protected:
    void SetUp() override {
        open_screen_page("print-page");
        // A small data file, then the ranges set as a command file would.
        ASSERT_GT(read_text("0 1\n1 3\n2 2\n3 5\n4 4\n"), 0);
        axis_autorange(3);
    }
    void TearDown() override {
        clear_words();
        close_screen_page();
    }
    // Prints through the command-file form of the Print command: one word.
    static void print_word(const char* word) {
        // The list must end with a null pointer. It is emptied again after the command, so that
        // the next command does not find these words.
        const char* words[] = {word, nullptr};
        rd_set_word_list(words);
        print_command(nullptr);
        clear_words();
    }
    // The word "w" chooses the metafile output and the word after it is the file name.
    static void print_metafile(const std::string& path) {
        const char* words[] = {"w", path.c_str(), nullptr};
        rd_set_word_list(words);
        print_command(nullptr);
        clear_words();
    }
};

TEST(PlaceableHeader, ChecksumAndPictureSizeFollowTheFormat) {
    const int32_t extent[4] = {0, 0, 576, 432};
    uint8_t h[WMF_HEADER_SIZE];
    wmf_build_header(extent, h);
    // The checksum is the XOR of the ten words before it: the key's halves 0xCDD7 and 0x9AC6 give
    // 0x5711, and 576, 432 and the 576 units per inch turn that into 0x5551, 0x54E1 and 0x56A1.
    EXPECT_EQ(h[20] | (h[21] << 8), 0x56A1);
    // 2304 units of 1/576 inch are 4 inches, exactly 10160 hundredths of a millimetre. The 10159
    // pins the function's own rounding, as 7619 does for 3 inches.
    EXPECT_EQ(wmf_himetric(2304), 10159);
    EXPECT_EQ(wmf_himetric(1728), 7619);
    // bits that do not begin with the two window records are refused, not patched
    std::vector<uint8_t> bits(64, 0);
    EXPECT_FALSE(wmf_patch_window(bits, extent));
}

TEST(PageGeometry, PaperAndPageRectangles) {
    page_reset();
    // At 300 dots per inch letter paper is 8.5 x 300 = 2550 by 11 x 300 = 3300 dots. Orientation 1
    // is upright, and 0 swaps the sides.
    page_resolution[0] = page_resolution[1] = 300;
    float r[4];
    page_orientation = 1;
    page_paper_rect(r);
    EXPECT_EQ(r[2], 2550);
    EXPECT_EQ(r[3], 3300);
    page_orientation = 0;
    page_paper_rect(r);
    EXPECT_EQ(r[2], 3300);
    EXPECT_EQ(r[3], 2550);
    EXPECT_FALSE(page_set_size(0.0f, 5.0f));
    EXPECT_FALSE(page_set_size(7.0f, -1.0f));
    // Both calls above were refused because one side was not positive, and the default width is
    // still there.
    EXPECT_EQ(page_size[0], 8.0f);
    fwe_reset();
    // The window has the shape of landscape paper, 100 pixels to the inch, so the 8 x 6 inch page
    // is 800 x 600. Centred, it leaves (1100 - 800) / 2 = 150 on the left and (850 - 600) / 2 =
    // 125 at the top. This relies on the orientation 0 set above.
    const int32_t win[4] = {0, 0, 1100, 850};
    fwe_create_px(win, FWE_KIND_BACKGROUND);
    int32_t p[4];
    page_rect_in_window(p);
    EXPECT_EQ(p[2] - p[0], 800);
    EXPECT_EQ(p[3] - p[1], 600);
    EXPECT_EQ(p[0], 150);
    EXPECT_EQ(p[1], 125);
    fwe_reset();
}

TEST_F(PrintPage, MetafileHasAPlaceableHeaderItsFrameAndTextRecords) {
    const std::string path = dir + "/page.wmf";
    fs::remove(path);
    int32_t frame_before[4], plot_before[4];
    // Printing lays the graph out for paper, so its screen rectangles are noted first and compared
    // after the print.
    fwe_rect(graph_current->frame_vp, frame_before);
    fwe_rect(graph_current->plot_vp, plot_before);
    print_metafile(path);
    // the graph is back at its screen place afterwards
    int32_t frame_after[4], plot_after[4];
    fwe_rect(graph_current->frame_vp, frame_after);
    fwe_rect(graph_current->plot_vp, plot_after);
    EXPECT_EQ(std::vector<int32_t>(frame_after, frame_after + 4), std::vector<int32_t>(frame_before, frame_before + 4));
    EXPECT_EQ(std::vector<int32_t>(plot_after, plot_after + 4), std::vector<int32_t>(plot_before, plot_before + 4));
    const std::string f = read_file(path);
    ASSERT_GT(f.size(), size_t(WMF_HEADER_SIZE + 18));
    EXPECT_EQ(u32(f, 0), WMF_PLACEABLE_KEY);
    EXPECT_EQ(u16(f, 14), 576);
    EXPECT_EQ(u16(f, 20), wmf_checksum(reinterpret_cast<const uint8_t*>(f.data())));
    // The frame follows the 4 key bytes and a 2-byte handle, as left, top, right and bottom. The
    // units per inch stand at 14 and the checksum at 20.
    const int l = s16(f, 6), t = s16(f, 8), r = s16(f, 10), b = s16(f, 12);
    EXPECT_LT(l, r);
    EXPECT_LT(t, b);
    // METAHEADER: header size 9 words, version 0x300, the size in words of the bits
    EXPECT_EQ(u16(f, 22 + 2), 9);
    EXPECT_EQ(u16(f, 22 + 4), 0x300);
    // The size field counts words and leaves out the placeable header in front of the metafile
    // proper.
    EXPECT_EQ(size_t(u32(f, 22 + 6)) * 2, f.size() - WMF_HEADER_SIZE);
    const std::vector<Record> recs = records_of(f);
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(recs[0].function, META_SETWINDOWORG);
    // Window records store y before x, so the first parameter is the top and the second the left
    // side; the extent below has its height first for the same reason.
    EXPECT_EQ(s16(recs[0].params, 0), t);
    EXPECT_EQ(s16(recs[0].params, 2), l);
    EXPECT_EQ(recs[1].function, META_SETWINDOWEXT);
    EXPECT_EQ(s16(recs[1].params, 0), b - t);
    EXPECT_EQ(s16(recs[1].params, 2), r - l);
    int texts = 0;
    for (const Record& rec : recs) texts += rec.function == META_TEXTOUT || rec.function == 0x0A32;
    EXPECT_GE(texts, 4) << "the tic labels are text records";
    // the page area of 8 x 6 inches lies inside the frame
    EXPECT_LE(r - l, 11 * 576);
    // In units of 1/576 inch the width lies between 4608, the 8 inches of the page, and 6336, the
    // 11 inches of the paper.
    EXPECT_GE(r - l, 8 * 576);
    // libwmf reads it and gives the frame's size (points: 1/576 inch x 72)
    const std::string svg = path + ".svg";
    ASSERT_EQ(run({"wmf2svg", "-o", svg, path}, dir + "/wmf2svg.log"), 0) << read_file(dir + "/wmf2svg.log");
    std::smatch m;
    const std::string s = read_file(svg);
    ASSERT_TRUE(std::regex_search(s, m, std::regex("width=\"([0-9.]+)\"[^>]*height=\"([0-9.]+)\""))) << s.substr(0, 400);
    // wmf2svg scales the picture to its own default width; the frame's proportions hold
    EXPECT_NEAR(std::stod(m[1]) / std::stod(m[2]), double(r - l) / double(b - t), 0.01);
    // the screen layout is back afterwards
    int32_t top[4];
    fwe_rect(fwe_top->handle, top);
    EXPECT_EQ(top[2], 800);
    EXPECT_EQ(top[3], 600);
    // The print switched device and layout for the page; a later screen drawing depends on both
    // being back.
    EXPECT_EQ(fwe_device_kind, FWE_DEVICE_SCREEN);
    EXPECT_FALSE(page_rendering);
}

TEST_F(PrintPage, AGraphHalfAsLargeGetsTextHalfAsLarge) {
    GraphRecord* big = graph_current;
    layout_pending_position = 1;
    const float quarter[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    // The rectangle has to be in place before graph_add, which gives the new graph its position
    // from it. It spans half the width and half the height.
    std::copy(quarter, quarter + 4, layout_pending_rect);
    graph_add();
    GraphRecord* small = graph_current;
    ASSERT_NE(small, big);
    // Measured before printing, from the screen layout. Only the quotient of the two sizes is
    // used, so their unit does not matter.
    const float ratio = page_graph_size(small->frame_vp) / page_graph_size(big->frame_vp);
    print_metafile(dir + "/two.wmf");
    EXPECT_FLOAT_EQ(big->page_text_size, page_base_text_size);
    EXPECT_NEAR(small->page_text_size, page_base_text_size * ratio, 1e-3);
    EXPECT_NEAR(ratio, 0.5f, 0.05f);
    // With scaling off the small graph gets the full base size. The page is printed again because
    // the text size is worked out during a print.
    page_scale_text_by_graph = 0;
    print_metafile(dir + "/two.wmf");
    EXPECT_FLOAT_EQ(small->page_text_size, page_base_text_size);
}

TEST_F(PrintPage, OnTheClipboardThePageIsAPictureOfItsFrame) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptied first, so that the formats found below can only come from this print.
    EmptyClipboard();
    print_output_kind = PRINT_TO_CLIPBOARD;
    page_render("");
    HGLOBAL block = GetClipboardData(CF_METAFILEPICT);
    ASSERT_NE(block, nullptr);
    const auto* pict = static_cast<const METAFILEPICT*>(GlobalLock(block));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    const UINT placeable = RegisterClipboardFormat("Placeable Metafile");
    HGLOBAL bytes = GetClipboardData(placeable);
    ASSERT_NE(bytes, nullptr);
    // The length comes from the memory block, because the bytes contain zeros and cannot be read
    // as a C string.
    const std::string f(static_cast<const char*>(GlobalLock(bytes)), GlobalSize(bytes));
    EXPECT_EQ(u32(f, 0), WMF_PLACEABLE_KEY);
    // Both clipboard formats must describe the same frame: the picture's size in hundredths of a
    // millimetre is the placeable header's width and height, converted.
    EXPECT_EQ(pict->xExt, wmf_himetric(s16(f, 10) - s16(f, 6)));
    EXPECT_EQ(pict->yExt, wmf_himetric(s16(f, 12) - s16(f, 8)));
    EXPECT_NE(pict->hMF, nullptr);
    GlobalUnlock(bytes);
    GlobalUnlock(block);
    CloseClipboard();
    // The clipboard is chosen for one print; afterwards the output goes to the printer again.
    EXPECT_EQ(print_output_kind, PRINT_TO_PRINTER);
}

TEST_F(PrintPage, BlackAndWhiteMetafileHasOnlyBlackAndWhite) {
    print_colour = 0;
    const std::string path = dir + "/bw.wmf";
    print_metafile(path);
    const std::vector<Record> recs = records_of(read_file(path));
    ASSERT_FALSE(recs.empty());
    int colours = 0;
    for (const Record& rec : recs) {
        // The place of the colour in the parameters: after 2 bytes of style and 4 of width in a
        // pen, after 2 bytes of style in a brush, at the start in a colour record. npos marks a
        // record without a colour.
        size_t at = std::string::npos;
        if (rec.function == META_CREATEPENINDIRECT) at = 6;
        if (rec.function == META_CREATEBRUSHINDIRECT) at = 2;
        if (rec.function == META_SETTEXTCOLOR || rec.function == META_SETBKCOLOR) at = 0;
        if (at == std::string::npos || rec.params.size() < at + 4) continue;
        const uint32_t c = u32(rec.params, at) & 0xFFFFFF;
        EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c << " in record " << rec.function;
        ++colours;
    }
    // Without this count a metafile in which no colour was found would pass the loop.
    EXPECT_GT(colours, 3);
}

struct FileCase {
    const char* name;
    const char* word;  // the print word: the file's extension chooses the file printer
};

// PrintPage already is a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class PrintFiles : public PrintPage, public ::testing::WithParamInterface<FileCase> {};

TEST_P(PrintFiles, GhostscriptRendersOnePageInsideThePaper) {
    const std::string path = dir + "/" + GetParam().word;
    fs::remove(path);
    print_word(path.c_str());
    const std::string f = read_file(path);
    ASSERT_FALSE(f.empty());
    const BBox gs = gs_bbox(path);
    ASSERT_TRUE(gs.ok);
    EXPECT_EQ(gs.pages, 1);
    // landscape letter paper is 792 x 612 points, the page area 8 x 6 inches in its middle
    EXPECT_GT(gs.llx, 0);
    EXPECT_LT(gs.urx, 792);
    EXPECT_GT(gs.urx - gs.llx, 300);
    // Only the EPS case is held to its own header: the box written there must agree with the ink
    // ghostscript finds.
    if (std::string(GetParam().name) == "eps") {
        const BBox header = parse_bbox(f);
        ASSERT_TRUE(header.ok);
        // The header holds every mark; ghostscript does not count white ones (the opaque
        // backgrounds of tic labels), which may stick out a few points past the black marks.
        EXPECT_NEAR(header.llx, gs.llx, 2.0);
        EXPECT_NEAR(header.lly, gs.lly, 2.0);
        EXPECT_GE(header.urx + 2.0, gs.urx);
        EXPECT_GE(header.ury + 2.0, gs.ury);
        EXPECT_NEAR(header.urx, gs.urx, 10.0);
        EXPECT_NEAR(header.ury, gs.ury, 10.0);
    }
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".qm-print"), std::string::npos) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PrintFiles,
                         ::testing::Values(FileCase{"ps", "page.ps"}, FileCase{"eps", "page.eps"},
                                           FileCase{"pdf", "page.pdf"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintPage, BlackAndWhitePdfHasOnlyBlackAndWhitePixels) {
    print_colour = 0;
    const std::string path = dir + "/bw.pdf";
    print_word(path.c_str());
    const Raster r = gs_raster(path, 100);
    ASSERT_FALSE(r.rgb.empty());
    const int black = r.count(0x000000), white = r.count(0xFFFFFF);
    EXPECT_GT(black, 10);
    // The two counts add up to the whole page only if there is no third colour. This needs
    // gs_raster's rendering without smoothing, which would put grey pixels on the edges.
    EXPECT_EQ(black + white, int(r.rgb.size()));
}

// The page background (colour 20) and the plot area under the curves (colour 21) are filled on
// paper only where the print colour map gives them a colour; unset, both are the white paper.
struct FillCase {
    const char* name;
    int page, plot;           // print map entries of colours 20 and 21 (-1: unset)
    uint32_t colour;          // the fill expected to cover much of the page, or 0 for none
};

class PrintFills : public PrintPage, public ::testing::WithParamInterface<FillCase> {};

TEST_P(PrintFills, OnlyMappedBackgroundsAreFilled) {
    const FillCase& c = GetParam();
    app_settings.print_palette = 1;
    // The whole map is unset first, so that entries 20 and 21 are the only ones a case can give a
    // colour. A value of -1 leaves its entry unset.
    std::fill(std::begin(app_settings.print_colors), std::end(app_settings.print_colors), FWE_COLOUR_NONE);
    if (c.page >= 0) app_settings.print_colors[20] = uint8_t(c.page);
    if (c.plot >= 0) app_settings.print_colors[21] = uint8_t(c.plot);
    const std::string path = dir + "/fill.pdf";
    print_word(path.c_str());
    // At 40 dots per inch the paper is 440 x 340 = 149600 pixels and the page 320 x 240 = 76800,
    // about half. The limits below are then 7480 black pixels at most and more than 14960 of an
    // expected fill.
    const Raster r = gs_raster(path, 40);
    ASSERT_FALSE(r.rgb.empty());
    const int all = int(r.rgb.size());
    // black marks (axes, tic labels) are a small part of the page, and no grey plot area
    EXPECT_LT(r.count(0x000000), all / 20) << c.name;
    EXPECT_LT(r.count(0xC0C0C0), all / 50) << c.name;
    if (c.colour) {
        // the plot area is well over a tenth of the paper (the page area is half of it)
        EXPECT_GT(r.count(c.colour), all / 10) << c.name;
    } else {
        EXPECT_GT(r.count(0xFFFFFF), all * 8 / 10) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, PrintFills,
                         ::testing::Values(FillCase{"unset", -1, -1, 0}, FillCase{"white", 0, 0, 0},
                                           FillCase{"plot_yellow", -1, 14, 0xFFFF00},
                                           FillCase{"page_cyan", 11, -1, 0x00FFFF}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintPage, AnUnwritableOutputReportsItAndKeepsAnOldFile) {
    // a folder that does not exist, and an existing file whose folder takes no new files
    const std::string before = read_file("/proc/version");
    app_show_window = 0;  // a hidden run: messages go to standard error
    for (const char* path : {"/nonexistent-dir/x.ps", "/proc/version"}) {
        testing::internal::CaptureStderr();
        print_word(path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Unable to start print job"), std::string::npos) << path;
        // A failed start must leave no job and no page rendering behind, since further prints
        // follow in the same process.
        EXPECT_EQ(print_job, nullptr);
        EXPECT_FALSE(page_rendering);
    }
    EXPECT_EQ(read_file("/proc/version"), before);
    EXPECT_FALSE(fs::exists("/nonexistent-dir"));
    // a device is never replaced by a print
    testing::internal::CaptureStderr();
    print_word("/dev/null.ps");
    testing::internal::GetCapturedStderr();
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // and the run goes on: the next print works
    const std::string ok = dir + "/after.pdf";
    fs::remove(ok);
    print_word(ok.c_str());
    EXPECT_TRUE(fs::exists(ok));
    app_show_window = 1;
}

TEST_F(PrintPage, ACancelledJobLeavesTheOldFileByteIdentical) {
    for (const char* name : {"old.ps", "old.wmf"}) {
        const std::string path = dir + "/" + name;
        { std::ofstream(path, std::ios::binary) << "old contents\n"; }
        // The test picks the output kind from the name itself, because it calls print_begin
        // directly and not the Print command, which would do so from its words.
        if (std::string(name).find(".wmf") != std::string::npos) {
            print_output_kind = PRINT_TO_METAFILE;
        } else {
            std::string parts[3] = {"PostScript File", "pscript", "FILE:"};
            print_same_printer(parts, 1);
        }
        print_output_name = path;
        // No page is printed between begin and end, so what is tested is that opening and ending a
        // cancelled job does not touch the target.
        ASSERT_TRUE(print_begin()) << gdi_print_error();
        print_ok = 0;  // the abort dialog's Cancel
        print_end();
        EXPECT_EQ(read_file(path), "old contents\n") << name;
        print_output_name.clear();
    }
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".qm-print"), std::string::npos) << "a temporary file was left";
}

LRESULT plain_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

TEST_F(PrintPage, TheAbortDialogIsPolledAndItsCancelStopsTheJob) {
    WNDCLASS wc{};
    wc.lpfnWndProc = plain_proc;
    wc.lpszClassName = "qmprintmain";
    RegisterClass(&wc);
    HWND main = CreateWindowEx(0, "qmprintmain", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 200, nullptr,
                               nullptr, nullptr, nullptr);
    // The main window and its visibility are globals of the program, saved here because the test
    // puts its own window in their place.
    const HWND saved_main = app_main_window;
    const uint8_t saved_show = app_show_window;
    app_main_window = main;
    app_show_window = 1;
    poll_reset();
    const std::string path = dir + "/cancelled.ps";
    fs::remove(path);
    std::string parts[3] = {"PostScript File", "pscript", "FILE:"};
    print_same_printer(parts, 1);
    print_output_name = path;
    ASSERT_TRUE(print_begin());
    ASSERT_TRUE(print_abort_dialog_open());
    // While the abort dialog is open the main window takes no input, as with a modal dialog. It
    // must be enabled again when the dialog goes.
    EXPECT_FALSE(IsWindowEnabled(main));
    EXPECT_EQ(poll_user_abort(), 0);  // the dialog is pumped, printing goes on
    // The handle is taken while the dialog is open; the job holds it.
    HWND dialog = print_job->abort_dialog;
    char text[512];
    GetDlgItemText(dialog, 12, text, sizeof text);
    EXPECT_EQ(std::string(text), "on " + path);
    // The posted Cancel waits in the queue until the next poll pumps the dialog, so the first poll
    // answers 0 and the second 1.
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(poll_user_abort(), 1);
    EXPECT_FALSE(print_abort_dialog_open());
    EXPECT_TRUE(IsWindowEnabled(main));
    print_end();
    // There was no older file of this name, so a cancelled job must leave none at all.
    EXPECT_FALSE(fs::exists(path));
    // The globals are put back before the window is destroyed, so that app_main_window does not
    // name a dead window.
    app_main_window = saved_main;
    app_show_window = saved_show;
    DestroyWindow(main);
}

TEST(PrinterList, FilePrintersQueuesThenTheMetafileEntry) {
    print_reset();
    // With a socket that does not exist no queue can be found, so the list is the same on any
    // machine: three file printers and the metafile entry. The null below goes back to the default
    // server.
    cupsSetServer("/nonexistent-dir/cups.sock");
    const std::vector<std::string> list = print_printer_list();
    cupsSetServer(nullptr);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "PostScript File,pscript,FILE:");
    EXPECT_EQ(list[2], "PDF File,pdf,FILE:");
    EXPECT_EQ(list[3], "Windows Metafile");
    std::string parts[3];
    // Blanks around a part are dropped and a missing third part comes back empty.
    print_split_triple(" name , drv ", parts);
    EXPECT_EQ(parts[0], "name");
    EXPECT_EQ(parts[1], "drv");
    EXPECT_EQ(parts[2], "");
    // With 1 the triple is made the current printer, and the 0 tells that it differed from the one
    // before. The call with 0 then only compares and finds it the same.
    EXPECT_EQ(print_same_printer(parts, 1), 0);
    EXPECT_EQ(print_same_printer(parts, 0), 1);
}

TEST(PrintMoveFile, CopiesToAnotherNameButNeverOntoItself) {
    const std::string dir = std::string(QMW_TEST_OUT) + "/print-move";
    fs::create_directories(dir);
    const std::string a = dir + "/a.ps", b = dir + "/b.ps";
    { std::ofstream(a) << "data"; }
    // The same file spelled another way: the refusal cannot rest on comparing the two names as
    // text. Returning 0 means nothing was moved and the source is still there.
    EXPECT_EQ(print_move_file(a.c_str(), (dir + "/./a.ps").c_str(), 0, nullptr), 0);
    EXPECT_EQ(read_file(a), "data");
    EXPECT_EQ(print_move_file(a.c_str(), b.c_str(), 0, nullptr), 1);
    EXPECT_EQ(read_file(b), "data");
    // After the copy the source is removed, so this is a move.
    EXPECT_FALSE(fs::exists(a));
}

// The bounding-box rewrite: the numbers the format asks for, and a file with binary data,
// long lines, an empty line and an "(atend)" trailer of which only the header's box changes.
TEST(EpsBoundingBox, NumbersAndOnlyTheHeaderLineChange) {
    int box[4];
    // The extent is 2400 x 1500 dots, at 300 per inch 576 x 360 points. The upright box is 20
    // points larger each way, 596 x 380, and with orientation 0 the sides change places to 380 x
    // 596.
    const int32_t extent[4] = {300, 600, 2700, 2100};
    print_eps_box_numbers(extent, 300, 1, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{81, 163, 677, 543}));
    print_eps_box_numbers(extent, 300, 0, box);
    EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{151, 70, 531, 666}));

    const std::string dir = std::string(QMW_TEST_OUT) + "/print-eps";
    fs::create_directories(dir);
    const std::string scratch = dir + "/scratch.ps", out = dir + "/final.eps";
    std::string body = "%!PS-Adobe-3.0 EPSF-3.0\r\n%%Creator: test\n%%BoundingBox: (atend)\n%%EndComments\n\n";
    body += std::string(2000, 'x') + "\n";
    // The length 12 is given because the text holds a zero byte, at which a plain C string would
    // end.
    body += std::string("binary\0\xff\x80\r\r\n", 12);
    body += "%%Trailer\n%%BoundingBox: 1 2 3 4\n%%EOF\n";
    { std::ofstream(scratch, std::ios::binary) << body; }
    page_reset();
    // The same resolution and orientation as in the first call above, so the rewritten header must
    // carry the same four numbers.
    page_resolution[0] = 300;
    page_orientation = 1;
    ASSERT_EQ(print_eps_bbox(scratch.c_str(), out.c_str(), extent), 1);
    std::string expected = body;
    const std::string atend = "%%BoundingBox: (atend)";
    // find gives the first match, the header's line. The box line in the trailer, the mixed line
    // ends and the binary bytes are expected back unchanged.
    expected.replace(expected.find(atend), atend.size(), "%%BoundingBox: 81 163 677 543");
    EXPECT_EQ(read_file(out), expected);
    EXPECT_FALSE(fs::exists(scratch));
    // a file onto itself is refused and kept
    EXPECT_EQ(print_eps_bbox(out.c_str(), out.c_str(), extent), 0);
    EXPECT_EQ(read_file(out), expected);
    page_reset();
}

class PrintMenu : public PrintPage {
protected:
    // Takes the words by value, so that it can add the null pointer that ends the list without
    // changing the caller's.
    static void run_menu(std::vector<const char*> words) {
        words.push_back(nullptr);
        rd_set_word_list(words.data());
        print_settings_menu();
        clear_words();
    }
};

TEST_F(PrintMenu, PresetsPageDimensionsAndLineWeight) {
    run_menu({"sg"});
    EXPECT_FLOAT_EQ(page_size[0], 5.2f);
    EXPECT_FLOAT_EQ(page_size[1], 3.9f);
    EXPECT_EQ(print_weight, 1.0f);
    EXPECT_EQ(page_base_text_size, 10.0f);
    // Upper case works like lower case, and the preset sets size, weight and text size together,
    // replacing those of the one before.
    run_menu({"BG"});
    EXPECT_EQ(page_size[0], 8.0f);
    EXPECT_EQ(print_weight, 3.0f);
    EXPECT_EQ(page_base_text_size, 12.0f);
    run_menu({"lw", "25"});
    // 25 lies above the limit of 20, so the 3 of the preset stays; 20 itself is taken next.
    EXPECT_EQ(print_weight, 3.0f);
    run_menu({"lw", "20"});
    EXPECT_EQ(print_weight, 20.0f);
    run_menu({"pd", "0 5"});
    EXPECT_EQ(page_size[0], 8.0f) << "a page of no width is refused";
    // Both numbers come in one word, parted by a comma here and by a blank in the call above.
    run_menu({"PD", "7,5"});
    EXPECT_EQ(page_size[0], 7.0f);
    EXPECT_EQ(page_size[1], 5.0f);
}

// A private CUPS server (a queue whose device is a file), as the platform's printer test has.
class CupsQueue : public PrintPage {
protected:
    std::string cdir, sock, out;
    // -1 means there is no server to stop. TearDown also runs after a skipped SetUp, so it has to
    // cope with this and with an empty cdir.
    pid_t pid = -1;

    void SetUp() override {
        PrintPage::SetUp();
        if (access("/usr/sbin/cupsd", X_OK) != 0) GTEST_SKIP() << "cupsd is not installed";
        // A short path, because the server's socket lies in this folder and a local socket address
        // has room for only about a hundred bytes.
        char tmpl[] = "/tmp/qmw-cupsp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        cdir = tmpl;
        // mkdtemp makes the folder for its owner alone, but a server started by root does its work
        // as another user and has to get in.
        chmod(cdir.c_str(), 0755);
        for (const char* d : {"/spool", "/cache", "/state", "/log", "/out"}) fs::create_directories(cdir + d);
        sock = cdir + "/cups.sock";
        out = cdir + "/out/job.out";
        write_config();
        // -f keeps cupsd from detaching, so pid stays the process that wait_for_server watches and
        // TearDown stops.
        if (run({"/usr/sbin/cupsd", "-f", "-c", cdir + "/cupsd.conf", "-s", cdir + "/cups-files.conf"},
                cdir + "/log/stdout", &pid) != 0)
            GTEST_SKIP() << "cupsd could not be started";
        cupsSetServer(sock.c_str());
        // cupsSetServer reaches this process's library only; programs started from here find the
        // server through the environment.
        setenv("CUPS_SERVER", sock.c_str(), 1);
        if (!wait_for_server()) GTEST_SKIP() << "cupsd did not start";
        ASSERT_EQ(run({"lpadmin", "-h", sock, "-p", "fileq", "-E", "-v", "file://" + out, "-m",
                       "drv:///sample.drv/generic.ppd"},
                      cdir + "/log/lpadmin"),
                  0);
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits for the server's end, so that it no longer writes into the folder removed
            // below.
            waitpid(pid, nullptr, 0);
        }
        cupsSetServer(nullptr);
        unsetenv("CUPS_SERVER");
        // After a failure the folder is kept, with the server's logs in it.
        if (!cdir.empty() && !HasFailure()) fs::remove_all(cdir);
        PrintPage::TearDown();
    }
    void write_config() {
        std::ofstream(cdir + "/cupsd.conf")
            << "Listen " << sock << "\nLogLevel info\nErrorLog " << cdir << "/log/error_log\nAccessLog " << cdir
            << "/log/access_log\nPageLog " << cdir
            << "/log/page_log\nDefaultAuthType None\nBrowsing No\nWebInterface No\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n";
        std::ofstream f(cdir + "/cups-files.conf");
        // "FileDevice Yes" is what lets a queue have a file: address as its device; without it
        // cupsd refuses the queue made in SetUp.
        f << "FileDevice Yes\nServerRoot " << cdir << "\nRequestRoot " << cdir << "/spool\nCacheDir " << cdir
          << "/cache\nStateDir " << cdir << "/state\nTempDir " << cdir << "/spool\nErrorLog " << cdir
          << "/log/error_log\nAccessLog " << cdir << "/log/access_log\nPageLog " << cdir << "/log/page_log\n";
        // Started by root, the server runs its filters and backends as lp, which must be able to
        // write the output folder. Otherwise the user's own group becomes the system group, so
        // that this user may administer the server.
        if (geteuid() == 0) {
            f << "User lp\nGroup lp\nSystemGroup root\n";
            chmod((cdir + "/out").c_str(), 0777);
        } else if (struct group* g = getgrgid(getegid())) {
            f << "SystemGroup " << g->gr_name << "\n";
        }
    }
    bool wait_for_server() {
        // Up to 100 tries with 100 ms between them, so about 10 seconds plus the time spent
        // connecting.
        for (int i = 0; i < 100; ++i) {
            if (access(sock.c_str(), F_OK) == 0) {
                // The socket file alone does not prove that the server answers, so a connection is
                // made and closed again.
                http_t* h = httpConnect2(sock.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
                if (h) {
                    httpClose(h);
                    return true;
                }
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                // waitpid has already collected the ended process, and its number may be given to
                // another one. With -1 TearDown sends no signal to it.
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
};

TEST_F(CupsQueue, APrintToTheQueueArrives) {
    const std::vector<std::string> list = print_printer_list();
    // The three file printers, this server's queue and the metafile entry. The Print command
    // counts from 1, so the queue at list[3] is chosen with "4".
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[3], "fileq,pscript,fileq");
    print_word("4");  // choose the queue
    EXPECT_EQ(print_device, "fileq");
    // A hidden run sends its messages to standard error, so the empty text checked below means
    // that no message was raised.
    app_show_window = 0;
    testing::internal::CaptureStderr();
    print_word("p");  // print to it
    const std::string err = testing::internal::GetCapturedStderr();
    app_show_window = 1;
    EXPECT_EQ(err, "") << gdi_print_error();
    EXPECT_STREQ(gdi_print_error(), "");
    std::string text;
    // The server passes the job on in its own time, so the file is read again until its end mark
    // is there, for at most 300 x 100 ms = 30 seconds.
    for (int i = 0; i < 300 && text.find("%%EOF") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        text = read_file(out);
    }
    ASSERT_EQ(text.substr(0, 4), "%!PS") << read_file(cdir + "/log/error_log");
    const BBox b = gs_bbox(out);
    ASSERT_TRUE(b.ok);
    EXPECT_GT(b.urx - b.llx, 100);
}

}  // namespace

namespace {

TEST_F(PrintPage, PageFillRectPaintsTheWindowBackgroundInsideItsRectangle) {
    // A colour other than white, so that a pixel the fill did not touch can be told from a painted
    // one.
    std::fill(pixels.begin(), pixels.end(), 0x123456u);
    const RECT strip{700, 0, 750, 600};
    page_fill_rect(&strip, 0);
    // Drawing may still be held back, so it is flushed before the pixels are read.
    dev_polyline_flush();
    // Pixel (x, y) is at y * 800 + x. The strip 700 .. 750 paints columns 700 to 749, as the right
    // edge of a RECT lies outside it. The mask leaves out the top byte, which is not part of the
    // colour.
    EXPECT_EQ(pixels[300 * 800 + 700] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[300 * 800 + 749] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(pixels[300 * 800 + 750], 0x123456u) << "the right edge is not painted";
    EXPECT_EQ(pixels[300 * 800 + 699], 0x123456u);
    // Left and right are both 10, so the rectangle has no width and not even column 10 may be
    // painted.
    const RECT empty{10, 10, 10, 50};
    page_fill_rect(&empty, 0);
    EXPECT_EQ(pixels[20 * 800 + 10], 0x123456u);
}

}  // namespace
