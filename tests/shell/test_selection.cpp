// Selection, edit verbs and curve commands, run inside the started program: the kind popup
// against the applicability table, the curve tools' refusals, deleting curves that share data,
// Space picking and its wait, the highlight blink, and kept handles of deleted objects.
#include "tests/shell/app_fixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "plot/analysis/equation.h"
#include "plot/kernel/strings.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"

using app_test::AppTest;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// What the boxes said, and the button the next box is answered with.
std::vector<std::string> g_boxes;
int g_box_answer = IDOK;

void box_hook(HWND dlg, void*) {
    std::string all;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256];
        GetWindowText(c, t, sizeof t);
        all += t;
        all += '|';
    }
    g_boxes.push_back(all);
    PostMessage(dlg, WM_COMMAND, WPARAM(g_box_answer), 0);
}

// The items of the last popup menu (id and text), answered with Esc.
struct PopupItem {
    int id;
    std::string text;
    bool checked;
};
std::vector<PopupItem> g_popup;
void popup_hook(HMENU menu, HWND owner, void*) {
    g_popup.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char t[128] = "";
        GetMenuString(menu, UINT(i), t, sizeof t, MF_BYPOSITION);
        const UINT id = GetMenuItemID(menu, i);
        g_popup.push_back({int(id), t, (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) != 0});
    }
    PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
}

// The rows of the data a curve holds, x and its value column.
std::string curves_text(int count, int rows) {
    std::string text = "/td x" + std::string(size_t(count), 'y') + "\n";
    for (int i = 1; i <= rows; ++i) {
        text += std::to_string(i);
        for (int k = 0; k < count; ++k) text += " " + std::to_string((i * (k + 3)) % 17 + k);
        text += "\n";
    }
    return text;
}

std::vector<CurveRecord*> curves() {
    std::vector<CurveRecord*> out;
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) out.push_back(c);
    return out;
}

class SelectionTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_boxes.clear();
        g_box_answer = IDOK;
        g_popup.clear();
        win_set_dialog_hook(box_hook, nullptr);
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        win_set_menu_hook(nullptr, nullptr);
        AppTest::TearDown();
    }
    // Runs the program on a data file and calls body once it waits for input; then closes.
    void run_on(const std::string& data, const std::function<void()>& body) {
        run_on_data(data, [] { win_set_dialog_hook(box_hook, nullptr); }, body);
    }
};

// The applicability table, typed by hand: per graph kind, for each verb or
// command 0-15 the kinds it applies to (g c x y z a l t).
const std::map<int, std::vector<std::string>> kTable = {
    {GRAPH_XY, {"gcxyalt", "gcxy", "gcxyalt", "cxyal", "gc", "gcxyal", "xy", "xy", "gxy", "xy", "gxy", "xy", "xy",
                "gc", "gc", ""}},
    {GRAPH_CONTOUR, {"gcalt", "gcxyz", "gcalt", "xyal", "gc", "gxyal", "xyz", "xyz", "gxyz", "", "gxyz", "xyz", "",
                     "c", "c", ""}},
    {GRAPH_POLAR, {"gcalt", "gcxy", "gcalt", "xyal", "gc", "gcal", "xy", "x", "g", "", "xy", "xy", "", "gc", "gc",
                   ""}},
    {GRAPH_SURFACE, {"gcalt", "gcxyz", "gcalt", "al", "gc", "gcal", "xyz", "xyz", "gxyz", "", "gxyz", "xyz", "",
                     "gc", "c", ""}},
    {GRAPH_XYZ, {"gcalt", "gcxyz", "gcalt", "al", "gc", "gcal", "xyz", "xyz", "gxyz", "", "gxyz", "xyz", "", "gc",
                 "c", ""}},
};
const char* const kItemText[8] = {"&Graph", "&Curve", "&X-axis", "&Y-axis", "&Z-axis", "&Annotation", "&Line",
                                  "&Tic"};

}  // namespace

