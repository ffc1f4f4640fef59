// Window classes and windows of the platform layer: the handle table, creation and
// destruction with the platform's message order, geometry, text, focus, activation and enable
// state, and the toolkit widget that stands for each window of a registered class.
#include "plot/platform/win_internal.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace winx {

// Built on the first call and the same object afterwards, so references and pointers into it can
// be kept across calls. The handle table, focus, active window, capture, timers, message queue and
// the lists of things waiting to be freed are all reached through it.
State& st() {
    static State s;
    return s;
}

// Gives null for an unknown handle and also for a window whose WM_DESTROY handler has returned.
// Since a window procedure may destroy any window, code here looks the handle up again after a
// SendMessage instead of trusting the pointer it had before.
Wnd* wnd(HWND h) {
    auto& m = st().wnds;
    auto it = m.find(h);
    return it == m.end() || it->second->destroying ? nullptr : it->second.get();
}

// Also finds windows already marked as destroying. The teardown code needs this, because wnd()
// stops answering for them while their children and table entries still have to be walked.
static Wnd* wnd_any(HWND h) {
    auto it = st().wnds.find(h);
    return it == st().wnds.end() ? nullptr : it->second.get();
}

// ensure_app comes first because the platform name is known only once the toolkit's application
// object exists.
bool offscreen() {
    ensure_app();
    return QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Makes the keys for class and icon names, so lookups ignore case; null becomes the empty string.
// The cast to unsigned char is required because tolower is undefined for negative values, which
// bytes from 0x80 up would be as plain char.
std::string lower(const char* s) {
    std::string r = s ? s : "";
    for (auto& c : r) c = char(tolower(static_cast<unsigned char>(c)));
    return r;
}

// Windows-1252 bytes 0x80-0x9F; the five unassigned codes stand for themselves.
static const char16_t k1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only bytes 0x80 to 0x9F go through the table; the others have the same code in Unicode. Byte
// 0x80 takes entry 0 and becomes U+20AC, while 0xE9 stays U+00E9.
QString from_1252(const std::string& s) {
    QString r;
    r.reserve(int(s.size()));
    for (unsigned char c : s) r.append(QChar(c >= 0x80 && c < 0xA0 ? k1252[c - 0x80] : c));
    return r;
}

// The reverse of from_1252. U+2019 is entry 18 of the table and becomes byte 0x80 + 18 = 0x92. A
// character without a 1252 code becomes '?', and one outside the 16-bit range gives two of them,
// because the loop sees its two surrogates separately.
std::string to_1252(const QString& s) {
    std::string r;
    r.reserve(size_t(s.size()));
    for (QChar qc : s) {
        char16_t u = qc.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            r += char(u);
            continue;
        }
        const char16_t* p = std::find(std::begin(k1252), std::end(k1252), u);
        r += p != std::end(k1252) ? char(0x80 + (p - k1252)) : '?';
    }
    return r;
}

static WNDPROC dialog_class_proc() { return DefDlgProc; }

static void register_builtin_classes() {
    static const char* names[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR"};
    for (const char* n : names) {
        WNDCLASS wc{};
        wc.lpfnWndProc = control_proc;
        wc.lpszClassName = n;
        wc.hCursor = LoadCursor(nullptr, strcmp(n, "EDIT") == 0 ? IDC_IBEAM : IDC_ARROW);
        RegisterClass(&wc);
    }
    WNDCLASS dc{};
    dc.lpfnWndProc = dialog_class_proc();
    dc.cbWndExtra = 24;   // DWLP_MSGRESULT, DWLP_DLGPROC, DWLP_USER
    dc.lpszClassName = "#32770";
    dc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(&dc);
}

// Headless, the toolkit warns about every raise and keyboard grab it cannot do; those say
// nothing about the program, so they are dropped.
static QtMessageHandler g_previous_handler = nullptr;
static void quiet_headless(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    if (type == QtWarningMsg && msg.startsWith(QLatin1String("This plugin does not support"))) return;
    // Other messages go on to the handler that was there before, or to stderr when there was none,
    // so real warnings are not lost.
    if (g_previous_handler) g_previous_handler(type, ctx, msg);
    else fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
}

// The toolkit's application-state changes (the program as a whole gaining or losing the
// activation) become WM_ACTIVATEAPP, as Windows sends it.
class AppStateFilter : public QObject {
protected:
    // A filter on the application object sees the events of all objects, hence the check of the
    // receiver. It returns false so that the toolkit still handles the event itself.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::ApplicationStateChange && o == qApp) {
            auto* a = static_cast<QApplicationStateChangeEvent*>(e);
            // While this count is above zero, collect_garbage frees nothing. A handler run from
            // here may destroy windows whose widgets the toolkit is still using further up the
            // stack.
            ++st().toolkit_depth;
            app_activation_changed(a->applicationState() == Qt::ApplicationActive);
            --st().toolkit_depth;
        }
        return false;
    }
};

