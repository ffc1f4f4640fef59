// The Print and Page Setup dialogs: one procedure for both templates, the reading of their
// fields into the print settings and the page, and the reopening of the dialog after a
// preview.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plot/data/save_writer.h"
#include "plot/kernel/numbers.h"
#include "plot/platform/platform.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/render/print_menu.h"
#include "plot/resources/print_dialogs.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/text_styles.h"

// Runs the Print and Page Setup dialogs modally through one shared procedure and turns what the
// user does into global print settings and a result code. print_run_dialog records which template
// is running, the procedure fills the controls from the settings when the box opens, and the
// fields are read back as it ends. Radio buttons, check boxes and the printer choice write their
// settings at the click, while typed fields wait for print_read_dialog. Cancel therefore drops the
// typed text but does not undo the clicks.
int print_preview_command = 0;

namespace {

// State of the dialog now running, which the procedure and its helpers consult. The list is
// borrowed from the caller of print_run_dialog and is set only while the box is up.
struct DialogRun {
    bool page_setup = false;
    const std::vector<std::string>* list = nullptr;
};
DialogRun g_run;

void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The printer entries, each shown "%s on %s" (name, port) or by its name alone.
void fill_printers(HWND dialog) {
    if (!g_run.list) return;
    int current = -1;
    for (size_t i = 0; i < g_run.list->size(); ++i) {
        const std::string& entry = (*g_run.list)[i];
        std::string parts[3];
        print_split_triple(entry.c_str(), parts);
        if (parts[0] == "Rendering Subsystem") continue;
        const std::string shown = parts[2].empty() ? parts[0] : parts[0] + " on " + parts[2];
        const LRESULT at = SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
        // The list index travels as item data because a skipped entry makes positions differ: if
        // list entry 1 is skipped, entry 2 can sit at position 1 but still carries 2.
        SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
        if (current < 0 && entry != PRINT_METAFILE_ENTRY && print_same_printer(parts, 0)) current = int(at);
    }
    // Without a match for the current printer, the first entry is selected. In an empty box
    // CB_GETITEMDATA gives CB_ERR, so print_selected becomes -1.
    if (current < 0) current = 0;
    SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_SETCURSEL, WPARAM(current), 0);
    print_selected = int(SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_GETITEMDATA, WPARAM(current), 0));
}

// The five text sizes: the base size as a number, the others as numbers or "base".
void fill_text_sizes(HWND dialog) {
    for (int k = 0; k < 5; ++k) {
        const float stored = style_stored_size(k);
        char text[24];
        // The base size has nothing to fall back on, so with no stored size it shows the effective
        // one; the other four show "base" instead.
        if (k == 0) std::snprintf(text, sizeof text, "%g", double(stored > 0 ? stored : float(style_text_size(0))));
        else if (stored > 0) std::snprintf(text, sizeof text, "%g", double(stored));
        else std::snprintf(text, sizeof text, "base");
        const int id = PRINT_ID_SIZE_FIRST + k;
        for (const char* preset : {"8", "10", "12", "14", "16", "18", "20", "24"})
            SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(preset));
        SetDlgItemText(dialog, id, text);
    }
}

void init_dialog(HWND dialog) {
    const POINT at = app_settings.shared_dialog_pos;
    // A saved position of (0, 0) counts as none and leaves the box where the template put it.
    if (at.x || at.y) SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (!g_run.page_setup) fill_printers(dialog);
    CheckRadioButton(dialog, PRINT_ID_PORTRAIT, PRINT_ID_LANDSCAPE, page_orientation == 1 ? PRINT_ID_PORTRAIT : PRINT_ID_LANDSCAPE);
    CheckRadioButton(dialog, PRINT_ID_COLOUR, PRINT_ID_BLACK_WHITE, print_colour ? PRINT_ID_COLOUR : PRINT_ID_BLACK_WHITE);
    check(dialog, PRINT_ID_TO_FILE, print_file_check);
    check(dialog, PRINT_ID_SAVE_SELECTION, print_save_selection);
    check(dialog, PRINT_ID_RETURN, print_return_to_dialog);
    // The system page setup has nothing to offer here; 1029 is "&Multi-page.." in the Print
    // dialog (shown when multi-page printing applies) and the hidden Bold box in Page Setup.
    ShowWindow(GetDlgItem(dialog, PRINT_ID_SETUP), SW_HIDE);
    const bool multi = !g_run.page_setup && print_multi_page(0);
    ShowWindow(GetDlgItem(dialog, PRINT_ID_MULTI_PAGE), multi ? SW_SHOW : SW_HIDE);
    if (g_run.page_setup) {
        ShowWindow(GetDlgItem(dialog, PRINT_ID_ITALIC), SW_HIDE);
        ShowWindow(GetDlgItem(dialog, PRINT_ID_UNDERLINE), SW_HIDE);
        fill_text_sizes(dialog);
    }
    print_fill_digit_combo(dialog, PRINT_ID_WEIGHT, print_weight);
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(page_size[0]));
    SetDlgItemText(dialog, PRINT_ID_AREA_X, text);
    std::snprintf(text, sizeof text, "%g", double(page_size[1]));
    SetDlgItemText(dialog, PRINT_ID_AREA_Y, text);
    SetFocus(GetDlgItem(dialog, IDOK));
}

