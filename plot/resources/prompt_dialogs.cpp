// Dialog templates of the prompt engine as data. The prompt engine lays them out again in
// pixels for each prompt, so the list sits at the bottom and the buttons at the right.
#include "plot/resources/prompt_dialogs.h"

#include "plot/platform/platform.h"

namespace {

constexpr DWORD kDialogStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The dialog draws the rows itself, all of one height. LBS_HASSTRINGS still makes the list store
// the texts, so they can be read back and searched. LBS_NOINTEGRALHEIGHT keeps the exact height
// the layout gives it instead of rounding down to whole rows.
constexpr DWORD kList = WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_OWNERDRAWFIXED |
                        LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT;

// The two lists, ASK_ID_LIST and ASK_ID_PAGE, have the same rectangle, so the positions here do
// not tell them apart on screen. SS_NOPREFIX on the upper and prompt lines shows an ampersand in
// their text as it is instead of turning it into an underline.
const DialogItemTemplate kOpenItems[] = {
    {"STATIC", ASK_ID_UPPER, "", SS_LEFT | SS_NOPREFIX, 0, 5, 5, 140, 8},
    {"STATIC", ASK_ID_PROMPT, "", SS_LEFT | SS_NOPREFIX, 0, 5, 16, 140, 8},
    {"EDIT", ASK_ID_ANSWER, "", kEdit, 0, 5, 27, 140, 13},
    {"BUTTON", ASK_ID_SPIN_UP, "", BS_OWNERDRAW, 0, 146, 27, 9, 6},
    {"BUTTON", ASK_ID_SPIN_DOWN, "", BS_OWNERDRAW, 0, 146, 34, 9, 6},
    {"STATIC", ASK_ID_FREE, "", SS_LEFT, 0, 5, 42, 140, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 157, 5, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 22, 50, 14},
    {"BUTTON", ASK_ID_ADD, "add >>", BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 42, 50, 14},
    {"BUTTON", ASK_ID_DELETE, "<< del", BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 59, 50, 14},
    {"LISTBOX", ASK_ID_LIST, "", kList, 0, 5, 45, 140, 100},
    {"LISTBOX", ASK_ID_PAGE, "", kList, 0, 5, 45, 140, 100},
};

// Repeats the first eight controls of kOpenItems with the same ids and positions, so a change to
// one of them belongs in both arrays. The add and delete buttons and both lists do not exist in
// this box, and looking up their ids in it finds no window.
const DialogItemTemplate kNoPicksItems[] = {
    {"STATIC", ASK_ID_UPPER, "", SS_LEFT | SS_NOPREFIX, 0, 5, 5, 140, 8},
    {"STATIC", ASK_ID_PROMPT, "", SS_LEFT | SS_NOPREFIX, 0, 5, 16, 140, 8},
    {"EDIT", ASK_ID_ANSWER, "", kEdit, 0, 5, 27, 140, 13},
    {"BUTTON", ASK_ID_SPIN_UP, "", BS_OWNERDRAW, 0, 146, 27, 9, 6},
    {"BUTTON", ASK_ID_SPIN_DOWN, "", BS_OWNERDRAW, 0, 146, 34, 9, 6},
    {"STATIC", ASK_ID_FREE, "", SS_LEFT, 0, 5, 42, 140, 8},
    {"BUTTON", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 157, 5, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 0, 157, 22, 50, 14},
};

// The lists end at 45 + 100 = 145, within the height of 150.
const DialogTemplate kOpen{"DBOPEN", "Quilmera", kDialogStyle, 0, 0, 212, 150, "MS Sans Serif", 8,
                           kOpenItems, int(std::size(kOpenItems))};
const DialogTemplate kNoPicks{"DBNOPICKS", "Quilmera", kDialogStyle, 0, 0, 212, 45, "MS Sans Serif", 8,
                              kNoPicksItems, int(std::size(kNoPicksItems))};

}  // namespace

// Must run before the first prompt, since the boxes are found by the names DBOPEN and DBNOPICKS.
void res_register_prompt_dialogs() {
    win_register_dialog(&kOpen);
    win_register_dialog(&kNoPicks);
}
