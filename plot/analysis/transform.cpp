// Equation transforms and generated curves: the front end that decides what an
// equation text does with a graph (so far its run state and the tag filling).
#include "plot/analysis/transform.h"

#include "plot/analysis/equation.h"
#include "plot/render/point_cursor.h"

uint8_t xfm_error_code;
uint8_t xfm_number_mode;

// A tag whose curve has no point at x (the cursor delivered nothing, or its
// interpolation found no bracketing pair) shows in pts_interp_failures, which
// the transform tests to drop the point.
void xfm_fill_tags(float x) {
    pts_interp_failures = 0;
    for (int tag = 1; tag < EQN_TAG_COUNT; ++tag) {
        if (eqn_tag_curve[tag] == 0 || eqn_tag_uses[tag] == 0) continue;
        float px = 0.0f, py = 0.0f;
        if (pts_next_at_x(&px, &py, tag, x) == 0) ++pts_interp_failures;
        eqn_tag_slot[tag][0] = px;
        eqn_tag_slot[tag][1] = py;
        eqn_tag_slot[tag][2] = pts_z;
    }
}
