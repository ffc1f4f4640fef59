// Clipboard text and the profile file, seen from the running program: a curve copied as a
// table with CR LF line ends (through the in-process store and through the offscreen desktop
// clipboard), a copied title pasted back as native text, the empty clipboard, failed writes;
// profile entries added and deleted through the backup beside the profile, the profile applied
// at start-up, and stored equations of a prompt written back to it.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "plot/data/clipboard.h"
#include "plot/data/keywords.h"
#include "plot/data/profile.h"
#include "plot/graph/titles.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/resources/prompt_dialogs.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"

namespace {

using app_test::AppTest;

std::string clipboard_bytes(UINT format) {
    std::string s = "<none>";
    if (!OpenClipboard(nullptr)) return "<busy>";
    if (HGLOBAL h = GetClipboardData(format)) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        // The block's size bounds the scan, so data without a terminating zero is not read past
        // its end. The handle stays the clipboard's, so it is unlocked but not freed.
        s.assign(p, strnlen(p, GlobalSize(h)));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

// Null text leaves the clipboard emptied with no format on it, while "" still goes through
// clip_put_text. A failed ASSERT_TRUE leaves just this helper, and the calling test runs on.
void put_text(UINT format, const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (text) clip_put_text(text, std::strlen(text), format, 1);
    CloseClipboard();
}

// Looks at line feeds alone: a lone CR passes and so does an empty string, so callers also search
// for or count "\r\n". Testing i == 0 first keeps s[i - 1] inside the string.
bool every_lf_after_cr(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
    return true;
}

std::vector<std::string> box_texts;
// Dialog hook that records a box's child texts joined by '|' and then dismisses it, with No where
// there is such a button and OK otherwise. The click is posted, not sent, so the hook returns
// before the dialog handles it. Texts longer than 511 characters are cut.
void note_box(HWND dlg, void*) {
    std::string all;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[512];
        GetWindowText(c, t, sizeof t);
        all += t;
        all += '|';
    }
    box_texts.push_back(all);
    PostMessage(dlg, WM_COMMAND, MAKEWPARAM(GetDlgItem(dlg, IDNO) ? IDNO : IDOK, BN_CLICKED), 0);
}

class ClipboardTest : public AppTest {
protected:
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        // The list is global and outlives the fixture, so leftovers would upset the box counts of
        // the next test.
        box_texts.clear();
        AppTest::TearDown();
    }
    // Runs the program on a small data file and calls f once it waits for input.
    void with_program(const std::function<void()>& f) {
        const std::string data = write_file("data.dat", "1 2\n2 3\n3 5\n");
        // The callback borrows f by reference, which holds because run does not return until the
        // program has ended. A failed ASSERT inside f returns from f alone, so the quit message is
        // still posted and the run ends.
        on_idle = [&] {
            win_set_dialog_hook(note_box, nullptr);
            f();
            PostQuitMessage(0);
        };
        run({data});
    }
    int curve_count() const {
        int n = 0;
        // Without a current graph the walk starts at null and the count is 0.
        for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++n;
        return n;
    }
};

TEST_F(ClipboardTest, ACopiedCurveIsATableWithCrLfAndPastesBack) {
    for (const bool desktop : {false, true}) {
        SCOPED_TRACE(desktop ? "offscreen desktop clipboard" : "in-process store");
        with_program([&] {
            win_clipboard_use_system(desktop);
            ASSERT_EQ(curve_count(), 1);
            ASSERT_TRUE(clip_copy_curve_text(graph_current->curves->id));
            if (desktop) {
                const std::string shown = win_clipboard_system_text();
                EXPECT_EQ(shown.find('\r'), std::string::npos) << shown;  // LF on the desktop side
                EXPECT_EQ(shown.rfind("/td", 0), 0u) << shown;
                win_clipboard_forget_local();  // read back what the desktop holds
            }
            const std::string text = clipboard_bytes(CF_TEXT);
            EXPECT_EQ(text.rfind("/td", 0), 0u) << text;
            EXPECT_NE(text.find("\r\n"), std::string::npos) << text;
            EXPECT_TRUE(every_lf_after_cr(text)) << text;
            EXPECT_NE(text.find("\r\n  3   5 \r\n"), std::string::npos) << text;  // right-aligned rows
            EXPECT_EQ(clip_text_to_temp_file(CF_TEXT), 4);  // "/td" and three rows
            // SendMessage returns after the command is handled, so the count on the next line
            // already includes the pasted curve: 1 before, 2 after.
            SendMessage(app_main_window, WM_COMMAND, MAKEWPARAM(153, 0), 0);  // Paste
            ASSERT_EQ(curve_count(), 2);
        });
    }
}

