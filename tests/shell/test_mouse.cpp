// Mouse dispatch inside the started program, driven by synthetic input: clicks on curves and
// their ring order where curves overlap, the order of the right-click popups, the frame grips
// and the best clickable region as tables, and the region pass that must not swallow later
// clicks.
#include "tests/shell/app_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "plot/kernel/strings.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/graph/legend.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/mouse.h"
#include "plot/shell/selection.h"
#include "plot/shell/toolbar.h"

using app_test::AppTest;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> g_boxes;
void box_hook(HWND dlg, void*) {
    std::string all;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256];
        GetWindowText(c, t, sizeof t);
        all += t;
        all += '|';
    }
    g_boxes.push_back(all);
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
}

// The number of items of the last popup menu (its items are owner-drawn), answered with Esc.
int g_popup_items = 0;
void popup_hook(HMENU menu, HWND owner, void*) {
    g_popup_items = GetMenuItemCount(menu);
    PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
}

bool traced(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::strstr(trace_line(age), text.c_str())) return true;
    return false;
}

std::vector<CurveRecord*> curves() {
    std::vector<CurveRecord*> out;
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) out.push_back(c);
    return out;
}

// The client pixel of a data point of the current graph.
POINT device_of(double x, double y) {
    fwe_select(graph_current->plot_vp);
    int32_t dx = 0, dy = 0;
    map_to_device(x, y, &dx, &dy);
    return POINT{dx, dy};
}

// A child viewport of the current graph's frame around p, with a line through p drawn into it
// and a region word.
int32_t object_at(POINT p, int half, uint32_t region = 0, int32_t parent = 0) {
    const int32_t r[4] = {p.x - half, p.y - half, p.x + half, p.y + half};
    fwe_select(parent ? parent : graph_current->frame_vp);
    const int32_t h = fwe_create_px(r, FWE_KIND_CHILD);
    dev_begin();
    fwe_select(h);
    draw_line(p.x - half, p.y, p.x + half, p.y, 15);
    dev_end();
    fwe_set_region_code(h, region);
    return h;
}

class MouseTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_boxes.clear();
        g_popup_items = 0;
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        win_set_menu_hook(nullptr, nullptr);
        AppTest::TearDown();
    }
    // Takes every message due by the test clock after moving it on by ms.
    void pump(DWORD ms = 0) {
        clock.advance(ms);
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
    // A single click: later than a double click's time after the last one.
    void click(POINT p, bool right = false, DWORD mods = 0) {
        pump(GetDoubleClickTime() + 1);
        press_release(p, right, mods);
    }
    void press_release(POINT p, bool right = false, DWORD mods = 0) {
        const int button = right ? VK_RBUTTON : VK_LBUTTON;
        win_inject_mouse(app_main_window, WinMouseAction::move, p.x, p.y, 0, mods);
        win_inject_mouse(app_main_window, WinMouseAction::press, p.x, p.y, button, mods);
        win_inject_mouse(app_main_window, WinMouseAction::release, p.x, p.y, button, mods);
        pump();
    }
    void run_on(const std::string& data, const std::function<void()>& body) {
        run_on_data(data, [] {
            win_set_dialog_hook(box_hook, nullptr);
            win_set_menu_hook(popup_hook, nullptr);
        }, body);
    }
};

// Three curves that all pass through their second point (2, 5).
const char* const kThreeCurves = "/td xyyy\n1 1 5 9\n2 5 5 5\n3 9 1 3\n4 2 8 6\n";

}  // namespace

TEST_F(MouseTest, AClickOnACurveSelectsItAndTheStatusLineDescribesIt) {
    run_on("/td xyy\n1 1 9\n2 2 8\n3 3 7\n4 4 6\n", [&] {
        const auto c = curves();
        ASSERT_EQ(c.size(), 2u);
        click(device_of(2, c[1]->blocks->data[c[1]->values_per_row + c[1]->col_y]));
        EXPECT_EQ(sel_state.kind, SEL_CURVE);
        EXPECT_EQ(sel_state.object_id, c[1]->id);
        EXPECT_THAT(tb_message, HasSubstr("curves.dat"));
        EXPECT_EQ(tb_message_curve, c[1]->id);
    });
}

