// Drags on the test clock with synthetic input: rotation snapping, the Shift axis lock, the
// start aspect, moves and resizes of rectangles, lost capture and activation, the tool-bar
// press; shifting recorded drawing by opcode; a curve moved on a logarithmic axis.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "app_fixture.h"
#include "plot/platform/win_dialog.h"
#include "plot/platform/win_headless.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/drag.h"
#include "plot/shell/mouse.h"
#include "plot/shell/selection.h"
#include "plot/shell/toolbar.h"

using namespace app_test;

namespace {

// Actions run by timers of the main window while a drag loop waits.
std::map<UINT_PTR, std::function<void()>>& actions() {
    // Function-local static, so every timer callback and test reaches the same map. It outlives a
    // single test, and each entry is keyed by the timer id that at() handed out.
    static std::map<UINT_PTR, std::function<void()>> a;
    return a;
}
// Win32 timers repeat, so the timer is killed before anything else and an action runs once. The
// function is moved out and its entry erased before the call, because f() may pump messages or
// schedule more actions, which changes the map while it runs. An id with no entry is ignored.
void run_action(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    KillTimer(hwnd, id);
    auto it = actions().find(id);
    if (it == actions().end()) return;
    auto f = std::move(it->second);
    actions().erase(it);
    f();
}

// Fixture for driving a blocking drag loop from outside. A test schedules its input with at(),
// then calls the drag function; the timers fire while that function waits, so the input must be
// scheduled before the call. Values are collected inside the program and mostly checked after it
// has ended.
class Drag : public AppTest {
protected:
    void TearDown() override {
        // Pending actions may hold references to locals of the finished test, so they are dropped
        // before the base class takes the program down.
        actions().clear();
        AppTest::TearDown();
    }
    // Moves the test clock first, so timers that have come due are seen by the same pass, then
    // lets the toolkit hand over injected input and empties the thread's queue. The guard of 10000
    // messages keeps a queue that refills itself from hanging the test.
    void pump(DWORD ms = 0) {
        clock.advance(ms);
        win_pump_toolkit();
        MSG m;
        for (int guard = 0; guard < 10000 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
            if (m.message == WM_QUIT) {
                // PeekMessage has taken WM_QUIT off the queue, so it is posted again with its exit
                // code for the program's own message loop to find.
                PostQuitMessage(int(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Runs f ms from now on the test clock (from inside a drag loop's wait).
    void at(DWORD ms, std::function<void()> f) {
        // The counter is never reset, so an id is not reused by a later test and a stray timer
        // message finds no entry in actions(). The action is stored before the timer starts.
        static UINT_PTR next = 700;
        const UINT_PTR id = ++next;
        actions()[id] = std::move(f);
        SetTimer(app_main_window, id, ms, run_action);
    }
    // Injection alone leaves the event with the toolkit; the pump after it brings it on towards
    // the message queue. Messages are not dispatched here, which leaves that to the drag loop that
    // is waiting.
    static void move(int x, int y, DWORD mods = 0) {
        win_inject_mouse(app_main_window, WinMouseAction::move, x, y, 0, mods);
        win_pump_toolkit();
    }
    static void release(int x, int y, DWORD mods = 0) {
        win_inject_mouse(app_main_window, WinMouseAction::release, x, y, VK_LBUTTON, mods);
        win_pump_toolkit();
    }
    // The pointer is at (x, y) and the main window has seen it there.
    void point_at(int x, int y) {
        move(x, y);
        pump();
    }
    // Runs the whole program on a four-point data file and calls body from its idle hook, when the
    // main window exists. The posted WM_CLOSE then ends run(). An ASSERT that fails inside body
    // returns from that lambda only, so the close is still posted and the test goes on after
    // run(); this is why the tests check the size of their result vectors first.
    void with_program(const std::function<void()>& body) {
        const std::string data = write_file("a.dat", "1 1\n2 3\n4 2\n8 5\n");
        on_idle = [&] {
            // A dialog would block the unattended run, so each one is answered with Cancel. The
            // command is posted rather than sent, so it is handled once the dialog reads its
            // messages.
            win_set_dialog_hook([](HWND dialog, void*) { PostMessage(dialog, WM_COMMAND, IDCANCEL, 0); }, nullptr);
            body();
            PostMessage(app_main_window, WM_CLOSE, 0, 0);
        };
        EXPECT_EQ(run({data}), 0);
        // The hook is global and would otherwise stay in force for later tests.
        win_set_dialog_hook(nullptr, nullptr);
    }
};

TEST_F(Drag, ShiftSnapsTheRotationToTenDegrees) {
    // The rectangle's centre is (150, 120); its bottom-right corner lies 22 degrees below the
    // horizontal. Each target point is 100 pixels from the centre at the given direction.
    struct Case {
        int direction, shift, angle;
    };
    // The expected angle is the direction minus the corner's 22 degrees, rounded to tens under
    // Shift: 36 - 22 = 14 gives 10. Directions 37 and 7 give 15 and -15, the two ties, which must
    // go away from zero to 20 and -20. Without Shift the 14 stays as it is.
    const Case cases[] = {{36, 1, 10}, {37, 1, 20}, {7, 1, -20}, {36, 0, 14}, {22, 1, 0}};
    std::vector<int> angles;
    with_program([&] {
        for (const Case& c : cases) {
            // Starts the pointer on the bottom-right corner, (200, 140), the point whose direction
            // counts as zero rotation.
            point_at(200, 140);
            const double a = c.direction * 0.017453293;
            // Rounding to whole pixels shifts the direction slightly: 36 degrees gives (231, 179),
            // which is 81 across and 59 down from the centre, or about 36.07 degrees.
            const int x = 150 + int(std::lround(100 * std::cos(a))), y = 120 + int(std::lround(100 * std::sin(a)));
            const DWORD mods = c.shift ? WIN_INJECT_SHIFT : 0;
            at(10, [=] {
                move(x, y, mods);
                release(x, y, mods);
            });
            int32_t r[4] = {100, 100, 200, 140};
            // The angle is global state, so it is cleared to keep one case's result from reaching
            // the next.
            drag_state.angle = 0;
            drag_state.warp = 0;
            EXPECT_EQ(drag_track(r, DRAG_ROTATE, 0, 0, nullptr, 1), DRAG_RELEASED);
            angles.push_back(drag_state.angle);
        }
    });
    ASSERT_EQ(angles.size(), std::size(cases));
    for (size_t i = 0; i < angles.size(); ++i)
        EXPECT_EQ(angles[i], cases[i].angle) << "direction " << cases[i].direction << " shift " << cases[i].shift;
}

TEST_F(Drag, ShiftLocksALineToItsAxisAfterFourPixelsAndReturningToTheStartUnlocksIt) {
    struct Case {
        const char* what;
        std::vector<POINT> path;
        DWORD mods;
        int32_t end[2];
    };
    // The first path ends 3 across and 1 down, offsets that add up to 4, and stays free. Once
    // locked, an axis holds even if the other offset grows larger: (112, 140) still ends at (112,
    // 100). In the fourth path (101, 50) lies one pixel from the start along the locked horizontal
    // axis, which frees the line; (100, 120) then locks it vertically. A lasting horizontal lock
    // would have ended at (100, 100).
    const std::vector<Case> cases = {
        {"four pixels do not lock", {{103, 101}}, WIN_INJECT_SHIFT, {103, 101}},
        {"horizontal", {{103, 101}, {110, 103}, {112, 140}}, WIN_INJECT_SHIFT, {112, 100}},
        {"vertical", {{101, 103}, {102, 110}, {130, 112}}, WIN_INJECT_SHIFT, {100, 112}},
        {"back at the start unlocks", {{110, 103}, {101, 50}, {100, 120}}, WIN_INJECT_SHIFT, {100, 120}},
        {"without Shift", {{110, 103}, {130, 112}}, 0, {130, 112}},
        {"Ctrl with Shift", {{110, 103}, {130, 112}}, WIN_INJECT_SHIFT | WIN_INJECT_CONTROL, {130, 112}},
    };
    std::vector<std::pair<int32_t, int32_t>> ends;
    with_program([&] {
        for (const Case& c : cases) {
            point_at(100, 100);
            // One move per step: moves waiting in the queue together arrive as the last one.
            DWORD t = 0;
            // The steps fall at 10, 20, 30 ms and so on, with the release 10 ms after the last
            // one. The point is copied because p ends with each pass of this loop, while c refers
            // to an element of cases, which outlives the drag.
            for (POINT p : c.path) at(t += 10, [p, &c] { move(p.x, p.y, c.mods); });
            at(t + 10, [&c] { release(c.path.back().x, c.path.back().y, c.mods); });
            int32_t r[4] = {100, 100, 100, 100};
            drag_state.modifiers = DRAG_AXIS_LOCK;
            drag_state.warp = 0;
            drag_track(r, DRAG_LINE, 0, 0, nullptr, 1);
            // The axis lock is requested through global state, so it is taken back before other
            // drags run.
            drag_state.modifiers = 0;
            // The first point of the line is the anchor; the lock may change only the second.
            EXPECT_EQ(r[0], 100);
            EXPECT_EQ(r[1], 100);
            ends.emplace_back(r[2], r[3]);
            pump();  // the warp's own move, if any, reaches the main window outside a drag
        }
    });
    ASSERT_EQ(ends.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ends[i].first, cases[i].end[0]) << cases[i].what;
        EXPECT_EQ(ends[i].second, cases[i].end[1]) << cases[i].what;
    }
}

TEST_F(Drag, AZeroHeightRectangleHasStartAspectZeroAndKeepingItGivesNoWidth) {
    // Start values of -1 cannot be mistaken for a measured aspect, so a zero found later was
    // really written by the drag.
    float flat = -1, wide = -1;
    int32_t kept[4] = {};
    with_program([&] {
        point_at(90, 50);
        at(10, [] { release(90, 50); });
        // The rectangle is 80 wide and 0 high, which must give aspect 0 instead of a division by
        // zero. The second one below is 40 by 20 and gives 2.
        int32_t r[4] = {10, 50, 90, 50};
        drag_state.warp = 0;
        EXPECT_EQ(drag_track(r, DRAG_RECT, 1, 0, nullptr, 0), DRAG_RELEASED);
        // Copied at once, since the second drag writes its own aspect into the same field.
        flat = drag_state.start_aspect;
        at(10, [] { release(40, 20); });
        int32_t q[4] = {0, 0, 40, 20};
        drag_state.warp = 0;
        drag_track(q, DRAG_RECT, 1, 0, nullptr, 0);
        wide = drag_state.start_aspect;
        std::memcpy(kept, r, sizeof kept);
        // Height times an aspect of 0 is a width of 0, so the right edge is expected to land on
        // the left one.
        drag_keep_aspect(kept, flat);
    });
    EXPECT_EQ(flat, 0.0f);
    EXPECT_EQ(wide, 2.0f);
    EXPECT_EQ(kept[2], kept[0]);  // no division by a zero height
}

TEST_F(Drag, ALostCaptureOrActivationEndsTheDragAsCancelled) {
    struct Case {
        const char* what;
        void (*lose)(HWND other);
    };
    // These lambdas capture nothing, so they convert to the plain function pointer in Case; the
    // second window has to be passed as an argument.
    const Case cases[] = {
        {"capture released", [](HWND) { ReleaseCapture(); }},
        {"capture taken by another window", [](HWND other) { SetCapture(other); }},
        {"program deactivated", [](HWND) { win_inject_app_activation(false); }},
        {"main window deactivated", [](HWND other) { SetActiveWindow(other); }},
    };
    std::vector<int> results;
    std::vector<bool> running, captured, waited;
    with_program([&] {
        HWND other = CreateWindowEx(0, "simp", "", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(other, nullptr);
        // Shown without activation, so the main window stays active until a case changes that on
        // purpose.
        ShowWindow(other, SW_SHOWNOACTIVATE);
        for (const Case& c : cases) {
            // The last case moves activation to the other window and the third switches the whole
            // program off. Each pass therefore starts by activating the main window again and ends
            // by restoring the program's activation.
            SetActiveWindow(app_main_window);
            point_at(50, 50);
            at(10, [] { move(60, 70); });
            // The loss comes after a move at 10 ms, when the drag is already under way. No button
            // release is injected, so a drag that missed the loss would go on waiting.
            at(20, [&c, other] { c.lose(other); });
            int32_t r[4] = {50, 50, 50, 50};
            drag_state.warp = 0;
            const int idle_before = idle_calls;
            results.push_back(drag_track(r, DRAG_RECT, 1, 0, nullptr, 0));
            waited.push_back(idle_calls != idle_before);  // it ended by itself, not by a close
            running.push_back(drag_key_wait != 0 || drag_mode_active);
            captured.push_back(GetCapture() == app_main_window);
            // When the other window has taken the capture it still holds it here, so it is
            // released before the next case.
            if (GetCapture()) ReleaseCapture();
            win_inject_app_activation(true);
        }
        DestroyWindow(other);
    });
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], DRAG_CANCEL) << cases[i].what;
        EXPECT_FALSE(running[i]) << cases[i].what;
        EXPECT_FALSE(captured[i]) << cases[i].what;
        EXPECT_FALSE(waited[i]) << cases[i].what;
    }
}

TEST_F(Drag, KeysEndADragDeleteReturnsOneAndAnyOtherKeyCancels) {
    struct Case {
        int vk;
        int result;
        int end_key;
    };
    // Backspace counts as Delete, and both report end key 1. Other keys cancel the drag but report
    // their own character, so the caller can still act on it: Shift+E gives 'e' and Escape gives
    // 27.
    const Case cases[] = {{VK_DELETE, DRAG_DELETE, 1}, {VK_BACK, DRAG_DELETE, 1}, {'E', DRAG_CANCEL, 'e'}, {VK_ESCAPE, DRAG_CANCEL, 27}};
    std::vector<std::pair<int, int>> got;
    with_program([&] {
        for (const Case& c : cases) {
            point_at(50, 50);
            at(10, [&c] {
                move(80, 90);
                win_inject_key(app_main_window, c.vk, true, c.vk == 'E' ? WIN_INJECT_SHIFT : 0);
                win_inject_key(app_main_window, c.vk, false, 0);
                win_pump_toolkit();
            });
            int32_t r[4] = {50, 50, 50, 50};
            drag_state.warp = 0;
            const int result = drag_track(r, DRAG_RECT, 1, 21, nullptr, 0);
            // The end key is global and is overwritten by the next drag, so it is stored together
            // with the result.
            got.emplace_back(result, drag_end_key);
            // Clears what the drag left in the queue, such as the key-up, before the next case
            // begins.
            pump();
        }
    });
    ASSERT_EQ(got.size(), std::size(cases));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].first, cases[i].result) << i;
        EXPECT_EQ(got[i].second, cases[i].end_key) << i;  // a capital letter comes back lower-cased
    }
}

TEST_F(Drag, RectanglesAreMovedByTheirBodyAndResizedByTheirCorners) {
    struct Case {
        const char* what;
        POINT grab, to;
        int result;
        int32_t rect[4];
    };
    // The starting rectangle is (50, 50)-(150, 100). Grabbing it at (100, 70) and moving by (20,
    // 30) shifts all four edges and returns 4. Grabbing a corner moves only the two edges that
    // meet there and returns 2, so (50, 50) dragged to (30, 40) leaves (150, 100) in place. No
    // movement returns 0, even on a corner.
    const Case cases[] = {
        {"moved by its body", {100, 70}, {120, 100}, 4, {70, 80, 170, 130}},
        {"resized by a corner", {150, 100}, {170, 130}, 2, {50, 50, 170, 130}},
        {"resized by the corner nearest the pointer", {50, 50}, {30, 40}, 2, {30, 40, 150, 100}},
        {"released where it started", {150, 100}, {150, 100}, 0, {50, 50, 150, 100}},
    };
    std::vector<std::vector<int32_t>> rects;
    std::vector<int> results;
    with_program([&] {
        for (const Case& c : cases) {
            point_at(c.grab.x, c.grab.y);
            at(10, [&c] {
                move(c.to.x, c.to.y);
                release(c.to.x, c.to.y);
            });
            int32_t r[4] = {50, 50, 150, 100};
            // All the expected rectangles lie inside this area, so clipping plays no part in the
            // results.
            const int32_t clip[4] = {0, 0, 400, 300};
            results.push_back(drag_rect_interactive(r, 0, clip, 0, 0));
            rects.emplace_back(r, r + 4);
            pump();
        }
    });
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], cases[i].result) << cases[i].what;
        EXPECT_EQ(rects[i], std::vector<int32_t>(cases[i].rect, cases[i].rect + 4)) << cases[i].what;
    }
}

