// The clipboard of the platform layer: an in-process store of formats and global-memory
// blocks, exchanged with the desktop's clipboard through the toolkit at open and close.
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_internal.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstdlib>
#include <cstring>

namespace {

// The whole state of the clipboard; the blocks in data belong to it and are freed when replaced or
// dropped.
struct Clip {
    bool open = false;
    // Set by emptying or setting data, so that closing after a mere read does not push to the
    // desktop.
    bool changed = false;
    bool external = true;   // the desktop's clipboard may hold data we have not read
    HWND owner = nullptr;
    std::map<UINT, HGLOBAL> data;
    std::map<std::string, UINT> names;   // lower-case name -> format
    std::map<UINT, std::string> spelled;
    UINT next = 0xC000;
    int use_system = -1;   // -1: decided by the platform
    bool connected = false;
};

Clip& clip() {
    static Clip c;
    return c;
}

// The choice is made at the first question and kept until win_clipboard_use_system or a reset
// changes it.
bool system_on() {
    Clip& c = clip();
    if (c.use_system < 0) c.use_system = winx::offscreen() ? 0 : 1;
    return c.use_system == 1;
}

void drop_all() {
    for (auto& [f, h] : clip().data) GlobalFree(h);
    clip().data.clear();
}

// With terminate the block is one byte longer than n, and GlobalSize counts that zero byte too.
HGLOBAL block_of(const void* bytes, size_t n, bool terminate) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n + (terminate ? 1 : 0));
    if (!h) return nullptr;
    auto* p = static_cast<char*>(GlobalLock(h));
    if (n) memcpy(p, bytes, n);
    if (terminate) p[n] = 0;
    GlobalUnlock(h);
    return h;
}

// Only registered formats have a name here, so a standard one such as CF_DIB gives an empty string
// and push_to_system leaves it out.
std::string mime_of(UINT f) {
    auto it = clip().spelled.find(f);
    if (it == clip().spelled.end()) return {};
    if (winx::lower(it->second.c_str()) == "png") return "image/png";
    if (winx::lower(it->second.c_str()) == "placeable metafile") return "image/x-wmf";
    return "application/x-qmw-" + it->second;
}

// Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", and a lone CR stays.
std::string text_to_system(const char* s) {
    std::string lf;
    for (const char* p = s; *p; ++p)
        if (!(p[0] == '\r' && p[1] == '\n')) lf += *p;
    return win_1252_to_utf8(lf);
}

// The reverse way: an LF gets a CR unless one stands before it, so text that already has CR LF is
// not doubled.
std::string text_from_system(const std::string& utf8) {
    std::string b = win_utf8_to_1252(utf8), r;
    for (size_t i = 0; i < b.size(); ++i) {
        if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) r += '\r';
        r += b[i];
    }
    return r;
}

void push_to_system() {
    auto* md = new QMimeData;
    for (auto& [f, h] : clip().data) {
        auto* p = static_cast<const char*>(GlobalLock(h));
        size_t n = GlobalSize(h);
        // The block need not end in a zero byte, so the text is taken up to the first zero or the
        // block's end.
        if (f == CF_TEXT) md->setText(QString::fromStdString(text_to_system(std::string(p, strnlen(p, n)).c_str())));
        else if (std::string m = mime_of(f); !m.empty()) md->setData(QString::fromStdString(m), QByteArray(p, qsizetype(n)));
        GlobalUnlock(h);
    }
    // The toolkit's clipboard takes ownership of md, which is why it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(md);
    // Cleared after setMimeData, because the dataChanged signal of our own offer would otherwise
    // mark the data as foreign and make the next open read it back.
    clip().external = false;
}

void pull_from_system() {
    const QMimeData* md = QGuiApplication::clipboard()->mimeData();
    // The store is replaced as a whole, so formats the desktop does not offer are gone after a
    // pull.
    drop_all();
    clip().external = false;
    if (!md) return;
    if (md->hasText()) {
        std::string t = text_from_system(md->text().toStdString());
        clip().data[CF_TEXT] = block_of(t.data(), t.size(), true);
    }
    for (auto& [f, name] : clip().spelled) {
        QString m = QString::fromStdString(mime_of(f));
        if (!md->hasFormat(m)) continue;
        QByteArray b = md->data(m);
        clip().data[f] = block_of(b.constData(), size_t(b.size()), false);
    }
}

}  // namespace

// ---- text at the boundary ----

std::string win_1252_to_utf8(const std::string& text) { return winx::from_1252(text).toUtf8().toStdString(); }

