// Start-up of the plotting program: argv and the environment, folders and paths, the debug
// log, window classes and resources, the settings file, the main window and the start-up
// files; then the message loop and the way out.
#include "plot/shell/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "plot/data/clipboard.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/graph/page_graphs.h"
#include "plot/graph/graph.h"
#include "plot/graph/layout.h"
#include "plot/kernel/device.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/platform/win_clipboard.h"
#include "plot/platform/win_gdi.h"
#include "plot/platform/win_menu.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_system.h"
#include "plot/render/curve_style.h"
#include "plot/render/redraw.h"
#include "plot/resources/bitmaps.h"
#include "plot/resources/menus.h"
#include "plot/shell/curve_toolbar.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/remote.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/toolbar.h"

// Takes one run from argv to its exit status. Command-line words become flags and a queue of
// files; the folders chosen from the environment become full paths, and words in the profile may
// redirect them before the settings are read from the resulting setup folder. The window is then
// built, and the queue is read into a first graph before the message loop starts. Nearly
// everything passes through the globals below, so the order matters: switches before the debug
// log, profile before settings, settings before the window, window before the files. Failures
// along the way mostly set the exit status and let the run go on.
uint8_t app_started = 0;
int32_t app_busy_depth = 0;
uint8_t app_embedded = 0;
uint8_t app_api_mode = 0;
uint8_t app_no_menu = 0;
uint8_t app_show_window = 1;
uint8_t app_restore_folder = 1;
std::string app_caption;
bool app_caption_set = false;
std::string app_run_file;
// 1 gives the main window the focus once start-up ends, -1 hands it to app_return_window instead,
// and 0 means that hand-over has been done.
int8_t app_focus_mode = 1;
HWND app_return_window = nullptr;
uint8_t app_start_minimised = 0;
uint8_t app_compat_v41 = 0;
uint8_t app_is_win95 = 0, app_is_nt = 0, app_is_win32s = 0;
float app_coord_limit = 32000.0f;
FILE* app_log_file = nullptr;
HWND app_main_window = nullptr;
HACCEL app_accelerators = nullptr;
int app_exit_status = 0;
uint8_t app_read_full_rights = 1;
std::string app_reading_file;
UINT app_native_format = 0;
HMENU app_menu_qm = nullptr, app_menu_qmw = nullptr;

std::string app_program_dir, app_setup_dir, app_temp_dir;
std::string app_profile_path, app_attrib_path, app_settings_path, app_help_path;
std::string app_scratch_path[QM_SCRATCH_COUNT];
// Paired index for index with app_scratch_path: app_build_file_paths joins name i to the temp
// folder and stores it in path i, so the order must follow the QM_ indices.
const char* const app_scratch_name[QM_SCRATCH_COUNT] = {"qm.fit", "qm.fft", "qm.cal", "qm.prn", "qm.tmp",
                                                        "qm.tm2", "qm.tbl", "qm.res", "qm.wmf"};
std::string app_startup_files[APP_STARTUP_MAX];
// Starts at 2 because slots 0 and 1 belong to attrib.qm and profile.qm, which app_build_file_paths
// fills in; files named on the command line go in from slot 2.
int app_startup_count = 2;
char app_number_format[2][24] = {"%1.6g ", "%1.6g  "};
// The rectangle as read from the settings, before the window can change it; a controlled run
// writes this one back at exit.
RECT app_startup_rect = {0, 0, 0, 0};
std::string app_data_folder;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// An empty folder stays empty; adding a slash would turn "no folder" into the root folder.
std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The slash is kept, so the result can be joined to a name directly: "/a/b.dat" gives "/a/", and a
// bare "b.dat" gives an empty string.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The longest name joined to a folder by app_build_file_paths.
constexpr size_t kLongestName = 9;  // "profile.qm", "qmw32.inn" and the scratch names fit

