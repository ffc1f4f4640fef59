// Menus of the platform layer: the menu model (items, flags, popups) and its calls, menu
// resources as data, the bar shown through the toolkit, and the menu loop that tracks a popup
// on the message queue (mnemonic letters, arrows, WM_MENUCHAR, WM_INITMENUPOPUP, WM_MENUSELECT).
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_internal.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidgetAction>
#include <algorithm>
#include <cstring>
#include <set>

namespace winx {

namespace {

// An item is a command, a separator or a popup. A non-null sub marks a popup, which has no command
// id of its own, so id stays 0 for it.
struct MenuItem {
    UINT flags = 0;   // MF_ state and kind bits, without MF_POPUP
    UINT id = 0;
    std::string text;
    HMENU sub = nullptr;
    ULONG_PTR data = 0;   // owner-drawn item data
    UINT mw = 0, mh = 0;  // owner-drawn size from WM_MEASUREITEM
};

struct MenuObj {
    std::vector<MenuItem> items;
    bool popup = true;
};

// Holds the menus that exist now, popups included. A handle is the object's address, and
// membership here is what tells a valid handle from a stale or foreign one.
std::set<MenuObj*>& live() {
    static std::set<MenuObj*> s;
    return s;
}

// Menu templates by lower-case name, so that LoadMenu finds them whatever the case of the name it
// is given.
std::map<std::string, std::vector<MenuTemplateItem>>& resources() {
    static std::map<std::string, std::vector<MenuTemplateItem>> m;
    return m;
}
// Owns the copied strings that the stored templates point to. Each string sits behind its own
// pointer, so c_str() stays valid when this vector grows.
std::vector<std::unique_ptr<std::string>>& resource_texts() {
    static std::vector<std::unique_ptr<std::string>> v;
    return v;
}

// The address is compared with the live set before it is dereferenced, so null or a destroyed menu
// gives null here. The exported calls rely on this for their argument checks.
MenuObj* obj(HMENU m) {
    auto* o = reinterpret_cast<MenuObj*>(m);
    return live().count(o) ? o : nullptr;
}

HMENU make(bool popup) {
    auto* o = new MenuObj;
    o->popup = popup;
    live().insert(o);
    return reinterpret_cast<HMENU>(o);
}

// Finds an item by position or by command id (searching popups too, as the platform does).
bool find(HMENU m, UINT item, UINT flags, MenuObj** out, size_t* pos) {
    // By position looks at this menu alone. By command goes depth first and the first match wins,
    // so out may be a popup several levels below m. Popups and separators do not match by id; a
    // popup can be reached by position only. On failure out and pos are left unset.
    MenuObj* o = obj(m);
    if (!o) return false;
    if (flags & MF_BYPOSITION) {
        if (item >= o->items.size()) return false;
        *out = o;
        *pos = item;
        return true;
    }
    for (size_t i = 0; i < o->items.size(); ++i) {
        MenuItem& it = o->items[i];
        if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) {
            *out = o;
            *pos = i;
            return true;
        }
        if (it.sub && find(it.sub, item, flags, out, pos)) return true;
    }
    return false;
}

// The third and fourth arguments change meaning with the flags. With MF_POPUP the item value is a
// menu handle, otherwise a command id. With MF_OWNERDRAW the text pointer is the owner's item data
// and is not read as a string, nor is it with MF_BITMAP. Plain text is copied, so the caller's
// buffer need not outlive the call.
MenuItem make_item(UINT flags, UINT_PTR item, LPCSTR text) {
    MenuItem it;
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_OWNERDRAW |
                        MF_MENUBARBREAK | MF_MENUBREAK | MF_BITMAP | MF_HELP);
    if (flags & MF_POPUP) it.sub = reinterpret_cast<HMENU>(item);
    else it.id = UINT(item);
    if (flags & MF_OWNERDRAW) it.data = reinterpret_cast<ULONG_PTR>(text);
    else if (!(flags & (MF_SEPARATOR | MF_BITMAP)) && text) it.text = text;
    return it;
}

// A menu owns its popups: they are destroyed with it, depth first. A popup that has already been
// destroyed is skipped by the live check.
void destroy(HMENU m) {
    MenuObj* o = obj(m);
    if (!o) return;
    for (auto& it : o->items)
        if (it.sub) destroy(it.sub);
    live().erase(o);
    delete o;
}

// The mnemonic letter of an item: the character after the first single '&', else the first
// character; none for separators and items without text.
int mnemonic(const MenuItem& it) {
    // Text of owner-drawn items is not stored, so they have no letter and the owner must answer
    // WM_MENUCHAR for them.
    if (it.sub == nullptr && (it.flags & (MF_SEPARATOR | MF_OWNERDRAW))) return -1;
    const std::string& t = it.text;
    // "E&xit" gives 'x'. In "R&&D &Plot" the doubled '&' is a literal one and is stepped over, so
    // the result is 'p'. "Save && Exit" has no single '&' and falls through to its first
    // character, 's'. An '&' at the very end marks nothing.
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i] != '&') continue;
        if (t[i + 1] == '&') {
            ++i;
            continue;
        }
        return tolower(static_cast<unsigned char>(t[i + 1]));
    }
    return t.empty() ? -1 : tolower(static_cast<unsigned char>(t[0]));
}

