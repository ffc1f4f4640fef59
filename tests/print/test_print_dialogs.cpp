// The Print and Page Setup dialogs driven on the offscreen platform: the close box keeps the
// chosen printer and prints nothing; Preview records the dialog to come back to; Page Setup's
// fields reach the page and the print settings, and Cancel puts them back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "plot/platform/platform.h"
#include "plot/platform/win_headless.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/resources/print_dialogs.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/text_styles.h"
#include "tests/support/reset_all.h"

namespace {

// Runs the Print and Page Setup dialogs through print_command without a user. The platform calls
// dialog_hook for a dialog; it notes the caption and hands the two dialogs under test to the
// case's g_on_dialog, which fills fields and clicks buttons. Results come back as captions in
// g_captions, as command numbers that main_proc puts into g_posted once drain has dispatched them,
// and as the print, page and style globals read after print_command returns. Those globals outlive
// a case, so the fixture and the loops reset what the next case depends on.
std::function<void(HWND)> g_on_dialog;
std::vector<std::string> g_captions;
std::vector<int> g_posted;

// While g_on_dialog is empty even the two dialogs under test are ended with IDCANCEL, so none is
// left waiting for a user. The caption is stored before that choice, so an unexpected box still
// shows up in g_captions.
void dialog_hook(HWND dlg, void*) {
    char caption[128] = "";
    GetWindowText(dlg, caption, sizeof caption);
    g_captions.push_back(caption);
    if (g_on_dialog && (std::strcmp(caption, "Print") == 0 || std::strcmp(caption, "Page Setup") == 0)) g_on_dialog(dlg);
    else EndDialog(dlg, IDCANCEL);  // anything else (a file box, a message) is turned down
}

LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // The low word of wParam is the command number. The message is only noted here and still goes
    // on to DefWindowProc.
    if (m == WM_COMMAND) g_posted.push_back(LOWORD(wp));
    return DefWindowProc(h, m, wp, lp);
}