TEST_F(MouseTest, RepeatedClicksOnOverlappingCurvesSelectThemInRingOrderAfterTheWait) {
    run_on(kThreeCurves, [&] {
        const auto c = curves();
        ASSERT_EQ(c.size(), 3u);
        const POINT p = device_of(2, 5);
        for (CurveRecord* k : c) {
            sel_set(0, 0, -1);
            mouse_set_last_point(p);
            ASSERT_EQ(mouse_curve_at_cursor(0, k->id, 0), k->id) << "every curve passes through the point";
        }
        sel_set(0, 0, -1);
        click(p);  // nothing selected: the first curve at once
        EXPECT_EQ(sel_state.object_id, c[0]->id);
        const int wait = int(GetDoubleClickTime()) * 3 / 4;
        std::vector<int32_t> order;
        for (int k = 0; k < 4; ++k) {
            click(p);
            pump(DWORD(wait - 10));
            EXPECT_EQ(sel_state.object_id, order.empty() ? c[0]->id : order.back()) << "moved before the wait";
            pump(20);
            order.push_back(sel_state.object_id);
        }
        EXPECT_EQ(order, (std::vector<int32_t>{c[1]->id, c[2]->id, c[0]->id, c[1]->id}));
    });
}

TEST_F(MouseTest, ADoubleClickWithinTheWaitOpensDataStyleForTheSelectedCurve) {
    run_on(kThreeCurves, [&] {
        const auto c = curves();
        const POINT p = device_of(2, 5);
        click(p);
        click(p);          // the selection would move to the next curve after the wait
        press_release(p);  // but the second press makes a double click
        EXPECT_EQ(mouse_pending_click_curve, 0);
        EXPECT_TRUE(traced("Data Style of curve " + std::to_string(c[0]->id)));
        pump(1000);
        EXPECT_EQ(sel_state.object_id, c[0]->id);
    });
}

TEST_F(MouseTest, ARightClickTakesTheFirstObjectOfTheFixedOrder) {
    run_on(kThreeCurves, [&] {
        GraphRecord* g = graph_current;
        const auto c = curves();
        const POINT p = device_of(2, 5);
        // Every kind of object under the same point; each case takes the winner away.
        const int32_t legend = object_at(p, 6);
        g->legend_vp = legend;
        g->legend_on = 1;
        const int32_t title = object_at(p, 6);
        g->title_obj[3] = title;
        const int32_t axis = object_at(p, 6);
        const int32_t saved_aux = g->axis_aux_obj[1];
        g->axis_aux_obj[1] = axis;
        struct Case {
            const char* expected;
            std::function<void()> then;  // takes this case's object away
        };
        const std::vector<Case> cases = {
            {"legend popup is not available yet", [&] { g->legend_on = 0; }},
            {"title 3 popup is not available yet", [&] { obj_lookup(title)->visible = 0; }},
            {"axis 1 popup (grid 0) is not available yet", [&] { g->axis_aux_obj[1] = saved_aux; }},
            {"curve popup", [] {}},
        };
        for (const Case& k : cases) {
            trace_reset();
            g_popup_items = 0;
            click(p, true);
            if (std::strcmp(k.expected, "curve popup") == 0) EXPECT_GE(g_popup_items, 9) << "the curve popup";
            else EXPECT_TRUE(traced(k.expected)) << k.expected;
            if (std::strcmp(k.expected, "curve popup") != 0) EXPECT_EQ(g_popup_items, 0) << k.expected;
            k.then();
        }
        // Away from the curves: the grid area, then nothing (select a curve by keys).
        const POINT q = device_of(1.5, 9);
        mouse_set_last_point(q);
        ASSERT_EQ(mouse_curve_at_cursor(0, 0, 0), 0);
        const int32_t saved_grid = g->grid_obj[0];
        g->grid_obj[0] = object_at(q, 6);
        trace_reset();
        click(q, true);
        EXPECT_TRUE(traced("axis 0 popup (grid 1) is not available yet"));
        g->grid_obj[0] = saved_grid;
        // A pending pick is completed by a right click.
        mouse_start_pick(MOUSE_PICK_DELETE_AXIS, nullptr, 791);
        EXPECT_THAT(tb_message, HasSubstr("Click on axis to delete..."));
        g->axis_aux_obj[1] = axis;
        trace_reset();
        click(p, true);
        EXPECT_TRUE(traced("axis 1 deletion is not available yet"));
        EXPECT_EQ(mouse_pending_pick, 0);
        g->axis_aux_obj[1] = saved_aux;
    });
}

