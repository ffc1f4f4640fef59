// Command dispatch on the running program: every number 0-1000 sent to the real main window
// against the routes of the command table, the menus and tool bars against the table, and the
// commands whose behaviour lives in the shell itself (Exit, Paste, Close, the menu swap, the
// Window list, menu states, the title, the help boxes, key macros and command rights).
#include <cstring>
#include <iostream>
#include <map>
#include <set>

#include "app_fixture.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_system.h"
#include "plot/render/page.h"
#include "plot/resources/menus.h"
#include "plot/shell/dispatch.h"
#include "plot/platform/win_clipboard.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/selection.h"

using namespace app_test;

namespace {

// The routing table, typed apart from the code: command number and the action it runs.
const std::map<int, std::string>& expected_rows() {
    static const std::map<int, std::string> rows = {
        {101, "crv_run_command(0)"}, {102, "app_shutdown"}, {103, "sel_run_graph_verb"},
        {104, "invalidate client area"}, {105, "print_command"}, {106, "print_settings_menu"},
        {107, "page_view_toggle(1)"}, {108, "save_write_file(2)"}, {109, "save_write_file(3)"},
        {110, "graph_delete"}, {111, "menu swap"}, {112, "pref_dialog"}, {114, "tile_arrange cascade"},
        {115, "tile_arrange tile"}, {116, "graph_view_next"}, {117, "sheet_open"}, {118, "graph_close_all"},
        {119, "print_command QM_PGSET"}, {120, "ctb_open"}, {150, "undo_last_action"}, {151, "cut"},
        {152, "copy"}, {153, "paste"}, {155, "crv_named_command(16)"}, {175, "page_view_toggle(0)"},
        {200, "sel_ask_kind(1)"}, {201, "sel_ask_kind(2)"}, {202, "sel_transform_command"},
        {203, "sel_ask_kind(3)"}, {204, "sel_next_command"}, {205, "crv_named_command(31)"},
        {206, "point picking"}, {207, "mouse_set_mode select"}, {251, "sel_run_graph_verb own box"},
        {252, "crv_run_command(0) own box"}, {253, "sel_axis_verb x"}, {254, "sel_axis_verb y"},
        {256, "sel_note_verb"}, {257, "sel_line_verb"}, {258, "sel_tic_verb"},
        {259, "crv_run_command(0) equation"}, {260, "crv_run_command(34)"}, {300, "cstyle_toggle_marks"},
        {301, "cstyle_toggle_connect"}, {302, "cstyle_toggle_dash"}, {303, "cstyle_toggle_error_bars"},
        {304, "cstyle_toggle_bars"}, {305, "view3d_toggle_3d"}, {306, "curve attribute pickers"},
        {307, "restyle"}, {308, "FONT dialog"}, {309, "axis_setup_dialog"}, {310, "view3d_options_menu"},
        {311, "Colors dialog"}, {350, "axis_prompt_range"}, {351, "axis_autorange_command"},
        {352, "map_toggle_log"}, {353, "axis_apply_grid"}, {354, "legend_toggle"},
        {355, "axis_toggle_minor_tics"}, {356, "axis_toggle_major_tics"}, {357, "tic_set_spacing"},
        {358, "axis_grid_dialog"}, {359, "map_toggle_reverse"}, {360, "crv_named_command(1)"},
        {361, "crv_named_command(17)"}, {362, "crv_named_command(18)"}, {400, "crosshair"},
        {401, "scroll_toggle"}, {402, "coldef_define_columns"}, {403, "crv_run_command(20)"},
        {404, "crv_run_command(21)"}, {405, "crv_run_command(22)"}, {406, "crv_run_command(27)"},
        {407, "crv_run_command(28)"}, {408, "crv_run_command(30)"}, {409, "crv_run_command(24)"},
        {410, "crv_run_command(25)"}, {411, "crv_run_command(26)"}, {412, "xfm_resolution_dialog"},
        {413, "crv_run_command(33)"}, {450, "help"}, {451, "help index"}, {453, "help auto update"},
        {454, "help close"}, {455, "About dialog"},
    };
    return rows;
}

// What a number outside the table reaches, by the ranges routed elsewhere;
// empty for the deliberate no-ops and for every number without a route.
std::string expected_route(int n, int window_count) {
    if (auto it = expected_rows().find(n); it != expected_rows().end()) return it->second;
    if (n >= 70 && n <= 90) return std::set<int>{72, 73, 79, 88, 89, 90}.count(n) ? "" : "remote command";
    if (n == 944) return "prompt new entry";
    if (n >= 929 && n <= 976) return "popup answer";
    if (n >= 600 && n <= 699) return "app_string_help_box";
    if (n > 500 && n <= 500 + window_count) return "window list";
    return "";  // 500 "&dummy" among them
}

// The accelerators, tool-bar buttons (with their Shift variants) and curve tool bar buttons.
const std::vector<int> kAccelerators = {256, 152, 205, 117, 403, 116, 257, 103, 101, 105, 108,
                                        153, 151, 150, 201, 150, 201, 151, 110, 152, 153, 116};
const std::vector<int> kToolBar = {103, 101, 108, 105, 152, 153, 150, 351, 257, 256, 206, 207, 450, 110, 107, 350};
const std::vector<int> kCurveBar = {403, 202, 404, 409, 405, 406, 407, 408, 410, 155, 361, 362, 360, 205};

struct Reached {
    int id;
    std::string action;
    bool notice;
};

struct Seen {
    std::vector<Reached> reached;
    std::vector<std::string> boxes;  // caption | texts of every dialog shown
};
Seen* g_seen = nullptr;

void observe(int id, const char* action, bool notice, void* ctx) {
    static_cast<Seen*>(ctx)->reached.push_back({id, action, notice});
}

// Closes every popup menu unanswered.
void dismiss_popup(HMENU, HWND owner, void*) { PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1); }

