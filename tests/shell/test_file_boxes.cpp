// The Open and Save boxes driven by synthetic input on the offscreen platform: the equation
// switch while typing, CLIPBOARD, a new name, an existing name in the Save box, a folder and a
// pattern typed into the box, and the layer's box without a hook.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plot/data/add_curves.h"
#include "plot/data/file_dialog.h"
#include "plot/graph/graph.h"
#include "plot/platform/platform.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_headless.h"
#include "plot/resources/file_dialogs.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "tests/support/model_env.h"

namespace {

namespace fs = std::filesystem;

// State shared between the dialog hook and the test bodies. A test puts its user script in
// g_on_box and its reply to a question in g_on_message. The hook runs them while the call that
// opened the box is still waiting, then the test checks g_messages after the call returns. These
// are globals because the hook is a plain function, so SetUp has to empty them before each test.
std::function<void(HWND)> g_on_box, g_on_message;
std::vector<std::string> g_messages;
std::vector<int> g_commands;

// Tells the two kinds of dialog apart by the file name edit control: a dialog that has edt1 is a
// file box, anything else counts as a message.
bool is_box(HWND dlg) { return GetDlgItem(dlg, edt1) != nullptr; }

// Reads the control with id -1, the usual id of static text, which in a message box holds the
// message. Text beyond 511 characters is cut.
std::string static_text(HWND dlg) {
    char t[512] = "";
    GetDlgItemText(dlg, -1, t, sizeof t);
    return t;
}

// Called for the dialogs that open while a test runs, including a question raised from inside a
// file box, so a click on OK in g_on_box can lead back here before it returns.
void dialog_hook(HWND dlg, void*) {
    if (is_box(dlg)) {
        if (g_on_box) g_on_box(dlg);
        return;
    }
    // The text is stored before the dialog is answered, because the handler ends the dialog. With
    // no handler the answer is IDNO, so an unexpected question still closes and shows up in
    // g_messages.
    g_messages.push_back(static_text(dlg));
    if (g_on_message) g_on_message(dlg);
    else EndDialog(dlg, IDNO);
}

LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) g_commands.push_back(LOWORD(wp));
    return DefWindowProc(h, m, wp, lp);
}

// Types the text key by key into whichever control has the focus, as a user does.
void type(const char* text) {
    // The focus is looked up again for every character. When a key makes the box switch between
    // its file and equation fields, the remaining keys go to whichever control has the focus by
    // then.
    for (const char* c = text; *c; ++c) {
        const char one[2] = {*c, 0};
        win_inject_text(GetFocus(), one);
    }
}

std::string text_of(HWND dlg, int id) {
    char t[1024] = "";
    GetDlgItemText(dlg, id, t, sizeof t);
    return t;
}

// The message text of a name: "File  <name>", or "File " for long names.
std::string file_text(const std::string& path) { return path.size() < 70 ? "File  <" + path + ">" : "File "; }

bool visible(HWND dlg, int id) { return IsWindowVisible(GetDlgItem(dlg, id)) != FALSE; }

