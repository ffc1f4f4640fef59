// Dialogs and controls of the platform layer: templates run as modal or modeless dialogs with
// the platform's dialog manager (owner disabling, WM_INITDIALOG, default and cancel keys, tab
// order), the standard controls as toolkit widgets with the platform's messages and
// notification timing, and MessageBox as a dialog built from a template.
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_internal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace winx {

namespace {

const std::map<std::string, Ctl>& control_names() {
    static const std::map<std::string, Ctl> m{
        {"button", Ctl::button}, {"edit", Ctl::edit}, {"static", Ctl::stat},
        {"listbox", Ctl::listbox}, {"combobox", Ctl::combobox}, {"scrollbar", Ctl::scrollbar}};
    return m;
}

std::map<std::string, const DialogTemplate*>& templates() {
    static std::map<std::string, const DialogTemplate*> m;
    return m;
}

constexpr int kBaseX = 6, kBaseY = 13;   // dialog base units of "MS Sans Serif" 8 at 96 dpi
// Horizontal units are quarters and vertical ones eighths of the base, rounded to nearest: 50 wide
// gives (300 + 2) / 4 = 75 pixels, and 14 high gives (182 + 4) / 8 = 23.
int dlu_x(int v) { return (v * kBaseX + 2) / 4; }
int dlu_y(int v) { return (v * kBaseY + 4) / 8; }

DWORD btype(const Wnd* w) { return w->style & BS_TYPEMASK; }

// Sends WM_COMMAND to the parent at once, so the parent's code runs inside this call and may
// destroy the control; callers that go on afterwards look the window up again. A control marked
// quiet, or one that is not a child, sends nothing.
void notify(Wnd* w, WORD code) {
    if (!w || w->cs->quiet || !(w->style & WS_CHILD)) return;
    HWND h = w->h;
    SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(WORD(w->id), code), reinterpret_cast<LPARAM>(h));
}

// Drops the mark before a mnemonic and turns a doubled one into a single one: "&Save" gives "Save"
// and "A && B" gives "A & B". A mark at the very end is kept.
QString strip_prefix(const std::string& t) {
    std::string r;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) ++i;
        r += t[i];
    }
    return from_1252(r);
}

bool ci_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return tolower(static_cast<unsigned char>(x)) < tolower(static_cast<unsigned char>(y));
    });
}

