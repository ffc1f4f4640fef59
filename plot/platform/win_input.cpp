// Input of the platform layer: toolkit mouse and key events become the platform's messages
// (button and modifier bits, double clicks by time and distance, virtual keys, WM_CHAR through
// TranslateMessage), the key state, capture, cursor position and clipping, cursor shapes,
// the caret, and the synthetic input and read-back functions used headless.
#include "plot/platform/win_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <cstdlib>

namespace winx {

namespace {

// An HCURSOR is a pointer to one of these, cast to the handle type. The maps below own the system
// and registered cursors, while one from CreateCursor stays alive until DestroyCursor deletes it.
struct CursorObj {
    int sys_id = 0;   // 0 for own bitmaps
    QCursor qc;
};

std::map<int, std::unique_ptr<CursorObj>>& system_cursors() {
    static std::map<int, std::unique_ptr<CursorObj>> m;
    return m;
}
std::map<std::string, std::unique_ptr<CursorObj>>& named_cursors() {
    static std::map<std::string, std::unique_ptr<CursorObj>> m;
    return m;
}

// The window that took the latest mouse event; apply_cursor sets the pointer shape on its widget.
// It is held as a handle and looked up again on use, because the window may be gone by then.
HWND g_cursor_wnd = nullptr;
// Screen point of the mouse move that the toolkit will report after SetCursorPos. The far-off
// value means that no such echo is awaited.
POINT g_expect_warp{-100000, -100000};

// The single caret, shared by all windows. It lives as inverted pixels in the buffer of window h,
// so position and size may change only while `drawn` is false; otherwise the second inversion
// would miss the first. `hide` counts the outstanding hides, and the caret blinks only at 0.
struct Caret {
    HWND h = nullptr;
    int w = 0, ht = 0, x = 0, y = 0;
    int hide = 1;
    bool drawn = false;
    bool suspended = false;
    DWORD next = 0;
} g_caret;

constexpr UINT kBlink = 530;

Qt::CursorShape shape_of(int id) {
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    default: return Qt::ArrowCursor;
    }
}

// Both planes are read without checks, so they must be non-null and hold height * stride bytes.
// The caller owns the result.
CursorObj* make_own_cursor(int x_hot, int y_hot, int width, int height, const void* and_plane,
                           const void* xor_plane) {
    ensure_app();
    auto* a = static_cast<const uint8_t*>(and_plane);
    auto* x = static_cast<const uint8_t*>(xor_plane);
    // Rows are padded to 16-bit words: a width of 16 takes 2 bytes a row, a width of 17 takes 4.
    int stride = ((width + 15) / 16) * 2;
    QImage bits(width, height, QImage::Format_Mono), mask(width, height, QImage::Format_Mono);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // The leftmost pixel is the high bit: column 10 is in the row's second byte, at bit 5.
            int byte = r * stride + c / 8, bit = 7 - c % 8;
            bool av = (a[byte] >> bit) & 1, xv = (x[byte] >> bit) & 1;
            bits.setPixel(c, r, av == xv ? 1 : 0);   // black, or inverted where AND and XOR are set
            mask.setPixel(c, r, av ? 0 : 1);
        }
    auto* o = new CursorObj;
    o->qc = QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), x_hot, y_hot);
    return o;
}

// A child counts as disabled when any window above it is. The walk ends at the first window
// without WS_CHILD, so whatever that window has as its parent does not matter.
bool disabled_chain(Wnd* w) {
    for (; w; w = (w->style & WS_CHILD) ? wnd(w->parent) : nullptr)
        if (!w->enabled) return true;
    return false;
}

