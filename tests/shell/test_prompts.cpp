// Message boxes and prompts: answers from a command file, prompt dialogs answered through the
// dialog hook, popup prompts through the menu hook, the suppression rules, busy boxes and the
// nesting limit.
#include "tests/platform_win/fixture.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/kernel/device.h"
#include "plot/kernel/display_list.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/render/label_markup.h"
#include "plot/resources/prompt_dialogs.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/prompts.h"
#include "plot/shell/startup.h"

using ::testing::HasSubstr;

namespace {

// What the test's dialog and menu hooks do with the next box or menu.
std::function<void(HWND)> g_on_dialog;
std::function<void(HMENU, HWND)> g_on_menu;
// Ids of the WM_COMMAND messages main_proc received, in order of arrival. SetUp empties it, so a
// test can compare the whole vector.
std::vector<int> g_commands;

// Stays registered for the whole test and forwards to whatever g_on_dialog holds at that moment,
// so a test changes its behaviour by assigning a new function. With an empty function the box is
// left untouched.
void dialog_hook(HWND dlg, void*) {
    if (g_on_dialog) g_on_dialog(dlg);
}
// Same forwarding for popups. The owner window is passed on because the tests post their
// keystrokes to it.
void menu_hook(HMENU m, HWND owner, void*) {
    if (g_on_menu) g_on_menu(m, owner);
}

// The main window's share of the prompt engine: popup keys, item sizes and drawing.
LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    // The low word of wParam is the typed character. The engine's return value goes straight back
    // to Windows, since the result of WM_MENUCHAR tells the menu whether to ignore the key, close
    // or execute an item.
    case WM_MENUCHAR: return ask_popup_key(LOWORD(wp));
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        // Owner-drawn items have no size of their own, so the menu asks before it is shown. The
        // width comes from the prompt engine and the height is fixed at 16 pixels.
        mi->itemWidth = UINT(ask_list_width);
        mi->itemHeight = 16;
        return TRUE;
    }
    case WM_DRAWITEM: ask_draw_choice_item(reinterpret_cast<DRAWITEMSTRUCT*>(lp), h, 0); return TRUE;
    case WM_COMMAND: g_commands.push_back(LOWORD(wp)); return 0;
    default: return DefWindowProc(h, m, wp, lp);
    }
}

// Joins the texts of the direct child windows, with a bar after each one, even an empty one, so
// that a substring search cannot match across two controls. Each text is cut at 255 characters by
// the buffer.
std::string dialog_texts(HWND dlg) {
    std::string all;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char t[256];
        GetWindowText(c, t, sizeof t);
        all += t;
        all += '|';
    }
    return all;
}

// Tells a prompt dialog from a message box by its answer field. Hooks need this because one prompt
// can open a message box over itself, and both arrive at the same hook.
bool is_prompt(HWND dlg) { return GetDlgItem(dlg, ASK_ID_ANSWER) != nullptr; }

// SendMessage returns after the click has been handled, including any box the click opened, so the
// caller can look at the outcome on the next line.
void press(HWND dlg, int id) { SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// Looks for the text inside single trace lines, going through ages 0 to TRACE_LINES - 1. Any line
// still held can match, so a test expecting a text to be absent has to call trace_reset first, as
// SuppressionRules does.
bool traced(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)).find(text) != std::string::npos) return true;
    return false;
}

// Fixture for the prompt tests: it puts the application's globals into the state in which boxes
// are shown, creates a main window served by main_proc, and installs both hooks. Command files are
// opened with command_file and closed with end_command_file, which also undoes the file depth.
class PromptTest : public WinTest {
protected:
    HWND main = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        // This combination is the "plain" row of SuppressionRules: with a file depth of 0 as well,
        // messages open real boxes. A test that wants another state changes these after SetUp.
        app_started = 1;
        app_show_window = 1;
        app_messages_on = 1;
        remote_running = 0;
        g_on_dialog = nullptr;
        g_on_menu = nullptr;
        g_commands.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = main_proc;
        wc.lpszClassName = "qmwtest";
        RegisterClass(&wc);
        main = CreateWindowEx(0, "qmwtest", "Quilmera", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 480,
                              nullptr, nullptr, nullptr, nullptr);
        // Makes this window the application's main window, so that the popup messages of the
        // engine arrive in main_proc.
        app_main_window = main;
        SetFocus(main);
        win_set_dialog_hook(dialog_hook, nullptr);
        win_set_menu_hook(menu_hook, nullptr);
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        win_set_menu_hook(nullptr, nullptr);
        // The functions capture locals of the test body by reference, and those are gone by now.
        // They are dropped, and the hooks removed, before the base class takes its windows down.
        g_on_dialog = nullptr;
        g_on_menu = nullptr;
        // Covers a test that left early on a failed ASSERT, before its end_command_file: the
        // reader must not keep the file as its input for the next test.
        if (rd_state.input) rd_switch_input(nullptr);
        WinTest::TearDown();
    }
    // Makes the reader read `text` as the command file being run.
    FILE* command_file(const char* text) {
        FILE* f = std::tmpfile();
        std::fputs(text, f);
        // The stream was just written; the position has to go back to the start before the reader
        // can read from it.
        std::rewind(f);
        rd_switch_input(f);
        // A nonzero depth is what makes the message functions treat the run as a command file;
        // switching the reader's input alone does not express that.
        cmd_file_depth = 1;
        files.push_back(f);
        return f;
    }
    // Detaches the reader before the files are closed, so that it does not hold a closed stream.
    // All files opened since the last call are closed, not just the latest.
    void end_command_file() {
        rd_switch_input(nullptr);
        cmd_file_depth = 0;
        for (FILE* f : files) std::fclose(f);
        files.clear();
    }
    std::vector<FILE*> files;
};