// With exact the lengths must agree too, so "Line" matches "lines" as a prefix but not as an exact
// string.
bool ci_prefix(const std::string& s, const std::string& p, bool exact) {
    if (exact ? s.size() != p.size() : s.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
        if (tolower(static_cast<unsigned char>(s[i])) != tolower(static_cast<unsigned char>(p[i]))) return false;
    return true;
}

// Tab, Enter and Esc in a control go to the queue, where IsDialogMessage handles them; the
// toolkit takes every other key natively.
class ControlFilter : public QObject {
public:
    // The handle is kept instead of a Wnd pointer, so an event arriving after the window is gone
    // finds null and is left alone.
    HWND h;
    ControlFilter(HWND hw, QObject* parent) : QObject(parent), h(hw) {}
    bool eventFilter(QObject*, QEvent* e) override {
        Wnd* w = wnd(h);
        if (!w) return false;
        if (e->type() == QEvent::FocusIn) {
            // Focus that came through SetFocus is already recorded, so only focus moved by the
            // toolkit, such as by a click, is passed on.
            if (st().focus != h) {
                // The depth is raised around calls that can reach the program from inside a
                // toolkit event; each raise needs its matching lowering on every way out.
                ++st().toolkit_depth;
                SetFocus(h);
                --st().toolkit_depth;
            }
            return false;
        }
        if (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonPress ||
            e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonDblClick) {
            // the control handles the mouse itself; its messages still pass through the queue
            // (and the WH_GETMESSAGE hook), as the platform's controls' do
            auto* m = static_cast<QMouseEvent*>(e);
            // Kind 0 is a move, 1 a press and 2 a release; a double click is passed on as a press.
            int kind = e->type() == QEvent::MouseMove ? 0 : e->type() == QEvent::MouseButtonRelease ? 2 : 1;
            Qt::MouseButton b = m->button();
            int vk = b == Qt::LeftButton ? VK_LBUTTON : b == Qt::RightButton ? VK_RBUTTON : VK_MBUTTON;
            DWORD held = ((m->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0) |
                         ((m->buttons() & Qt::RightButton) ? MK_RBUTTON : 0) |
                         ((m->buttons() & Qt::MiddleButton) ? MK_MBUTTON : 0);
            DWORD mods = ((m->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0) |
                         ((m->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0);
            ++st().toolkit_depth;
            on_mouse_event(w, kind, m->position().toPoint(), m->globalPosition().toPoint(), vk, held, mods);
            --st().toolkit_depth;
            // False lets the widget handle the same event itself, so the click still works as a
            // click.
            return false;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        int key = k->key();
        // Enter belongs to the control only in a multi-line edit with ES_WANTRETURN; in others it
        // is left to the dialog.
        bool wants_return = w->ctl == Ctl::edit && (w->style & ES_MULTILINE) && (w->style & ES_WANTRETURN);
        bool special = key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape ||
                       ((key == Qt::Key_Return || key == Qt::Key_Enter) && !wants_return);
        if (!special) {
            // the control takes the key natively; its messages still pass through the queue,
            // so the key state and the WH_GETMESSAGE hook see typing in controls too
            int vk = qt_key_to_vk(key, (k->modifiers() & Qt::KeypadModifier) != 0);
            // A key without a virtual key code goes to the widget alone and leaves no message.
            if (vk == 0) return false;
            std::string t = to_1252(k->text());
            DWORD mods = ((k->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0) |
                         ((k->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0) |
                         ((k->modifiers() & Qt::AltModifier) ? WIN_INJECT_ALT : 0);
            ++st().toolkit_depth;
            on_key_event(w, vk, e->type() == QEvent::KeyPress, k->isAutoRepeat(), mods,
                         t.empty() ? -1 : static_cast<unsigned char>(t[0]));
            --st().toolkit_depth;
            return false;
        }
        int vk = qt_key_to_vk(key, false);
        bool down = e->type() == QEvent::KeyPress;
        DWORD mods = (k->modifiers() & Qt::ShiftModifier) ? MK_SHIFT : 0;
        // The toolkit reports Shift+Tab as a key of its own, so the shift state is added back for
        // the dialog to move backwards.
        if (key == Qt::Key_Backtab) mods |= MK_SHIFT;
        // The lParam follows the platform's layout: repeat count 1 for a press, and for a release
        // also the top two bits, previous state and transition. Only a press carries a character;
        // -1 stands for none.
        queue_post(h, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), down ? 1 : LPARAM(0xC0000001u), true,
                   down ? vk_to_char(vk, false, false, false) : -1, false, int(mods));
        // True keeps the key from the widget, which would otherwise move the focus or act on Enter
        // by its own rules.
        return true;
    }
};

// Rebuilds the widget from the texts and selection in ControlState, which are the master copy.
// Signals are blocked, because clearing and refilling would otherwise look like selection changes
// and overwrite sel.
void list_fill_widget(Wnd* w) {
    ControlState& c = *w->cs;
    QSignalBlocker b(w->widget);
    if (auto* lw = qobject_cast<QListWidget*>(w->widget.data())) {
        lw->clear();
        for (auto& t : c.texts) lw->addItem(from_1252(t));
        lw->setCurrentRow(c.sel);
    } else if (auto* cb = qobject_cast<QComboBox*>(w->widget.data())) {
        QString edit = cb->isEditable() ? cb->currentText() : QString();
        cb->clear();
        for (auto& t : c.texts) cb->addItem(from_1252(t));
        cb->setCurrentIndex(c.sel);
        // Clearing and selecting alter the edit field, so its text is put back from shadow.
        if (cb->isEditable()) cb->setEditText(from_1252(c.shadow));
    }
}

// Runs after the toolkit has toggled the widget. The check state kept in ControlState decides, and
// the widget is then set to match it before the parent hears BN_CLICKED.
void on_button_clicked(HWND h) {
    Wnd* w = wnd(h);
    if (!w) return;
    auto* b = qobject_cast<QAbstractButton*>(w->widget.data());
    DWORD t = btype(w);
    if (b && (t == BS_AUTOCHECKBOX || t == BS_AUTO3STATE)) {
        w->cs->check = w->cs->check ? BST_UNCHECKED : BST_CHECKED;
    } else if (b && t == BS_AUTORADIOBUTTON) {
        // uncheck the other automatic radio buttons of the group
        Wnd* p = wnd(w->parent);
        if (p) {
            auto& ch = p->children;
            auto it = std::find(ch.begin(), ch.end(), h);
            auto first = it;
            while (first != ch.begin() && !(wnd(*first) && (wnd(*first)->style & WS_GROUP))) --first;
            // The group runs from the nearest WS_GROUP control at or before the button up to the
            // next one. With A (group), B, C, D (group), a click on C unchecks A and B and stops
            // at D.
            for (auto j = first; j != ch.end(); ++j) {
                Wnd* o = wnd(*j);
                if (j != first && o && (o->style & WS_GROUP)) break;
                if (o && o != w && o->ctl == Ctl::button && btype(o) == BS_AUTORADIOBUTTON)
                    SendMessage(o->h, BM_SETCHECK, BST_UNCHECKED, 0);
            }
        }
        w->cs->check = BST_CHECKED;
    }
    if (b && b->isCheckable()) {
        QSignalBlocker blk(b);
        // For the non-automatic types check has not changed, so this undoes the toolkit's own
        // toggle; the program sets the new state with BM_SETCHECK.
        b->setChecked(w->cs->check == BST_CHECKED);
    }
    notify(w, BN_CLICKED);
}

// An owner-drawn BUTTON or STATIC: it has a buffer like a window of our own; its WM_PAINT
// sends WM_DRAWITEM to the parent with a DC over that buffer, and the widget shows the buffer.
class OwnerDrawWidget : public QWidget {
public:
    HWND h;
    OwnerDrawWidget(HWND hw, QWidget* parent) : QWidget(parent), h(hw) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        Wnd* w = wnd(h);
        // Nothing is shown until a buffer exists; drawing itself happens in paint_owner_drawn, not
        // here.
        if (!w || w->pixels.empty()) return;
        QPainter p(this);
        p.drawImage(0, 0, QImage(reinterpret_cast<const uchar*>(w->pixels.data()), w->bw, w->bh, w->bw * 4,
                                 QImage::Format_RGB32));
    }
    void mousePressEvent(QMouseEvent*) override {
        Wnd* w = wnd(h);
        if (!w || !w->enabled || w->ctl != Ctl::button) return;
        // The pressed flag is read at the next WM_PAINT, where the parent gets it as ODS_SELECTED.
        w->cs->pressed = true;
        InvalidateRect(h, nullptr, FALSE);
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        Wnd* w = wnd(h);
        if (!w || !w->enabled) return;
        ++st().toolkit_depth;
        if (w->ctl == Ctl::button) {
            w->cs->pressed = false;
            InvalidateRect(h, nullptr, FALSE);
            notify(w, BN_CLICKED);
        } else if (w->style & SS_NOTIFY) {
            // A static control reports clicks only when its style has SS_NOTIFY.
            notify(w, STN_CLICKED);
        }
        --st().toolkit_depth;
    }
    void mouseDoubleClickEvent(QMouseEvent*) override {
        Wnd* w = wnd(h);
        if (w && w->ctl == Ctl::stat && (w->style & SS_NOTIFY)) notify(w, STN_DBLCLK);
    }
};

// Draws one owner-drawn control between BeginPaint and EndPaint by sending WM_DRAWITEM to the
// parent. The structure lives on this stack, so the parent may use it only while it handles the
// message.
void paint_owner_drawn(Wnd* w) {
    HWND h = w->h;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    // The window is looked up again after BeginPaint, and nothing is drawn if it is gone.
    if (!(w = wnd(h))) return;
    DRAWITEMSTRUCT di{};
    di.CtlType = w->ctl == Ctl::button ? ODT_BUTTON : ODT_STATIC;
    di.CtlID = UINT(w->id);
    di.itemAction = ODA_DRAWENTIRE;
    di.itemState = (w->enabled ? 0 : ODS_DISABLED) | (w->cs->pressed ? ODS_SELECTED : 0) |
                   (st().focus == h ? ODS_FOCUS : 0);
    di.hwndItem = h;
    di.hDC = dc;
    di.rcItem = RECT{0, 0, client_w(w), client_h(w)};
    SendMessage(w->parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&di));
    EndPaint(h, &ps);
}

// Items of an owner-drawn list or combo box: each is drawn by the parent through WM_DRAWITEM
// on a DC over a buffer of the item's size, then shown.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    HWND h;
    OwnerDrawDelegate(HWND hw, QObject* parent) : QStyledItemDelegate(parent), h(hw) {}
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
        Wnd* w = wnd(h);
        return QSize(o.rect.width(), w ? w->cs->item_height : 16);
    }
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
        Wnd* w = wnd(h);
        if (!w || o.rect.width() <= 0 || o.rect.height() <= 0) return;
        // The buffer starts out white, so whatever the parent leaves undrawn shows as white. It
        // must outlive the DC made over it on the next line.
        std::vector<uint32_t> px(size_t(o.rect.width()) * size_t(o.rect.height()), 0x00FFFFFFu);
        HDC dc = gdi_raster_dc_over(px.data(), o.rect.width(), o.rect.height(), o.rect.width());
        DRAWITEMSTRUCT di{};
        di.CtlType = w->ctl == Ctl::listbox ? ODT_LISTBOX : ODT_COMBOBOX;
        di.CtlID = UINT(w->id);
        di.itemID = UINT(index.row());
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (o.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
        di.hwndItem = h;
        di.hDC = dc;
        di.rcItem = RECT{0, 0, o.rect.width(), o.rect.height()};
        size_t row = size_t(index.row());
        // The item's value goes along as itemData, which is how a list without strings tells the
        // parent what to draw; a row without an entry gives 0.
        di.itemData = row < w->cs->data.size() ? ULONG_PTR(w->cs->data[row]) : 0;
        ++st().toolkit_depth;
        SendMessage(w->parent, WM_DRAWITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&di));
        --st().toolkit_depth;
        // The DC goes before the pixels are shown and before the buffer behind it ends.
        DeleteDC(dc);
        p->drawImage(o.rect.topLeft(), QImage(reinterpret_cast<const uchar*>(px.data()), o.rect.width(),
                                              o.rect.height(), o.rect.width() * 4, QImage::Format_RGB32));
    }
};

bool owner_drawn_items(const Wnd* w) {
    if (w->ctl == Ctl::listbox) return w->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE);
    if (w->ctl == Ctl::combobox) return w->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
    return false;
}

// The platform measures a fixed owner-drawn list once, when it is made.
void measure_items(Wnd* w, QWidget* q) {
    // The height is preset to 16, which stays in force when the parent does not answer
    // WM_MEASUREITEM.
    MEASUREITEMSTRUCT mi{UINT(w->ctl == Ctl::listbox ? ODT_LISTBOX : ODT_COMBOBOX), UINT(w->id), 0, 0, 16, 0};
    if (w->parent) SendMessage(w->parent, WM_MEASUREITEM, WPARAM(w->id), reinterpret_cast<LPARAM>(&mi));
    w->cs->item_height = int(mi.itemHeight);
    // The delegate is a child of the widget, so it is deleted with it.
    auto* d = new OwnerDrawDelegate(w->h, q);
    if (auto* lw = qobject_cast<QListWidget*>(q)) lw->setItemDelegate(d);
    if (auto* cb = qobject_cast<QComboBox*>(q)) cb->setItemDelegate(d);
}

// The style's type picks the widget. The handlers capture the handle by value and look the window
// up when they run, so a click that outlives the window does nothing.
QWidget* make_button(Wnd* w, QWidget* parent) {
    HWND h = w->h;
    QString text = from_1252(w->text);
    switch (btype(w)) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        auto* b = new QCheckBox(text, parent);
        QObject::connect(b, &QAbstractButton::clicked, [h] { on_button_clicked(h); });
        return b;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        auto* b = new QRadioButton(text, parent);
        // The toolkit would treat all radio buttons of one parent as a single group; groups are
        // set by WS_GROUP instead, in on_button_clicked.
        b->setAutoExclusive(false);
        QObject::connect(b, &QAbstractButton::clicked, [h] { on_button_clicked(h); });
        return b;
    }
    case BS_GROUPBOX: {
        auto* g = new QGroupBox(text, parent);
        // A group box is a sibling of the controls inside its frame, not their parent, so it must
        // let the mouse through to them.
        g->setAttribute(Qt::WA_TransparentForMouseEvents);
        return g;
    }
    case BS_OWNERDRAW: return new OwnerDrawWidget(h, parent);
    default: {
        auto* b = new QPushButton(text, parent);
        // Otherwise the toolkit could make a button the default merely because it has the focus;
        // here the default follows BS_DEFPUSHBUTTON.
        b->setAutoDefault(false);
        b->setDefault(btype(w) == BS_DEFPUSHBUTTON);
        QObject::connect(b, &QAbstractButton::clicked, [h] { on_button_clicked(h); });
        return b;
    }
    }
}

