// The undo stack inside the started program: five records kept, records of deleted graphs and
// freed data chains dropped, page-level records kept while the page view is closed, and the
// record types whose owners exist restoring what they saved.
#include "tests/shell/app_fixture.h"

#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/kernel/strings.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/undo.h"

using app_test::AppTest;

namespace {

// One string per dialog box the hook saw, oldest first. SetUp empties it, so a test reads only its
// own boxes.
std::vector<std::string> g_boxes;
// Joins the texts of the dialog's direct children, each followed by '|', so a box can be
// recognised by any label in it.
void box_hook(HWND dlg, void*) {
    std::string all;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256];
        // Copies at most 255 characters and the ending null; a longer text is cut, and said()
        // cannot find what lies past the cut.
        GetWindowText(c, t, sizeof t);
        all += t;
        all += '|';
    }
    g_boxes.push_back(all);
    // Posted, not sent: the OK waits in the queue until the dialog's message loop takes it, after
    // the hook has returned. Without it a modal box would wait for a user and stall the test.
    PostMessage(dlg, WM_COMMAND, IDOK, 0);
}

// Searches every box recorded so far in the test, not just the latest, so a false result means the
// text has not appeared at all.
bool said(const std::string& text) {
    for (const std::string& b : g_boxes)
        if (b.find(text) != std::string::npos) return true;
    return false;
}

bool traced(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::strstr(trace_line(age), text.c_str())) return true;
    return false;
}

// List order, head first, and empty without a current graph. The pointers are borrowed from the
// graph's list, so call it again after a curve is deleted or restored.
std::vector<CurveRecord*> curves() {
    std::vector<CurveRecord*> out;
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) out.push_back(c);
    return out;
}

// Pushes a record with no saved words, bytes or extra data. The final 1 lets the push through even
// when undo_user_edit is 0, though not inside a command file or while undo_quiet is raised.
int push_simple(int type, int32_t frame, int32_t object) {
    return undo_push(type, frame, object, nullptr, nullptr, 0, 0, 1);
}

// Lays the four floats in order at bytes 0, 4, 8 and 12 of a record's 16-byte field; memcpy avoids
// any alignment demand on out.
void floats(uint8_t out[16], float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    std::memcpy(out, v, 16);
}

// Looks in the first block only, so the row must lie there. With three values per row, row 2 and
// column 1 give index 2 * 3 + 1 = 7.
float value_at(const CurveRecord* c, int row, int col) { return c->blocks->data[row * c->values_per_row + col]; }

class UndoTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_boxes.clear();
    }
    void TearDown() override {
        // Taken out before the base class tears down, so box_hook no longer runs for dialogs
        // opened from then on.
        win_set_dialog_hook(nullptr, nullptr);
        AppTest::TearDown();
    }
    void run_on(const std::string& data, const std::function<void()>& body) {
        run_on_data(data, [] { win_set_dialog_hook(box_hook, nullptr); }, body);
    }
};

// One x column and two y columns give two curves over one shared data set of four rows: (1,1) to
// (4,4) and (1,9) to (4,6).
const char* const kTwoCurves = "/td xyy\n1 1 9\n2 2 8\n3 3 7\n4 4 6\n";

}  // namespace