int g_box_answer = IDCANCEL;  // the button a dialog gets pressed

void answer_dialog(HWND dlg, void*) {
    std::string all;
    char t[512];
    GetWindowText(dlg, t, sizeof t);
    all = t;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        GetWindowText(c, t, sizeof t);
        all += "|";
        all += t;
    }
    if (g_seen) g_seen->boxes.push_back(all);
    const int id = GetDlgItem(dlg, g_box_answer) ? g_box_answer : GetDlgItem(dlg, IDCANCEL) ? IDCANCEL : IDOK;
    PostMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

bool traced(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)).find(text) != std::string::npos) return true;
    return false;
}

int traced_count(const std::string& text) {
    int n = 0;
    for (int age = 0; age < TRACE_LINES; ++age) n += std::string(trace_line(age)).find(text) != std::string::npos;
    return n;
}

void command(int id) { SendMessage(app_main_window, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// Opens a top-level popup of the current bar as the menu loop would, and returns it.
HMENU open_popup(int position) {
    HMENU popup = GetSubMenu(GetMenu(app_main_window), position);
    SendMessage(app_main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(position, 0));
    return popup;
}

bool enabled(HMENU m, int id) { return !(GetMenuState(m, UINT(id), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)); }
bool checked(HMENU m, int id) { return GetMenuState(m, UINT(id), MF_BYCOMMAND) & MF_CHECKED; }

std::vector<std::string> item_texts(HMENU m) {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        char t[256] = "";
        GetMenuString(m, UINT(i), t, sizeof t, MF_BYPOSITION);
        out.push_back(t);
    }
    return out;
}

void put_clipboard(UINT format, const char* text) {
    ASSERT_TRUE(OpenClipboard(app_main_window));
    EmptyClipboard();
    if (text) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
        std::memcpy(GlobalLock(h), text, std::strlen(text) + 1);
        GlobalUnlock(h);
        SetClipboardData(format, h);
    }
    CloseClipboard();
}

int curve_count() {
    int n = 0;
    for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++n;
    return n;
}

// Collects the menu ids of a menu tree.
void menu_ids(HMENU m, std::vector<int>* out) {
    for (int i = 0; i < GetMenuItemCount(m); ++i) {
        if (HMENU sub = GetSubMenu(m, i)) menu_ids(sub, out);
        else if (UINT id = GetMenuItemID(m, i); id != 0 && id != UINT(-1)) out->push_back(int(id));
    }
}