// Bit 0x80 means down, bit 0x01 is the toggle state. The toggle flips only when the key goes from
// up to down: from 0x00 a press gives 0x81, the release 0x01, and the next press 0x80.
void set_down(uint8_t* keys, int vk, bool down, bool toggle) {
    vk &= 0xFF;
    if (down) {
        if (toggle && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;
        keys[vk] |= 0x80;
    } else {
        keys[vk] &= uint8_t(~0x80);
    }
}

void set_mods(uint8_t* keys, int mods) {
    // A negative value means the event carries no modifier information, so the recorded state
    // stays as it is.
    if (mods < 0) return;
    set_down(keys, VK_SHIFT, mods & MK_SHIFT, false);
    set_down(keys, VK_CONTROL, mods & MK_CONTROL, false);
    set_down(keys, VK_MENU, mods & WIN_INJECT_ALT, false);
}

// Inverts the caret's rectangle, cut to the buffer. Calling it again with the same rectangle
// restores the pixels, which is why no copy of the background is kept.
void caret_xor() {
    Wnd* w = wnd(g_caret.h);
    if (!w || w->pixels.empty()) return;
    for (int y = std::max(0, g_caret.y); y < std::min(w->bh, g_caret.y + g_caret.ht); ++y)
        for (int x = std::max(0, g_caret.x); x < std::min(w->bw, g_caret.x + g_caret.w); ++x)
            w->pixels[size_t(y) * size_t(w->bw) + size_t(x)] ^= 0x00FFFFFFu;
    if (w->widget) w->widget->update();
}

// Changes go through this check so that each inversion is paired with one that undoes it. Asking
// for the state already shown does nothing.
void caret_set_drawn(bool on) {
    if (g_caret.drawn != on) {
        caret_xor();
        g_caret.drawn = on;
    }
}

}  // namespace

// Gives the character for a key on a US layout, or -1 when there is none. `shift` and `caps`
// cancel each other for letters but caps leaves digits and punctuation alone.
int vk_to_char(int vk, bool shift, bool ctrl, bool caps) {
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl+letter gives a control code: 'C' is 0x43, so the result is 3.
        if (ctrl) return vk - 0x40;
        return (shift != caps) ? vk : vk + 32;
    }
    if (ctrl) {
        if (vk == VK_RETURN) return 10;
        if (vk == VK_BACK) return 127;
        return -1;
    }
    // The string is indexed by the digit and lists the shifted characters from 0 to 9, so Shift+2
    // picks '@'.
    if (vk >= '0' && vk <= '9') return shift ? ")!@#$%^&*("[vk - '0'] : vk;
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return '0' + vk - VK_NUMPAD0;
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return 13;
    case VK_BACK: return 8;
    case VK_TAB: return 9;
    case VK_ESCAPE: return 27;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DECIMAL: return '.';
    case VK_DIVIDE: return '/';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return -1;
    }
}

