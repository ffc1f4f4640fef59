// Shared fixture of the drawing-kernel tests: every component back to its start state, an
// 800 x 600 device and the window-background viewport, as at start-up.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/mouse.h"
#include "tests/support/reset_all.h"

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        test_reset_all();
        const int32_t box[4] = {0, 0, 800, 600};
        dev_set_device_box(box);
        bg = fwe_create_px(box, FWE_KIND_BACKGROUND);
    }
    void TearDown() override { test_reset_all(); }

    int32_t make(int32_t l, int32_t t, int32_t r, int32_t b, int kind = FWE_KIND_ORDINARY) {
        const int32_t rect[4] = {l, t, r, b};
        return fwe_create_px(rect, kind);
    }
    // Handles of a sibling list in drawing order.
    static std::vector<int32_t> order(const ViewportRecord* first) {
        std::vector<int32_t> out;
        for (const ViewportRecord* v = first; v; v = v->next) out.push_back(v->handle);
        return out;
    }
    // Every op of a chain as (opcode, x1, y1, x2, y2, colour).
    struct Op {
        int op, x1, y1, x2, y2, colour;
        bool operator==(const Op&) const = default;
    };
    static std::vector<Op> ops(const DisplayBlock* b) {
        std::vector<Op> out;
        for (; b; b = b->next)
            for (int i = 0; i < b->count; ++i) {
                out.push_back(Op{int(b->op[i]), b->v[i][0], b->v[i][1], b->v[i][2], b->v[i][3],
                                 b->colour[i]});
                if (b->op[i] == DrawOpcode::Polyline) break;
            }
        return out;
    }
    int32_t bg = -1;
};