TEST_F(Drag, ACancelledObjectMoveLeavesTheRectangleAndAMoveRemembersItsOffset) {
    int32_t cancelled[4] = {}, moved[4] = {};
    int cancel_result = -1;
    int32_t offset[2] = {};
    // The same drag is run twice from (60, 60) to (90, 70), first ended by Escape and then by a
    // release. Escape must give back the original rectangle although the move had already been
    // seen; the release adds (30, 10) to every corner.
    with_program([&] {
        point_at(60, 60);
        at(10, [] {
            move(90, 70);
            win_inject_key(app_main_window, VK_ESCAPE, true, 0);
            win_pump_toolkit();
        });
        int32_t r[4] = {50, 50, 150, 100};
        cancel_result = drag_move_object(1, r, nullptr);
        std::memcpy(cancelled, r, sizeof r);
        // Empties the queue so that nothing left from the cancelled drag reaches the second one.
        pump();
        point_at(60, 60);
        at(10, [] {
            move(90, 70);
            release(90, 70);
        });
        int32_t q[4] = {50, 50, 150, 100};
        drag_move_object(1, q, nullptr);
        std::memcpy(moved, q, sizeof q);
        offset[0] = drag_state.offset_band[0];
        offset[1] = drag_state.offset_band[1];
    });
    EXPECT_EQ(cancel_result, DRAG_CANCEL);
    EXPECT_EQ(std::vector<int32_t>(cancelled, cancelled + 4), (std::vector<int32_t>{50, 50, 150, 100}));
    EXPECT_EQ(std::vector<int32_t>(moved, moved + 4), (std::vector<int32_t>{80, 60, 180, 110}));
    EXPECT_EQ(offset[0], -30);  // grab point minus end point
    EXPECT_EQ(offset[1], -10);
}