QWidget* make_edit(Wnd* w, QWidget* parent) {
    HWND h = w->h;
    if (w->style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(from_1252(w->text), parent);
        e->setReadOnly(w->style & ES_READONLY);
        // textChanged also fires when the program sets the text, so set_control_text and
        // EM_REPLACESEL mark the control quiet meanwhile.
        QObject::connect(e, &QPlainTextEdit::textChanged, [h] {
            if (Wnd* x = wnd(h)) notify(x, EN_CHANGE);
        });
        return e;
    }
    auto* e = new QLineEdit(from_1252(w->text), parent);
    e->setReadOnly(w->style & ES_READONLY);
    if (w->style & ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    e->setAlignment((w->style & ES_RIGHT) ? Qt::AlignRight : (w->style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
    e->setFrame(w->ex_style & WS_EX_CLIENTEDGE || (w->style & WS_BORDER));
    QObject::connect(e, &QLineEdit::textEdited, [h, e] {
        Wnd* x = wnd(h);
        if (!x) return;
        // Text set by the program may exceed the limit, so the maximum shrinks with the text as
        // the user deletes. With limit 5 and 8 characters, one deletion lowers it from 8 to 7,
        // until it rests at 5.
        e->setMaxLength(std::max(x->cs->limit, int(e->text().size())));
        notify(x, EN_CHANGE);
    });
    return e;
}

QWidget* make_static(Wnd* w, QWidget* parent) {
    DWORD t = w->style & SS_TYPEMASK;
    if (t == SS_OWNERDRAW) return new OwnerDrawWidget(w->h, parent);
    // With SS_NOPREFIX an ampersand is shown as it stands; otherwise it is removed as a mnemonic
    // mark.
    auto* l = new QLabel((w->style & SS_NOPREFIX) ? from_1252(w->text) : strip_prefix(w->text), parent);
    l->setAlignment(Qt::AlignTop | (t == SS_CENTER ? Qt::AlignHCenter : t == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft));
    l->setWordWrap(t == SS_LEFT || t == SS_CENTER || t == SS_RIGHT);
    if (t == SS_BLACKRECT) l->setStyleSheet("background: black");
    return l;
}

QWidget* make_listbox(Wnd* w, QWidget* parent) {
    HWND h = w->h;
    auto* lw = new QListWidget(parent);
    QObject::connect(lw, &QListWidget::currentRowChanged, [h](int row) {
        Wnd* x = wnd(h);
        if (!x || x->cs->quiet) return;
        // Stored before the parent is told, so LB_GETCURSEL asked from within LBN_SELCHANGE
        // answers the new row.
        x->cs->sel = row;
        if (x->style & LBS_NOTIFY) notify(x, LBN_SELCHANGE);
    });
    QObject::connect(lw, &QListWidget::itemDoubleClicked, [h](QListWidgetItem*) {
        Wnd* x = wnd(h);
        if (x && (x->style & LBS_NOTIFY)) notify(x, LBN_DBLCLK);
    });
    return lw;
}

QWidget* make_combobox(Wnd* w, QWidget* parent) {
    HWND h = w->h;
    auto* cb = new QComboBox(parent);
    // The low two bits hold the kind; the drop-down list, the kind without an edit field, stays
    // read-only.
    DWORD kind = w->style & 3;
    cb->setEditable(kind == CBS_DROPDOWN || kind == CBS_SIMPLE);
    // By default the toolkit adds typed text to the list on Enter, which would put the widget out
    // of step with texts.
    cb->setInsertPolicy(QComboBox::NoInsert);
    // the platform's order: CBN_SELCHANGE while the edit still holds the old text
    QObject::connect(cb, &QComboBox::activated, [h](int index) {
        Wnd* x = wnd(h);
        if (!x) return;
        x->cs->sel = index;
        notify(x, CBN_SELCHANGE);
        // The parent's handler may have destroyed the box, hence the new lookup. The chosen text
        // reaches shadow only now, so a WM_GETTEXT sent from within the handler still got the old
        // one.
        if ((x = wnd(h)) && index >= 0 && size_t(index) < x->cs->texts.size()) x->cs->shadow = x->cs->texts[size_t(index)];
    });
    if (cb->lineEdit()) {
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, [h](const QString& t) {
            Wnd* x = wnd(h);
            if (!x) return;
            x->cs->shadow = to_1252(t);
            notify(x, CBN_EDITCHANGE);
        });
    }
    return cb;
}

QWidget* make_scrollbar(Wnd* w, QWidget* parent) {
    HWND h = w->h;
    auto* sb = new QScrollBar((w->style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    sb->setRange(0, 100);
    // This signal comes after the toolkit has moved sliderPosition but before it changes the
    // value, so there is still time to take the move back.
    QObject::connect(sb, &QAbstractSlider::actionTriggered, [h, sb](int action) {
        Wnd* x = wnd(h);
        if (!x) return;
        WORD code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
        default: return;
        }
        int pos = sb->sliderPosition();
        // Any move but dragging is put back to the stored position, and the parent decides where
        // the bar goes by setting it. The position the toolkit proposed still travels in the
        // message.
        if (code != SB_THUMBTRACK) sb->setSliderPosition(x->cs->spos);   // the procedure moves it
        UINT msg = (x->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        // The position has only 16 bits here, as in the platform's own scroll messages.
        SendMessage(x->parent, msg, MAKEWPARAM(code, WORD(pos)), reinterpret_cast<LPARAM>(h));
    });
    QObject::connect(sb, &QAbstractSlider::sliderReleased, [h, sb] {
        Wnd* x = wnd(h);
        if (!x) return;
        UINT msg = (x->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        SendMessage(x->parent, msg, MAKEWPARAM(SB_THUMBPOSITION, WORD(sb->sliderPosition())), reinterpret_cast<LPARAM>(h));
        // The parent may have closed the window on SB_THUMBPOSITION, so it is looked up again
        // before SB_ENDSCROLL.
        if ((x = wnd(h))) SendMessage(x->parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(h));
    });
    return sb;
}

// Copies at most size - 1 characters, adds the terminator and answers the count without it:
// "hello" into 4 bytes gives "hel" and 3. A null buffer or zero size gives 0.
LRESULT copy_out(const std::string& s, WPARAM size, LPARAM buf) {
    if (!buf || size == 0) return 0;
    size_t n = std::min(s.size(), size_t(size) - 1);
    memcpy(reinterpret_cast<char*>(buf), s.data(), n);
    reinterpret_cast<char*>(buf)[n] = 0;
    return LRESULT(n);
}

// The multi-line widget separates lines with LF alone; each gets a CR back, so the text and its
// length count two characters per line break.
std::string edit_text(Wnd* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w->widget.data())) return to_1252(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w->widget.data())) {
        std::string s = to_1252(e->toPlainText()), r;
        for (char c : s) {
            if (c == '\n') r += '\r';
            r += c;
        }
        return r;
    }
    return w->text;
}

// An editable box answers from shadow, not from the widget, which keeps the old text during
// CBN_SELCHANGE. A box without an edit field answers its selected item, or nothing when none is
// selected.
std::string control_text(Wnd* w) {
    switch (w->ctl) {
    case Ctl::edit: return edit_text(w);
    case Ctl::combobox:
        if (auto* cb = qobject_cast<QComboBox*>(w->widget.data()); cb && cb->isEditable()) return w->cs->shadow;
        return w->cs->sel >= 0 && size_t(w->cs->sel) < w->cs->texts.size() ? w->cs->texts[size_t(w->cs->sel)] : "";
    default: return w->text;
    }
}

void set_control_text(Wnd* w, const std::string& t) {
    w->text = t;
    ControlState& c = *w->cs;
    // Keeps the widget's own change signals from reaching the parent; WM_SETTEXT sends its one
    // EN_CHANGE afterwards.
    c.quiet = true;
    if (auto* b = qobject_cast<QAbstractButton*>(w->widget.data())) b->setText(from_1252(t));
    else if (auto* g = qobject_cast<QGroupBox*>(w->widget.data())) g->setTitle(from_1252(t));
    else if (auto* l = qobject_cast<QLabel*>(w->widget.data()))
        l->setText((w->style & SS_NOPREFIX) ? from_1252(t) : strip_prefix(t));
    else if (auto* e = qobject_cast<QLineEdit*>(w->widget.data())) {
        // the limit holds for typing only: a program's text may be longer
        e->setMaxLength(std::max(c.limit, int(t.size())));
        e->setText(from_1252(t));
    }
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w->widget.data())) {
        // CR is taken out because the widget breaks lines at LF; edit_text adds it again on the
        // way back.
        std::string lf;
        for (char ch : t)
            if (ch != '\r') lf += ch;
        e->setPlainText(from_1252(lf));
    } else if (auto* cb = qobject_cast<QComboBox*>(w->widget.data())) {
        c.shadow = t;
        if (cb->isEditable()) cb->setEditText(from_1252(t));
    }
    c.quiet = false;
    if (w->widget) w->widget->update();
}