// Used in both directions, so order matters: vk_to_qt_key takes the first entry with a given
// virtual key. The plain key therefore comes before its variants, Key_Tab before Key_Backtab and
// Key_Semicolon before Key_Colon. The shifted digits at the end serve only qt_key_to_vk, since the
// other direction returns digits before it searches.
static const struct {
    int qt;
    int vk;
} kNamed[] = {
    {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Insert, VK_INSERT}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_Print, VK_SNAPSHOT}, {Qt::Key_Clear, VK_CLEAR}, {Qt::Key_Home, VK_HOME},
    {Qt::Key_End, VK_END}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT},
    {Qt::Key_Down, VK_DOWN}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_AltGr, VK_MENU}, {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Space, VK_SPACE}, {Qt::Key_Help, VK_HELP},
    {Qt::Key_Semicolon, VK_OEM_1}, {Qt::Key_Colon, VK_OEM_1}, {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Plus, VK_OEM_PLUS}, {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2}, {Qt::Key_QuoteLeft, VK_OEM_3}, {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5}, {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7}, {Qt::Key_QuoteDbl, VK_OEM_7}, {Qt::Key_Exclam, '1'},
    {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'}, {Qt::Key_Percent, '5'},
    {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
};

int qt_key_to_vk(int k, bool keypad) {
    // The keypad must be tested first, because its digits and signs have the same toolkit codes as
    // the main keys. Keypad 5 becomes VK_NUMPAD0 + 5 here and would otherwise come out as '5'.
    if (keypad) {
        if (k >= Qt::Key_0 && k <= Qt::Key_9) return VK_NUMPAD0 + (k - Qt::Key_0);
        switch (k) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    // Toolkit codes for letters and digits are their ASCII values, and so are the virtual keys, so
    // they pass through unchanged.
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return VK_F1 + (k - Qt::Key_F1);
    for (auto& e : kNamed)
        if (e.qt == k) return e.vk;
    if (k > 0x20 && k <= 0xFF) return 0xDF;   // another printable key: its character still counts
    return 0;
}

// Reverse mapping for injected keys. Keypad digits come out as ordinary digit codes;
// win_inject_key adds the keypad modifier that lets qt_key_to_vk tell them apart again.
int vk_to_qt_key(int vk) {
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) return vk;
    if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + (vk - VK_F1);
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
    for (auto& e : kNamed)
        if (e.vk == vk) return e.qt;
    return Qt::Key_unknown;
}

// Records the key in async_keys at once, then queues the message. The table behind GetKeyState is
// changed later, by track_taken. `ch` is the character if the toolkit supplied one; a negative
// value asks for it to be derived from the key.
void on_key_event(Wnd* w, int vk, bool down, bool autorep, DWORD mods, int ch) {
    if (disabled_chain(w)) return;
    auto& s = st();
    set_mods(s.async_keys, int(mods));
    // Runs after set_mods so that the key of this event has the last word when it is itself a
    // modifier.
    set_down(s.async_keys, vk, down, !autorep);
    bool alt = (mods & WIN_INJECT_ALT) != 0 || (vk == VK_MENU && down);
    bool ctrl = (mods & MK_CONTROL) != 0;
    // Alt makes a system key only without Ctrl, so Ctrl+Alt combinations, which is how AltGr
    // appears, arrive as ordinary keys. F10 is always a system key.
    bool sys = (alt && !ctrl) || vk == VK_F10;
    // The low word is the repeat count, 1. Bit 29 marks Alt, bit 30 that the key was already down,
    // bit 31 a release: an auto-repeat without Alt gives 0x40000001, and its release 0xC0000001.
    LPARAM lp = 1;
    if (alt) lp |= LPARAM(1) << 29;
    if (!down || autorep) lp |= LPARAM(1) << 30;
    if (!down) lp |= LPARAM(1u << 31);
    UINT msg = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    if (down && ch < 0)
        ch = vk_to_char(vk, mods & MK_SHIFT, ctrl && !alt, (s.async_keys[VK_CAPITAL] & 1) != 0);
    // -1 is the mark for no character, so a zero from the toolkit is turned into it.
    if (ch == 0) ch = -1;
    queue_post(w->h, msg, WPARAM(vk), lp, true, down ? ch : -1, false, int(mods));
}

// `kind` is 1 for a press and 2 for a release; other values are sent as a move. The position is
// confined to the clip rectangle, then the event goes to the capture window if there is one, else
// to w. A disabled window's events are dropped unless a capture redirects them.
void on_mouse_event(Wnd* w, int kind, QPoint, QPoint global, int button, DWORD held, DWORD mods) {
    auto& s = st();
    if (disabled_chain(w) && !s.capture) return;
    POINT pt{global.x(), global.y()};
    // SetCursorPos has already queued a move for this point, so passing the echo on would deliver
    // it twice. The expectation is cleared after one match, and later moves to the same point
    // count as real.
    if (kind == 0 && pt.x == g_expect_warp.x && pt.y == g_expect_warp.y) {
        g_expect_warp = POINT{-100000, -100000};   // the echo of our own SetCursorPos
        return;
    }
    if (s.clip) {
        // The right and bottom edges are exclusive: with right at 200 the largest x is 199.
        pt.x = std::clamp(pt.x, s.clip_rect.left, s.clip_rect.right - 1);
        pt.y = std::clamp(pt.y, s.clip_rect.top, s.clip_rect.bottom - 1);
    }
    s.cursor = pt;
    HWND target = s.capture ? s.capture : w->h;
    Wnd* t = wnd(target);
    if (!t) return;
    POINT c = pt;
    ScreenToClient(target, &c);
    set_mods(s.async_keys, int(mods));
    set_down(s.async_keys, VK_LBUTTON, held & MK_LBUTTON, false);
    set_down(s.async_keys, VK_RBUTTON, held & MK_RBUTTON, false);
    set_down(s.async_keys, VK_MBUTTON, held & MK_MBUTTON, false);
    int bi = button == VK_LBUTTON ? 0 : button == VK_RBUTTON ? 1 : 2;
    UINT msg = WM_MOUSEMOVE;
    if (kind == 1) {
        static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        msg = downs[bi];
        DWORD now = GetTickCount();
        int dx = std::abs(pt.x - s.dbl_pt.x), dy = std::abs(pt.y - s.dbl_pt.y);
        int half_w = GetSystemMetrics(SM_CXDOUBLECLK) / 2, half_h = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // A double click needs the same window and button, a press in time and within half the
        // system's rectangle on each side, and a class with CS_DBLCLKS. The unsigned time
        // difference stays correct when the tick count wraps.
        if (s.dbl_hwnd == target && s.dbl_button == button && now - s.dbl_time <= GetDoubleClickTime() &&
            dx <= half_w && dy <= half_h && (t->cls->wc.style & CS_DBLCLKS)) {
            msg += 2;   // the DBLCLK message follows UP in each button's triple
            // Forgetting the window makes a third quick press start a new pair instead of counting
            // as another double click.
            s.dbl_hwnd = nullptr;
        } else {
            s.dbl_hwnd = target;
            s.dbl_button = button;
            s.dbl_time = now;
            s.dbl_pt = pt;
        }
    } else if (kind == 2) {
        static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        msg = ups[bi];
    }
    // The button and modifier bits share the MK_ layout, so they can be combined directly; the Alt
    // bit is masked out because it travels only in the separate modifier argument.
    WPARAM wp = (held & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) | (mods & (MK_SHIFT | MK_CONTROL));
    // Lets the window choose its pointer shape before the mouse message is queued. Under capture
    // the shape stays as the capturing window left it.
    if (!s.capture && msg != WM_LBUTTONUP && msg != WM_RBUTTONUP && msg != WM_MBUTTONUP)
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(HTCLIENT), WORD(msg)));
    g_cursor_wnd = target;
    // The WM_SETCURSOR handler runs program code that may destroy the window, so the handle is
    // checked again.
    if (!wnd(target)) return;
    // With capture the client point can be negative. Each coordinate is packed as 16 bits, -5 as
    // 0xFFFB, so a reader has to sign-extend it.
    queue_post(target, msg, wp, MAKELPARAM(WORD(c.x), WORD(c.y)), true, -1, false, int(mods));
}