TEST_F(Drag, AToolbarPressEndedByAKeyRunsNoCommand) {
    // Static because the observer is a plain function pointer: its lambda cannot capture, but it
    // can name a static. It keeps its contents between runs of the test, hence the clear() below.
    static std::vector<int> reached;
    reached.clear();
    // Both flags start at the value that fails the test, so a body that never ran is not taken for
    // a pass.
    bool pressed_ran = false, keyed_ran = true;
    with_program([&] {
        app_set_dispatch_observer([](int id, const char*, bool, void*) { reached.push_back(id); }, nullptr);
        RECT page;
        page_area_rect(&page);
        // The middle of the button with index 6, counted from the right edge of the page: six full
        // widths and half of the seventh. Vertically it is halfway down the status strip.
        const POINT p{page.right - TB_BUTTON_WIDTH * 6 - TB_BUTTON_WIDTH / 2, (tb_status_top() + page.bottom) / 2};
        // All five events are queued before pump(), so the press handler finds the key waiting
        // ahead of the release. The fixture's release() is not used, because it would pump the
        // toolkit in between.
        win_inject_mouse(app_main_window, WinMouseAction::move, p.x, p.y, 0, 0);
        win_inject_mouse(app_main_window, WinMouseAction::press, p.x, p.y, VK_LBUTTON, 0);
        win_inject_key(app_main_window, 'A', true, 0);
        win_inject_key(app_main_window, 'A', false, 0);
        win_inject_mouse(app_main_window, WinMouseAction::release, p.x, p.y, VK_LBUTTON, 0);
        pump();
        keyed_ran = std::find(reached.begin(), reached.end(), tb_buttons[6].command) != reached.end();
        pump(1000);  // no double click
        reached.clear();
        // The same press without a key must run the command. This shows that the point does hit
        // the button, so the first half did not pass merely by missing it.
        win_inject_mouse(app_main_window, WinMouseAction::press, p.x, p.y, VK_LBUTTON, 0);
        win_inject_mouse(app_main_window, WinMouseAction::release, p.x, p.y, VK_LBUTTON, 0);
        pump();
        pressed_ran = std::find(reached.begin(), reached.end(), tb_buttons[6].command) != reached.end();
        app_set_dispatch_observer(nullptr, nullptr);
    });
    EXPECT_FALSE(keyed_ran);
    EXPECT_TRUE(pressed_ran);
}