// ---- unattended answers ----

TEST_F(PromptTest, CommandFileTokensAnswerPromptsInTurn) {
    // One line with three tokens for three prompts. The quotes group two words into one token and
    // are not part of the answer.
    command_file("alpha \"two words\" 12\n");
    char a[32] = "default";
    // The length passed is the number of characters without the terminator, hence 31 for an array
    // of 32.
    EXPECT_EQ(ask_string("name:", a, 31), 1);
    EXPECT_STREQ(a, "alpha");
    EXPECT_EQ(ask_string("name:", a, 31), 1);
    EXPECT_STREQ(a, "two words");
    static const char* const choices[] = {"10|ten", "12|twelve", " |cancel", nullptr};
    // The token is matched against the key before the bar, so "12" selects "12|twelve" and the key
    // is returned, not the label.
    EXPECT_EQ(ask_choice("which:", a, 31, choices, ASK_KIND_POPUP), 1);
    EXPECT_STREQ(a, "12");
    char yn[4];
    end_command_file();
    command_file("Y\n");
    // The file says "Y" and the answer is "y": a letter from the file is folded to lower case.
    msg_yes_no_cancel("Delete graph?", yn, 0);
    EXPECT_STREQ(yn, "y");
    EXPECT_EQ(ask_cancelled, 0);
    end_command_file();
}

TEST_F(PromptTest, CommandFileAnswerLongerThanAllowedIsCut) {
    command_file("abcdefghij\n");
    char a[8] = "";
    // The limit of 4 is below the array's 8 bytes, so it is the argument that cuts "abcdefghij" to
    // "abcd", and the terminator goes into a fifth byte.
    ask_string("short:", a, 4);
    EXPECT_STREQ(a, "abcd");
    end_command_file();
}

