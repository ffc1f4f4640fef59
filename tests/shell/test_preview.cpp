// The print preview in the running program: the page with its grey surround, frame and graph;
// the PVMENU bar; zooming (and its limit), scroll bars only while zoomed, scrolling and fit;
// leaving, which puts every graph back at its screen place; "Return to dialog".
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "plot/graph/page_graphs.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/print.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/selection.h"
#include "tests/platform/test_util.h"

using namespace app_test;

namespace {

constexpr COLORREF kSurround = RGB(194, 192, 194);  // logical colour 17
constexpr COLORREF kFrame = RGB(0, 0, 0);           // 22
constexpr COLORREF kPaper = RGB(255, 255, 255);     // 0

std::vector<int>& reached() {
    static std::vector<int> ids;
    return ids;
}
void observe(int id, const char*, bool, void*) { reached().push_back(id); }

std::vector<std::string>& boxes() {
    static std::vector<std::string> texts;
    return texts;
}
// Every box is answered; a message box's text is kept.
void answer(HWND dialog, void*) {
    char text[256] = "";
    if (HWND first = GetWindow(dialog, GW_CHILD)) GetWindowText(first, text, sizeof text);
    boxes().push_back(text);
    PostMessage(dialog, WM_COMMAND, IDOK, 0);
}

class Preview : public AppTest {
protected:
    void pump() {
        win_pump_toolkit();
        MSG m;
        for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(int(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    void command(int id) {
        SendMessage(app_main_window, WM_COMMAND, WPARAM(id), 0);
        pump();
    }
    void repaint() {
        InvalidateRect(app_main_window, nullptr, FALSE);
        UpdateWindow(app_main_window);
    }
    COLORREF pixel(int x, int y) const { return win_read_pixel(app_main_window, x, y); }
    // Pixels inside the rectangle that are not paper: the graph's drawing.
    int drawn_pixels(const int32_t r[4]) const {
        int n = 0;
        for (int y = r[1] + 2; y < r[3] - 2; ++y)
            for (int x = r[0] + 2; x < r[2] - 2; ++x)
                if (pixel(x, y) != kPaper) ++n;
        return n;
    }
    // Pixels of one colour inside the rectangle.
    int pixels_of(COLORREF c, const int32_t r[4]) const {
        int n = 0;
        for (int y = r[1]; y < r[3]; ++y)
            for (int x = r[0]; x < r[2]; ++x)
                if (pixel(x, y) == c) ++n;
        return n;
    }
    void with_program(const std::function<void()>& body) {
        const std::string data = write_file("a.dat", "0 1\n1 3\n2 2\n3 5\n4 4\n");
        on_idle = [&] {
            win_set_dialog_hook(answer, nullptr);
            app_set_dispatch_observer(observe, nullptr);
            reached().clear();
            boxes().clear();
            body();
            app_set_dispatch_observer(nullptr, nullptr);
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run({data}), 0);
        win_set_dialog_hook(nullptr, nullptr);
    }
};

TEST_F(Preview, ShowsThePageWithSurroundFrameAndGraphUnderItsOwnMenu) {
    with_program([&] {
        HMENU screen_menu = GetMenu(app_main_window);
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        EXPECT_TRUE(page_view_open);
        EXPECT_NE(GetMenu(app_main_window), screen_menu);
        EXPECT_EQ(GetMenuItemID(GetMenu(app_main_window), 0), 175u);  // "&Close"
        repaint();
        const int32_t* p = page_view_state.page;
        ASSERT_GT(p[2] - p[0], 100);
        // The page keeps the paper's shape (landscape 11 x 8.5).
        EXPECT_NEAR(double(p[3] - p[1]) / double(p[2] - p[0]), 8.5 / 11.0, 0.02);
        EXPECT_EQ(pixel(1, 1), kSurround);
        EXPECT_EQ(pixel(p[0] - 1, (p[1] + p[3]) / 2), kSurround);
        EXPECT_EQ(pixel(p[0], (p[1] + p[3]) / 2), kFrame);
        EXPECT_EQ(pixel(p[0] + 2, p[1] + 2), kPaper);
        // The graph lies inside the page area, its curve (colour 1) over the plot area.
        EXPECT_GT(drawn_pixels(p), 200);
        int32_t plot[4];
        page_view_object_rect(graph_page_list->frame_vp, plot);
        const int32_t inner[4] = {plot[0] + (plot[2] - plot[0]) / 5, plot[1] + (plot[3] - plot[1]) / 5,
                                  plot[2] - (plot[2] - plot[0]) / 5, plot[3] - (plot[3] - plot[1]) / 5};
        EXPECT_GT(pixels_of(RGB(0, 0, 255), inner), 20);
        int32_t outside_area[4] = {p[0], p[1], p[0] + (p[2] - p[0]) / 40, p[3]};
        EXPECT_EQ(drawn_pixels(outside_area), 0);  // the left margin of the paper stays blank
        // At zoom 1 no scroll bars, and scrolling does nothing.
        for (HWND bar : page_view_state.bars) {
            ASSERT_NE(bar, nullptr);
            EXPECT_FALSE(IsWindowVisible(bar));
        }
        EXPECT_EQ(page_view_scroll(1, 1, 0), 0);
        command(175);
        EXPECT_EQ(page_view_mode, 0);
        EXPECT_EQ(GetMenu(app_main_window), screen_menu);
    });
}

TEST_F(Preview, ZoomPastTheLimitSaysSoAndChangesNothingAZoomShowsBarsAndFitHidesThem) {
    with_program([&] {
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        int32_t before[4];
        std::memcpy(before, page_view_state.page, sizeof before);
        const int32_t tiny[4] = {100, 100, 102, 101};  // 60 x would be passed
        const int32_t none[4] = {100, 100, 100, 100};  // no size at all
        for (const int32_t* r : {tiny, none}) {
            boxes().clear();
            EXPECT_STREQ(page_view_zoom_rect(r), "Can't zoom that far.");
            pump();
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0], "Can't zoom that far.");
            EXPECT_EQ(page_view_zoom, 1.0f);
            EXPECT_EQ(page_view_state.scroll[0], 0);
            EXPECT_EQ(0, std::memcmp(before, page_view_state.page, sizeof before));
        }
        // Half the window's width: zoom 2, the bars shown, and the page scrolls.
        const int32_t* b = page_view_state.base;
        const int32_t half[4] = {b[0], b[1], (b[0] + b[2]) / 2, (b[1] + b[3]) / 3};
        EXPECT_EQ(page_view_zoom_rect(half), nullptr);
        EXPECT_FLOAT_EQ(page_view_zoom, 2.0f);
        pump();
        for (HWND bar : page_view_state.bars) EXPECT_TRUE(IsWindowVisible(bar));
        const int32_t left = page_view_state.page[0];
        EXPECT_EQ(page_view_scroll(1, 0, 0), 1);
        EXPECT_LT(page_view_state.page[0], left);
        int lo = 0, hi = 0;
        GetScrollRange(page_view_state.bars[0], SB_CTL, &lo, &hi);
        EXPECT_LT(lo, hi);
        // Fit to window (351 in the page view): zoom 1, no bars.
        command(351);
        EXPECT_EQ(page_view_zoom, 1.0f);
        pump();
        for (HWND bar : page_view_state.bars) EXPECT_FALSE(IsWindowVisible(bar));
        EXPECT_EQ(0, std::memcmp(before, page_view_state.page, sizeof before));
        command(175);
    });
}

TEST_F(Preview, LeavingPutsEveryGraphBackAtItsScreenPlaceAndRedrawsIt) {
    with_program([&] {
        std::vector<std::array<int32_t, 4>> frames;
        for (GraphRecord* g = graph_page_list; g; g = g->next) {
            std::array<int32_t, 4> r{};
            fwe_rect(g->frame_vp, r.data());
            frames.push_back(r);
        }
        ASSERT_FALSE(frames.empty());
        repaint();
        const COLORREF corner = pixel(1, 1);
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        command(175);
        EXPECT_EQ(page_view_mode, 0);
        EXPECT_FALSE(page_view_open);
        size_t i = 0;
        for (GraphRecord* g = graph_page_list; g; g = g->next, ++i) {
            std::array<int32_t, 4> r{};
            fwe_rect(g->frame_vp, r.data());
            EXPECT_EQ(r, frames[i]) << "graph " << i;
        }
        for (HWND bar : page_view_state.bars) EXPECT_EQ(bar, nullptr);
        repaint();
        EXPECT_EQ(pixel(1, 1), corner);  // the screen page again, no grey surround
        EXPECT_NE(pixel(1, 1), kSurround);
        int32_t frame[4];
        fwe_rect(graph_page_list->frame_vp, frame);
        EXPECT_GT(drawn_pixels(frame), 200);  // the graph is drawn again on the screen
    });
}

// Page Setup's Preview with "Return to dialog": leaving the preview opens Page Setup again.
struct SetupScript {
    int setups = 0;
    bool in_preview_at_second = false;
};
void setup_hook(HWND dialog, void* ctx) {
    auto* script = static_cast<SetupScript*>(ctx);
    char caption[64] = "";
    GetWindowText(dialog, caption, sizeof caption);
    if (std::string(caption) != "Page Setup") {
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    if (++script->setups == 1) {
        PostMessage(dialog, WM_COMMAND, 4, 0);  // Pre&view
    } else {
        script->in_preview_at_second = page_view_mode != 0;
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    }
}

TEST_F(Preview, ReturnToDialogReopensPageSetupAfterThePreview) {
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "with Return to dialog" : "without");
        SetupScript script;
        with_program([&] {
            win_set_dialog_hook(setup_hook, &script);
            app_settings.page_setup_options[0] = back ? 1 : 0;  // the "Return to dialog" box
            command(119);
            EXPECT_EQ(page_view_mode, 2);
            EXPECT_EQ(script.setups, 1);
            command(175);
            pump();
            EXPECT_EQ(page_view_mode, 0);
            win_set_dialog_hook(answer, nullptr);
        });
        EXPECT_EQ(script.setups, back ? 2 : 1);
        EXPECT_FALSE(script.in_preview_at_second);
    }
}

struct PopupScript {
    int items = 0;
    char key = 0;
};
void popup_hook(HMENU menu, HWND owner, void* ctx) {
    auto* p = static_cast<PopupScript*>(ctx);
    p->items = GetMenuItemCount(menu);
    PostMessage(owner, WM_CHAR, WPARAM(p->key), 1);
}

TEST_F(Preview, ThePopupOffersClearPageOffsetOnlyWithAnOffsetAndClosesThePreview) {
    with_program([&] {
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        PopupScript script;
        win_set_menu_hook(popup_hook, &script);
        script.key = 27;
        page_view_popup();
        // Print now, Print..., Fit graphs to page (the graph fills the window, not the page
        // area) and Close preview; neither Fit to window (not zoomed) nor Clear page offset.
        EXPECT_EQ(script.items, 4);
        page_offset[0] = 0.5f;
        script.key = 'o';
        page_view_popup();
        EXPECT_EQ(script.items, 5);  // with Clear page offset
        EXPECT_EQ(page_offset[0], 0.0f);
        EXPECT_EQ(page_view_mode, 2);
        script.key = 'c';
        page_view_popup();
        pump();
        EXPECT_EQ(page_view_mode, 0);
        win_set_menu_hook(nullptr, nullptr);
    });
}

TEST_F(Preview, PrintNowFromThePopupPrintsThePageAndStaysInThePreview) {
    const std::string path = root + "/now.pdf";
    with_program([&] {
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        std::string parts[3] = {"PDF File", "pdf", "FILE:"};
        print_same_printer(parts, 1);
        print_output_name = path;
        PopupScript script;
        script.key = 'n';
        win_set_menu_hook(popup_hook, &script);
        page_view_popup();
        win_set_menu_hook(nullptr, nullptr);
        pump();
        EXPECT_EQ(page_view_mode, 2);
        repaint();
        EXPECT_EQ(pixel(1, 1), kSurround);  // the page view, not the screen's graphs
        command(175);
    });
    EXPECT_TRUE(std::filesystem::exists(path));
}

// The Print dialog shows "&Multi-page.." only while the data run past the x range.
struct MultiPageButton {
    int seen = 0;
    bool shown = false;
};
void multi_page_hook(HWND dialog, void* ctx) {
    auto* b = static_cast<MultiPageButton*>(ctx);
    char caption[32] = "";
    GetWindowText(dialog, caption, sizeof caption);
    if (std::string(caption) == "Print") {
        ++b->seen;
        HWND button = GetDlgItem(dialog, 1029);
        b->shown = button && IsWindowVisible(button);
    }
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(Preview, ThePrintDialogOffersMultiPagePrintingOnlyWhenTheDataRunPastTheRange) {
    for (const bool narrow : {true, false}) {
        SCOPED_TRACE(narrow ? "x range 0 .. 10" : "the whole data");
        MultiPageButton button;
        with_program([&] {
            GraphRecord* g = graph_current;
            ASSERT_NE(g, nullptr);
            if (narrow) {  // the data run from 0 to 4: a range of 0 .. 1 leaves 4 pages
                g->auto_end[0] = g->auto_end[2] = 0;
                g->range[0] = 0.0;
                g->range[2] = 1.0;
                g->range_f[0] = 0.0f;
                g->range_f[2] = 1.0f;
            }
            win_set_dialog_hook(multi_page_hook, &button);
            command(105);
            win_set_dialog_hook(answer, nullptr);
        });
        EXPECT_EQ(button.seen, 1);
        EXPECT_EQ(button.shown, narrow);
    }
}

// What the preview shows reaches the paper: the curve over the plot area of a printed PDF.
TEST_F(Preview, APrintedPdfShowsTheCurveOverThePlotArea) {
    const std::string path = root + "/colour.pdf", ppm = root + "/colour.ppm";
    with_program([&] {
        const char* words[] = {path.c_str(), nullptr};
        rd_set_word_list(words);
        print_command(nullptr);
        const char* none[] = {nullptr};
        rd_set_word_list(none);
    });
    ASSERT_EQ(test_util::run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-r100",
                              "-dGraphicsAlphaBits=1", "-sOutputFile=" + ppm, path}, root + "/gs.log"), 0);
    const std::string img = read_bytes(ppm);
    size_t at = 0;
    int fields = 0;  // "P6", width, height, 255, each after blanks or a comment line
    int w = 0, h = 0;
    while (fields < 4 && at < img.size()) {
        if (img[at] == '#') at = img.find('\n', at) + 1;
        else if (std::isspace(uint8_t(img[at]))) ++at;
        else {
            const size_t end = img.find_first_of(" \t\r\n", at);
            const std::string f = img.substr(at, end - at);
            if (fields == 1) w = std::atoi(f.c_str());
            if (fields == 2) h = std::atoi(f.c_str());
            ++fields;
            at = end + 1;
        }
    }
    ASSERT_GT(w, 0);
    ASSERT_GE(img.size(), at + size_t(w) * size_t(h) * 3);
    int curve = 0;  // the first curve's colour, blue
    for (size_t i = at; i + 2 < at + size_t(w) * size_t(h) * 3; i += 3)
        if (uint8_t(img[i]) < 60 && uint8_t(img[i + 1]) < 60 && uint8_t(img[i + 2]) > 200) ++curve;
    EXPECT_GT(curve, 30);
}