// The main window's pixels above the status strip.
std::vector<uint32_t> page_pixels() {
    int w = 0, h = 0, stride = 0;
    const uint32_t* px = win_window_pixels(app_main_window, &w, &h, &stride);
    std::vector<uint32_t> out;
    if (!px) return out;
    const int rows = std::min(h, tb_status_top());
    for (int y = 0; y < rows; ++y) out.insert(out.end(), px + size_t(y) * size_t(stride), px + size_t(y) * size_t(stride) + w);
    return out;
}

TEST_F(Drag, EveryBandIsErasedWithoutATrace) {
    struct Case {
        const char* what;
        int mode;
    };
    const Case cases[] = {{"rectangle", DRAG_RECT}, {"line", DRAG_LINE}, {"rotation", DRAG_ROTATE},
                          {"object", DRAG_OBJECT}, {"curve", DRAG_CURVE}};
    std::vector<bool> same, changed_during;
    with_program([&] {
        // The bands are drawn across the middle of the curve, so they cover drawn content and not
        // just empty background.
        CurveRecord* c = graph_current ? graph_current->curves : nullptr;
        ASSERT_NE(c, nullptr);
        int32_t box[4];
        fwe_rect(c->id, box);
        const int x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
        for (const Case& k : cases) {
            point_at(x, y);
            const std::vector<uint32_t> before = page_pixels();
            bool changed = false;
            // Two moves in different directions make the band erase itself at one position and
            // appear at another before the screen is read at 30 ms, still inside the drag.
            at(10, [&] { move(x + 37, y + 23); });
            at(20, [&] { move(x + 51, y - 17); });
            at(30, [&] {
                changed = page_pixels() != before;  // the band is on the screen
                release(x + 51, y - 17);
            });
            drag_state.warp = 0;
            // The bottom-right corner lies at the pointer. The curve mode starts from a single
            // point instead and works on the selected curve, so the selection is set first.
            int32_t r[4] = {x - 30, y - 20, x, y};
            if (k.mode == DRAG_CURVE) {
                sel_set(c->id, c->id, SEL_CURVE);
                r[0] = r[2] = x;
                r[1] = r[3] = y;
            }
            if (k.mode == DRAG_OBJECT) {
                // The object mode takes its band from offsets kept in global state rather than
                // from r alone.
                const int32_t band[4] = {-40, 20, -10, 30};
                std::memcpy(drag_state.offset_band, band, sizeof band);
            }
            drag_state.angle = 0;
            drag_track(r, k.mode, 0, k.mode == DRAG_CURVE ? 21 : 0, nullptr, 1);
            // Lets pending painting finish, so that the comparison sees the final screen.
            pump();
            same.push_back(page_pixels() == before);
            changed_during.push_back(changed);
        }
        sel_set(0, 0, -1);
    });
    ASSERT_EQ(same.size(), std::size(cases));
    for (size_t i = 0; i < same.size(); ++i) {
        EXPECT_TRUE(changed_during[i]) << cases[i].what << ": no band was drawn";
        EXPECT_TRUE(same[i]) << cases[i].what << ": the band left pixels behind";
    }
}