std::string win_utf8_to_1252(const std::string& text) { return winx::to_1252(QString::fromUtf8(text.data(), qsizetype(text.size()))); }

// ---- clipboard ----

BOOL OpenClipboard(HWND owner) {
    Clip& c = clip();
    // A second open is refused until the first is closed, even for the same owner.
    if (c.open) return FALSE;
    winx::ensure_app();
    c.open = true;
    c.changed = false;
    c.owner = owner;
    if (system_on()) {
        // The handler is connected once for the process; another connection at each open would
        // only repeat it.
        if (!c.connected) {
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] {
                if (!clip().open) clip().external = true;
            });
            c.connected = true;
        }
        if (c.external) pull_from_system();
    }
    return TRUE;
}

BOOL CloseClipboard() {
    Clip& c = clip();
    if (!c.open) return FALSE;
    // Marked closed before the push, so the handler of dataChanged sees a closed clipboard.
    c.open = false;
    if (c.changed && system_on()) push_to_system();
    return TRUE;
}

BOOL EmptyClipboard() {
    Clip& c = clip();
    if (!c.open) return FALSE;
    drop_all();
    c.changed = true;
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    Clip& c = clip();
    if (!c.open || !data) return nullptr;
    auto it = c.data.find(format);
    // The replaced block is freed, except when the same handle is set again and must stay alive.
    if (it != c.data.end() && it->second != data) GlobalFree(it->second);
    c.data[format] = data;
    c.changed = true;
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    Clip& c = clip();
    if (!c.open) return nullptr;
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    Clip& c = clip();
    // An open and close pulls the desktop's current data into the store; since nothing is changed
    // in between, nothing is pushed back.
    if (!c.open && system_on() && c.external) {
        OpenClipboard(nullptr);
        CloseClipboard();
    }
    return c.data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormat(LPCSTR name) {
    if (!name || !*name) return 0;
    Clip& c = clip();
    std::string key = winx::lower(name);
    auto it = c.names.find(key);
    // The first spelling of a name is kept: "PNG" after "png" gets the same number and leaves the
    // stored name as it was.
    if (it != c.names.end()) return it->second;
    UINT f = c.next++;
    c.names[key] = f;
    c.spelled[f] = name;
    return f;
}

int GetClipboardFormatName(UINT format, LPSTR buf, int size) {
    auto it = clip().spelled.find(format);
    if (it == clip().spelled.end() || !buf || size <= 0) return 0;
    int n = std::min(int(it->second.size()), size - 1);
    memcpy(buf, it->second.data(), size_t(n));
    buf[n] = 0;
    return n;
}

// Start with 0 and pass back each answer: formats come in ascending order, and 0 marks the end.
UINT EnumClipboardFormats(UINT after) {
    auto& d = clip().data;
    auto it = after == 0 ? d.begin() : d.upper_bound(after);
    return it == d.end() ? 0 : it->first;
}

int CountClipboardFormats() { return int(clip().data.size()); }
HWND GetClipboardOwner() { return clip().owner; }

BOOL win_clipboard_set_picture(const void* wmf, size_t wmf_bytes, const uint32_t* pixels, int width, int height,
                               int stride) {
    if (!clip().open) return FALSE;
    // The new block is handed over to the store here, so it is not freed in this function.
    if (wmf && wmf_bytes) SetClipboardData(RegisterClipboardFormat("Placeable Metafile"), block_of(wmf, wmf_bytes, false));
    if (pixels && width > 0 && height > 0 && stride >= width) {
        // The stride is given in pixels and QImage wants bytes, hence the factor 4.
        QImage img(reinterpret_cast<const uchar*>(pixels), width, height, stride * 4, QImage::Format_RGB32);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        SetClipboardData(RegisterClipboardFormat("PNG"), block_of(png.constData(), size_t(png.size()), false));
    }
    return TRUE;
}

void win_clipboard_use_system(bool on) { clip().use_system = on ? 1 : 0; }

void win_clipboard_forget_local() {
    drop_all();
    // Marks the desktop's data as unread, so the next open pulls it when the exchange is on.
    clip().external = true;
}

std::string win_clipboard_system_text() {
    winx::ensure_app();
    return QGuiApplication::clipboard()->text().toStdString();
}

// Names and their numbers survive, because callers may hold numbers they registered earlier; the
// signal connection is kept too.
void win_clipboard_reset() {
    Clip& c = clip();
    drop_all();
    c.open = false;
    c.changed = false;
    c.external = true;
    c.owner = nullptr;
    c.use_system = -1;
}