// Gives each test its own folder with data.dat, sub/inner.dat and tmp, a visible main window and
// the installed hook. The process id in the folder name keeps test processes running side by side
// out of each other's files.
class FileBoxTest : public ::testing::Test {
protected:
    std::string dir;
    HWND main = nullptr;
    void SetUp() override {
        model_reset();
        dir = std::string(QMW_TEST_OUT) + "/boxes-" + std::to_string(getpid());
        // Clears what an aborted run with the same process id may have left. A stale new.dat, for
        // instance, would suppress the "does not exist" question.
        fs::remove_all(dir);
        fs::create_directories(dir + "/tmp");
        fs::create_directories(dir + "/sub");
        ASSERT_TRUE(app_build_file_paths(nullptr, (dir + "/tmp").c_str()));
        // The temporary stream is closed at the end of the statement, so the contents are written
        // before a box lists the folder.
        std::ofstream(dir + "/data.dat") << "1 2\n3 4\n";
        std::ofstream(dir + "/sub/inner.dat") << "5 6\n7 8\n";
        // The folder is kept with a trailing slash. A bare name typed into a box is completed from
        // it: data.dat comes back as dir + "/data.dat".
        app_data_folder = dir + "/";
        app_started = 1;
        app_show_window = 1;
        app_messages_on = 1;
        WNDCLASS wc{};
        wc.lpfnWndProc = main_proc;
        wc.lpszClassName = "boxmain";
        RegisterClass(&wc);
        main = CreateWindowEx(0, "boxmain", "Quilmera", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
        app_main_window = main;
        g_on_box = nullptr;
        g_on_message = nullptr;
        g_messages.clear();
        g_commands.clear();
        win_set_dialog_hook(dialog_hook, nullptr);
    }
    void TearDown() override {
        // The hook goes first. The handlers capture locals of the test body by reference, and
        // those are gone by now, so no dialog may reach them during the reset.
        win_set_dialog_hook(nullptr, nullptr);
        g_on_box = nullptr;
        g_on_message = nullptr;
        test_reset_all();
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Runs the prompt with the box; returns the class and leaves the answer in `answer`.
    int ask(int mode, const char* start = "") {
        std::snprintf(answer, sizeof answer, "%s", start);
        // Returns once the box has closed, so the state of its controls has to be sampled inside
        // g_on_box and carried out through captured variables.
        return fdlg_ask_file_name_full("file:", answer, sizeof answer, 0, mode);
    }
    // Answers a question box with the button.
    static void answer_with(int id) {
        // The id is captured by value because the handler runs after this function has returned.
        g_on_message = [id](HWND dlg) { EndDialog(dlg, id); };
    }
    void drain_commands() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
    // The last byte is for the terminating null. Paths longer than this need a buffer of the
    // test's own.
    char answer[FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA + 1] = "";
};

TEST_F(FileBoxTest, TypingAnEquationSwitchesTheOpenBoxToEquationMode) {
    for (const int style : {0, 1}) {  // our own box and the system-style box
        SCOPED_TRACE(style);
        app_settings.windows_open_box = uint8_t(style);
        fdlg_state.equation_mode = 0;
        bool switched = false, kept_text = false, file_controls_hidden = false;
        g_on_box = [&](HWND dlg) {
            // This control exists in the system-style box alone, so its presence proves that the
            // setting chose the intended box.
            EXPECT_EQ(GetDlgItem(dlg, FDLG_ID_GRAPH_FUNCTION) != nullptr, style == 1);
            EXPECT_TRUE(visible(dlg, FDLG_ID_FILES));
            EXPECT_FALSE(visible(dlg, FDLG_ID_EQUATION));
            SetFocus(GetDlgItem(dlg, edt1));
            type("sin(x)");
            // Sampled before OK is clicked: the switch has to come from typing, not from accepting
            // the text.
            switched = IsDlgButtonChecked(dlg, FDLG_ID_EQUATION_MODE) == BST_CHECKED && fdlg_state.equation_mode == 1;
            kept_text = text_of(dlg, FDLG_ID_EQUATION) == "sin(x)";
            file_controls_hidden = !visible(dlg, FDLG_ID_FILES) && visible(dlg, FDLG_ID_EQUATION);
            win_inject_click(GetDlgItem(dlg, IDOK));
        };
        EXPECT_EQ(ask(FDLG_OPEN_DATA), FDLG_EQUATION);
        EXPECT_TRUE(switched);
        EXPECT_TRUE(kept_text);
        EXPECT_TRUE(file_controls_hidden);
        EXPECT_STREQ(answer, "sin(x)");
        EXPECT_TRUE(g_messages.empty());  // no equation error was shown while typing
    }
}

TEST_F(FileBoxTest, TypingAFileNameInEquationModeSwitchesBack) {
    fdlg_state.equation_mode = 1;
    bool back = false;
    g_on_box = [&](HWND dlg) {
        SetFocus(GetDlgItem(dlg, FDLG_ID_EQUATION));
        type("data.dat");
        // The name was typed into the equation field, yet all of it must end up in edt1, including
        // the characters typed before the switch.
        back = fdlg_state.equation_mode == 0 && text_of(dlg, edt1) == "data.dat";
        win_inject_click(GetDlgItem(dlg, IDOK));
    };
    EXPECT_EQ(ask(FDLG_OPEN_DATA), FDLG_FILE);
    EXPECT_TRUE(back);
    EXPECT_EQ(std::string(answer), dir + "/data.dat");
}

TEST_F(FileBoxTest, ClipboardInTheOpenBoxPlotsTheClipboardText) {
    // Two rows of three columns read as x, y, y give two curves: (1,2), (2,3) and (1,3), (2,4).
    const char* text = "/td xyy\n1 2 3\n2 3 4\n";
    HGLOBAL h = GlobalAlloc(GHND, std::strlen(text) + 1);
    std::strcpy(static_cast<char*>(GlobalLock(h)), text);
    GlobalUnlock(h);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // From here the clipboard owns the memory, so the test must not free h.
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    g_on_box = [&](HWND dlg) {
        SetFocus(GetDlgItem(dlg, edt1));
        SetDlgItemText(dlg, edt1, "");
        type("CLIPBOARD");
        win_inject_click(GetDlgItem(dlg, IDOK));
    };
    // Goes through the caller of the box instead of ask(), so that the curves are really added and
    // can be counted in the graph's list.
    addc_from_file_or_equation();
    int n = 0;
    for (CurveRecord* c = graph_current->curves; c; c = c->next) ++n;
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(FileBoxTest, ClipboardWithoutTextSaysSoAndKeepsTheBoxOpen) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    bool still_open = false;
    g_on_message = [](HWND dlg) { EndDialog(dlg, IDOK); };
    g_on_box = [&](HWND dlg) {
        SetFocus(GetDlgItem(dlg, edt1));
        type("CLIPBOARD");
        win_inject_click(GetDlgItem(dlg, IDOK));
        // The message was raised and answered within the click on OK, so visibility here shows
        // that the box outlived it.
        still_open = IsWindowVisible(dlg) != FALSE;
        win_inject_click(GetDlgItem(dlg, IDCANCEL));
    };
    // Zero is not proof of a cancel, since a new name answered with Yes returns it too. The
    // cancelled flag makes the difference.
    EXPECT_EQ(ask(FDLG_OPEN_DATA), 0);
    EXPECT_TRUE(still_open);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], "No text in clipboard to plot.");
    EXPECT_EQ(fdlg_state.cancelled, 1);
}

