// Clipping against overlapping graphs, seen through inset-clip mode (the visible pieces are
// recorded as lines), the covered query and the drawn extent.
#include "draw_fixture.h"

namespace {
// Two fake graphs: A (0,0,100,100) below B (40,40,60,60).
int32_t frame_a = 0, frame_b = 0, legend_a = 0;
// These addresses serve as identities: the callbacks below compare them and do not read through
// them. A callback that did would access invalid memory.
GraphRecord* const graph_a = reinterpret_cast<GraphRecord*>(0x10);
GraphRecord* const graph_b = reinterpret_cast<GraphRecord*>(0x20);
// This order is the stacking order: B follows A and so lies above it, and null ends the walk.
GraphRecord* next_graph(GraphRecord* g) { return g == graph_a ? graph_b : nullptr; }
int32_t frame_of(GraphRecord* g) { return g == graph_a ? frame_a : frame_b; }
int32_t legend_of(GraphRecord* g) { return g == graph_a ? legend_a : 0; }
GraphRecord* current_graph() { return graph_a; }
}  // namespace

// Builds A, B and an 800 x 600 viewport that receives the recorded pieces. Segments are clipped as
// belonging to A.
class Clip : public DrawTest {
protected:
    ViewportRecord* target = nullptr;
    void SetUp() override {
        DrawTest::SetUp();
        frame_a = make(0, 0, 100, 100);
        frame_b = make(40, 40, 60, 60);
        legend_a = 0;
        draw_clip_graphs = ClipGraphAccess{next_graph, frame_of, frame_of, legend_of, current_graph};
        target = obj_lookup(make(0, 0, 800, 600));
        // Starts from an empty list, so that the ops read later come from the clipping.
        dl_clear(target->handle);
        // The mode is 1 plus the colour of the recorded pieces; 0 turns it off. That is why the
        // expected ops have colour 12.
        inset_clip_mode = 1 + 12;
    }
    void TearDown() override {
        inset_clip_mode = 0;
        DrawTest::TearDown();
    }
    std::vector<Op> pieces(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        // Clearing first keeps pieces of an earlier call out of the result.
        dl_clear(target->handle);
        draw_clip_segment(x1, y1, x2, y2, graph_a);
        return ops(target->first);
    }
};

TEST_F(Clip, SegmentUnderAStackedGraphLosesThatPart) {
    // B covers 40 to 60, so the segment from 10 to 90 leaves 10-40 and 60-90, with both cut ends
    // on B's edge.
    EXPECT_EQ(pieces(10, 50, 90, 50),
              (std::vector<Op>{{1, 10, 50, 40, 50, 12}, {1, 60, 50, 90, 50, 12}}));
    EXPECT_EQ(pieces(50, 10, 50, 90),
              (std::vector<Op>{{1, 50, 10, 50, 40, 12}, {1, 50, 60, 50, 90, 12}}));
}

TEST_F(Clip, SegmentInsideTheUpperGraphIsCovered) {
    EXPECT_TRUE(pieces(45, 45, 55, 55).empty());
    // Asks the same question without inset mode. Covered means that nothing stays visible: 45-55
    // lies inside B and gives 1, while 10-90 sticks out on both sides and gives 0.
    inset_clip_mode = 0;
    EXPECT_EQ(draw_segment_covered(45, 45, 55, 55), 1);
    EXPECT_EQ(draw_segment_covered(10, 50, 90, 50), 0);
    EXPECT_TRUE(ops(target->first).empty()) << "the covered query draws nothing";
}

TEST_F(Clip, SegmentLeavingItsOwnGraphIsCutAtItsEdge) {
    // A ends at x 100, so 50-150 is cut there, and a segment starting at 150 leaves nothing.
    EXPECT_EQ(pieces(50, 20, 150, 20), (std::vector<Op>{{1, 50, 20, 100, 20, 12}}));
    EXPECT_TRUE(pieces(150, 20, 250, 20).empty());
}

TEST_F(Clip, DiagonalThroughTheUpperGraph) {
    auto p = pieces(0, 0, 100, 100);
    EXPECT_EQ(p, (std::vector<Op>{{1, 0, 0, 40, 40, 12}, {1, 60, 60, 100, 100, 12}}));
}

TEST_F(Clip, LegendIsKeptClearWhenLegendClippingIsOn) {
    legend_a = make(70, 0, 100, 20);
    draw_legend_clipping = true;
    inset_clip_mode = 0;
    // Inset mode ignores the legend; the covered query sees it.
    EXPECT_EQ(draw_segment_covered(80, 5, 90, 5), 1);
    draw_legend_clipping = false;
    EXPECT_EQ(draw_segment_covered(80, 5, 90, 5), 0);
}

TEST(Extent, TrackingAndRestrictedMode) {
    test_reset_all();
    draw_track_extent(5, 5);
    // An empty extent starts with its minimum at 32000, above the coordinates used here, so that
    // the first tracked point replaces it.
    EXPECT_EQ(draw_extent[0], 32000) << "tracking off";
    draw_extent_tracking = true;
    draw_track_extent(5, 7);
    draw_track_extent(-3, 20);
    // Points (5,7) and (-3,20) give left -3, top 7, right 5, bottom 20; the point sent before
    // tracking was on is missing.
    EXPECT_EQ(std::vector<int32_t>(draw_extent, draw_extent + 4),
              (std::vector<int32_t>{-3, 7, 5, 20}));
    draw_extent_reset();
    draw_extent_restricted = true;
    draw_track_extent(1, 1);
    EXPECT_EQ(draw_extent[0], 32000) << "restricted without a filter: nothing counts";
    // The filter is a plain local array, so it has to live as long as points are tracked against
    // it.
    const int32_t filter[4] = {0, 0, 10, 10};
    draw_extent_filter = filter;
    draw_track_extent(50, 50);
    EXPECT_EQ(draw_extent[0], 32000);
    draw_track_extent(3, 4);
    EXPECT_EQ(std::vector<int32_t>(draw_extent, draw_extent + 4),
              (std::vector<int32_t>{3, 4, 3, 4}));
    test_reset_all();
}

TEST_F(Clip, InsetModeRecordsPiecesEvenWithoutADevice) {
    fwe_select(target->handle);
    dl_clear(target->handle);
    ASSERT_EQ(dev_dc, nullptr);
    draw_frame_rect(40, 40, 100, 100, 3);
    // The frame's corner lies on B's corner: its first sides start inside B.
    EXPECT_EQ(ops(target->first), (std::vector<Op>{{1, 40, 60, 40, 100, 12},
                                                   {1, 40, 100, 100, 100, 12},
                                                   {1, 100, 100, 100, 40, 12},
                                                   {1, 100, 40, 60, 40, 12}}));
}