// Reads a flat template in which MF_END closes a level. The index is shared by the recursive
// calls, so the parent goes on after the last entry its popup used up. For File (popup), Open,
// Exit with MF_END, Help with MF_END, the inner call takes Open and Exit and returns at index 3,
// and Help then ends the outer level.
void parse_level(HMENU m, const MenuTemplateItem* items, int count, int* i) {
    while (*i < count) {
        const MenuTemplateItem& t = items[(*i)++];
        UINT f = t.flags & ~MF_END;
        if (f & MF_POPUP) {
            HMENU sub = make(true);
            // The popup is filled before it is appended. The flags of t still belong to the
            // popup's own entry, so an MF_END there ends the level that contains the popup, after
            // its contents.
            parse_level(sub, items, count, i);
            AppendMenu(m, f, reinterpret_cast<UINT_PTR>(sub), t.text);
        } else if ((f & MF_SEPARATOR) || (t.id == 0 && !t.text)) {
            AppendMenu(m, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenu(m, f, t.id, t.text);
        }
        if (t.flags & MF_END) return;
    }
}

// ---- the menu loop ----

constexpr UINT kPick = 0x10001;    // private: an item picked with the mouse (wParam id)
// Both private numbers lie above 0xFFFF, beyond the 16-bit range of ordinary window messages, so
// they cannot be mistaken for a program's own.
constexpr UINT kClosed = 0x10002;  // private: the shown popup was dismissed by the toolkit

// One open popup in the chain from the first to the deepest. sel is -1 until an item is selected.
// Only the deepest level has a widget in shown; the levels above it are hidden and have null
// there.
struct Level {
    HMENU m;
    int sel;
    QMenu* shown;
};

// State of one run of the menu loop, living on the stack of the function that starts it. result
// stays 0 when the menu is cancelled, so 0 cannot be told apart from an item whose id is 0.
struct Loop {
    HWND owner = nullptr;
    HMENU bar = nullptr;   // set when the loop runs on the window's bar
    int bar_pos = -1;
    std::vector<Level> levels;
    bool done = false;
    UINT result = 0;
    // Set while the loop hides a popup itself, so that the aboutToHide handler does not take this
    // for a dismissal and queue kClosed.
    bool hiding = false;
};
// The running loop, or null. It also tells the toolkit callbacks whether a pick goes to the loop
// or straight to the owner as WM_COMMAND.
Loop* g_loop = nullptr;
bool g_end_menu = false;

void build_qmenu(QMenu* qm, HMENU m, HWND owner);

// While the loop runs, keys that reach a popup widget are put on the message queue and hidden from
// Qt, so run_loop alone handles navigation. Without a loop the filter lets keys through and Qt's
// own menu handling applies.
class MenuKeyFilter : public QObject {
public:
    HWND owner;
    MenuKeyFilter(HWND o, QObject* parent) : QObject(parent), owner(o) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        if (!g_loop) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        int vk = qt_key_to_vk(k->key(), false);
        // A key with no virtual key code is swallowed too, since Qt would otherwise act on it
        // behind the loop's back.
        if (vk == 0) return true;
        std::string t = to_1252(k->text());
        bool down = e->type() == QEvent::KeyPress;
        // The lParam of a release has bits 31 and 30 set with a repeat count of 1, as in WM_KEYUP.
        // The character goes along with the press only; a release or a key without text passes -1.
        queue_post(g_loop->owner, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), down ? 1 : LPARAM(0xC0000001u), true,
                   down && !t.empty() ? static_cast<unsigned char>(t[0]) : -1, false);
        return true;
    }
};

// WM_MENUSELECT names a command by its id but a popup by its position. A popup at index 2 is
// reported as 2 with MF_POPUP set.
void send_select(HWND owner, HMENU m, int sel) {
    MenuObj* o = obj(m);
    if (!o || sel < 0 || size_t(sel) >= o->items.size()) return;
    const MenuItem& it = o->items[size_t(sel)];
    UINT flags = it.flags | (it.sub ? MF_POPUP : 0) | MF_HILITE;
    UINT id = it.sub ? UINT(sel) : it.id;
    SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(WORD(id), WORD(flags)), reinterpret_cast<LPARAM>(m));
}

// Asks the owner for sizes, which stay 0 if it does not fill them in. This must run before
// build_qmenu, because the item widgets take their fixed size from mw and mh when they are
// created.
void measure_owner_drawn(HWND owner, HMENU m) {
    MenuObj* o = obj(m);
    if (!o) return;
    for (auto& it : o->items) {
        if (!(it.flags & MF_OWNERDRAW)) continue;
        MEASUREITEMSTRUCT mi{ODT_MENU, 0, it.id, 0, 0, it.data};
        SendMessage(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mi));
        it.mw = mi.itemWidth;
        it.mh = mi.itemHeight;
    }
}

