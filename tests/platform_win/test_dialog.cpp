// Dialogs: a template run modally with a scripted answer, the owner disabled meanwhile while
// its timers and paint go on, notification timing of edits, buttons, lists and combo boxes,
// keyboard defaults, and MessageBox.
#include "fixture.h"

#include <cstring>
#include <string>

namespace {

enum { ID_NAME = 130, ID_LOG = 123, ID_LIST = 101, ID_COMBO = 142, ID_RADIO1 = 201, ID_RADIO2 = 202 };

// The order counts: ModelessDialogAndItsChildren expects the children in it. WS_GROUP on the first
// radio button starts the group that the second, without it, belongs to. The list has no LBS_SORT
// while the combo has CBS_SORT, and the tests rely on both orders. The combo's height of 80
// includes its dropped list.
const DialogItemTemplate kItems[] = {
    {"STATIC", -1, "&Name", SS_LEFT, 0, 5, 5, 40, 8},
    {"EDIT", ID_NAME, "", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 50, 5, 80, 13},
    {"BUTTON", ID_LOG, "&Log scale", WS_TABSTOP | BS_AUTOCHECKBOX, 0, 5, 22, 80, 10},
    {"BUTTON", ID_RADIO1, "One", WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 0, 5, 34, 50, 10},
    {"BUTTON", ID_RADIO2, "Two", BS_AUTORADIOBUTTON, 0, 60, 34, 50, 10},
    {"LISTBOX", ID_LIST, "", WS_TABSTOP | LBS_NOTIFY | WS_BORDER, 0, 5, 46, 80, 40},
    {"COMBOBOX", ID_COMBO, "", WS_TABSTOP | CBS_DROPDOWN | CBS_SORT, 0, 90, 46, 40, 80},
    {"BUTTON", IDOK, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 140, 5, 50, 14},
    {"BUTTON", IDCANCEL, "Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, 140, 25, 50, 14},
};
// The tests open it both as "setup" and as "SETUP", so the lookup has to ignore case. The font
// decides the size of a dialog unit in pixels.
const DialogTemplate kDialog{"SETUP", "Setup", DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 10, 10, 200, 100,
                             "MS Sans Serif", 8, kItems, int(std::size(kItems))};

// One WM_COMMAND as setup_proc received it.
struct Note {
    int id;
    // The notification code, plus 1000 if it arrived while g_fill_depth was set; an EN_CHANGE from
    // the fill is thus counted apart from one caused by typing.
    int code;
    std::string text;   // the control's text when the notification arrived
};
std::vector<Note> g_notes;
std::string g_answer;
// Starts as true, so that a false afterwards proves that WM_INITDIALOG ran and found the owner
// disabled.
bool g_owner_enabled_inside = true;
// Above zero only around the SetDlgItemText in WM_INITDIALOG; the nested WM_COMMAND reads it to
// mark its note.
int g_fill_depth = 0;

// Dialog procedure shared by most of the tests: it fills the controls, logs every WM_COMMAND and
// ends the dialog on OK or Cancel. EndDialog gets 11 if the log box is ticked at OK, 10 if not, so
// the result alone tells the state of the check box.
INT_PTR setup_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG:
        ++g_fill_depth;
        SetDlgItemText(dlg, ID_NAME, "start");   // EN_CHANGE arrives now, inside the fill
        --g_fill_depth;
        SendDlgItemMessage(dlg, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("beta"));
        SendDlgItemMessage(dlg, ID_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha"));
        // The list keeps insertion order, so index 1 is "alpha".
        SendDlgItemMessage(dlg, ID_LIST, LB_SETCURSEL, 1, 0);
        // Added out of order on purpose: CBS_SORT makes them "1", "3", "5", and index 0 selected
        // below is "1".
        for (const char* s : {"5", "1", "3"})
            SendDlgItemMessage(dlg, ID_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessage(dlg, ID_COMBO, CB_SETCURSEL, 0, 0);
        CheckDlgButton(dlg, ID_RADIO1, BST_CHECKED);
        g_owner_enabled_inside = IsWindowEnabled(GetWindow(dlg, GW_OWNER));
        (void)lp;
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wp);
        char buf[64] = "";
        // Read at the moment of the notification, because a control's text may change right after
        // it, as the combo's does after CBN_SELCHANGE.
        GetDlgItemText(dlg, id, buf, sizeof buf);
        g_notes.push_back({id, HIWORD(wp) + (g_fill_depth ? 1000 : 0), buf});
        if (id == IDOK) {
            GetDlgItemText(dlg, ID_NAME, buf, sizeof buf);
            g_answer = buf;
            EndDialog(dlg, IsDlgButtonChecked(dlg, ID_LOG) ? 11 : 10);
        }
        if (id == IDCANCEL) EndDialog(dlg, IDCANCEL);
        return TRUE;
    }
    default: return FALSE;
    }
}