// app_build_file_paths tests a folder with its slash already on and then ignores the results of
// app_join_path. That works because a folder of n characters passes only if n + 10 is below
// APP_PATH_MAX, and the longest name joined there, "profile.qm", has 10 characters.
bool folder_fits(const std::string& folder) { return folder.size() + kLongestName + 1 < APP_PATH_MAX; }

// The temp folder: the environment's choice made private, else /tmp made private.
std::string choose_temp_dir() {
    char buf[APP_PATH_MAX];
    const DWORD n = GetTempPath(DWORD(sizeof buf), buf);
    // A result of zero, or one that does not fit the buffer, counts as no folder, so a cut path is
    // never used.
    if (n > 0 && n < sizeof buf && folder_fits(buf)) return buf;
    app_message("The temp folder named in the environment cannot be used; using /tmp.");
    return sys_private_temp_dir("/tmp");
}

std::string choose_setup_dir() {
    // The first variable that is set wins. One that is too long ends the search with the default
    // folder instead of falling through to the next variable.
    for (const char* v : {"QUILMERA_SETUP", "QUILMERA", "QM"}) {
        const std::string dir = env(v);
        if (dir.empty()) continue;
        if (folder_fits(dir)) return with_slash(dir);
        app_message("The setup folder named in the environment is too long; using the default.");
        break;
    }
    return with_slash(sys_default_setup_dir());
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast matters for bytes above 127: passing a negative char to tolower is undefined.
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// One '-' switch; `text` is the word without its '-', `low` the same lower-cased.
void take_switch(const std::string& text, const std::string& low) {
    if (starts_with(low, "dbg")) {
        // For "-dbg=trace" the text is "dbg=trace", cut to "dbg=tra", so DBG becomes "TRA". With
        // nothing after the '=' DBG keeps the value it had. app_main looks at DBG only after
        // parsing, so the switch can open the log by itself.
        const std::string cut = text.substr(0, 7);  // the word is cut to 8 characters
        const size_t eq = cut.find('=');
        if (eq != std::string::npos && eq + 1 < cut.size()) {
            std::string value = cut.substr(eq + 1);
            for (char& c : value) c = char(std::toupper(static_cast<unsigned char>(c)));
            setenv("DBG", value.c_str(), 1);
        }
    }
    if (starts_with(low, "cwd")) app_restore_folder = 0;
    if (low == "embedding") app_embedded = 1;
    if (starts_with(low, "api")) app_api_mode = 1;
    if (starts_with(low, "ret")) {
        app_api_mode = 1;
        const size_t eq = text.find('=');
        // Passing 0 only notes the window and sets the focus mode to -1; app_main moves the focus
        // when start-up is over. The digits after '=' name the window.
        app_return_focus(eq == std::string::npos ? "" : text.c_str() + eq + 1, 0);
    } else if (starts_with(low, "run=")) {
        // Taken from text, not low, so the file name keeps its case.
        app_run_file = text.substr(4);
        app_api_mode = 1;
    } else if (starts_with(low, "nomenu")) {
        app_api_mode = 1;
        app_no_menu = 1;
    } else if (starts_with(low, "cap=")) {
        // "-cap=" with nothing after it gives a caption of one blank, not an empty one.
        app_caption = text.size() > 4 ? text.substr(4) : " ";
        app_caption_set = true;
        app_api_mode = 1;
    } else if (starts_with(low, "noshow")) {
        // Unlike the switches above it, this one does not set app_api_mode. A run that is hidden
        // but not controlled is ended by app_main as soon as its files are read.
        app_show_window = 0;
        trace_printf("showqm=0  (cmdln)\n");
    }
}

// A file named on the command line, made absolute against the launch folder. The bare name
// "clipboard" (any case, no folder part) stays as it is: it names the clipboard's text.
bool take_file_name(const std::string& word, const std::string& launch_dir) {
    // Switches act in the order of the words, so this drops the names that follow -embedding.
    if (app_embedded) return true;
    if (word.size() >= APP_PATH_MAX) {
        app_message(("The file name is too long: " + word.substr(0, 60) + "...").c_str());
        return false;
    }
    // Surplus names are only traced and count as success, while a name that is too long returns
    // false and makes the exit status 1.
    if (app_startup_count >= APP_STARTUP_MAX) {
        trace_printf("more than 8 files named; ignored: %s\n", word.c_str());
        return true;
    }
    std::string name = word;
    // With launch folder "/data/", "a.dat" becomes "/data/a.dat". The caller skips empty words, so
    // word[0] exists. If the launch folder is unknown, the name stays relative.
    if (lower(word) != "clipboard" && word[0] != '/') name = launch_dir + word;
    // Checked again because a word that fitted alone may be too long once the launch folder is in
    // front.
    if (name.size() >= APP_PATH_MAX) {
        app_message(("The file name is too long: " + word.substr(0, 60) + "...").c_str());
        return false;
    }
    app_startup_files[app_startup_count++] = name;
    return true;
}

std::string g_title_file;  // the last named file read

// The main window's title: the program name (or the -cap= caption) and the file name.
void set_title() { gwin_set_title_name(g_title_file.c_str()); }

void read_startup_entry(int i) {
    if (!cstyle_pending_curve) cstyle_new_curve_record();
    std::string name = app_startup_files[i];
    // Entries 0 and 1, attrib.qm and profile.qm, are optional: when they cannot be read nothing is
    // said and the exit status stays as it is.
    const bool named = i >= 2;
    if (named && lower(name) == "clipboard") {
        // Clipboard text is first written to the scratch file and read from there. If there is no
        // text, the word is taken as a file called "clipboard" in the data folder. The title still
        // uses the queued word, since it is taken from app_startup_files.
        if (IsClipboardFormatAvailable(CF_TEXT) && clip_text_to_temp_file(CF_TEXT) > 0) name = app_scratch_path[QM_TMP];
        else name = app_data_folder.empty() ? name : app_data_folder + name;
    }
    // The data folder moves only for an absolute name of a readable regular file, so a mistyped
    // name leaves it alone. It is set before the read, and the folder left at the end is what the
    // settings file stores.
    if (named && name[0] == '/' && is_regular_file(name) && access(name.c_str(), R_OK) == 0)
        app_data_folder = folder_of(name);
    app_read_full_rights = !named || !app_show_window || app_api_mode;
    // Catches folders and devices, which exist but must not reach the reader. A file that does not
    // exist goes on to rd_read_file, whose negative result gives the same message.
    if (named && exists(name) && !is_regular_file(name)) {
        char text[APP_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "error: could not open file <%s>.", name.c_str());
        app_message(text);
        app_exit_status = 1;
        return;
    }
    app_reading_file = name;
    // Forgets earlier drawing before each read, so the freshness test in app_load_startup_files
    // speaks only of the last file read.
    redraw_forget_fresh();
    const int r = rd_read_file(name.c_str());
    app_reading_file.clear();
    if (r < 0 && named) {
        char text[APP_PATH_MAX + 64];
        std::snprintf(text, sizeof text, "error: could not open file <%s>.", name.c_str());
        app_message(text);
        app_exit_status = 1;
    } else if (r >= 0 && named) {
        // A file read in part still counts as read: it supplies the title and the trace line, but
        // the exit status becomes 1.
        if (rd_state.read_error) app_exit_status = 1;
        g_title_file = app_startup_files[i];
        int curves = 0;
        // Counts the curves of the whole current graph, including those that earlier files put
        // there.
        for (const CurveRecord* c = graph_current ? graph_current->curves : nullptr; c; c = c->next) ++curves;
        trace_printf("read %s: %d curves%s\n", name.c_str(), curves, rd_state.read_error ? " (incomplete)" : "");
    }
    app_read_full_rights = 1;
}

}  // namespace