TEST_F(MouseTest, TheFrameGripsGiveTheirCodes) {
    const int32_t r[4] = {100, 100, 300, 250};
    dev_hit_tolerance = 5;
    struct Case {
        int border, mask, x, y, code;
    };
    app_settings.frame_border = 4;
    const int caption = layout_caption_height();
    ASSERT_GE(caption, 6);
    const std::vector<Case> cases = {
        {4, 7, 50, 50, 0},     // outside
        {4, 7, 200, 175, 0},   // inside, away from everything
        {4, 7, 101, 101, 3},   // band near the top-left corner
        {4, 7, 299, 101, 19},  // top-right
        {4, 7, 101, 249, 19},  // bottom-left
        {4, 7, 299, 249, 3},   // bottom-right
        {4, 7, 102, 175, 34},  // band nearer the left edge
        {4, 7, 200, 102, 50},  // band nearer the top edge
        {4, 7, 200, 105, 4},   // caption strip
        {4, 7, 110, 105, 0},   // caption strip too near its end
        {4, 3, 200, 105, 0},   // the mask does not allow the caption
        {4, 0, 101, 101, -1},  // mask 0 near a corner: -1 itself
        {4, 0, 200, 175, 0},
        {0, 7, 100, 100, -1},  // no band: a corner
        {0, 7, 105, 115, 1},   // the handles: below the top-left corner
        {0, 7, 115, 105, 2},   // beside it
        {0, 7, 295, 115, 1},
        {0, 7, 285, 105, 2},
        {0, 7, 105, 235, 2},   // above the bottom-left corner
        {0, 7, 115, 245, 1},
        {0, 7, 295, 235, 2},
        {0, 7, 285, 245, 1},
        {0, 7, 200, 175, 0},
        {0, 7, 200, 101, 0},   // on the border away from the corners
    };
    for (const Case& k : cases) {
        app_settings.frame_border = uint8_t(k.border);
        mouse_set_last_point(POINT{k.x, k.y});
        EXPECT_EQ(mouse_frame_hit(r, k.mask), k.code) << "border " << k.border << " mask " << k.mask << " at " << k.x
                                                      << "," << k.y;
    }
    // While the frame's buttons run, the grip is theirs wherever the mouse is.
    for (int command : {51, 50}) {
        app_current_timer = uint8_t(command);
        mouse_set_last_point(POINT{0, 0});
        EXPECT_EQ(mouse_frame_hit(r, 7), command == 51 ? 1 : 2);
        EXPECT_EQ(mouse_frame_handle_code, command == 51 ? 1 : 2);
    }
    app_current_timer = 0;
}

TEST_F(MouseTest, TheBestRegionPrefersTheCurrentGraphThenTheHigherWordThenTheLaterOne) {
    run_on(kThreeCurves, [&] {
        GraphRecord* first = graph_current;
        graph_add();
        GraphRecord* second = graph_current;
        ASSERT_NE(first, second);
        const int32_t* a = obj_lookup(first->frame_vp)->box;
        const int32_t* b = obj_lookup(second->frame_vp)->box;
        const POINT p{(std::max(a[0], b[0]) + std::min(a[2], b[2])) / 2, (std::max(a[1], b[1]) + std::min(a[3], b[3])) / 2};
        ASSERT_TRUE(p.x > std::max(a[0], b[0]) && p.y > std::max(a[1], b[1])) << "the frames do not overlap";
        mouse_set_last_point(p);
        struct Entry {
            bool current;
            uint32_t word;
        };
        struct Case {
            std::vector<Entry> entries;
            int winner;  // index into entries
        };
        const std::vector<Case> cases = {
            {{{true, 21}, {true, 22}}, 1},
            {{{true, 22}, {true, 21}}, 0},
            {{{true, 22}, {true, 22}}, 1},                 // equal words: the later one
            {{{false, 30}, {true, 21}}, 1},                // another graph's higher word loses
            {{{true, 21}, {false, 30}}, 0},
            {{{false, 21}, {false, 30}, {false, 22}}, 1},  // among other graphs the higher word
            {{{true, 0x30000000u | 23}, {true, 24}}, 0},   // the whole word counts
        };
        for (size_t n = 0; n < cases.size(); ++n) {
            ViewportRecord* list[MOUSE_MAX_REGIONS + 1] = {};
            std::vector<int32_t> made;
            for (const Entry& e : cases[n].entries) {
                graph_current = e.current ? second : first;
                made.push_back(object_at(p, 3, e.word));
                list[made.size() - 1] = obj_lookup(made.back());
            }
            graph_current = second;
            mouse_region_armed = 1;
            mouse_run_region(int(made.size()), list);
            EXPECT_EQ(fwe_current(), made[size_t(cases[n].winner)]) << "case " << n;
            EXPECT_EQ(mouse_region_armed, 0);
            for (int32_t h : made) obj_delete(h);
        }
        // Not armed: nothing runs.
        ViewportRecord* one[1] = {obj_lookup(second->frame_vp)};
        fwe_select(first->frame_vp);
        mouse_run_region(1, one);
        EXPECT_EQ(fwe_current(), first->frame_vp);
    });
}