TEST_F(SelectionTest, TheKindPopupListsWhatTheGraphKindAllows) {
    run_on(curves_text(2, 5), [] {
        GraphRecord* g = graph_current;
        ASSERT_NE(g, nullptr);
        // Every condition of the kinds holds: curves, an alternate axis on x and y, notes, lines
        // and manual tics (their lists are only looked at, never walked here).
        alignas(16) static char fake[256];
        GraphRecord* alt = static_cast<GraphRecord*>(mem_alloc_zeroed(sizeof(GraphRecord)));
        alt->axes_sel[0] = alt->axes_sel[1] = 1;
        g->alternate = alt;
        g->notes = reinterpret_cast<NoteRecord*>(fake);
        g->lines = reinterpret_cast<ArrowRecord*>(fake);
        g->manual_tics[0] = reinterpret_cast<ManualTicRecord*>(fake);
        win_set_menu_hook(popup_hook, nullptr);
        app_last_command = 201;  // the popup's title is the last command's text
        const int saved_kind = g->kind;
        for (const auto& [kind, rows] : kTable) {
            g->kind = kind;
            for (int verb : {0, 1, 2, 3, 4, 5, 13}) {
                SCOPED_TRACE("graph kind " + std::to_string(kind) + ", verb " + std::to_string(verb));
                std::vector<int> want_ids;
                std::vector<std::string> want_texts;
                for (int k = 0; k < 8; ++k) {
                    if (rows[size_t(verb)].find("gcxyzalt"[k]) == std::string::npos) continue;
                    if (k == 0 && verb == 5) continue;  // "next graph" needs a second graph
                    want_ids.push_back(929 + k);
                    want_texts.push_back(kItemText[k]);
                }
                g_popup.clear();
                sel_ask_kind(verb);
                ASSERT_GE(g_popup.size(), 2u);
                EXPECT_EQ(g_popup[0].text, "DELETE");
                std::vector<int> ids;
                std::vector<std::string> texts;
                for (size_t i = 2; i < g_popup.size(); ++i) {
                    ids.push_back(g_popup[i].id);
                    texts.push_back(g_popup[i].text);
                }
                EXPECT_THAT(ids, ElementsAreArray(want_ids));
                EXPECT_THAT(texts, ElementsAreArray(want_texts));
                EXPECT_EQ(sel_state.pending_verb, 0);  // dismissed: nothing waits
            }
            for (int command = 6; command <= 15; ++command) {
                SCOPED_TRACE("graph kind " + std::to_string(kind) + ", command " + std::to_string(command));
                const int n = sel_applicable_kinds(command);
                std::string got;
                for (int k = 0; k < 8; ++k)
                    if (sel_state.enabled[k]) got += "gcxyzalt"[k];
                EXPECT_EQ(got, rows[size_t(command)]);
                EXPECT_EQ(n, int(got.size()));
            }
        }
        g->kind = saved_kind;
        // Without notes, lines, tics or a second axis, those kinds drop out of Delete.
        g->notes = nullptr;
        g->lines = nullptr;
        g->manual_tics[0] = nullptr;
        alt->axes_sel[0] = alt->axes_sel[1] = 0;
        sel_applicable_kinds(2);
        std::string got;
        for (int k = 0; k < 8; ++k)
            if (sel_state.enabled[k]) got += "gcxyzalt"[k];
        EXPECT_EQ(got, "gc");
        // The x and y items carry the check marks of the axis choices.
        sel_set_axis_choice(0, 1);
        sel_ask_kind(1);
        ASSERT_GE(g_popup.size(), 4u);
        EXPECT_TRUE(g_popup[4].checked);   // x
        EXPECT_FALSE(g_popup[5].checked);  // y
        win_set_menu_hook(nullptr, nullptr);
    });
}

TEST_F(SelectionTest, TheAxisOfACommandFromTheSelectionOrTheKindLetterOfAFile) {
    run_on(curves_text(2, 5), [] {
        GraphRecord* g = graph_current;
        // Polar: range (7) applies to x alone, so x is taken without asking.
        g->kind = GRAPH_POLAR;
        EXPECT_EQ(sel_which_axis(7), 0);
        g->kind = GRAPH_XY;
        // A selected y axis answers for it.
        sel_state.mode = 1;
        EXPECT_EQ(sel_which_axis(7), 1);
        sel_state.mode = -1;
        // A command file names the kind: g graph (3), z (2); an unknown letter names none.
        cmd_file_depth = 1;
        const char* const words[] = {"G", "zed", "q", nullptr};
        rd_set_word_list(words);
        EXPECT_EQ(sel_which_axis(8), 3);
        EXPECT_EQ(sel_which_axis(8), 2);
        EXPECT_EQ(sel_which_axis(8), -1);
        cmd_file_depth = 0;
        sz_free_word_list();
    });
}

