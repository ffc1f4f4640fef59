// Menus: the model from a resource, item states, the bar, Alt+letter and mnemonic walking in
// the menu loop, WM_INITMENUPOPUP / WM_MENUSELECT / WM_MENUCHAR, TrackPopupMenu.
#include "fixture.h"

#include <cstring>
#include <string>

namespace {

// The tree is stored flat: an MF_POPUP entry opens a level, its items follow directly, and MF_END
// marks the last item of a level. So 340 ends Axes, 332 then ends Options, and Help is back on the
// bar, which its own MF_END closes. The tests address items by position as well as by id, so
// inserting or moving a line here shifts what they expect.
const MenuTemplateItem kMenu[] = {
    {MF_POPUP, 0, "&File"},
    {MF_STRING, 103, "&New...\t^N"},
    {MF_STRING, 101, "&Open...\t^O"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING, 105, "&Print...\t^P"},
    {MF_STRING, 106, "Print &Options..."},
    {MF_STRING | MF_END, 113, "E&xit"},
    {MF_POPUP, 0, "&Options"},
    {MF_STRING, 330, "&Range..."},
    {MF_STRING, 331, "&Reverse"},
    {MF_POPUP, 0, "&Axes"},
    {MF_STRING | MF_END, 340, "&Min tics"},
    {MF_STRING | MF_END, 332, "Grid"},
    {MF_POPUP | MF_END, 0, "&Help"},
    {MF_STRING | MF_END, 450, "&About"},
};

// Scripted keys for the menu loop: each popup opened takes the next string of characters.
std::vector<std::string> g_script;
std::vector<HMENU> g_opened;
// Called for each popup as it opens. It posts keys instead of sending them, so they wait in the
// queue until the menu loop fetches them. With no script left, it only records the popup.
void script_hook(HMENU m, HWND owner, void*) {
    g_opened.push_back(m);
    if (g_script.empty()) return;
    std::string keys = g_script.front();
    // Taken off before any key is posted, so a nested popup finds the next string: with {"a",
    // "m"}, Options gets "a" and Axes gets "m".
    g_script.erase(g_script.begin());
    for (char c : keys) {
        if (c == '\x1b') PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
        else if (c == '\r') PostMessage(owner, WM_KEYDOWN, VK_RETURN, 1);
        else PostMessage(owner, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
    }
}

// The reply to WM_MENUCHAR: the action in the high word, an item position in the low word. Zero
// means the letter is ignored.
LRESULT g_menuchar_answer = 0;
// Records before answering, so a WM_MENUCHAR shows up in seen() even though it never reaches
// DefWindowProc.
LRESULT menu_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    seen().push_back({h, m, wp, lp});
    if (m == WM_MENUCHAR) return g_menuchar_answer;
    return DefWindowProc(h, m, wp, lp);
}

class MenuTest : public WinTest {
protected:
    HWND w = nullptr;
    HMENU menu = nullptr;
    void SetUp() override {
        WinTest::SetUp();
        // These globals outlive a test; a leftover script would feed keys to the next test's first
        // popup.
        g_script.clear();
        g_opened.clear();
        g_menuchar_answer = 0;
        win_register_menu("QMMENU", kMenu, int(std::size(kMenu)));
        WNDCLASS wc{};
        wc.lpfnWndProc = menu_proc;
        wc.lpszClassName = "menuwin";
        RegisterClass(&wc);
        w = CreateWindowEx(0, "menuwin", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
        // The case differs from the registered "QMMENU" on purpose: resource names match without
        // regard to case.
        menu = LoadMenu(nullptr, "QMMenu");
        win_set_menu_hook(script_hook, nullptr);
        // Drops the messages of creation, so a test finds just what it caused itself.
        seen().clear();
    }
    // Runs the main loop until the queue is empty; returns the commands that arrived.
    std::vector<int> pump() {
        std::vector<int> cmds;
        MSG m;
        // PeekMessage returns when the queue is empty, where GetMessage would wait. A menu opened
        // by a dispatched key runs its own loop inside DispatchMessage, and the command it posts
        // is picked up here afterwards.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_PAINT) {
                // The paint is not dispatched, so it has to be validated here; otherwise WM_PAINT
                // would keep coming and the loop would not end.
                ValidateRect(m.hwnd, nullptr);
                continue;
            }
            // Counts commands taken from the queue; one sent straight to the window procedure
            // would not appear in the result.
            if (m.message == WM_COMMAND) cmds.push_back(LOWORD(m.wParam));
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return cmds;
    }
};

}  // namespace