TEST_F(MouseTest, AfterARegionCommandAClickOutsideEveryRegionStillReachesTheLeftClick) {
    run_on(kThreeCurves, [&] {
        GraphRecord* g = graph_current;
        const auto c = curves();
        const POINT on_curve = device_of(2, 5);
        // The frame's own region (the left click) taken away: only a 3-D panel button is left.
        fwe_set_region_code(g->frame_vp, 0);
        const POINT button{on_curve.x + 30, on_curve.y + 30};
        object_at(button, 3, 25);
        trace_reset();
        click(button);
        EXPECT_TRUE(traced("timer 25 is not available yet"));
        EXPECT_EQ(mouse_region_handled, 1);
        click(on_curve);
        EXPECT_EQ(sel_state.object_id, c[0]->id);
        EXPECT_EQ(sel_state.kind, SEL_CURVE);
        EXPECT_EQ(mouse_region_handled, 0);
        EXPECT_EQ(mouse_panel_button_at_cursor(), 0);
        mouse_set_last_point(button);
        EXPECT_EQ(mouse_panel_button_at_cursor(), 25);
    });
}

TEST_F(MouseTest, AFramesCloseButtonClosesTheGraphUnderTheCursorAndNothingElse) {
    bool outside_kept = false, closed = false;
    run_on(kThreeCurves, [&] {
        GraphRecord* g = graph_current;
        ASSERT_NE(g, nullptr);
        g->modified = 0;  // no question about unsaved changes
        mouse_set_last_point(POINT{-50, -50});  // under no graph: nothing is closed
        app_on_timer(52, 0);
        outside_kept = graph_page_list == g && graph_current == g;
        const POINT button{device_of(2, 5).x + 30, device_of(2, 5).y + 30};
        object_at(button, 3, 52);
        click(button);
        // A new empty graph may take its place.
        closed = !graph_page_list || (!graph_page_list->next && !graph_page_list->curves);
    });
    EXPECT_TRUE(outside_kept);
    EXPECT_TRUE(closed);
}

TEST_F(MouseTest, MoreThanThirtyRegionsUnderAPointSayItOncePerClick) {
    run_on(kThreeCurves, [&] {
        const POINT p = device_of(2, 5);
        const POINT q{p.x + 30, p.y + 30};
        for (int i = 0; i < 33; ++i) object_at(q, 3, 21);
        click(q);
        click(q);
        int shown = 0;
        for (const std::string& b : g_boxes) shown += b.find("MAX_OLAP exceeded.  Pls report.") != std::string::npos;
        EXPECT_EQ(shown, 2);
        ViewportRecord* list[MOUSE_MAX_REGIONS + 1] = {};
        mouse_set_last_point(q);
        EXPECT_EQ(mouse_collect_regions(fwe_top, list, 0, 0), MOUSE_MAX_REGIONS);
        EXPECT_EQ(mouse_collect_regions(fwe_top, list, 0, 1), 0);  // none answers double clicks
    });
}

TEST_F(MouseTest, ModesSetTheirCursorAndEndAPendingPick) {
    run_on(kThreeCurves, [&] {
        mouse_start_pick(MOUSE_PICK_CURVE_AXES, nullptr, 790);
        EXPECT_EQ(mouse_pending_pick, MOUSE_PICK_CURVE_AXES);
        EXPECT_EQ(mouse_pick_prompt_shown, 1);
        mouse_set_mode(1, 0, 0);
        EXPECT_EQ(mouse_pending_pick, 0);
        EXPECT_FALSE(mouse_in_select_mode());
        mouse_set_mode(0, 1, 1);
        EXPECT_FALSE(mouse_in_select_mode());  // move data
        mouse_set_mode(0, 1, 0);
        EXPECT_TRUE(mouse_in_select_mode());
        // A click in pencil mode starts a line, not a selection.
        mouse_set_mode(1, 0, 0);
        trace_reset();
        click(device_of(2, 5));
        EXPECT_TRUE(traced("line drawing is not available yet"));
        EXPECT_NE(sel_state.kind, SEL_CURVE);
        mouse_set_mode(0, 1, 0);
    });
}