// Needs g_loop to be set. The widget is handed over for later deletion instead of being deleted
// here, since this can run while one of its own handlers is still on the stack.
void hide_level(Level& l) {
    if (!l.shown) return;
    g_loop->hiding = true;
    l.shown->hide();
    g_loop->hiding = false;
    schedule_widget_delete(l.shown);
    l.shown = nullptr;
}

QPoint level_origin(Loop& lp) {
    Wnd* w = wnd(lp.owner);
    if (!w || !w->widget) return {};
    if (lp.levels.size() == 1 && lp.bar && w->bar && lp.bar_pos >= 0) {
        QList<QAction*> acts = w->bar->actions();
        if (lp.bar_pos < acts.size())
            return w->bar->mapToGlobal(w->bar->actionGeometry(acts[lp.bar_pos]).bottomLeft());
    }
    // Without a usable bar item the popup goes below the bar, shifted 16 to the right and 8 down
    // for each open level. The new level is already counted, so the second one lands at 32, 16.
    QPoint p = w->widget->mapToGlobal(QPoint(0, w->bar_h));
    return p + QPoint(int(lp.levels.size()) * 16, int(lp.levels.size()) * 8);
}

// Opens m as the new deepest level. g_loop must point to the loop, even before run_loop has
// started. The push may move the levels vector, so callers must not use a Level reference after
// this returns.
void open_level(HMENU m, int pos_in_parent, QPoint at, bool use_at) {
    Loop& lp = *g_loop;
    // Sent before the items are read, so the owner can still grey, check or change them. Its
    // handler may also destroy the menu or finish the loop, hence the test that follows.
    SendMessage(lp.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(m), MAKELPARAM(WORD(pos_in_parent), 0));
    if (!obj(m) || lp.done) return;
    measure_owner_drawn(lp.owner, m);
    if (!lp.levels.empty()) hide_level(lp.levels.back());
    lp.levels.push_back(Level{m, -1, nullptr});
    auto* qm = new QMenu;
    qm->installEventFilter(new MenuKeyFilter(lp.owner, qm));
    build_qmenu(qm, m, lp.owner);
    QObject::connect(qm, &QMenu::aboutToHide, [] {
        // The toolkit closed the popup, for instance on a click elsewhere. The loop is told
        // through the queue rather than ended from inside the signal.
        if (g_loop && !g_loop->hiding) queue_post(g_loop->owner, kClosed, 0, 0, false, -1, false);
    });
    lp.levels.back().shown = qm;
    qm->popup(use_at ? at : level_origin(lp));
    if (st().menu_hook) st().menu_hook(m, lp.owner, st().menu_hook_ctx);
}

void end_loop(UINT id) {
    g_loop->done = true;
    g_loop->result = id;
}

// Selects an item and acts on it: a popup opens as the next level, a command ends the loop with
// its id. Greyed items and separators are still reported as selected but do nothing. An index out
// of range is ignored.
void activate(int index) {
    Loop& lp = *g_loop;
    Level& l = lp.levels.back();
    MenuObj* o = obj(l.m);
    if (!o || index < 0 || size_t(index) >= o->items.size()) return;
    const MenuItem& it = o->items[size_t(index)];
    l.sel = index;
    send_select(lp.owner, l.m, index);
    if (it.flags & (MF_GRAYED | MF_DISABLED)) return;
    if (it.sub) {
        open_level(it.sub, index, {}, false);
        return;
    }
    if (it.flags & MF_SEPARATOR) return;
    end_loop(it.id);
}

// Moves the selection with wrap-around, passing over separators. At most n steps are taken, so a
// menu made of separators alone cannot hang it.
void move_sel(int dir) {
    Level& l = g_loop->levels.back();
    MenuObj* o = obj(l.m);
    if (!o || o->items.empty()) return;
    int n = int(o->items.size());
    int s = l.sel;
    for (int k = 0; k < n; ++k) {
        // With three items and nothing selected, down gives (-1 + 1 + 3) % 3 = 0, the first, and
        // up gives (0 - 1 + 3) % 3 = 2, the last. Adding n keeps the left side from going
        // negative.
        s = ((s < 0 ? (dir > 0 ? -1 : 0) : s) + dir + n) % n;
        if (!(o->items[size_t(s)].flags & MF_SEPARATOR)) break;
    }
    l.sel = s;
    send_select(g_loop->owner, l.m, s);
    if (l.shown) {
        // build_qmenu adds one action per item, separators included, so the item index is also the
        // action index.
        QList<QAction*> acts = l.shown->actions();
        if (s < acts.size()) l.shown->setActiveAction(acts[s]);
    }
}

// Goes to the next bar entry that has a popup, wrapping at both ends: from 0 to the left in a bar
// of four gives (0 - 1 + 4) % 4 = 3. If no other entry has one, the search comes back to the
// current position and the open popup stays.
void switch_bar_popup(int dir) {
    Loop& lp = *g_loop;
    MenuObj* bar = obj(lp.bar);
    if (!bar || bar->items.empty()) return;
    int n = int(bar->items.size());
    int p = lp.bar_pos;
    for (int k = 0; k < n; ++k) {
        p = (p + dir + n) % n;
        if (bar->items[size_t(p)].sub) break;
    }
    if (!bar->items[size_t(p)].sub || p == lp.bar_pos) return;
    hide_level(lp.levels.back());
    // Drops the whole chain, not just the deepest level. Hiding the last one is enough, as the
    // levels above have no widget.
    lp.levels.clear();
    lp.bar_pos = p;
    open_level(bar->items[size_t(p)].sub, p, {}, false);
}