// Repeated reports of the same state are dropped. The top-level handles are copied first because a
// WM_ACTIVATEAPP handler may create or destroy windows and so change the table during the walk;
// each handle is then checked again before its message is sent.
void app_activation_changed(bool active) {
    auto& s = st();
    if (s.app_active == active) return;
    s.app_active = active;
    std::vector<HWND> tops;
    for (const auto& [h, w] : s.wnds)
        if (!(w->style & WS_CHILD) && !w->destroying) tops.push_back(h);
    for (HWND h : tops)
        if (wnd(h)) SendMessage(h, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void ensure_app() {
    if (!qApp) {
        // The handler has to be in place before the application object is made, or messages from
        // its construction would slip past it.
        if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen")) g_previous_handler = qInstallMessageHandler(quiet_headless);
        // QApplication keeps a reference to argc and the argv pointer for its whole life, so they
        // are static and not locals of this call.
        static int argc = 1;
        static char name[] = "qmw32";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QApplication::setDoubleClickInterval(int(GetDoubleClickTime()));
        // The toolkit takes the user's locale; every number the program reads or writes
        // uses a decimal point whatever that locale says.
        setlocale(LC_NUMERIC, "C");
        qApp->installEventFilter(new AppStateFilter);
    }
    // Tested apart from qApp, so the built-in classes are registered even when an application
    // object already existed. The flag is set before registering because RegisterClass calls
    // ensure_app again, which would otherwise recurse without end.
    if (!st().builtins) {
        st().builtins = true;
        register_builtin_classes();
    }
}

// Climbs from any widget, such as an inner part of a control, to the nearest one that carries a
// window handle. Widgets waiting for deletion have had the property cleared, so the search passes
// over them.
HWND handle_of(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        QVariant v = w->property("qmw_hwnd");
        if (v.isValid()) return reinterpret_cast<HWND>(v.value<qulonglong>());
    }
    return nullptr;
}

// Handles grow by 4, so a later window has a higher handle, which WindowFromPoint relies on for
// stacking. The table owns the record through a unique_ptr, so the returned pointer stays good
// when the table grows or the record moves to the graveyard.
Wnd* new_wnd() {
    auto w = std::make_unique<Wnd>();
    w->h = reinterpret_cast<HWND>(st().next_handle);
    st().next_handle += 4;
    Wnd* raw = w.get();
    st().wnds[raw->h] = std::move(w);
    return raw;
}

// Hides the widget now but leaves its deletion to collect_garbage, since the call may come from
// inside that widget's own event handler. Clearing the property stops handle_of from leading back
// to a destroyed window.
void schedule_widget_delete(QWidget* w) {
    if (!w) return;
    w->hide();
    w->setProperty("qmw_hwnd", QVariant());
    st().dead_widgets.emplace_back(w);
}

// Number of SendMessage calls now on the stack. Each may have callers that still hold Wnd
// pointers, so collect_garbage waits until it is back at zero.
static int g_send_depth = 0;

// Frees the records and widgets of destroyed windows, but only when no toolkit event and no
// SendMessage is in progress. The widget list is moved out before the deletes, so anything queued
// meanwhile goes into a fresh list and waits for the next call.
void collect_garbage() {
    if (st().toolkit_depth > 0 || g_send_depth > 0) return;
    st().graveyard.clear();
    auto dead = std::move(st().dead_widgets);
    st().dead_widgets.clear();
    for (auto& p : dead) delete p.data();
}

int client_w(const Wnd* w) { return std::max(0, int(w->rect.right - w->rect.left)); }
// The menu bar lies inside the window's rectangle and is taken off the client height: a rectangle
// 480 high with a bar of 19 leaves 461. The result stops at 0 when the bar is taller than the
// window.
int client_h(const Wnd* w) { return std::max(0, int(w->rect.bottom - w->rect.top) - w->bar_h); }

// Keeps the pixels that old and new size share, from the top left corner, and fills the rest with
// white. Going from 100x50 to 120x40 copies 100 pixels in each of 40 rows. Controls that are not
// owner-drawn have no buffer to resize.
void resize_buffer(Wnd* w) {
    if (w->ctl != Ctl::none && !owner_drawn_control(w)) return;
    int nw = client_w(w), nh = client_h(w);
    if (nw == w->bw && nh == w->bh) return;
    std::vector<uint32_t> px(size_t(nw) * size_t(nh), 0x00FFFFFFu);
    for (int y = 0; y < std::min(nh, w->bh); ++y)
        std::copy_n(&w->pixels[size_t(y) * size_t(w->bw)], std::min(nw, w->bw), &px[size_t(y) * size_t(nw)]);
    // Device contexts still handed out may point into the old pixels. Moving the vector keeps its
    // memory at the same address, so those pointers stay usable until the retired buffer is
    // dropped.
    if (w->dcs_out > 0) w->retired.push_back(std::move(w->pixels));
    w->pixels = std::move(px);
    w->bw = nw;
    w->bh = nh;
}

static bool is_child(const Wnd* w) { return (w->style & WS_CHILD) != 0; }

// Climbs through parents to the top-level window and stops there, without going on to its owner.
// The result is null when the chain is broken by a parent that is gone or being destroyed.
static Wnd* top_of(Wnd* w) {
    while (w && is_child(w)) w = wnd(w->parent);
    return w;
}

// Screen position of the window's client origin.
static QPoint client_origin(const Wnd* w) {
    // A child's rectangle is relative to its parent's client area, so the origins add up on the
    // way to the top. A top-level window at (40,40) with a bar of 19 has its client origin at
    // (40,59); its child at (10,5) without a bar has (50,64).
    int x = w->rect.left, y = w->rect.top + w->bar_h;
    if (is_child(w)) {
        if (const Wnd* p = wnd(w->parent)) {
            QPoint o = client_origin(p);
            x += o.x();
            y += o.y();
        }
    }
    return {x, y};
}

// Toolkit coordinates of a child start at the top of the parent's widget, menu bar included, while
// the child's rectangle starts below that bar. The parent's bar height is therefore added to y.
void widget_place(Wnd* w) {
    if (!w->widget) return;
    int x = w->rect.left, y = w->rect.top;
    if (is_child(w))
        if (const Wnd* p = wnd(w->parent)) y += p->bar_h;
    w->widget->setGeometry(x, y, std::max(0, int(w->rect.right - w->rect.left)),
                           std::max(0, int(w->rect.bottom - w->rect.top)));
    if (w->bar) w->bar->setGeometry(0, 0, w->widget->width(), w->bar_h);
}

// The widget of a window of a registered class: shows the client buffer, turns toolkit
// events into messages.
class QmwWidget : public QWidget {
public:
    HWND h;
    // Mouse tracking makes moves arrive with no button held. The handle is stored as a property as
    // well as in the member, because handle_of sees plain QWidget pointers.
    QmwWidget(HWND hw, QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f), h(hw) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_InputMethodEnabled, false);
        setProperty("qmw_hwnd", QVariant::fromValue(qulonglong(reinterpret_cast<uintptr_t>(hw))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        Wnd* w = wnd(h);
        if (!w || w->pixels.empty()) return;
        QPainter p(this);
        // The image wraps the client buffer without copying it, with rows of bw * 4 bytes, so it
        // must not outlive this paint. It is drawn below the menu bar because the buffer covers
        // the client area only.
        QImage img(reinterpret_cast<const uchar*>(w->pixels.data()), w->bw, w->bh, w->bw * 4,
                   QImage::Format_RGB32);
        p.drawImage(0, w->bar_h, img);
    }

    bool event(QEvent* e) override {
        Wnd* w = wnd(h);
        // The widget can outlive its window until garbage collection; events that arrive in that
        // time get the toolkit's default treatment. For a live window the depth count is raised,
        // so a handler that destroys the window does not delete this widget in the middle of its
        // own event.
        if (!w) return QWidget::event(e);
        ++st().toolkit_depth;
        bool done = handle(w, e);
        --st().toolkit_depth;
        return done || QWidget::event(e);
    }

private:
    static DWORD mods_of(Qt::KeyboardModifiers m) {
        DWORD r = 0;
        if (m & Qt::ShiftModifier) r |= MK_SHIFT;
        if (m & Qt::ControlModifier) r |= MK_CONTROL;
        if (m & Qt::AltModifier) r |= WIN_INJECT_ALT;
        return r;
    }
    static DWORD held_of(Qt::MouseButtons b) {
        DWORD r = 0;
        if (b & Qt::LeftButton) r |= MK_LBUTTON;
        if (b & Qt::RightButton) r |= MK_RBUTTON;
        if (b & Qt::MiddleButton) r |= MK_MBUTTON;
        return r;
    }
    static int vk_of_button(Qt::MouseButton b) {
        return b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON
               : b == Qt::MiddleButton ? VK_MBUTTON : 0;
    }

    // Returning true ends the event here, while false lets QWidget process it as well. Geometry,
    // activation and focus events return false because the toolkit has work of its own to do for
    // them.
    bool handle(Wnd* w, QEvent* e) {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            e->accept();   // every key reaches the window procedure, menus included
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* k = static_cast<QKeyEvent*>(e);
            int vk = qt_key_to_vk(k->key(), (k->modifiers() & Qt::KeypadModifier) != 0);
            // Keys without a virtual-key code are swallowed, so they reach neither the program nor
            // the toolkit's defaults.
            if (vk == 0) return true;
            std::string t = to_1252(k->text());
            // Only the first byte of the text is passed on, and -1 stands for a key that produces
            // no text. The unsigned cast keeps characters from 0x80 up from being negative and
            // confused with that mark.
            int ch = t.empty() ? -1 : static_cast<unsigned char>(t[0]);
            on_key_event(w, vk, e->type() == QEvent::KeyPress, k->isAutoRepeat(),
                         mods_of(k->modifiers()), ch);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            // Kind 0 is a move, 1 a press and 2 a release; the toolkit's double click is reported
            // as an ordinary press. The position is then shifted by the bar height into client
            // coordinates, so a point on the menu bar has a negative y.
            int kind = e->type() == QEvent::MouseMove ? 0 : e->type() == QEvent::MouseButtonRelease ? 2 : 1;
            QPoint local = m->position().toPoint() - QPoint(0, w->bar_h);
            on_mouse_event(w, kind, local, m->globalPosition().toPoint(), vk_of_button(m->button()),
                           held_of(m->buttons()), mods_of(m->modifiers()));
            return true;
        }
        case QEvent::Wheel:
            return true;
        case QEvent::Resize:
        case QEvent::Move:
            if (!is_child(w)) {
                // The right edge is left + width because QRect::right() is one less than that. The
                // comparison with the stored rectangle breaks a loop: SetWindowPos stores the
                // rectangle before it moves the widget, so the event caused by that move finds no
                // difference and sends nothing.
                QRect g = geometry();
                RECT r{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
                if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right ||
                    r.bottom != w->rect.bottom)
                    SetWindowPos(h, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                 SWP_NOZORDER | SWP_NOACTIVATE);
            }
            return false;
        case QEvent::WindowStateChange:
            if (!is_child(w)) {
                // Handles state changes made by the user or the desktop. ShowWindow sets both
                // flags before it calls the toolkit, so the event it causes finds them equal and
                // WM_SIZE is not sent twice.
                bool mini = isMinimized(), maxi = isMaximized();
                if (mini != w->minimized || maxi != w->maximized) {
                    w->minimized = mini;
                    w->maximized = maxi;
                    SendMessage(h, WM_SIZE, mini ? SIZE_MINIMIZED : maxi ? SIZE_MAXIMIZED : SIZE_RESTORED,
                                MAKELPARAM(WORD(client_w(w)), WORD(client_h(w))));
                }
            }
            return false;
        case QEvent::Close:
            // The toolkit must not close the window itself. SC_CLOSE goes to the window procedure,
            // whose default path turns it into WM_CLOSE and then DestroyWindow, so the program can
            // still ask the user or refuse.
            e->ignore();
            SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            return true;
        case QEvent::WindowActivate:
            // The test stops an echo: SetActiveWindow records the new window before it asks the
            // toolkit to activate it, so the event that follows does nothing. The focus case below
            // works the same way.
            if (!is_child(w) && st().active != h) SetActiveWindow(h);
            return false;
        case QEvent::FocusIn:
            if (st().focus != h) SetFocus(h);
            return false;
        default:
            return false;
        }
    }
};