TEST_F(MouseTest, ALeftClickGoesToTitlesThenAltNotesThenAxesBeforeCurves) {
    run_on(kThreeCurves, [&] {
        GraphRecord* g = graph_current;
        const POINT p = device_of(2, 5);
        const int32_t title = object_at(p, 6);
        g->title_obj[3] = title;
        const int32_t saved_aux = g->axis_aux_obj[0];
        g->axis_aux_obj[0] = object_at(p, 6);
        struct Case {
            DWORD mods;
            const char* expected;
            std::function<void()> then;
        };
        const std::vector<Case> cases = {
            {0, "title 3 is edited with the plain prompt", [&] { obj_lookup(title)->visible = 0; }},
            {WIN_INJECT_ALT, "note_add(1) is not available yet", [] {}},
            {0, "axis 0 curve keys are not available yet", [&] { g->axis_aux_obj[0] = saved_aux; }},
        };
        for (const Case& k : cases) {
            trace_reset();
            click(p, false, k.mods);
            EXPECT_TRUE(traced(k.expected)) << k.expected;
            EXPECT_NE(sel_state.kind, SEL_CURVE) << k.expected;
            k.then();
        }
        click(p);
        EXPECT_EQ(sel_state.kind, SEL_CURVE);
        // Ctrl and Shift: no zoom, the clicked curve is moved by dragging it.
        sel_set(0, 0, -1);
        trace_reset();
        click(p, false, WIN_INJECT_CONTROL | WIN_INJECT_SHIFT);
        EXPECT_TRUE(traced("status: Move curve -- Hit any key to cancel."));
        // A selected curve that was deleted counts as no selection.
        const int32_t gone = sel_state.object_id;
        ASSERT_NE(crv_find(gone), nullptr);
        crv_unlink_and_free(gone);
        click(p);
        EXPECT_EQ(sel_state.kind, SEL_CURVE);
        EXPECT_NE(sel_state.object_id, gone);
        EXPECT_NE(crv_find(sel_state.object_id), nullptr);
        // A pending note pick places the note at a click in the graph area.
        mouse_pending_pick = MOUSE_PICK_NOTE;
        trace_reset();
        click(p);
        EXPECT_TRUE(traced("note_add(1) is not available yet"));
        EXPECT_EQ(mouse_pending_pick, 0);
    });
}

TEST_F(MouseTest, LegendEntriesAreEqualBandsOfTheCurvesWithALegendText) {
    run_on(kThreeCurves, [&] {
        GraphRecord* g = graph_current;
        const auto c = curves();
        for (CurveRecord* k : {c[0], c[2]}) {
            k->legend = static_cast<char*>(mem_alloc_zeroed(8));
            std::strcpy(k->legend, "entry");
        }
        const int32_t box[4] = {10, 10, 60, 50};  // two bands of 20 pixels
        legend_sample_width = 15;
        struct Case {
            int x, y, double_click, result;
            int32_t selected;
            const char* traced_text;
        };
        const std::vector<Case> cases = {
            {40, 12, 0, (2 << 16) | 1, c[0]->id, nullptr},
            {40, 48, 0, (2 << 16) | 2, c[2]->id, nullptr},
            {12, 45, 1, (2 << 16) | 2, 0, "Data Style of curve"},  // left of the samples
            {40, 15, 1, (2 << 16) | 1, 0, "legend text is not available yet"},
        };
        for (const Case& k : cases) {
            sel_set(0, 0, -1);
            trace_reset();
            mouse_set_last_point(POINT{k.x, k.y});
            EXPECT_EQ(mouse_legend_entry_hit(box, k.double_click), k.result) << k.x << "," << k.y;
            if (k.selected) EXPECT_EQ(sel_state.object_id, k.selected);
            if (k.traced_text) EXPECT_TRUE(traced(k.traced_text)) << k.traced_text;
        }
        legend_sample_width = 0;
        (void)g;
    });
}
