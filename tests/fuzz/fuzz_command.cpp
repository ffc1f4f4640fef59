// Fuzz target of the command language: any bytes are read as a command file of "/" menu-path
// lines and "//" keyword lines, with data between them, into a fresh graph. The first byte
// picks the rights of the read: bit 0 full (else document level, where the question of the
// file is answered by nobody and its gated lines are skipped).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_menu.h"
#include "plot/render/curve_style.h"
#include "plot/render/point_cursor.h"
#include "plot/resources/menus.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"

namespace {

bool starts_ci(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// Reading other files and menu commands that write files or quit are not this target's
// business: their lines are made into lines that find nothing.
void defuse(std::string& text, bool full) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '/') continue;
        if (starts_ci(text, i, "/ac")) text[i + 1] = 'q';
        const char c = char(std::tolower(static_cast<unsigned char>(text[i + 1])));
        if (full && (c == 'f' || c == 'w' || c == 'e')) text[i + 1] = 'q';
    }
    if (full)
        for (size_t at = 0; (at = text.find("-file", at)) != std::string::npos; ++at) text[at + 4] = '_';
}

// A program fault ends the process through trace_abort; the fuzzer keeps the input only when
// it ends by a signal, so the last trace lines are shown and the run aborts.
void abort_with_trace() {
    for (int age = 4; age >= 0; --age)
        if (*trace_line(age)) std::fprintf(stderr, "trace: %s\n", trace_line(age));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // the font cache needs a platform, not a display
    trace_abort_hook = abort_with_trace;
    cstyle_drop_pending();
    graph_reset();
    fwe_reset();
    rd_reset();
    app_settings = SettingsBlock{};
    coldef_reset();
    pts_reset();
    cmd_reset();
    trace_reset();
    app_startup_reset();
    app_show_window = 0;  // nobody to wait for: pauses, waits and questions end at once
    static HMENU own_menu = [] {
        res_register_menus();
        return LoadMenu(nullptr, "QMMENU");
    }();
    app_menu_qm = own_menu;  // paths walk the loaded menu, as in the running program
    graph_add();
    const bool full = size && (data[0] & 1);
    app_read_full_rights = full ? 1 : 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    defuse(text, full);
    cstyle_new_curve_record();
    rd_read_text(text.data(), text.size(), "fuzz.qm");
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) {
        pts_deliver_all = 1;
        pts_open(c->id, 1);
        float x, y;
        for (int n = 0; n < 1000000 && pts_next(&x, &y); ++n) {
        }
        pts_deliver_all = 0;
    }
    graph_close_all(0);
    cmd_reset();
    app_quit_when_done = 0;
    app_menu_qm = nullptr;
    return 0;
}