// Icons registered by name; an HICON is the address of its QIcon.
std::map<std::string, std::unique_ptr<QIcon>>& named_icons() {
    static std::map<std::string, std::unique_ptr<QIcon>> m;
    return m;
}

// Only child windows get a toolkit parent. An owned top-level window has none, so its life depends
// on DestroyWindow, which destroys owned windows explicitly. The flag order matters:
// WS_EX_TOOLWINDOW replaces the frameless flags of a popup, while WS_EX_TOPMOST is added to
// whatever was chosen.
QWidget* make_window_widget(Wnd* w) {
    QWidget* parent = nullptr;
    Qt::WindowFlags f = Qt::Widget;
    if (is_child(w)) {
        if (Wnd* p = wnd(w->parent)) parent = p->widget;
    } else {
        f = Qt::Window;
        if (w->style & WS_POPUP) f = Qt::Tool | Qt::FramelessWindowHint;
        if (w->ex_style & WS_EX_TOOLWINDOW) f = Qt::Tool;
        if (w->ex_style & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    }
    auto* q = new QmwWidget(w->h, parent, f);
    if (!is_child(w)) q->setWindowTitle(from_1252(w->text));
    if (!is_child(w) && w->cls && w->cls->wc.hIcon) q->setWindowIcon(*reinterpret_cast<QIcon*>(w->cls->wc.hIcon));
    return q;
}

static void send_size_move(Wnd* w) {
    HWND h = w->h;
    WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
    SendMessage(h, WM_SIZE, kind, MAKELPARAM(WORD(client_w(w)), WORD(client_h(w))));
    // The WM_SIZE handler may have destroyed the window, so it is looked up again before its
    // position is read. Coordinates are packed as 16-bit words; -5 travels as 0xFFFB and
    // GET_X_LPARAM turns it back into -5.
    if ((w = wnd(h)) == nullptr) return;
    POINT o{w->rect.left, w->rect.top + w->bar_h};
    SendMessage(h, WM_MOVE, 0, MAKELPARAM(WORD(o.x), WORD(o.y)));
}

}  // namespace winx