// The user's part, run as the dialog hook. The click on OK has to come last, since it ends the
// dialog that the other steps work on.
void type_and_ok(HWND dlg, void*) {
    HWND edit = GetDlgItem(dlg, ID_NAME);
    // From 0 to -1 selects the whole text, so the first character typed replaces "start".
    SendMessage(edit, EM_SETSEL, 0, -1);
    win_inject_text(edit, "K\xe9z");   // typed by the user: replaces the selection
    win_inject_click(GetDlgItem(dlg, ID_LOG));
    win_inject_click(GetDlgItem(dlg, ID_RADIO2));
    // The list had index 1 selected, so picking 0 is a real change; with the double click asked
    // for, the test expects one LBN_SELCHANGE and one LBN_DBLCLK.
    win_inject_pick(GetDlgItem(dlg, ID_LIST), 0, true);
    // Index 2 of the sorted entries is "5", while the edit part still shows "1".
    win_inject_pick(GetDlgItem(dlg, ID_COMBO), 2, false);
    win_inject_click(GetDlgItem(dlg, IDOK));
}

// Both fields must match, so a note from the fill is found only if the caller adds the 1000 to the
// code.
int count_note(int id, int code) {
    int n = 0;
    for (auto& x : g_notes) n += x.id == id && x.code == code;
    return n;
}

class DialogTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        g_notes.clear();
        g_answer.clear();
        g_owner_enabled_inside = true;
        win_register_dialog(&kDialog);
    }
};

}  // namespace

TEST_F(DialogTest, ScriptedAnswerRunsThroughTheNotifications) {
    HWND owner = make();
    win_set_dialog_hook(type_and_ok, nullptr);
    INT_PTR r = DialogBox(nullptr, "setup", owner, setup_proc);
    // The log box started clear and was clicked once, so it was ticked at OK.
    EXPECT_EQ(r, 11);
    EXPECT_EQ(g_answer, "K\xe9z");
    EXPECT_FALSE(g_owner_enabled_inside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // SetDlgItemText notifies synchronously, inside the caller's fill
    EXPECT_EQ(count_note(ID_NAME, 1000 + EN_CHANGE), 1);
    // the user's typing notifies per change; the programme's BM_SETCHECK / LB_SETCURSEL / CB_SETCURSEL not
    EXPECT_EQ(count_note(ID_NAME, EN_CHANGE), 3);
    EXPECT_EQ(count_note(ID_LOG, BN_CLICKED), 1);
    // The first radio button loses its check when the second is clicked, but it was not clicked
    // itself and sends nothing.
    EXPECT_EQ(count_note(ID_RADIO1, BN_CLICKED), 0);
    EXPECT_EQ(count_note(ID_LIST, LBN_SELCHANGE), 1);
    EXPECT_EQ(count_note(ID_LIST, LBN_DBLCLK), 1);
    // CBN_SELCHANGE arrives while the edit still shows the old text (sorted: "1","3","5")
    ASSERT_EQ(count_note(ID_COMBO, CBN_SELCHANGE), 1);
    for (auto& n : g_notes) {
        if (n.id == ID_COMBO && n.code == CBN_SELCHANGE) {
            EXPECT_EQ(n.text, "1");
        }
    }
}

// Runs inside the modal loop, after setup_proc has filled the controls. The Esc at the end is what
// lets DialogBox return.
void check_state_then_cancel(HWND dlg, void*) {
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_RADIO1), BST_CHECKED);
    win_inject_click(GetDlgItem(dlg, ID_RADIO2));
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_RADIO1), BST_UNCHECKED);   // automatic radios exclude
    EXPECT_EQ(IsDlgButtonChecked(dlg, ID_RADIO2), BST_CHECKED);
    char buf[16];
    SendDlgItemMessage(dlg, ID_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "beta");   // no LBS_SORT: insertion order
    SendDlgItemMessage(dlg, ID_COMBO, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "1");   // CBS_SORT
    EXPECT_EQ(SendDlgItemMessage(dlg, ID_LIST, LB_GETCURSEL, 0, 0), 1);
    // The value travels as UINT; the TRUE makes both calls treat it as signed, so -42 is written
    // with its minus sign and read back the same.
    SetDlgItemInt(dlg, ID_NAME, UINT(-42), TRUE);
    BOOL ok = FALSE;
    EXPECT_EQ(int(GetDlgItemInt(dlg, ID_NAME, &ok, TRUE)), -42);
    EXPECT_TRUE(ok);
    // ok still holds TRUE from the call before, so the FALSE below comes from the trailing "x" and
    // not from a starting value.
    SetDlgItemText(dlg, ID_NAME, "12x");
    GetDlgItemInt(dlg, ID_NAME, &ok, TRUE);
    EXPECT_FALSE(ok);
    // Esc in a control goes through IsDialogMessage to IDCANCEL
    win_inject_key(GetDlgItem(dlg, ID_NAME), VK_ESCAPE, true, 0);
}