void app_message(const char* text) {
    // A hidden run has nobody to answer a box, so the text goes to the trace and to stderr.
    if (!app_show_window) {
        trace_printf("%s\n", text);
        std::fprintf(stderr, "Qmw32: %s\n", text);
        return;
    }
    const uint8_t saved = cmd_file_depth;
    cmd_file_depth = 0;  // start-up messages reach the user even while files are read
    msg_box(text);
    cmd_file_depth = saved;
}

// Gives an empty rectangle of zeros while no page window exists.
void page_area_rect(RECT* out) {
    int32_t r[4] = {0, 0, 0, 0};
    if (fwe_top) fwe_rect(fwe_top->handle, r);
    *out = RECT{r[0], r[1], r[2], r[3]};
}

// The path is built aside and moved in only if it fits, so a false result leaves the slot with its
// old value.
bool app_join_path(const std::string& folder, const char* name, std::string* slot) {
    std::string path = with_slash(folder) + name;
    if (path.size() >= APP_PATH_MAX) return false;
    *slot = std::move(path);
    return true;
}

bool app_build_file_paths(const char* setup_folder, const char* temp_folder) {
    // An empty folder is no folder: the files would land in whatever folder is current.
    bool ok = !(setup_folder && !*setup_folder) && !(temp_folder && !*temp_folder);
    // A null argument means "leave this folder as it is", which lets the profile redirect one
    // folder without the other. A setup folder that is too long also leaves the old paths
    // standing.
    if (setup_folder && *setup_folder) {
        const std::string dir = with_slash(setup_folder);
        ok = folder_fits(dir);
        if (ok) {
            app_setup_dir = dir;
            app_join_path(dir, "profile.qm", &app_profile_path);
            app_join_path(dir, "attrib.qm", &app_attrib_path);
            app_join_path(dir, "qmw32.inn", &app_settings_path);
            // The slots are refilled along with the paths, so a setup folder redirected by the
            // profile also changes which two files are read first. Attributes come before the
            // profile.
            app_startup_files[0] = app_attrib_path;
            app_startup_files[1] = app_profile_path;
        }
    }
    if (temp_folder && *temp_folder) {
        const std::string dir = with_slash(temp_folder);
        if (!folder_fits(dir)) return false;
        app_temp_dir = dir;
        for (int i = 0; i < QM_SCRATCH_COUNT; ++i) app_join_path(dir, app_scratch_name[i], &app_scratch_path[i]);
    }
    return ok;
}