using namespace winx;

// ---- classes ----

ATOM RegisterClass(const WNDCLASS* wc) {
    // Answers 0 when the name or procedure is missing and when the name is taken in any letter
    // case. An existing class is left as it was.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    ensure_app();
    std::string key = lower(wc->lpszClassName);
    if (st().classes.count(key)) return 0;
    auto c = std::make_unique<WinClass>();
    c->name = wc->lpszClassName;
    c->wc = *wc;
    // The caller's strings need not outlive this call, so the name and menu name are kept as
    // copies and the borrowed pointers are cleared. GetClassInfo fills them in again from the
    // copies.
    c->wc.lpszClassName = nullptr;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menu_name = wc->lpszMenuName;
    c->wc.lpszMenuName = nullptr;
    c->cls_extra.resize(size_t(std::max(0, wc->cbClsExtra)));
    st().classes[key] = std::move(c);
    static ATOM next = 0xC000;
    return next++;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE) {
    return st().classes.erase(lower(name)) ? TRUE : FALSE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS* out) {
    ensure_app();
    auto it = st().classes.find(lower(name));
    if (it == st().classes.end()) return FALSE;
    if (out) {
        *out = it->second->wc;
        // These pointers lead into the class record and are valid only as long as the class stays
        // registered.
        out->lpszClassName = it->second->name.c_str();
        out->lpszMenuName = it->second->menu_name.empty() ? nullptr : it->second->menu_name.c_str();
    }
    return TRUE;
}

// ---- creation and destruction ----

HWND CreateWindowEx(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu_or_id, HINSTANCE inst,
                    void* param) {
    ensure_app();
    auto it = st().classes.find(lower(class_name));
    if (it == st().classes.end()) return nullptr;
    if ((style & WS_CHILD) && !wnd(parent)) return nullptr;
    Wnd* w = new_wnd();
    HWND h = w->h;
    w->cls = it->second.get();
    w->proc = w->cls->wc.lpfnWndProc;
    // Visibility is kept in its own flag, not in the style word. The window starts hidden and
    // becomes visible only through ShowWindow at the end of creation, after WM_CREATE, WM_SIZE and
    // WM_MOVE.
    w->style = style & ~WS_VISIBLE;
    w->ex_style = ex_style;
    w->inst = inst;
    w->text = title ? title : "";
    w->extra.resize(size_t(std::max(0, w->cls->wc.cbWndExtra)));
    w->enabled = !(style & WS_DISABLED);
    control_class(lower(class_name), &w->ctl);
    if (style & WS_CHILD) {
        w->parent = parent;
        w->id = int(reinterpret_cast<intptr_t>(menu_or_id));
        wnd(parent)->children.push_back(h);
    } else {
        // The owner is the top-level window above the given parent, so a dialog opened with a
        // button as its parent is owned by the window that holds the button. Without a usable
        // parent there is no owner.
        Wnd* owner = top_of(wnd(parent));
        w->parent = owner ? owner->h : nullptr;
        // The x value decides for both coordinates and the width for both sizes, so y and height
        // are ignored in that case. Child windows skip this branch and get 0 for each from the two
        // lines further down.
        if (x == CW_USEDEFAULT) x = 40, y = 40;
        if (width == CW_USEDEFAULT) width = 640, height = 480;
    }
    if (x == CW_USEDEFAULT) x = 0, y = 0;
    if (width == CW_USEDEFAULT) width = 0, height = 0;
    w->rect = RECT{x, y, x + width, y + height};
    w->widget = w->ctl != Ctl::none ? make_control_widget(w, wnd(parent) ? wnd(parent)->widget : nullptr)
                                    : make_window_widget(w);
    if (!w->enabled) w->widget->setEnabled(false);
    if (!(style & WS_CHILD)) {
        HMENU m = menu_or_id;
        if (!m && !w->cls->menu_name.empty()) m = LoadMenu(inst, w->cls->menu_name.c_str());
        if (m) SetMenu(h, m);
    }
    // The menu is attached before this point because placement and buffer size both read the bar
    // height. Both must also be done before WM_CREATE, whose handler may already ask for the
    // client area or draw.
    widget_place(w);
    resize_buffer(w);
    CREATESTRUCT cs{param, inst, menu_or_id, parent, height, width, y, x, LONG(style),
                    title, class_name, ex_style};
    // A result of -1 cancels the creation. The record pointer is not used again until it has been
    // looked up, because the handler may have destroyed the window itself; the caller then gets
    // null instead of a dead handle.
    if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    if (!(w = wnd(h))) return nullptr;
    send_size_move(w);
    if ((style & WS_VISIBLE) && wnd(h)) ShowWindow(h, SW_SHOW);
    return wnd(h) ? h : nullptr;
}