// In such a list the item is a plain value passed in lParam and not a string, so it must not be
// read as a pointer.
bool owner_draw_list(const Wnd* w) {
    DWORD od = w->ctl == Ctl::listbox ? (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE) : (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
    DWORD has = w->ctl == Ctl::listbox ? LBS_HASSTRINGS : CBS_HASSTRINGS;
    return (w->style & od) && !(w->style & has);
}

// The list part of LISTBOX and COMBOBOX: one set of rules for both message families.
LRESULT list_message(Wnd* w, UINT op, WPARAM wp, LPARAM lp) {
    ControlState& c = *w->cs;
    int n = int(c.texts.size());
    auto item_of = [&](LPARAM p) { return owner_draw_list(w) ? std::string() : std::string(p ? reinterpret_cast<const char*>(p) : ""); };
    bool sorted = w->ctl == Ctl::listbox ? (w->style & LBS_SORT) : (w->style & CBS_SORT);
    switch (op) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        std::string t = item_of(lp);
        int at = n;
        // An index outside 0 to n, such as -1, leaves the position at n, so the item is appended.
        // An inserted item is not sorted in.
        if (op == LB_INSERTSTRING && int(wp) >= 0 && int(wp) <= n) at = int(wp);
        else if (op == LB_ADDSTRING && sorted)
            at = int(std::upper_bound(c.texts.begin(), c.texts.end(), t, ci_less) - c.texts.begin());
        c.texts.insert(c.texts.begin() + at, t);
        c.data.insert(c.data.begin() + at, owner_draw_list(w) ? lp : 0);
        // The same item stays selected when one goes in at or before it: with sel 2, an insertion
        // at 1 makes it 3. No selection, -1, is below every position and stays.
        if (c.sel >= at) ++c.sel;
        list_fill_widget(w);
        return at;
    }
    case LB_DELETESTRING:
        if (int(wp) < 0 || int(wp) >= n) return LB_ERR;
        c.texts.erase(c.texts.begin() + long(wp));
        c.data.erase(c.data.begin() + long(wp));
        // Removing the selected item leaves nothing selected; a selection further down moves up by
        // one.
        if (c.sel == int(wp)) c.sel = -1;
        else if (c.sel > int(wp)) --c.sel;
        list_fill_widget(w);
        return n - 1;
    case LB_RESETCONTENT:
        c.texts.clear();
        c.data.clear();
        c.sel = -1;
        list_fill_widget(w);
        return 0;
    case LB_SETCURSEL:
        // Index -1 is allowed and clears the selection, yet it answers LB_ERR, as an empty
        // selection does in LB_GETCURSEL.
        if (int(wp) < -1 || int(wp) >= n) return LB_ERR;
        c.sel = int(wp);
        // The program's choice shows in the edit field at once, and no CBN_SELCHANGE is sent for
        // it.
        if (w->ctl == Ctl::combobox) c.shadow = c.sel >= 0 ? c.texts[size_t(c.sel)] : "";
        list_fill_widget(w);
        return c.sel < 0 ? LB_ERR : c.sel;
    case LB_GETCURSEL: return c.sel < 0 ? LB_ERR : c.sel;
    case LB_GETTEXT:
        if (int(wp) < 0 || int(wp) >= n) return LB_ERR;
        if (owner_draw_list(w)) {
            // For a list without strings the item's value itself is copied out, so the caller's
            // buffer must hold a whole LRESULT.
            memcpy(reinterpret_cast<void*>(lp), &c.data[size_t(wp)], sizeof(LRESULT));
            return sizeof(LRESULT);
        }
        // The caller gives no size, so its buffer must hold LB_GETTEXTLEN characters and the
        // terminator.
        return copy_out(c.texts[size_t(wp)], c.texts[size_t(wp)].size() + 1, lp);
    case LB_GETTEXTLEN:
        if (int(wp) < 0 || int(wp) >= n) return LB_ERR;
        return LRESULT(c.texts[size_t(wp)].size());
    case LB_GETCOUNT: return n;
    case LB_GETITEMDATA:
        if (int(wp) < 0 || int(wp) >= n) return LB_ERR;
        return c.data[size_t(wp)];
    case LB_SETITEMDATA:
        if (int(wp) < 0 || int(wp) >= n) return LB_ERR;
        c.data[size_t(wp)] = lp;
        return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        std::string p = lp ? reinterpret_cast<const char*>(lp) : "";
        int start = int(wp) >= n ? -1 : int(wp);
        for (int k = 1; k <= n; ++k) {
            // The search begins after the given index and wraps round, testing that index last:
            // from 2 among 5 items the order is 3, 4, 0, 1, 2. With -1 it begins at item 0.
            int i = (start + k) % n;
            if (owner_draw_list(w) ? c.data[size_t(i)] == lp : ci_prefix(c.texts[size_t(i)], p, op == LB_FINDSTRINGEXACT)) {
                // Selecting goes through LB_SETCURSEL, so sel, shadow and the widget change
                // together.
                if (op == LB_SELECTSTRING) list_message(w, LB_SETCURSEL, WPARAM(i), 0);
                return i;
            }
        }
        return LB_ERR;
    }
    case LB_SETITEMHEIGHT: c.item_height = int(LOWORD(uintptr_t(lp))); return 0;
    case LB_GETITEMHEIGHT: return c.item_height;
    case LB_SETTOPINDEX: {
        if (auto* lw = qobject_cast<QListWidget*>(w->widget.data()); lw && lw->item(int(wp)))
            lw->scrollToItem(lw->item(int(wp)), QAbstractItemView::PositionAtTop);
        return 0;
    }
    case LB_GETTOPINDEX: {
        auto* lw = qobject_cast<QListWidget*>(w->widget.data());
        // The item under a point just inside the top left corner is the first visible one; an
        // empty list answers 0.
        QListWidgetItem* it = lw ? lw->itemAt(2, 2) : nullptr;
        return it ? lw->row(it) : 0;
    }
    default: return 0;
    }
}

// Maps a combo box message to its list box twin, so both kinds share list_message. 0 means there
// is no twin and control_proc tries its other cases.
UINT cb_to_lb(UINT m) {
    switch (m) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    case CB_SETITEMHEIGHT: return LB_SETITEMHEIGHT;
    case CB_GETITEMHEIGHT: return LB_GETITEMHEIGHT;
    default: return 0;
    }
}