bool app_parse_command_line(int argc, char** argv) {
    char exe[APP_PATH_MAX];
    app_program_dir = GetModuleFileName(nullptr, exe, DWORD(sizeof exe)) ? folder_of(exe) : "./";
    // The temporary strings live until the end of the full expression, so their c_str pointers
    // hold for the whole call.
    if (!app_build_file_paths(choose_setup_dir().c_str(), choose_temp_dir().c_str()))
        app_message("No setup or temp folder can be used: settings and scratch files are not kept.");
    // The help file is program data: beside the executable, else in ../share/qmw32.
    app_join_path(app_program_dir, "help.qm", &app_help_path);
    // From "/opt/q/bin/" this gives "/opt/q/bin/../share/qmw32/help.qm". The second place is
    // stored without testing that the file is there.
    if (!exists(app_help_path)) app_join_path(app_program_dir + "../share/qmw32", "help.qm", &app_help_path);

    std::string launch_dir;
    // getcwd allocates the buffer itself when given null, hence the free. On failure launch_dir
    // stays empty.
    if (char* cwd = getcwd(nullptr, 0)) {
        launch_dir = with_slash(cwd);
        std::free(cwd);
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i] ? argv[i] : "";
        if (word.empty()) continue;
        if (word[0] == '-') {
            take_switch(word.substr(1), lower(word.substr(1)));
            continue;
        }
        // The call stands first so that every name is still queued after an earlier one has
        // failed; with ok first, && would skip it.
        ok = take_file_name(word, launch_dir) && ok;
    }
    return ok;
}