TEST_F(DialogTest, ControlsKeepTheirStateAndEscapeCancels) {
    HWND owner = make();
    win_set_dialog_hook(check_state_then_cancel, nullptr);
    EXPECT_EQ(DialogBox(nullptr, "SETUP", owner, setup_proc), IDCANCEL);
}

void press_enter(HWND dlg, void*) { win_inject_key(GetDlgItem(dlg, ID_NAME), VK_RETURN, true, 0); }

TEST_F(DialogTest, EnterRunsTheDefaultButton) {
    win_set_dialog_hook(press_enter, nullptr);
    // The log box was not ticked, hence 10, and the answer is still the text of the fill.
    EXPECT_EQ(DialogBox(nullptr, "SETUP", make(), setup_proc), 10);
    EXPECT_EQ(g_answer, "start");
}

namespace {
// Set by the remember hook once the dialog exists, so that the owner's timer can end it from
// outside.
HWND g_dlg = nullptr;
int g_owner_timers = 0;
// Window procedure of the owner. The third tick ends the dialog with 77, a value that setup_proc
// does not use, so the result shows who ended it.
LRESULT owner_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_TIMER) {
        // the owner's timers and paint go on inside the modal loop
        if (++g_owner_timers == 3) EndDialog(g_dlg, 77);
        return 0;
    }
    return recording_proc(h, m, wp, lp);
}
// Makes a paint of the owner due while the modal loop runs. It answers nothing: the dialog stays
// open until the timer ends it.
void remember(HWND dlg, void*) {
    g_dlg = dlg;
    InvalidateRect(GetWindow(dlg, GW_OWNER), nullptr, TRUE);
}
}  // namespace

TEST_F(DialogTest, ModalLoopDisablesTheOwnerWhilePaintAndTimersRun) {
    WNDCLASS wc{};
    wc.lpfnWndProc = owner_proc;
    wc.lpszClassName = "ownerwin";
    RegisterClass(&wc);
    HWND owner = CreateWindowEx(0, "ownerwin", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    SetTimer(owner, 1, 250, nullptr);
    g_owner_timers = 0;
    // Forgets the messages of the owner's creation, so that the paint and enable messages counted
    // below belong to the modal run.
    seen().clear();
    win_set_dialog_hook(remember, nullptr);
    // clicks on the disabled owner do not reach it
    EXPECT_EQ(DialogBox(nullptr, "SETUP", owner, setup_proc), 77);
    EXPECT_EQ(g_owner_timers, 3);
    EXPECT_GE(count(WM_PAINT), 1u);
    // The wParam of WM_ENABLE is the new state, so both flags set means that the owner was
    // disabled and then enabled again.
    bool disabled = false, enabled = false;
    for (auto& s : seen())
        if (s.msg == WM_ENABLE) (s.wp ? enabled : disabled) = true;
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(g_dlg));
}