TEST_F(SelectionTest, CurveToolsRefuseGraphKindsAndEmptyGraphsWithTheirMessages) {
    struct Case {
        int graph_kind, operation;
        const char* message;
    } cases[] = {
        {GRAPH_POLAR, 21, "This feature works with XY curves only."},
        {GRAPH_POLAR, 30, "This feature works with XY curves only."},
        {GRAPH_POLAR, 34, "This feature works with XY curves only."},
        {GRAPH_POLAR, 28, "This feature works with surfaces & XY curves only."},
        {GRAPH_CONTOUR, 22, "This feature works with XY and polar curves only."},
        {GRAPH_SURFACE, 25, "This feature works with XY and polar curves only."},
        {GRAPH_XYZ, 27, "This feature works with XY and polar curves only."},
    };
    run_on(curves_text(1, 5), [&] {
        GraphRecord* g = graph_current;
        const int saved = g->kind;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.operation);
            g->kind = c.graph_kind;
            g_boxes.clear();
            crv_run_command(c.operation);
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_THAT(g_boxes[0], HasSubstr(c.message));
            EXPECT_EQ(sel_state.pending_verb, 0);
        }
        g->kind = saved;
        // With no curves the choice says so, and the tool does nothing more.
        g_box_answer = IDYES;
        crv_delete(-1);
        g_box_answer = IDOK;
        ASSERT_EQ(g->curves, nullptr);
        g_boxes.clear();
        crv_named_command(22, "editing");
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_THAT(g_boxes[0], HasSubstr("There are no curves to edit"));
        g_boxes.clear();
        g->kind = GRAPH_POLAR;
        crv_named_command(21, "spline");
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_THAT(g_boxes[0], HasSubstr("There are no curves to spline"));
        g->kind = saved;
    });
}

TEST_F(SelectionTest, DeletingOneOfTwoCurvesThatShareDataKeepsTheData) {
    run_on(curves_text(2, 8), [] {
        std::vector<CurveRecord*> list = curves();
        ASSERT_EQ(list.size(), 2u);
        ASSERT_EQ(list[0]->blocks, list[1]->blocks);  // one data set, two curves
        DataBlock* shared = list[1]->blocks;
        const int32_t gone = list[0]->id, kept = list[1]->id;
        const int vpr = list[1]->values_per_row;
        const std::vector<float> before(shared->data, shared->data + shared->rows * vpr);
        EXPECT_EQ(crv_delete(gone), 1);
        ASSERT_EQ(curves().size(), 1u);
        EXPECT_EQ(crv_find(gone), nullptr);
        CurveRecord* other = crv_find(kept);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(other->blocks, shared);
        EXPECT_EQ(std::vector<float>(shared->data, shared->data + shared->rows * vpr), before);
        EXPECT_FALSE(obj_exists(gone));
        EXPECT_LE(sel_state.kind, 0);  // nothing selected
        // The last curve owns the data now and takes them with it.
        EXPECT_EQ(crv_delete(kept), 1);
        EXPECT_EQ(graph_current->curves, nullptr);
    });
}

TEST_F(SelectionTest, ARefusedDeletionChangesNothing) {
    run_on(curves_text(2, 1000), [] {
        std::vector<CurveRecord*> list = curves();
        ASSERT_EQ(list.size(), 2u);
        const std::string def0 = list[0]->column_def, def1 = list[1]->column_def;
        DataBlock* blocks = list[0]->blocks;
        graph_current->modified = 0;
        for (int32_t id : {int32_t(-1), list[0]->id}) {  // all curves; one of 1000 rows
            SCOPED_TRACE(id);
            g_boxes.clear();
            g_box_answer = IDNO;
            EXPECT_EQ(crv_delete(id), 0);
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_THAT(g_boxes[0], HasSubstr(id == -1 ? "Delete all curves? (no undo)" : "Delete curve? (no undo)"));
            EXPECT_EQ(curves(), list);
            EXPECT_EQ(std::string(list[0]->column_def), def0);
            EXPECT_EQ(std::string(list[1]->column_def), def1);
            EXPECT_EQ(list[0]->blocks, blocks);
            EXPECT_EQ(list[1]->blocks, blocks);
            EXPECT_EQ(graph_current->modified, 0);
        }
        g_box_answer = IDYES;
        EXPECT_EQ(crv_delete(-1), 1);
        EXPECT_EQ(graph_current->curves, nullptr);
    });
}

// A clock that moves on every reading, so a loop that polled without waiting would see time
// pass and be counted, instead of hanging the test.
struct TickingClock : WinManualClock {
    DWORD now_ms() override { return ++t; }
};

