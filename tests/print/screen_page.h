// The fixture of the page tests: a fresh program on an 800 x 600 raster screen with its page
// background and one empty graph, and an output folder of this process's own (ctest runs the
// tests of one fixture side by side).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/platform.h"
#include "tests/support/reset_all.h"

namespace print_test {

class ScreenPageTest : public ::testing::Test {
protected:
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600);
    HDC screen = nullptr;
    std::string dir;

    // Resets every component, makes the folder QMW_TEST_OUT/<prefix>-<pid> and opens the page.
    void open_screen_page(const char* prefix) {
        test_reset_all();
        dir = std::string(QMW_TEST_OUT) + "/" + prefix + "-" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        screen = gdi_raster_dc_over(pixels.data(), 800, 600, 800);
        const int32_t page[4] = {0, 0, 800, 600};
        dev_set_device_box(page);
        dev_begin_dc(screen, nullptr, nullptr, nullptr, 0);
        fwe_create_px(page, FWE_KIND_BACKGROUND);
        graph_add();
    }
    void close_screen_page() {
        test_reset_all();
        DeleteDC(screen);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

}  // namespace print_test