TEST_F(PromptTest, CommandFileSpinnerValues) {
    // Each row is one token offered to a spinner with initial value 5 and range 0 to 10. With
    // ASK_SPIN_INTEGER the fraction is dropped, not rounded: 7.8 gives 7.
    struct Case {
        const char* token;
        int32_t flags;
        const char* answer;
        bool range_error;
    } cases[] = {
        {"7", 0, "7", false},
        {"50", 0, "", true},                           // out of range: no answer, the file goes on
        {"-1", 0, "", true},
        {"5", 0, "", false},                           // the initial value reads as no answer
        {"5", ASK_SPIN_KEEP_INITIAL, "5", false},
        {"7.8", ASK_SPIN_INTEGER, "7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        std::string text = std::string(c.token) + " next\n";
        command_file(text.c_str());
        // Set anew before each prompt, since the flags differ by row.
        ask_set_spinner(1, 5.0f, 1.0f, 0.0f, 10.0f, 0, c.flags);
        char a[16] = "x";
        // The return value is 1 even when the number was refused or equals the initial value. A
        // caller has to look at the answer, and at ask_value_error, to tell these cases from a
        // real entry.
        EXPECT_EQ(ask_string("count:", a, 15), 1);
        EXPECT_STREQ(a, c.answer);
        EXPECT_EQ(ask_value_error, c.range_error ? 1 : 0);
        ask_string("rest:", a, 15);
        EXPECT_STREQ(a, "next");  // the next prompt takes the next token
        end_command_file();
    }
}

TEST_F(PromptTest, EndOfCommandFileEndsPromptsCancelled) {
    // Every kind of prompt, with the file at its end, is over at once and cancelled; the
    // second file is cut off in its last line.
    const int codes[] = {0, ASK_VALUE_FILE, ASK_VALUE_FILE_SAVE, ASK_VALUE_COLUMNS};
    // With and without a newline after the last word, because the reader meets the end of the file
    // at a different point in the two cases.
    for (const char* file : {"last\n", "last"}) {
        for (int code : codes) {
            SCOPED_TRACE(::testing::Message() << code << " " << file);
            command_file(file);
            char a[16] = "";
            EXPECT_EQ(ask_run("first:", nullptr, a, 15, nullptr, code, ASK_KIND_DIALOG), 1);
            EXPECT_STREQ(a, "last");
            rd_state.at_eol = 0;  // as a caller going on with the next line
            // Asked three times to show that the end of the file is a lasting state: each further
            // prompt is cancelled too, so a caller looping over prompts can leave on
            // ask_cancelled.
            for (int i = 0; i < 3; ++i) {
                // A recognisable old value, so that the empty string below proves the prompt
                // cleared the buffer.
                std::strcpy(a, "stale");
                EXPECT_EQ(ask_run("more:", nullptr, a, 15, nullptr, code, ASK_KIND_DIALOG), 0);
                EXPECT_EQ(ask_cancelled, 1);
                EXPECT_STREQ(a, "");
            }
            char yn[4] = "";
            msg_yes_no_cancel("Overwrite?", yn, 0);
            EXPECT_EQ(ask_cancelled, 1);
            end_command_file();
        }
    }
}

TEST_F(PromptTest, QueuedWordsAnswerWithoutACommandFile) {
    // The list ends with a null pointer. The first word answers the key choice and the second the
    // text prompt, through the same queue.
    const char* words[] = {"b", "alpha", nullptr};
    rd_set_word_list(words);
    static const char* const choices[] = {"a|first", "b|second", nullptr};
    EXPECT_EQ(ask_key_choice(choices, nullptr), 'b');
    char a[16] = "";
    ask_string("name:", a, 15);
    EXPECT_STREQ(a, "alpha");
    EXPECT_EQ(ask_string("name:", a, 15), 0);  // the words are used up
    EXPECT_EQ(ask_cancelled, 1);
    // Releases the queue, which was set up outside the fixture's command file handling and is not
    // undone by TearDown.
    sz_free_word_list();
}

TEST_F(PromptTest, NoMemoryForTheLevelGivesNoAnswer) {
    command_file("word\n");
    char a[16] = "default";
    // Armed after the command file is in place, so that it hits the allocation made by the prompt.
    // The file does offer "word", yet the outcome must be that of a cancelled prompt, with the
    // default cleared.
    mem_test_fail_at(1);
    EXPECT_EQ(ask_string("name:", a, 15), 0);
    mem_test_fail_at(0);
    EXPECT_EQ(ask_cancelled, 1);
    EXPECT_STREQ(a, "");
    end_command_file();
}

// ---- dialogs ----

TEST_F(PromptTest, DialogOkAndCancel) {
    g_on_dialog = [](HWND dlg) {
        // A failed ASSERT returns from this lambda, not from the test, which is also why the hook
        // functions return void.
        ASSERT_TRUE(is_prompt(dlg));
        char prompt[64];
        GetDlgItemText(dlg, ASK_ID_PROMPT, prompt, sizeof prompt);
        EXPECT_STREQ(prompt, "name:");
        char shown[64];
        GetDlgItemText(dlg, ASK_ID_ANSWER, shown, sizeof shown);
        EXPECT_STREQ(shown, "old");  // the default answer is offered
        SetDlgItemText(dlg, ASK_ID_ANSWER, "new text");
        press(dlg, IDOK);
    };
    char a[32] = "old";
    EXPECT_EQ(ask_string("name:", a, 31), 1);
    EXPECT_STREQ(a, "new text");
    // The level taken by the prompt has been given back once it returns.
    EXPECT_EQ(ask_depth, 0);

    g_on_dialog = [](HWND dlg) { press(dlg, IDCANCEL); };
    // The first prompt replaced the text, so the default is restored. After Cancel the buffer
    // comes back empty and does not keep "old".
    std::strcpy(a, "old");
    EXPECT_EQ(ask_string("name:", a, 31), 0);
    EXPECT_EQ(ask_cancelled, 1);
    EXPECT_STREQ(a, "");
}

TEST_F(PromptTest, OutOfRangeNumberKeepsTheDialogOpenWithTwoMessages) {
    std::vector<std::string> boxes;
    bool reopened_checked = false;
    g_on_dialog = [&](HWND dlg) {
        // This hook runs a second time, nested inside the first press(dlg, IDOK) below, when 50 is
        // refused and the message box opens. Closing the box lets that press return.
        if (!is_prompt(dlg)) {  // the range message
            boxes.push_back(dialog_texts(dlg));
            press(dlg, IDOK);
            return;
        }
        char shown[16];
        GetDlgItemText(dlg, ASK_ID_ANSWER, shown, sizeof shown);
        EXPECT_STREQ(shown, "5");  // the spinner's initial value
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(dlg, ASK_ID_SPIN_UP)));
        SetDlgItemText(dlg, ASK_ID_ANSWER, "50");
        press(dlg, IDOK);
        // Checked between the two presses: the refused number must have left the same dialog open
        // for another try.
        reopened_checked = IsWindow(dlg) && IsWindowVisible(dlg);
        SetDlgItemText(dlg, ASK_ID_ANSWER, "7");
        press(dlg, IDOK);
    };
    ask_set_spinner(1, 5.0f, 1.0f, 0.0f, 10.0f, 0, 0);
    char a[16] = "";
    EXPECT_EQ(ask_string("count:", a, 15), 1);
    EXPECT_STREQ(a, "7");
    EXPECT_TRUE(reopened_checked);
    // Both message lines are expected in a single box, so one entry holds the two texts.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0], HasSubstr("Value out of range."));
    EXPECT_THAT(boxes[0], HasSubstr("Use a number between 0 & 10."));
    // The flag stays set although 7 was accepted in the end: it records that a value was refused
    // during the prompt.
    EXPECT_EQ(ask_value_error, 1);
}

TEST_F(PromptTest, SpinnerButtonsStepAndDoubleTheirStep) {
    std::vector<std::string> seen_values;
    g_on_dialog = [&](HWND dlg) {
        for (int i = 0; i < 4; ++i) {
            // Sent, not posted, so the new value is already in the answer field when it is read
            // below.
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(ASK_ID_SPIN_UP, BN_CLICKED), 0);
            char t[16];
            GetDlgItemText(dlg, ASK_ID_ANSWER, t, sizeof t);
            seen_values.push_back(t);
        }
        // The step has doubled again, to 4, after the two presses at 2, and turning round does not
        // reset it: 6 - 4 = 2.
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(ASK_ID_SPIN_DOWN, BN_CLICKED), 0);
        press(dlg, IDOK);
    };
    // Starts at 1 with a step of 1 in the range 0 to 6. The upward presses give 1 + 1 = 2, 2 + 1 =
    // 3, 3 + 2 = 5, and 5 + 2 = 7, which is held at 6.
    ask_set_spinner(1, 1.0f, 1.0f, 0.0f, 6.0f, 1, 0);
    char a[16] = "";
    ask_string("count:", a, 15);
    // steps of 1, 1, then doubled to 2 after the repeat limit, then clamped to the maximum
    EXPECT_EQ(seen_values, (std::vector<std::string>{"2", "3", "5", "6"}));
    EXPECT_STREQ(a, "2");  // 6 - 2 x 2
}

