// The menu resources: QMMENU's mnemonic letters in order (the "/" lines of stored files walk
// them), which items each main menu holds, the print-preview bar, and the accelerators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/resources/menus.h"
#include "tests/support/reset_all.h"

namespace {

// The mnemonic letters of a popup in order, '.' for a separator, '>' before a submenu's own.
std::string letters(HMENU m) {
    std::string out;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        // A submenu is looked up first because GetMenuState gives a popup's item count in the high
        // byte, where MF_SEPARATOR (0x800) also lies: a popup of eight items would otherwise pass
        // for a separator.
        HMENU sub = GetSubMenu(m, i);
        if (!sub && (GetMenuState(m, UINT(i), MF_BYPOSITION) & MF_SEPARATOR)) {
            out += '.';
            continue;
        }
        char text[128] = "";
        GetMenuString(m, UINT(i), text, sizeof text, MF_BYPOSITION);
        const std::string t = text;
        // Writing the bound as k + 1 < size keeps an empty text from wrapping below zero. An item
        // with no mnemonic adds nothing, so positions in the result match menu positions only
        // where each item has a letter.
        for (size_t k = 0; k + 1 < t.size(); ++k)
            if (t[k] == '&' && t[k + 1] != '&') {
                out += char(std::tolower(static_cast<unsigned char>(t[k + 1])));
                break;
            }
        // The submenu's letters follow its parent's own letter in parentheses: "a(mms)" is an item
        // with mnemonic a that opens three items.
        if (sub) out += "(" + letters(sub) + ")";
    }
    return out;
}

// Searches depth first through the submenus. Pass a real command id: GetMenuItemID gives 0 for a
// separator and UINT(-1) for an item that opens a submenu, so those two values would match such
// items.
bool holds(HMENU m, UINT id) {
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        if (GetMenuItemID(m, i) == id) return true;
        if (HMENU sub = GetSubMenu(m, i); sub && holds(sub, id)) return true;
    }
    return false;
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        test_reset_all();
        res_register_menus();
    }
    void TearDown() override { test_reset_all(); }
};

TEST_F(Menus, TheProgramsOwnMenuHasTheLettersStoredPathsWalk) {
    HMENU m = LoadMenu(nullptr, "QMMenu");  // resource names are case-blind
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(letters(m),
              "f(noe.cl.sa.povu.rf.x)e(u.ucp.tdmnx.dg)a(gc.xyp.alt)s(mcdeb.tt.ar.fl)"
              "o(raa(mms).lr.gs.l)t(xs.dr.csss(mhid)f(fi)x)w(ct.lr.d)h(hi.a.a)");
    // Positions count from 0 and include separators: in "noe.cl.sa.povu.rf.x" the o of "povu" is
    // at 11 and the final x at 18.
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 0), 11), 106u);  // /fpo
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 3), 12), 308u);  // /sf
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 3), 9), 306u);   // /sa
    EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 0), 18), 102u);  // /fx
    DestroyMenu(m);
}

TEST_F(Menus, EachMainMenuHoldsItsOwnItems) {
    HMENU qm = LoadMenu(nullptr, "QMMENU"), qmw = LoadMenu(nullptr, "QMWMENU");
    ASSERT_NE(qm, nullptr);
    ASSERT_NE(qmw, nullptr);
    for (HMENU m : {qm, qmw}) {
        ASSERT_EQ(GetMenuItemCount(m), 8);
        EXPECT_EQ(std::string(letters(m)).substr(0, 1), "f");
    }
    for (UINT id : {106u, 200u, 203u, 204u, 306u, 350u, 355u, 356u, 357u, 412u, 104u}) {
        EXPECT_TRUE(holds(qm, id)) << id;
        // The expected value is itself a comparison: true for 104 alone, so the other ids must be
        // missing from QMWMENU.
        EXPECT_EQ(holds(qmw, id), id == 104u) << id;  // Refresh is in both Window popups
    }
    for (UINT id : {259u, 309u}) {
        EXPECT_FALSE(holds(qm, id)) << id;
        EXPECT_TRUE(holds(qmw, id)) << id;
    }
    for (UINT id : {251u, 252u, 258u, 102u, 405u, 411u, 500u}) {
        EXPECT_TRUE(holds(qm, id)) << id;
        EXPECT_TRUE(holds(qmw, id)) << id;
    }
    DestroyMenu(qm);
    DestroyMenu(qmw);
    HMENU pv = LoadMenu(nullptr, "PVMENU");
    ASSERT_EQ(GetMenuItemCount(pv), 3);
    EXPECT_EQ(GetMenuItemID(pv, 0), 175u);
    EXPECT_EQ(GetMenuItemID(pv, 1), 105u);
    EXPECT_EQ(GetMenuItemID(pv, 2), 351u);
    DestroyMenu(pv);
    HMENU ss = LoadMenu(nullptr, "ssmenu");
    ASSERT_NE(ss, nullptr);
    EXPECT_EQ(GetMenuItemID(ss, 2), 103u);
    DestroyMenu(ss);
}