// ---- shifting recorded drawing ----

// A block of the list with its words numbered, so every word that moves is seen.
struct Chain {
    // Each block has its own heap buffer, so growing the outer vector moves the small vectors but
    // not the blocks, and the pointers that add() returned stay valid. The buffers start zeroed,
    // which gives a new block a count of 0 and a null next.
    std::vector<std::vector<uint8_t>> storage;
    DisplayBlock* add(size_t size = sizeof(DisplayBlock)) {
        storage.emplace_back(size, uint8_t(0));
        auto* b = reinterpret_cast<DisplayBlock*>(storage.back().data());
        if (storage.size() > 1) reinterpret_cast<DisplayBlock*>(storage[storage.size() - 2].data())->next = b;
        return b;
    }
    DisplayBlock* block(size_t i) { return reinterpret_cast<DisplayBlock*>(storage[i].data()); }
};

// Appends one operation whose words can be told apart: base 3000 gives operands 3000 to 3003 and
// pen 3009. The caller must make sure the block has room left.
void put_op(DisplayBlock* b, int op, int32_t base) {
    const int i = b->count++;
    b->op[i] = DrawOpcode(op);
    b->pen[i] = base + 9;
    for (int k = 0; k < 4; ++k) b->v[i][k] = base + k;
}

// Appends one 16-byte piece of a text run. The first piece gives up its first four bytes to y and
// keeps x in the pen word, which is why the test strings begin with four dots; later pieces are
// all text.
void put_text(DisplayBlock* b, const char* bytes16, bool first, int32_t x, int32_t y) {
    const int i = b->count++;
    b->op[i] = DrawOpcode::TextRun;
    std::memcpy(b->v[i], bytes16, 16);
    if (first) b->v[i][0] = y;
    b->pen[i] = first ? x : 0;
}

