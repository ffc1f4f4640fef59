// The message queue of the platform layer with the platform's retrieval order: posted messages
// first (FIFO), then WM_QUIT, then WM_PAINT for windows with an invalid part, then due WM_TIMER;
// message ranges and PM_NOREMOVE, the WH_GETMESSAGE hook, accelerators, timers and the clock.
#include "plot/platform/win_internal.h"
#include "plot/platform/win_remote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace winx {

namespace {

// Messages come from four places in the shared state st(): the posted queue, the quit flag, the
// windows' invalid parts and the timer list. PeekMessage lets the toolkit run and then searches
// them in that order. GetMessage and WaitMessage repeat that search, run remote requests between
// rounds, and wait on the current clock until the next deadline when nothing is found. Time is
// read through a replaceable WinClock, so message times, timers and Sleep follow whichever clock
// is set. Paint and timer messages are made up on retrieval from state that InvalidateRect and
// SetTimer leave behind.
struct RealClock : WinClock {
    QElapsedTimer t;
    RealClock() { t.start(); }
    // The count wraps at 2^32 ms, after about 49.7 days, so deadlines must be compared by the sign
    // of a difference and not with a plain less-than.
    DWORD now_ms() override { return DWORD(t.elapsed()) + 1000u; }
    void wait(bool has_deadline, DWORD deadline) override {
        ensure_app();
        QTimer wake;
        wake.setSingleShot(true);
        if (has_deadline) {
            // The signed difference stays right across the wrap: deadline 5 at time 0xFFFFFFFB
            // gives 10 ms.
            int ms = int(deadline - now_ms());
            if (ms <= 0) return;
            wake.start(ms);
        }
        // This blocks until the toolkit has some event; the one-shot timer is what ends it at the
        // deadline. It can return early, so callers look again and do not assume that the deadline
        // has come.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
};

RealClock& real() {
    static RealClock c;
    return c;
}
WinClock* g_clock = nullptr;

// A range of 0 to 0 means no filter.
bool in_range(UINT m, UINT first, UINT last) {
    return (first == 0 && last == 0) || (m >= first && m <= last);
}

// A null filter takes everything, -1 takes just messages posted without a window, and a window
// takes its own messages and those of windows IsChild puts under it.
bool hwnd_match(HWND h, HWND filter) {
    if (!filter) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return h == nullptr;
    return h == filter || IsChild(filter, h);
}

struct AccelTable {
    std::vector<ACCEL> entries;
};
// Built on first use, so tables can be registered during static initialisation. The map owns the
// tables; handles to them are borrowed pointers.
std::map<std::string, std::unique_ptr<AccelTable>>& accel_resources() {
    static std::map<std::string, std::unique_ptr<AccelTable>> m;
    return m;
}

// Only the newest hook is called here; it passes the message on through CallNextHookEx. The hook
// gets the address of the caller's copy, so its changes reach the program but not the queue entry.
void call_hooks(MSG* m, UINT remove) {
    auto& hooks = st().hooks;
    if (!hooks.empty()) hooks.front().second(HC_ACTION, remove & PM_REMOVE, reinterpret_cast<LPARAM>(m));
}

}  // namespace

bool real_clock() { return win_clock() == &real(); }

// Time and cursor position are stamped at posting, so a message read late still tells when and
// where it arose.
void queue_post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool input, int ch, bool front, int mods) {
    auto& q = st().queue;
    QEntry e;
    e.m = MSG{hwnd, msg, wp, lp, GetTickCount(), st().cursor};
    e.input = input;
    e.ch = ch;
    e.mods = mods;
    // consecutive mouse moves to one window collapse into the newest, as the platform does
    if (input && msg == WM_MOUSEMOVE && !q.empty() && q.back().input &&
        q.back().m.message == WM_MOUSEMOVE && q.back().m.hwnd == hwnd) {
        // Only the last entry is replaced, which keeps the order against other input: move, move
        // leaves one entry, but move, button, move leaves three.
        q.back() = e;
        return;
    }
    if (front) q.push_front(e);
    else q.push_back(e);
}

}  // namespace winx

using namespace winx;

// Manual time jumps straight to the deadline and does not run backwards: at 1000 with deadline
// 1055 it becomes 1055, while a deadline of 990 changes nothing.
void WinManualClock::wait(bool has_deadline, DWORD deadline) {
    if (has_deadline) {
        if (int(deadline - t) > 0) t = deadline;
        return;
    }
    if (idle) {
        idle(idle_ctx);
        return;
    }
    // With no deadline and no idle callback nothing could bring a message, so the program stops
    // here instead of looping forever.
    fprintf(stderr, "platform: the message loop waits for input under the manual clock\n");
    abort();
}