TEST_F(ClipboardTest, ACopiedTitleIsTextAndNativeAndPastingSetsIt) {
    with_program([&] {
        // The title has two lines parted by a bare CR. Both formats placed get CR LF there, and
        // the native one wraps the title in a command with single quotes because the text itself
        // holds double quotes.
        ASSERT_TRUE(title_copy_to_clipboard("Volts \"peak\"\rsecond", 1));
        EXPECT_EQ(clipboard_bytes(CF_TEXT), "Volts \"peak\"\r\nsecond");
        EXPECT_EQ(clipboard_bytes(app_native_format), "/et y 'Volts \"peak\"\r\nsecond'\r\n//title\r\n");
        // Both formats are on the clipboard now. A title set with no curve added shows that Paste
        // took the native one.
        SendMessage(app_main_window, WM_COMMAND, MAKEWPARAM(153, 0), 0);  // Paste
        ASSERT_NE(graph_current->titles[1], nullptr);
        EXPECT_STREQ(graph_current->titles[1], "Volts \"peak\"\rsecond");  // lines of a title part at CR
        EXPECT_EQ(curve_count(), 1);  // native text is no data
        EXPECT_TRUE(box_texts.empty());
    });
}

TEST_F(ClipboardTest, AnEmptyClipboardHasNoTextToPlot) {
    with_program([&] {
        // Two kinds of empty: null leaves no text format at all, "" offers a text of length zero.
        // Both must return 0 and show the same box. The cast gives the list a single element type.
        for (const char* text : {static_cast<const char*>(nullptr), ""}) {
            box_texts.clear();
            put_text(CF_TEXT, text);
            EXPECT_EQ(clip_text_to_temp_file(CF_TEXT), 0);
            ASSERT_EQ(box_texts.size(), 1u);
            EXPECT_NE(box_texts[0].find("No text in clipboard to plot."), std::string::npos) << box_texts[0];
        }
        // A single line without a line end is text all the same.
        put_text(CF_TEXT, "7 8");
        EXPECT_EQ(clip_text_to_temp_file(CF_TEXT), 1);
    });
}

TEST_F(ClipboardTest, EveryBareCrGetsItsLineFeed) {
    with_program([&] {
        std::string text;
        // Lines "0 1" to "199 1" end in a bare CR; the "last" line added afterwards already has
        // its CR LF and must not gain a second CR.
        for (int i = 0; i < 200; ++i) text += std::to_string(i) + " 1\r";
        text += "last\r\nend";
        put_text(CF_TEXT, text.c_str());
        const std::string placed = clipboard_bytes(CF_TEXT);
        EXPECT_TRUE(every_lf_after_cr(placed));
        size_t crlf = 0;
        for (size_t at = placed.find("\r\n"); at != std::string::npos; at = placed.find("\r\n", at + 2)) ++crlf;
        // 200 completed line ends plus the one that was already whole make 201; "end" has none.
        EXPECT_EQ(crlf, 201u);
        EXPECT_EQ(placed.find("\r\r"), std::string::npos);
    });
}

TEST_F(ClipboardTest, AFailedWriteReportsAndLeavesTheClipboard) {
    with_program([&] {
        put_text(CF_TEXT, "kept\r\n");
        const std::string saved = app_scratch_path[QM_TMP];
        // The folder does not exist, so the copy fails when it opens its temporary file. The text
        // placed above must survive, which means the clipboard may not be emptied before that step
        // succeeds.
        app_scratch_path[QM_TMP] = root + "/no such folder/qm.tmp";
        const int32_t id = graph_current->curves->id;
        EXPECT_FALSE(clip_copy_curve_text(id));
        ASSERT_EQ(box_texts.size(), 1u);
        EXPECT_NE(box_texts[0].find("could not open file"), std::string::npos) << box_texts[0];
        EXPECT_EQ(clipboard_bytes(CF_TEXT), "kept\r\n");
        // A cut whose copy failed keeps the curve.
        sel_set(id, 0, SEL_CURVE);
        crv_run_command(15);
        EXPECT_EQ(curve_count(), 1);
        // The clipboard busy elsewhere: reported, nothing placed.
        app_scratch_path[QM_TMP] = saved;
        // The test holds the clipboard open itself to play the other user. It has to close it
        // again before clipboard_bytes, which opens it for its own read.
        ASSERT_TRUE(OpenClipboard(nullptr));
        box_texts.clear();
        EXPECT_FALSE(clip_copy_curve_text(id));
        CloseClipboard();
        ASSERT_EQ(box_texts.size(), 1u);
        EXPECT_NE(box_texts[0].find("Could not access clipboard."), std::string::npos) << box_texts[0];
        EXPECT_EQ(clipboard_bytes(CF_TEXT), "kept\r\n");
    });
}