TEST_F(PromptTest, ChoiceDialogListsEntriesAndTakesTheDoubleClickedKey) {
    bool cancel_shown = false;
    int count = -1;
    g_on_dialog = [&](HWND dlg) {
        HWND list = GetDlgItem(dlg, ASK_ID_LIST);
        count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        cancel_shown = IsWindowVisible(GetDlgItem(dlg, IDCANCEL));
        // The list is sized by its items and the dialog holds it.
        RECT client, lr;
        GetClientRect(dlg, &client);
        GetWindowRect(list, &lr);
        // GetWindowRect gives screen coordinates, so the list's lower right corner is converted
        // before it is compared with the dialog's client area.
        POINT bottom{lr.right, lr.bottom};
        ScreenToClient(dlg, &bottom);
        // Two visible entries of 16 pixels plus 4 make 36. The cancel entry adds no height because
        // it is not in the list.
        EXPECT_EQ(lr.bottom - lr.top, 2 * 16 + 4);
        EXPECT_LE(bottom.y, client.bottom);
        EXPECT_LE(bottom.x, client.right);
        win_render(dlg);  // the owner-drawn items are drawn as a display would
        win_inject_pick(list, 1, true);
        win_pump_toolkit();
        // The double click should have ended the dialog already. If it did not, OK closes it, so
        // that the test fails on its expectations and does not hang in the open dialog.
        if (IsWindow(dlg) && IsWindowVisible(dlg)) press(dlg, IDOK);
    };
    static const char* const with_cancel[] = {"h|Hamming", "n|None", " |cancel", nullptr};
    char a[16] = "";
    EXPECT_EQ(ask_choice("window:", a, 15, with_cancel, ASK_KIND_DIALOG), 1);
    EXPECT_STREQ(a, "n");
    EXPECT_EQ(count, 2);  // the cancel entry is not shown
    EXPECT_TRUE(cancel_shown);

    static const char* const without_cancel[] = {"h|Hamming", "n|None", nullptr};
    // The same hook runs again on this list, so its size checks hold here too; without a "
    // |cancel" entry the Cancel button must be hidden.
    ask_choice("window:", a, 15, without_cancel, ASK_KIND_DIALOG);
    EXPECT_FALSE(cancel_shown);
}

TEST_F(PromptTest, ListPageStartsEmptyAndTakesThePickedKey) {
    std::string shown_answer = "unset";
    g_on_dialog = [&](HWND dlg) {
        char t[16];
        GetDlgItemText(dlg, ASK_ID_ANSWER, t, sizeof t);
        shown_answer = t;
        HWND page = GetDlgItem(dlg, ASK_ID_PAGE);
        EXPECT_EQ(SendMessage(page, LB_GETCOUNT, 0, 0), 3);
        // The ordinary list exists in this dialog but is hidden. The style bit is tested because
        // it belongs to the control itself, whereas IsWindowVisible also depends on the parent
        // windows.
        EXPECT_FALSE(GetWindowLong(GetDlgItem(dlg, ASK_ID_LIST), GWL_STYLE) & WS_VISIBLE);
        // Indices count from 0, so 2 is "3|three". The double click ends the dialog without OK.
        win_inject_pick(page, 2, true);
        win_pump_toolkit();
    };
    static const char* const choices[] = {"1|one", "2|two", "3|three", nullptr};
    // "2" is a valid key, yet the answer field must start empty: a list page does not offer the
    // incoming text as a default.
    char a[8] = "2";
    EXPECT_EQ(ask_choice("number:", a, 7, choices, ASK_KIND_LIST), 1);
    EXPECT_EQ(shown_answer, "");
    EXPECT_STREQ(a, "3");
}

TEST_F(PromptTest, InGraphTextLeftUnchangedCountsAsCancelled) {
    // OK without an edit. The function compares the result with the old text and reports 0, so
    // callers can skip a needless change.
    g_on_dialog = [](HWND dlg) { press(dlg, IDOK); };
    char text[32] = "Title";
    EXPECT_EQ(ask_text_in_graph("Graph title", text, 31, 16, 0, 2), 0);
    EXPECT_EQ(ask_cancelled, 1);
    g_on_dialog = [](HWND dlg) {
        SetDlgItemText(dlg, ASK_ID_ANSWER, "New title");
        press(dlg, IDOK);
    };
    EXPECT_EQ(ask_text_in_graph("Graph title", text, 31, 16, 0, 2), 1);
    EXPECT_STREQ(text, "New title");
    command_file("x^2\n");
    EXPECT_EQ(ask_text_in_graph("Graph title", text, 31, 16, 0, 2), 1);
    char normalised[32] = "x^2";
    // The expected text is produced by the normaliser itself, so the test keeps holding if the
    // normal form of "x^2" changes.
    markup_prepare(normalised, sizeof normalised);
    EXPECT_STREQ(text, normalised);  // a text from the file is normalised as markup
    end_command_file();
}

TEST_F(PromptTest, YesNoDialogTakesOnlyYNOrBlank) {
    std::string after_bad;
    g_on_dialog = [&](HWND dlg) {
        HWND edit = GetDlgItem(dlg, ASK_ID_ANSWER);
        EXPECT_EQ(GetDlgItem(dlg, ASK_ID_LIST), nullptr);  // the template without a list
        // The edit field gets the focus first because the injected characters are meant as typing,
        // handled when the queue is pumped.
        SetFocus(edit);
        win_inject_text(edit, "q");
        win_pump_toolkit();
        char t[8];
        GetWindowText(edit, t, sizeof t);
        after_bad = t;
        // No OK is pressed after this: an accepted letter completes the prompt by itself, while
        // the "q" before it left the field empty.
        win_inject_text(edit, "n");
        win_pump_toolkit();
    };
    char a[4] = "";
    // Calling ask_run directly with the yes/no list gives the prompt dialog with an answer field.
    // ask_choice with the same list opens a message box instead, as the next test shows.
    EXPECT_EQ(ask_run("sure?", nullptr, a, 3, ask_yes_no, 0, ASK_KIND_DIALOG), 1);
    EXPECT_EQ(after_bad, "");
    EXPECT_STREQ(a, "n");
}