// WM_DESTROY goes from the parent down and WM_NCDESTROY from the children up: for P with child C
// the order is P destroy, C destroy, C ncdestroy, P ncdestroy. The last message calls the
// procedure directly, since SendMessage refuses a window marked as destroying. The child list is
// copied because handlers may change it.
static void destroy_tree(HWND h) {
    Wnd* w = wnd_any(h);
    if (!w || w->destroying) return;
    SendMessage(h, WM_DESTROY, 0, 0);
    w->destroying = true;
    for (HWND c : std::vector<HWND>(w->children)) destroy_tree(c);
    w->proc(h, WM_NCDESTROY, 0, 0);
}

BOOL DestroyWindow(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    auto& s = st();
    // owned windows go first, as the platform does
    std::vector<HWND> owned;
    for (auto& [oh, ow] : s.wnds)
        if (!ow->destroying && !is_child(ow.get()) && ow->parent == h) owned.push_back(oh);
    for (HWND o : owned) DestroyWindow(o);
    if (!(w = wnd(h))) return TRUE;
    if (w->widget) w->widget->hide();
    w->visible = false;
    destroy_tree(h);
    // forget every window of the tree
    std::vector<HWND> tree{h};
    // The list grows while it is walked, which takes in grandchildren and deeper levels. It goes
    // by index because the insertion may move the vector's memory.
    for (size_t i = 0; i < tree.size(); ++i)
        if (Wnd* t = wnd_any(tree[i])) tree.insert(tree.end(), t->children.begin(), t->children.end());
    for (HWND t : tree) {
        // Nothing may refer to the tree once it is gone. Capture, focus and activation are cleared
        // without messages, and timers and queued messages are removed so that none is delivered
        // to a dead handle.
        if (s.capture == t) s.capture = nullptr;
        if (s.focus == t) s.focus = nullptr;
        if (s.active == t) s.active = nullptr;
        caret_window_gone(t);
        std::erase_if(s.timers, [t](const Timer& tm) { return tm.hwnd == t; });
        std::erase_if(s.queue, [t](const QEntry& e) { return e.m.hwnd == t; });
    }
    if (Wnd* p = wnd_any(w->parent); p && is_child(w)) std::erase(p->children, h);
    if (w->bar) menu_bar_detach(w);
    // Only the top widget is queued; widgets parented to it are deleted by the toolkit together
    // with it.
    schedule_widget_delete(w->widget);
    for (HWND t : tree) {
        auto it = s.wnds.find(t);
        if (it == s.wnds.end()) continue;
        // Records are moved and not freed, because callers further up the stack, and the
        // activation step just below, still use their Wnd pointers. collect_garbage frees them
        // later.
        s.graveyard.push_back(std::move(it->second));
        s.wnds.erase(it);
    }
    // activation passes to the owner, if it is still there
    if (!s.active)
        if (Wnd* o = wnd(w->parent); o && !is_child(w) && o->visible) SetActiveWindow(o->h);
    return TRUE;
}

BOOL IsWindow(HWND h) { return wnd(h) ? TRUE : FALSE; }

// ---- visibility and geometry ----

BOOL ShowWindow(HWND h, int cmd) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    BOOL was = w->visible;
    if (cmd == SW_HIDE) {
        if (!was) return FALSE;
        w->visible = false;
        SendMessage(h, WM_SHOWWINDOW, FALSE, 0);
        if ((w = wnd(h)) && w->widget) w->widget->hide();
        if (st().active == h) st().active = nullptr;
        return TRUE;
    }
    bool activate = !is_child(w) && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWNA &&
                    cmd != SW_SHOWMINNOACTIVE;
    bool mini = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
    bool maxi = cmd == SW_MAXIMIZE;
    // Applies to a top-level window that is already visible. One that is still hidden gets its
    // minimised or maximised form from the show calls further down, which read the same two flags.
    bool state_change = was && !is_child(w) && (mini != w->minimized || maxi != w->maximized || cmd == SW_RESTORE);
    w->minimized = mini;
    w->maximized = maxi;
    if (state_change && w->widget) {
        if (mini) w->widget->showMinimized();
        else if (maxi) w->widget->showMaximized();
        else w->widget->showNormal();
        SendMessage(h, WM_SIZE, mini ? SIZE_MINIMIZED : maxi ? SIZE_MAXIMIZED : SIZE_RESTORED,
                    MAKELPARAM(WORD(client_w(w)), WORD(client_h(w))));
        if (!(w = wnd(h))) return was;
    }
    if (!was) {
        w->visible = true;
        SendMessage(h, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = wnd(h))) return was;
        if (w->widget) {
            // Set on every show, in both directions, because the attribute would otherwise keep
            // its value from an earlier call. It has to precede the show call to have an effect.
            w->widget->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
            if (w->minimized && !is_child(w)) w->widget->showMinimized();
            else if (w->maximized && !is_child(w)) w->widget->showMaximized();
            else w->widget->show();
        }
        InvalidateRect(h, nullptr, TRUE);
    }
    if (activate && wnd(h)) SetActiveWindow(h);
    return was;
}

BOOL IsWindowVisible(HWND h) {
    // A window counts as visible only when each ancestor up to its top-level window is visible
    // too; an owner is not considered. The last line covers an unknown handle, for which the loop
    // does not run at all.
    for (Wnd* w = wnd(h); w; w = is_child(w) ? wnd(w->parent) : nullptr)
        if (!w->visible) return FALSE;
    return wnd(h) ? TRUE : FALSE;
}
BOOL IsIconic(HWND h) { Wnd* w = wnd(h); return w && w->minimized; }
BOOL IsZoomed(HWND h) { Wnd* w = wnd(h); return w && w->maximized; }