// Objects 1 to 6 are pushed. The sixth push discards the oldest, so indices 0 to 4 hold 2 to 6,
// with the newest at the highest index. Dropping the newest then leaves 5 on top.
TEST_F(UndoTest, SixPushesKeepTheLastFive) {
    run_on(kTwoCurves, [] {
        const int32_t frame = graph_current->frame_vp;
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(push_simple(UNDO_LEGEND_HIDDEN, frame, k), 1);
        ASSERT_EQ(undo_count, 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(undo_stack[i]->object, i + 2);
        EXPECT_EQ(graph_current->modified, 1);
        undo_drop_newest();
        EXPECT_EQ(undo_stack[undo_count - 1]->object, 5);
    });
}

// With a final argument of 0 the push depends on undo_user_edit: refused at 0, accepted at 1. A
// command file or quiet mode refuses even a final argument of 1. Each flag is put back before the
// next case, so only one condition is tested at a time.
TEST_F(UndoTest, NothingIsPushedInACommandFileWhileQuietOrWithoutAUserEdit) {
    run_on(kTwoCurves, [] {
        const int32_t frame = graph_current->frame_vp;
        EXPECT_EQ(undo_push(UNDO_LEGEND_HIDDEN, frame, 0, nullptr, nullptr, 0, 0, 0), 0);
        undo_user_edit = 1;
        EXPECT_EQ(undo_push(UNDO_LEGEND_HIDDEN, frame, 0, nullptr, nullptr, 0, 0, 0), 1);
        undo_user_edit = 0;
        cmd_file_depth = 1;
        EXPECT_EQ(push_simple(UNDO_LEGEND_HIDDEN, frame, 0), 0);
        cmd_file_depth = 0;
        ++undo_quiet;
        EXPECT_EQ(push_simple(UNDO_LEGEND_HIDDEN, frame, 0), 0);
        --undo_quiet;
        EXPECT_EQ(undo_count, 1);
        // An autorange that changed nothing drops its record and leaves the graph unmodified.
        graph_current->modified = 0;
        // The push itself sets the modified flag, so dropping the record has to clear it again as
        // well as shorten the stack.
        ASSERT_EQ(undo_push_ranges(), 1);
        EXPECT_EQ(graph_current->modified, 1);
        undo_drop_newest();
        EXPECT_EQ(graph_current->modified, 0);
    });
}

TEST_F(UndoTest, TheRangeRecordRestoresTheRangeAndClearsTheAutorangeFlags) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        float saved[4];
        for (int s = 0; s < 4; ++s) saved[s] = g->range_f[s];
        ASSERT_EQ(undo_push_ranges(), 1);
        EXPECT_EQ(undo_stack[0]->n, 0);  // no alternate or private axes: no range list
        // All four sides get new values and a raised autorange flag, so a side that the undo
        // missed would show.
        for (int s = 0; s < 4; ++s) {
            g->range[s] = 100 + s;
            g->range_f[s] = float(100 + s);
            g->auto_end[s] = 1;
        }
        undo_last_action();
        for (int s = 0; s < 4; ++s) {
            EXPECT_FLOAT_EQ(g->range_f[s], saved[s]) << s;
            // The expected double is the saved float widened, because the limits come back at
            // float precision in both range and range_f.
            EXPECT_DOUBLE_EQ(g->range[s], double(saved[s])) << s;
            EXPECT_EQ(g->auto_end[s], 0) << s;
        }
        // The undo uses up its record and pushes none in return, so the second call finds an empty
        // stack and puts up the box.
        EXPECT_EQ(undo_count, 0);
        undo_last_action();
        EXPECT_TRUE(said("Undo stack is empty."));
    });
}

TEST_F(UndoTest, TheRangeListHoldsTheAlternateAndPrivateRangesEndedByMinusOne) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        CurveRecord* c = g->curves;
        // Two zeroed stand-alone records serve as alternate and private axes; only their ranges
        // are filled in, 10 to 13 and 20 to 23.
        auto* alt = static_cast<GraphRecord*>(mem_alloc_zeroed(sizeof(GraphRecord)));
        auto* own = static_cast<GraphRecord*>(mem_alloc_zeroed(sizeof(GraphRecord)));
        for (int s = 0; s < 4; ++s) {
            alt->range[s] = 10 + s;
            own->range[s] = 20 + s;
        }
        g->alternate = alt;
        c->private_axes = own;
        ASSERT_EQ(undo_push_ranges(), 1);
        // Unhooked before being freed, so the graph and curve keep no dangling pointers. The
        // record is read only afterwards, which also shows that it holds copies of the ranges.
        g->alternate = nullptr;
        c->private_axes = nullptr;
        mem_free(alt);
        mem_free(own);
        const UndoRecord* r = undo_stack[0];
        // Three entries of five doubles, a key and four limits: 3 * 5 * 8 = 120 bytes. The key is
        // 1 for the alternate axes, the curve's id for private axes and -1 for the end entry, of
        // which only the key is checked.
        ASSERT_EQ(r->n, int(3 * 5 * sizeof(double)));
        double e[15];
        std::memcpy(e, r->extra(), sizeof e);
        EXPECT_EQ(std::vector<double>(e, e + 5), (std::vector<double>{1.0, 10, 11, 12, 13}));
        EXPECT_EQ(std::vector<double>(e + 5, e + 10), (std::vector<double>{double(c->id), 20, 21, 22, 23}));
        EXPECT_EQ(e[10], -1.0);
    });
}

