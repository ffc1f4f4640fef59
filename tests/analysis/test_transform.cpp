// Tests of the equation front end's tag filling: each bound tag that the
// equation uses is loaded from the next point of its point cursor.
#include <gtest/gtest.h>

#include "plot/analysis/equation.h"
#include "plot/analysis/transform.h"
#include "tests/support/model_env.h"

namespace {

class FillTags : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        pts_deliver_all = 1;
    }
};

TEST_F(FillTags, BoundUsedTagsTakeTheNextPointAndAnExhaustedCurveCounts) {
    CurveRecord* a = make_curve({{1, 10, 100}, {2, 20, 200}}, "xyz");
    CurveRecord* b = make_curve({{5, 50}}, "xy");
    pts_open_slot(a->id, 0, 1);
    pts_open_slot(b->id, 0, 2);
    pts_open_slot(a->id, 0, 3);
    eqn_tag_curve[1] = a->id;
    eqn_tag_curve[2] = b->id;
    eqn_tag_curve[3] = a->id;  // bound, but the equation does not use tag 3
    char text[] = "y1 + x2 + z1";
    int32_t tx, trt, used[4], used_rt[2];
    uint8_t unknowns[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(text, &tx, &trt, used, used_rt, unknowns, &error);
    ASSERT_EQ(error, 0);

    xfm_fill_tags(1);
    EXPECT_EQ(pts_interp_failures, 0);
    EXPECT_EQ(eqn_tag_slot[1][0], 1);
    EXPECT_EQ(eqn_tag_slot[1][1], 10);
    EXPECT_EQ(eqn_tag_slot[1][2], 100);
    EXPECT_EQ(eqn_tag_slot[2][0], 5);
    EXPECT_EQ(eqn_tag_slot[2][1], 50);
    EXPECT_EQ(eqn_tag_slot[3][0], 0);  // unused: not read
    const float point[3] = {0, 0, 0};
    uint8_t flag = 0;
    EXPECT_EQ(eqn_eval_with_history(tree, point, &flag), 10 + 5 + 100);

    xfm_fill_tags(2);
    EXPECT_EQ(eqn_tag_slot[1][1], 20);
    EXPECT_EQ(pts_interp_failures, 1);  // tag 2's curve has no second point
    eqn_free(tree);
}

}  // namespace