void app_return_focus(const char* text, int now) {
    // The digit test keeps out signs and blanks, which strtoull would accept. Text without a
    // number, such as the "" from app_main, or a value of 0 keeps the window noted earlier.
    if (text && std::isdigit(static_cast<unsigned char>(text[0]))) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(text, &end, 10);
        if (v != 0) {
            app_return_window = reinterpret_cast<HWND>(uintptr_t(v));
        }
    }
    // Another program's window cannot be given the focus here: only our own windows count.
    if (now && app_return_window && IsWindow(app_return_window)) {
        SetFocus(app_return_window);
        app_focus_mode = 0;
    } else if (now) {
        app_focus_mode = 0;
    } else {
        // Marks the hand-over as pending; both branches above end it with 0, whether or not the
        // window still exists.
        app_focus_mode = -1;
    }
}

void app_open_debug_log() {
    // A second call keeps the open log, and without a temp folder there is no log at all.
    // app_after_loop closes it.
    if (app_log_file || app_temp_dir.empty()) return;
    const std::string name = app_temp_dir + ((app_api_mode || app_embedded) ? "qmw32-debug2.log" : "qmw32-debug.log");
    app_log_file = sys_open_own_file(name.c_str());
    if (app_log_file) std::fputs(" \n", app_log_file);
    trace_printf("TMP=%s (%d)\n", name.c_str(), app_log_file ? 1 : 0);
}

bool app_register_classes(HINSTANCE instance) {
    res_register_menus();
    res_register_cursors();
    res_register_icon();
    // One structure serves all three classes, so style, icon and instance carry over from the
    // first. Any field that must differ has to be set again before the next RegisterClass, as the
    // menu name is cleared for "simp".
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.hIcon = LoadIcon(instance, "aaicon");
    wc.lpfnWndProc = app_main_wndproc;
    wc.hInstance = instance;
    wc.lpszMenuName = app_no_menu ? nullptr : "QMMenu";
    wc.lpszClassName = "qmwc";
    if (!RegisterClass(&wc)) return false;
    // The data table's own window procedure comes with the table; until then its class
    // exists with the default procedure.
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszMenuName = "ssmenu";
    wc.lpszClassName = "sswc";
    if (!RegisterClass(&wc)) return false;
    wc.lpfnWndProc = app_main_wndproc;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = "simp";
    if (!RegisterClass(&wc)) return false;
    app_native_format = RegisterClipboardFormat("qmNative");
    return true;
}

// Looks only for the // switches; the profile is read in full later, as start-up file 1. This pass
// must come before the settings are read, because //setup_dir changes where qmw32.inn is looked
// for.
void app_read_profile_switches() {
    FILE* f = std::fopen(app_profile_path.c_str(), "rb");
    if (!f) return;
    std::string word;
    // A folder switch takes the next word as its value. With "//tmp_dir /data/t" the first word
    // sets want_tmp and the second is used as the folder, even if it looked like a switch itself.
    bool want_tmp = false, want_setup = false;
    auto take = [&](const std::string& w) {
        if (want_tmp || want_setup) {
            // A redirected folder goes through the same private-folder check as the
            // environment's (and the setup folder's files move with it).
            if (want_tmp) {
                const std::string dir = sys_private_temp_dir(w);
                if (!dir.empty() && folder_fits(dir)) app_build_file_paths(nullptr, dir.c_str());
                else app_message(("The temp folder cannot be used: " + w.substr(0, 200)).c_str());
            } else if (!cmd_file_depth && folder_fits(w)) {
                // The temp folder stays, being passed as null. The scan goes on in the file
                // already open, although app_profile_path now names another.
                app_build_file_paths(w.c_str(), nullptr);
            }
            // Cleared even when the folder was refused, so the word after it is read as an
            // ordinary word again.
            want_tmp = want_setup = false;
            return;
        }
        if (w.size() < 2 || w[0] != '/' || w[1] != '/') return;
        const std::string low = lower(w.substr(2));
        if (low == "v41") app_compat_v41 = 1;
        else if (low == "tmp_dir") want_tmp = true;
        else if (low == "setup_dir") want_setup = true;
        else if (low == "noshow") {
            trace_printf("showqm=0  (bat comm)\n");
            app_show_window = 0;
        }
    };
    // c is an int so that EOF stays distinct from a byte of 255.
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) take(word);
            word.clear();
        } else if (word.size() < 1499) {
            // Characters past 1499 are dropped, so an overlong word is cut short, not split in
            // two.
            word += char(c);
        }
    }
    // The last word may end at the end of the file with no blank after it.
    if (!word.empty()) take(word);
    std::fclose(f);
}

