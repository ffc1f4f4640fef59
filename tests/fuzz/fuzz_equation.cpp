// Fuzz target for the equation parser and evaluator: any text must parse to an
// error code 0-11 without crashing, and a text that parses must evaluate at
// any point without crashing, giving either the math-error flag or a finite
// value within the evaluator's magnitude limit; the flat program of a tree
// must give exactly what the walk of its lists gives.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plot/analysis/equation.h"
#include "plot/kernel/numbers.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// The first byte chooses the modes (bit 0 fit mode, bit 1 radians); the rest is
// the equation text, up to an embedded NUL.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    eqn_reset();
    eqn_rand_seed(1);
    eqn_fit_mode = data[0] & 1;
    eqn_degrees = (data[0] & 2) ? 0 : 1;
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    const int syntax = eqn_check_syntax(text.data());

    int32_t target_xyze, target_rt, used_xyze[4], used_rt[2];
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(text.data(), &target_xyze, &target_rt, used_xyze, used_rt,
                               unknowns_used, &error);
    check(error <= 11);
    check(error == syntax);
    check(target_xyze >= -1 && target_xyze <= 3 && target_rt >= -1 && target_rt <= 1);
    if (error == 0 && tree != nullptr) {
        for (int i = 0; i < EQN_TAG_COUNT; ++i) eqn_tag_curve[i] = i % 3;
        for (int i = 0; i < EQN_UNKNOWN_COUNT; ++i) eqn_unknown_value[i] = i - 7.5;
        const float points[][3] = {{0, 0, 0}, {1, -1, 2}, {-5, 0.5f, -3}, {1e30f, -1e30f, 3e38f},
                                   {90, 45, 1e-30f}, {-2147483648.0f, 4294967296.0f, 7}};
        for (const auto& point : points) {
            // The flat program gives exactly what the list walk gives.
            eqn_tag_slot[0][0] = point[0];
            eqn_tag_slot[0][1] = point[1];
            eqn_tag_slot[0][2] = point[2];
            eqn_rand_seed(7);
            num_float_overflow = 0;
            const double walked = eqn_eval_tree(tree);
            const uint8_t walked_flag = num_float_overflow;
            eqn_rand_seed(7);
            num_float_overflow = 0;
            const double run = eqn_eval_program(tree);
            check(walked_flag == num_float_overflow);
            check(std::memcmp(&walked, &run, sizeof run) == 0 || (std::isnan(walked) && std::isnan(run)));

            uint8_t flag = 9;
            double d = eqn_eval_with_history(tree, point, &flag);
            check(flag <= 1);
            if (flag == 0) check(std::fabs(d) <= 1e235);
            float f = eqn_eval_point(tree, point, &flag);
            check(flag <= 1);
            if (flag == 0) check(std::isfinite(f) && std::fabs(f) < 1e35f);
        }
    }
    eqn_free(tree);
    return 0;
}