TEST_F(UndoTest, ADeletedGraphsRecordIsSkippedAndTheNextOneUsed) {
    run_on(kTwoCurves, [] {
        GraphRecord* first = graph_current;
        const float x_min = first->range_f[0];
        ASSERT_EQ(undo_push_ranges(), 1);
        first->range_f[0] = first->range[0] = -50;
        graph_add();
        GraphRecord* second = graph_current;
        ASSERT_NE(second, first);
        push_simple(UNDO_LEGEND_HIDDEN, second->frame_vp, 0);
        // A record whose graph frame no longer exists.
        const int32_t r[4] = {0, 0, 10, 10};
        const int32_t gone = fwe_create_px(r, FWE_KIND_ORDINARY);
        push_simple(UNDO_LEGEND_HIDDEN, gone, 0);
        obj_delete(gone);
        // Deleting the frame did not remove its record. From the bottom the stack holds the first
        // graph's ranges, the second graph's record and the dead frame's record.
        ASSERT_EQ(undo_count, 3);
        graph_delete(0);  // the second graph and its record go
        ASSERT_EQ(graph_current, first);
        undo_last_action();  // skips the dead frame's record, restores the first graph's ranges
        EXPECT_FLOAT_EQ(first->range_f[0], x_min);
        EXPECT_EQ(undo_count, 0);
        // Passing over the dead record is silent; the box appears only when no usable record is
        // found.
        EXPECT_FALSE(said("Undo stack is empty."));
    });
}

TEST_F(UndoTest, APageLevelRecordStaysOnTheStackWhileThePageViewIsClosed) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        const float x_min = g->range_f[0];
        ASSERT_EQ(undo_push_ranges(), 1);
        g->range_f[0] = g->range[0] = -50;
        // Frame 0 ties the record to no graph. It lies above the range record, so the undo has to
        // reach past it.
        ASSERT_EQ(push_simple(UNDO_PAGE_ZOOM, 0, 0), 1);
        undo_last_action();
        EXPECT_FLOAT_EQ(g->range_f[0], x_min);
        ASSERT_EQ(undo_count, 1);
        EXPECT_EQ(undo_stack[0]->type, UNDO_PAGE_ZOOM);
        undo_last_action();
        // With only the page record left, the undo reports an empty stack although undo_count
        // stays 1.
        EXPECT_TRUE(said("Undo stack is empty."));
        EXPECT_EQ(undo_count, 1);
    });
}

TEST_F(UndoTest, UnzoomTakesTheRangeRecordFromUnderANewerRecord) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        const float x_min = g->range_f[0];
        ASSERT_EQ(undo_push_ranges(), 1);
        g->range_f[0] = g->range[0] = -50;
        push_simple(UNDO_LEGEND_HIDDEN, g->frame_vp, 7);
        // Searches below the top: the range record is applied and removed, and the newer record
        // for object 7 slides down to index 0. With no range record left, the next call returns
        // false.
        EXPECT_TRUE(undo_pop_zoom());
        EXPECT_FLOAT_EQ(g->range_f[0], x_min);
        ASSERT_EQ(undo_count, 1);
        EXPECT_EQ(undo_stack[0]->object, 7);
        EXPECT_FALSE(undo_pop_zoom());
    });
}