void app_set_number_formats() {
    int digits = app_settings.export_decimals;
    // 6 gives "%1.6g ", 12 is held to 9, and 0 gives 5 digits, not 1.
    if (digits > 9) digits = 9;
    if (digits < 1) digits = 5;
    std::snprintf(app_number_format[0], sizeof app_number_format[0], "%%1.%dg ", digits);
    std::snprintf(app_number_format[1], sizeof app_number_format[1], "%%1.%dg  ", digits);
}

// The main menus: QMMENU is the program's own, QMWMENU the standard one (offset 76).
void app_swap_main_menu() {
    // Each call toggles: from any menu but the standard one it goes to the standard one, and from
    // there to the program's own. The menus are loaded once and kept, since the one not attached
    // to the window is still needed for the next swap.
    if (!app_main_window || app_no_menu) return;
    if (!app_menu_qm) app_menu_qm = LoadMenu(nullptr, "QMMENU");
    if (!app_menu_qmw) app_menu_qmw = LoadMenu(nullptr, "QMWMENU");
    const bool to_standard = GetMenu(app_main_window) != app_menu_qmw;
    SetMenu(app_main_window, to_standard ? app_menu_qmw : app_menu_qm);
    app_settings.windows_menu = to_standard ? 1 : 0;
    cstyle_check_style_menu();
    graph_sync_menus();
    gwin_refresh_menu_states();
}

