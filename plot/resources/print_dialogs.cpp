// Dialog templates of the Print and Page Setup dialogs as data.
#include "plot/resources/print_dialogs.h"

#include "plot/platform/platform.h"

namespace {

constexpr DWORD kBox = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// As with kCheck below, the control does not change its own state: the dialog's code must set the
// marks after each click.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_TABSTOP;
constexpr DWORD kCheck = BS_CHECKBOX | WS_TABSTOP;
// CBS_DROPDOWN has an edit field, so the user can type a number that is not in the list; the
// reader must cope with any text, including none. The printer box uses CBS_DROPDOWNLIST and allows
// only listed entries.
constexpr DWORD kNumberCombo = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;

// Labels have id -1 because no code needs to address them. A label's mnemonic moves the focus to
// the next control that accepts it, so "&Printer:" must stay directly before its combo box.
// WS_GROUP on "P&ortrait" and "&Color" separates the two radio pairs for the arrow keys. In "&B &&
// W" the doubled ampersand shows as a single one, giving "B & W" with B as the mnemonic.
const DialogItemTemplate kPrintItems[] = {
    {"STATIC", -1, "&Printer:", SS_LEFT, 0, 6, 6, 150, 9},
    {"COMBOBOX", PRINT_ID_PRINTER, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 6, 16, 150, 100},
    {"BUTTON", PRINT_ID_TO_FILE, "Print to &file", kCheck, 0, 6, 34, 70, 10},
    {"BUTTON", PRINT_ID_SAVE_SELECTION, "Save selection", kCheck, 0, 80, 34, 76, 10},
    {"STATIC", -1, "Print area (X/Y, inches)", SS_LEFT, 0, 6, 50, 100, 9},
    {"EDIT", PRINT_ID_AREA_X, "", kEdit, 0, 6, 60, 40, 13},
    {"EDIT", PRINT_ID_AREA_Y, "", kEdit, 0, 50, 60, 40, 13},
    {"BUTTON", PRINT_ID_SETUP, "&Setup", kButton, 0, 106, 59, 50, 14},
    {"BUTTON", PRINT_ID_PORTRAIT, "P&ortrait", kRadio | WS_GROUP, 0, 6, 80, 50, 10},
    {"BUTTON", PRINT_ID_LANDSCAPE, "&Landscape", kRadio, 0, 60, 80, 55, 10},
    {"BUTTON", PRINT_ID_COLOUR, "&Color", kRadio | WS_GROUP, 0, 6, 94, 50, 10},
    {"BUTTON", PRINT_ID_BLACK_WHITE, "&B && W", kRadio, 0, 60, 94, 50, 10},
    {"STATIC", -1, "Line &weight:", SS_LEFT, 0, 6, 112, 50, 9},
    {"COMBOBOX", PRINT_ID_WEIGHT, "", kNumberCombo, 0, 60, 110, 30, 90},
    {"BUTTON", IDOK, "OK - Print", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 166, 6, 64, 14},
    {"BUTTON", IDCANCEL, "Cancel", kButton, 0, 166, 24, 64, 14},
    {"BUTTON", PRINT_ID_PREVIEW, "Pre&view", kButton, 0, 166, 42, 64, 14},
    {"BUTTON", PRINT_ID_SAVE_DEFAULT, "S&ave as default", kButton, 0, 166, 60, 64, 14},
    {"BUTTON", PRINT_ID_PREFS, "Prefs...", kButton, 0, 166, 78, 64, 14},
    {"BUTTON", PRINT_ID_MULTI_PAGE, "&Multi-page..", kButton, 0, 166, 96, 64, 14},
};

// The five size boxes have consecutive ids from PRINT_ID_SIZE_FIRST, 1137 to 1141, so they can be
// reached by index; the line weight box at 1145 limits how far that run can grow. Id 1029 is
// "&Bold" here but "&Multi-page.." in the Print box, so the two dialogs cannot share a handler for
// it. The sample is a disabled owner-drawn button: the dialog paints it and it takes no clicks.
// "after preview" is the second line of the check box text above it, as a separate label.
const DialogItemTemplate kPageSetupItems[] = {
    {"STATIC", -1, "Print area (inches)", SS_LEFT, 0, 6, 6, 100, 9},
    {"EDIT", PRINT_ID_AREA_X, "", kEdit, 0, 6, 16, 40, 13},
    {"EDIT", PRINT_ID_AREA_Y, "", kEdit, 0, 50, 16, 40, 13},
    {"STATIC", -1, "Line weight:", SS_LEFT, 0, 6, 36, 50, 9},
    {"COMBOBOX", PRINT_ID_WEIGHT, "", kNumberCombo, 0, 60, 34, 30, 90},
    {"BUTTON", PRINT_ID_PORTRAIT, "P&ortrait", kRadio | WS_GROUP, 0, 6, 52, 50, 10},
    {"BUTTON", PRINT_ID_LANDSCAPE, "Lan&dscape", kRadio, 0, 60, 52, 55, 10},
    {"BUTTON", PRINT_ID_COLOUR, "&Color", kRadio | WS_GROUP, 0, 6, 64, 50, 10},
    {"BUTTON", PRINT_ID_BLACK_WHITE, "&B && W", kRadio, 0, 60, 64, 50, 10},
    {"BUTTON", PRINT_ID_RETURN, "Return to dialog", kCheck, 0, 6, 80, 80, 10},
    {"STATIC", -1, "after preview", SS_LEFT, 0, 18, 90, 70, 9},
    {"BUTTON", PRINT_ID_SAMPLE, "", BS_OWNERDRAW | WS_DISABLED, 0, 6, 102, 110, 50},
    {"STATIC", -1, "Base pt &size", SS_LEFT, 0, 124, 6, 66, 9},
    {"COMBOBOX", PRINT_ID_SIZE_FIRST, "", kNumberCombo, 0, 192, 4, 34, 90},
    {"STATIC", -1, "&Axis title size", SS_LEFT, 0, 124, 22, 66, 9},
    {"COMBOBOX", PRINT_ID_SIZE_FIRST + 1, "", kNumberCombo, 0, 192, 20, 34, 90},
    {"STATIC", -1, "&Graph title size", SS_LEFT, 0, 124, 38, 66, 9},
    {"COMBOBOX", PRINT_ID_SIZE_FIRST + 2, "", kNumberCombo, 0, 192, 36, 34, 90},
    {"STATIC", -1, "A&nnotation size", SS_LEFT, 0, 124, 54, 66, 9},
    {"COMBOBOX", PRINT_ID_SIZE_FIRST + 3, "", kNumberCombo, 0, 192, 52, 34, 90},
    {"STATIC", -1, "&Legend text", SS_LEFT, 0, 124, 70, 66, 9},
    {"COMBOBOX", PRINT_ID_SIZE_FIRST + 4, "", kNumberCombo, 0, 192, 68, 34, 90},
    {"BUTTON", PRINT_ID_BOLD, "&Bold", kCheck, 0, 124, 88, 40, 10},
    {"BUTTON", PRINT_ID_ITALIC, "&Italic", kCheck, 0, 124, 100, 40, 10},
    {"BUTTON", PRINT_ID_UNDERLINE, "&Underline", kCheck, 0, 124, 112, 50, 10},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 234, 6, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", kButton, 0, 234, 24, 50, 14},
    {"BUTTON", PRINT_ID_PREVIEW, "Pre&view", kButton, 0, 234, 42, 50, 14},
    {"BUTTON", PRINT_ID_SAVE_DEFAULT, "Save setup", kButton, 0, 234, 60, 50, 14},
    {"BUTTON", PRINT_ID_PREFS, "&Prefs...", kButton, 0, 234, 78, 50, 14},
};

// The button column ends at 166 + 64 = 230 and leaves a margin of 6 in the width of 236.
const DialogTemplate kPrint{"QM_PRINT", "Print", kBox, 0, 0, 236, 130, "MS Sans Serif", 8, kPrintItems,
                            int(std::size(kPrintItems))};
// Sized by its outermost controls with a margin of 6: the buttons end at 234 + 50 = 284 of 290,
// the sample at 102 + 50 = 152 of 158.
const DialogTemplate kPageSetup{"QM_PGSET", "Page Setup", kBox, 0, 0, 290, 158, "MS Sans Serif", 8,
                                kPageSetupItems, int(std::size(kPageSetupItems))};

}  // namespace

// Both boxes are looked up later by their names, QM_PRINT and QM_PGSET, so this has to run before
// either is opened.
void res_register_print_dialogs() {
    win_register_dialog(&kPrint);
    win_register_dialog(&kPageSetup);
}