// Picks the printer entry whose text begins with name.
void pick_printer(HWND dlg, const char* name) {
    HWND combo = GetDlgItem(dlg, PRINT_ID_PRINTER);
    const int n = int(SendMessage(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        SendMessage(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        // Compares just the length of name, so a test need not know what the entry shows after the
        // printer's name. The first match wins.
        if (std::strncmp(text, name, std::strlen(name)) == 0) {
            win_inject_pick(combo, i, false);
            return;
        }
    }
    // Marks the test as failed but does not leave the hook, so the caller still goes on to close
    // the dialog.
    ADD_FAILURE() << "no printer entry " << name;
}

// The text sizes back to "base" (their keeper has no reset of its own yet).
void clear_text_sizes() {
    // Page Setup cases store sizes of 14 and 9. Without this the next case would find 14 in the
    // first size field instead of the 16 it expects.
    const float none[5] = {0, 0, 0, 0, 0};
    style_apply_text_settings(nullptr, none, nullptr);
}

class PrintDialogTest : public ::testing::Test {
protected:
    HWND main = nullptr;
    void SetUp() override {
        test_reset_all();
        app_started = 1;
        app_show_window = 1;
        WNDCLASS wc{};
        wc.lpfnWndProc = main_proc;
        wc.lpszClassName = "printmain";
        RegisterClass(&wc);
        main = CreateWindowEx(0, "printmain", "Quilmera", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
        // Makes the test's window the program's main window, so that commands posted to it arrive
        // in main_proc.
        app_main_window = main;
        g_on_dialog = nullptr;
        g_captions.clear();
        g_posted.clear();
        win_set_dialog_hook(dialog_hook, nullptr);
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        // The stored function captures locals of a test body that has ended by now, so it must not
        // be called again.
        g_on_dialog = nullptr;
        clear_text_sizes();
        test_reset_all();
    }
    // A posted command reaches main_proc only when it is dispatched, so g_posted must not be
    // judged before this has run. PeekMessage returns at once on an empty queue, where GetMessage
    // would wait.
    void drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
};

TEST_F(PrintDialogTest, TheCloseBoxKeepsTheChosenPrinterAndPrintsNothing) {
    struct Case {
        const char* pick;
        const char* device_after;
    };
    // A printer entry becomes current; the metafile entry asks for no file name and keeps the
    // printer that was current.
    for (const Case& c : {Case{"EPS File", "EPS File"}, Case{"Windows Metafile", "PostScript File"}}) {
        SCOPED_TRACE(c.pick);
        print_reset();
        g_captions.clear();
        g_posted.clear();
        g_on_dialog = [&](HWND dlg) {
            pick_printer(dlg, c.pick);
            SendMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);  // what the window's close box sends
        };
        print_command(nullptr);
        drain();
        EXPECT_EQ(print_device, c.device_after);
        EXPECT_EQ(g_captions, std::vector<std::string>{"Print"});  // no file box, no message
        EXPECT_EQ(print_job, nullptr);
        // The metafile entry was picked but not confirmed, so the output still goes to the
        // printer.
        EXPECT_EQ(print_output_kind, PRINT_TO_PRINTER);
        EXPECT_EQ(print_preview_command, 0);  // no preview either
    }
}

TEST_F(PrintDialogTest, PreviewRecordsTheDialogToReturnTo) {
    struct Case {
        const char* template_name;
        bool return_checked;
        int command;
    };
    // 105 is recorded for the Print dialog and 119 for Page Setup with its return box checked.
    // Page Setup without that box records 0, no dialog to return to.
    for (const Case& c : {Case{nullptr, false, 105}, Case{"QM_PGSET", true, 119}, Case{"QM_PGSET", false, 0}}) {
        SCOPED_TRACE(c.command);
        print_reset();
        // The box is shown from this setting, so it has to start at 0 for the click below to check
        // it and not clear it.
        app_settings.page_setup_options[0] = 0;
        g_posted.clear();
        g_on_dialog = [&](HWND dlg) {
            // The box comes before the Preview button, whose click ends the dialog.
            if (c.return_checked) win_inject_click(GetDlgItem(dlg, PRINT_ID_RETURN));
            win_inject_click(GetDlgItem(dlg, PRINT_ID_PREVIEW));
        };
        print_command(c.template_name);
        EXPECT_EQ(print_preview_command, c.command);
        EXPECT_EQ(print_return_to_dialog, c.return_checked ? 1 : 0);
        print_reopen_dialog();
        drain();
        ASSERT_FALSE(g_posted.empty());
        // With nothing recorded, print_reopen_dialog falls back to 105, so the third case expects
        // the Print dialog's command and not 0.
        EXPECT_EQ(g_posted.back(), c.command == 119 ? 119 : 105);
    }
}

TEST_F(PrintDialogTest, PageSetupValuesReachThePageAndPrintSettings) {
    struct Case {
        const char* area_x;
        const char* area_y;
        const char* weight;
        float want_x, want_y, want_weight;
    };
    // Areas of 1 or less and weights outside 1-20 are ignored.
    const Case cases[] = {
        {"10", "7.5", "20", 10.0f, 7.5f, 20.0f},
        {"1", "0.5", "25", 8.0f, 6.0f, 3.0f},
    };
    // The second case keeps the defaults: 1 is not above 1, so the width stays 8, 0.5 leaves the
    // height at 6, and 25 is over the limit of 20, so the weight stays 3. The first case shows
    // that 20 itself is taken.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area_x);
        // The lines after this reset repeat what SetUp did, apart from the window, which is kept.
        test_reset_all();
        app_started = 1;
        app_show_window = 1;
        app_main_window = main;
        win_set_dialog_hook(dialog_hook, nullptr);
        clear_text_sizes();
        const float area[2] = {page_size[0], page_size[1]};
        // The second case expects an unchanged width of 8, which means something only if 8 is what
        // it starts with.
        ASSERT_EQ(area[0], 8.0f);
        std::string shown_base;
        g_on_dialog = [&](HWND dlg) {
            char text[32] = "";
            GetDlgItemText(dlg, PRINT_ID_SIZE_FIRST, text, sizeof text);
            shown_base = text;
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dlg, PRINT_ID_BOLD)));  // Page Setup's 1029 stays hidden
            SetDlgItemText(dlg, PRINT_ID_AREA_X, c.area_x);
            SetDlgItemText(dlg, PRINT_ID_AREA_Y, c.area_y);
            SetDlgItemText(dlg, PRINT_ID_WEIGHT, c.weight);
            SetDlgItemText(dlg, PRINT_ID_SIZE_FIRST, "14");
            // The size fields have consecutive numbers: the first is the point size and the one
            // four further on the legend size, as the checks below show.
            SetDlgItemText(dlg, PRINT_ID_SIZE_FIRST + 4, "9");
            win_inject_click(GetDlgItem(dlg, PRINT_ID_PORTRAIT));
            win_inject_click(GetDlgItem(dlg, PRINT_ID_BLACK_WHITE));
            // Has to be the last click, as it ends the dialog and hands over the values set before
            // it.
            win_inject_click(GetDlgItem(dlg, IDOK));
        };
        print_command("QM_PGSET");
        EXPECT_EQ(shown_base, "16");
        EXPECT_EQ(page_size[0], c.want_x);
        EXPECT_EQ(page_size[1], c.want_y);
        EXPECT_EQ(print_weight, c.want_weight);
        // The same in both cases: a refused area or weight does not hold back the other fields of
        // the dialog.
        EXPECT_EQ(page_orientation, 1);
        EXPECT_EQ(print_colour, 0);
        EXPECT_EQ(style_stored_size(STYLE_TEXT_POINT), 14.0f);
        EXPECT_EQ(style_stored_size(STYLE_TEXT_LEGEND), 9.0f);
        EXPECT_EQ(print_job, nullptr);  // Page Setup never prints
    }
}