class DispatchTest : public AppTest {
protected:
    Seen seen;
    void SetUp() override {
        AppTest::SetUp();
        g_seen = &seen;
        g_box_answer = IDCANCEL;
    }
    void TearDown() override {
        win_set_dialog_hook(nullptr, nullptr);
        win_set_menu_hook(nullptr, nullptr);
        g_seen = nullptr;
        page_view_open = false;
        AppTest::TearDown();
    }
    // Runs the program on a small data file, calls f once it waits for input, then closes it.
    void with_program(const std::function<void()>& f, std::vector<std::string> words = {}) {
        words.push_back(write_file("data.dat", "1 2\n2 3\n3 5\n"));
        on_idle = [&] {
            win_set_dialog_hook(answer_dialog, nullptr);  // the run's start reset the platform
            app_set_dispatch_observer(observe, &seen);
            f();
            app_set_dispatch_observer(nullptr, nullptr);
            g_box_answer = IDNO;  // "Save changes before quitting?" No: quit without saving
            if (app_main_window) PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        run(words);
    }
};

TEST_F(DispatchTest, EveryNumberReachesItsOwnRouteTheNoticeOrNothing) {
    int on_notice = 0;
    std::vector<std::string> notice_rows;
    with_program([&] {
        // The verbs' kind popups and the prompts are dismissed: each number runs once.
        win_set_menu_hook(dismiss_popup, nullptr);
        open_popup(6);  // the Window list: its count decides which numbers name graphs
        int window_count = gwin_window_count;
        EXPECT_EQ(window_count, 1);
        // Exit (102) ends the run; it goes last so that every other number is seen running.
        std::vector<int> numbers;
        for (int n = 0; n <= 1000; ++n)
            if (n != 102) numbers.push_back(n);
        numbers.push_back(102);
        for (int n : numbers) {
            if (n == 501) {  // the graph verbs and Close changed the graphs on the way
                open_popup(6);
                window_count = gwin_window_count;
            }
            seen.reached.clear();
            // A high word (an accelerator's notification code) does not change the command.
            SendMessage(app_main_window, WM_COMMAND, MAKEWPARAM(n, 1), 0);
            if (n == 103) EXPECT_EQ(graph_count(), 2);  // New adds a graph
            const std::string want = expected_route(n, window_count);
            if (want.empty()) {
                EXPECT_TRUE(seen.reached.empty()) << n << " reached " << seen.reached[0].action;
                const bool routed = expected_rows().count(n) || (n >= 600 && n <= 699) || (n >= 929 && n <= 976) ||
                                    (n >= 70 && n <= 90);
                if (!routed) {
                    EXPECT_EQ(app_menu_command(n, 0), 0) << n;
                }
                continue;
            }
            // The row's own action comes first; a verb may then reach a part still to come.
            ASSERT_GE(seen.reached.size(), 1u) << n;
            for (const Reached& r : seen.reached) EXPECT_EQ(r.id, n) << r.action;
            EXPECT_EQ(seen.reached[0].id, n);
            EXPECT_EQ(seen.reached[0].action, want) << n;
            if (expected_rows().count(n) && seen.reached[0].notice) {
                ++on_notice;
                notice_rows.push_back(std::to_string(n));
            }
        }
    });
    std::string list;
    for (const std::string& n : notice_rows) list += " " + n;
    std::cout << "[ dispatch ] " << on_notice << " of " << expected_rows().size()
              << " rows still give the \"not available yet\" notice:" << list << std::endl;
}

TEST_F(DispatchTest, EveryMenuAcceleratorAndToolBarCommandIsARow) {
    res_register_menus();
    std::vector<int> ids;
    for (const char* name : {"QMMENU", "QMWMENU", "PVMENU"}) {
        HMENU m = LoadMenu(nullptr, name);
        ASSERT_NE(m, nullptr) << name;
        menu_ids(m, &ids);
        DestroyMenu(m);
    }
    ids.insert(ids.end(), kAccelerators.begin(), kAccelerators.end());
    ids.insert(ids.end(), kToolBar.begin(), kToolBar.end());
    ids.insert(ids.end(), kCurveBar.begin(), kCurveBar.end());
    for (int id : ids) {
        if (id == 500) continue;  // the Window menu's "&dummy" placeholder
        EXPECT_TRUE(expected_rows().count(id)) << id;
        const CommandRow* row = app_command_row(id);
        ASSERT_NE(row, nullptr) << id;
        EXPECT_EQ(row->action, expected_rows().at(id));
    }
    // The table has exactly the expected rows.
    int count = 0;
    const CommandRow* rows = app_command_rows(&count);
    EXPECT_EQ(count, int(expected_rows().size()));
    for (int i = 0; i < count; ++i) EXPECT_TRUE(expected_rows().count(rows[i].id)) << rows[i].id;
}

TEST_F(DispatchTest, APopupAnswerIsRememberedWithItsAxis) {
    const struct {
        int id, axis;
    } cases[] = {{929, 3}, {931, 0}, {932, 1}, {933, 2}, {930, -1}, {945, -1}, {976, -1}};
    with_program([&] {
        for (const auto& c : cases) {
            command(c.id);
            EXPECT_EQ(app_popup_answer, c.id);
            EXPECT_EQ(app_popup_axis, c.axis) << c.id;
        }
        command(977);  // past the popup range: not an answer
        EXPECT_EQ(app_popup_answer, 976);
    });
}

// Cut and Copy act on the selected curve through its popup actions; with nothing selected Cut
// does nothing and Copy puts the graph on the clipboard as a picture.
TEST_F(DispatchTest, CutAndCopyActOnTheSelectedCurve) {
    with_program([&] {
        ASSERT_EQ(curve_count(), 1);
        const int32_t id = graph_current->curves->id;
        sel_set(0, 0, -1);
        command(151);
        ASSERT_EQ(seen.reached.size(), 1u);
        EXPECT_FALSE(seen.reached[0].notice);
        EXPECT_EQ(curve_count(), 1);
        seen.reached.clear();
        OpenClipboard(nullptr);
        EmptyClipboard();
        CloseClipboard();
        command(152);
        ASSERT_FALSE(seen.reached.empty());
        EXPECT_FALSE(seen.reached[0].notice);
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_METAFILEPICT));
        for (int id_cmd : {152, 151}) {
            SCOPED_TRACE(id_cmd);
            seen.reached.clear();
            sel_set(id, id, SEL_CURVE);
            command(id_cmd);
            ASSERT_FALSE(seen.reached.empty());
            EXPECT_FALSE(seen.reached[0].notice);
        }
        EXPECT_EQ(curve_count(), 0);  // copied, then cut
    });
}

