// The program run in this process: the first start's window and picture, the settings file it
// leaves and the rectangle the next start takes from it; the argv words and the environment
// against the start-up state; settings files missing, foreign and short; Exit in a start-up
// file; embedded runs; the debug log.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <optional>

#include "app_fixture.h"
#include "plot/platform/win_dialog.h"
#include "plot/shell/prompts.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_system.h"

using namespace app_test;

namespace {

int32_t int_at(const std::string& bytes, size_t offset) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

// A data file with two curves sharing x.
std::string two_curves() {
    std::string text = "/td xyy\n";
    for (int i = 1; i <= 30; ++i)
        text += std::to_string(i) + " " + std::to_string(i * i % 17 + 2) + " " + std::to_string(30 - i) + "\n";
    return text;
}

struct Seen {
    bool standard_menu = false;  // the bar is QMWMENU (offset 76 says so by default)
    RECT window{};
    int screen_w = 0, screen_h = 0;
    int curve_pixels = 0;
    bool visible = false;
};

// Looks at the running program once: the window, and the pixels of the plot area that are
// neither its background nor black.
void look(Seen* seen) {
    HWND w = app_main_window;
    ASSERT_NE(w, nullptr);
    GetWindowRect(w, &seen->window);
    seen->screen_w = GetSystemMetrics(SM_CXSCREEN);
    seen->screen_h = GetSystemMetrics(SM_CYSCREEN);
    seen->visible = IsWindowVisible(w);
    seen->standard_menu = GetMenu(w) && GetMenu(w) == app_menu_qmw;
    // Blacken the client area, then let a paint bring the picture back from the display lists.
    RECT client;
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(w, dc);
    InvalidateRect(w, nullptr, FALSE);
    UpdateWindow(w);
    ASSERT_NE(graph_current, nullptr);
    const int32_t* plot = obj_lookup(graph_current->plot_vp)->box;
    const COLORREF back = win_read_pixel(w, plot[0] + 3, plot[1] + 3);
    EXPECT_NE(back, RGB(0, 0, 0));
    for (int y = plot[1] + 2; y < plot[3] - 2; ++y)
        for (int x = plot[0] + 2; x < plot[2] - 2; ++x) {
            const COLORREF c = win_read_pixel(w, x, y);
            seen->curve_pixels += c != back && c != RGB(0, 0, 0) && c != CLR_INVALID;
        }
}

TEST_F(AppTest, FirstStartOpensAtTheDefaultPlaceDrawsTheCurvesAndWritesTheSettings) {
    const std::string data = write_file("two.dat", two_curves());
    Seen seen;
    on_idle = [&] {
        look(&seen);
        PostMessage(app_main_window, WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    };
    EXPECT_EQ(run({data}), 0);
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.standard_menu);
    EXPECT_EQ(seen.window.left, 10);
    EXPECT_EQ(seen.window.top, 10);
    EXPECT_EQ(seen.window.right, seen.screen_w * 3 / 4);
    EXPECT_EQ(seen.window.bottom, seen.screen_h * 3 / 4);
    EXPECT_GT(seen.curve_pixels, 100);
    EXPECT_EQ(app_main_window, nullptr);  // the window went with the run

    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    EXPECT_EQ(int_at(inn, 0), 0x8801);
    EXPECT_EQ(int_at(inn, 4), 648);
    EXPECT_EQ(int_at(inn, 8), 10);  // the window's left edge, saved
    EXPECT_EQ(int_at(inn, 12), 10);
    EXPECT_EQ(int_at(inn, 16), seen.screen_w * 3 / 4);

    // The next start opens where the last one was.
    Seen again;
    on_idle = [&] {
        look(&again);
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({data}), 0);
    EXPECT_EQ(again.window.left, seen.window.left);
    EXPECT_EQ(again.window.bottom, seen.window.bottom);
}

TEST_F(AppTest, TheBundledExampleShowsItsThreeCurves) {
    int curves = 0;
    on_idle = [&] {
        for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++curves;
        // The picture, for a person to look at.
        int width = 0, height = 0, stride = 0;
        if (const uint32_t* p = win_window_pixels(app_main_window, &width, &height, &stride)) {
            std::filesystem::create_directories(QMW_TEST_OUT);
            std::ofstream f(std::string(QMW_TEST_OUT) + "/qmw32_example.ppm", std::ios::binary);
            f << "P6\n" << width << " " << height << "\n255\n";
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const uint32_t v = p[size_t(y) * size_t(stride) + size_t(x)];
                    f.put(char(v >> 16)).put(char(v >> 8)).put(char(v));
                }
        }
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({QMW_EXAMPLES "/plot/weather.dat"}), 0);
    EXPECT_EQ(curves, 3);
}