BOOL SetWindowPos(HWND h, HWND after, int x, int y, int cx, int cy, UINT flags) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    RECT old = w->rect;
    RECT r = old;
    if (!(flags & SWP_NOMOVE)) {
        // The far edges move before left and top are overwritten, so the size is kept. With left
        // 10, right 110 and x = 30, right becomes 130 and then left becomes 30.
        r.right += x - r.left;
        r.bottom += y - r.top;
        r.left = x;
        r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
        r.right = r.left + std::max(0, cx);
        r.bottom = r.top + std::max(0, cy);
    }
    // Stored before the widget is moved, so that the toolkit's resulting Move and Resize events
    // match the rectangle and do not call back into this function.
    w->rect = r;
    widget_place(w);
    // Only HWND_BOTTOM is told apart; any other value of `after` raises the window. Top-level
    // windows are left alone on the offscreen platform, which cannot raise them.
    if (!(flags & SWP_NOZORDER) && w->widget && (is_child(w) || !offscreen())) {
        if (after == HWND_BOTTOM) w->widget->lower();
        else w->widget->raise();
    }
    bool sized = r.right - r.left != old.right - old.left || r.bottom - r.top != old.bottom - old.top;
    bool moved = r.left != old.left || r.top != old.top;
    if (sized) {
        resize_buffer(w);
        if (!(flags & SWP_NOREDRAW)) InvalidateRect(h, nullptr, TRUE);
        // A maximised window that the toolkit sizes is still maximised.
        const WPARAM kind = w->minimized ? SIZE_MINIMIZED : w->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(h, WM_SIZE, kind, MAKELPARAM(WORD(client_w(w)), WORD(client_h(w))));
    }
    // Looked up again because the WM_SIZE handler may have destroyed the window or moved it; the
    // message carries the position that holds now.
    if (moved && (w = wnd(h)))
        SendMessage(h, WM_MOVE, 0, MAKELPARAM(WORD(w->rect.left), WORD(w->rect.top + w->bar_h)));
    if (flags & SWP_SHOWWINDOW) ShowWindow(h, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(h, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(h, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL GetWindowRect(HWND h, RECT* out) {
    Wnd* w = wnd(h);
    if (!w || !out) return FALSE;
    QPoint o = is_child(w) ? client_origin(wnd(w->parent)) : QPoint(0, 0);
    *out = RECT{w->rect.left + o.x(), w->rect.top + o.y(), w->rect.right + o.x(), w->rect.bottom + o.y()};
    return TRUE;
}

BOOL GetClientRect(HWND h, RECT* out) {
    Wnd* w = wnd(h);
    if (!w || !out) return FALSE;
    *out = RECT{0, 0, client_w(w), client_h(w)};
    return TRUE;
}

BOOL ClientToScreen(HWND h, POINT* pt) {
    Wnd* w = wnd(h);
    if (!w || !pt) return FALSE;
    QPoint o = client_origin(w);
    pt->x += o.x();
    pt->y += o.y();
    return TRUE;
}

BOOL ScreenToClient(HWND h, POINT* pt) {
    Wnd* w = wnd(h);
    if (!w || !pt) return FALSE;
    QPoint o = client_origin(w);
    pt->x -= o.x();
    pt->y -= o.y();
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
    // A null or unknown handle counts as the screen, with origin (0,0). From a client origin of
    // (50,64) to one of (40,59) each point moves by (10,5), and the result packs this as
    // 0x0005000A, with x in the low word.
    QPoint a = wnd(from) ? client_origin(wnd(from)) : QPoint();
    QPoint b = wnd(to) ? client_origin(wnd(to)) : QPoint();
    int dx = a.x() - b.x(), dy = a.y() - b.y();
    for (UINT i = 0; i < count; ++i) pts[i].x += dx, pts[i].y += dy;
    return MAKELONG(WORD(dx), WORD(dy));
}

static bool contains_screen(Wnd* w, POINT p) {
    RECT r;
    GetWindowRect(w->h, &r);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

static HWND deepest_child_at(Wnd* w, POINT p) {
    // Where visible siblings overlap, the one earliest in the child list wins. The search then
    // continues inside it and returns the window itself when no child contains the point.
    for (HWND c : w->children) {
        Wnd* cw = wnd(c);
        if (cw && cw->visible && contains_screen(cw, p)) return deepest_child_at(cw, p);
    }
    return w->h;
}

HWND WindowFromPoint(POINT p) {
    // top-level windows made later lie above earlier ones
    for (auto it = st().wnds.rbegin(); it != st().wnds.rend(); ++it) {
        Wnd* w = it->second.get();
        if (!w->destroying && !is_child(w) && w->visible && contains_screen(w, p))
            return deepest_child_at(w, p);
    }
    return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT p) {
    Wnd* w = wnd(parent);
    if (!w) return nullptr;
    // The point is in client coordinates and only direct children are tested, hidden ones
    // included. Outside the client area the answer is null; inside it but on no child, it is the
    // parent.
    if (p.x < 0 || p.y < 0 || p.x >= client_w(w) || p.y >= client_h(w)) return nullptr;
    for (HWND c : w->children) {
        Wnd* cw = wnd(c);
        if (cw && p.x >= cw->rect.left && p.x < cw->rect.right && p.y >= cw->rect.top &&
            p.y < cw->rect.bottom)
            return c;
    }
    return parent;
}

// ---- relations ----

HWND GetParent(HWND h) {
    Wnd* w = wnd(h);
    // One field serves two relations: the parent of a child window and the owner of a top-level
    // one.
    return w ? w->parent : nullptr;
}

HWND SetParent(HWND h, HWND parent) {
    Wnd* w = wnd(h);
    Wnd* p = wnd(parent);
    // Works for child windows only; a refusal returns null and changes nothing. The child goes to
    // the end of the new parent's list, which also makes it the last sibling for GetWindow.
    if (!w || !is_child(w) || !p) return nullptr;
    HWND old = w->parent;
    if (Wnd* o = wnd(old)) std::erase(o->children, h);
    p->children.push_back(h);
    w->parent = parent;
    if (w->widget) {
        w->widget->setParent(p->widget);
        widget_place(w);
        // The toolkit hides a widget when its parent changes, so a visible window has to be shown
        // again.
        if (w->visible) w->widget->show();
    }
    return old;
}

static std::vector<HWND> siblings_of(Wnd* w) {
    if (is_child(w)) return wnd(w->parent) ? wnd(w->parent)->children : std::vector<HWND>{};
    std::vector<HWND> r;
    for (auto& [h, o] : st().wnds)
        if (!o->destroying && !is_child(o.get())) r.push_back(h);
    return r;
}

HWND GetWindow(HWND h, UINT cmd) {
    Wnd* w = wnd(h);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER) return is_child(w) ? nullptr : w->parent;
    std::vector<HWND> sib = siblings_of(w);
    auto it = std::find(sib.begin(), sib.end(), h);
    if (it == sib.end() || sib.empty()) return nullptr;
    switch (cmd) {
    case GW_HWNDFIRST: return sib.front();
    case GW_HWNDLAST: return sib.back();
    case GW_HWNDNEXT: return it + 1 == sib.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == sib.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetDesktopWindow() { return nullptr; }

BOOL IsChild(HWND parent, HWND h) {
    // Finds ancestors at any depth but stops at the top-level window, so an owned window is not a
    // child of its owner. A window is not its own child either.
    for (Wnd* w = wnd(h); w && is_child(w); w = wnd(w->parent))
        if (w->parent == parent) return TRUE;
    return FALSE;
}

int GetClassName(HWND h, LPSTR buf, int size) {
    Wnd* w = wnd(h);
    if (!w || !buf || size <= 0) return 0;
    // Leaves room for the ending zero: with a buffer of 5, "LISTBOX" is cut to "LIST" and 4 is
    // returned.
    int n = std::min(int(w->cls->name.size()), size - 1);
    memcpy(buf, w->cls->name.data(), size_t(n));
    buf[n] = 0;
    return n;
}

int GetDlgCtrlID(HWND h) {
    Wnd* w = wnd(h);
    return w && is_child(w) ? w->id : 0;
}

// ---- window longs ----

LONG_PTR GetWindowLongPtr(HWND h, int index) {
    Wnd* w = wnd(h);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return LONG_PTR(LONG(w->style | (w->visible ? WS_VISIBLE : 0) | (w->enabled ? 0 : WS_DISABLED)));
    case GWL_EXSTYLE: return LONG(w->ex_style);
    case GWL_ID: return w->id;
    case GWL_USERDATA: return w->userdata;
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->inst);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    default:
        // Reads a full pointer-sized value where one fits and falls back to 32 bits. On a 64-bit
        // build, 24 extra bytes give full values at 0, 8 and 16, but only a LONG at 20. memcpy is
        // used because the offset need not be aligned; an index beyond the bytes reads as 0.
        if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            memcpy(&v, &w->extra[size_t(index)], sizeof v);
            return v;
        }
        if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v;
            memcpy(&v, &w->extra[size_t(index)], sizeof v);
            return v;
        }
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND h, int index, LONG_PTR value) {
    Wnd* w = wnd(h);
    if (!w) return 0;
    LONG_PTR old = GetWindowLongPtr(h, index);
    switch (index) {
    case GWL_STYLE:
        // Visibility and the enabled state cannot be changed through the style word. They have
        // flags of their own, set by ShowWindow and EnableWindow, so both bits are dropped here.
        w->style = DWORD(value) & ~(WS_VISIBLE | WS_DISABLED);
        break;
    case GWL_EXSTYLE: w->ex_style = DWORD(value); break;
    case GWL_ID: w->id = int(value); break;
    case GWL_USERDATA: w->userdata = value; break;
    // Subclassing: the former procedure is returned as the old value, so the new one can pass
    // messages on through CallWindowProc.
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    default:
        if (index >= 0 && size_t(index) + sizeof(LONG_PTR) <= w->extra.size())
            memcpy(&w->extra[size_t(index)], &value, sizeof value);
        else if (index >= 0 && size_t(index) + sizeof(LONG) <= w->extra.size()) {
            LONG v = LONG(value);
            memcpy(&w->extra[size_t(index)], &v, sizeof v);
        }
    }
    return old;
}

LONG GetWindowLong(HWND h, int index) { return LONG(GetWindowLongPtr(h, index)); }
LONG SetWindowLong(HWND h, int index, LONG value) { return LONG(SetWindowLongPtr(h, index, value)); }

// ---- text ----

BOOL SetWindowText(HWND h, LPCSTR text) {
    return SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND h, LPSTR buf, int size) {
    if (!buf || size <= 0) return 0;
    // Leaves a valid empty string for the caller even when the window does not exist and
    // SendMessage returns 0 without touching the buffer.
    buf[0] = 0;
    return int(SendMessage(h, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buf)));
}

int GetWindowTextLength(HWND h) { return int(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)); }