TEST_F(PromptTest, YesNoChoiceIsTheYesNoCancelBox) {
    int box_type_buttons = 0;
    g_on_dialog = [&](HWND dlg) {
        EXPECT_FALSE(is_prompt(dlg));
        // Counts the buttons present, so 3 means Yes, No and Cancel are all there.
        box_type_buttons = (GetDlgItem(dlg, IDYES) != nullptr) + (GetDlgItem(dlg, IDNO) != nullptr) +
                           (GetDlgItem(dlg, IDCANCEL) != nullptr);
        press(dlg, IDYES);
    };
    char a[4] = "";
    EXPECT_EQ(ask_choice("Delete graph?", a, 3, ask_yes_no, ASK_KIND_DIALOG), 1);
    EXPECT_STREQ(a, "y");
    EXPECT_EQ(box_type_buttons, 3);
    g_on_dialog = [](HWND dlg) { press(dlg, IDCANCEL); };
    EXPECT_EQ(ask_choice("Delete graph?", a, 3, ask_yes_no, ASK_KIND_DIALOG), 0);
    EXPECT_STREQ(a, "");
    EXPECT_EQ(ask_cancelled, 1);
}

TEST_F(PromptTest, FifthNestedPromptIsRefused) {
    int opened = 0, refused_result = -1, refused_cancelled = -1;
    std::string refused_answer;
    g_on_dialog = [&](HWND dlg) {
        ASSERT_TRUE(is_prompt(dlg));
        ++opened;
        char a[16] = "keep";
        // Each open prompt calls this hook, which opens the next one until ASK_LEVELS prompts are
        // on the stack. The deepest then asks once more, and that call must return without opening
        // a dialog, which the count in opened confirms.
        if (ask_depth < ASK_LEVELS) {
            ask_string("inner:", a, 15);
        } else {
            refused_result = ask_string("fifth:", a, 15);
            // Copied at once, because the outer prompts still have to finish and set ask_cancelled
            // to their own outcome.
            refused_cancelled = ask_cancelled;
            refused_answer = a;
        }
        // Reached innermost first, so the levels are closed in the reverse order of their opening.
        press(dlg, IDOK);
    };
    char a[16] = "outer";
    EXPECT_EQ(ask_string("outer:", a, 15), 1);
    EXPECT_EQ(opened, ASK_LEVELS);
    EXPECT_EQ(refused_result, 0);
    EXPECT_EQ(refused_cancelled, 1);
    EXPECT_EQ(refused_answer, "");
    EXPECT_TRUE(traced("prompt refused"));
    EXPECT_EQ(ask_depth, 0);
    // Besides the depth, the record of each level must be gone, or a later prompt would find a
    // stale one.
    for (int d = 0; d < ASK_LEVELS; ++d) EXPECT_EQ(ask_level(d), nullptr);
}

// ---- popup menus ----

// Types the characters into the next popup menu.
void type_into_menu(const std::string& keys) {
    // The keys are captured by value because the function runs when the menu opens, after
    // type_into_menu has returned.
    g_on_menu = [keys](HMENU, HWND owner) {
        for (char c : keys) {
            // Esc goes in as a key press and the rest as characters. They are posted so that they
            // wait in the queue until the menu's own message loop reads them.
            if (c == '\x1b') PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
            else PostMessage(owner, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
        }
    };
}

TEST_F(PromptTest, PopupKeysAnswerThroughMenuChar) {
    // Two keys share the first letter "a", so that letter alone decides nothing: after "a" then
    // "c" the last two characters are "ac" and pick the fourth entry.
    static const char* const choices[] = {"h|Hamming", "b|Blackman", "ab|two keys", "ac|two more", nullptr};
    struct Case {
        const char* keys;
        const char* answer;
        bool cancelled;
    } cases[] = {
        {"b", "b", false},
        {"H", "h", false},
        {"ac", "ac", false},   // two-character keys match the last two typed
        {"q\x1b", "", true},   // an unknown key is ignored; Esc cancels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        type_into_menu(c.keys);
        char a[8] = "x";
        ask_choice("", a, 7, choices, ASK_KIND_POPUP);
        EXPECT_STREQ(a, c.answer);
        EXPECT_EQ(ask_cancelled, c.cancelled ? 1 : 0);
    }
}

TEST_F(PromptTest, PopupShowsPromptItemChecksAndHidesTheCancelEntry) {
    std::vector<UINT> ids;
    std::vector<bool> checked;
    g_on_menu = [&](HMENU m, HWND owner) {
        for (int i = 0; i < GetMenuItemCount(m); ++i) {
            // A separator reports id 0. The choices are numbered by their place in the array,
            // counting the blank entry: "a" is 945 + 0, "b" 945 + 1, the separator uses up 947,
            // and "c" is 945 + 3 = 948.
            ids.push_back(GetMenuItemID(m, i));
            checked.push_back(GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED);
        }
        PostMessage(owner, WM_CHAR, ' ', 1);  // the blank key of the cancel entry
    };
    // The "@" in the first entry asks for a check mark, the empty string makes a separator, and
    // the blank key stays usable although its entry is hidden.
    static const char* const choices[] = {"a|alpha@ (on)", "b|beta", "", "c|gamma", " |cancel", nullptr};
    char a[8] = "x";
    EXPECT_EQ(ask_choice("pick:", a, 7, choices, ASK_KIND_POPUP), 0);
    EXPECT_EQ(ask_cancelled, 1);
    // the prompt item, a separator, three choices around a separator; no cancel entry
    EXPECT_EQ(ids, (std::vector<UINT>{ASK_POPUP_PROMPT, 0, 945, 946, 0, 948}));
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false, false, false}));
}

