// Dialog templates of the Open and Save boxes as data. The Open box's file controls and its
// equation controls share the left column; the hook shows one set at a time.
#include "plot/resources/file_dialogs.h"

#include "plot/platform/platform.h"

namespace {

// A popup box with caption and system menu; it lacks WS_VISIBLE, so the style alone does not put
// it on screen.
constexpr DWORD kBox = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
// ES_AUTOHSCROLL lets a name grow longer than the field; without it typing would stop at the right
// edge.
constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// LBS_NOTIFY makes a list report selection changes and double clicks to the dialog. Sorting is
// left out here and added only for the file list, so folders and functions keep the order in which
// they are inserted.
constexpr DWORD kList = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
// BS_RADIOBUTTON is not the automatic kind: a click only notifies the dialog, whose code has to
// set the check marks of the group itself.
constexpr DWORD kRadio = BS_RADIOBUTTON | WS_TABSTOP;

// A macro, so that both Open boxes get identical controls and one of them can append its own. The
// last entry has no trailing comma because the user of the macro supplies it. The equation field
// (y 16 to 72) lies over the name field (16 to 29) and the file list (32 to 96), and the function
// list (76 to 116) reaches over the type label and filter box, so both sets must not be visible
// together. Item order is also the tab order, and WS_GROUP starts each radio pair: File/Equation,
// then Radians/Degrees.
#define OPEN_ITEMS                                                                                           \
    {"STATIC", FDLG_ID_NAME_LABEL, "File &name or equation:", SS_LEFT, 0, 6, 6, 120, 9},                     \
    {"EDIT", FDLG_ID_NAME, "", kEdit, 0, 6, 16, 120, 13},                                                    \
    {"EDIT", FDLG_ID_EQUATION, "", WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |     \
                                       ES_WANTRETURN, 0, 6, 16, 120, 56},                                    \
    {"LISTBOX", FDLG_ID_FILES, "", kList | LBS_SORT, 0, 6, 32, 120, 64},                                     \
    {"LISTBOX", FDLG_ID_FUNCTIONS, "", kList, 0, 6, 76, 120, 40},                                            \
    {"STATIC", FDLG_ID_FOLDERS_LABEL, "&Folders:", SS_LEFT, 0, 132, 6, 100, 9},                              \
    {"STATIC", FDLG_ID_FOLDER, "", SS_LEFT | SS_NOPREFIX, 0, 132, 16, 100, 9},                               \
    {"LISTBOX", FDLG_ID_FOLDERS, "", kList, 0, 132, 32, 100, 64},                                            \
    {"STATIC", FDLG_ID_TYPE_LABEL, "List files of &type:", SS_LEFT, 0, 6, 100, 120, 9},                     \
    {"COMBOBOX", FDLG_ID_FILTERS, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 6, 110, 120, 60},       \
    {"STATIC", FDLG_ID_FORMAT_LABEL, "Open &as:", SS_LEFT, 0, 132, 100, 100, 9},                             \
    {"COMBOBOX", FDLG_ID_FORMAT, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 132, 110, 100, 90},      \
    {"BUTTON", FDLG_ID_FILE_MODE, "File", kRadio | WS_GROUP, 0, 6, 130, 40, 10},                             \
    {"BUTTON", FDLG_ID_EQUATION_MODE, "E&quation", kRadio, 0, 50, 130, 50, 10},                              \
    {"BUTTON", FDLG_ID_RADIANS, "&Radians", kRadio | WS_GROUP, 0, 132, 130, 45, 10},                         \
    {"BUTTON", FDLG_ID_DEGREES, "&Degrees", kRadio, 0, 180, 130, 45, 10},                                    \
    {"BUTTON", FDLG_ID_BROWSE, "&Browse file", BS_CHECKBOX | WS_TABSTOP, 0, 6, 144, 70, 10},                 \
    {"BUTTON", FDLG_ID_POINTS, "Points:", kButton, 0, 132, 142, 60, 14},                                     \
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 238, 6, 64, 14},                                \
    {"BUTTON", IDCANCEL, "Cancel", kButton, 0, 238, 24, 64, 14},                                             \
    {"BUTTON", FDLG_ID_OPTIONS, "&Options...", kButton, 0, 238, 46, 64, 14},                                 \
    {"BUTTON", FDLG_ID_PREFS, "&Pref's...", kButton, 0, 238, 64, 64, 14},                                    \
    {"BUTTON", FDLG_ID_ENTER_DATA, "&Enter data", kButton, 0, 238, 82, 64, 14}