// Restyle follows the menu in use: the standard arrangement restyles a curve through the curve
// prompt, the program's own menu asks for the kind first.
TEST_F(DispatchTest, RestyleFollowsTheMenuInUse) {
    with_program([&] {
        int popups = 0;
        win_set_menu_hook([](HMENU, HWND owner, void* n) {
            ++*static_cast<int*>(n);
            PostMessage(owner, WM_KEYDOWN, VK_ESCAPE, 1);
        }, &popups);
        ASSERT_EQ(curve_count(), 1);  // one curve: the curve prompt takes it without asking
        const bool standard = GetMenu(app_main_window) == app_menu_qmw;
        command(307);
        EXPECT_EQ(popups, standard ? 0 : 1);
        command(111);  // the other menu
        popups = 0;
        command(307);
        EXPECT_EQ(popups, standard ? 1 : 0);
        EXPECT_EQ(curve_count(), 1);
        command(111);
        win_set_menu_hook(nullptr, nullptr);
    });
}

TEST_F(DispatchTest, CloseAllLeavesOneEmptyGraph) {
    with_program([&] {
        graph_add();
        ASSERT_EQ(graph_count(), 2);
        command(118);
        EXPECT_EQ(graph_count(), 1);
        EXPECT_EQ(curve_count(), 0);
        EXPECT_EQ(graph_minimised_list, nullptr);
    });
}

TEST_F(DispatchTest, TheNoticeNamesTheCommandByItsMenuText) {
    with_program([&] {
        command(112);
        command(454);  // a command without a menu item: the number stands in
    });
    EXPECT_TRUE(traced("status: Preferences... is not available yet."));
    EXPECT_TRUE(traced("command 112 (pref_dialog) not available yet"));
    EXPECT_TRUE(traced("status: Command 454 is not available yet."));
    EXPECT_TRUE(seen.boxes.empty());  // never a box
}