// One item with the letter is activated at once. Several are only selected in turn and wait for
// Return. With none, the owner decides through WM_MENUCHAR.
void on_char(int ch) {
    Loop& lp = *g_loop;
    Level& l = lp.levels.back();
    MenuObj* o = obj(l.m);
    if (!o) return;
    int c = tolower(ch & 0xFF);
    std::vector<int> hits;
    for (size_t i = 0; i < o->items.size(); ++i)
        if (mnemonic(o->items[i]) == c) hits.push_back(int(i));
    if (hits.size() == 1) {
        activate(hits[0]);
        return;
    }
    if (hits.size() > 1) {   // several items share the letter: the next one is selected
        // With hits 1 and 4, a selection of 1 moves to 4, while 4 finds nothing larger and wraps
        // to 1. A selection of -1 starts at 1.
        auto it = std::upper_bound(hits.begin(), hits.end(), l.sel);
        l.sel = it == hits.end() ? hits.front() : *it;
        send_select(lp.owner, l.m, l.sel);
        return;
    }
    LRESULT r = SendMessage(lp.owner, WM_MENUCHAR, MAKEWPARAM(WORD(ch & 0xFF), WORD(MF_POPUP)),
                            reinterpret_cast<LPARAM>(l.m));
    if (lp.done) return;
    // The high word of the answer is the action, the low word the item's index in this menu.
    switch (HIWORD(uintptr_t(r))) {
    case MNC_EXECUTE: activate(LOWORD(uintptr_t(r))); break;
    case MNC_SELECT:
        l.sel = LOWORD(uintptr_t(r));
        send_select(lp.owner, l.m, l.sel);
        break;
    case MNC_CLOSE: end_loop(0); break;
    default: MessageBeep(0);
    }
}

void on_key(int vk) {
    Loop& lp = *g_loop;
    switch (vk) {
    case VK_ESCAPE:
        // Escape closes one level only. The parent's widget was given up when the popup below it
        // opened, so a new one is built from the menu. The parent's selection is kept and
        // WM_INITMENUPOPUP is not sent again.
        hide_level(lp.levels.back());
        lp.levels.pop_back();
        if (lp.levels.empty()) {
            end_loop(0);
        } else {   // show the parent level again
            Level& l = lp.levels.back();
            auto* qm = new QMenu;
            qm->installEventFilter(new MenuKeyFilter(lp.owner, qm));
            build_qmenu(qm, l.m, lp.owner);
            l.shown = qm;
            qm->popup(level_origin(lp));
        }
        break;
    case VK_UP: move_sel(-1); break;
    case VK_DOWN: move_sel(1); break;
    case VK_RETURN:
        if (lp.levels.back().sel >= 0) activate(lp.levels.back().sel);
        break;
    case VK_LEFT:
        // In the first popup of a bar, Left goes to the neighbouring bar popup; deeper down it
        // steps back one level the way Escape does.
        if (lp.bar && lp.levels.size() == 1) switch_bar_popup(-1);
        else if (lp.levels.size() > 1) on_key(VK_ESCAPE);
        break;
    case VK_RIGHT: {
        Level& l = lp.levels.back();
        MenuObj* o = obj(l.m);
        // Right opens the selected popup item if there is one, otherwise it goes to the next popup
        // of the bar.
        if (o && l.sel >= 0 && o->items[size_t(l.sel)].sub) activate(l.sel);
        else if (lp.bar) switch_bar_popup(1);
        break;
    }
    case VK_MENU:
    case VK_F10: end_loop(0); break;
    default: break;
    }
}