TEST_F(SelectionTest, SpacePicksInListOrderWrapsAndWaitsForMessages) {
    run_on(curves_text(3, 6), [this] {
        std::vector<CurveRecord*> list = curves();
        ASSERT_EQ(list.size(), 3u);
        TickingClock ticking;
        ticking.t = clock.t;
        win_set_clock(&ticking);
        // Each pick ends with the key that a test timer posts 1200 ms later.
        static int s_end = 0;
        auto pick = [&](int end) {
            s_end = end;
            SetTimer(nullptr, 77, 1200, [](HWND, UINT, UINT_PTR id, DWORD) {
                KillTimer(nullptr, id);
                if (s_end == ' ') PostMessage(app_main_window, WM_KEYUP, VK_SPACE, 0);
                else PostMessage(app_main_window, WM_CHAR, WPARAM(s_end), 0);
            });
            crv_pick_loop_turns = 0;
            crv_select_by_key();
            return sel_state.object_id;
        };
        std::vector<int32_t> got;
        long most_turns = 0;
        for (int i = 0; i < 4; ++i) {
            got.push_back(pick(' '));
            most_turns = std::max(most_turns, crv_pick_loop_turns);
        }
        EXPECT_THAT(got, ElementsAreArray({list[0]->id, list[1]->id, list[2]->id, list[0]->id}));
        // Waiting takes one turn per blink and one per message, not one per poll.
        EXPECT_LE(most_turns, 1200 / CRV_BLINK_MS + 4);
        EXPECT_GE(most_turns, 2);
        // After 'c' (next style) the next Space picks the same curve again.
        const int style = list[1]->style;
        EXPECT_EQ(pick('c'), list[1]->id);
        EXPECT_NE(list[1]->style, style);
        EXPECT_EQ(pick(' '), list[1]->id);
        // A digit binds its tag to the picked curve.
        EXPECT_EQ(pick('5'), list[2]->id);
        EXPECT_EQ(eqn_tag_curve[5], list[2]->id);
        clock.t = ticking.t;
        win_set_clock(&clock);
    });
}

TEST_F(SelectionTest, OneBlinkLeavesThePixelsAsTheyWere) {
    run_on(curves_text(1, 30), [] {
        UpdateWindow(app_main_window);
        int w = 0, h = 0, stride = 0;
        const uint32_t* p = win_window_pixels(app_main_window, &w, &h, &stride);
        ASSERT_NE(p, nullptr);
        const std::vector<uint32_t> before(p, p + size_t(stride) * size_t(h));
        const int32_t id = graph_current->curves->id;
        sel_blink_start(id);
        int flashed = 0;
        for (int i = 0; i < 40; ++i) {
            sel_blink_step();
            flashed += sel_state.blink_block != nullptr;
            p = win_window_pixels(app_main_window, &w, &h, &stride);
            ASSERT_TRUE(std::equal(before.begin(), before.end(), p)) << "after step " << i;
        }
        EXPECT_GT(flashed, 0);
        sel_blink_start(0);
    });
}

TEST_F(SelectionTest, KeptHandlesOfDeletedObjectsAreNotUsed) {
    run_on(curves_text(2, 5), [] {
        const int32_t id = graph_current->curves->id;
        sel_set(id, id, SEL_CURVE);
        // The curve goes while it blinks and a frame handle names a deleted object.
        const int32_t box[4] = {5, 5, 50, 50};
        const int32_t frame = fwe_create_px(box, FWE_KIND_ORDINARY);
        sel_state.frame_id = frame;
        obj_delete(frame);
        crv_unlink_and_free(id);
        sel_blink_step();
        EXPECT_EQ(sel_state.highlighted, 0);
        sel_clear_highlight();
        EXPECT_EQ(sel_selected_curve(), 0);  // a missing selected curve counts as none
    });
}

TEST_F(SelectionTest, EveryCurveCanBeChosenAndTheLegendOrderMoves) {
    run_on(curves_text(120, 3), [] {
        std::vector<CurveRecord*> list = curves();
        ASSERT_EQ(list.size(), 120u);
        cmd_file_depth = 1;
        const char* const words[] = {"105", "a", "cancel", nullptr};
        rd_set_word_list(words);
        EXPECT_EQ(crv_choose("editing", 1), list[104]->id);  // past the first 100
        EXPECT_EQ(sel_state.object_id, list[104]->id);
        EXPECT_EQ(crv_choose("editing", 1), -1);
        EXPECT_EQ(crv_choose("editing", 1), 0);
        cmd_file_depth = 0;
        sz_free_word_list();

        // Legend order: only curves with a legend text count.
        for (int i : {0, 2, 4}) sz_set_owned(("curve " + std::to_string(i)).c_str(), &list[size_t(i)]->legend);
        EXPECT_EQ(crv_move_in_legend(list[0]->id, 17), 0);  // the top one cannot go up
        EXPECT_EQ(graph_current->curves, list[0]);
        EXPECT_EQ(crv_move_in_legend(list[4]->id, 17), 1);  // in front of curve 2
        std::vector<CurveRecord*> now = curves();
        EXPECT_EQ(now[2], list[4]);
        EXPECT_EQ(now[3], list[2]);
        EXPECT_EQ(crv_move_in_legend(list[0]->id, 18), 1);  // behind the next legend curve (4)
        now = curves();
        EXPECT_EQ(now[0], list[1]);
        EXPECT_EQ(now[1], list[4]);
        EXPECT_EQ(now[2], list[0]);
        char text[120];
        crv_describe(text, list[0]->id, 0, 0, 0);
        EXPECT_STREQ(text, "curve 0");
    });
}