// Brings the table behind GetKeyState up to the message in hand, so a program working through a
// backlog sees the keys as they were for that message, whereas async_keys already reflects the
// newest input.
void track_taken(const QEntry& e) {
    auto& s = st();
    UINT m = e.m.message;
    if (m >= WM_KEYFIRST && m <= WM_KEYLAST) {
        set_mods(s.keys, e.mods);
        if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_KEYUP || m == WM_SYSKEYUP) {
            bool down = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
            // Bit 30 is set on auto-repeats, so holding Caps Lock flips its toggle only once.
            set_down(s.keys, int(e.m.wParam), down, !(e.m.lParam & (1 << 30)));
            if (down) {
                // The last key press is kept with its character, since the message itself has no
                // room for one.
                s.last_key_msg = e.m;
                s.last_key_ch = e.ch;
            }
        }
    } else if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) {
        set_mods(s.keys, e.mods);
        set_down(s.keys, VK_LBUTTON, e.m.wParam & MK_LBUTTON, false);
        set_down(s.keys, VK_RBUTTON, e.m.wParam & MK_RBUTTON, false);
        set_down(s.keys, VK_MBUTTON, e.m.wParam & MK_MBUTTON, false);
    }
}

void apply_cursor() {
    Wnd* w = wnd(g_cursor_wnd);
    if (!w || !w->widget) return;
    auto* c = reinterpret_cast<CursorObj*>(st().cursor_shape);
    // Either a negative show count or a null shape hides the pointer.
    if (st().show_cursor < 0 || !c) w->widget->setCursor(Qt::BlankCursor);
    else w->widget->setCursor(c->qc);
}

