// The out-of-memory warning draws on the screen with output on and the default colours, and
// gives the interrupted drawing its viewport, output and colour map back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/settings.h"
#include "tests/kernel/log_hook.h"
#include "tests/support/reset_all.h"

namespace {

class MemoryWarning : public ::testing::Test {
  protected:
    void SetUp() override {
        test_reset_all();
        // A default map unlike any map the test sets by hand.
        for (int i = 0; i < FWE_COLOURS; ++i)
            app_settings.screen_colors[i] = BYTE(FWE_COLOURS - 1 - i);
        const int32_t page[4] = {0, 0, 800, 600}, graph[4] = {10, 10, 400, 300},
                      other[4] = {420, 10, 790, 300};
        dev_set_device_box(page);
        fwe_create_px(page, FWE_KIND_BACKGROUND);
        a = fwe_create_px(graph, FWE_KIND_ORDINARY);
        b = fwe_create_px(other, FWE_KIND_ORDINARY);
    }
    void TearDown() override {
        test_reset_all();
        fwe_device_kind = FWE_DEVICE_SCREEN;
    }
    static std::vector<uint8_t> colour_map() {
        return std::vector<uint8_t>(fwe_colour_map, fwe_colour_map + FWE_COLOURS);
    }
    int32_t a = 0, b = 0;
};

bool is_message(const std::string& text) { return text.rfind("Out of ", 0) == 0; }

// A shortage in the middle of printing with output off while erasing in the background colour.
TEST_F(MemoryWarning, ScreenOutputForTheMessageAndBackAfterwards) {
    fwe_select(a);
    fwe_device_kind = FWE_DEVICE_PRINT;
    fwe_set_output_enabled(0);
    fwe_fill_colour_map(-1, 21, fwe_colour_map);
    const std::vector<uint8_t> erasing = colour_map();

    int kind_seen = -1, output_seen = -1;
    std::vector<uint8_t> map_seen;
    {
        LogHook hook([&](const std::string& text) {
            if (!is_message(text)) return;
            kind_seen = fwe_device_kind;
            output_seen = fwe_output_enabled();
            map_seen = colour_map();
            // The message's own drawing selects and changes what it likes.
            fwe_select(b);
            fwe_set_colour_map(5, -2);
            fwe_set_output_enabled(0);
        });
        mem_warn_out_of_memory("far ");
    }

    EXPECT_EQ(kind_seen, FWE_DEVICE_SCREEN);
    EXPECT_EQ(output_seen, 1);
    std::vector<uint8_t> defaults(FWE_COLOURS);
    for (int i = 0; i < FWE_COLOURS; ++i) defaults[i] = uint8_t(FWE_COLOURS - 1 - i);
    defaults[19] = 19;
    EXPECT_EQ(map_seen, defaults);

    EXPECT_EQ(fwe_current(), a);
    EXPECT_EQ(fwe_device_kind, FWE_DEVICE_PRINT);
    EXPECT_EQ(fwe_output_enabled(), 0);
    EXPECT_EQ(colour_map(), erasing);
}

TEST_F(MemoryWarning, ViewportDeletedDuringTheMessageIsNotSelectedAgain) {
    fwe_select(a);
    {
        LogHook hook([&](const std::string& text) {
            if (is_message(text)) obj_delete(a);
        });
        mem_warn_out_of_memory("far ");
    }
    EXPECT_FALSE(obj_exists(a));
    EXPECT_NE(fwe_current(), a);
}

TEST_F(MemoryWarning, NoViewportCurrentStaysSo) {
    fwe_cur = nullptr;
    {
        LogHook hook([&](const std::string& text) {
            if (is_message(text)) fwe_select(b);
        });
        mem_warn_out_of_memory("local ");
    }
    EXPECT_EQ(fwe_current(), -1);
}

}  // namespace