// Runs the modal loop until an item is picked, the menu is closed or no level is left, and returns
// the picked id or 0. The first level must have been opened already; if that did not happen, the
// owner still gets the enter and exit messages and the result is 0.
UINT run_loop(Loop& lp) {
    Loop* outer = g_loop;
    g_loop = &lp;
    g_end_menu = false;
    bool was = st().in_menu_loop;
    st().in_menu_loop = true;
    SendMessage(lp.owner, WM_ENTERMENULOOP, lp.bar ? FALSE : TRUE, 0);
    MSG m;
    while (!lp.done && !g_end_menu && !lp.levels.empty()) {
        if (!GetMessage(&m, nullptr, 0, 0)) {
            // GetMessage has taken WM_QUIT off the queue. It is posted again so that the program's
            // own message loop sees it and ends as well.
            PostQuitMessage(int(m.wParam));
            break;
        }
        switch (m.message) {
        case kPick: end_loop(UINT(m.wParam)); break;
        case kClosed: end_loop(0); break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Produces the WM_CHAR that on_char needs for mnemonic letters. on_key ignores the
            // letter keys themselves, so a letter is not handled twice.
            TranslateMessage(&m);
            on_key(int(m.wParam));
            break;
        case WM_CHAR:
        case WM_SYSCHAR: on_char(int(m.wParam)); break;
        case WM_KEYUP:
        case WM_SYSKEYUP: break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
        case WM_NCMOUSEMOVE: end_loop(0); break;   // a click outside the menu closes it
        // Everything else goes to its window, so painting and timers carry on while the menu is
        // open.
        default: DispatchMessage(&m);
        }
    }
    // Must come before g_loop is restored, because hide_level marks its own hiding in g_loop.
    for (auto& l : lp.levels) hide_level(l);
    lp.levels.clear();
    st().in_menu_loop = was;
    // Flags of 0xFFFF with a null menu tell the owner that the menu has closed, so it can clear a
    // status line, for example.
    SendMessage(lp.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessage(lp.owner, WM_EXITMENULOOP, lp.bar ? FALSE : TRUE, 0);
    g_loop = outer;
    return lp.result;
}

// An owner-drawn menu item: sized by WM_MEASUREITEM, drawn by the owner through WM_DRAWITEM
// on a DC over a buffer of the item's size.
class OwnerDrawnItem : public QWidget {
public:
    HWND owner;
    HMENU menu;
    int pos;
    OwnerDrawnItem(HWND o, HMENU m, int p, QWidget* parent) : QWidget(parent), owner(o), menu(m), pos(p) {
        MenuObj* mo = obj(m);
        const MenuItem* it = mo && size_t(p) < mo->items.size() ? &mo->items[size_t(p)] : nullptr;
        // An item the owner left unmeasured gets width 1 and height 0, and paintEvent then draws
        // nothing.
        setFixedSize(it ? int(std::max<UINT>(it->mw, 1)) : 1, it ? int(it->mh) : 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The menu is looked up again at each paint, as it may have been changed or destroyed
        // since the widget was made.
        MenuObj* mo = obj(menu);
        if (!mo || size_t(pos) >= mo->items.size() || width() <= 0 || height() <= 0) return;
        const MenuItem& it = mo->items[size_t(pos)];
        std::vector<uint32_t> px(size_t(width()) * size_t(height()), 0x00FFFFFFu);
        HDC dc = gdi_raster_dc_over(px.data(), width(), height(), width());
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_MENU;
        di.itemID = it.id;
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = ((it.flags & MF_CHECKED) ? ODS_CHECKED : 0) | ((it.flags & MF_GRAYED) ? ODS_GRAYED : 0);
        di.hwndItem = reinterpret_cast<HWND>(menu);
        di.hDC = dc;
        di.rcItem = RECT{0, 0, width(), height()};
        di.itemData = it.data;
        // The owner's drawing code runs inside a toolkit paint event here, and the counter tells
        // the rest of the layer so.
        ++st().toolkit_depth;
        SendMessage(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
        --st().toolkit_depth;
        DeleteDC(dc);
        QPainter p(this);
        // QImage does not copy the pixels, so px must live until drawImage returns. Format_RGB32
        // ignores the top byte, which fits the 0x00RRGGBB layout of the buffer.
        p.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(px.data()), width(), height(), width() * 4,
                                 QImage::Format_RGB32));
    }
};

// Fills a toolkit menu from the model. It clears the menu first, so it can be run again whenever a
// popup is about to show, and that is how changed texts, check marks and grey states reach the
// screen.
void build_qmenu(QMenu* qm, HMENU m, HWND owner) {
    qm->clear();
    MenuObj* o = obj(m);
    if (!o) return;
    for (size_t i = 0; i < o->items.size(); ++i) {
        const MenuItem& it = o->items[i];
        if (it.flags & MF_SEPARATOR) {
            qm->addSeparator();
            continue;
        }
        QString text = from_1252(it.text);
        if ((it.flags & MF_OWNERDRAW) && !it.sub) {
            auto* wa = new QWidgetAction(qm);
            wa->setDefaultWidget(new OwnerDrawnItem(owner, m, int(i), qm));
            wa->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            UINT id = it.id;
            // The id is captured by value, because the model's items may move or vanish before the
            // signal fires. In the loop a pick is queued as kPick and becomes the loop's result;
            // otherwise WM_COMMAND is posted, so the owner handles it after Qt's handler has
            // returned.
            QObject::connect(wa, &QAction::triggered, [owner, id] {
                if (g_loop) queue_post(g_loop->owner, kPick, id, 0, false, -1, false);
                else PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
            });
            qm->addAction(wa);
            continue;
        }
        if (it.sub) {
            QMenu* sub = qm->addMenu(text);
            HMENU sm = it.sub;
            int pos = int(i);
            // The submenu starts empty and is filled when it is about to show. Outside the loop
            // the owner gets WM_INITMENUPOPUP first, then sizes are measured, then the items are
            // built; that order lets the owner's changes appear.
            QObject::connect(sub, &QMenu::aboutToShow, [sub, sm, owner, pos] {
                if (!g_loop) {
                    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sm), MAKELPARAM(WORD(pos), 0));
                    measure_owner_drawn(owner, sm);
                }
                build_qmenu(sub, sm, owner);
            });
            sub->menuAction()->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
            continue;
        }
        QAction* a = qm->addAction(text);
        a->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        if (it.flags & MF_CHECKED) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        UINT id = it.id;
        int pos = int(i);
        QObject::connect(a, &QAction::triggered, [owner, id] {
            if (g_loop) queue_post(g_loop->owner, kPick, id, 0, false, -1, false);
            else PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
        });
        QObject::connect(a, &QAction::hovered, [owner, m, pos] { send_select(owner, m, pos); });
    }
}