namespace {
// Returns TRUE for WM_INITDIALOG although the dialog has already been ended; DialogBox must still
// give back 5.
INT_PTR ends_at_once(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG) EndDialog(dlg, 5);
    return msg == WM_INITDIALOG;
}
int g_hook_calls = 0;
void count_hook(HWND, void*) { ++g_hook_calls; }
}  // namespace

TEST_F(DialogTest, DialogEndedInInitDialogIsNeverShownOrRun) {
    g_hook_calls = 0;
    win_set_dialog_hook(count_hook, nullptr);
    HWND owner = make();
    EXPECT_EQ(DialogBox(nullptr, "SETUP", owner, ends_at_once), 5);
    EXPECT_EQ(g_hook_calls, 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // An unknown template name makes no dialog at all: -1 is the failure result and not a value
    // given to EndDialog.
    EXPECT_EQ(DialogBox(nullptr, "NO SUCH", owner, ends_at_once), -1);
}

TEST_F(DialogTest, ModelessDialogAndItsChildren) {
    HWND owner = make();
    // Returns at once, without a loop of its own, and leaves the owner enabled; the test itself
    // sends what the dialog needs and destroys it at the end.
    HWND dlg = CreateDialog(nullptr, "SETUP", owner, setup_proc);
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // the children enumerate in template order, with their classes and ids
    std::vector<int> ids;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ids.push_back(GetDlgCtrlID(c));
    EXPECT_EQ(ids, (std::vector<int>{-1, ID_NAME, ID_LOG, ID_RADIO1, ID_RADIO2, ID_LIST, ID_COMBO, IDOK, IDCANCEL}));
    RECT r;
    GetWindowRect(GetDlgItem(dlg, ID_COMBO), &r);
    // Taken as open, the template's 80 units would be 80 * 13 / 8 = 130 pixels.
    EXPECT_LT(r.bottom - r.top, 40);   // closed height, not the dropped height of the template
    // Four units across and eight down are one base unit of the dialog font, so the result is that
    // unit itself, 6 by 13 pixels.
    RECT d{0, 0, 4, 8};
    MapDialogRect(dlg, &d);
    EXPECT_EQ(d.right, 6);
    EXPECT_EQ(d.bottom, 13);
    // re-running WM_INITDIALOG on a live dialog is allowed
    SendMessage(dlg, WM_INITDIALOG, 0, 0);
    // setup_proc adds its two strings without clearing the list, so the second fill makes four.
    EXPECT_EQ(SendDlgItemMessage(dlg, ID_LIST, LB_GETCOUNT, 0, 0), 4);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(GetDlgItem(dlg, ID_NAME)));
}

namespace {
int g_click_id = 0;
// Presses the button that the test stored in g_click_id before it opened the box.
void click_button(HWND dlg, void*) { win_inject_click(GetDlgItem(dlg, g_click_id)); }
// Goes to the box's first child, whichever control that is. The No command is posted and not sent,
// so it is handled by the loop after this hook has returned.
void press_escape(HWND dlg, void*) {
    win_inject_key(GetWindow(dlg, GW_CHILD), VK_ESCAPE, true, 0);
    // the box ignores Esc when it has no Cancel: end it by its No button afterwards
    PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
}
}  // namespace