// Flips the caret when its time has come. It does nothing while the caret is hidden or taken out
// for painting.
void caret_tick() {
    if (!g_caret.h || g_caret.hide > 0 || g_caret.suspended) return;
    DWORD now = GetTickCount();
    // The signed difference survives the wrap of the tick count: with next at 0xFFFFFFF0 and now
    // at 0x10 it is 32, so the flip is due.
    if (int(now - g_caret.next) < 0) return;
    caret_set_drawn(!g_caret.drawn);
    g_caret.next = now + kBlink;
}

// Tells a waiting loop when the next blink is due; false means that the caret gives no reason to
// wake.
bool caret_deadline(DWORD* when) {
    if (!g_caret.h || g_caret.hide > 0) return false;
    *when = g_caret.next;
    return true;
}

// Drops the caret without restoring pixels, unlike DestroyCaret, as the buffer they belong to goes
// with the window.
void caret_window_gone(HWND h) {
    if (g_caret.h == h) g_caret = Caret{};
}

// Called with true before painting and false after it. Painting over an inverted caret would make
// the later inversion damage the new pixels, so it is taken out first and `suspended` remembers
// whether to put it back.
void caret_hide_for_paint(HWND h, bool hide) {
    if (g_caret.h != h) return;
    if (hide) {
        g_caret.suspended = g_caret.drawn;
        caret_set_drawn(false);
    } else if (g_caret.suspended) {
        g_caret.suspended = false;
        caret_set_drawn(true);
    }
}

void reset_input() {
    // Assigning through the base type resets only the input part of the shared state and leaves
    // the rest alone.
    static_cast<InputState&>(st()) = InputState{};
    g_cursor_wnd = nullptr;
    g_expect_warp = POINT{-100000, -100000};
    g_caret = Caret{};
}

}  // namespace winx

using namespace winx;

// ---- key state ----

SHORT GetKeyState(int vk) {
    uint8_t k = st().keys[vk & 0xFF];
    // Down sets the high bit, which makes the SHORT negative; the low bit is the toggle. A stored
    // 0x81 is returned as 0x8001.
    return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vk) { return SHORT((st().async_keys[vk & 0xFF] & 0x80) ? 0x8000 : 0); }

// ---- capture and pointer ----

HWND SetCapture(HWND h) {
    HWND old = st().capture;
    // An invalid or null handle leaves the present capture in place; ReleaseCapture is the way to
    // end it.
    if (!wnd(h)) return old;
    // The new owner is stored before the old one is told, so GetCapture in the old window's
    // handler already gives the new window.
    st().capture = h;
    if (old && old != h) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(h));
    return old;
}

BOOL ReleaseCapture() {
    HWND old = st().capture;
    st().capture = nullptr;
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return st().capture; }

BOOL GetCursorPos(POINT* out) {
    if (!out) return FALSE;
    *out = st().cursor;
    return TRUE;
}

// Moves the recorded position and queues a WM_MOUSEMOVE itself, so a program sees the same result
// with or without a real pointer. The real pointer is moved only when not running offscreen.
BOOL SetCursorPos(int x, int y) {
    auto& s = st();
    if (s.clip) {
        x = std::clamp(x, int(s.clip_rect.left), int(s.clip_rect.right) - 1);
        y = std::clamp(y, int(s.clip_rect.top), int(s.clip_rect.bottom) - 1);
    }
    s.cursor = POINT{x, y};
    if (!offscreen()) {
        // Must be set before the pointer moves, so that on_mouse_event recognises the echo
        // whenever it comes.
        g_expect_warp = s.cursor;
        QCursor::setPos(x, y);
    }
    // the platform reports a warp as a mouse move to the window under the pointer
    HWND target = s.capture ? s.capture : WindowFromPoint(s.cursor);
    if (!target) return TRUE;
    POINT c = s.cursor;
    ScreenToClient(target, &c);
    // No toolkit event is at hand here, so the button and modifier bits are rebuilt from
    // async_keys.
    WPARAM wp = 0;
    if (s.async_keys[VK_LBUTTON] & 0x80) wp |= MK_LBUTTON;
    if (s.async_keys[VK_RBUTTON] & 0x80) wp |= MK_RBUTTON;
    if (s.async_keys[VK_MBUTTON] & 0x80) wp |= MK_MBUTTON;
    if (s.async_keys[VK_SHIFT] & 0x80) wp |= MK_SHIFT;
    if (s.async_keys[VK_CONTROL] & 0x80) wp |= MK_CONTROL;
    queue_post(target, WM_MOUSEMOVE, wp, MAKELPARAM(WORD(c.x), WORD(c.y)), true, -1, false);
    return TRUE;
}