TEST_F(AppTest, ASavedWindowAtTheLeftEdgeOfTheScreenKeepsItsPlace) {
    SettingsBlock s;
    s.main_window = RECT{0, 30, 420, 330};
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), s, ""));
    Seen seen;
    on_idle = [&] {
        look(&seen);
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({write_file("a.dat", "1 2\n2 3\n3 1\n")}), 0);
    // Not the default place: the window manager may only keep its frame on the screen.
    EXPECT_LT(seen.window.left, 10);
    EXPECT_EQ(seen.window.top, 30);
    EXPECT_EQ(seen.window.right - seen.window.left, 420);
    EXPECT_EQ(seen.window.bottom - seen.window.top, 300);
    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    EXPECT_EQ(int_at(inn, 8), seen.window.left);
    EXPECT_EQ(int_at(inn, 12), 30);
}

TEST_F(AppTest, ASizeChangeLaysThePageOutAgainAndIsRemembered) {
    RECT client{};
    int32_t page[4] = {};
    on_idle = [&] {
        MoveWindow(app_main_window, 40, 50, 500, 400, TRUE);
        GetClientRect(app_main_window, &client);
        fwe_rect(fwe_top->handle, page);
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({write_file("a.dat", "1 2\n2 3\n")}), 0);
    EXPECT_EQ(page[2], client.right - 1);
    EXPECT_EQ(page[3], client.bottom);
    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    EXPECT_EQ(int_at(inn, 8), 40);
    EXPECT_EQ(int_at(inn, 12), 50);
    EXPECT_EQ(int_at(inn, 16), 540);
    EXPECT_EQ(int_at(inn, 20), 450);
}

TEST_F(AppTest, ExitAtTheEndOfAStartupFileEndsTheRun) {
    // A remote-controlled run stays after its start-up files unless something ends it; the
    // file's own Exit does (idle would close it otherwise, and count as a failure).
    on_idle = [&] { ADD_FAILURE() << "still running after /fx"; PostQuitMessage(9); };
    EXPECT_EQ(run({"-cap=Batch", write_file("run.qm", "1 1\n2 4\n3 9\n/fx\n")}), 0);
    EXPECT_EQ(idle_calls, 0);
    EXPECT_EQ(read_bytes(settings_path()).size(), 776u);
}

TEST_F(AppTest, ExitInADocumentOfAShownRunIsNotRunSilently) {
    // A file opened in a shown run (a double-click) asks before it may end the program; the
    // question's default is no, so the program stays until the close box.
    EXPECT_EQ(run({write_file("doc.dat", "1 1\n2 4\n/fx\n")}), 0);
    EXPECT_GE(idle_calls, 1);
    bool asked = false;
    for (int age = 0; age < TRACE_LINES; ++age)
        asked = asked || std::string(trace_line(age)).find("command not allowed: /fx") != std::string::npos;
    EXPECT_TRUE(asked);
}