TEST_F(PromptTest, KeyChoiceTakesCheckFlagsAndResetsThePosition) {
    std::vector<bool> checked;
    g_on_menu = [&](HMENU m, HWND owner) {
        for (int i = 0; i < GetMenuItemCount(m); ++i)
            checked.push_back(GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED);
        PostMessage(owner, WM_CHAR, 'Y', 1);
    };
    static const char* const axes[] = {"x|X error bars", "y|Y error bars", " |cancel", nullptr};
    // Set to a nonzero value so that the reset to 0 after the call can be seen.
    ask_popup_pos = 1;
    // One flag character per entry: "0" leaves x unchecked and "1" checks y. The typed "Y" comes
    // back as the lower-case key.
    EXPECT_EQ(ask_key_choice(axes, "01"), 'y');
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    EXPECT_EQ(ask_popup_pos, 0);
}

TEST_F(PromptTest, PopupCommandsReachTheMainWindow) {
    type_into_menu("b");
    static const char* const choices[] = {"a|alpha", "b|beta", nullptr};
    char a[8] = "";
    ask_choice("pick:", a, 7, choices, ASK_KIND_POPUP);
    EXPECT_STREQ(a, "b");
    EXPECT_EQ(app_popup_answer, 946);
    // Exactly one command must arrive: 946 is the second entry, 945 + 1, the same id that is left
    // in app_popup_answer.
    EXPECT_EQ(g_commands, (std::vector<int>{946}));
}

TEST_F(PromptTest, ErrorBarToggleAsksForTheAxis) {
    // The defaults are globals that outlive the test, so they are saved here and put back at the
    // end.
    const uint8_t x = cstyle_default_x_errors, y = cstyle_default_y_errors;
    cstyle_default_x_errors = cstyle_default_y_errors = 0;
    // "y" answers the question for the axis and "on" gives the new state.
    command_file("y on\n");
    cstyle_toggle_error_bars();
    EXPECT_EQ(cstyle_default_y_errors, 1);
    EXPECT_EQ(cstyle_default_x_errors, 0);
    end_command_file();

    std::vector<bool> checked;
    g_on_menu = [&](HMENU m, HWND owner) {
        for (int i = 0; i < GetMenuItemCount(m); ++i)
            checked.push_back(GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_CHECKED);
        PostMessage(owner, WM_CHAR, 'x', 1);
    };
    // With no command file the question becomes a popup. y was switched on above and x is still
    // off, hence the check on the second entry; choosing x turns it on.
    cstyle_toggle_error_bars();  // the choices show the axes' states
    EXPECT_EQ(checked, (std::vector<bool>{false, true}));
    EXPECT_EQ(cstyle_default_x_errors, 1);
    cstyle_default_x_errors = x;
    cstyle_default_y_errors = y;
}

// ---- suppression ----