LRESULT edit_message(Wnd* w, UINT msg, WPARAM wp, LPARAM lp) {
    auto* e = qobject_cast<QLineEdit*>(w->widget.data());
    auto* m = qobject_cast<QPlainTextEdit*>(w->widget.data());
    switch (msg) {
    case EM_LIMITTEXT:
        // A limit of 0 means the largest one, 32767, and larger values are cut down to it.
        w->cs->limit = wp ? int(std::min<WPARAM>(wp, 32767)) : 32767;
        if (e) e->setMaxLength(std::max(w->cs->limit, int(e->text().size())));
        return 0;
    case EM_GETSEL: {
        int a = 0, b = 0;
        if (e) {
            // Without a selection both ends are the cursor position, so start equal to end means
            // nothing is selected.
            a = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
            b = e->hasSelectedText() ? a + int(e->selectedText().size()) : a;
        } else if (m) {
            a = m->textCursor().selectionStart();
            b = m->textCursor().selectionEnd();
        }
        // Both pointers are optional; the packed return value holds only 16 bits for each end.
        if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(a);
        if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(b);
        return MAKELONG(WORD(a), WORD(b));
    }
    case EM_SETSEL:
        if (e) {
            int len = int(e->text().size());
            int a = int(intptr_t(wp)), b = int(intptr_t(lp));
            if (a < 0) {
                e->deselect();
                return 0;
            }
            // A negative end means the end of the text, so 0 and -1 select everything; a negative
            // start only removes the selection.
            if (b < 0 || b > len) b = len;
            a = std::min(a, len);
            e->setSelection(a, b - a);
        } else if (m) {
            QTextCursor cur = m->textCursor();
            const int len = int(m->toPlainText().size());
            int a = int(intptr_t(wp)), b = int(intptr_t(lp));
            if (a < 0) {
                cur.clearSelection();
            } else {
                if (b < 0 || b > len) b = len;
                a = std::min(a, len);
                cur.setPosition(a);
                // Keeping the anchor at a while moving the position to b is what makes the
                // selection.
                cur.setPosition(b, QTextCursor::KeepAnchor);
            }
            m->setTextCursor(cur);
        }
        return 0;
    case EM_REPLACESEL: {
        QString t = from_1252(lp ? reinterpret_cast<const char*>(lp) : "");
        // The widget's signal is silenced and EN_CHANGE is sent by hand below, so the parent hears
        // of the replacement once for both kinds of edit.
        w->cs->quiet = true;
        if (e) e->insert(t);
        else if (m) m->insertPlainText(t);
        w->cs->quiet = false;
        notify(w, EN_CHANGE);
        return 0;
    }
    case EM_GETMODIFY: return e ? e->isModified() : 0;
    case EM_SETMODIFY:
        if (e) e->setModified(wp != 0);
        return 0;
    case EM_SETREADONLY:
        if (e) e->setReadOnly(wp != 0);
        if (m) m->setReadOnly(wp != 0);
        return TRUE;
    case EM_GETLINECOUNT: return m ? m->document()->blockCount() : 1;
    default: return 0;
    }
}

HWND first_tab_item(HWND dlg) {
    Wnd* d = wnd(dlg);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (Wnd* w = wnd(c); w && (w->style & WS_TABSTOP) && w->visible && w->enabled) return c;
    return nullptr;
}

// Makes the window hidden, attaches the dialog state and procedure, makes the controls and then
// sends WM_INITDIALOG. Null comes back for a missing template, or when the window could not be
// made or was destroyed during initialisation.
HWND create_dialog(HINSTANCE inst, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
    if (!t) return nullptr;
    ensure_app();
    int x = dlu_x(t->x), y = dlu_y(t->y), cw = dlu_x(t->cx), ch = dlu_y(t->cy);
    // The template's position counts from the owner's client area unless DS_ABSALIGN asks for
    // screen coordinates.
    if (Wnd* o = wnd(owner); o && !(t->style & DS_ABSALIGN)) {
        POINT p{x, y};
        ClientToScreen(o->h, &p);
        x = p.x, y = p.y;
    }
    if (t->style & DS_CENTER) {
        RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (wnd(owner)) GetWindowRect(owner, &r);
        // Centred over the owner, or over the screen without one: an owner from 0 to 800 and a
        // width of 300 give x = 250. This replaces the position computed above.
        x = r.left + (r.right - r.left - cw) / 2;
        y = r.top + (r.bottom - r.top - ch) / 2;
    }
    // WS_VISIBLE is held back, so the dialog does not appear half built; it is shown after
    // WM_INITDIALOG.
    DWORD style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dlg = CreateWindowEx(WS_EX_DLGMODALFRAME, "#32770", t->caption ? t->caption : "", style, x, y, cw, ch,
                              owner, nullptr, inst, nullptr);
    Wnd* d = wnd(dlg);
    if (!d) return nullptr;
    d->dlg = std::make_unique<DialogState>();
    d->dlg->modal = modal;
    // "MS Sans Serif" is shown as its metric-compatible substitute, at the template's size
    if (d->widget) {
        QString face = from_1252(t->font ? t->font : "MS Sans Serif");
        if (face.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 ||
            face.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
            face = QStringLiteral("Liberation Sans");
        d->widget->setFont(QFont(face, t->point_size > 0 ? t->point_size : 8));
    }
    // Set before the controls are made, so messages they send while being created, such as
    // WM_MEASUREITEM, already reach the procedure. It can therefore be called before
    // WM_INITDIALOG.
    SetWindowLongPtr(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    for (int i = 0; i < t->count; ++i) {
        const DialogItemTemplate& it = t->items[i];
        HWND c = CreateWindowEx(it.ex_style, it.cls, it.text ? it.text : "", it.style | WS_CHILD | WS_VISIBLE,
                                dlu_x(it.x), dlu_y(it.y), dlu_x(it.cx), dlu_y(it.cy), dlg,
                                reinterpret_cast<HMENU>(intptr_t(it.id)), inst, nullptr);
        Wnd* cw2 = wnd(c);
        // The button that Enter presses is noted from its style; with several such buttons the
        // last one counts.
        if (cw2 && cw2->ctl == Ctl::button && btype(cw2) == BS_DEFPUSHBUTTON) d->dlg->def_id = it.id;
    }
    HWND focus = first_tab_item(dlg);
    // A TRUE answer asks for the default focus, while FALSE means the procedure has set its own.
    // The test of the focus control comes before d is used, because it fails when the procedure
    // has destroyed the dialog and its controls.
    if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && wnd(focus) && !d->dlg->ended)
        SetFocus(focus);
    if (!wnd(dlg)) return nullptr;
    // Modal dialogs are shown by DialogBoxIndirectParam, and one that has already ended is not
    // shown at all.
    if ((t->style & WS_VISIBLE) && !modal && !d->dlg->ended) ShowWindow(dlg, SW_SHOW);
    return dlg;
}

// Only the first single ampersand counts and doubled ones are skipped: in "Cut && &Paste" the key
// is p, in either case.
bool mnemonic_hit(const std::string& t, int ch) {
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == '&') {
            if (t[i + 1] == '&') {
                ++i;
                continue;
            }
            return tolower(static_cast<unsigned char>(t[i + 1])) == tolower(ch);
        }
    return false;
}

}  // namespace

bool control_class(const std::string& lname, Ctl* out) {
    auto it = control_names().find(lname);
    if (it == control_names().end()) return false;
    *out = it->second;
    return true;
}

QWidget* make_control_widget(Wnd* w, QWidget* parent) {
    // Made before the widget, because the builders and the measuring below already write to it.
    w->cs = std::make_unique<ControlState>();
    QWidget* q = nullptr;
    switch (w->ctl) {
    case Ctl::button:
        q = make_button(w, parent);
        break;
    case Ctl::edit: q = make_edit(w, parent); break;
    case Ctl::stat: q = make_static(w, parent); break;
    case Ctl::listbox: q = make_listbox(w, parent); break;
    case Ctl::combobox: {
        q = make_combobox(w, parent);
        // the template gives the dropped height; the closed box is one line high
        w->cs->drop_height = w->rect.bottom - w->rect.top;
        // The window's own rectangle shrinks to the closed height, so later size questions answer
        // the visible box.
        w->rect.bottom = w->rect.top + q->sizeHint().height();
        break;
    }
    case Ctl::scrollbar: q = make_scrollbar(w, parent); break;
    case Ctl::none: break;
    }
    if (!q) q = new QWidget(parent);
    if (owner_drawn_items(w)) measure_items(w, q);
    q->setMouseTracking(true);   // moves over a control are messages too (hints)
    q->setProperty("qmw_hwnd", QVariant::fromValue(qulonglong(reinterpret_cast<uintptr_t>(w->h))));
    // The filter is a child of the widget and is deleted with it.
    auto* f = new ControlFilter(w->h, q);
    q->installEventFilter(f);
    // In an editable box the line edit inside takes the focus and the keys, so it needs the filter
    // as well.
    if (auto* cb = qobject_cast<QComboBox*>(q); cb && cb->lineEdit()) cb->lineEdit()->installEventFilter(f);
    return q;
}