// Null returns to the real clock. The pointer is kept, not owned, so the clock must outlive its
// use here.
void win_set_clock(WinClock* clock) { g_clock = clock; }
WinClock* win_clock() { return g_clock ? g_clock : &real(); }
DWORD GetTickCount() { return win_clock()->now_ms(); }
UINT GetDoubleClickTime() { return 500; }

// Under the real clock the thread just sleeps and no events are handled. Another clock is asked to
// wait until its time reaches the end.
void Sleep(DWORD ms) {
    WinClock* c = win_clock();
    DWORD end = c->now_ms() + ms;
    if (c == &real()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    while (int(end - c->now_ms()) > 0) c->wait(true, end);
}

// ---- posting and sending ----

BOOL PostMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // A null window is allowed and queues a message for the thread; a handle that is not a live
    // window is refused.
    if (h && !wnd(h)) return FALSE;
    queue_post(h, msg, wp, lp, false, -1, false);
    return TRUE;
}

// Nothing is queued: the flag lets messages already posted come out first, and PeekMessage then
// makes WM_QUIT from it.
void PostQuitMessage(int code) {
    st().quit = true;
    st().quit_code = code;
}

BOOL InSendMessage() { return FALSE; }
DWORD GetCurrentThreadId() { return 1; }
DWORD GetMessageTime() { return st().last_time; }
DWORD GetMessagePos() { return MAKELONG(WORD(st().last_pos.x), WORD(st().last_pos.y)); }

BOOL MessageBeep(UINT) {
    if (!offscreen()) QApplication::beep();
    return TRUE;
}

// ---- retrieval ----

BOOL PeekMessage(MSG* out, HWND hwnd, UINT first, UINT last, UINT remove) {
    ensure_app();
    collect_garbage();
    ++st().toolkit_depth;
    // Toolkit events run before the search, so whatever they post can be found by this same call.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --st().toolkit_depth;
    caret_tick();
    auto& s = st();
    MSG m{};
    // Entries that do not pass the filter stay in place, so a filtered call can take a later
    // message ahead of earlier ones.
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!hwnd_match(it->m.hwnd, hwnd) || !in_range(it->m.message, first, last)) continue;
        QEntry e = *it;
        m = e.m;
        // GetMessageTime and GetMessagePos describe the last message removed from the queue. Peeks
        // without PM_REMOVE leave them alone, as do the quit, paint and timer messages made below.
        if (remove & PM_REMOVE) {
            s.queue.erase(it);
            s.last_time = m.time;
            s.last_pos = m.pt;
            if (e.input) track_taken(e);
        }
        call_hooks(&m, remove);
        if (out) *out = m;
        return TRUE;
    }
    // The window filter is not applied to WM_QUIT, so a loop that serves one window still ends.
    // The message range does apply.
    if (s.quit && in_range(WM_QUIT, first, last)) {
        if (remove & PM_REMOVE) s.quit = false;
        m = MSG{nullptr, WM_QUIT, WPARAM(s.quit_code), 0, GetTickCount(), s.cursor};
        if (out) *out = m;
        return TRUE;
    }
    if (in_range(WM_PAINT, first, last)) {
        // Taking WM_PAINT does not clear the invalid part, even with PM_REMOVE. It comes back on
        // each call until BeginPaint or ValidateRect clears the flag, and until then it holds back
        // the timers below.
        for (auto& [h, w] : s.wnds) {
            if (w->destroying || !w->invalid || !hwnd_match(h, hwnd) || !IsWindowVisible(h)) continue;
            m = MSG{h, WM_PAINT, 0, 0, GetTickCount(), s.cursor};
            call_hooks(&m, remove);
            if (out) *out = m;
            return TRUE;
        }
    }
    if (in_range(WM_TIMER, first, last)) {
        DWORD now = GetTickCount();
        Timer* best = nullptr;
        // Of the due timers the one longest overdue wins: at 500, a timer due at 450 goes before
        // one due at 480. On a tie the earlier entry in the list stays.
        for (auto& t : s.timers)
            if (hwnd_match(t.hwnd, hwnd) && int(now - t.next) >= 0 &&
                (!best || int(t.next - best->next) < 0))
                best = &t;
        if (best) {
            m = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, s.cursor};
            // The next due time counts from now, so missed periods are not made up: an interval of
            // 100 due at 1100 but taken at 1350 is next due at 1450.
            if (remove & PM_REMOVE) best->next = now + best->interval;
            call_hooks(&m, remove);
            if (out) *out = m;
            return TRUE;
        }
    }
    return FALSE;
}