// Moving and sizing in the page view, driven by the mouse on the test clock: the first press
// selects a graph or the page, a press on the selection drags it; Undo puts it back.
struct PageDrag {
    POINT to{};
};
PageDrag& page_drag() {
    static PageDrag d;
    return d;
}
void finish_page_drag(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    const POINT to = page_drag().to;
    win_inject_mouse(app_main_window, WinMouseAction::move, to.x, to.y, 0, 0);
    win_pump_toolkit();
    win_inject_mouse(app_main_window, WinMouseAction::release, to.x, to.y, VK_LBUTTON, 0);
    win_pump_toolkit();
}

class PreviewDrag : public Preview {
protected:
    // A press at from, held while the pointer goes to to, released there.
    void drag(POINT from, POINT to) {
        clock.advance(1000);  // not a double click
        win_inject_mouse(app_main_window, WinMouseAction::move, from.x, from.y, 0, 0);
        pump();
        win_inject_mouse(app_main_window, WinMouseAction::press, from.x, from.y, VK_LBUTTON, 0);
        page_drag().to = to;
        SetTimer(app_main_window, 901, 10, finish_page_drag);
        pump();
        pump();
    }
    void click(POINT at) { drag(at, at); }
    static std::array<int32_t, 4> on_paper(const GraphRecord* g) {
        std::array<int32_t, 4> r{};
        page_graph_paper_rect(g, r.data());
        return r;
    }
    static std::array<int32_t, 4> in_window(int32_t object) {
        std::array<int32_t, 4> r{};
        page_view_object_rect(object, r.data());
        return r;
    }
};

