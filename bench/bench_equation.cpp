// Evaluator speed: one parsed equation evaluated at one million points, as a
// computed curve or a transform does it (parse once, evaluate per point).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plot/analysis/equation.h"
#include "plot/kernel/numbers.h"

// Parses one equation, evaluates it at many points in each of several rounds and prints the
// fastest round. Arguments go by position: equation, points, mode, rounds. To give the rounds a
// mode must be given too, and any word but "walk" selects eqn_eval_point.
int main(int argc, char** argv) {
    const char* equation = argc > 1 ? argv[1] : "sin(x)*exp(-x/10)+x^2";
    const long points = argc > 2 ? std::atol(argv[2]) : 1000000;
    // "walk" times the list walk alone (eqn_eval_tree), for comparison.
    const bool walk = argc > 3 && std::strcmp(argv[3], "walk") == 0;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 20;
    char text[1024];
    // Copies the equation into a local buffer; text beyond 1023 characters is cut off.
    std::snprintf(text, sizeof text, "%s", equation);
    int32_t target_xyze, target_rt, used_xyze[4], used_rt[2];
    uint8_t unknowns_used[EQN_UNKNOWN_COUNT], error = 0;
    ExprNode* tree = eqn_parse(text, &target_xyze, &target_rt, used_xyze, used_rt,
                               unknowns_used, &error);
    if (error != 0) {
        std::printf("error %d: %s.\n", error, eqn_error_texts[error]);
        eqn_free(tree);
        return 1;
    }
    double best = 1e30, checksum = 0;
    long failures = 0;
    for (int round = 0; round < rounds; ++round) {
        // Cleared before the clock starts, so that every round begins with the same history.
        eqn_history_clear();
        checksum = 0;
        failures = 0;
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < points; ++i) {
            // x goes up in steps of 1e-4, so a million points cover 0 to about 100.
            const float point[3] = {float(i) * 1e-4f, 0.0f, 0.0f};
            uint8_t flag = 0;
            float v;
            if (walk) {
                // The walk does its own set-up for each point: without this reset, an overflow
                // flag left by one point could be counted against the next.
                num_float_overflow = 0;
                eqn_tag_slot[0][0] = point[0];
                v = float(eqn_eval_tree(tree));
                flag = num_float_overflow;
            } else {
                v = eqn_eval_point(tree, point, &flag);
            }
            if (flag) {
                ++failures;
            } else {
                // Summing gives the results a use, so the loop cannot be optimised away, and lets
                // the two modes be compared; flagged values stay out.
                checksum += v;
            }
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    std::printf("%s: %ld points, best of %d: %.4f s, %.1f million points/s (checksum %.6g, %ld math errors)\n",
                equation, points, rounds, best, points / best / 1e6, checksum, failures);
    eqn_free(tree);
    return 0;
}