// ---- enable, focus, activation ----

BOOL EnableWindow(HWND h, BOOL enable) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    BOOL was_disabled = !w->enabled;
    // Returns whether the window was disabled before, and sends no message when nothing changes.
    if (bool(enable) == w->enabled) return was_disabled;
    w->enabled = enable != 0;
    if (w->widget) w->widget->setEnabled(w->enabled);
    // A disabled window must not keep the keyboard, so focus on it or on anything inside it is
    // given up before WM_ENABLE is sent.
    if (!w->enabled && (st().focus == h || IsChild(h, st().focus))) SetFocus(nullptr);
    SendMessage(h, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return was_disabled;
}

BOOL IsWindowEnabled(HWND h) {
    Wnd* w = wnd(h);
    return w && w->enabled ? TRUE : FALSE;
}

HWND SetFocus(HWND h) {
    auto& s = st();
    HWND old = s.focus;
    if (h && !wnd(h)) return nullptr;
    if (h == old) return old;
    if (h) {
        // The top-level window is activated first. Its default WM_ACTIVATE handling may set a
        // focus of its own, so this must happen before the focus is recorded; if the handlers
        // already focused `h`, there is nothing left to do.
        Wnd* top = top_of(wnd(h));
        if (top && s.active != top->h) SetActiveWindow(top->h);
        if (s.focus == h) return old;
    }
    // Recorded before the messages, so GetFocus gives the new window inside the WM_KILLFOCUS
    // handler. That handler may move the focus elsewhere, in which case the check below skips
    // WM_SETFOCUS for this window.
    s.focus = h;
    if (old && wnd(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
    if (h && wnd(h) && s.focus == h) {
        SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        if (Wnd* w = wnd(h); w && w->widget) {
            ++s.toolkit_depth;
            w->widget->setFocus(Qt::OtherFocusReason);
            --s.toolkit_depth;
        }
    }
    return old;
}

HWND GetFocus() { return st().focus; }

HWND SetActiveWindow(HWND h) {
    auto& s = st();
    // A child handle activates its top-level window. An unknown handle, or one that is already
    // active, changes nothing and returns the current active window.
    Wnd* w = top_of(wnd(h));
    HWND old = s.active;
    if (!w || w->h == old) return old;
    h = w->h;
    s.active = h;
    if (old && wnd(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(h));
    // The WM_ACTIVATE handler of the window losing activation may have activated another one or
    // destroyed this one. The rest is then out of date and is skipped.
    if (s.active != h || !wnd(h)) return old;
    SendMessage(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    if ((w = wnd(h)) && w->widget && w->widget->isVisible() && !offscreen()) {
        ++s.toolkit_depth;
        w->widget->activateWindow();
        w->widget->raise();
        --s.toolkit_depth;
    }
    return old;
}

HWND GetActiveWindow() { return st().active; }
BOOL SetForegroundWindow(HWND h) { return SetActiveWindow(h) || wnd(h) ? TRUE : FALSE; }
HWND GetForegroundWindow() { return st().active; }
BOOL BringWindowToTop(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return FALSE;
    if (w->widget && (is_child(w) || !offscreen())) w->widget->raise();
    return TRUE;
}

// ---- procedures ----

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    return proc ? proc(h, msg, wp, lp) : 0;
}

// Calls the procedure directly, bypassing the queue, and gives 0 for a window that is unknown or
// being destroyed. The record is not touched after the call, because the procedure may have
// destroyed the window.
LRESULT SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = wnd(h);
    if (!w || !w->proc) return 0;
    ++g_send_depth;
    LRESULT r = w->proc(h, msg, wp, lp);
    --g_send_depth;
    return r;
}

LRESULT DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = wnd(h);
    if (!w) return 0;
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT:
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        if (!is_child(w) && w->widget) w->widget->setWindowTitle(from_1252(w->text));
        return TRUE;
    case WM_GETTEXT: {
        if (wp == 0 || !lp) return 0;
        auto* buf = reinterpret_cast<char*>(lp);
        // Copies at most wp - 1 bytes, so the ending zero fits, and returns the length without it.
        size_t n = std::min(w->text.size(), size_t(wp) - 1);
        memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_SYSCHAR:
        // Bit 29 of lParam tells that Alt was held. Such a character is sent on as SC_KEYMENU to
        // look for a menu with that letter; Alt+Space and characters without Alt end in a beep.
        if ((lp & (1 << 29)) && wp != ' ') {
            SendMessage(h, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wp));
            return 0;
        }
        MessageBeep(0);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are reserved by the platform and have to be masked
        // off before comparing.
        if ((wp & 0xFFF0) == SC_CLOSE) return SendMessage(h, WM_CLOSE, 0, 0);
        if ((wp & 0xFFF0) == SC_KEYMENU) {
            if (Wnd* top = top_of(w)) menu_key_activate(top->h, int(lp));
        }
        return 0;
    case WM_SETCURSOR:
        // The parent is asked first, through its own chain of parents, and a nonzero answer ends
        // the matter. The window is then looked up again because a parent's handler may have
        // destroyed it.
        if (is_child(w) && SendMessage(w->parent, WM_SETCURSOR, wp, lp)) return TRUE;
        if ((w = wnd(h)) && LOWORD(uintptr_t(lp)) == HTCLIENT && w->cls->wc.hCursor) {
            SetCursor(w->cls->wc.hCursor);
            return TRUE;
        }
        return FALSE;
    case WM_ACTIVATE:
        // Focus moves to the activated window unless it is already there or on one of its
        // children, so a control that has been given the focus keeps it. SetFocus finds this
        // window already active and does not activate it again.
        if (LOWORD(wp) != WA_INACTIVE && st().focus != h && !IsChild(h, st().focus)) SetFocus(h);
        return 0;
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ERASEBKGND: return erase_background(h, reinterpret_cast<HDC>(wp));
    default: return 0;
    }
}