BOOL ClipCursor(const RECT* r) {
    auto& s = st();
    s.clip = r != nullptr;
    if (r) {
        s.clip_rect = *r;
        POINT p = s.cursor;
        // Looks like a move to the same point, but the clip is already in force and SetCursorPos
        // clamps to it: x = 250 with a clip from 100 to 200 ends at 199.
        if (p.x < r->left || p.x >= r->right || p.y < r->top || p.y >= r->bottom) SetCursorPos(p.x, p.y);
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* out) {
    if (!out) return FALSE;
    *out = st().clip ? st().clip_rect
                     : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

// A counter, not a switch: after two hides it takes two shows to bring the pointer back. Returns
// the new count.
int ShowCursor(BOOL show) {
    int& n = st().show_cursor;
    n += show ? 1 : -1;
    apply_cursor();
    return n;
}

HWND GetDoubleClickWindow() { return st().dbl_hwnd; }

// ---- cursors ----

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
    // System cursors are made on first use and kept, so the same id gives the same handle each
    // time. An id in the accepted range without a shape of its own gets the arrow. Names are
    // looked up in lower case and must have been registered with win_register_cursor.
    if (!name) return nullptr;
    if (IS_INTRESOURCE(name)) {
        int id = int(uintptr_t(name));
        if (id < 32512 || id > 32650) return nullptr;
        auto& m = system_cursors();
        auto& slot = m[id];
        if (!slot) {
            slot = std::make_unique<CursorObj>();
            slot->sys_id = id;
            slot->qc = QCursor(shape_of(id));
        }
        return reinterpret_cast<HCURSOR>(slot.get());
    }
    auto it = named_cursors().find(lower(name));
    return it == named_cursors().end() ? nullptr : reinterpret_cast<HCURSOR>(it->second.get());
}

HCURSOR CreateCursor(HINSTANCE, int x_hot, int y_hot, int width, int height, const void* and_plane,
                     const void* xor_plane) {
    if (width <= 0 || height <= 0 || !and_plane || !xor_plane) return nullptr;
    return reinterpret_cast<HCURSOR>(make_own_cursor(x_hot, y_hot, width, height, and_plane, xor_plane));
}

// Deletes only cursors made by CreateCursor. Null, system and registered ones are left alone and
// still report success, because the maps own those.
BOOL DestroyCursor(HCURSOR c) {
    auto* o = reinterpret_cast<CursorObj*>(c);
    if (!o || o->sys_id) return TRUE;
    for (auto& [n, p] : named_cursors())
        if (p.get() == o) return TRUE;
    // Cleared before the delete, or apply_cursor would later read a freed object.
    if (st().cursor_shape == c) st().cursor_shape = nullptr;
    delete o;
    return TRUE;
}

// The map owns the cursor; registering a name again deletes the one it replaces.
void win_register_cursor(LPCSTR name, int x_hot, int y_hot, int width, int height,
                         const void* and_plane, const void* xor_plane) {
    named_cursors()[lower(name)].reset(make_own_cursor(x_hot, y_hot, width, height, and_plane, xor_plane));
}

HCURSOR SetCursor(HCURSOR c) {
    HCURSOR old = st().cursor_shape;
    st().cursor_shape = c;
    apply_cursor();
    return old;
}

HCURSOR GetCursor() { return st().cursor_shape; }

// Returns -1 for no cursor and 0 for one built from planes.
int win_cursor_id(HCURSOR c) {
    auto* o = reinterpret_cast<CursorObj*>(c);
    return o ? o->sys_id : -1;
}

// ---- caret ----

BOOL CreateCaret(HWND h, HBITMAP, int width, int height) {
    if (!wnd(h)) return FALSE;
    // Takes the former caret out of its window's pixels before its position and size are
    // overwritten.
    DestroyCaret();
    g_caret.h = h;
    g_caret.w = width > 0 ? width : 1;
    g_caret.ht = height > 0 ? height : 16;
    g_caret.hide = 1;
    return TRUE;
}

BOOL DestroyCaret() {
    caret_set_drawn(false);
    g_caret = Caret{};
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!g_caret.h) return FALSE;
    bool on = g_caret.drawn;
    // Erase at the old place before the coordinates change. Afterwards a visible caret is drawn at
    // once with a full blink period ahead, so it stays solid while it is moving.
    caret_set_drawn(false);
    g_caret.x = x;
    g_caret.y = y;
    if (on || g_caret.hide == 0) {
        caret_set_drawn(true);
        g_caret.next = GetTickCount() + kBlink;
    }
    return TRUE;
}