// Answers the messages common to all controls first, then those of the control's kind. What
// neither part handles goes to DefWindowProc.
LRESULT control_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = wnd(h);
    if (!w || !w->cs) return DefWindowProc(h, msg, wp, lp);
    switch (msg) {
    case WM_SETTEXT:
        set_control_text(w, lp ? reinterpret_cast<const char*>(lp) : "");
        if (w->ctl == Ctl::edit) notify(w, EN_CHANGE);   // synchronously, as the platform does
        return TRUE;
    case WM_GETTEXT: return copy_out(control_text(w), wp, lp);
    case WM_GETTEXTLENGTH: return LRESULT(control_text(w).size());
    case WM_ENABLE:
        if (owner_drawn_control(w)) InvalidateRect(h, nullptr, FALSE);
        return 0;
    case WM_PAINT:
        if (owner_drawn_control(w)) {
            paint_owner_drawn(w);
            return 0;
        }
        return DefWindowProc(h, msg, wp, lp);
    default: break;
    }
    switch (w->ctl) {
    case Ctl::button:
        switch (msg) {
        case BM_GETCHECK: return w->cs->check;
        case BM_SETCHECK:
            w->cs->check = UINT(wp);
            // The stored state is changed first and the widget follows silently, so setting a
            // check from the program sends no BN_CLICKED.
            if (auto* b = qobject_cast<QAbstractButton*>(w->widget.data()); b && b->isCheckable()) {
                QSignalBlocker blk(b);
                b->setChecked(wp == BST_CHECKED);
            }
            return 0;
        case BM_GETSTATE: return w->cs->check;
        case BM_SETSTYLE: {
            // Only the type bits are replaced; WS_TABSTOP, WS_GROUP and the other bits keep their
            // values.
            w->style = (w->style & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK);
            if (auto* b = qobject_cast<QPushButton*>(w->widget.data())) b->setDefault(btype(w) == BS_DEFPUSHBUTTON);
            return 0;
        }
        case BM_CLICK:
            // A real button goes through its clicked signal, and so through the same toggling as a
            // user's click. An owner-drawn one has no such signal, and its parent is told
            // directly.
            if (auto* b = qobject_cast<QAbstractButton*>(w->widget.data())) b->click();
            else notify(w, BN_CLICKED);
            return 0;
        default: break;
        }
        break;
    case Ctl::edit:
        // A message in this range that edit_message does not know answers 0 instead of going to
        // DefWindowProc.
        if (msg >= EM_GETSEL && msg <= EM_SETREADONLY) return edit_message(w, msg, wp, lp);
        break;
    case Ctl::listbox:
        if (msg >= LB_ADDSTRING && msg <= LB_FINDSTRINGEXACT) return list_message(w, msg, wp, lp);
        break;
    case Ctl::combobox:
        if (UINT lb = cb_to_lb(msg)) return list_message(w, lb, wp, lp);
        if (msg == CB_LIMITTEXT) {
            if (auto* cb = qobject_cast<QComboBox*>(w->widget.data()); cb && cb->lineEdit())
                cb->lineEdit()->setMaxLength(wp ? int(wp) : 32767);
            return TRUE;
        }
        if (msg == CB_SHOWDROPDOWN) {
            if (auto* cb = qobject_cast<QComboBox*>(w->widget.data())) wp ? cb->showPopup() : cb->hidePopup();
            return TRUE;
        }
        if (msg == CB_GETDROPPEDSTATE) return 0;
        if (msg == CB_GETEDITSEL || msg == CB_SETEDITSEL) return 0;
        break;
    case Ctl::scrollbar: {
        auto* sb = qobject_cast<QScrollBar*>(w->widget.data());
        ControlState& c = *w->cs;
        switch (msg) {
        case SBM_SETPOS: {
            int old = c.spos;
            // clamp needs its upper bound not below its lower one, so a reversed range pins the
            // position to smin. In 0 to 100 a request for 150 gives 100, and the old position is
            // answered.
            c.spos = std::clamp(int(wp), c.smin, std::max(c.smin, c.smax));
            if (sb) {
                QSignalBlocker b(sb);
                sb->setValue(c.spos);
            }
            return old;
        }
        case SBM_GETPOS: return c.spos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW:
            c.smin = int(wp);
            c.smax = int(lp);
            // The position is pulled into the new range before the widget gets it, so the two
            // agree.
            c.spos = std::clamp(c.spos, c.smin, std::max(c.smin, c.smax));
            if (sb) {
                QSignalBlocker b(sb);
                sb->setRange(c.smin, std::max(c.smin, c.smax));
                sb->setValue(c.spos);
            }
            return 0;
        case SBM_GETRANGE:
            if (wp) *reinterpret_cast<int*>(wp) = c.smin;
            if (lp) *reinterpret_cast<int*>(lp) = c.smax;
            return 0;
        default: break;
        }
        break;
    }
    default: break;
    }
    return DefWindowProc(h, msg, wp, lp);
}

bool owner_drawn_control(const Wnd* w) {
    return (w->ctl == Ctl::button && (w->style & BS_TYPEMASK) == BS_OWNERDRAW) ||
           (w->ctl == Ctl::stat && (w->style & SS_TYPEMASK) == SS_OWNERDRAW);
}

void reset_dialogs() {}

}  // namespace winx

using namespace winx;

// ---- templates and dialogs ----

void win_register_dialog(const DialogTemplate* t) {
    // Only the pointer is kept, so the template must live as long as it can be looked up. A later
    // template of the same name, case aside, replaces the earlier one.
    if (t && t->name) templates()[lower(t->name)] = t;
}

const DialogTemplate* win_find_dialog(LPCSTR name) {
    // A numeric resource id travels in the pointer itself and must not be read as a string.
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto it = templates().find(lower(name));
    return it == templates().end() ? nullptr : it->second;
}

HWND CreateDialogIndirectParam(HINSTANCE inst, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param) {
    HWND dlg = create_dialog(inst, t, owner, proc, param, false);
    // The hook sees the dialog after initialisation, unless the procedure has already ended it.
    if (dlg && st().dialog_hook && wnd(dlg) && !wnd(dlg)->dlg->ended) st().dialog_hook(dlg, st().dialog_hook_ctx);
    return dlg;
}