// The read of the last file draws the graph; the start-up then leaves out a second full
// redraw, and the window shows what that redraw would have drawn.
TEST_F(AppTest, TheStartupDrawsTheReadGraphOnceAndShowsWhatAFullRedrawDraws) {
    const std::string data = write_file("two.dat", two_curves());
    bool fresh = false;
    std::vector<uint32_t> shown, redrawn;
    const auto grab = [](std::vector<uint32_t>& out) {
        int width = 0, height = 0, stride = 0;
        const uint32_t* p = win_window_pixels(app_main_window, &width, &height, &stride);
        ASSERT_NE(p, nullptr);
        out.clear();
        for (int y = 0; y < height; ++y) out.insert(out.end(), p + size_t(y) * size_t(stride), p + size_t(y) * size_t(stride) + width);
    };
    const auto look = [&] {
        fresh = redraw_graph_is_fresh(graph_current);
        grab(shown);
        redraw_graph(3);  // the redraw the start-up left out
        grab(redrawn);
        graph_current->modified = 0;  // a second file's curve counts as a change: no question
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    for (const bool two_files : {false, true}) {
        SCOPED_TRACE(two_files ? "two files" : "one file");
        std::vector<std::string> words{data};
        if (two_files) words.insert(words.begin(), write_file("one.dat", "1 2\n2 5\n3 1\n"));
        on_idle = look;
        EXPECT_EQ(run(words), 0);
        EXPECT_TRUE(fresh);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(shown == redrawn) << "the window differs from a full redraw";
    }
}

TEST_F(AppTest, AShownRunWithoutFilesStartsWithAnEmptyGraph) {
    bool empty = false;
    on_idle = [&] {
        empty = graph_current && !graph_current->curves;
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(run({}), 0);
    EXPECT_TRUE(empty);
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");  // numbers keep their decimal point
}

TEST_F(AppTest, TheTitleNamesTheCaptionAndTheFile) {
    const std::string data = write_file("a.dat", "1 2\n2 3\n");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{data}, "Quilmera - " + data},
        {{"-cap=My Plot", data}, "My Plot - " + data},
        {{}, "Quilmera - (untitled)"},
    };
    for (const auto& [words, title] : cases) {
        char text[512] = "";
        // Without files the Open box comes first; the title is set once it is answered.
        std::function<void()> look = [&] {
            if (HWND box = fdlg_state.dialog) {
                EndDialog(box, IDCANCEL);
                PostMessage(box, WM_NULL, 0, 0);  // the modal loop looks again
                on_idle = look;
                return;
            }
            GetWindowText(app_main_window, text, sizeof text);
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        on_idle = look;
        EXPECT_EQ(run(words), 0);
        EXPECT_EQ(std::string(text), title);
    }
}

TEST_F(AppTest, OutputSwitchedOffAndOnAgainInAControlledRun) {
    // A hidden run never changes the output switch; a remote-controlled one may switch it on
    // again after switching it off (a layout does both), or its window would stay blank.
    struct Case {
        uint8_t show, api;
        bool after_off, after_on;
    };
    const Case cases[] = {{1, 0, false, true}, {1, 1, false, true}, {0, 0, true, true}, {0, 1, true, true}};
    for (const Case& c : cases) {
        reset_components();
        app_show_window = c.show;
        app_api_mode = c.api;
        fwe_set_output_enabled(0);
        EXPECT_EQ(fwe_output, c.after_off);
        fwe_set_output_enabled(1);
        EXPECT_EQ(fwe_output, c.after_on);
    }
}

TEST_F(AppTest, AHiddenRunEndsByItselfAndShowsNoBox) {
    std::string inn(776, '\0');
    inn[0] = 0x12;  // not a settings file of this program
    write_file("setup/qmw32.inn", inn);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-noshow", write_file("a.dat", "1 2\n2 3\n")}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Quilmera could not find an initialization file appropriate for this release."),
              std::string::npos)
        << err;
    EXPECT_EQ(idle_calls, 0);
}