TEST_F(ClipboardTest, TheGraphGoesOnAsAPictureAndABusyClipboardIsReported) {
    with_program([&] {
        put_text(CF_TEXT, "old");
        clip_put_graph_picture();
        EXPECT_EQ(clipboard_bytes(CF_TEXT), "<none>");  // emptied first
        ASSERT_TRUE(OpenClipboard(nullptr));
        EXPECT_NE(GetClipboardData(CF_METAFILEPICT), nullptr);
        EXPECT_NE(GetClipboardData(RegisterClipboardFormat("PNG")), nullptr);
        // Open elsewhere: both directions say so and change nothing.
        clip_put_graph_picture();
        EXPECT_EQ(clip_text_to_temp_file(CF_TEXT), 0);
        EXPECT_EQ(clip_put_text("x", 1, 0, 1), nullptr);
        CloseClipboard();
        // One box for each of the three refused calls: the picture, the text read and the text
        // write.
        ASSERT_EQ(box_texts.size(), 3u);
        for (const std::string& box : box_texts) EXPECT_NE(box.find("Could not access clipboard."), std::string::npos) << box;
        // Metafile data is no text, so the string may be cut at any zero byte; what counts is that
        // the format is still there.
        EXPECT_NE(clipboard_bytes(CF_METAFILEPICT), "<none>");
    });
}

// ---- the profile ----

std::string read_all(const std::string& path) {
    // Binary mode keeps line ends as stored, for byte-exact comparison. A file that can't be
    // opened reads as an empty string.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class ProfileTest : public AppTest {
protected:
    std::string dotted, profile;
    void SetUp() override {
        AppTest::SetUp();
        // The dot in the folder name is deliberate: a backup name made by cutting the whole path
        // at its last dot could end up as "my.bak" beside the folder, which the tests check for.
        dotted = root + "/my.setup";
        std::filesystem::create_directories(dotted);
        profile = dotted + "/profile.qm";
        app_profile_path = profile;
    }
};