// Recreates the bar's entries from the window's menu. Popups are connected but left empty until
// they open.
void rebuild_bar(Wnd* w) {
    if (!w->bar) return;
    w->bar->clear();
    MenuObj* o = obj(w->menu);
    if (!o) return;
    HWND owner = w->h;
    for (size_t i = 0; i < o->items.size(); ++i) {
        const MenuItem& it = o->items[i];
        if (it.flags & MF_SEPARATOR) continue;
        QString text = from_1252(it.text);
        int pos = int(i);
        if (it.sub) {
            QMenu* qm = w->bar->addMenu(text);
            qm->installEventFilter(new MenuKeyFilter(owner, qm));
            QObject::connect(qm, &QMenu::aboutToShow, [qm, owner, pos] {
                // The popup is looked up by position at the moment it opens, not captured as a
                // handle, so a popup destroyed in the meantime is not used.
                HMENU sm = GetSubMenu(GetMenu(owner), pos);
                if (!g_loop) {
                    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sm), MAKELPARAM(WORD(pos), 0));
                    measure_owner_drawn(owner, sm);
                }
                build_qmenu(qm, sm, owner);
            });
            QObject::connect(qm, &QMenu::aboutToHide, [owner] {
                // The owner may have been destroyed while its popup was open, so its handle is
                // checked first. Within the loop, run_loop sends this closing message itself.
                if (!g_loop && wnd(owner)) SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
            });
            qm->menuAction()->setEnabled(!(it.flags & (MF_GRAYED | MF_DISABLED)));
        } else {
            QAction* a = w->bar->addAction(text);
            UINT id = it.id;
            QObject::connect(a, &QAction::triggered, [owner, id] {
                PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
            });
        }
    }
}

// Only the top level of a bar is redrawn here. A change inside a popup needs no rebuild, since
// popups are filled anew when they are shown.
void menu_changed(HMENU m) {
    for (auto& [h, w] : st().wnds)
        if (!w->destroying && w->menu == m && w->bar) rebuild_bar(w.get());
}

}  // namespace

void menu_bar_attach(Wnd* w) {
    if (!w->widget) return;
    if (!w->bar) {
        w->bar = new QMenuBar(w->widget);
        // Keeps the bar inside the window on platforms with a global menu bar; its height is taken
        // as bar_h from the window's area.
        w->bar->setNativeMenuBar(false);
        // A click on the bar must not take the keyboard focus away from the window.
        w->bar->setFocusPolicy(Qt::NoFocus);
    }
    rebuild_bar(w);
    w->bar_h = w->bar->sizeHint().height();
    w->bar->setGeometry(0, 0, w->widget->width(), w->bar_h);
    w->bar->show();
}

void menu_bar_detach(Wnd* w) {
    if (w->bar) {
        schedule_widget_delete(w->bar);
    }
    // Cleared at once although the widget is deleted later, so that the rest of the layer no
    // longer uses the bar.
    w->bar = nullptr;
    w->bar_h = 0;
}

// Alt+letter (WM_SYSCOMMAND SC_KEYMENU): open the bar popup whose mnemonic is the letter.
bool menu_key_activate(HWND h, int ch) {
    Wnd* w = wnd(h);
    // Refused while a loop is running, as loops started here do not nest.
    if (!w || g_loop) return false;
    MenuObj* o = obj(w->menu);
    if (!o) return false;
    int c = tolower(ch & 0xFF);
    int pos = -1;
    for (size_t i = 0; i < o->items.size(); ++i)
        if (mnemonic(o->items[i]) == c) {
            pos = int(i);
            break;
        }
    // No entry has this letter, so the owner is asked. Execute and select are treated alike here:
    // both name the bar entry to open.
    if (pos < 0) {
        LRESULT r = SendMessage(h, WM_MENUCHAR, MAKEWPARAM(WORD(ch & 0xFF), 0), reinterpret_cast<LPARAM>(w->menu));
        if (HIWORD(uintptr_t(r)) != MNC_EXECUTE && HIWORD(uintptr_t(r)) != MNC_SELECT) {
            MessageBeep(0);
            return false;
        }
        pos = LOWORD(uintptr_t(r));
        if (size_t(pos) >= o->items.size()) return false;
    }
    const MenuItem& it = o->items[size_t(pos)];
    if (it.flags & (MF_GRAYED | MF_DISABLED)) return false;
    SendMessage(h, WM_INITMENU, reinterpret_cast<WPARAM>(w->menu), 0);
    if (!it.sub) {   // a command on the bar itself
        PostMessage(h, WM_COMMAND, MAKEWPARAM(WORD(it.id), 0), 0);
        return true;
    }
    Loop lp;
    lp.owner = h;
    lp.bar = w->menu;
    lp.bar_pos = pos;
    Loop* saved = g_loop;
    // open_level works on g_loop, but run_loop is what installs it for good. It is therefore set
    // just for opening the first popup and put back before the loop starts.
    g_loop = &lp;
    open_level(it.sub, pos, {}, false);
    g_loop = saved;
    UINT id = run_loop(lp);
    if (id) PostMessage(h, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
    return true;
}

void reset_menus() {
    // Works on a copy of the set and deletes the objects one by one. The popups are in the set
    // themselves, so going down through destroy() is not needed.
    for (MenuObj* o : std::vector<MenuObj*>(live().begin(), live().end())) delete o;
    live().clear();
    g_loop = nullptr;
}

}  // namespace winx