TEST_F(PreviewDrag, AGraphAndThePageMoveAndSizeInPageUnitsAndUndoPutsThemBack) {
    with_program([&] {
        GraphRecord* g = graph_page_list;
        ASSERT_NE(g, nullptr);
        std::array<int32_t, 4> screen{};
        fwe_rect(g->frame_vp, screen.data());
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        const int32_t* paper = page_view_state.page;
        // Page units per pixel of the preview, and the precision of a stored position (one
        // pixel of the screen window, which the page area maps onto).
        const double ux = 11.0 * 576 / double(paper[2] - paper[0]), uy = 8.5 * 576 / double(paper[3] - paper[1]);
        const double tx = 8.0 * 576 / double(screen[2] - screen[0]) + 1, ty = 6.0 * 576 / double(screen[3] - screen[1]) + 1;
        const std::array<int32_t, 4> start = on_paper(g);
        std::array<int32_t, 4> w = in_window(g->frame_vp);
        const POINT middle{(w[0] + w[2]) / 2, (w[1] + w[3]) / 2};

        click(middle);
        EXPECT_TRUE(page_view_state.has_selection);
        EXPECT_EQ(page_view_state.selected, g->frame_vp);
        EXPECT_EQ(on_paper(g), start);  // selecting moves nothing

        drag(middle, POINT{middle.x + 40, middle.y + 30});
        const std::array<int32_t, 4> moved = on_paper(g);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(moved[i] - start[i], (i & 1) ? 30 * uy : 40 * ux, (i & 1) ? ty : tx) << "edge " << i;

        w = in_window(g->frame_vp);
        drag(POINT{w[2], w[3]}, POINT{w[2] - 60, w[3] - 45});  // the lower right corner
        const std::array<int32_t, 4> sized = on_paper(g);
        EXPECT_NEAR(sized[0], moved[0], tx);
        EXPECT_NEAR(sized[1], moved[1], ty);
        EXPECT_NEAR(sized[2] - moved[2], -60 * ux, tx);
        EXPECT_NEAR(sized[3] - moved[3], -45 * uy, ty);

        // The page itself: a press on it outside the graph selects it; its body moves the page
        // offset, its corner sizes the page area.
        std::array<int32_t, 4> p = in_window(fwe_top->handle);
        const int32_t page_w = p[2] - p[0], page_h = p[3] - p[1];
        const POINT on_page{p[2] - 12, p[1] + 10};
        click(on_page);
        EXPECT_EQ(page_view_state.selected, fwe_top->handle);
        EXPECT_EQ(sel_state.kind, 8);
        drag(on_page, POINT{on_page.x + 20, on_page.y + 10});
        EXPECT_NEAR(page_offset[0], 20.0 / page_w * 8.0, 0.01);
        EXPECT_NEAR(page_offset[1], 10.0 / page_h * 6.0, 0.01);
        const int32_t left = p[0], top = p[1];
        p = in_window(fwe_top->handle);
        EXPECT_NEAR(p[0] - left, 20, 1);  // the page is drawn where it was put
        EXPECT_NEAR(p[1] - top, 10, 1);
        drag(POINT{p[2], p[3]}, POINT{p[2] + 20, p[3] + 15});
        EXPECT_NEAR(page_size[0], 8.0 * (page_w + 20) / page_w, 0.02);
        EXPECT_NEAR(page_size[1], 6.0 * (page_h + 15) / page_h, 0.02);

        // Undo, newest first: the page area, the page offset, the size, the move.
        command(150);
        EXPECT_FLOAT_EQ(page_size[0], 8.0f);
        EXPECT_FLOAT_EQ(page_size[1], 6.0f);
        EXPECT_NE(page_offset[0], 0.0f);
        command(150);
        EXPECT_EQ(page_offset[0], 0.0f);
        EXPECT_EQ(page_offset[1], 0.0f);
        command(150);
        EXPECT_EQ(on_paper(g), moved);
        command(150);
        EXPECT_EQ(on_paper(g), start);
        g->modified = 0;  // no question at the close

        command(175);
        ASSERT_EQ(page_view_mode, 0);
        std::array<int32_t, 4> back{};
        fwe_rect(g->frame_vp, back.data());
        EXPECT_EQ(back, screen);
        repaint();
        EXPECT_GT(drawn_pixels(back.data()), 200);
    });
}