// The picture of Page Setup: the page area's outline in its proportions.
void draw_sample(const DRAWITEMSTRUCT* di) {
    const RECT r = di->rcItem;
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    FillRect(di->hDC, &r, white);
    // The floor of 0.1 keeps the divisions below from dividing by zero.
    const float w = std::max(page_size[0], 0.1f), h = std::max(page_size[1], 0.1f);
    const int room_w = r.right - r.left - 8, room_h = r.bottom - r.top - 8;
    // The smaller ratio makes both sides fit. A 10 by 5 page in a 108 by 108 box has room for 100
    // by 100, so the scale is min(10, 20) = 10 and the outline is 100 by 50, inset 4 at the left
    // and 29 at the top.
    const float scale = std::min(float(room_w) / w, float(room_h) / h);
    const int pw = int(w * scale), ph = int(h * scale);
    const int x = r.left + (r.right - r.left - pw) / 2, y = r.top + (r.bottom - r.top - ph) / 2;
    Rectangle(di->hDC, x, y, x + pw, y + ph);
}

// Flips the setting and then redraws the box from it. This relies on a check box that does not
// flip itself; an automatic one would be flipped straight back.
void toggle(HWND dialog, int id, uint8_t* flag) {
    *flag = IsDlgButtonChecked(dialog, id) ? 0 : 1;
    check(dialog, id, *flag);
}

// The common way out: fields must be read while the controls still exist, and the position is kept
// for the next opening even on Cancel.
void end(HWND dialog, int result, bool read) {
    if (read) print_read_dialog(dialog, 0);
    RECT r{};
    GetWindowRect(dialog, &r);
    app_settings.shared_dialog_pos = POINT{r.left, r.top};
    EndDialog(dialog, result);
}

}  // namespace

void print_fill_digit_combo(HWND dialog, int id, float value) {
    for (char digit = '1'; digit <= '9'; ++digit) {
        const char item[2] = {digit, 0};
        SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    }
    if (value > 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%g", double(value));
        SetDlgItemText(dialog, id, text);
    }
    // The limit restrains typing only; a value such as 2.5, set above as three characters, still
    // shows whole.
    SendDlgItemMessage(dialog, id, CB_LIMITTEXT, 2, 0);
}

void print_read_dialog(HWND dialog, int) {
    char text[32] = "";
    GetDlgItemText(dialog, PRINT_ID_WEIGHT, text, sizeof text);
    const float weight = num_parse_float_guarded(text);
    // A weight outside 1 to 20 is ignored and the previous one stays, so "25" changes nothing.
    if (weight >= 1 && weight <= 20) print_weight = weight;
    for (int d = 0; d < 2; ++d) {
        GetDlgItemText(dialog, d == 0 ? PRINT_ID_AREA_X : PRINT_ID_AREA_Y, text, sizeof text);
        const float v = num_parse_float_guarded(text);
        // Each side is taken separately and must exceed 1; an entry of exactly 1 keeps the old
        // size.
        if (v > 1) page_size[d] = v;
    }
    if (!g_run.page_setup) return;
    float sizes[5];
    for (int k = 0; k < 5; ++k) {
        GetDlgItemText(dialog, PRINT_ID_SIZE_FIRST + k, text, sizeof text);
        const float v = num_parse_float_guarded(text);
        // Mirrors fill_text_sizes: "base" becomes 0 for every size but the first, a number between
        // 0 and 1000 is passed as it is, and anything else becomes -1. So "12" gives 12 and "1000"
        // gives -1.
        sizes[k] = k > 0 && std::strcmp(text, "base") == 0 ? 0.0f : v > 0 && v < 1000 ? v : -1.0f;
    }
    style_apply_text_settings(nullptr, sizes, nullptr);
}