TEST(DragShift, EachOpcodeMovesExactlyTheOperandsOfItsKind) {
    // How many leading operand words each opcode moves (text runs and polylines apart).
    std::map<int, int> moved_words;
    // Four words are two points and two words are one. Opcodes missing from the map are expected
    // to stay unchanged.
    for (int op : {1, 2, 3, 10, 11, 13, 25, 27, 28}) moved_words[op] = 4;
    for (int op : {5, 8, 9, 18}) moved_words[op] = 2;
    for (int frames_fixed : {0, 1}) {
        Chain chain;
        std::vector<std::pair<DisplayBlock*, int>> plain;
        DisplayBlock* b = chain.add();
        for (int op = 0; op <= DL_LAST_OPCODE; ++op) {
            // These two get no numbered entry here. Text runs and polylines lay out their words
            // differently and are built by hand below.
            if (op == 12 || op == 21) continue;
            if (b->count == DL_OPS_PER_BLOCK) b = chain.add();
            plain.emplace_back(b, b->count);
            put_op(b, op, 1000 * (op + 1));
        }
        // A text run of three pieces (the last holds the end), then a run of one piece.
        DisplayBlock* t = chain.add();
        put_text(t, "....abcdefghijkl", true, 500, 600);
        put_text(t, "mnopqrstuvwxyzAB", false, 0, 0);
        // A continuation piece looks like any other row of words, so only the end of the text
        // tells the shift where the next run starts. If it lost track, either letters would be
        // changed or the run at (700, 800) would stay behind.
        put_text(t, "CD\0\0\0\0\0\0\0\0\0\0\0\0\0\0", false, 0, 0);
        put_text(t, "....x\0\0\0\0\0\0\0\0\0\0\0", true, 700, 800);
        // A polyline block of 3 segments: 4 points move, the rest of the block does not.
        DisplayBlock* poly = chain.add(DL_POLY_BLOCK_SIZE);
        poly->count = DL_OPS_PER_BLOCK;
        poly->op[0] = DrawOpcode::Polyline;
        // Three segments have four points, or eight words. The ten numbered words thus include two
        // past the end, p[8] and p[9], that must keep 80 and 90.
        poly->pen[1] = 3;
        int32_t* p = dl_points(poly);
        for (int k = 0; k < 10; ++k) p[k] = 10 * k;

        drag_frames_fixed = uint8_t(frames_fixed);
        // The amounts are subtracted: 7 and -3 turn x into x - 7 and y into y + 3. Opcode 1, with
        // base 2000, goes from 2000, 2001, 2002, 2003 to 1993, 2004, 1995, 2006.
        drag_shift_blocks(chain.block(0), 7, -3);
        drag_frames_fixed = 0;

        for (auto [blk, i] : plain) {
            const int op = int(blk->op[i]);
            int n = moved_words.count(op) ? moved_words[op] : 0;
            // With the frames fixed, opcode 3 is the one kind that stays in place; the others move
            // as before.
            if (op == 3 && frames_fixed) n = 0;
            const int32_t base = 1000 * (op + 1);
            for (int k = 0; k < 4; ++k) {
                const int32_t shift = k < n ? (k % 2 == 0 ? -7 : 3) : 0;
                EXPECT_EQ(blk->v[i][k], base + k + shift) << "opcode " << op << " word " << k;
            }
            EXPECT_EQ(blk->pen[i], base + 9) << "opcode " << op;
        }
        EXPECT_EQ(t->pen[0], 493);
        EXPECT_EQ(t->v[0][0], 603);
        EXPECT_EQ(std::memcmp(t->v[1], "mnopqrstuvwxyzAB", 16), 0);  // the text of a run stays
        EXPECT_EQ(std::memcmp(t->v[2], "CD", 3), 0);
        EXPECT_EQ(t->pen[3], 693);  // a new run after the end
        EXPECT_EQ(t->v[3][0], 803);
        for (int k = 0; k < 10; ++k) EXPECT_EQ(p[k], 10 * k + (k < 8 ? (k % 2 == 0 ? -7 : 3) : 0)) << k;
    }
}