using namespace winx;

void win_register_menu(LPCSTR name, const MenuTemplateItem* items, int count) {
    // The entries and their texts are copied, so the caller's table may be temporary. A negative
    // count registers an empty menu, and a name registered again replaces the earlier template.
    std::vector<MenuTemplateItem> v(items, items + std::max(0, count));
    for (auto& it : v)
        if (it.text) {
            resource_texts().push_back(std::make_unique<std::string>(it.text));
            it.text = resource_texts().back()->c_str();
        }
    resources()[lower(name)] = std::move(v);
}

// Builds a new menu at each call, with popups owned by it. LoadMenu comes through here, so two
// loads of one name give independent menus.
HMENU LoadMenuIndirect(const MenuTemplateItem* items, int count) {
    HMENU m = make(false);
    int i = 0;
    parse_level(m, items, count, &i);
    return m;
}

HMENU LoadMenu(HINSTANCE, LPCSTR name) {
    // Menus are registered by name only, so a numeric resource id finds nothing.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = resources().find(lower(name));
    if (it == resources().end()) return nullptr;
    return LoadMenuIndirect(it->second.data(), int(it->second.size()));
}

HMENU CreateMenu() { return make(false); }
HMENU CreatePopupMenu() { return make(true); }

BOOL DestroyMenu(HMENU m) {
    if (!obj(m)) return FALSE;
    // Windows that show this menu let go of it first, so none keeps the handle of a deleted menu.
    for (auto& [h, w] : st().wnds)
        if (w->menu == m) {
            w->menu = nullptr;
            menu_bar_detach(w.get());
        }
    destroy(m);
    return TRUE;
}

BOOL IsMenu(HMENU m) { return obj(m) ? TRUE : FALSE; }

// Null removes the bar. The previous menu is not destroyed and still belongs to the caller. Child
// windows are refused, as they cannot have a menu.
BOOL SetMenu(HWND h, HMENU m) {
    Wnd* w = wnd(h);
    if (!w || (w->style & WS_CHILD) || (m && !obj(m))) return FALSE;
    int old_h = w->bar_h;
    w->menu = m;
    if (m) menu_bar_attach(w);
    else menu_bar_detach(w);
    // A bar that appears, goes or changes height alters the client area. The buffer is resized
    // first, so that a WM_SIZE handler that draws finds the new size.
    if (w->bar_h != old_h) {
        resize_buffer(w);
        InvalidateRect(h, nullptr, TRUE);
        SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(client_w(w)), WORD(client_h(w))));
    }
    return TRUE;
}

HMENU GetMenu(HWND h) {
    Wnd* w = wnd(h);
    return w ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND h) {
    Wnd* w = wnd(h);
    if (!w || !w->bar) return FALSE;
    rebuild_bar(w);
    return TRUE;
}

bool win_menu_bar_shown(HWND h) {
    Wnd* w = wnd(h);
    return w && w->bar && w->bar_h > 0;
}

HMENU GetSubMenu(HMENU m, int pos) {
    MenuObj* o = obj(m);
    if (!o || pos < 0 || size_t(pos) >= o->items.size()) return nullptr;
    return o->items[size_t(pos)].sub;
}

int GetMenuItemCount(HMENU m) {
    MenuObj* o = obj(m);
    return o ? int(o->items.size()) : -1;
}

// Popups give UINT(-1), the same as a bad position, while separators give 0.
UINT GetMenuItemID(HMENU m, int pos) {
    MenuObj* o = obj(m);
    if (!o || pos < 0 || size_t(pos) >= o->items.size()) return UINT(-1);
    const MenuItem& it = o->items[size_t(pos)];
    if (it.sub) return UINT(-1);
    return (it.flags & MF_SEPARATOR) ? 0 : it.id;
}

// Returns the length without the closing zero. Without a buffer it is the full length, otherwise
// what was copied: "Options" with size 4 stores "Opt" and returns 3.
int GetMenuString(HMENU m, UINT item, LPSTR buf, int size, UINT flags) {
    MenuObj* o;
    size_t pos;
    if (!find(m, item, flags, &o, &pos)) return 0;
    const std::string& t = o->items[pos].text;
    if (!buf || size <= 0) return int(t.size());
    int n = std::min(int(t.size()), size - 1);
    memcpy(buf, t.data(), size_t(n));
    buf[n] = 0;
    return n;
}