TEST_F(UndoTest, AMovedPointGoesBack) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        CurveRecord* c = g->curves;
        const float x = value_at(c, 2, c->col_x), y = value_at(c, 2, c->col_y);
        uint8_t bytes[16];
        // The bytes hold the old x, the old y and the row number as a float; the curve itself is
        // named by its id in the object argument.
        floats(bytes, x, y, 2.0f, 0);
        ASSERT_EQ(undo_push(UNDO_POINT_MOVED, g->frame_vp, c->id, nullptr, bytes, 0, 0, 1), 1);
        pts_write_point(c, 2, 77, 88);
        undo_last_action();
        EXPECT_EQ(value_at(c, 2, c->col_x), x);
        EXPECT_EQ(value_at(c, 2, c->col_y), y);
    });
}

TEST_F(UndoTest, ADeletedCurveComesBackWithItsData) {
    // Two data sets: a curve that shares its data with another is not kept for undo.
    run_on("1 1\n2 2\n3 3\n4 4\n//nc\n1 9\n2 8\n3 7\n4 6\n", [] {
        GraphRecord* g = graph_current;
        ASSERT_EQ(curves().size(), 2u);
        CurveRecord* second = curves()[1];
        // The id and a y value are copied before the deletion, so the later checks need not go
        // through the old pointer.
        const int32_t id = second->id;
        const float y = value_at(second, 3, second->col_y);
        ASSERT_EQ(crv_delete(id), 1);
        ASSERT_EQ(curves().size(), 1u);
        // crv_delete pushes the record itself; the test adds none.
        ASSERT_EQ(undo_count, 1);
        EXPECT_EQ(undo_stack[0]->type, UNDO_CURVE_DELETED);
        undo_last_action();
        ASSERT_EQ(curves().size(), 2u);
        EXPECT_EQ(g->curves->id, id);  // back at the head of the list
        EXPECT_EQ(value_at(g->curves, 3, g->curves->col_y), y);
        EXPECT_EQ(undo_count, 0);
        // Deleted again, the kept curve is freed with its record when the graph goes.
        ASSERT_EQ(crv_delete(id), 1);
        EXPECT_EQ(undo_count, 1);
    });
}

TEST_F(UndoTest, AColumnDefinitionRecordIsDroppedWhenItsDataChainIsFreed) {
    run_on("1 1\n2 2\n3 3\n//nc\n1 5\n2 6\n3 7\n", [] {
        GraphRecord* g = graph_current;
        const auto c = curves();
        ASSERT_EQ(c.size(), 2u);
        ASSERT_NE(c[0]->blocks, c[1]->blocks);
        uint8_t bytes[16] = {};
        const void* chain = c[1]->blocks;
        // The record names the data chain by its address, stored in the first bytes of the field.
        // Once the chain is freed that address would dangle, which is why the record has to go
        // with it.
        std::memcpy(bytes, &chain, sizeof chain);
        const char text[] = "xy";
        ASSERT_EQ(undo_push(UNDO_COLUMN_DEFS, g->frame_vp, 0, nullptr, bytes, reinterpret_cast<intptr_t>(text),
                            int(sizeof text), 1),
                  1);
        push_simple(UNDO_LEGEND_HIDDEN, g->frame_vp, 0);
        ++undo_quiet;  // deleted for good: no record keeps the curve
        crv_unlink_and_free(c[1]->id);
        --undo_quiet;
        // The newer record, unrelated to the chain, survives and moves down to index 0.
        ASSERT_EQ(undo_count, 1);
        EXPECT_EQ(undo_stack[0]->type, UNDO_LEGEND_HIDDEN);
    });
}