TEST_F(AppTest, SettingsFilesMissingForeignAndShort) {
    struct Case {
        const char* what;
        std::optional<std::string> file;  // none: no settings file
        int arrow_angle, open_box_at_start;
    };
    SettingsBlock changed;
    changed.arrow_angle = 33;       // offset 86
    changed.open_box_at_start = 0;  // offset 644
    BYTE block[SETTINGS_BLOCK_SIZE];
    settings_encode(changed, block);
    auto file = [&](int32_t magic, int32_t length) {
        std::string f(8, '\0');
        std::memcpy(f.data(), &magic, 4);
        std::memcpy(f.data() + 4, &length, 4);
        f.append(reinterpret_cast<const char*>(block), size_t(std::min(length, SETTINGS_BLOCK_SIZE)));
        return f;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 17, 1},
        {"foreign magic", file(0x1234, 648), 17, 1},
        {"whole", file(0x8801, 648), 33, 0},
        {"short: 600 bytes read, the rest stays default", file(0x8801, 600), 33, 1},
        {"cut off after the header", file(0x8801, 648).substr(0, 8), 17, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(settings_path());
        if (c.file) write_file("setup/qmw32.inn", *c.file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(run({"-noshow"}), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(app_settings.arrow_angle, c.arrow_angle);
        EXPECT_EQ(app_settings.open_box_at_start, c.open_box_at_start);
        EXPECT_EQ(err.find("initialization file") != std::string::npos, std::string(c.what) == "foreign magic") << err;
        EXPECT_EQ(read_bytes(settings_path()).size(), 776u);  // written back whole
    }
}

TEST_F(AppTest, NamesAreTakenInTheLaunchFolderNotTheRememberedOne) {
    const std::string remembered = root + "/remembered/";
    std::filesystem::create_directories(remembered);
    std::ofstream(remembered + "x.dat") << "1 1\n2 2\n3 3\n4 4\n5 5\n";
    write_file("x.dat", "1 1\n2 2\n");
    SettingsBlock s;
    s.remember_folder = 1;
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), s, remembered.c_str()));
    char* old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(root.c_str()), 0);
    int rows = -1;
    std::string folder_at_start;
    on_idle = [&] {
        folder_at_start = app_data_folder;
        rows = graph_current && graph_current->curves ? graph_current->curves->blocks->rows : -1;
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
    };
    const int status = run({"x.dat"});
    EXPECT_EQ(chdir(old), 0);
    std::free(old);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(rows, 2);                     // the x.dat of the launch folder
    EXPECT_EQ(folder_at_start, root + "/");  // the data folder follows the file read
    // The settings file remembers the folder of the last file read for the next run.
    const std::string inn = read_bytes(settings_path());
    ASSERT_EQ(inn.size(), 776u);
    EXPECT_EQ(std::string(inn.c_str() + 656), root + "/");
    // Without files the remembered folder is the data folder; -cwd leaves it alone.
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), s, remembered.c_str()));
    EXPECT_EQ(run({"-noshow"}), 0);
    EXPECT_EQ(app_data_folder, remembered);
    ASSERT_TRUE(app_write_settings_file(settings_path().c_str(), s, remembered.c_str()));
    EXPECT_EQ(run({"-noshow", "-cwd"}), 0);
    EXPECT_EQ(app_data_folder, "");
}

TEST_F(AppTest, SettingsThatCannotBeWrittenAreSaidAndCounted) {
    std::filesystem::create_directory(settings_path());  // a folder where the file should be
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-noshow"}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("the settings file " + settings_path() + " could not be written"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::is_directory(settings_path()));
}