UINT GetMenuState(HMENU m, UINT item, UINT flags) {
    MenuObj* o;
    size_t pos;
    if (!find(m, item, flags, &o, &pos)) return UINT(-1);
    const MenuItem& it = o->items[pos];
    // For a popup the item count goes into the second byte: five items and no other flags give
    // 0x510, where 0x10 is MF_POPUP.
    if (it.sub) return (UINT(GetMenuItemCount(it.sub)) << 8) | (it.flags & 0xFF) | MF_POPUP;
    return it.flags;
}

// Returns the previous check bit, or DWORD(-1) if the item is not found. The bar is not rebuilt; a
// popup shows the new mark the next time it is filled.
DWORD CheckMenuItem(HMENU m, UINT item, UINT flags) {
    MenuObj* o;
    size_t pos;
    if (!find(m, item, flags, &o, &pos)) return DWORD(-1);
    UINT& f = o->items[pos].flags;
    DWORD prev = f & MF_CHECKED;
    f = (f & ~MF_CHECKED) | (flags & MF_CHECKED);
    return prev;
}

// MF_ENABLED is 0, so passing it clears both the grey and the disabled bit. The previous two bits
// are returned, or -1 for an unknown item.
BOOL EnableMenuItem(HMENU m, UINT item, UINT flags) {
    MenuObj* o;
    size_t pos;
    if (!find(m, item, flags, &o, &pos)) return -1;
    UINT& f = o->items[pos].flags;
    BOOL prev = BOOL(f & (MF_GRAYED | MF_DISABLED));
    f = (f & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    menu_changed(m);
    return prev;
}

// A popup must be a live menu. Once appended it belongs to m and is destroyed along with it.
BOOL AppendMenu(HMENU m, UINT flags, UINT_PTR item, LPCSTR text) {
    MenuObj* o = obj(m);
    if (!o || ((flags & MF_POPUP) && !obj(reinterpret_cast<HMENU>(item)))) return FALSE;
    o->items.push_back(make_item(flags, item, text));
    menu_changed(m);
    return TRUE;
}

BOOL InsertMenu(HMENU m, UINT pos, UINT flags, UINT_PTR item, LPCSTR text) {
    MenuObj* o = obj(m);
    if (!o || ((flags & MF_POPUP) && !obj(reinterpret_cast<HMENU>(item)))) return FALSE;
    MenuObj* at = o;
    size_t idx = o->items.size();   // a position past the end appends
    if (flags & MF_BYPOSITION) {
        if (pos < o->items.size()) idx = pos;
    } else if (pos != UINT(-1) && !find(m, pos, MF_BYCOMMAND, &at, &idx)) {
        return FALSE;
    }
    at->items.insert(at->items.begin() + long(idx), make_item(flags, item, text));
    menu_changed(m);
    return TRUE;
}

BOOL ModifyMenu(HMENU m, UINT pos, UINT flags, UINT_PTR item, LPCSTR text) {
    MenuObj* o;
    size_t idx;
    if (!find(m, pos, flags, &o, &idx)) return FALSE;
    MenuItem& it = o->items[idx];
    // The popup being replaced is destroyed, unless the caller passes the same handle again to
    // change just its text or flags.
    if (it.sub && !((flags & MF_POPUP) && reinterpret_cast<HMENU>(item) == it.sub)) destroy(it.sub);
    it = make_item(flags, item, text);
    menu_changed(m);
    return TRUE;
}

// Shared by DeleteMenu, which also destroys an attached popup, and RemoveMenu, which leaves it
// alive for the caller to reuse or destroy.
static BOOL remove_item(HMENU m, UINT pos, UINT flags, bool destroy_popup) {
    MenuObj* o;
    size_t idx;
    if (!find(m, pos, flags, &o, &idx)) return FALSE;
    HMENU sub = o->items[idx].sub;
    o->items.erase(o->items.begin() + long(idx));
    if (sub && destroy_popup) destroy(sub);
    menu_changed(m);
    return TRUE;
}

BOOL DeleteMenu(HMENU m, UINT pos, UINT flags) { return remove_item(m, pos, flags, true); }
BOOL RemoveMenu(HMENU m, UINT pos, UINT flags) { return remove_item(m, pos, flags, false); }

BOOL TrackPopupMenu(HMENU m, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    // A second menu is refused while one is being tracked, since a single g_loop serves the
    // callbacks.
    if (!obj(m) || !wnd(owner) || g_loop) return FALSE;
    Loop lp;
    lp.owner = owner;
    g_loop = &lp;
    open_level(m, 0, QPoint(x, y), true);
    g_loop = nullptr;
    UINT id = run_loop(lp);
    // With TPM_RETURNCMD the picked id is the return value, 0 if cancelled, and no WM_COMMAND is
    // posted. Otherwise TRUE just means that the menu was tracked, even if nothing was picked.
    if (flags & TPM_RETURNCMD) return BOOL(id);
    if (id && !(flags & TPM_NONOTIFY)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(WORD(id), 0), 0);
    return TRUE;
}

// Only raises a flag, which run_loop tests before it takes the next message. The result stays 0,
// so no command follows.
BOOL EndMenu() {
    g_end_menu = true;
    return TRUE;
}