BOOL GetCaretPos(POINT* out) {
    if (!out || !g_caret.h) return FALSE;
    *out = POINT{g_caret.x, g_caret.y};
    return TRUE;
}

BOOL ShowCaret(HWND h) {
    // A null window stands for whichever one owns the caret. Hides add up: after CreateCaret and
    // one HideCaret the count is 2, and only the second ShowCaret draws. Showing a caret already
    // at 0 fails.
    if (!g_caret.h || (h && h != g_caret.h) || g_caret.hide == 0) return FALSE;
    if (--g_caret.hide == 0) {
        caret_set_drawn(true);
        g_caret.next = GetTickCount() + kBlink;
    }
    return TRUE;
}

BOOL HideCaret(HWND h) {
    if (!g_caret.h || (h && h != g_caret.h)) return FALSE;
    caret_set_drawn(false);
    ++g_caret.hide;
    return TRUE;
}

UINT GetCaretBlinkTime() { return kBlink; }

// ---- synthetic input and read-back ----

static Qt::KeyboardModifiers qt_mods(DWORD mods) {
    Qt::KeyboardModifiers m;
    if (mods & WIN_INJECT_SHIFT) m |= Qt::ShiftModifier;
    if (mods & WIN_INJECT_CONTROL) m |= Qt::ControlModifier;
    if (mods & WIN_INJECT_ALT) m |= Qt::AltModifier;
    return m;
}

static Qt::MouseButton qt_button(int vk) {
    return vk == VK_LBUTTON ? Qt::LeftButton : vk == VK_RBUTTON ? Qt::RightButton
           : vk == VK_MBUTTON ? Qt::MiddleButton : Qt::NoButton;
}

// In an editable combo box the inner line edit handles typing, so key events must go there.
static QWidget* input_widget(Wnd* w) {
    if (auto* cb = qobject_cast<QComboBox*>(w->widget.data()))
        if (cb->lineEdit()) return cb->lineEdit();
    return w->widget;
}

void win_inject_mouse(HWND h, WinMouseAction action, int x, int y, int button, DWORD mods) {
    // Kept across calls and shared by all windows, as there is one mouse: a press stays in the
    // button mask of later moves until its release is injected.
    static Qt::MouseButtons held;
    Wnd* w = wnd(h);
    if (!w || !w->widget) return;
    // Client coordinates start below the bar at the top of the widget, so its height is added.
    QPoint local(x, y + w->bar_h);
    QPoint global = w->widget->mapToGlobal(local);
    Qt::MouseButton b = action == WinMouseAction::move ? Qt::NoButton : qt_button(button);
    if (action == WinMouseAction::press) held |= b;
    if (action == WinMouseAction::release) held &= ~Qt::MouseButtons(b);
    QEvent::Type type = action == WinMouseAction::move ? QEvent::MouseMove
                        : action == WinMouseAction::press ? QEvent::MouseButtonPress
                                                          : QEvent::MouseButtonRelease;
    QMouseEvent ev(type, QPointF(local), QPointF(global), b, held, qt_mods(mods));
    QCoreApplication::sendEvent(w->widget, &ev);
}