// Finds the earliest timer the filter admits; *when has a meaning only if the result is true. The
// caret's deadline counts under the real clock alone, so it does not move manual time.
static bool next_deadline(HWND hwnd, DWORD* when) {
    bool has = false;
    for (auto& t : st().timers)
        if (hwnd_match(t.hwnd, hwnd) && (!has || int(t.next - *when) < 0)) *when = t.next, has = true;
    DWORD c;
    if (real_clock() && caret_deadline(&c) && (!has || int(c - *when) < 0)) *when = c, has = true;
    return has;
}

BOOL GetMessage(MSG* out, HWND hwnd, UINT first, UINT last) {
    // The error result is -1, which is not zero, so a loop that merely tests for nonzero would go
    // on.
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !wnd(hwnd)) return -1;
    MSG m;
    for (;;) {
        win_remote_deliver();  // requests from a controlling program are sent messages
        if (PeekMessage(&m, hwnd, first, last, PM_REMOVE)) {
            if (out) *out = m;
            return m.message == WM_QUIT ? FALSE : TRUE;
        }
        // Going on to wait here could leave the peer without its answer until some unrelated event
        // arrived.
        if (win_remote_has_pending()) continue;  // a request came in while the toolkit ran
        DWORD when = 0;
        bool has = next_deadline(hwnd, &when);
        win_clock()->wait(has, when);
    }
}

BOOL WaitMessage() {
    for (;;) {
        win_remote_deliver();
        // The message is left for the caller to fetch; this call just reports that there is one.
        if (PeekMessage(nullptr, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
        if (win_remote_has_pending()) continue;
        DWORD when = 0;
        bool has = next_deadline(nullptr, &when);
        win_clock()->wait(has, when);
    }
}

BOOL TranslateMessage(const MSG* m) {
    if (!m || (m->message != WM_KEYDOWN && m->message != WM_SYSKEYDOWN)) return FALSE;
    auto& s = st();
    int ch;
    const MSG& k = s.last_key_msg;
    // If this is exactly the key message last recorded, the character stored with it is used. Any
    // other message, such as one the program built itself, is translated from the virtual key and
    // the current key state.
    if (s.last_key_ch != -2 && k.hwnd == m->hwnd && k.message == m->message && k.wParam == m->wParam &&
        k.lParam == m->lParam && k.time == m->time) {
        ch = s.last_key_ch;
    } else {
        bool alt = m->message == WM_SYSKEYDOWN;
        ch = vk_to_char(int(m->wParam), GetKeyState(VK_SHIFT) < 0, !alt && GetKeyState(VK_CONTROL) < 0,
                        (GetKeyState(VK_CAPITAL) & 1) != 0);
    }
    // A key without a character still counts as translated, but posts nothing.
    if (ch < 0) return TRUE;
    // The character goes to the front of the queue, so it is retrieved before a key-up or further
    // typing already waiting there.
    queue_post(m->hwnd, m->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, WPARAM(ch), m->lParam, false,
               -1, true);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* m) {
    if (!m) return 0;
    // The timer's procedure is called in place of the window procedure, and this comes before the
    // window test because such a timer may have no window.
    if (m->message == WM_TIMER && m->lParam) {
        reinterpret_cast<TIMERPROC>(m->lParam)(m->hwnd, WM_TIMER, m->wParam, GetTickCount());
        return 0;
    }
    if (!m->hwnd) return 0;
    return SendMessage(m->hwnd, m->message, m->wParam, m->lParam);
}

// ---- hooks ----

HHOOK SetWindowsHookEx(int id, HOOKPROC proc, HINSTANCE, DWORD) {
    if (id != WH_GETMESSAGE || !proc) return nullptr;
    HHOOK h = reinterpret_cast<HHOOK>(st().next_hook++);
    // Newest first: call_hooks starts at the front and CallNextHookEx steps towards older hooks.
    st().hooks.insert(st().hooks.begin(), {h, proc});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto& v = st().hooks;
    auto it = std::find_if(v.begin(), v.end(), [hook](auto& p) { return p.first == hook; });
    if (it == v.end()) return FALSE;
    v.erase(it);
    return TRUE;
}

// The end of the chain, or a hook no longer in it, gives 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
    auto& v = st().hooks;
    auto it = std::find_if(v.begin(), v.end(), [hook](auto& p) { return p.first == hook; });
    if (it == v.end() || ++it == v.end()) return 0;
    return it->second(code, wp, lp);
}

// ---- accelerators ----

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    // The caller owns this table and frees it with DestroyAcceleratorTable.
    auto* t = new AccelTable;
    t->entries.assign(entries, entries + std::max(0, count));
    return reinterpret_cast<HACCEL>(t);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    for (auto& [n, t] : accel_resources())
        if (reinterpret_cast<HACCEL>(t.get()) == table) return TRUE;   // resources live on
    delete reinterpret_cast<AccelTable*>(table);
    return table ? TRUE : FALSE;
}