// The window procedure has no access to a test's locals, so it records here. The whole wParam is
// kept because its high word tells an accelerator (1) from a menu choice (0).
std::vector<int> g_commands;
LRESULT command_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) g_commands.push_back(int(wp));
    return DefWindowProc(h, m, wp, lp);
}

TEST_F(Menus, AcceleratorsNeedTheirExactModifiers) {
    WNDCLASS wc{};
    wc.lpfnWndProc = command_proc;
    wc.lpszClassName = "acc";
    RegisterClass(&wc);
    HWND w = CreateWindow("acc", "acc", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                          nullptr, nullptr);
    SetFocus(w);
    HACCEL acc = LoadAccelerators(nullptr, "qmAcc");
    ASSERT_NE(acc, nullptr);
    struct Case {
        int vk;
        DWORD mods;
        int command;  // 0: not an accelerator
    };
    const Case cases[] = {
        {'Z', WIN_INJECT_CONTROL, 150},       {'Z', 0, 0},
        {VK_DELETE, WIN_INJECT_SHIFT, 151},   {VK_DELETE, WIN_INJECT_CONTROL, 201},
        {VK_BACK, WIN_INJECT_ALT, 150},       {VK_TAB, WIN_INJECT_CONTROL, 116},
        {VK_F4, WIN_INJECT_CONTROL, 110},     {'Z', WIN_INJECT_CONTROL | WIN_INJECT_SHIFT, 0},
        {VK_INSERT, WIN_INJECT_SHIFT, 153},   {'G', WIN_INJECT_CONTROL, 116},
    };
    auto pump = [&] {
        MSG m;
        // TranslateAccelerator sends WM_COMMAND straight to the window procedure, so the command
        // is recorded before this loop ends. A message it has handled must not be dispatched as
        // well.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
            if (!TranslateAccelerator(w, acc, &m)) DispatchMessage(&m);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vk);
        // Cleared for each case, since the checks below count the commands of one keystroke.
        g_commands.clear();
        const std::pair<DWORD, int> modifiers[] = {
            {WIN_INJECT_CONTROL, VK_CONTROL}, {WIN_INJECT_SHIFT, VK_SHIFT}, {WIN_INJECT_ALT, VK_MENU}};
        // Modifiers go down before the key and stay down through the first pump, so the
        // accelerator is matched while they are held.
        for (const auto& [bit, vk] : modifiers)
            if (c.mods & bit) win_inject_key(w, vk, true, c.mods);
        win_inject_key(w, c.vk, true, c.mods);
        pump();
        win_inject_key(w, c.vk, false, c.mods);
        for (const auto& [bit, vk] : modifiers)
            if (c.mods & bit) win_inject_key(w, vk, false, 0);
        // The releases are drained before the checks, so a command wrongly raised by a key-up
        // would be counted too, and no message is left for the next case.
        pump();
        if (c.command) {
            // ASSERT rather than EXPECT: the next lines index element 0, which an empty vector
            // lacks.
            ASSERT_EQ(g_commands.size(), 1u);
            EXPECT_EQ(LOWORD(g_commands[0]), c.command);
            EXPECT_EQ(HIWORD(g_commands[0]), 1);
        } else {
            EXPECT_TRUE(g_commands.empty());
        }
    }
    DestroyWindow(w);
}

}  // namespace
