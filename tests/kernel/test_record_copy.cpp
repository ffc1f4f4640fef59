// Undo and compare copies of graph records: what a copy carries, what stays with the record
// that owns it, and the difference bits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plot/graph/graph.h"
#include "plot/kernel/record_copy.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/viewport.h"
#include "tests/support/model_env.h"

namespace {

class RecordCopy : public ModelTest {
  protected:
    // A child object of the graph's frame, as the axis and title objects are.
    int32_t frame_child(GraphRecord* g) {
        fwe_select(g->frame_vp);
        const int32_t r[4] = {20, 20, 200, 100};
        return fwe_create_px(r, FWE_KIND_CHILD);
    }
    // Settings that the copies must carry, all away from a new graph's defaults.
    static void edit_settings(GraphRecord* g, double shift) {
        for (int s = 0; s < 6; ++s) g->range[s] += shift;
        g->linear[1] = 0;
        g->reversed[0] = 1;
        g->tic_spacing[2] = 2.5f;
        g->auto_end[3] = 0;
        g->axis_pos_code[0] = 'u';
        g->modified = 1;
    }
};

TEST_F(RecordCopy, SnapshotCarriesTheSettingsAndOwnsNothing) {
    GraphRecord* g = graph_current;
    sz_set_owned("Time", &g->titles[0]);
    sz_set_owned("run.dat", &g->file_name);
    g->axis_obj[0] = frame_child(g);
    GraphRecord other{};
    g->mirror_partner[1] = &other;
    g->mirror_code[1] = 1;
    edit_settings(g, 5);

    GraphRecord copy{};
    mem_copy_graph_record(g, &copy);
    EXPECT_EQ(mem_compare_graph_record(g, &copy), 0);
    EXPECT_EQ(copy.range[2], g->range[2]);
    EXPECT_EQ(copy.linear[1], 0);
    EXPECT_EQ(copy.tic_spacing[2], 2.5f);
    EXPECT_EQ(copy.mirror_partner[1], &other);  // a link to a record it does not own
    // Nothing the graph owns or is linked through reaches the copy.
    EXPECT_EQ(copy.frame_vp, 0);
    EXPECT_EQ(copy.plot_vp, 0);
    EXPECT_EQ(copy.axis_obj[0], 0);
    EXPECT_EQ(copy.titles[0], nullptr);
    EXPECT_EQ(copy.file_name, nullptr);
    EXPECT_EQ(copy.curves, nullptr);
    EXPECT_EQ(copy.prev, nullptr);
    EXPECT_EQ(copy.alternate, nullptr);
}

// The Cancel of a dialog copies its undo copy back over the live record. Texts and objects
// replaced meanwhile stay the record's: the copy holds neither the freed title nor the
// deleted object's handle (the sanitizer build reports the double free the teardown would
// otherwise make).
TEST_F(RecordCopy, UndoCopyRestoresSettingsOverWhatTheRecordOwnsNow) {
    GraphRecord* g = graph_current;
    sz_set_owned("old title", &g->titles[3]);
    const int32_t old_axis = frame_child(g);
    g->axis_obj[1] = old_axis;
    GraphRecord undo{};
    mem_copy_graph_record(g, &undo);
    const GraphRecord opening = *g;

    edit_settings(g, 10);
    sz_set_owned("new title", &g->titles[3]);  // frees the old text
    obj_delete(old_axis);
    g->axis_obj[1] = frame_child(g);
    const int32_t new_axis = g->axis_obj[1];
    GraphRecord* const next_before = g->next;

    mem_copy_graph_record(&undo, g);
    EXPECT_EQ(mem_compare_graph_record(g, &undo), 0);
    EXPECT_EQ(std::memcmp(g->range, opening.range, sizeof g->range), 0);
    EXPECT_EQ(g->linear[1], 1);
    EXPECT_EQ(g->reversed[0], 0);
    EXPECT_EQ(g->modified, opening.modified);
    ASSERT_NE(g->titles[3], nullptr);
    EXPECT_STREQ(g->titles[3], "new title");
    EXPECT_EQ(g->axis_obj[1], new_axis);
    EXPECT_TRUE(obj_exists(g->axis_obj[1]));
    EXPECT_EQ(g->frame_vp, opening.frame_vp);
    EXPECT_EQ(g->next, next_before);
    EXPECT_EQ(graph_page_list, g);  // still linked where it was
}

// A copy compares equal to its source whatever the destination held before, padding included.
TEST_F(RecordCopy, CopyOverAnyBytesComparesEqual) {
    GraphRecord* g = graph_current;
    edit_settings(g, 1);
    GraphRecord copy;
    std::memset(&copy, 0xA5, sizeof copy);
    mem_copy_graph_record(g, &copy);
    EXPECT_EQ(mem_compare_graph_record(&copy, g), 0);
    mem_copy_graph_record(g, g);  // onto itself: nothing changes
    EXPECT_EQ(mem_compare_graph_record(&copy, g), 0);
}

TEST_F(RecordCopy, DifferenceBits) {
    static GraphRecord other{};
    struct Case {
        const char* what;
        void (*change)(GraphRecord& g);
        int bits;
    } cases[] = {
        {"x minimum", [](GraphRecord& g) { g.range[0] += 1; }, 3},
        {"y maximum", [](GraphRecord& g) { g.range[3] = -g.range[3]; }, 3},
        {"z minimum", [](GraphRecord& g) { g.range[4] += 1; }, 1},
        {"y logarithmic", [](GraphRecord& g) { g.linear[1] = 0; }, 3},
        {"z logarithmic", [](GraphRecord& g) { g.linear[2] = 0; }, 1},
        {"x reversed", [](GraphRecord& g) { g.reversed[0] = 1; }, 3},
        {"z reversed", [](GraphRecord& g) { g.reversed[2] = 1; }, 1},
        {"x range as float only", [](GraphRecord& g) { g.range_f[0] += 1; }, 1},
        {"tic spacing", [](GraphRecord& g) { g.tic_spacing[1] += 1; }, 1},
        {"data extent", [](GraphRecord& g) { g.extent[0] -= 1; }, 1},
        {"polar side", [](GraphRecord& g) { g.polar_side[2] = 'l'; }, 1},
        {"mirror link", [](GraphRecord& g) { g.mirror_partner[0] = &other; }, 1},
        {"title text", [](GraphRecord& g) { g.titles[3] = const_cast<char*>("t"); }, 0},
        {"frame handle", [](GraphRecord& g) { g.frame_vp += 7; }, 0},
        {"chrome handle", [](GraphRecord& g) { g.chrome_obj[5] = 99; }, 0},
        {"list link", [](GraphRecord& g) { g.next = &other; }, 0},
    };
    const GraphRecord* g = graph_current;
    for (const Case& c : cases) {
        GraphRecord copy{};
        mem_copy_graph_record(g, &copy);
        c.change(copy);
        EXPECT_EQ(mem_compare_graph_record(g, &copy), c.bits) << c.what;
        EXPECT_EQ(mem_compare_graph_record(&copy, g), c.bits) << c.what;
    }
}

// The copy leaves out the fields through which a record owns or is linked, by name. A new
// field of the record must be sorted into one kind or the other before this passes again.
TEST(RecordCopyLayout, EveryFieldWasSortedIntoCarriedOrOwned) {
    EXPECT_EQ(sizeof(GraphRecord), 832u)
        << "GraphRecord changed: decide in plot/kernel/record_copy.cpp whether a copy carries "
           "each new field";
}

}  // namespace