TEST_F(PrintDialogTest, CancelPutsTheSettingsBack) {
    for (const char* template_name : {static_cast<const char*>(nullptr), "QM_PGSET"}) {
        SCOPED_TRACE(template_name ? template_name : "QM_PRINT");
        print_reset();
        const int orientation = page_orientation;
        const uint8_t colour = print_colour;
        const float size = style_stored_size(STYLE_TEXT_POINT);
        const uint8_t save_selection = app_settings.print_dialog_option;
        auto check_restored = [&] {
            EXPECT_EQ(page_orientation, orientation);
            EXPECT_EQ(print_colour, colour);
            EXPECT_EQ(print_save_selection, save_selection);
            EXPECT_EQ(app_settings.print_dialog_option, save_selection);
            EXPECT_EQ(page_size[0], 8.0f);
            EXPECT_EQ(style_stored_size(STYLE_TEXT_POINT), size);
        };
        g_on_dialog = [&](HWND dlg) {
            // Picks the opposite of the current setting, here and for the colour. Clicking the
            // button already chosen would change nothing, and a Cancel that restores nothing would
            // pass.
            win_inject_click(GetDlgItem(dlg, orientation == 1 ? PRINT_ID_LANDSCAPE : PRINT_ID_PORTRAIT));
            win_inject_click(GetDlgItem(dlg, colour ? PRINT_ID_BLACK_WHITE : PRINT_ID_COLOUR));
            win_inject_click(GetDlgItem(dlg, PRINT_ID_SAVE_SELECTION));
            SetDlgItemText(dlg, PRINT_ID_AREA_X, "11");
            win_inject_click(GetDlgItem(dlg, IDCANCEL));
        };
        print_command(template_name);
        check_restored();
        // A dialog ended from outside with IDCANCEL is a Cancel too.
        g_on_dialog = [&](HWND dlg) {
            win_inject_click(GetDlgItem(dlg, orientation == 1 ? PRINT_ID_LANDSCAPE : PRINT_ID_PORTRAIT));
            // The printer is picked in the Print dialog only, where a null template name leads.
            if (!template_name) pick_printer(dlg, "EPS File");
            // EndDialog does not go through the Cancel button's command, so the settings have to
            // be put back for this way out as well.
            EndDialog(dlg, IDCANCEL);
        };
        const std::string device = print_device;
        print_command(template_name);
        EXPECT_EQ(print_device, device);
        check_restored();
    }
}

TEST_F(PrintDialogTest, TheCheckBoxesAreKeptInTheSettings) {
    // 502 "Save selection" and 507 "Print to file" (Print), 506 "Return to dialog" (Page
    // Setup): shown from the settings and written back when the dialog ends.
    struct Case {
        const char* template_name;
        int id;
        uint8_t* setting;
    };
    const Case cases[] = {{nullptr, PRINT_ID_SAVE_SELECTION, &app_settings.print_dialog_option},
                          {nullptr, PRINT_ID_TO_FILE, &app_settings.page_setup_options[1]},
                          {"QM_PGSET", PRINT_ID_RETURN, &app_settings.page_setup_options[0]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // One click from either state: a box shown checked must be stored as 0 and an unchecked
        // one as 1.
        for (const uint8_t before : {uint8_t(0), uint8_t(1)}) {
            *c.setting = before;
            // Neither checked nor unchecked, so a hook that never ran fails the comparison below.
            UINT shown = 2;
            g_on_dialog = [&](HWND dlg) {
                shown = IsDlgButtonChecked(dlg, c.id);
                win_inject_click(GetDlgItem(dlg, c.id));
                // WM_CLOSE keeps the changed box, while the Cancel button puts "Save selection"
                // back, as the test before this one checks. The two ways out are not the same.
                PostMessage(dlg, WM_CLOSE, 0, 0);
            };
            print_command(c.template_name);
            EXPECT_EQ(shown, before ? BST_CHECKED : BST_UNCHECKED);
            EXPECT_EQ(*c.setting, before ? 0 : 1);
        }
    }
}

TEST_F(PrintDialogTest, TheMetafileEntryAsksForItsFileInTheSaveBox) {
    // OK and Preview on the metafile entry ask "Metafile name:"; cancelling that box prints
    // nothing and leaves the output as it was.
    for (const int button : {IDOK, PRINT_ID_PREVIEW}) {
        SCOPED_TRACE(button);
        print_reset();
        g_captions.clear();
        g_on_dialog = [&](HWND dlg) {
            pick_printer(dlg, "Windows Metafile");
            win_inject_click(GetDlgItem(dlg, button));
        };
        print_command(nullptr);
        // The second box is not a dialog under test, so dialog_hook notes its caption and ends it
        // with IDCANCEL. That is the cancelling this test relies on.
        EXPECT_EQ(g_captions, (std::vector<std::string>{"Print", "Metafile name:"}));
        EXPECT_EQ(print_output_kind, PRINT_TO_PRINTER);
        EXPECT_EQ(print_job, nullptr);
    }
}

}  // namespace