HWND CreateDialogParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    return CreateDialogIndirectParam(inst, win_find_dialog(name), owner, proc, param);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE inst, const DialogTemplate* t, HWND owner, DLGPROC proc, LPARAM param) {
    // the owner is the top-level window of the given one; it is disabled while the dialog runs
    while (Wnd* o = wnd(owner)) {
        if (!(o->style & WS_CHILD)) break;
        owner = o->parent;
    }
    HWND disabled = nullptr;
    // Only an owner that was enabled is disabled and remembered, so a nested dialog does not
    // enable a window that an outer one has disabled.
    if (wnd(owner) && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled = owner;
    }
    HWND dlg = create_dialog(inst, t, owner, proc, param, true);
    Wnd* d = wnd(dlg);
    if (!d) {
        // Without a dialog nothing else would enable the owner again.
        if (disabled) EnableWindow(disabled, TRUE);
        return -1;
    }
    // Handed to the dialog's state, so EndDialog can enable the owner before the window is hidden.
    d->dlg->disabled_owner = disabled;
    if (!d->dlg->ended) {
        ShowWindow(dlg, SW_SHOW);
        if (st().dialog_hook) st().dialog_hook(dlg, st().dialog_hook_ctx);
    }
    MSG m;
    // Any message may end or destroy the dialog, so it is looked up afresh on each round.
    while ((d = wnd(dlg)) && !d->dlg->ended) {
        if (!GetMessage(&m, nullptr, 0, 0)) {
            // GetMessage answers 0 for the quit message and has used it up; posting it again lets
            // the outer message loop end as well.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // A dialog destroyed without EndDialog counts as cancelled. The result is read before
    // DestroyWindow, which takes the state with it.
    INT_PTR r = (d = wnd(dlg)) ? d->dlg->result : IDCANCEL;
    // EndDialog has normally done this already; it is still open when the loop was left by the
    // quit message.
    if (d && d->dlg->disabled_owner) {
        EnableWindow(d->dlg->disabled_owner, TRUE);
        d->dlg->disabled_owner = nullptr;
    }
    if (wnd(owner)) SetActiveWindow(owner);
    DestroyWindow(dlg);
    return r;
}

INT_PTR DialogBoxParam(HINSTANCE inst, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = win_find_dialog(name);
    if (!t) return -1;
    return DialogBoxIndirectParam(inst, t, owner, proc, param);
}

// Marks the dialog as ended and hides it, but does not destroy it, so the procedure may go on
// using its controls. The modal loop sees the mark and destroys the window; a modeless one remains
// until it is destroyed by its owner's code.
BOOL EndDialog(HWND dlg, INT_PTR result) {
    Wnd* d = wnd(dlg);
    if (!d || !d->dlg) return FALSE;
    d->dlg->ended = true;
    d->dlg->result = result;
    if (d->dlg->disabled_owner) {
        HWND o = d->dlg->disabled_owner;
        d->dlg->disabled_owner = nullptr;
        // The owner is enabled before the dialog is hidden, so there is an enabled window to
        // become active next.
        EnableWindow(o, TRUE);
    }
    if ((d = wnd(dlg))) ShowWindow(dlg, SW_HIDE);
    return TRUE;
}

// Gives the dialog procedure the first chance at each message. A nonzero answer means handled, and
// the message's real result is then taken from DWLP_MSGRESULT; on zero the defaults below apply.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(dlg, DWLP_DLGPROC));
    // Cleared first, so a procedure that handles the message without setting a result answers 0.
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, 0);
    INT_PTR r = proc ? proc(dlg, msg, wp, lp) : FALSE;
    // This answer is about the focus and not about being handled, so create_dialog gets it
    // unchanged.
    if (msg == WM_INITDIALOG) return r;
    if (r) return GetWindowLongPtr(dlg, DWLP_MSGRESULT);
    // Looked up only after the procedure has run, since it may have destroyed the dialog.
    Wnd* d = wnd(dlg);
    if (!d) return 0;
    switch (msg) {
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dlg, IDCANCEL);
        // A disabled Cancel button blocks closing as well. With no such button the command is
        // still posted, with a null control handle.
        if (cancel && !IsWindowEnabled(cancel)) {
            MessageBeep(0);
            return 0;
        }
        PostMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    // The low word carries the id and the high word the sign that there is one; IsDialogMessage
    // uses just the low word.
    case DM_GETDEFID: return d->dlg ? MAKELONG(WORD(d->dlg->def_id), DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (d->dlg) d->dlg->def_id = int(wp);
        return TRUE;
    case WM_ACTIVATE:
        // Focus is left alone when it is already on one of the dialog's controls.
        if (LOWORD(wp) != WA_INACTIVE && !IsChild(dlg, GetFocus()))
            if (HWND f = first_tab_item(dlg)) SetFocus(f);
        return 0;
    case WM_SETFOCUS:
        if (HWND f = first_tab_item(dlg)) SetFocus(f);
        return 0;
    default: return DefWindowProc(dlg, msg, wp, lp);
    }
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
    Wnd* d = wnd(dlg);
    if (!d) return nullptr;
    std::vector<HWND> tabs;
    for (HWND c : d->children)
        if (Wnd* w = wnd(c); w && (w->style & WS_TABSTOP) && w->visible && w->enabled) tabs.push_back(c);
    if (tabs.empty()) return nullptr;
    auto it = std::find(tabs.begin(), tabs.end(), ctl);
    // A control that cannot be reached by Tab, or none at all, starts from the end that fits the
    // direction.
    if (it == tabs.end()) return previous ? tabs.back() : tabs.front();
    size_t i = size_t(it - tabs.begin());
    // Stepping back adds size - 1 so the index stays unsigned: among 4 controls, back from 0 gives
    // (0 + 3) % 4 = 3. With a single control it is its own neighbour.
    return tabs[(i + (previous ? tabs.size() - 1 : 1)) % tabs.size()];
}

// FALSE means the message belongs to another window and the caller must dispatch it. For the
// dialog's own messages the answer is TRUE, because they are either consumed as keys or dispatched
// here, and dispatching them again would run them twice.
BOOL IsDialogMessage(HWND dlg, MSG* m) {
    if (!m || !wnd(dlg) || (m->hwnd != dlg && !IsChild(dlg, m->hwnd))) return FALSE;
    if (m->message == WM_KEYDOWN) {
        Wnd* target = wnd(m->hwnd);
        switch (m->wParam) {
        case VK_TAB: {
            if (HWND n = GetNextDlgTabItem(dlg, GetFocus(), GetKeyState(VK_SHIFT) < 0)) SetFocus(n);
            return TRUE;
        }
        case VK_RETURN: {
            // Leaves the key handling, so the message is dispatched to the edit like any other.
            if (target && target->ctl == Ctl::edit && (target->style & ES_WANTRETURN)) break;
            int id = LOWORD(uintptr_t(SendMessage(dlg, DM_GETDEFID, 0, 0)));
            // A push button that has the key takes the place of the default one, so Enter presses
            // the button in focus.
            if (target && target->ctl == Ctl::button && (btype(target) == BS_PUSHBUTTON || btype(target) == BS_DEFPUSHBUTTON))
                id = target->id;
            HWND b = GetDlgItem(dlg, id);
            // A disabled button is not pressed by the keyboard either; the key is used up with a
            // beep.
            if (b && !IsWindowEnabled(b)) {
                MessageBeep(0);
                return TRUE;
            }
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
            return TRUE;
        }
        case VK_ESCAPE:
            SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                        reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
            return TRUE;
        default: break;
        }
    }
    // The characters of Tab, Enter and Esc are dropped, since the key press has already been dealt
    // with above.
    if (m->message == WM_CHAR && (m->wParam == 9 || m->wParam == 13 || m->wParam == 27)) return TRUE;
    if (m->message == WM_SYSCHAR) {
        Wnd* d = wnd(dlg);
        // Walks over a copy, because a click can run code that changes the list of children.
        for (HWND c : std::vector<HWND>(d->children)) {
            Wnd* w = wnd(c);
            if (!w || !w->visible || !w->enabled || !mnemonic_hit(w->text, int(m->wParam))) continue;
            if (w->ctl == Ctl::button && btype(w) != BS_GROUPBOX) {
                SendMessage(c, BM_CLICK, 0, 0);
            } else if (HWND n = GetNextDlgTabItem(dlg, c, FALSE)) {
                SetFocus(n);   // a label's mnemonic moves to the control after it
            }
            return TRUE;
        }
    }
    TranslateMessage(m);
    DispatchMessage(m);
    return TRUE;
}

BOOL MapDialogRect(HWND, RECT* r) {
    if (!r) return FALSE;
    *r = RECT{dlu_x(r->left), dlu_y(r->top), dlu_x(r->right), dlu_y(r->bottom)};
    return TRUE;
}

LONG GetDialogBaseUnits() { return LONG(MAKELONG(kBaseX, kBaseY)); }

// ---- dialog items ----

HWND GetDlgItem(HWND dlg, int id) {
    // Looks at direct children only and answers the first match, so among controls sharing an id,
    // such as -1 for labels, the later ones are not found.
    Wnd* d = wnd(dlg);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (Wnd* w = wnd(c); w && w->id == id) return c;
    return nullptr;
}

UINT GetDlgItemText(HWND dlg, int id, LPSTR buf, int size) {
    // Emptied first, so the caller has a valid string even when the control does not exist.
    if (buf && size > 0) buf[0] = 0;
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(GetWindowText(c, buf, size)) : 0;
}

BOOL SetDlgItemText(HWND dlg, int id, LPCSTR text) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SetWindowText(c, text) : FALSE;
}

// Accepts leading blanks or tabs, a minus sign if signed, digits and trailing blanks. " 12 " gives
// 12, while "12a" and an empty text give 0. Only ok tells such a failure from a real 0.
UINT GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL is_signed) {
    if (ok) *ok = FALSE;
    char buf[64];
    if (!GetDlgItem(dlg, id)) return 0;
    GetDlgItemText(dlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ' || *p == '\t') ++p;
    bool neg = false;
    if (is_signed && *p == '-') neg = true, ++p;
    if (*p < '0' || *p > '9') return 0;
    uint64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + uint64_t(*p - '0');
        // Checked after every digit, so v stays far below the 64-bit limit however long the text
        // is. The negative side allows one more, 2147483648.
        if (v > (is_signed ? (neg ? 2147483648ull : 2147483647ull) : 4294967295ull)) return 0;
    }
    while (*p == ' ') ++p;
    if (*p) return 0;
    if (ok) *ok = TRUE;
    // A negative result comes back as its 32-bit pattern; the caller converts it to int to get -5
    // back from "-5".
    return neg ? UINT(-int64_t(v)) : UINT(v);
}