// A graph moved in the page view stays where it was put: leaving shows it at its new place.
TEST_F(PreviewDrag, LeavingAfterAMoveShowsTheGraphAtItsStoredPlace) {
    with_program([&] {
        GraphRecord* g = graph_page_list;
        ASSERT_NE(g, nullptr);
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        const std::array<int32_t, 4> w = in_window(g->frame_vp);
        const POINT middle{(w[0] + w[2]) / 2, (w[1] + w[3]) / 2};
        click(middle);
        drag(middle, POINT{middle.x - 30, middle.y - 20});
        const std::array<int32_t, 4> stored{g->page_rect[0], g->page_rect[1], g->page_rect[2], g->page_rect[3]};
        g->modified = 0;
        command(175);
        std::array<int32_t, 4> frame{};
        fwe_rect(g->frame_vp, frame.data());
        EXPECT_EQ(frame, stored);
        EXPECT_LT(frame[0], 0);  // moved left and up, off the window's edge
    });
}

// Outside the page view's own graph and page drags (a note or legend there), a move is measured
// in page units, and the rectangle comes back in window pixels.
TEST_F(PreviewDrag, AnObjectMovedInThePageViewRemembersItsOffsetInPageUnits) {
    int32_t rect[4] = {200, 200, 260, 240};
    int32_t offset[2] = {0, 0};
    double ux = 0, uy = 0;
    with_program([&] {
        command(107);
        ASSERT_EQ(page_view_mode, 2);
        const int32_t* paper = page_view_state.page;
        ux = 11.0 * 576 / double(paper[2] - paper[0]);
        uy = 8.5 * 576 / double(paper[3] - paper[1]);
        win_inject_mouse(app_main_window, WinMouseAction::move, 230, 220, 0, 0);
        pump();
        page_drag().to = POINT{270, 245};
        SetTimer(app_main_window, 902, 10, finish_page_drag);
        EXPECT_EQ(drag_rect_interactive(rect, 0.0f, nullptr, 0, 0), 4);
        offset[0] = drag_state.offset_band[0];
        offset[1] = drag_state.offset_band[1];
        command(175);
    });
    EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{240, 225, 300, 265}));
    EXPECT_NEAR(offset[0], -40 * ux, 1.0);  // grab point minus end point
    EXPECT_NEAR(offset[1], -25 * uy, 1.0);
}

}  // namespace