// Holds the 23 shared controls alone; the explorer-style array that follows has 24, its extra
// button sitting below "Enter data" at y 100.
const DialogItemTemplate kOpenItems[] = {OPEN_ITEMS};
// The explorer-style box adds "Graph a function..." (on the id that is Help in other boxes).
const DialogItemTemplate kExplOpenItems[] = {
    OPEN_ITEMS, {"BUTTON", FDLG_ID_GRAPH_FUNCTION, "Graph a function...", kButton, 0, 238, 100, 64, 14}};

// Two ids carry another meaning here than in the Open box: 1049 is "Put data in file" here and
// "Browse file" there, 1034 is the options button here and the preferences button there. Code that
// handles both boxes must know which one it serves. The two check boxes are automatic and toggle
// themselves on a click, unlike "Browse file".
const DialogItemTemplate kSaveItems[] = {
    {"STATIC", FDLG_ID_NAME_LABEL, "File &name:", SS_LEFT, 0, 6, 6, 120, 9},
    {"EDIT", FDLG_ID_NAME, "", kEdit, 0, 6, 16, 120, 13},
    {"LISTBOX", FDLG_ID_FILES, "", kList | LBS_SORT, 0, 6, 32, 120, 64},
    {"STATIC", FDLG_ID_FOLDERS_LABEL, "&Folders:", SS_LEFT, 0, 132, 6, 100, 9},
    {"STATIC", FDLG_ID_FOLDER, "", SS_LEFT | SS_NOPREFIX, 0, 132, 16, 100, 9},
    {"LISTBOX", FDLG_ID_FOLDERS, "", kList, 0, 132, 32, 100, 64},
    {"STATIC", FDLG_ID_TYPE_LABEL, "List files of &type:", SS_LEFT, 0, 6, 100, 120, 9},
    {"COMBOBOX", FDLG_ID_FILTERS, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 6, 110, 120, 60},
    {"BUTTON", FDLG_ID_PUT_DATA, "Put data in file", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 132, 104, 90, 10},
    {"BUTTON", FDLG_ID_COMPRESS, "Compress data", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 132, 116, 90, 10},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 238, 6, 64, 14},
    {"BUTTON", IDCANCEL, "Cancel", kButton, 0, 238, 24, 64, 14},
    {"BUTTON", FDLG_ID_SAVE_OPTIONS, "&Options...", kButton, 0, 238, 46, 64, 14},
};

// The button column ends at 238 + 64 = 302, which leaves a margin of 6 in the width of 308. The
// lowest control, "Points:", ends at 142 + 14 = 156 of 160, so a further row needs a taller box.
const DialogTemplate kOpen{"QM_OPEN", "Open File or Plot Function", kBox, 0, 0, 308, 160, "MS Sans Serif", 8,
                           kOpenItems, int(std::size(kOpenItems))};
// Same size as QM_OPEN, since the added button ends at y 114 and fits in the existing column.
const DialogTemplate kExplOpen{"EXPL_OPEN", "Open File or Plot Function", kBox, 0, 0, 308, 160, "MS Sans Serif", 8,
                               kExplOpenItems, int(std::size(kExplOpenItems))};
// The filter box's height of 60 includes its dropped list, so it does not count against the height
// of 132; the lowest check box ends at 126.
const DialogTemplate kSave{"QM_SAVE", "Save", kBox, 0, 0, 308, 132, "MS Sans Serif", 8, kSaveItems,
                           int(std::size(kSaveItems))};
// Shares its items with QM_SAVE and differs only in the name it is looked up by, so a change to
// kSaveItems alters both boxes.
const DialogTemplate kExplSave{"EXPL_SAVE", "Save", kBox, 0, 0, 308, 132, "MS Sans Serif", 8, kSaveItems,
                               int(std::size(kSaveItems))};

}  // namespace

void res_register_file_dialogs() {
    // The platform receives pointers to the templates, which are constants with static storage and
    // so outlive the call.
    for (const DialogTemplate* t : {&kOpen, &kExplOpen, &kSave, &kExplSave}) win_register_dialog(t);
}