TEST_F(MenuTest, ResourceBuildsTheTreeWithTextsIdsAndPopups) {
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 3);
    HMENU file = GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(GetMenuItemCount(file), 6);
    EXPECT_EQ(GetMenuItemID(file, 0), 103u);
    EXPECT_EQ(GetMenuItemID(file, 2), 0u);          // separator
    EXPECT_EQ(GetMenuItemID(menu, 0), UINT(-1));     // popup
    char buf[64];
    // The length counts the ampersand and the tab: 8 for "&Open...", 1 for the tab, 2 for "^O".
    EXPECT_EQ(GetMenuString(file, 1, buf, sizeof buf, MF_BYPOSITION), 11);
    EXPECT_STREQ(buf, "&Open...\t^O");
    EXPECT_GT(GetMenuString(menu, 340, buf, sizeof buf, MF_BYCOMMAND), 0);   // found in a nested popup
    EXPECT_STREQ(buf, "&Min tics");
    HMENU opts = GetSubMenu(menu, 1);
    EXPECT_EQ(GetMenuItemID(GetSubMenu(opts, 2), 0), 340u);
    EXPECT_EQ(GetMenuItemID(opts, 3), 332u);
    // each load is a fresh copy
    HMENU again = LoadMenu(nullptr, "qmmenu");
    EXPECT_NE(again, menu);
    DestroyMenu(again);
    EXPECT_FALSE(IsMenu(again));
}