BOOL SetDlgItemInt(HWND dlg, int id, UINT value, BOOL is_signed) {
    char buf[24];
    if (is_signed) snprintf(buf, sizeof buf, "%d", int(value));
    else snprintf(buf, sizeof buf, "%u", value);
    return SetDlgItemText(dlg, id, buf);
}

BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
    HWND c = GetDlgItem(dlg, id);
    if (!c) return FALSE;
    SendMessage(c, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int id) {
    HWND c = GetDlgItem(dlg, id);
    return c ? UINT(SendMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
    // Ids in the range without a control are skipped. If check lies outside the range, all the
    // buttons end up unchecked.
    for (int id = first; id <= last; ++id)
        if (HWND c = GetDlgItem(dlg, id)) SendMessage(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp) {
    HWND c = GetDlgItem(dlg, id);
    return c ? SendMessage(c, msg, wp, lp) : 0;
}

// ---- scroll bars (SB_CTL: the control itself; SB_HORZ/SB_VERT: a window's own bars, kept) ----

static ControlState* bar_state(HWND h, int bar) {
    Wnd* w = wnd(h);
    if (!w) return nullptr;
    if (bar == SB_CTL) return w->ctl == Ctl::scrollbar ? w->cs.get() : nullptr;
    static std::map<std::pair<HWND, int>, ControlState> own;
    return &own[{h, bar}];
}

int SetScrollPos(HWND h, int bar, int pos, BOOL) {
    // The control clamps the position, updates its widget and answers the old one; below, the same
    // is done for a window's own bar without a widget.
    if (bar == SB_CTL) return int(SendMessage(h, SBM_SETPOS, WPARAM(pos), 0));
    ControlState* c = bar_state(h, bar);
    if (!c) return 0;
    int old = c->spos;
    c->spos = std::clamp(pos, c->smin, std::max(c->smin, c->smax));
    return old;
}

int GetScrollPos(HWND h, int bar) {
    ControlState* c = bar_state(h, bar);
    return c ? c->spos : 0;
}

BOOL SetScrollRange(HWND h, int bar, int lo, int hi, BOOL) {
    if (bar == SB_CTL) return SendMessage(h, SBM_SETRANGE, WPARAM(lo), LPARAM(hi)) == 0;
    ControlState* c = bar_state(h, bar);
    if (!c) return FALSE;
    c->smin = lo;
    c->smax = hi;
    return TRUE;
}

BOOL GetScrollRange(HWND h, int bar, int* lo, int* hi) {
    ControlState* c = bar_state(h, bar);
    if (!c) return FALSE;
    if (lo) *lo = c->smin;
    if (hi) *hi = c->smax;
    return TRUE;
}

// ---- MessageBox ----

namespace {

// Lives on the stack of MessageBox for as long as the modal loop runs; ids holds the buttons from
// left to right.
struct MessageBoxInfo {
    std::vector<int> ids;
    UINT type;
};

INT_PTR message_box_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG stores the pointer, which is why commands arriving earlier are
    // ignored below.
    auto* info = reinterpret_cast<MessageBoxInfo*>(GetWindowLongPtr(dlg, DWLP_USER));
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtr(dlg, DWLP_USER, lp);
        info = reinterpret_cast<MessageBoxInfo*>(lp);
        // Two bits hold the default button's index: MB_DEFBUTTON2, 0x100, gives 1 and so the
        // second button. An index past the last button changes nothing.
        int def = int((info->type >> 8) & 3);
        if (def < int(info->ids.size()))
            if (HWND b = GetDlgItem(dlg, info->ids[size_t(def)])) {
                SendMessage(dlg, DM_SETDEFID, WPARAM(info->ids[size_t(def)]), 0);
                SetFocus(b);
            }
        // FALSE keeps create_dialog from moving the focus back to the first button.
        return FALSE;
    }
    if (msg != WM_COMMAND || !info) return FALSE;
    int id = LOWORD(wp);
    bool known = std::find(info->ids.begin(), info->ids.end(), id) != info->ids.end();
    if (id == IDCANCEL && !known) {
        // Esc closes an OK box with IDOK; boxes without Cancel ignore it
        if ((info->type & 0xF) == MB_OK) EndDialog(dlg, IDOK);
        return TRUE;
    }
    if (known) EndDialog(dlg, id);
    return TRUE;
}

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    static const struct {
        int id;
        const char* text;
    } kButtons[] = {{IDOK, "OK"},       {IDCANCEL, "Cancel"}, {IDABORT, "&Abort"}, {IDRETRY, "&Retry"},
                    {IDIGNORE, "&Ignore"}, {IDYES, "&Yes"},   {IDNO, "&No"}};
    static const std::vector<std::vector<int>> kSets = {
        {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
    MessageBoxInfo info;
    info.type = type;
    // The low four bits index the sets, which stand in the order of the MB_ constants; a value
    // beyond the table takes the last set.
    info.ids = kSets[std::min<size_t>(type & 0xF, kSets.size() - 1)];
    std::string t = text ? text : "";
    int lines = 1, longest = 0, cur = 0;
    for (char c : t) {
        if (c == '\n') {
            ++lines;
            longest = std::max(longest, cur);
            cur = 0;
        } else {
            ++cur;
        }
    }
    longest = std::max(longest, cur);
    short nb = short(info.ids.size());
    // Each character counts as 4 units plus a margin of 8: 20 characters give 88, and the result
    // stays between 60 and 400.
    short tw = short(std::clamp(longest * 4 + 8, 60, 400));
    short th = short(lines * 8 + 4);
    short bw = short(nb * 54);
    // The box fits the wider of text and buttons. With tw 88 and two buttons, bw is 108, and the
    // larger of 104 and 120 gives cx = 120.
    short cx = short(std::max<int>(tw + 16, bw + 12));
    std::vector<DialogItemTemplate> items;
    items.push_back(DialogItemTemplate{"STATIC", -1, t.c_str(), SS_LEFT | SS_NOPREFIX, 0, 8, 8, tw, th});
    // The buttons stand at the right: 120 - 108 - 2 puts the first at 10 and the second at 64,
    // which ends at 114.
    short bx = short(cx - bw - 2);
    for (int id : info.ids) {
        const char* label = "";
        for (auto& b : kButtons)
            if (b.id == id) label = b.text;
        items.push_back(DialogItemTemplate{"BUTTON", id, label, WS_TABSTOP | BS_PUSHBUTTON, 0, bx, short(th + 16), 50, 14});
        bx = short(bx + 54);
    }
    // Points into t, items and the caption, all of which stay alive because the call below returns
    // only after the box is closed.
    DialogTemplate tmpl{nullptr, caption ? caption : "Error", DS_MODALFRAME | DS_CENTER | WS_CAPTION | WS_SYSMENU,
                        0, 0, cx, short(th + 38), nullptr, 8, items.data(), int(items.size())};
    // Without an owner the active window is used, so it is disabled while the box is open.
    INT_PTR r = DialogBoxIndirectParam(nullptr, &tmpl, owner ? owner : GetActiveWindow(), message_box_proc,
                                       reinterpret_cast<LPARAM>(&info));
    // A box that could not be made answers 0, which is none of the button ids.
    return r < 0 ? 0 : int(r);
}

// Makes a choice as a user would, with the notifications that follow. Changing the current row of
// a list sends LBN_SELCHANGE through the widget's signal, so picking the row already selected
// sends none.
void win_inject_pick(HWND h, int index, bool double_click) {
    Wnd* w = wnd(h);
    if (!w || !w->cs) return;
    if (auto* lw = qobject_cast<QListWidget*>(w->widget.data())) {
        lw->setCurrentRow(index);
        if (double_click && lw->item(index)) emit lw->itemDoubleClicked(lw->item(index));
    } else if (auto* cb = qobject_cast<QComboBox*>(w->widget.data())) {
        {
            // The blocker ends with this inner scope; if it lasted longer, the activated signal
            // below would be swallowed and the parent would hear nothing.
            QSignalBlocker b(cb);
            cb->setCurrentIndex(index);
        }
        emit cb->activated(index);
    }
}
