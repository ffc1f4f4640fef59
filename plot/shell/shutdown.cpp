// Shutdown: the save question and leaving the loop, then the final half that closes the
// graphs and windows, writes qmw32.inn and removes the scratch files.
#include "plot/shell/shutdown.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_system.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/remote.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"

uint8_t app_quit_when_done = 0;

namespace {

bool g_final_done = false;  // the final half runs once a run

void close_all_graphs() {
    dev_begin();
    while (GraphRecord* g = graph_minimised_list) {
        graph_list_unlink(g, &graph_minimised_list);
        graph_list_append(g, &graph_page_list);
    }
    graph_close_all(0);
    fwe_shutdown();
    dev_end();
}

void write_settings() {
    if (app_embedded) return;  // an embedded run leaves the settings as they were
    if (app_settings_path.empty()) {  // no setup folder: said at start-up
        app_exit_status = 1;
        return;
    }
    if (app_api_mode) app_settings.main_window = app_startup_rect;  // a controlled run never moves it
    if (app_write_settings_file(app_settings_path.c_str(), app_settings, app_data_folder.c_str())) return;
    trace_printf("settings file not written: %s\n", app_settings_path.c_str());
    if (!app_show_window) std::fprintf(stderr, "Qmw32: the settings file %s could not be written.\n", app_settings_path.c_str());
    app_exit_status = 1;
}

void final_half() {
    if (g_final_done) return;
    g_final_done = true;
    HMENU current = app_main_window ? GetMenu(app_main_window) : nullptr;
    for (HMENU* m : {&app_menu_qm, &app_menu_qmw}) {
        if (*m && *m != current) DestroyMenu(*m);
        *m = nullptr;
    }
    if (trace_window) DestroyWindow(trace_window);
    trace_window = nullptr;
    while (dev_nesting > 0) dev_end();
    write_settings();
    if (app_main_window) {
        HWND w = app_main_window;
        win_watch_session_end(nullptr);
        app_main_window = nullptr;
        DestroyWindow(w);
        if (current && IsMenu(current)) DestroyMenu(current);  // the window's menu goes with it
    }
}

}  // namespace

int app_shutdown(int interactive) {
    // An embedded run asks nothing and writes no settings, but Exit and the close box still
    // end it.
    const bool ask = interactive && !app_embedded && !app_api_mode && app_settings.safety_close_graphs &&
                     !(app_quit_when_done & 1);
    if (ask && !save_ask_save_changes(1, 1)) {
        app_quit_bits = 0;
        return 0;
    }
    if (!(app_quit_bits & 15)) {
        app_menu_state = 0;
        PostQuitMessage(0);
    }
    app_quit_bits |= 1;
    if (app_quit_bits & 2) close_all_graphs();
    if (app_quit_bits & 8) final_half();
    return 1;
}

int app_after_loop(int quit_value) {
    ++app_busy_depth;
    app_quit_bits |= 2 | 8;
    app_shutdown(0);
    --app_busy_depth;
    const char* dbg = std::getenv("DBG");
    if (app_settings.remove_scratch && !(dbg && *dbg))
        for (int i = 0; i < QM_SCRATCH_COUNT; ++i)
            if (i != QM_TM2 && i != QM_WMF && !app_scratch_path[i].empty()) unlink(app_scratch_path[i].c_str());
    trace_printf("exit (%d)\n", app_exit_status);
    // The controlling program hears of the end while the log still takes the trace lines.
    app_api_notify(99, 0);
    remote_stop();
    if (app_log_file) {
        std::fclose(app_log_file);
        app_log_file = nullptr;
    }
    g_final_done = false;
    return quit_value != 0 ? quit_value : app_exit_status;
}