TEST_F(DialogTest, MessageBoxAnswersWithTheButtonPressed) {
    HWND owner = make();
    struct Case {
        UINT type;
        int click;
        int want;
    } cases[] = {{MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
                 {MB_OK, IDOK, IDOK}, {MB_OKCANCEL, IDOK, IDOK}, {MB_YESNO, IDYES, IDYES}};
    win_set_dialog_hook(click_button, nullptr);
    for (const Case& c : cases) {
        // Must be set before MessageBox, which does not return until the hook has clicked.
        g_click_id = c.click;
        EXPECT_EQ(MessageBox(owner, "Save changes?\nThe graph was modified.", "Quilmera", c.type), c.want);
    }
    win_set_dialog_hook(press_escape, nullptr);
    // The box has no Cancel button, so IDNO can come only from the posted command.
    EXPECT_EQ(MessageBox(owner, "Really?", "Quilmera", MB_YESNO), IDNO);
}

namespace {

enum { ID_PREVIEW = 1033, ID_SAMPLES = 1145 };
const DialogItemTemplate kOwnerItems[] = {
    {"BUTTON", ID_PREVIEW, "", BS_OWNERDRAW | WS_DISABLED, 0, 5, 5, 40, 20},
    {"LISTBOX", ID_SAMPLES, "", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY, 0, 50, 5, 60, 40},
    {"BUTTON", IDCANCEL, "Cancel", BS_PUSHBUTTON, 0, 120, 5, 50, 14},
};
const DialogTemplate kOwnerDialog{"OWNERS", "Owners", WS_CAPTION, 0, 0, 180, 60, nullptr, 8, kOwnerItems,
                                  int(std::size(kOwnerItems))};

// The fields of a DRAWITEMSTRUCT are copied because the structure is valid only while WM_DRAWITEM
// is handled.
struct Drawn {
    UINT type, id, item, state;
    ULONG_PTR data;
};
std::vector<Drawn> g_drawn;
UINT g_measured_id = 0;

// Answers for both owner-drawn controls. WM_MEASUREITEM for the list arrives while the controls
// are being made, before WM_INITDIALOG, so its case must not depend on the fill.
INT_PTR owner_proc_dlg(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    switch (msg) {
    case WM_MEASUREITEM: {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        g_measured_id = mi->CtlID;
        mi->itemHeight = 16;
        return TRUE;
    }
    case WM_INITDIALOG:
        for (int i = 0; i < 3; ++i) {
            SendDlgItemMessage(dlg, ID_SAMPLES, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("sample"));
            // The list is not sorted, so string i sits at index i and gets 100 + i: the three
            // equal texts can be told apart by 100, 101 and 102.
            SendDlgItemMessage(dlg, ID_SAMPLES, LB_SETITEMDATA, WPARAM(i), LPARAM(100 + i));
        }
        return TRUE;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        g_drawn.push_back({di->CtlType, di->CtlID, di->itemID, di->itemState, di->itemData});
        HBRUSH b = CreateSolidBrush(RGB(0, 128, 0));
        // A square of 4 by 4 pixels, 2 in from the item's corner. For the button it covers 2 to 5
        // both ways, so the test finds green at (3, 3) and not at (10, 10).
        RECT r{di->rcItem.left + 2, di->rcItem.top + 2, di->rcItem.left + 6, di->rcItem.top + 6};
        FillRect(di->hDC, &r, b);
        DeleteObject(b);
        return TRUE;
    }
    default: return FALSE;
    }
}

}  // namespace

TEST_F(DialogTest, OwnerDrawnControlsDrawThroughTheirOwnDc) {
    g_drawn.clear();
    g_measured_id = 0;
    HWND owner = make();
    HWND dlg = CreateDialogIndirectParam(nullptr, &kOwnerDialog, owner, owner_proc_dlg, 0);
    ASSERT_NE(dlg, nullptr);
    ShowWindow(dlg, SW_SHOW);
    EXPECT_EQ(g_measured_id, UINT(ID_SAMPLES));   // measured when the list was made
    EXPECT_EQ(SendDlgItemMessage(dlg, ID_SAMPLES, LB_GETITEMHEIGHT, 0, 0), 16);
    // paint messages: the disabled button draws itself through the parent
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    HWND preview = GetDlgItem(dlg, ID_PREVIEW);
    bool button = false;
    // The last draw of the button decides; it must carry ODS_DISABLED, as the template disables
    // it.
    for (auto& d : g_drawn)
        if (d.type == ODT_BUTTON && d.id == UINT(ID_PREVIEW)) button = (d.state & ODS_DISABLED) != 0;
    EXPECT_TRUE(button);
    EXPECT_EQ(win_read_pixel(preview, 3, 3), RGB(0, 128, 0));   // drawn into the control's own buffer
    EXPECT_NE(win_read_pixel(preview, 10, 10), RGB(0, 128, 0));
    // the list's items are drawn when the list is shown, each with its item data
    win_render(dlg);
    std::vector<ULONG_PTR> items;
    for (auto& d : g_drawn)
        if (d.type == ODT_LISTBOX) items.push_back(d.data);
    ASSERT_FALSE(items.empty());
    // Item 0 is drawn first and carries its own data, 100.
    EXPECT_EQ(items.front(), 100u);
    DestroyWindow(dlg);
}