TEST_F(FileBoxTest, ANewNameAsksWhetherToCreateIt) {
    struct Case {
        int button;
        int want_class;
    };
    // Both buttons give class 0. What separates them is the cancelled flag: 0 after Yes, 1 after
    // No followed by Cancel.
    for (const Case& c : {Case{IDYES, 0}, Case{IDNO, 0}}) {
        SCOPED_TRACE(c.button);
        g_messages.clear();
        g_commands.clear();
        answer_with(c.button);
        g_on_box = [&](HWND dlg) {
            SetFocus(GetDlgItem(dlg, edt1));
            type("new.dat");
            win_inject_click(GetDlgItem(dlg, IDOK));
            if (IsWindowVisible(dlg)) win_inject_click(GetDlgItem(dlg, IDCANCEL));  // "no" keeps the box
        };
        EXPECT_EQ(ask(FDLG_OPEN_DATA), c.want_class);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], file_text(dir + "/new.dat") + "\ndoes not exist.  Create?");
        EXPECT_FALSE(fs::exists(dir + "/new.dat"));  // asking creates nothing
        EXPECT_EQ(fdlg_state.cancelled, c.button == IDYES ? 0 : 1);
    }
}

TEST_F(FileBoxTest, TheSaveBoxAsksBeforeOverwriting) {
    for (const int button : {IDYES, IDNO}) {
        SCOPED_TRACE(button);
        g_messages.clear();
        answer_with(button);
        g_on_box = [&](HWND dlg) {
            SetFocus(GetDlgItem(dlg, edt1));
            SetDlgItemText(dlg, edt1, "");
            type("data.dat");
            win_inject_click(GetDlgItem(dlg, IDOK));
            if (IsWindowVisible(dlg)) win_inject_click(GetDlgItem(dlg, IDCANCEL));
        };
        ask(FDLG_SAVE);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], file_text(dir + "/data.dat") + "\nexists.  Overwrite?");
        // ask() starts with an empty answer, and after No and Cancel it is still empty. The
        // refused name does not leak out.
        EXPECT_EQ(std::string(answer), button == IDYES ? dir + "/data.dat" : "");
        EXPECT_EQ(fdlg_state.cancelled, button == IDYES ? 0 : 1);
    }
    // A new name is taken without a question.
    g_messages.clear();
    // The handler that answers No is still set from the loop, so a stray question would be
    // recorded and the name refused.
    g_on_box = [&](HWND dlg) {
        SetDlgItemText(dlg, edt1, "fresh.qm");
        win_inject_click(GetDlgItem(dlg, IDOK));
    };
    ask(FDLG_SAVE);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_EQ(std::string(answer), dir + "/fresh.qm");
}