void win_inject_key(HWND h, int vk, bool down, DWORD mods) {
    Wnd* w = wnd(h);
    if (!w || !w->widget) return;
    // Ctrl+Alt is not treated as Ctrl, the same rule as in on_key_event, and Caps Lock is taken as
    // off.
    int ch = vk_to_char(vk, mods & WIN_INJECT_SHIFT, (mods & WIN_INJECT_CONTROL) && !(mods & WIN_INJECT_ALT), false);
    QString text = ch > 0 ? QString(QChar(ch)) : QString();
    Qt::KeyboardModifiers m = qt_mods(mods);
    if (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) m |= Qt::KeypadModifier;
    QKeyEvent ev(down ? QEvent::KeyPress : QEvent::KeyRelease, vk_to_qt_key(vk), m, text);
    QCoreApplication::sendEvent(input_widget(w), &ev);
}

void win_inject_text(HWND h, const char* text) {
    Wnd* w = wnd(h);
    if (!w || !w->widget || !text) return;
    QString t = from_1252(text);
    for (QChar c : t) {
        // The key code is unknown on purpose: the character travels as the event's text, so
        // characters with no virtual key can be typed too.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(input_widget(w), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(input_widget(w), &release);
    }
}

void win_inject_click(HWND h) {
    Wnd* w = wnd(h);
    if (!w || !w->widget) return;
    // A toolkit button is clicked through its own method; anything else gets a left press and
    // release at the middle of its client area.
    if (auto* b = qobject_cast<QAbstractButton*>(w->widget.data())) {
        b->click();
        return;
    }
    RECT r;
    GetClientRect(h, &r);
    win_inject_mouse(h, WinMouseAction::press, r.right / 2, r.bottom / 2, VK_LBUTTON, 0);
    win_inject_mouse(h, WinMouseAction::release, r.right / 2, r.bottom / 2, VK_LBUTTON, 0);
}

void win_render(HWND h) {
    Wnd* w = wnd(h);
    if (!w || !w->widget) return;
    ++st().toolkit_depth;
    (void)w->widget->grab();
    --st().toolkit_depth;
}

void win_inject_app_activation(bool active) {
    ensure_app();
    QApplicationStateChangeEvent ev(active ? Qt::ApplicationActive : Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &ev);
}

void win_pump_toolkit() {
    ensure_app();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Returns a pointer into the window's own buffer, not a copy, so it must not be kept once that
// buffer may be resized or the window destroyed. Rows follow each other without padding, and each
// output pointer may be null.
const uint32_t* win_window_pixels(HWND h, int* width, int* height, int* stride) {
    Wnd* w = wnd(h);
    if (!w || w->pixels.empty()) return nullptr;
    if (width) *width = w->bw;
    if (height) *height = w->bh;
    if (stride) *stride = w->bw;
    return w->pixels.data();
}

COLORREF win_read_pixel(HWND h, int x, int y) {
    Wnd* w = wnd(h);
    if (!w || x < 0 || y < 0 || x >= w->bw || y >= w->bh) return CLR_INVALID;
    uint32_t p = w->pixels[size_t(y) * size_t(w->bw) + size_t(x)];
    // The buffer holds red in the high byte and COLORREF in the low one, so the channels change
    // places: 0x00112233 is returned as 0x00332211.
    return RGB(int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF));
}

// There is one hook at a time, and setting another replaces both the function and its context.
void win_set_dialog_hook(WinDialogHook hook, void* ctx) {
    st().dialog_hook = hook;
    st().dialog_hook_ctx = ctx;
}

void win_set_menu_hook(WinMenuHook hook, void* ctx) {
    st().menu_hook = hook;
    st().menu_hook_ctx = ctx;
}