TEST_F(AppTest, TheBareNameClipboardReadsTheClipboardsText) {
    auto curves_after = [&](std::vector<std::string> words, const char* clip) {
        int curves = -1;
        on_idle = [&] {
            curves = 0;
            for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++curves;
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        reset_components();
        if (clip) {
            HGLOBAL h = GlobalAlloc(GHND, std::strlen(clip) + 1);
            std::strcpy(static_cast<char*>(GlobalLock(h)), clip);
            GlobalUnlock(h);
            OpenClipboard(nullptr);
            EmptyClipboard();
            SetClipboardData(CF_TEXT, h);
            CloseClipboard();
        }
        EXPECT_EQ(run(words, false), 0);  // the clipboard's text stays for the run
        return curves;
    };
    EXPECT_EQ(curves_after({"CLIPBOARD"}, "/td xyy\n1 2 3\n2 3 4\n"), 2);
    EXPECT_FALSE(std::filesystem::exists(temp + "/qm.tmp"));  // a scratch file, gone at exit
    // With a folder part it is an ordinary file name.
    std::filesystem::create_directories(root + "/dir");
    std::ofstream(root + "/dir/clipboard") << "1 2\n2 3\n";
    EXPECT_EQ(curves_after({root + "/dir/clipboard"}, "/td xyy\n1 2 3\n2 3 4\n"), 1);
}

TEST_F(AppTest, AStartWithoutAWindowEndsWithStatus2) {
    reset_components();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "qmwc";  // taken already: the program's class cannot be registered
    ASSERT_NE(RegisterClass(&wc), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-noshow"}, false), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the main window could not be made"), std::string::npos);
}

TEST_F(AppTest, AnEmbeddedRunEndsOnTheCloseBoxWithoutWritingSettings) {
    EXPECT_EQ(run({"-embedding", write_file("a.dat", "1 2\n")}), 0);
    EXPECT_GE(idle_calls, 1);
    EXPECT_FALSE(std::filesystem::exists(settings_path()));
}

TEST_F(AppTest, AChangedGraphIsAskedAboutAndACancelKeepsTheProgramRunning) {
    on_idle = [&] {
        graph_current->modified = 1;
        PostMessage(app_main_window, WM_CLOSE, 0, 0);
        on_idle = [&] {
            // The question was answered "no" (the stand-in's default): still running, nothing closed.
            EXPECT_NE(app_main_window, nullptr);
            EXPECT_NE(graph_current, nullptr);
            EXPECT_EQ(app_quit_bits, 0);
            graph_current->modified = 0;
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
    };
    EXPECT_EQ(run({write_file("a.dat", "1 2\n2 3\n")}), 0);
    EXPECT_TRUE(std::filesystem::exists(settings_path()));
}

TEST_F(AppTest, AMissingFileGivesAMessageAndStatus1) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-noshow", root + "/nothere.dat"}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("error: could not open file <" + root + "/nothere.dat>."), std::string::npos) << err;
    // A folder named as a data file is refused the same way.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"-noshow", setup}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not open file"), std::string::npos);
}

TEST_F(AppTest, TheSessionEndClosesEverythingWithoutQuestions) {
    on_idle = [&] {
        graph_current->modified = 1;  // no question is asked at a session end
        PostMessage(app_main_window, WM_ENDSESSION, TRUE, 0);
    };
    EXPECT_EQ(run({write_file("a.dat", "1 2\n2 3\n")}), 0);
    EXPECT_EQ(app_main_window, nullptr);
    EXPECT_EQ(graph_page_list, nullptr);
    EXPECT_EQ(read_bytes(settings_path()).size(), 776u);
}

TEST_F(AppTest, TheDebugLogIsPrivateAndNeverFollowsALink) {
    setenv("DBG", "1", 1);
    EXPECT_EQ(run({"-noshow"}), 0);
    const std::string log = temp + "/qmw32-debug.log";
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(read_bytes(log).find("TMP=" + log + " (1)"), std::string::npos);

    // A link in its place is left alone, and so is what it points to.
    std::filesystem::remove(log);
    const std::string target = write_file("precious.txt", "keep me\n");
    ASSERT_EQ(symlink(target.c_str(), log.c_str()), 0);
    EXPECT_EQ(run({"-noshow"}), 0);
    EXPECT_EQ(read_bytes(target), "keep me\n");

    // A file of somebody else's is not truncated (only root can make one here).
    if (geteuid() == 0) {
        std::filesystem::remove(log);
        write_file("temp/qmw32-debug.log", "theirs\n");
        ASSERT_EQ(chown(log.c_str(), 12345, 12345), 0);
        EXPECT_EQ(run({"-noshow"}), 0);
        EXPECT_EQ(read_bytes(log), "theirs\n");
    }
}