// The parent's list runs from the line to the polyline, and the child's list is that polyline
// alone, so a plain walk over both would reach it twice. Shifting by (5, 10) must turn its first
// point (10, 20) into (5, 10); a second shift would make it (0, 0).
TEST(DragShift, DrawingTwoListsShareMovesOnceAndBoxesAndCutsFollow) {
    // A curve's drawing and its cached copy (a child) end in the same polyline block.
    Chain shared;
    DisplayBlock* poly = shared.add(DL_POLY_BLOCK_SIZE);
    poly->count = DL_OPS_PER_BLOCK;
    poly->op[0] = DrawOpcode::Polyline;
    poly->pen[1] = 1;
    poly->pen[2] = 1;  // one holder beyond the first
    int32_t* p = dl_points(poly);
    p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 40;
    Chain own;
    DisplayBlock* line = own.add();
    put_op(line, 1, 100);
    line->next = poly;
    BucketGrid grid{};
    // The cuts are 0, 50, 100 and 150 on both axes. They follow the drawing, so the second ones
    // become 50 - 5 = 45 and 50 - 10 = 40.
    for (int i = 0; i < 4; ++i) grid.xcut[i] = grid.ycut[i] = 50 * i;
    ViewportRecord child{}, parent{};
    child.first = child.last = poly;
    parent.first = line;
    parent.last = poly;
    parent.child = &child;
    parent.buckets = &grid;
    parent.box[0] = 0, parent.box[1] = 0, parent.box[2] = 200, parent.box[3] = 100;
    drag_shift_tree(&parent, 5, 10, 1);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(p[1], 10);
    EXPECT_EQ(p[3], 30);
    EXPECT_EQ(line->v[0][0], 95);
    EXPECT_EQ(grid.xcut[1], 45);
    EXPECT_EQ(grid.ycut[1], 40);
    EXPECT_EQ(parent.box[0], -5);
    EXPECT_EQ(parent.box[3], 90);
}