TEST_F(FileBoxTest, TheSaveBoxExtrasSetTheSaveOptions) {
    fdlg_state.save_extras = 1;
    app_settings.save_data_mode = 0;
    app_settings.save_compressed = 0;
    g_on_box = [&](HWND dlg) {
        ASSERT_NE(GetDlgItem(dlg, FDLG_ID_PUT_DATA), nullptr);
        win_inject_click(GetDlgItem(dlg, FDLG_ID_PUT_DATA));
        win_inject_click(GetDlgItem(dlg, FDLG_ID_COMPRESS));
        win_inject_click(GetDlgItem(dlg, IDCANCEL));
    };
    ask(FDLG_SAVE);
    // The box was cancelled, yet both options changed, 0 to 2 and 0 to 1: the clicks take effect
    // at once and do not wait for OK.
    EXPECT_EQ(app_settings.save_data_mode, 2);
    EXPECT_EQ(app_settings.save_compressed, 1);
}

TEST_F(FileBoxTest, FoldersAndPatternsTypedIntoTheBoxChangeWhatItShows) {
    bool entered = false, filtered = false;
    g_on_box = [&](HWND dlg) {
        SetDlgItemText(dlg, edt1, "sub");
        win_inject_click(GetDlgItem(dlg, IDOK));
        // A folder name followed by OK moves the box there and leaves it open. The folder is shown
        // without the trailing slash that app_data_folder carries.
        entered = text_of(dlg, stc1) == dir + "/sub" && IsWindowVisible(dlg);
        SetDlgItemText(dlg, edt1, "*.txt");
        win_inject_click(GetDlgItem(dlg, IDOK));
        // The folder sub holds just inner.dat, so a list filtered by *.txt is empty.
        filtered = SendDlgItemMessage(dlg, lst1, LB_GETCOUNT, 0, 0) == 0;
        // A name typed now is in the folder shown.
        SetDlgItemText(dlg, edt1, "inner.dat");
        // The name does not match *.txt and is accepted all the same: the pattern limits the list,
        // not what may be typed.
        win_inject_click(GetDlgItem(dlg, IDOK));
    };
    EXPECT_EQ(ask(FDLG_OPEN_EXISTING), FDLG_FILE);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(std::string(answer), dir + "/sub/inner.dat");
    EXPECT_EQ(app_data_folder, dir + "/sub/");  // the folder of the file read
    EXPECT_STREQ(fdlg_file_pattern(), "*.txt");  // the typed pattern is remembered
}