// The tool bar's select button leaves the pencil, moving data and a pending pick.
TEST_F(DispatchTest, TheSelectButtonPutsTheMouseInSelectMode) {
    with_program([&] {
        for (const int move_data : {0, 1}) {
            mouse_set_mode(move_data ? 0 : 1, move_data, move_data);
            mouse_pending_pick = MOUSE_PICK_NOTE;
            seen.reached.clear();
            command(207);
            ASSERT_EQ(seen.reached.size(), 1u);
            EXPECT_FALSE(seen.reached[0].notice);
            EXPECT_EQ(mouse_pencil_mode, 0);
            EXPECT_NE(mouse_select_mode, 0);
            EXPECT_EQ(mouse_move_data_mode, 0);
            EXPECT_EQ(mouse_pending_pick, 0);
            EXPECT_TRUE(mouse_in_select_mode());
        }
    });
}

TEST_F(DispatchTest, PasteTakesNativeDataThenTextAndSaysWhenThereIsNeither) {
    with_program([&] {
        page_view_open = true;
        command(153);
        page_view_open = false;
        ASSERT_EQ(seen.boxes.size(), 1u);
        EXPECT_NE(seen.boxes[0].find("This function is not available in Preview mode."), std::string::npos);

        put_clipboard(0, nullptr);
        command(153);
        ASSERT_EQ(seen.boxes.size(), 2u);
        EXPECT_NE(seen.boxes[1].find("No text in clipboard to plot."), std::string::npos);

        const int before = curve_count();
        put_clipboard(CF_TEXT, "10 1\n20 2\n30 4\n");
        command(153);
        EXPECT_EQ(curve_count(), before + 1);

        // The program's own format wins over text; a line that would end the program is not
        // run from pasted data without asking.
        put_clipboard(app_native_format, "1 9\n2 8\n/fx\n");
        command(153);
        EXPECT_EQ(curve_count(), before + 2);
        EXPECT_EQ(app_quit_when_done & 1, 0);
        EXPECT_EQ(app_quit_bits & 1, 0);
        ASSERT_EQ(seen.boxes.size(), 3u);  // the one question of the pasted text, cancelled
        EXPECT_NE(seen.boxes[2].find("The pasted text wants to run /fx"), std::string::npos) << seen.boxes[2];
    });
    EXPECT_TRUE(traced("command not allowed"));
}

TEST_F(DispatchTest, CloseKeepsTheGraphWhenTheSaveQuestionIsCancelled) {
    with_program([&] {
        GraphRecord* g = graph_current;
        g->modified = 1;
        g_box_answer = IDCANCEL;
        command(110);
        EXPECT_EQ(graph_current, g);
        EXPECT_EQ(seen.boxes.size(), 1u);
        g_box_answer = IDNO;  // close without saving
        command(110);
        EXPECT_NE(graph_current, nullptr);  // a new empty graph takes its place
        EXPECT_EQ(curve_count(), 0);
        g_box_answer = IDCANCEL;
    });
}

TEST_F(DispatchTest, TheMenuSwapFlipsTheBarAndItsSetting) {
    with_program([&] {
        const HMENU first = GetMenu(app_main_window);
        const int setting = app_settings.windows_menu;
        command(111);
        EXPECT_NE(GetMenu(app_main_window), first);
        EXPECT_EQ(app_settings.windows_menu, 1 - setting);
        EXPECT_EQ(GetMenu(app_main_window), app_settings.windows_menu ? app_menu_qmw : app_menu_qm);
        command(111);
        EXPECT_EQ(GetMenu(app_main_window), first);
        EXPECT_EQ(app_settings.windows_menu, setting);
    });
}