TEST_F(PromptTest, SuppressionRules) {
    // The first five values are the state, the last three the expected effect. Forcing lifts the
    // command file rule but not messages being off: depth 1 with force 1 shows a box, and the same
    // with messages off gives just a trace line. A hidden window also sends the text to stderr.
    struct Row {
        const char* name;
        uint8_t file_depth, force, messages_on, remote, shown_window;
        bool box, trace, stderr_line;
    } rows[] = {
        {"plain", 0, 0, 1, 0, 1, true, false, false},
        {"command file", 1, 0, 1, 0, 1, false, true, false},
        {"command file, forced", 1, 1, 1, 0, 1, true, false, false},
        {"messages off", 0, 0, 0, 0, 1, false, true, false},
        {"messages off, forced", 1, 1, 0, 0, 1, false, true, false},
        {"remote load", 0, 0, 1, 1, 1, false, true, false},
        {"hidden run", 0, 0, 1, 0, 0, false, true, true},
        {"hidden run, command file", 1, 0, 1, 0, 0, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows use the same message text, so a line left by an earlier row would count as a
        // match.
        trace_reset();
        int boxes = 0;
        g_on_dialog = [&](HWND dlg) {
            ++boxes;
            press(dlg, IDOK);
        };
        // Only the depth is set and no file is opened: a message reads no answer, so the reader is
        // not involved.
        cmd_file_depth = r.file_depth;
        msg_force_in_file = r.force;
        app_messages_on = r.messages_on;
        remote_running = r.remote;
        app_show_window = r.shown_window;
        ::testing::internal::CaptureStderr();
        const int answer = msg_box("Curve not found.");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(boxes, r.box ? 1 : 0);
        // A suppressed box returns 0, which differs from IDOK, so a caller can tell that nobody
        // pressed a button.
        EXPECT_EQ(answer, r.box ? IDOK : 0);
        EXPECT_EQ(traced("Curve not found."), r.trace);
        EXPECT_EQ(err.find("Curve not found.") != std::string::npos, r.stderr_line);
    }
    // SetUp does not reset the file depth or the force flag, so a value left here would reach the
    // tests that follow.
    cmd_file_depth = 0;
    msg_force_in_file = 0;
    app_messages_on = 1;
    remote_running = 0;
    app_show_window = 1;
}

TEST_F(PromptTest, HiddenRunQuestionsAndPromptsWaitForNobody) {
    app_show_window = 0;
    g_on_dialog = [](HWND) { ADD_FAILURE() << "a box was shown in a hidden run"; };
    ::testing::internal::CaptureStderr();
    // Questions take the default button of their box, as if Enter were pressed.
    struct Case { UINT style; int result; const char* answer; int cancelled; };
    for (const Case& c : {Case{0, IDYES, "y", 0}, Case{MB_DEFBUTTON2, IDNO, "n", 0},
                          Case{MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL, "", 1}}) {
        char answer[4] = "x";
        // The style's default button decides the result: no flag means Yes, MB_DEFBUTTON2 No, and
        // MB_DEFBUTTON3 Cancel, which also empties the answer and sets ask_cancelled.
        EXPECT_EQ(msg_yes_no_cancel("Delete graph?", answer, int(c.style)), c.result);
        EXPECT_STREQ(answer, c.answer);
        EXPECT_EQ(ask_cancelled, c.cancelled);
    }
    char yn[4] = "x";
    EXPECT_EQ(msg_yes_no_cancel("Save changes?", yn, MB_DEFBUTTON2), IDNO);
    char a[16] = "default";
    // Unlike a prompt at the end of a command file, one in a hidden run succeeds with its default
    // text, and the prompt is written to stderr.
    EXPECT_EQ(ask_string("name:", a, 15), 1);
    msg_lines(2, "first line", "second line");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(yn, "n");
    EXPECT_EQ(ask_cancelled, 0);  // the text prompt kept its default
    EXPECT_STREQ(a, "default");
    EXPECT_THAT(err, HasSubstr("Save changes?"));
    EXPECT_THAT(err, HasSubstr("name:"));
    EXPECT_THAT(err, HasSubstr("first line\nsecond line"));
}

TEST_F(PromptTest, MessageLinesJoinAtMostTwelveLines) {
    std::string text;
    g_on_dialog = [&](HWND dlg) {
        text = dialog_texts(dlg);
        press(dlg, IDOK);
    };
    // Thirteen lines are passed; the twelfth must arrive and the thirteenth be dropped. "l1" is
    // also the start of "l10" to "l12", so the first check includes the line break.
    msg_lines(13, "l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "l10", "l11", "l12", "l13");
    EXPECT_THAT(text, HasSubstr("l1\nl2\n"));
    EXPECT_THAT(text, HasSubstr("l12"));
    EXPECT_THAT(text, ::testing::Not(HasSubstr("l13")));
}

TEST_F(PromptTest, MessageLinesInACommandFileGoToTheStatusLine) {
    // The content does not matter here; the call is made for the file depth it sets, which keeps
    // msg_lines from opening a box.
    command_file("\n");
    g_on_dialog = [](HWND) { ADD_FAILURE() << "a box was shown in a command file"; };
    msg_lines(2, "Value out of range.", "Use a number between 1 & 2.");
    EXPECT_TRUE(traced("Value out of range."));
    EXPECT_TRUE(traced("Use a number between 1 & 2."));
    end_command_file();
}

TEST_F(PromptTest, ChoiceItemsDrawLabelAndCheckMark) {
    std::vector<uint32_t> pixels(200 * 16, 0x00FFFFFF);
    // The device context draws straight into the vector, so the result can be read as numbers. The
    // vector must outlive the context, which is deleted at the end of the test.
    HDC dc = gdi_raster_dc_over(pixels.data(), 200, 16, 200);
    const char* entry = "a|alpha@ (on)";
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_MENU;
    item.itemID = ASK_POPUP_FIRST;
    item.itemAction = ODA_DRAWENTIRE;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 200, 16};
    // The item carries a pointer to the raw entry string; the drawing code finds label and check
    // mark in it.
    item.itemData = reinterpret_cast<ULONG_PTR>(entry);
    ask_draw_choice_item(&item, main, 0);
    // Counts the pixels in columns x0 up to but not including x1 whose low byte is below 0x80. The
    // bitmap starts white, so whatever is counted was drawn.
    auto dark_in = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = x0; x < x1; ++x) n += (pixels[size_t(y * 200 + x)] & 0xFF) < 0x80;
        return n;
    };
    EXPECT_GT(dark_in(0, 17), 0);    // the check mark
    EXPECT_GT(dark_in(17, 80), 0);   // the label
    EXPECT_EQ(dark_in(120, 200), 0); // nothing of the text after the at sign
    DeleteDC(dc);
}

// ---- busy boxes ----

class BusyBoxTest : public PromptTest {
protected:
    // The 640 by 480 background viewport over which the busy boxes appear. Its middle, 320 and
    // 240, is the base of the positions expected below.
    int32_t page = 0;
    void SetUp() override {
        PromptTest::SetUp();
        const int32_t box[4] = {0, 0, 640, 480};
        page = fwe_create_px(box, FWE_KIND_BACKGROUND);
    }
};

TEST_F(BusyBoxTest, GeometryOfOneAndThreeLines) {
    const int32_t before = fwe_current();
    const int32_t one = msg_busy("x");
    ASSERT_GT(one, 0);
    EXPECT_EQ(fwe_current(), before);  // the current viewport is kept
    int32_t r[4];
    fwe_rect(one, r);
    // at least 116 + 40 wide, centred; 45 high with its lower edge 24 below the middle
    EXPECT_EQ(r[2] - r[0], 156);
    EXPECT_EQ((r[0] + r[2]) / 2, 320);
    // The lower edge is at 264, and with the height of 45 the upper edge is at 219.
    EXPECT_EQ(r[3], 240 + 24);
    EXPECT_EQ(r[3] - r[1], 45);
    msg_busy_clear(one, 0);
    EXPECT_FALSE(obj_exists(one));

    const int height = font_select(16, FONT_FACE_SYSTEM);
    const int line = int(height * 1.2);
    const char* lines[] = {"a", "b", "c"};
    const int32_t three = msg_busy_lines(lines, 3);
    fwe_rect(three, r);
    // Two extra lines add 2 * line pixels, 60 percent upwards and 40 percent downwards, each part
    // truncated. With a font height of 16, line is 19 and 38 pixels are shared out: the top moves
    // up 22 to 197 and the bottom down 15 to 279.
    EXPECT_EQ(r[1], 240 + 24 - 45 - int(2 * line * 0.6));
    EXPECT_EQ(r[3], 240 + 24 + int(2 * line * 0.4));
    EXPECT_EQ(r[2] - r[0], 156);
    msg_busy_clear(three, 0);
}