namespace {
std::vector<Seen> g_hook_seen;
HHOOK g_ctl_hook = nullptr;
// Records only messages that are being removed, so one that is first peeked at with PM_NOREMOVE is
// not counted twice. The call is passed on, as each hook of a chain has to do.
LRESULT control_hook(int code, WPARAM wp, LPARAM lp) {
    auto* m = reinterpret_cast<MSG*>(lp);
    if (wp == PM_REMOVE) g_hook_seen.push_back({m->hwnd, m->message, m->wParam, m->lParam});
    return CallNextHookEx(g_ctl_hook, code, wp, lp);
}
}  // namespace

TEST_F(DialogTest, MouseOverAControlPassesTheHookAndTheControlStillClicks) {
    g_hook_seen.clear();
    HWND dlg = CreateDialog(nullptr, "SETUP", make(), setup_proc);
    ASSERT_NE(dlg, nullptr);
    // No module is given because the hook is in this process and serves this thread alone.
    g_ctl_hook = SetWindowsHookEx(WH_GETMESSAGE, control_hook, nullptr, GetCurrentThreadId());
    HWND ok = GetDlgItem(dlg, IDOK);
    win_inject_mouse(ok, WinMouseAction::move, 3, 3, 0, 0);
    win_inject_mouse(ok, WinMouseAction::press, 3, 3, VK_LBUTTON, 0);
    win_inject_mouse(ok, WinMouseAction::release, 3, 3, VK_LBUTTON, 0);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::vector<UINT> msgs;
    // The hook sees the messages of every window of the thread; only those for the OK button
    // matter here.
    for (auto& s : g_hook_seen)
        if (s.hwnd == ok) msgs.push_back(s.msg);
    EXPECT_EQ(msgs, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP}));
    EXPECT_EQ(count_note(IDOK, BN_CLICKED), 1);   // the toolkit's button clicked all the same
    // Taken out before the dialog goes, so that the hook does not record the messages of later
    // tests.
    UnhookWindowsHookEx(g_ctl_hook);
    DestroyWindow(dlg);
}

TEST_F(DialogTest, TypingInAnEditIsSeenAsKeyMessagesToo) {
    HWND dlg = CreateDialog(nullptr, "SETUP", make(), setup_proc);
    ASSERT_NE(dlg, nullptr);
    HWND edit = GetDlgItem(dlg, ID_NAME);
    SetWindowText(edit, "");
    win_inject_key(edit, 'Q', true, WIN_INJECT_SHIFT);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(m.hwnd, edit);
    EXPECT_EQ(m.wParam, WPARAM('Q'));
    // A negative value is the high bit, key down. GetKeyState follows the messages taken from the
    // queue, so this holds only after the PeekMessage above.
    EXPECT_LT(GetKeyState('Q'), 0);
    char buf[8];
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "Q");   // typed once, by the control itself
    IsDialogMessage(dlg, &m);   // translated and dispatched: the control ignores the copy
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "Q");
    DestroyWindow(dlg);
}

TEST_F(DialogTest, EditLimitHoldsForTypingNotForTheProgram) {
    HWND dlg = CreateDialog(nullptr, "SETUP", make(), setup_proc);
    ASSERT_NE(dlg, nullptr);
    HWND edit = GetDlgItem(dlg, ID_NAME);
    // Of the six characters typed below only "abc" fits. SetWindowText then puts in eleven, as the
    // limit binds the user only.
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    SetWindowText(edit, "");
    win_inject_text(edit, "abcdef");
    char buf[16];
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "abc");
    SetWindowText(edit, "longer text");
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "longer text");
    DWORD a = 0, b = 0;
    // Start 2 and end 6 cover "nger" in "longer text", the end being exclusive; putting "X" there
    // gives "loX text".
    SendMessage(edit, EM_SETSEL, 2, 6);
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 6u);
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("X"));
    GetWindowText(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "loX text");
    DestroyWindow(dlg);
}