TEST_F(SelectionTest, AKindPickedInThePopupRunsTheVerbOnIt) {
    run_on(curves_text(1, 5), [] {
        ASSERT_NE(graph_current->curves, nullptr);
        // Delete, then "&Curve" by its mnemonic: the one curve goes without a list.
        win_set_menu_hook([](HMENU, HWND owner, void*) { PostMessage(owner, WM_CHAR, 'c', 1); }, nullptr);
        app_last_command = 201;
        sel_ask_kind(VERB_DELETE);
        win_set_menu_hook(nullptr, nullptr);
        EXPECT_EQ(app_popup_answer, 930);
        EXPECT_EQ(graph_current->curves, nullptr);
        EXPECT_EQ(sel_state.pending_verb, 0);
    });
}

TEST_F(SelectionTest, ADocumentFileCannotDeleteTheGraphsNotes) {
    run_on(curves_text(1, 5), [] {
        GraphRecord* g = graph_current;
        alignas(16) static char fake[64];
        NoteRecord* notes = reinterpret_cast<NoteRecord*>(fake);
        g->notes = notes;
        cmd_file_depth = 1;
        for (int full : {0, 1}) {
            SCOPED_TRACE(full);
            app_read_full_rights = uint8_t(full);
            const char* const words[] = {"a", nullptr};
            rd_set_word_list(words);
            sel_ask_kind(VERB_DELETE);
            EXPECT_EQ(g->notes, full ? nullptr : notes);
        }
        cmd_file_depth = 0;
        sz_free_word_list();
        g->notes = nullptr;
    });
}

TEST_F(SelectionTest, ADescriptionNamesLegendFileColumnAndTag) {
    run_on(curves_text(2, 4), [] {
        std::vector<CurveRecord*> list = curves();
        ASSERT_EQ(list.size(), 2u);
        char text[CRV_DESCRIBE_MAX + 20];
        crv_describe(text, list[1]->id, 1, 0, 0);
        ASSERT_EQ(list[1]->col_y, 1);
        EXPECT_STREQ(text, "curves.dat, column 2");  // the data set holds y twice
        eqn_tag_curve[4] = list[1]->id;
        sz_set_owned("rain", &list[1]->legend);
        crv_describe(text, list[1]->id, 1, 0, 1);
        EXPECT_STREQ(text, "rain, curves.dat, column 2 (tag=4)");
        crv_describe(text, list[1]->id, 0, 0, 0);
        EXPECT_STREQ(text, "rain");
        crv_describe(text, 987654, 1, 1, 1);  // no such curve
        EXPECT_STREQ(text, "");
    });
}

TEST_F(SelectionTest, TheCurvePopupOffersTheCurvesItemsAndActsOnAKey) {
    run_on(curves_text(2, 4), [] {
        CurveRecord* c = graph_current->curves;
        c->marks = 1;
        c->connect = c->bars = c->x_error_bars = c->y_error_bars = 0;
        static int s_items = 0;
        static int s_key = 0;
        win_set_menu_hook(
            [](HMENU menu, HWND owner, void*) {
                s_items = GetMenuItemCount(menu);
                if (s_key) PostMessage(owner, WM_CHAR, WPARAM(s_key), 1);
                else PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
            },
            nullptr);
        const int32_t id = c->id;
        // Properties, Edit data, Legend, Private axes, -, Cut, Copy, Delete, Move, -, Marker Prefs.
        s_key = 0;
        crv_popup(id, 0);
        EXPECT_EQ(s_items, 11);
        EXPECT_EQ(sel_state.object_id, id);  // the curve stays selected
        c->connect = 1;  // and Line Chart Prefs
        crv_popup(id, 0);
        EXPECT_EQ(s_items, 12);
        s_key = 'd';
        crv_popup(id, 0);
        win_set_menu_hook(nullptr, nullptr);
        EXPECT_EQ(crv_find(id), nullptr);  // 'd' deleted it
        ASSERT_NE(graph_current->curves, nullptr);
        EXPECT_EQ(graph_current->curves->next, nullptr);
    });
}