// ---- argv words and the environment ----

class StartupWords : public AppTest {};

TEST_F(StartupWords, ArgvWordsAgainstTheStartupState) {
    char* cwd_raw = getcwd(nullptr, 0);
    const std::string cwd = std::string(cwd_raw) + "/";
    std::free(cwd_raw);
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> files;  // the names taken, in order
        bool ok = true;
        int show = 1, restore = 1, embedded = 0, api = 0, no_menu = 0, focus = 1;
        const char* caption = nullptr;
        const char* run_file = "";
    };
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i) nine.push_back("/d/f" + std::to_string(i));
    const std::string long_name(5000, 'n');
    const Case cases[] = {
        {{"-noshow"}, {}, true, 0},
        {{"-NoShow"}, {}, true, 0},
        {{"-cwd"}, {}, true, 1, 0},
        {{"-embedding", "a.dat"}, {}, true, 1, 1, 1},
        {{"-embeddingx", "a.dat"}, {cwd + "a.dat"}},
        {{"-api"}, {}, true, 1, 1, 0, 1},
        {{"-ret=123"}, {}, true, 1, 1, 0, 1, 0, -1},
        {{"-run=Run.QM"}, {}, true, 1, 1, 0, 1, 0, 1, nullptr, "Run.QM"},
        {{"-nomenu"}, {}, true, 1, 1, 0, 1, 1},
        {{"-cap="}, {}, true, 1, 1, 0, 1, 0, 1, " "},
        {{"-cap=My Plot"}, {}, true, 1, 1, 0, 1, 0, 1, "My Plot"},
        {{"-unknown", "-x"}, {}},
        {{"/abs/Data.DAT"}, {"/abs/Data.DAT"}},  // a slash starts a path, and case is kept
        {{"rel/Data.dat"}, {cwd + "rel/Data.dat"}},
        {{"CLIPBOARD", "dir/clipboard"}, {"CLIPBOARD", cwd + "dir/clipboard"}},
        {nine, {nine.begin(), nine.begin() + 8}},
        {{long_name, "/ok"}, {"/ok"}, false},
        {{"a b.dat"}, {cwd + "a b.dat"}},  // a word is taken whole, blanks and all
        {{"/" + std::string(300, 'p')}, {"/" + std::string(300, 'p')}},  // no cut at 60, 120 or 210
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.empty() ? "" : c.words[0].substr(0, 40));
        reset_components();
        std::vector<std::string> words = c.words;
        words.insert(words.begin(), "Qmw32");
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(app_parse_command_line(int(argv.size()), argv.data()), c.ok);
        testing::internal::GetCapturedStderr();
        std::vector<std::string> files(app_startup_files + 2, app_startup_files + app_startup_count);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(app_show_window, c.show);
        EXPECT_EQ(app_restore_folder, c.restore);
        EXPECT_EQ(app_embedded, c.embedded);
        EXPECT_EQ(app_api_mode, c.api);
        EXPECT_EQ(app_no_menu, c.no_menu);
        EXPECT_EQ(app_focus_mode, c.focus);
        EXPECT_EQ(app_caption_set, c.caption != nullptr);
        if (c.caption) {
            EXPECT_EQ(app_caption, c.caption);
        }
        EXPECT_EQ(app_run_file, c.run_file);
    }
    // -dbg=1 puts DBG=1 into the environment; -dbg alone sets nothing.
    reset_components();
    unsetenv("DBG");
    char w0[] = "Qmw32", w1[] = "-dbg", w2[] = "-dbg=1";
    char* argv1[] = {w0, w1};
    app_parse_command_line(2, argv1);
    EXPECT_EQ(std::getenv("DBG"), nullptr);
    char* argv2[] = {w0, w2};
    app_parse_command_line(2, argv2);
    ASSERT_NE(std::getenv("DBG"), nullptr);
    EXPECT_STREQ(std::getenv("DBG"), "1");
    unsetenv("DBG");
}

