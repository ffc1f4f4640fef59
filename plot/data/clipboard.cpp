// Clipboard text and the native clipboard format. Text goes on the clipboard with CR LF line
// ends in blocks the clipboard takes over; text comes off it through qm.tmp, which the reader
// then reads like any file. Every write builds its block before the clipboard is opened and
// emptied, so a write that fails leaves the clipboard as it was.
#include "plot/data/clipboard.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "plot/data/table_writer.h"
#include "plot/kernel/memory.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_system.h"
#include "plot/render/page.h"
#include "plot/render/print.h"
#include "plot/shell/curve_menu.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/selection.h"
#include "plot/shell/startup.h"
#include "plot/shell/toolbar.h"

namespace {

constexpr const char* kNoText = "No text in clipboard to plot.";
constexpr const char* kNoAccess = "Could not access clipboard.";

void report_unopened(const char* path) {
    char text[APP_PATH_MAX + 40];
    std::snprintf(text, sizeof text, "error: could not open file <%s>.", path);
    msg_box(text);
}

const std::string& temp_path() { return app_scratch_path[QM_TMP]; }

// The whole file, read once (a file that grows while it is read cannot overrun a block sized
// beforehand). False when it does not open or a read fails.
bool read_whole_file(const char* path, std::string* out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    char piece[512];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) out->append(piece, n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// A text block with CR before every LF that has none, ending with a zero.
HGLOBAL crlf_block(const std::string& text) {
    size_t bare = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) ++bare;
    char* p = nullptr;
    HGLOBAL h = clip_alloc_block(text.size() + bare + 1, &p);
    if (!h) return nullptr;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) *p++ = '\r';
        *p++ = text[i];
    }
    *p = 0;
    GlobalUnlock(h);
    return h;
}

// Places a block as CF_TEXT in a clipboard opened and emptied here; the block is freed when the
// clipboard cannot be opened.
bool place_as_text(HGLOBAL block) {
    if (!OpenClipboard(app_main_window)) {
        GlobalFree(block);
        msg_box(kNoAccess);
        return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_TEXT, block) != nullptr;
    CloseClipboard();
    if (!placed) GlobalFree(block);
    return placed;
}

}  // namespace

HGLOBAL clip_alloc_block(size_t size, char** pointer) {
    *pointer = nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (h) *pointer = static_cast<char*>(GlobalLock(h));
    if (!h || !*pointer) {
        if (h) GlobalFree(h);
        mem_warn_out_of_memory("far ");
        return nullptr;
    }
    return h;
}

// clip_lock_data, telling apart a clipboard that could not be opened.
static HGLOBAL lock_data(UINT format, char** text, bool* opened) {
    *text = nullptr;
    *opened = OpenClipboard(app_main_window) != FALSE;
    if (!*opened) return nullptr;
    HGLOBAL h = GetClipboardData(format);
    if (h) *text = static_cast<char*>(GlobalLock(h));
    if (!h || !*text) {
        CloseClipboard();
        return nullptr;
    }
    return h;
}

HGLOBAL clip_lock_data(UINT format, char** text) {
    bool opened;
    return lock_data(format, text, &opened);
}

int clip_text_to_temp_file(UINT format) {
    char* text = nullptr;
    bool opened = false;
    HGLOBAL h = format ? lock_data(format, &text, &opened) : nullptr;
    const size_t n = h ? strnlen(text, GlobalSize(h)) : 0;
    if (!n) {
        if (h) {
            GlobalUnlock(h);
            CloseClipboard();
        }
        msg_box(format && !opened ? kNoAccess : kNoText);
        return 0;
    }
    FILE* f = temp_path().empty() ? nullptr : sys_open_scratch(temp_path().c_str(), "wb");
    int lines = -1;
    if (f) {
        const bool written = std::fwrite(text, 1, n, f) == n;
        if (std::fclose(f) == 0 && written) {
            lines = text[n - 1] == '\n' ? 0 : 1;
            for (size_t i = 0; i < n; ++i) lines += text[i] == '\n';
        }
    }
    GlobalUnlock(h);
    CloseClipboard();
    if (lines < 0) report_unopened(temp_path().c_str());
    return lines;
}

int clip_write_temp_file(const char* text) {
    FILE* f = temp_path().empty() ? nullptr : sys_open_scratch(temp_path().c_str(), "w");
    if (!f) return -1;
    const size_t n = std::strlen(text);
    const bool written = std::fwrite(text, 1, n, f) == n;
    if (std::fclose(f) != 0 || !written) return -1;
    int lines = n && text[n - 1] != '\n' ? 1 : 0;
    for (size_t i = 0; i < n; ++i) lines += text[i] == '\n';
    return lines;
}

bool clip_put_file(const char* path, int32_t busy_box, int mode) {
    std::string text;
    HGLOBAL block = nullptr;
    if (!read_whole_file(path, &text)) report_unopened(path);
    else block = crlf_block(text);
    mouse_restore_cursor();
    bool placed = false;
    if (block && mode == 0) {
        placed = place_as_text(block);
    } else if (block) {
        placed = app_native_format && SetClipboardData(app_native_format, block) != nullptr;
        if (!placed) GlobalFree(block);
    }
    if (mode == 0) msg_busy_clear(busy_box, 1);
    return placed;
}

HGLOBAL clip_put_text(const char* text, size_t length, UINT format, int put) {
    size_t bare = 0;
    for (size_t i = 0; i < length; ++i)
        if (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n')) ++bare;
    char* p = nullptr;
    HGLOBAL h = clip_alloc_block(length + bare + 1, &p);
    if (!h) return nullptr;
    for (size_t i = 0; i < length; ++i) {
        *p++ = text[i];
        if (text[i] == '\r' && (i + 1 >= length || text[i + 1] != '\n')) *p++ = '\n';
    }
    *p = 0;
    GlobalUnlock(h);
    if (!put) return h;
    if (format == 0) return place_as_text(h) ? h : nullptr;
    if (SetClipboardData(format, h)) return h;
    GlobalFree(h);
    return nullptr;
}

bool clip_copy_curve_text(int32_t id) {
    CurveRecord* curve = crv_find(id);
    if (!curve) return false;
    const std::string& path = temp_path();
    FILE* f = path.empty() ? nullptr : sys_open_scratch(path.c_str(), "w");
    if (!f) {
        report_unopened(path.c_str());
        return false;
    }
    const int32_t busy = msg_busy("putting data in clipboard...");
    tb_cursor_wait();
    bool written = tbl_write_curve(curve, f, true);
    written = std::fclose(f) == 0 && written;
    if (!written) {
        msg_busy_clear(busy, 1);
        mouse_restore_cursor();
        tbl_report_failure();
        return false;
    }
    return clip_put_file(path.c_str(), busy, 0);
}

void clip_put_graph_picture() {
    sel_set(0, 0, -1);
    if (!OpenClipboard(app_main_window)) {
        msg_box(kNoAccess);
        return;
    }
    EmptyClipboard();
    print_output_kind = PRINT_TO_CLIPBOARD;
    page_render("putting graph in clipboard...");
    CloseClipboard();
}
