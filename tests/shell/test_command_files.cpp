// Command files run by the program: keyword lines seen from outside (the settings file a
// hidden run writes at exit), and the rights of a document opened in a shown run.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "plot/data/keywords.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/shell/graph_window.h"

namespace {

using app_test::AppTest;

int32_t int_at(const std::string& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float float_at(const std::string& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

class CommandFiles : public AppTest {
protected:
    int questions = 0;
    int answer = IDNO;
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        AppTest::TearDown();
    }
    static void answer_box(HWND dialog, void* ctx) {
        auto* t = static_cast<CommandFiles*>(ctx);
        ++t->questions;
        HWND button = GetDlgItem(dialog, t->answer);
        if (button) win_inject_click(button);
        else ADD_FAILURE() << "the question has no button " << t->answer;
    }
};

struct InnCase {
    const char* line;
    int offset;  // in the block (the file has 8 bytes before it)
    char kind;   // 'b' byte, 'i' int32, 'f' float
    double value;
};

TEST_F(CommandFiles, AHiddenRunLeavesTheSettingsAsTheKeywordsSay) {
    const std::vector<InnCase> cases = {
        {"//MAX_COLS 2000", 176, 'i', 1024}, {"//radians", 180, 'b', 0},        {"//qrd on", 430, 'b', 1},
        {"//date_fmt dd.mm.yy", 190, 'b', '.'}, {"//date_fmt dd.mm.yy", 187, 'b', 1}, {"//no_leg_box", 212, 'b', 0},
        {"//arrow_angle 40", 86, 'b', 40},    {"//ig_semi", 174, 'b', 0},        {"//trs 30 40", 376, 'i', 40},
        {"//udf_tol 0.001", 420, 'f', 0.001}, {"//sv_data on", 229, 'b', 2},     {"//rs_max", 358, 'b', 2},
        {"//frame 0.25", 224, 'f', 0.25},    {"//polar0 90", 92, 'i', 90},      {"//pr_color 3 11", 280, 'b', 11},
        {"//quick_quit", 191, 'b', 0},
    };
    std::string text = "1 1\n2 4\n";
    for (const InnCase& c : cases) text += std::string(c.line) + "\n";
    EXPECT_EQ(run({"-noshow", write_file("batch.qm", text)}), 0);
    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    for (const InnCase& c : cases) {
        SCOPED_TRACE(c.line);
        const size_t at = size_t(c.offset) + 8;
        if (c.kind == 'b') EXPECT_EQ(static_cast<unsigned char>(inn[at]), c.value);
        else if (c.kind == 'i') EXPECT_EQ(int_at(inn, at), c.value);
        else EXPECT_FLOAT_EQ(float_at(inn, at), float(c.value));
    }
}

TEST_F(CommandFiles, ADocumentThatTriesToSavePrintAndQuitWritesNothing) {
    // Opened in a shown run (a double-click): the file asks once, the answer is no, and the
    // program is still there afterwards.
    app_test::reset_components();
    win_set_dialog_hook(answer_box, this);  // after the reset, which forgets hooks
    const std::string doc = write_file("doc.dat", "1 1\n2 4\n/fs\n/fa saved.qm\n/fp out.ps\n/fx\n//fkey 2 \"/fx\"\n3 9\n");
    const auto before = std::distance(std::filesystem::directory_iterator(root), {});
    bool running = false;
    int curves = 0;
    on_idle = [&] {
        running = true;
        for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++curves;
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({doc}, false), 0);
    EXPECT_TRUE(running);
    EXPECT_EQ(questions, 1);  // one question for the whole file
    EXPECT_EQ(curves, 1);     // the data around the refused lines is read
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root), {}), before);
    EXPECT_FALSE(std::filesystem::exists(root + "/saved.qm"));
    EXPECT_FALSE(std::filesystem::exists(root + "/out.ps"));
    EXPECT_EQ(gwin_key_macro(1), nullptr);
}

TEST_F(CommandFiles, ADocumentAllowedByTheUserRunsItsCommands) {
    answer = IDYES;
    app_test::reset_components();
    win_set_dialog_hook(answer_box, this);
    on_idle = [&] { ADD_FAILURE() << "still running after an allowed /fx"; PostQuitMessage(9); };
    EXPECT_EQ(run({write_file("doc.dat", "1 1\n/fx\n//fkey 2 \"/fx\"\n")}, false), 0);
    ASSERT_TRUE(gwin_key_macro(1));
    EXPECT_STREQ(gwin_key_macro(1), "/fx");  // allowed by the user, still defined at document level
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(idle_calls, 0);
}

TEST_F(CommandFiles, PosMovesAGraphWithoutCurves) {
    int32_t box[4] = {0, 0, 0, 0}, page[4] = {0, 0, 0, 0};
    on_idle = [&] {
        if (const ViewportRecord* vp = graph_current ? obj_lookup(graph_current->frame_vp) : nullptr)
            std::memcpy(box, vp->box, sizeof box);
        RECT r;
        page_area_rect(&r);
        page[0] = r.left;
        page[2] = r.right;
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({write_file("pos.qm", "//pos 0.1 0.2 0.6 0.9\n")}), 0);
    const double w = page[2] - page[0];
    ASSERT_GT(w, 0);
    EXPECT_NEAR((box[0] - page[0]) / w, 0.1, 0.01);
    EXPECT_NEAR((box[2] - page[0]) / w, 0.6, 0.01);
}

}  // namespace