TEST(DragRotation, PointsTurnClockwiseOnTheScreenAndTheOffsetFollowsTheTopLeftCorner) {
    // The centre set next is state outside this test, so the drag is reset both before and after.
    drag_reset();
    drag_set_centre(100, 100);
    int32_t x = 110, y = 100;
    drag_rotate_point(&x, &y, 90, nullptr);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 110);  // y grows downwards
    const int32_t r[4] = {0, 0, 100, 50};
    int32_t bbox[4];
    drag_rotated_rect_core(r, -2, 90, 1, bbox, 0);
    // The 100 by 50 rectangle turns about its own centre (50, 25), not about the centre set above.
    // After a quarter turn it is 50 wide and 100 high, which gives x from 25 to 75 and y from -25
    // to 75.
    EXPECT_EQ(std::vector<int32_t>(bbox, bbox + 4), (std::vector<int32_t>{25, -25, 75, 75}));
    int32_t off[2];
    drag_rotation_offset(r, 90, off);
    // The two signs differ: x is new minus old, 75 - 0, while y is old minus new, 0 - (-25) = 25.
    EXPECT_EQ(off[0], 75);   // the top-left corner goes to (75, -25)
    EXPECT_EQ(off[1], 25);
    drag_reset();
}

TEST_F(Drag, ACurveShiftedOnALogXAxisIsMultipliedByTheRatio) {
    std::vector<float> before_x, after_x, before_y, after_y;
    with_program([&] {
        GraphRecord* g = graph_current;
        ASSERT_TRUE(g && g->curves);
        CurveRecord* c = g->curves;
        // Collects x and y of every row over the chain of data blocks. A row takes values_per_row
        // floats, with the two columns at their own positions in it. Both vectors are cleared
        // first.
        auto read = [c](std::vector<float>& xs, std::vector<float>& ys) {
            xs.clear();
            ys.clear();
            for (DataBlock* b = c->blocks; b; b = b->next)
                for (int r = 0; r < b->rows; ++r) {
                    xs.push_back(b->data[r * c->values_per_row + c->col_x]);
                    ys.push_back(b->data[r * c->values_per_row + c->col_y]);
                }
        };
        read(before_x, before_y);
        // The shift goes from (2, 1) to (6, 3.5) in data units. An equal distance on a log axis is
        // an equal ratio, so the file's x values 1, 2, 4, 8 become 3, 6, 12, 24, while its y
        // values 1, 3, 2, 5 become 3.5, 5.5, 4.5, 7.5.
        crv_shift_data(c->id, 2.0, 1.0, 6.0, 3.5, 1, 0);
        read(after_x, after_y);
        g->modified = 0;  // no question at the close
    });
    ASSERT_EQ(before_x.size(), 4u);
    ASSERT_EQ(after_x.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(after_x[i], before_x[i] * 3.0f) << i;  // 6 / 2 on the log axis
        EXPECT_FLOAT_EQ(after_y[i], before_y[i] + 2.5f) << i;  // 3.5 - 1 on the linear axis
    }
}

TEST_F(Drag, DraggingACurveOnALogXAxisScalesItsXAndShiftsItsY) {
    std::vector<float> before_x, after_x, before_y, after_y;
    with_program([&] {
        GraphRecord* g = graph_current;
        ASSERT_TRUE(g && g->curves);
        CurveRecord* c = g->curves;
        map_convert_log_positions(g, 0);
        // Redrawn and pumped before the box is read, so that the grab point comes from the drawing
        // in its converted state.
        redraw_graph(3);
        pump();
        auto read = [c](std::vector<float>& xs, std::vector<float>& ys) {
            xs.clear();
            ys.clear();
            for (DataBlock* b = c->blocks; b; b = b->next)
                for (int r = 0; r < b->rows; ++r) {
                    xs.push_back(b->data[r * c->values_per_row + c->col_x]);
                    ys.push_back(b->data[r * c->values_per_row + c->col_y]);
                }
        };
        read(before_x, before_y);
        int32_t box[4];
        fwe_rect(c->id, box);
        const int x = (box[0] + box[2]) / 2, y = (box[1] + box[3]) / 2;
        point_at(x, y);
        at(10, [=] {
            // 40 pixels right and 30 up; screen y grows downwards, hence the minus.
            move(x + 40, y - 30);
            release(x + 40, y - 30);
        });
        crv_shift_drag(c->id);
        read(after_x, after_y);
        g->modified = 0;
    });
    ASSERT_EQ(before_x.size(), 4u);
    ASSERT_EQ(after_x.size(), 4u);
    // The exact amounts depend on the scale of the plot on the screen, so the first point supplies
    // them and the other three must agree. The same ratio in x and the same difference in y prove
    // the kind of shift without fixing its size.
    const float factor = after_x[0] / before_x[0], shift = after_y[0] - before_y[0];
    EXPECT_GT(factor, 1.0f);
    EXPECT_GT(shift, 0.0f);  // up on the screen is up in the data
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_NEAR(after_x[i] / before_x[i], factor, 1e-4f) << i;
        EXPECT_NEAR(after_y[i] - before_y[i], shift, 1e-4f) << i;
    }
}

}  // namespace