TEST_F(DispatchTest, TheWindowListNamesEveryGraphAndRestoresAMinimisedOne) {
    with_program([&] {
        GraphRecord* read = graph_current;  // the data file's graph
        graph_add();
        const std::string second = write_file("second.dat", "5 5\n6 7\n");
        if (!cstyle_pending_curve) cstyle_new_curve_record();
        ++cmd_file_depth;
        rd_read_file(second.c_str());
        --cmd_file_depth;
        GraphRecord* middle = graph_current;
        graph_add();
        ASSERT_NE(graph_current, middle);
        // The oldest page graph goes to the minimised list, marked modified.
        GraphRecord* oldest = graph_page_list;
        ASSERT_EQ(oldest, read);
        graph_list_unlink(oldest, &graph_page_list);
        oldest->prev = oldest->next = nullptr;
        graph_list_append(oldest, &graph_minimised_list);
        oldest->modified = 1;
        graph_current->modified = 1;

        HMENU window = open_popup(6);
        EXPECT_EQ(gwin_window_count, 3);
        const std::vector<std::string> texts = item_texts(window);
        ASSERT_EQ(texts.size(), 9u);
        EXPECT_EQ(texts[0], "&Cascade");
        EXPECT_EQ(texts[1], "&Tile");
        EXPECT_EQ(texts[3], "Curve Too&lbar");
        EXPECT_EQ(texts[4], "&Refresh");
        std::multiset<std::string> graphs(texts.begin() + 6, texts.end());
        EXPECT_EQ(graphs.count("empty/untitled\t(mod)"), 1u);
        char name[151];
        gwin_graph_name(middle, name, 1000, 150);
        EXPECT_EQ(std::string(name), second);
        const std::string data = root + "/data.dat";
        gwin_graph_name(oldest, name, 1000, 150);
        EXPECT_EQ(std::string(name), data);  // listed by the name of the file its curve came from
        gwin_graph_name(oldest, name, 126, 150);
        EXPECT_EQ(graphs.count(std::string(name) + "\t[i] (mod)"), 1u);
        EXPECT_TRUE(checked(window, 500));  // the current graph

        command(502);  // the third graph listed: the minimised one
        EXPECT_EQ(graph_minimised_list, nullptr);
        EXPECT_EQ(graph_current, oldest);
        command(510);  // past the list: nothing
        EXPECT_EQ(graph_current, oldest);
    });
}

TEST_F(DispatchTest, MenuStatesFollowTheGraphKindAndItsCurves) {
    struct Case {
        int kind;
        bool log_on, reverse_on, axes_on, three_d;
    };
    const Case cases[] = {
        {0, true, true, true, false},    // x-y
        {1, false, false, true, false},  // contour
        {2, false, true, true, false},   // polar
        {100, false, false, false, true},
    };
    with_program([&] {
        if (GetMenu(app_main_window) != app_menu_qm) command(111);  // the program's own menu
        for (const Case& c : cases) {
            graph_current->kind = c.kind;
            HMENU options = open_popup(4), add = open_popup(2), style = open_popup(3);
            EXPECT_EQ(enabled(options, 352), c.log_on) << c.kind;
            EXPECT_EQ(enabled(options, 359), c.reverse_on) << c.kind;
            EXPECT_EQ(enabled(add, 253), c.axes_on) << c.kind;
            EXPECT_EQ(enabled(add, 254), c.axes_on) << c.kind;
            EXPECT_EQ(checked(style, 305), c.three_d) << c.kind;
        }
        graph_current->kind = 0;
        graph_current->reversed[1] = 1;
        graph_current->grid_on = 1;
        HMENU options = open_popup(4);
        EXPECT_TRUE(checked(options, 359));
        EXPECT_TRUE(checked(options, 353));
        EXPECT_FALSE(checked(options, 352));
        // With curves the File and Tools items are on; on an empty graph they are greyed.
        EXPECT_TRUE(enabled(open_popup(0), 108));
        EXPECT_TRUE(enabled(open_popup(5), 403));
        graph_add();
        EXPECT_FALSE(enabled(open_popup(0), 108));
        EXPECT_FALSE(enabled(open_popup(5), 411));
        EXPECT_FALSE(enabled(open_popup(1), 152));
        put_clipboard(CF_TEXT, "1 2\n");
        EXPECT_TRUE(enabled(open_popup(1), 153));
        put_clipboard(0, nullptr);
        EXPECT_FALSE(enabled(open_popup(1), 153));
        // A popup that is not the bar's own at that position is left alone.
        HMENU file = GetSubMenu(GetMenu(app_main_window), 0);
        EnableMenuItem(file, 108, MF_BYCOMMAND | MF_ENABLED);
        SendMessage(app_main_window, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file), MAKELPARAM(5, 0));
        EXPECT_TRUE(enabled(file, 108));
    });
}