TEST_F(ProfileTest, EntriesJoinTheirGroupAndLeaveItOneByOne) {
    const std::string long_value(1200, 'q');
    struct Case {
        const char* name;
        std::string before;  // "-": no profile yet
        const char* keyword;
        const char* first;
        const char* second;
        int mode;
        std::string after;
    };
    // Written entries pad the keyword to 12 characters after "//" and put two spaces after each
    // value: fit_fcn gets 5 spaces, k gets 11. "+1" goes out bare, "+ 1" is quoted for its space,
    // and a value holding double quotes gets single ones. A group is the first unbroken run of a
    // keyword, whatever its case, so a new entry goes before //v41 and not after the later
    // //xform_fcn "c".
    const std::vector<Case> cases = {
        {"a new profile", "-", "fit_fcn", "a+b*x", nullptr, PROFILE_ADD, "//fit_fcn     \"a+b*x\"  \n"},
        {"second of a group", "//fit_fcn \"a\"\n//v41\n", "fit_fcn", "b", nullptr, PROFILE_ADD,
         "//fit_fcn \"a\"\n//fit_fcn     \"b\"  \n//v41\n"},
        {"end of a longer group", "//xform_fcn \"a\"\n//XFORM_FCN 'b'\n//v41\n//xform_fcn \"c\"\n", "xform_fcn", "d",
         nullptr, PROFILE_ADD, "//xform_fcn \"a\"\n//XFORM_FCN 'b'\n//xform_fcn   \"d\"  \n//v41\n//xform_fcn \"c\"\n"},
        {"no group: at the end", "//v41\n\n\n", "fit_fcn", "+1", "12", PROFILE_ADD,
         "//v41\n//fit_fcn     +1  \"12\"  \n"},
        {"quotes by content", "", "k", "+ 1", "say \"hi\"", PROFILE_ADD, "//k           \"+ 1\"  'say \"hi\"'  \n"},
        {"delete matches keyword and value", "//fit_fcn \"a\"\n//fit_fcn \"b\"\n//def_str \"a\"\n", "fit_fcn", "a",
         nullptr, PROFILE_DELETE, "//fit_fcn \"b\"\n//def_str \"a\"\n"},
        {"delete without a value keeps all", "//fit_fcn \"a\"\n", "fit_fcn", nullptr, nullptr, PROFILE_DELETE,
         "//fit_fcn \"a\"\n"},
        {"long lines stay whole", "//fit_fcn \"" + long_value + "\"\n//fit_fcn \"x\"\n", "fit_fcn", "x", nullptr,
         PROFILE_DELETE, "//fit_fcn \"" + long_value + "\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(profile);
        // "-" leaves the profile missing, whereas "" creates an empty one.
        if (c.before != "-") std::ofstream(profile, std::ios::binary) << c.before;
        // True is expected even where a delete finds nothing to remove.
        EXPECT_TRUE(profile_update_entry(c.keyword, c.first, c.second, c.mode));
        EXPECT_EQ(read_all(profile), c.after);
        // The backup beside the profile holds what was there before.
        EXPECT_EQ(read_all(dotted + "/profile.bak"), c.before == "-" ? "\n" : c.before);
    }
    EXPECT_FALSE(std::filesystem::exists(root + "/my.bak"));
    // The rewrite leaves no temporary file behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dotted)) files += e.is_regular_file();
    // The profile and its backup, both reused by every case.
    EXPECT_EQ(files, 2);
}

TEST_F(ProfileTest, AProfileThatCannotBeWrittenStaysAsItWas) {
    app_profile_path = root + "/missing folder/profile.qm";
    EXPECT_FALSE(profile_update_entry("fit_fcn", "a+b*x", nullptr, PROFILE_ADD));
    EXPECT_FALSE(std::filesystem::exists(root + "/missing folder"));
    EXPECT_EQ(profile_backup_path("/a.b/c/profile.qm"), "/a.b/c/profile.bak");
    EXPECT_EQ(profile_backup_path("/a.b/c/profile"), "/a.b/c/profile.bak");
    // A leading dot starts the name and is no extension, so ".bak" is appended instead of
    // replacing it.
    EXPECT_EQ(profile_backup_path("/a.b/c/.profile"), "/a.b/c/.profile.bak");
}

TEST_F(ProfileTest, StartUpAppliesItAndStoredEquationsAreWrittenBack) {
    setenv("QUILMERA_SETUP", dotted.c_str(), 1);
    std::ofstream(profile, std::ios::binary) << "//xform_fcn \"y=x*2\"\n//v41\n";
    on_idle = [&] {
        EXPECT_EQ(app_profile_path, dotted + "/profile.qm");
        ASSERT_NE(cmd_xform_equations[0], nullptr);
        EXPECT_STREQ(cmd_xform_equations[0], "y=x*2");
        EXPECT_EQ(app_compat_v41, 1);
        // The transform prompt: type an equation, add it, delete the stored one, cancel.
        int pass = 0;
        // The hook is a plain function pointer, so the lambda captures nothing and reaches the
        // counter through ctx. It serves two dialogs, told apart by the answer field, and is
        // entered again for the question while the prompt's own call is still waiting in the
        // delete command.
        win_set_dialog_hook(
            [](HWND dlg, void* ctx) {
                int& pass = *static_cast<int*>(ctx);
                if (!GetDlgItem(dlg, ASK_ID_ANSWER)) {  // the "Delete equation?" question
                    ++pass;
                    PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
                    return;
                }
                EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, ASK_ID_ADD)));
                SetDlgItemText(dlg, ASK_ID_ANSWER, "y=sin(x)");
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(ASK_ID_ADD, BN_CLICKED), 0);
                EXPECT_EQ(SendDlgItemMessage(dlg, ASK_ID_LIST, LB_GETCOUNT, 0, 0), 3);  // "v", "y=x*2", "y=sin(x)"
                SetDlgItemText(dlg, ASK_ID_ANSWER, "y=x*2");
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(ASK_ID_DELETE, BN_CLICKED), 0);
                PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            },
            &pass);
        static const char* const choices[] = {"v|x ", " |cancel", nullptr};
        char answer[300] = "";
        ask_run("Transform:", nullptr, answer, 299, choices, ASK_VALUE_XFORM, ASK_KIND_DIALOG);
        // The hook's context points at pass, a local of this callback, so the hook comes off
        // before that goes out of scope.
        win_set_dialog_hook(nullptr, nullptr);
        EXPECT_EQ(pass, 1);
        // Deleting the first equation moves the added one up to index 0, with the prompt's closing
        // entry right behind it.
        EXPECT_STREQ(cmd_xform_equations[0], "y=sin(x)");
        EXPECT_STREQ(cmd_xform_equations[1], " |cancel");
        PostQuitMessage(0);
    };
    run({});
    EXPECT_EQ(read_all(profile), "//xform_fcn   \"y=sin(x)\"  \n//v41\n");
    // Add and delete were two separate writes, so the backup shows the state between them, with
    // both equations. Cancelling the prompt takes neither back.
    EXPECT_EQ(read_all(dotted + "/profile.bak"), "//xform_fcn \"y=x*2\"\n//xform_fcn   \"y=sin(x)\"  \n//v41\n");
    EXPECT_FALSE(std::filesystem::exists(root + "/my.bak"));
}

}  // namespace