TEST_F(UndoTest, AShiftedCurveIsShiftedBackFromTheEndToTheStart) {
    run_on(kTwoCurves, [] {
        GraphRecord* g = graph_current;
        const int32_t id = g->curves->id;
        const int32_t words[4] = {1, 0, 0, 0};
        uint8_t bytes[16];
        // Start point (1.5, 2.5), then end point (3.5, 4.5). Undoing multiplies x by 1.5 / 3.5, so
        // 1 becomes about 0.43, and adds 2.5 - 4.5 = -2 to y. The data was not shifted beforehand;
        // the record alone drives the change.
        floats(bytes, 1.5f, 2.5f, 3.5f, 4.5f);
        ASSERT_EQ(undo_push(UNDO_CURVE_SHIFTED, g->frame_vp, id, words, bytes, 0, 0, 1), 1);
        const CurveRecord* c = crv_find(id);
        ASSERT_NE(c, nullptr);
        const int vpr = c->values_per_row;
        // A copy, because the undo changes the curve's values and the check needs the old ones.
        const std::vector<float> before(c->blocks->data, c->blocks->data + 4 * vpr);
        undo_last_action();
        // Back from (3.5, 4.5) to (1.5, 2.5): x on a logarithmic axis is multiplied, y moved.
        const float* row = crv_find(id)->blocks->data;
        for (int r = 0; r < 4; ++r) {
            EXPECT_FLOAT_EQ(row[r * vpr + c->col_x], before[size_t(r * vpr + c->col_x)] * 1.5f / 3.5f) << r;
            EXPECT_FLOAT_EQ(row[r * vpr + c->col_y], before[size_t(r * vpr + c->col_y)] - 2.0f) << r;
        }
    });
}

TEST_F(UndoTest, RecordsFollowRenumberedObjectsAndTheEditorsStackIsSetAside) {
    run_on(kTwoCurves, [] {
        const int32_t frame = graph_current->frame_vp;
        push_simple(UNDO_NOTE_MOVED, frame, 40);
        push_simple(UNDO_LINE_MOVED, frame, 40);
        // The new number comes before the old one. Only records of the given type follow, so the
        // line record with the same number keeps 40.
        undo_renumber_object(UNDO_NOTE_MOVED, 41, 40);
        EXPECT_EQ(undo_stack[0]->object, 41);
        EXPECT_EQ(undo_stack[1]->object, 40);
        UndoStash* stash = undo_stash();
        ASSERT_NE(stash, nullptr);
        EXPECT_EQ(undo_count, 0);
        push_simple(UNDO_TEXT_EDITED, frame, 0);
        // Brings back the two set-aside records and discards what was pushed meanwhile: the count
        // is 2, not 3.
        undo_unstash(stash);
        ASSERT_EQ(undo_count, 2);
        EXPECT_EQ(undo_stack[1]->type, UNDO_LINE_MOVED);
        // The Undo command runs through the dispatch.
        SendMessage(app_main_window, WM_COMMAND, 150, 0);
        EXPECT_EQ(undo_count, 1);
    });
}

TEST_F(UndoTest, DeletingAGraphFreesItsKeptCurvesAndTheRecordsNamingTheirData) {
    run_on("1 1\n2 2\n3 3\n//nc\n1 5\n2 6\n3 7\n", [] {
        GraphRecord* first = graph_current;
        const auto c = curves();
        ASSERT_EQ(c.size(), 2u);
        graph_add();
        GraphRecord* second = graph_current;
        // The first graph is made current again so that the curve is deleted from it, while the
        // column record belongs to the second.
        graph_make_current(first, 0);
        // A record of the other graph that names the chain of a curve about to be kept.
        uint8_t bytes[16] = {};
        const void* chain = c[1]->blocks;
        std::memcpy(bytes, &chain, sizeof chain);
        const char text[] = "xy";
        ASSERT_EQ(undo_push(UNDO_COLUMN_DEFS, second->frame_vp, 0, nullptr, bytes, reinterpret_cast<intptr_t>(text),
                            int(sizeof text), 1),
                  1);
        ASSERT_EQ(crv_delete(c[1]->id), 1);  // kept whole: its chain lives on in the record
        ASSERT_EQ(undo_count, 2);
        graph_delete(0);  // the kept curve goes, its chain with it, and the record naming the chain
        // Both records go for different reasons: the kept curve's with its own graph, the other
        // because the chain it names is freed, although its graph still exists.
        EXPECT_EQ(undo_count, 0);
        EXPECT_NE(graph_current, nullptr);
    });
}