TEST_F(BusyBoxTest, DrawsFramesFillAndCentredLines) {
    const int32_t box = msg_busy("reading file . . .");
    const ViewportRecord* vp = obj_lookup(box);
    int frames = 0, fills = 0, texts = 0;
    // The viewport keeps its drawing as a chain of blocks, each with parallel arrays of operations
    // and colours, so the box can be checked without rendering it.
    for (const DisplayBlock* b = vp->first; b; b = b->next)
        for (int i = 0; i < b->count; ++i) {
            if (b->op[i] == DrawOpcode::FrameRect && b->colour[i] == 22) ++frames;
            if (b->op[i] == DrawOpcode::FillRect && b->colour[i] == 2) ++fills;
            // Text may be stored as runs or as single characters, so both count and the test asks
            // just for more than none.
            if (b->op[i] == DrawOpcode::TextRun || b->op[i] == DrawOpcode::Char) ++texts;
        }
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(fills, 1);
    EXPECT_GT(texts, 0);
    msg_busy_clear(box, 1);
    EXPECT_FALSE(obj_exists(box));
    EXPECT_TRUE(obj_exists(page));
}

TEST_F(BusyBoxTest, MessageLinesInBoxModeZeroBecomeABusyBox) {
    msg_box_mode = 0;
    g_on_dialog = [](HWND) { ADD_FAILURE() << "box mode 0 shows no box"; };
    // In this mode the return value is the id of the busy box's viewport, not a button, and the
    // caller has to clear the box with it.
    const int box = msg_lines(2, "one", "two");
    ASSERT_GT(box, 0);
    EXPECT_TRUE(obj_exists(box));
    msg_busy_clear(box, 0);
}

// ---- choice entries ----

TEST(ChoiceEntries, Parsing) {
    // An entry is "key|label". Without a bar, a single "&" starts the key: "E&xit" gives the key
    // "xit" and the label "Exit". A doubled "&&" is a literal ampersand in the label, and the
    // whole text serves as key. "@" ends the label and sets the check, and "#" or "?" in the label
    // is taken out and reported as sample.
    struct Case {
        const char* entry;
        const char* key;
        const char* label;
        bool checked, separator, cancel;
        char sample;
    } cases[] = {
        {"h|Hamming", "h", "Hamming", false, false, false, 0},
        {"E&xit", "xit", "Exit", false, false, false, 0},
        {"Fish && Chips", "Fish && Chips", "Fish & Chips", false, false, false, 0},
        {"!x|blank key", " ", "blank key", false, false, false, 0},
        {"a|alpha@ on", "a", "alpha", true, false, false, 0},
        {" |cancel", " ", "cancel", false, false, true, 0},
        {"", "", "", false, true, false, 0},
        {" 5| #curve 5", " 5", " curve 5", false, false, false, '#'},
        {"3|?colour", "3", "colour", false, false, false, '?'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ChoiceEntry e;
        ask_parse_entry(c.entry, &e);
        EXPECT_STREQ(e.key, c.key);
        EXPECT_STREQ(e.label, c.label);
        EXPECT_EQ(e.checked, c.checked);
        EXPECT_EQ(e.separator, c.separator);
        // A blank key alone does not decide this: " |cancel" is a cancel entry, while "!x|blank
        // key" yields the same blank key as an ordinary choice.
        EXPECT_EQ(e.cancel, c.cancel);
        EXPECT_EQ(e.sample, c.sample);
    }
}

TEST(ChoiceEntries, BuiltEntriesFitTheirSlots) {
    mem_reset();
    const std::string long_name(120, 'n');
    const char* names[12];
    float values[12];
    for (int i = 0; i < 12; ++i) {
        // Entry 1 gets a name of 120 characters, too long for its slot; its neighbours are short,
        // so an overrun would show in them.
        names[i] = i == 1 ? long_name.c_str() : "width";
        values[i] = float(i) + 0.5f;
    }
    const char* entries[12];
    // With a null block the function allocates one, which the caller frees. Each character of the
    // key string makes one entry, with the formatted value in brackets after the name.
    char* block = ask_build_choice_entries(nullptr, entries, "abcdefghijkl", names, "%g", values);
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(entries[0], "a|width (0.5)");
    EXPECT_EQ(std::strlen(entries[1]), size_t(ASK_ENTRY_SIZE - 1));  // cut to its slot
    // The slots have a fixed size, so entry i starts at i * ASK_ENTRY_SIZE, and the pointers are
    // valid as long as the block is.
    EXPECT_EQ(entries[1], block + ASK_ENTRY_SIZE);
    EXPECT_STREQ(entries[10], "k|width (10.5)");
    // Twelve keys are offered but the last place of the array is needed for the null that ends the
    // list.
    EXPECT_EQ(entries[11], nullptr);  // at most eleven entries
    mem_free(block);

    char own[ASK_ENTRY_BLOCK];
    // A block supplied by the caller is used and returned as it is, with nothing to free. Without
    // format and values the brackets are left out, and two keys put the ending null at index 2.
    EXPECT_EQ(ask_build_choice_entries(own, entries, "xy", names, nullptr, nullptr), own);
    EXPECT_STREQ(entries[0], "x|width");
    EXPECT_EQ(entries[2], nullptr);
    mem_reset();
}

}  // namespace