bool app_create_main_window(HINSTANCE instance, int show_command) {
    app_read_profile_switches();
    app_start_minimised = show_command == SW_SHOWMINNOACTIVE;
    app_accelerators = LoadAccelerators(instance, "qmAcc");

    const bool debug = !env("DBG").empty();
    const SettingsReadResult read =
        app_read_settings_file(app_settings_path.c_str(), app_settings, debug, app_restore_folder != 0);
    if (read.folder_read && !read.data_folder.empty()) {
        // A saved folder that has since been removed or is no longer a folder is dropped, and
        // app_data_folder stays as it was.
        struct stat st;
        if (stat(read.data_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) app_data_folder = with_slash(read.data_folder);
    }
    app_startup_rect = app_settings.main_window;
    if (read.status == SettingsRead::wrong_magic && !debug)
        app_message("Quilmera could not find an initialization file appropriate for this release.  It is "
                    "starting with all default settings.");
    app_set_number_formats();

    // Only an all-empty rectangle is "not set": a window at the screen's left edge keeps its place.
    RECT r = app_settings.main_window;
    // Also catches a rectangle with its edges reversed. On a screen of 1920 by 1080 the
    // replacement is 10, 10, 1440, 810, a window 1430 wide and 800 high. The saved settings are
    // not changed here.
    if (r.right <= r.left || r.bottom <= r.top) {
        r.left = r.top = 10;
        r.right = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
        r.bottom = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
    }
    DWORD style = app_no_menu ? (WS_POPUP | WS_THICKFRAME) : WS_OVERLAPPEDWINDOW;
    int show = show_command;
    if (app_settings.main_size_type == 2) {
        style |= WS_MAXIMIZE;
        if (!app_start_minimised) show = SW_SHOWMAXIMIZED;
    }
    HWND hwnd = CreateWindow("qmwc", "Quilmera", style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                             nullptr, instance, nullptr);
    if (!hwnd) return false;
    // Messages sent while CreateWindow runs reach the window procedure with app_main_window still
    // null.
    app_main_window = hwnd;
    win_watch_session_end(hwnd);
    if (app_show_window) trace_create_terminal(hwnd);
    if (!app_no_menu) {
        // The class menu is adopted as the program's own menu, so that app_swap_main_menu can
        // return to it.
        app_menu_qm = GetMenu(hwnd);
        if (!app_menu_qm) {
            app_menu_qm = LoadMenu(instance, "QMMENU");
            SetMenu(hwnd, app_menu_qm);
        }
    }
    const DWORD version = GetVersion();
    // A clear top bit in the GetVersion result means the NT family.
    app_is_nt = (version & 0x80000000u) == 0;
    app_is_win95 = app_is_win32s = 0;
    app_coord_limit = 32000.0f;

    // Paired with the dev_end at the bottom, so the start-up files are read and drawn inside this
    // bracket.
    dev_begin();
    app_init_screen(hwnd, r);

    if (app_start_minimised) SendMessage(hwnd, WM_SIZE, app_settings.main_size_type, 0);
    if (!app_embedded && app_show_window) ShowWindow(hwnd, show);
    // A window that is never shown gets no size message from ShowWindow, so the client size is
    // sent by hand; a maximised window gets it as well.
    if (app_embedded || !app_show_window || app_settings.main_size_type == 2) {
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, app_settings.main_size_type, MAKELPARAM(WORD(c.right), WORD(c.bottom)));
    }
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message is posted again because taking it here would hide it from the
            // message loop, and the run would not end.
            PostQuitMessage(int(m.wParam));
            break;
        }
        if (m.hwnd == hwnd && app_accelerators && TranslateAccelerator(hwnd, app_accelerators, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    if (app_settings.windows_menu && !app_no_menu) {
        // The window still has the program's own menu here, so the toggle goes to the standard one
        // and sets the setting back to 1.
        app_settings.windows_menu = 0;
        app_swap_main_menu();
    }
    font_select(16, 1);
    app_finish_startup();
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    dev_end();
    return true;
}

void app_finish_startup() {
    graph_paint_background();
    if (fwe_top) fwe_select(fwe_top->handle);
    cstyle_check_style_menu();
    app_load_startup_files(0);
    // Must follow the load, which is what finds the name for the title.
    set_title();
    if (app_settings.curve_toolbar_shown && app_show_window) ctb_open();
    mouse_restore_cursor();
    layout_update_hidden();
}

void app_load_startup_files(int no_open_prompt) {
    // The flag is up only while the first graph is added.
    layout_startup_graph = 1;
    graph_add();
    layout_startup_graph = 0;
    // Marks the reads as coming from command files; app_message lowers the depth for its own boxes
    // so that they still appear.
    ++cmd_file_depth;
    // Bit 0 is set once shutdown has gone ahead, and the files left in the queue are then not
    // read.
    for (int i = 0; i < app_startup_count && !(app_quit_bits & 1); ++i) {
        if (app_startup_files[i].empty()) continue;
        read_startup_entry(i);
        // A named file is read once. A later call finds its slot empty and skips it, but reads
        // attrib.qm and profile.qm again.
        if (i >= 2) app_startup_files[i].clear();
    }
    --cmd_file_depth;
    if (app_quit_bits & 1) return;
    // A pending curve whose source is still attrib.qm holds only the defaults set there, with no
    // later file behind it. The comparison is by text, not by pointer.
    if (cstyle_pending_curve && cstyle_pending_curve->source && app_attrib_path == cstyle_pending_curve->source)
        cstyle_drop_pending();
    GraphRecord* g = graph_current;
    const bool empty = !g || !g->curves;
    // The open box appears only in a visible, uncontrolled run that has no curves and no data
    // table, and only if the setting allows it.
    if (empty && !no_open_prompt && !app_start_minimised && app_focus_mode != 0 && app_settings.open_box_at_start &&
        app_show_window && !app_api_mode && !app_embedded && !sheet_is_open()) {
        cstyle_add_curve_command();
    } else if (g && !redraw_graph_is_fresh(g)) {
        redraw_graph(3);  // not when the read of the last file drew it already
    }
    graph_sync_menus();
    gwin_refresh_menu_states();
}

int app_main(int argc, char** argv) {
    // Held up through the whole start-up and lowered just before the loop; app_after_loop raises
    // it again for the final half of shutdown.
    ++app_busy_depth;
    app_started = 1;
    // A name that could not be taken does not stop the run; it only shows in the exit status.
    if (!app_parse_command_line(argc, argv)) app_exit_status = 1;
    if (!env("DBG").empty()) app_open_debug_log();
    if (app_api_mode) remote_start();  // early, so a controller can ask whether start-up is over
    if (!app_register_classes(nullptr) || !app_create_main_window(nullptr, SW_SHOWNORMAL)) {
        std::fprintf(stderr, "Qmw32: the main window could not be made.\n");
        --app_busy_depth;
        return 2;
    }
    remote_startup_done();
    app_start_minimised = 0;
    if (app_focus_mode == 1 && !sheet_is_open()) SetFocus(app_main_window);
    else if (app_focus_mode == -1) app_return_focus("", 1);
    // Exit chosen by a start-up file, and a hidden run that nothing can reach any more, end
    // the run once the start-up files are read.
    if (app_quit_when_done & 1) {
        // app_shutdown posts the quit message only while the low four bits are clear, so they are
        // cleared first. Its argument of 1 still brings no save question, because
        // app_quit_when_done rules it out.
        app_quit_bits = 0;
        app_shutdown(1);
    } else if (!app_show_window && !app_api_mode) {
        app_quit_bits = 0;
        app_shutdown(0);
    }
    --app_busy_depth;
    trace_printf("start-up done\n");
    // The loop is entered even when the run is already ending: it picks up the posted quit
    // message, and app_after_loop then writes the settings and removes the scratch files.
    const int quit_value = app_message_loop();
    return app_after_loop(quit_value);
}

// Only forgets: no window or menu is destroyed and no log closed, so a run must have gone through
// app_after_loop first.
void app_startup_reset() {
    app_started = 0;
    app_busy_depth = 0;
    app_embedded = app_api_mode = app_no_menu = 0;
    app_show_window = app_restore_folder = 1;
    app_caption.clear();
    app_caption_set = false;
    app_run_file.clear();
    app_focus_mode = 1;
    app_return_window = nullptr;
    app_start_minimised = app_compat_v41 = 0;
    app_main_window = nullptr;
    app_accelerators = nullptr;
    app_exit_status = 0;
    app_read_full_rights = 1;
    app_menu_qm = app_menu_qmw = nullptr;
    app_program_dir.clear();
    app_setup_dir.clear();
    app_temp_dir.clear();
    app_profile_path.clear();
    app_attrib_path.clear();
    app_settings_path.clear();
    app_help_path.clear();
    for (auto& p : app_scratch_path) p.clear();
    for (auto& f : app_startup_files) f.clear();
    app_startup_count = 2;
    app_startup_rect = RECT{0, 0, 0, 0};
    app_data_folder.clear();
    g_title_file.clear();
    // The "%s" copies the text as it is; used as the format itself, "%1.6g " would ask for a
    // number.
    std::snprintf(app_number_format[0], sizeof app_number_format[0], "%s", "%1.6g ");
    std::snprintf(app_number_format[1], sizeof app_number_format[1], "%s", "%1.6g  ");
    app_main_loop_reset();
    app_quit_when_done = 0;
    remote_reset();
}