int GetSystemMetrics(int index) {
    ensure_app();
    QRect g = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    switch (index) {
    case SM_CXSCREEN: return g.width();
    case SM_CYSCREEN: return g.height();
    case SM_CXVSCROLL: case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CYMENU: return 19;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    default: return 0;
    }
}

void win_reset() {
    auto& s = st();
    // Starts from the table's first entry each time, because DestroyWindow can remove many entries
    // at once. The climb to the topmost parent takes down a whole tree together.
    while (!s.wnds.empty()) {
        auto it = s.wnds.begin();
        HWND h = it->first;
        Wnd* w = it->second.get();
        while (w && is_child(w) && wnd(w->parent)) w = wnd(w->parent), h = w->h;
        // DestroyWindow refuses a window that is already being destroyed; removing its entry here
        // guarantees that the loop ends.
        if (!DestroyWindow(h)) s.wnds.erase(h);
    }
    reset_menus();
    reset_dialogs();
    reset_input();
    // The cast assigns just the SessionState base part of the state, so members declared in State
    // itself keep their values.
    static_cast<SessionState&>(s) = SessionState{};
    s.focus = s.active = nullptr;
    int saved = s.toolkit_depth;
    // Set to zero for a moment so that the garbage is freed even when the reset is called from
    // within a toolkit event. A SendMessage in progress still holds it back.
    s.toolkit_depth = 0;
    collect_garbage();
    s.toolkit_depth = saved;
    win_set_clock(nullptr);
    ensure_app();
}

void win_register_icon(LPCSTR name, const uint32_t* pixels, int width, int height) {
    if (!name || !pixels || width <= 0 || height <= 0) return;
    ensure_app();
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(width) + size_t(x)]);
    // Pixels are read row by row from the top and made opaque. Registering a name again destroys
    // its former QIcon, so an HICON obtained earlier is valid only until then.
    named_icons()[winx::lower(name)] = std::make_unique<QIcon>(QPixmap::fromImage(image));
}

HICON LoadIcon(HINSTANCE, LPCSTR name) {
    // Numeric resource names are not supported and give null. The handle points to an icon the map
    // owns, so callers must not free it.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = named_icons().find(winx::lower(name));
    return it == named_icons().end() ? nullptr : reinterpret_cast<HICON>(it->second.get());
}