TEST_F(MenuTest, CheckEnableAndEditsKeepTheirState) {
    // The return value is the state before the call, hence unchecked the first time and checked
    // the second.
    EXPECT_EQ(CheckMenuItem(menu, 331, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_UNCHECKED));
    EXPECT_EQ(CheckMenuItem(menu, 331, MF_BYCOMMAND | MF_CHECKED), DWORD(MF_CHECKED));
    EXPECT_TRUE(GetMenuState(menu, 331, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu, 105, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(menu, 105, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(menu, 999, MF_BYCOMMAND), DWORD(-1));
    HMENU file = GetSubMenu(menu, 0);
    // Goes in before Open, which moves from position 1 to 2 and comes back once 120 is deleted.
    EXPECT_TRUE(InsertMenu(file, 1, MF_BYPOSITION | MF_STRING, 120, "&Import"));
    EXPECT_EQ(GetMenuItemID(file, 1), 120u);
    EXPECT_TRUE(DeleteMenu(file, 120, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemID(file, 1), 101u);
    // Fetched before the removal, because afterwards the menu no longer leads to this popup.
    HMENU help = GetSubMenu(menu, 2);
    EXPECT_TRUE(RemoveMenu(menu, 2, MF_BYPOSITION));   // the popup lives on
    EXPECT_TRUE(IsMenu(help));
    EXPECT_TRUE(AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help"));
    EXPECT_EQ(GetSubMenu(menu, 2), help);
}

TEST_F(MenuTest, ModelWorksWithoutABarAndTheBarShowsOnSetMenu) {
    EXPECT_FALSE(win_menu_bar_shown(w));
    RECT before, after;
    GetClientRect(w, &before);
    ASSERT_TRUE(SetMenu(w, menu));
    EXPECT_EQ(GetMenu(w), menu);
    EXPECT_TRUE(win_menu_bar_shown(w));
    GetClientRect(w, &after);
    EXPECT_LT(after.bottom, before.bottom);   // the bar takes part of the window
    EXPECT_GE(count(WM_SIZE), 1u);
    // Taking the menu off the window does not destroy it, so the handle stays valid.
    SetMenu(w, nullptr);
    EXPECT_FALSE(win_menu_bar_shown(w));
    EXPECT_TRUE(IsMenu(menu));
}

TEST_F(MenuTest, AltLetterOpensThePopupAndAMnemonicPicks) {
    SetMenu(w, menu);
    pump();
    seen().clear();
    g_script = {"x"};
    win_inject_key(w, 'F', true, WIN_INJECT_ALT);
    win_inject_key(w, 'F', false, WIN_INJECT_ALT);
    std::vector<int> cmds = pump();
    EXPECT_EQ(cmds, std::vector<int>{113});
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0], GetSubMenu(menu, 0));
    bool init = false, closed = false;
    for (auto& s : seen()) {
        if (s.msg == WM_INITMENUPOPUP && reinterpret_cast<HMENU>(s.wp) == GetSubMenu(menu, 0)) init = true;
        // A high word of 0xFFFF with a null menu handle is how WM_MENUSELECT reports that the menu
        // has closed.
        if (s.msg == WM_MENUSELECT && HIWORD(s.wp) == 0xFFFF && s.lp == 0) closed = true;
    }
    EXPECT_TRUE(init);
    EXPECT_TRUE(closed);
}

TEST_F(MenuTest, PostedSysKeyOpensAMenuAndNestedPopupsAreWalked) {
    // the program reopens a menu by posting WM_SYSKEYDOWN with the Alt bit
    SetMenu(w, menu);
    pump();
    g_script = {"a", "m"};   // Options, then its Axes popup, then Min tics
    // Bit 29 of the lParam says Alt is held; the low bit is a repeat count of 1.
    PostMessage(w, WM_SYSKEYDOWN, 'O', 0x20000001);
    EXPECT_EQ(pump(), std::vector<int>{340});
    EXPECT_EQ(g_opened.size(), 2u);
}

TEST_F(MenuTest, SharedLettersCycleAndEnterPicks) {
    SetMenu(w, menu);
    pump();
    // two items start with r: the first r selects Range, the second Reverse, Enter runs it
    g_script = {"rr\r"};
    PostMessage(w, WM_SYSKEYDOWN, 'O', 0x20000001);
    EXPECT_EQ(pump(), std::vector<int>{331});
}

TEST_F(MenuTest, GreyedItemsDoNotRunAndEscapeCloses) {
    SetMenu(w, menu);
    pump();
    EnableMenuItem(menu, 113, MF_BYCOMMAND | MF_GRAYED);
    // The x matches the greyed Exit and must do nothing; the Escape then ends the menu loop, which
    // would otherwise still be waiting for input.
    g_script = {"x\x1b"};
    PostMessage(w, WM_SYSKEYDOWN, 'F', 0x20000001);
    EXPECT_TRUE(pump().empty());
}

TEST_F(MenuTest, UnmatchedLetterAsksTheOwnerWithMenuChar) {
    HMENU popup = CreatePopupMenu();
    AppendMenu(popup, MF_STRING, 945, "&one");
    AppendMenu(popup, MF_STRING, 946, "&two");
    g_menuchar_answer = (MNC_EXECUTE << 16) | 1;   // "execute the item at position 1"
    g_script = {"z"};
    // The letter z matches neither item, so the owner is asked; its answer names position 1, which
    // is 946.
    int id = TrackPopupMenu(popup, TPM_LEFTBUTTON | TPM_RETURNCMD, 10, 10, 0, w, nullptr);
    EXPECT_EQ(id, 946);
    bool asked = false;
    for (auto& s : seen())
        if (s.msg == WM_MENUCHAR && LOWORD(s.wp) == 'z' && reinterpret_cast<HMENU>(s.lp) == popup) asked = true;
    EXPECT_TRUE(asked);
    // without TPM_RETURNCMD the pick is posted as WM_COMMAND; a dismissal posts nothing
    g_script = {"o"};
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_LEFTBUTTON, 10, 10, 0, w, nullptr));
    EXPECT_EQ(pump(), std::vector<int>{945});
    g_script = {"\x1b"};
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 10, 10, 0, w, nullptr), 0);
    DestroyMenu(popup);
}

// Stores the item's id and data in place of the raw parameters, since the structure behind lp is
// only good during the call. Everything else is recorded by menu_proc.
static LRESULT owner_draw_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        seen().push_back({h, m, mi->itemID, LPARAM(mi->itemData)});
        mi->itemHeight = 0;
        return TRUE;
    }
    return menu_proc(h, m, wp, lp);
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredWhenThePopupOpens) {
    // Replaces the procedure of the existing window, so the fixture's class and hook stay in use.
    SetWindowLongPtr(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(owner_draw_proc));
    HMENU popup = CreatePopupMenu();
    // With MF_OWNERDRAW the last argument is the item's data and not a text, so 77 should come
    // back as itemData.
    AppendMenu(popup, MF_OWNERDRAW, 340, reinterpret_cast<LPCSTR>(uintptr_t(77)));
    AppendMenu(popup, MF_STRING, 341, "&Plain");
    g_script = {"p"};
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, w, nullptr), 341);
    bool measured = false;
    for (auto& s : seen())
        if (s.msg == WM_MEASUREITEM && s.wp == 340 && s.lp == 77) measured = true;
    EXPECT_TRUE(measured);
    DestroyMenu(popup);
}