TEST_F(FileBoxTest, AFileInADeepFolderIsOpenedByItsWholeName) {
    // Longer than the 150 characters an answer keeps: the box still hands back the whole path.
    const std::string deep = dir + "/" + std::string(120, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(deep);
    std::ofstream(deep + "/far.dat") << "1 2\n";
    app_data_folder = deep + "/";
    g_on_box = [&](HWND dlg) {
        SetDlgItemText(dlg, edt1, "far.dat");
        win_inject_click(GetDlgItem(dlg, IDOK));
        // If the name were refused, Cancel would close the box and the test would fail instead of
        // waiting.
        if (IsWindowVisible(dlg)) win_inject_click(GetDlgItem(dlg, IDCANCEL));
    };
    char name[4096] = "";
    EXPECT_EQ(fdlg_ask_file_name_full("file:", name, sizeof name, 0, FDLG_OPEN_EXISTING), FDLG_FILE);
    EXPECT_EQ(std::string(name), deep + "/far.dat");
    EXPECT_EQ(app_data_folder, deep + "/");
}

TEST_F(FileBoxTest, ALetterAnswerOfTheOpenBox) {
    // "b" toggles browse mode and keeps the box; "e" opens the data table.
    fdlg_state.browse = 0;
    g_on_box = [&](HWND dlg) {
        SetFocus(GetDlgItem(dlg, edt1));
        SetDlgItemText(dlg, edt1, "b");
        win_inject_click(GetDlgItem(dlg, IDOK));
        EXPECT_EQ(fdlg_state.browse, 1);
        // The letter is taken as a command and removed, so it cannot be mistaken for a file name
        // afterwards.
        EXPECT_EQ(text_of(dlg, edt1), "");
        win_inject_click(GetDlgItem(dlg, FDLG_ID_ENTER_DATA));
    };
    EXPECT_EQ(ask(FDLG_OPEN_DATA), 0);
    // Leaving by the data button returns 0 just as Cancel does, but it does not count as a cancel.
    EXPECT_EQ(fdlg_state.cancelled, 0);
}

TEST_F(FileBoxTest, TheLayerBoxWithoutAHookAsksItself) {
    // The layer's plain box: the flags' own questions, and the full path as the answer.
    char file[4096] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main;
    // Pairs of label and pattern, each ended by a null. The literal's own terminator supplies the
    // second null that closes the list.
    ofn.lpstrFilter = "Data\0*.dat\0All\0*.*\0";
    // Counted from 1, so this picks *.dat, and data.dat is the one file listed.
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = dir.c_str();
    ofn.Flags = OFN_OVERWRITEPROMPT;
    // No list can have this count, so a handler that never ran makes the test fail.
    int listed = -1;
    answer_with(IDYES);
    g_on_box = [&](HWND dlg) {
        listed = int(SendDlgItemMessage(dlg, lst1, LB_GETCOUNT, 0, 0));
        win_inject_pick(GetDlgItem(dlg, lst1), 0, true);  // a double click on data.dat
    };
    EXPECT_TRUE(GetSaveFileName(&ofn));
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(std::string(file), dir + "/data.dat");
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_NE(g_messages[0].find("already exists"), std::string::npos);
    // Too small a buffer is an error, not a cut name.
    char small[8] = "";
    // Even the bare name data.dat needs 9 bytes with its null, so the full path cannot fit in 8.
    ofn.lpstrFile = small;
    ofn.nMaxFile = sizeof small;
    g_on_box = [&](HWND dlg) {
        SetDlgItemText(dlg, edt1, "data.dat");
        win_inject_click(GetDlgItem(dlg, IDOK));
    };
    EXPECT_FALSE(GetSaveFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

}  // namespace