TEST_F(DispatchTest, TheTitleChangesOnlyForANewName) {
    with_program([&] {
        gwin_set_file_name("/data/a.qm");
        char title[200];
        GetWindowText(app_main_window, title, sizeof title);
        EXPECT_STREQ(title, "Quilmera - /data/a.qm");
        SetWindowText(app_main_window, "kept");
        graph_add();
        gwin_set_file_name("/data/a.qm");  // a second graph of the same file name
        GetWindowText(app_main_window, title, sizeof title);
        EXPECT_STREQ(title, "kept");
        EXPECT_STREQ(graph_current->file_name, "/data/a.qm");
        gwin_set_file_name(nullptr);
        GetWindowText(app_main_window, title, sizeof title);
        EXPECT_STREQ(title, "Quilmera - (untitled)");
    });
}

TEST_F(DispatchTest, HelpBoxesShowTheirBlockAndAboutOpens) {
    with_program([&] {
        command(600);
        command(605);  // no caption text: nothing
        command(455);
    });
    ASSERT_EQ(seen.boxes.size(), 2u);
    EXPECT_EQ(seen.boxes[0].rfind("Mirrored axes", 0), 0u);
    EXPECT_NE(seen.boxes[0].find("A mirrored axis copies the range"), std::string::npos);
    EXPECT_NE(seen.boxes[0].find("Break mirror unlinks"), std::string::npos);
    EXPECT_NE(seen.boxes[1].find("32-bit version"), std::string::npos);
}

TEST_F(DispatchTest, KeyMacrosRunFromMemoryWithTheRightsOfTheirFile) {
    with_program([&] {
        gwin_run_key_macro(0);  // F1 without a macro: the help index
        ASSERT_EQ(seen.reached.size(), 1u);
        EXPECT_EQ(seen.reached[0].id, 451);
        seen.reached.clear();
        gwin_run_key_macro(1);  // F2 without a macro: nothing
        EXPECT_TRUE(seen.reached.empty());

        const int before = curve_count();
        gwin_set_key_macro(2, "5 1\n6 2\n7 3\n/fx\n", false);
        gwin_run_key_macro(2);
        EXPECT_EQ(curve_count(), before + 1);
        EXPECT_EQ(app_quit_bits & 1, 0);  // a document's macro may not end the program silently
        EXPECT_FALSE(std::filesystem::exists(temp + "/qm.tmp"));
        EXPECT_EQ(gwin_macro_running, 0);

        gwin_set_key_macro(3, "/fx\n", true);
        gwin_run_key_macro(3);
        EXPECT_EQ(app_quit_bits & 1, 1);  // the program ends once the macro is read
    });
    EXPECT_EQ(idle_calls, 1);
}

TEST_F(DispatchTest, ADocumentFileAsksOnceBeforeGuardedCommands) {
    with_program([&] {
        GraphRecord* g = graph_current;
        ++cmd_file_depth;
        app_read_full_rights = 0;
        app_reading_file = "doc.dat";
        command(110);
        command(118);
        command(104);  // not guarded: runs
        --cmd_file_depth;
        app_read_full_rights = 1;
        app_reading_file.clear();
        EXPECT_EQ(graph_current, g);
        ASSERT_GE(seen.reached.size(), 1u);
        EXPECT_EQ(seen.reached.back().id, 104);
        EXPECT_EQ(seen.reached.size(), 1u);
    });
    EXPECT_EQ(traced_count("doc.dat wants to run"), 1);
    EXPECT_TRUE(traced("command not allowed: 110"));
    EXPECT_TRUE(traced("command not allowed: 118"));
}

TEST_F(DispatchTest, ExitInsideACommandFileEndsOnlyAfterTheFile) {
    // A hidden run's files have full rights; the rows after /fx are still read.
    const std::string file = write_file("run.qm", "/td xy\n1 1\n2 4\n/fx\n//nc\n3 9\n4 16\n");
    on_idle = [&] { ADD_FAILURE() << "still running after /fx"; PostQuitMessage(9); };
    EXPECT_EQ(run({"-cap=Batch", file}), 0);
    EXPECT_EQ(idle_calls, 0);
    EXPECT_TRUE(traced("read " + file + ": 2 curves"));  // the curve after /fx too
}

}  // namespace
