// Multi-page printing of an x-y graph whose data run past its x range: the pages offered, the
// MPR dialog's page choice, one PDF document of that many pages, numbered metafiles, the x
// range put back (also after a cancel), and the cases where the choice is not offered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "plot/graph/autorange.h"
#include "plot/graph/axis_tics.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/graph/page_graphs.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/trace.h"
#include "plot/platform/platform.h"
#include "plot/platform/win_headless.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/render/print_menu.h"
#include "plot/shell/startup.h"
#include "tests/kernel/log_hook.h"
#include "tests/platform/test_util.h"
#include "tests/print/screen_page.h"
#include "tests/support/model_env.h"
#include "tests/support/reset_all.h"

namespace {

namespace fs = std::filesystem;
using test_util::read_file;
using test_util::run;

// Drives print_multi_page with an x-y graph shown over 0 to 10 while its data run further, then
// checks the files written and the range left in the graph. A test loads data with data_and_range,
// picks the output through to_pdf or the print_output globals, and calls print_pages, which
// installs answer_mpr as the user of the dialog. An Answer carries the wanted page choice in and
// the dialog's texts out. The graph, the output choice and print_ok are global state, so the
// fixture opens a fresh page for a test and closes it afterwards.
bool have_gs() { return run({"sh", "-c", "command -v gs"}, "/dev/null") == 0; }

// The pages of a PDF: counted by ghostscript when it is there, else from the file's page objects.
int pdf_pages(const std::string& path) {
    if (have_gs()) {
        const std::string log = path + ".gs";
        // The path becomes a PostScript string literal, in which parentheses and backslashes have
        // a meaning of their own. The program opens the file itself instead of getting it as an
        // argument, which is why -dNOSAFER is given.
        const std::string program = "(" + path + ") (r) file runpdfbegin pdfpagecount = quit";
        if (run({"gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-c", program}, log) == 0) return std::atoi(read_file(log).c_str());
        // No case expects -1 pages, so a ghostscript that fails shows up as a failed comparison
        // and not as an empty document.
        return -1;
    }
    const std::string pdf = read_file(path);
    // The lookahead keeps "/Type /Pages", the node of the page tree, out of the count. Page
    // objects are found this way only when they stand in the file as plain text, not inside a
    // compressed stream.
    const std::regex page("/Type\\s*/Page(?![a-zA-Z])");
    return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

// Carries data both ways: first, last and id go into the dialog, the strings and shown come back.
// A null first or last leaves that edit as the dialog filled it, and shown lets a test prove that
// the dialog came up exactly once.
struct Answer {
    const char* first = nullptr;  // typed into the first-page edit, when set
    const char* last = nullptr;
    std::string range, total, shows;  // the texts the dialog showed
    int id = IDOK;
    int shown = 0;
};

// Reads total and shows before typing anything, and range after it, so range holds the text the
// dialog worked out from the typed page numbers.
void answer_mpr(HWND dialog, void* ctx) {
    auto* a = static_cast<Answer*>(ctx);
    ++a->shown;
    char text[96] = "";
    GetDlgItemText(dialog, 1089, text, sizeof text);
    a->total = text;
    GetDlgItemText(dialog, 1090, text, sizeof text);
    a->shows = text;
    if (a->first) SetDlgItemText(dialog, 1152, a->first);
    if (a->last) SetDlgItemText(dialog, 1153, a->last);
    GetDlgItemText(dialog, 1088, text, sizeof text);
    a->range = text;
    // Posted and not sent: the button is handled by the dialog's message loop after this hook has
    // returned.
    PostMessage(dialog, WM_COMMAND, WPARAM(a->id), 0);
}

class MultiPage : public print_test::ScreenPageTest {
protected:
    void SetUp() override {
        open_screen_page("multi-page");
    }
    // Runs multi-page printing with the dialog answered as a; the dialog needs a user.
    static void print_pages(Answer* a) {
        app_started = true;
        app_show_window = 1;
        win_set_dialog_hook(answer_mpr, a);
        EXPECT_EQ(print_multi_page(1), 1);
        // The hook holds a pointer to the caller's Answer, so it is removed before that object can
        // go out of scope.
        win_set_dialog_hook(nullptr, nullptr);
        app_started = false;
        app_show_window = 0;
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        close_screen_page();
    }
    // Data from x0 to x1 (one point per unit), shown with the x range 0 .. 10.
    static void data_and_range(int x0, int x1) {
        std::string text;
        // The y values cycle with x and stay small: x = 1 gives 7 % 5 = 2, x = 3 gives 21 % 5 = 1.
        // For a negative x the remainder is negative or zero, so -1 gives -2.
        for (int x = x0; x <= x1; ++x) text += std::to_string(x) + " " + std::to_string((x * 7) % 5) + "\n";
        ASSERT_GT(read_text(text), 0);
        // Autoranging has to come first: set_x_range then turns it off for x and puts 0 .. 10 over
        // the range found from the data.
        axis_autorange(3);
        set_x_range(0.0, 10.0);
    }
    // The x ends sit at indexes 0 and 2 and exist as double and as float, so both copies are set.
    // The tics are computed last, from the ends just stored.
    static void set_x_range(double lo, double hi) {
        GraphRecord* g = graph_current;
        g->auto_end[0] = g->auto_end[2] = 0;
        g->range[0] = lo;
        g->range[2] = hi;
        g->range_f[0] = float(lo);
        g->range_f[2] = float(hi);
        axis_compute_range_tics(0);
    }
    void to_pdf(const std::string& path) {
        std::string parts[3] = {"PDF File", "pdf", "FILE:"};
        // With 1 as second argument the triple becomes the current printer; with 0 it would only
        // be compared with it.
        print_same_printer(parts, 1);
        print_output_kind = PRINT_TO_PRINTER;
        print_output_name = path;
    }
};

TEST_F(MultiPage, PagesOfferedForTheDataBeyondTheRange) {
    struct Case {
        int x0, x1;
        int pages, first;
    };
    // Pages are steps of the shown width, 10, counted from the shown range. Data from -15 to 35
    // need -20 .. 40, which is 6 pages, the first two steps to the left (-2). Data ending at
    // exactly 40 need no fifth page, and a single unit left of 0 costs a whole page.
    const Case cases[] = {{0, 35, 4, 0}, {-15, 35, 6, -2}, {0, 40, 4, 0}, {-1, 10, 2, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + ".." + std::to_string(c.x1));
        // Starts over for each case, so that points read for the case before cannot widen the
        // data.
        test_reset_all();
        fwe_create_px(std::array<int32_t, 4>{0, 0, 800, 600}.data(), FWE_KIND_BACKGROUND);
        graph_add();
        data_and_range(c.x0, c.x1);
        EXPECT_EQ(print_multi_page(0), 1);
        int first = 0, end = 0;
        EXPECT_EQ(print_multi_page_count(&first, &end), c.pages);
        EXPECT_EQ(first, c.first);
    }
}

TEST_F(MultiPage, NotOfferedForLogXPolar3DTwoGraphsOrARangeThatCoversTheData) {
    data_and_range(0, 35);
    // Shows first that this graph is offered pages, so that a 0 below comes from the one property
    // changed. That property is put back before the next is tried.
    ASSERT_EQ(print_multi_page(0), 1);
    GraphRecord* g = graph_current;
    g->linear[0] = 0;
    EXPECT_EQ(print_multi_page(0), 0) << "log x";
    g->linear[0] = 1;
    for (int kind : {int(GRAPH_POLAR), int(GRAPH_SURFACE), int(GRAPH_XYZ)}) {
        g->kind = kind;
        EXPECT_EQ(print_multi_page(0), 0) << "kind " << kind;
    }
    g->kind = GRAPH_XY;
    set_x_range(-5.0, 40.0);
    EXPECT_EQ(print_multi_page(0), 0) << "the range covers the data";
    // Ranges as stored, without the tic computation (which widens a range of no width).
    g->range[0] = g->range[2] = 3.0;
    int first = 0, end = 0;
    EXPECT_EQ(print_multi_page_count(&first, &end), 0) << "a range of no width never ends";
    g->range[0] = 0.0;
    g->range[2] = 1e-9;
    // Data up to 35 in steps of 1e-9 would take 3.5e10 pages, more than an int holds. The answer
    // -1 keeps this apart from 0, which means there is nothing to offer.
    EXPECT_EQ(print_multi_page_count(&first, &end), -1) << "too many pages are refused";
    set_x_range(0.0, 10.0);
    layout_pending_position = 1;
    graph_add();
    ASSERT_GT(read_text("1 2\n2 3\n"), 0);
    EXPECT_EQ(print_multi_page(0), 0) << "two graphs shown";
}

TEST_F(MultiPage, PrintedToAPdfTheyMakeOneDocumentOfThatManyPagesAndTheRangeComesBack) {
    struct Case {
        int x0;
        int pages;
        const char* total;
        const char* shows;
    };
    // The text in shows is the place of the screen's range among the pages: 0 .. 10 is the first
    // of 0 .. 40, but the third of -20 .. 40, after -20 .. -10 and -10 .. 0.
    const Case cases[] = {{0, 4, "0  to  40   (4 pages)", "1)"}, {-15, 6, "-20  to  40   (6 pages)", "3)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x0);
        test_reset_all();
        fwe_create_px(std::array<int32_t, 4>{0, 0, 800, 600}.data(), FWE_KIND_BACKGROUND);
        graph_add();
        data_and_range(c.x0, 35);
        const std::string path = dir + "/pages" + std::to_string(c.pages) + ".pdf";
        to_pdf(path);
        Answer a;
        print_pages(&a);
        EXPECT_EQ(a.shown, 1);
        EXPECT_EQ(a.total, c.total);
        EXPECT_EQ(a.shows, c.shows);
        ASSERT_TRUE(fs::exists(path)) << gdi_print_error();
        EXPECT_EQ(pdf_pages(path), c.pages);
        // The last page covers 30 .. 40, so these ends are right only if the range was put back
        // after it, in the double and in the float copy.
        EXPECT_EQ(graph_current->range[0], 0.0);
        EXPECT_EQ(graph_current->range[2], 10.0);
        EXPECT_EQ(graph_current->range_f[2], 10.0f);
    }
}

TEST_F(MultiPage, TheChosenPagesArePrintedAndCorrectedChoicesFollowTheText) {
    data_and_range(0, 35);
    struct Case {
        const char* first;
        const char* last;
        const char* range;
        int pages;
    };
    // Page n covers 10(n - 1) .. 10n, so pages 2 to 3 are 10 .. 30.
    const Case cases[] = {{"2", "3", "10  to  30   (2 pages)", 2},
                          {"0", "2", "0  to  20   (2 pages)", 2},   // a first page of 0 is 1
                          {"3", "9", "20  to  40   (2 pages)", 2}};  // a last page above 4 is 4
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // A new name for each case, so that a PDF of the case before cannot pass for this one.
        const std::string path = dir + "/chosen" + std::to_string(++n) + ".pdf";
        to_pdf(path);
        Answer a;
        a.first = c.first;
        a.last = c.last;
        print_pages(&a);
        EXPECT_EQ(a.range, c.range);
        EXPECT_EQ(pdf_pages(path), c.pages);
    }
    // Cancel prints nothing.
    const std::string none = dir + "/none.pdf";
    to_pdf(none);
    Answer cancel;
    cancel.id = IDCANCEL;
    print_pages(&cancel);
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(MultiPage, MetafilePagesAreNumberedFiles) {
    data_and_range(0, 35);
    const std::string path = dir + "/page.wmf";
    print_output_kind = PRINT_TO_METAFILE;
    print_output_name = path;
    Answer a;
    print_pages(&a);
    for (int i = 1; i <= 4; ++i) {
        const std::string page = dir + "/page-" + std::to_string(i) + ".wmf";
        ASSERT_TRUE(fs::exists(page)) << page;
        // The four bytes a placeable metafile begins with. The length is given because they are
        // raw bytes and not text.
        EXPECT_EQ(read_file(page).substr(0, 4), std::string("\xD7\xCD\xC6\x9A", 4));
    }
    // The plain name must stay unused when pages are numbered, and a missing page-5 shows that the
    // job stopped after the four pages.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(dir + "/page-5.wmf"));
    // The number goes before the extension of the last path part; the dot in the folder name b.c
    // does not count as one.
    EXPECT_EQ(print_numbered_name("/a/b.c/name", 2), "/a/b.c/name-2");
    EXPECT_EQ(print_numbered_name("out.wmf", 12), "out-12.wmf");
}

TEST_F(MultiPage, ACancelAfterThePageStopsTheJobKeepsTheOldFileAndPutsTheRangeBack) {
    data_and_range(0, 35);
    const std::string path = dir + "/old.pdf";
    { std::ofstream(path, std::ios::binary) << "old contents\n"; }
    to_pdf(path);
    int pages_ended = 0;
    {
        // The abort dialog's Cancel, pressed while the first page is done.
        LogHook hook([&](const std::string& line) {
            // The trace line of a page is the signal to cancel, so the cancel falls at the same
            // point in each run without any timing.
            if (line.find("print job page") != std::string::npos) {
                ++pages_ended;
                print_ok = 0;
            }
        });
        Answer a;
        print_pages(&a);
    }
    // One page and not four: the cleared print_ok is noticed before a second page is finished.
    EXPECT_EQ(pages_ended, 1);
    EXPECT_EQ(read_file(path), "old contents\n");
    EXPECT_EQ(graph_current->range[0], 0.0);
    EXPECT_EQ(graph_current->range[2], 10.0);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".qm-print"), std::string::npos) << "a temporary file was left";
}

}  // namespace