void win_register_accelerators(LPCSTR name, const ACCEL* entries, int count) {
    auto t = std::make_unique<AccelTable>();
    t->entries.assign(entries, entries + std::max(0, count));
    // Registering a name again frees its previous table, so handles loaded for that name before
    // are no longer valid.
    accel_resources()[lower(name)] = std::move(t);
}

HACCEL LoadAccelerators(HINSTANCE, LPCSTR name) {
    auto it = accel_resources().find(lower(name));
    return it == accel_resources().end() ? nullptr : reinterpret_cast<HACCEL>(it->second.get());
}

int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* m) {
    if (!table || !m || !wnd(hwnd)) return 0;
    bool key = m->message == WM_KEYDOWN || m->message == WM_SYSKEYDOWN;
    bool chr = m->message == WM_CHAR || m->message == WM_SYSCHAR;
    if (!key && !chr) return 0;
    BYTE mods = 0;
    if (GetKeyState(VK_SHIFT) < 0) mods |= FSHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mods |= FCONTROL;
    // Bit 29 of lParam is set when Alt was down as the key was pressed.
    if ((m->lParam & (1 << 29)) || GetKeyState(VK_MENU) < 0) mods |= FALT;
    for (const ACCEL& a : reinterpret_cast<AccelTable*>(table)->entries) {
        // Virtual-key entries need exactly the same modifiers, so Ctrl+S does not fire on
        // Ctrl+Shift+S. Character entries compare the character alone.
        bool hit = (a.fVirt & FVIRTKEY)
                       ? key && m->wParam == a.key && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods
                       : chr && m->wParam == a.key;
        if (!hit) continue;
        // The 1 in the high word marks the command as coming from an accelerator; a menu gives 0.
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

// ---- timers ----

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd && !wnd(hwnd)) return 0;
    auto& s = st();
    // Shorter periods are raised to 10 ms, so a zero interval cannot keep a timer due all the
    // time.
    elapse = std::max(elapse, 10u);
    if (!hwnd) {
        auto it = std::find_if(s.timers.begin(), s.timers.end(),
                               [id](const Timer& t) { return !t.hwnd && t.id == id; });
        // Without a window the given id counts only if it names an existing timer; otherwise a new
        // id is handed out, and the caller must use the returned one.
        if (id == 0 || it == s.timers.end()) id = s.next_thread_timer++;
    }
    // Setting the same window and id again replaces the timer and restarts its period.
    std::erase_if(s.timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    s.timers.push_back(Timer{hwnd, id, elapse, GetTickCount() + elapse, proc});
    return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    return std::erase_if(st().timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }) ? TRUE : FALSE;
}

// ---- paint bookkeeping ----

BOOL InvalidateRect(HWND h, const RECT* r, BOOL erase) {
    if (!h) {
        for (auto& [wh, w] : st().wnds)
            if (!w->destroying) InvalidateRect(wh, nullptr, erase);
        return TRUE;
    }
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    RECT c{0, 0, client_w(w), client_h(w)};
    RECT n = r ? *r : c;
    n.left = std::max(n.left, c.left);
    n.top = std::max(n.top, c.top);
    n.right = std::min(n.right, c.right);
    n.bottom = std::min(n.bottom, c.bottom);
    // A rectangle wholly outside the client area succeeds without marking anything.
    if (n.left >= n.right || n.top >= n.bottom) return TRUE;
    if (!w->invalid) {
        w->inval = n;
    } else {
        // The invalid part grows to the bounding box: (0,0,10,10) with (90,90,100,100) becomes
        // (0,0,100,100).
        w->inval.left = std::min(w->inval.left, n.left);
        w->inval.top = std::min(w->inval.top, n.top);
        w->inval.right = std::max(w->inval.right, n.right);
        w->inval.bottom = std::max(w->inval.bottom, n.bottom);
    }
    w->invalid = true;
    // A request to erase sticks: a later call without it does not take it back.
    if (erase) w->erase = true;
    return TRUE;
}

BOOL ValidateRect(HWND h, const RECT* r) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    // the invalid part is one rectangle: it is cleared when the given one covers it
    if (!r || (r->left <= w->inval.left && r->top <= w->inval.top && r->right >= w->inval.right &&
               r->bottom >= w->inval.bottom)) {
        // A rectangle that covers just some of the invalid part changes nothing.
        w->invalid = false;
        w->erase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND h, RECT* out, BOOL) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    if (out) *out = w->invalid ? w->inval : RECT{0, 0, 0, 0};
    return w->invalid ? TRUE : FALSE;
}

// WM_PAINT is sent at once, past the queue and its order.
BOOL UpdateWindow(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    if (w->invalid && IsWindowVisible(h)) SendMessage(h, WM_PAINT, 0, 0);
    return TRUE;
}