INT_PTR print_dialog_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    // FALSE keeps the focus that init_dialog put on the OK button; TRUE would let the system
    // choose the control.
    case WM_INITDIALOG: init_dialog(dialog); return FALSE;
    case WM_CLOSE: end(dialog, PRINT_RESULT_CLOSE, true); return TRUE;
    case WM_DRAWITEM:
        if (wp == PRINT_ID_SAMPLE) draw_sample(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
        return TRUE;
    case WM_COMMAND: break;
    default: return FALSE;
    }
    const int id = LOWORD(wp), code = HIWORD(wp);
    switch (id) {
    case IDOK: end(dialog, PRINT_RESULT_PRINT, true); break;
    case IDCANCEL: end(dialog, PRINT_RESULT_CANCEL, false); break;
    case PRINT_ID_PREVIEW:
        print_read_dialog(dialog, 0);
        // Leaving the preview reopens Print always, Page Setup with "Return to dialog".
        print_preview_command = !g_run.page_setup ? 105 : print_return_to_dialog ? 119 : 0;
        // The fields were already read above, so this passes false to avoid applying them twice.
        end(dialog, PRINT_RESULT_CHOOSE, false);
        break;
    case PRINT_ID_PORTRAIT:
    case PRINT_ID_LANDSCAPE:
        page_orientation = id == PRINT_ID_PORTRAIT ? 1 : 0;
        CheckRadioButton(dialog, PRINT_ID_PORTRAIT, PRINT_ID_LANDSCAPE, id);
        break;
    case PRINT_ID_COLOUR:
    case PRINT_ID_BLACK_WHITE:
        print_colour = id == PRINT_ID_COLOUR ? 1 : 0;
        CheckRadioButton(dialog, PRINT_ID_COLOUR, PRINT_ID_BLACK_WHITE, id);
        break;
    case PRINT_ID_SETUP: print_printer_setup(2); break;
    case PRINT_ID_PRINTER:
        if (code == CBN_SELCHANGE) {
            const LRESULT sel = SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_GETCURSEL, 0, 0);
            // Goes through the item data to get back to the list index. With no selection the
            // earlier choice stands.
            if (sel >= 0) print_selected = int(SendDlgItemMessage(dialog, PRINT_ID_PRINTER, CB_GETITEMDATA, WPARAM(sel), 0));
        }
        break;
    case PRINT_ID_TO_FILE: toggle(dialog, id, &print_file_check); break;
    case PRINT_ID_RETURN: toggle(dialog, id, &print_return_to_dialog); break;
    case PRINT_ID_SAVE_DEFAULT:
        // Brings typed values into the settings before they are saved; the dialog stays open.
        print_read_dialog(dialog, 0);
        save_write_graph_attributes(nullptr);
        break;
    case PRINT_ID_PREFS: app_command(112, 0); break;
    case PRINT_ID_MULTI_PAGE:  // PRINT_ID_SAVE_SELECTION is 1028; 1029 is the Bold box in Page Setup
        if (!g_run.page_setup) end(dialog, PRINT_RESULT_MULTI_PAGE, true);
        break;
    default:
        if (id == PRINT_ID_SAVE_SELECTION) toggle(dialog, id, &print_save_selection);
        break;
    }
    return TRUE;
}

int print_run_dialog(const char* template_name, const std::vector<std::string>& list) {
    if (!win_find_dialog("QM_PRINT")) res_register_print_dialogs();
    // Must precede DialogBoxParam, which sends WM_INITDIALOG before it returns. Any non-null
    // template name counts as Page Setup.
    g_run = DialogRun{template_name != nullptr, &list};

    const INT_PTR r = DialogBoxParam(nullptr, template_name ? template_name : "QM_PRINT", app_main_window,
                                     print_dialog_proc, 0);
    // Drops the pointer to the caller's list, which may not outlive this call.
    g_run = DialogRun{};
    // A box that could not run, or one ended from outside with IDCANCEL, is a Cancel.
    return r < 0 || r == IDCANCEL ? PRINT_RESULT_CANCEL : int(r);
}

void print_reopen_dialog() {
    // Zero falls back to Print here, so a caller that wants no dialog reopened has to test
    // print_preview_command first. The command is posted, not sent, and runs only once the message
    // loop gets to it.
    const int command = print_preview_command ? print_preview_command : 105;
    if (app_main_window) PostMessage(app_main_window, WM_COMMAND, WPARAM(command), 0);
}