TEST_F(StartupWords, TheEnvironmentChoosesTheFolders) {
    auto dir = [&](const std::string& name, mode_t mode) {
        const std::string d = root + "/" + name;
        mkdir(d.c_str(), mode);
        chmod(d.c_str(), mode);
        return d;
    };
    const std::string a = dir("a", 0700), b = dir("b", 0700), c = dir("c", 0700), d = dir("d", 0700);
    const std::string shared = dir("shared", 0777);
    std::string deep = root;
    for (int i = 0; i < 5; ++i) {
        deep += "/" + std::string(60, char('k' + i));
        mkdir(deep.c_str(), 0700);
    }
    const std::string uid = std::to_string(geteuid());
    struct Case {
        std::vector<std::pair<const char*, std::string>> env;
        std::string temp, setup;
    };
    const Case cases[] = {
        {{{"QUILMERA_TEMP", a}, {"TEMP", b}, {"TMP", c}, {"TMPDIR", d}, {"QUILMERA_SETUP", a}, {"QUILMERA", b}, {"QM", c}},
         a + "/", a + "/"},
        {{{"TEMP", b}, {"TMP", c}, {"TMPDIR", d}, {"QUILMERA", b}, {"QM", c}}, b + "/", b + "/"},
        {{{"TMP", c}, {"TMPDIR", d}, {"QM", c}}, c + "/", c + "/"},
        {{{"TMPDIR", d}, {"XDG_CONFIG_HOME", d}}, d + "/", d + "/qmw32/"},
        {{{"TMPDIR", shared}, {"XDG_CONFIG_HOME", d}}, shared + "/qmw32-" + uid + "/", d + "/qmw32/"},
        {{{"XDG_CONFIG_HOME", d}}, "/tmp/qmw32-" + uid + "/", d + "/qmw32/"},
        {{{"QUILMERA_TEMP", deep}, {"QUILMERA_SETUP", deep}}, deep + "/", deep + "/"},  // long folders whole
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.temp);
        reset_components();
        for (const std::string& name : startup_variables()) unsetenv(name.c_str());
        for (const auto& [name, value] : k.env) setenv(name, value.c_str(), 1);
        char w0[] = "Qmw32";
        char* argv[] = {w0};
        EXPECT_TRUE(app_parse_command_line(1, argv));
        EXPECT_EQ(app_temp_dir, k.temp);
        EXPECT_EQ(app_setup_dir, k.setup);
        EXPECT_EQ(app_scratch_path[QM_TMP], k.temp + "qm.tmp");
        EXPECT_EQ(app_settings_path, k.setup + "qmw32.inn");
        EXPECT_EQ(app_startup_files[0], k.setup + "attrib.qm");
        EXPECT_EQ(app_startup_files[1], k.setup + "profile.qm");
    }
    // A temp folder named by the profile goes through the same private-folder check.
    for (const std::string& name : startup_variables()) unsetenv(name.c_str());
    setenv("QUILMERA_SETUP", setup.c_str(), 1);
    setenv("QUILMERA_TEMP", temp.c_str(), 1);
    write_file("setup/profile.qm", "//tmp_dir " + shared + "\n//v41\n");
    EXPECT_EQ(run({"-noshow"}), 0);
    EXPECT_EQ(app_temp_dir, shared + "/qmw32-" + uid + "/");
    EXPECT_EQ(app_compat_v41, 1);
}

TEST_F(StartupWords, NumberFormatsFollowTheDigitsSetting) {
    const std::pair<int, const char*> cases[] = {{6, "%1.6g "}, {12, "%1.9g "}, {0, "%1.5g "}, {1, "%1.1g "}};
    for (const auto& [digits, format] : cases) {
        app_settings.export_decimals = BYTE(digits);
        app_set_number_formats();
        EXPECT_STREQ(app_number_format[0], format);
        EXPECT_EQ(std::string(app_number_format[1]), std::string(format) + " ");
    }
}

}  // namespace
