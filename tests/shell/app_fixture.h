// Fixture of the start-up tests: every component back to its start state, a fresh setup and
// temp folder named by the environment, and app_main run in this process on the offscreen
// platform with a manual clock whose idle hook lets a test look at the running program.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/draw_clip.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/render/marks.h"
#include "plot/render/point_cursor.h"
#include "plot/render/redraw.h"
#include "plot/render/rich_text.h"
#include "plot/render/transform.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"
#include "tests/support/reset_all.h"

namespace app_test {

inline void reset_components() { test_reset_all(); }

// Environment variables the start-up reads, cleared and put back around each test.
inline const std::vector<std::string>& startup_variables() {
    static const std::vector<std::string> v = {"QUILMERA_TEMP", "TEMP", "TMP", "TMPDIR", "QUILMERA_SETUP",
                                               "QUILMERA", "QM", "DBG", "XDG_CONFIG_HOME"};
    return v;
}

class AppTest : public ::testing::Test {
protected:
    std::string root, setup, temp;
    std::vector<std::pair<std::string, std::string>> saved_env;
    WinManualClock clock;
    std::function<void()> on_idle;  // called when the running program waits for input
    int idle_calls = 0;

    void SetUp() override {
        for (const std::string& name : startup_variables()) {
            const char* v = std::getenv(name.c_str());
            saved_env.emplace_back(name, v ? std::string("=") + v : std::string());
            unsetenv(name.c_str());
        }
        char tmpl[] = "/tmp/qmw-app-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        setup = root + "/setup";
        temp = root + "/temp";
        mkdir(setup.c_str(), 0700);
        mkdir(temp.c_str(), 0700);
        setenv("QUILMERA_SETUP", setup.c_str(), 1);
        setenv("QUILMERA_TEMP", temp.c_str(), 1);
        reset_components();
    }
    void TearDown() override {
        reset_components();
        std::filesystem::remove_all(root);
        for (const auto& [name, value] : saved_env) {
            if (value.empty()) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str() + 1, 1);
        }
    }

    std::string write_file(const std::string& name, const std::string& text) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static void idle_thunk(void* ctx) {
        auto* t = static_cast<AppTest*>(ctx);
        // A program that never ends would hang the test: stop it after many idle turns.
        if (++t->idle_calls > 200) {
            ADD_FAILURE() << "the program did not end";
            PostQuitMessage(99);
            return;
        }
        if (t->on_idle) {
            auto f = std::move(t->on_idle);
            t->on_idle = nullptr;
            f();
        } else if (app_main_window) {
            PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
    }

    // Runs app_main with these words after the program name; returns its exit status. With
    // fresh clear, the caller has reset the components and prepared some state itself.
    int run(std::vector<std::string> words, bool fresh = true) {
        if (fresh) reset_components();
        idle_calls = 0;
        clock.idle = idle_thunk;
        clock.idle_ctx = this;
        win_set_clock(&clock);
        words.insert(words.begin(), "Qmw32");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const int status = app_main(int(words.size()), argv.data());
        win_set_clock(nullptr);
        return status;
    }

    // Runs the program on a data file and calls body once it waits for input, after prepare
    // (start-up resets the layer's hooks, so they are set there); the graphs are then marked
    // unmodified so that closing asks nothing.
    void run_on_data(const std::string& data, const std::function<void()>& prepare,
                     const std::function<void()>& body) {
        const std::string path = write_file("curves.dat", data);
        bool ran = false;
        on_idle = [&] {
            prepare();
            body();
            ran = true;
            for (GraphRecord* g = graph_page_list; g; g = g->next) g->modified = 0;
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run({path}), 0);
        EXPECT_TRUE(ran);
    }

    std::string settings_path() const { return setup + "/qmw32.inn"; }
    std::string read_bytes(const std::string& path) const {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

}  // namespace app_test
