// Remote control: the commands 70-90 and the notifications, served from the program's socket.
#include "plot/shell/remote.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>
#include <algorithm>

#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/graph/axis_draw.h"
#include "plot/graph/graph.h"
#include "plot/kernel/device.h"
#include "plot/kernel/memory.h"
#include "plot/render/curve_2d.h"
#include "plot/render/extents.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/platform/win_messages.h"
#include "plot/platform/win_remote.h"
#include "plot/platform/win_system.h"
#include "plot/render/redraw.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/main_loop.h"
#include "plot/shell/messages.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"
#include "plot/shell/undo.h"

uint8_t remote_state = 0;
uint8_t remote_running = 0;
uint8_t remote_mode = 0;
int32_t remote_curve = 0;
uint8_t remote_fast_redraw = 0;
uint16_t remote_high_word = 0;
int32_t remote_notify_window = 0;
uint16_t remote_notify_id = 0;
uint8_t remote_label_count = 0;
uint8_t remote_restoring = 0;
LRESULT remote_result = 0;

namespace {

std::string g_socket_path;
int g_serving_peer = 0;  // the connection whose request runs now
bool g_starting = false;  // the end of start-up runs a deferred load

bool takes_file_name(int id) { return id == 71 || id == 80 || id == 82 || id == 84; }

bool ready() { return remote_state == 1 && app_busy_depth == 0 && remote_running == 0; }

// The name a load or delete works on: the handle's text, else the run= file.
std::string request_file_name(LPARAM lp) {
    std::string name = app_run_file;
    auto h = reinterpret_cast<HGLOBAL>(lp);
    if (!h) return name;
    const char* text = static_cast<const char*>(GlobalLock(h));
    if (!text) return name;  // not a live block: the run= file, as for a handle that cannot be locked
    const size_t n = strnlen(text, GlobalSize(h));
    if (n > 0 && n <= WIN_REMOTE_TEXT_MAX) name.assign(text, n);
    GlobalUnlock(h);
    return name;
}

// Only a regular file is deleted (never a link, a folder, a device or a socket).
void delete_file(const std::string& name) {
    struct stat st;
    if (name.empty() || lstat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        trace_printf("remote delete refused (not a regular file): %s\n", name.c_str());
        return;
    }
    if (unlink(name.c_str()) != 0) trace_printf("remote delete failed: %s\n", name.c_str());
}

// The current graph's curves in list order.
std::vector<CurveRecord*> curve_list(const GraphRecord* g) {
    std::vector<CurveRecord*> v;
    for (CurveRecord* c = g ? g->curves : nullptr; c; c = c->next) v.push_back(c);
    return v;
}

// The data of a curve (everything but its style, legend, axes and drawing object).
void swap_curve_data(CurveRecord* a, CurveRecord* b) {
    std::swap(a->kind, b->kind);
    std::swap(a->value_type, b->value_type);
    std::swap(a->value_size, b->value_size);
    std::swap(a->fast_ok, b->fast_ok);
    std::swap(a->sorted_x, b->sorted_x);
    std::swap(a->read_options, b->read_options);
    std::swap(a->col_x, b->col_x);
    std::swap(a->col_y, b->col_y);
    std::swap(a->col_z, b->col_z);
    std::swap(a->col_err1, b->col_err1);
    std::swap(a->col_err2, b->col_err2);
    std::swap(a->col_colour, b->col_colour);
    std::swap(a->col_date, b->col_date);
    std::swap(a->col_time, b->col_time);
    std::swap(a->values_per_row, b->values_per_row);
    std::swap(a->computed_points, b->computed_points);
    std::swap(a->decimals, b->decimals);
    std::swap(a->date_base, b->date_base);
    std::swap(a->extents, b->extents);
    std::swap(a->err_extents, b->err_extents);
    std::swap(a->colour_range, b->colour_range);
    std::swap(a->min_positive, b->min_positive);
    std::swap(a->source, b->source);
    std::swap(a->column_def, b->column_def);
    std::swap(a->column_names, b->column_names);
    std::swap(a->plot_cache, b->plot_cache);
    std::swap(a->blocks, b->blocks);
}

// A load of mode 1 or 2 that names curve N of the current graph: the graph and its curves
// as they were before the read, and whether the read's data went into curve N.
struct NamedLoad {
    GraphRecord* graph = nullptr;
    std::vector<CurveRecord*> before;
    bool updated = false;
};
NamedLoad g_named;

bool in_graph(const GraphRecord* g, const CurveRecord* c) {
    for (const CurveRecord* k = g->curves; k; k = k->next)
        if (k == c) return true;
    return false;
}

// Takes the curves out of the graph and frees them one at a time, so that a data chain
// another curve still holds stays.
void drop_curves(GraphRecord* g, const std::vector<CurveRecord*>& curves) {
    for (CurveRecord* c : curves) {
        for (CurveRecord** link = &g->curves; *link; link = &(*link)->next)
            if (*link == c) {
                *link = c->next;
                break;
            }
        c->next = nullptr;
        if (c->id > 0) obj_delete(c->id);
        graph_free_curves(c);
    }
}

// Rows per new block of appended data, as the reader stores them.
int append_block_rows(int vpr) {
    if (vpr > 200) {
        int rows = std::max(1, 16360 / (4 * vpr));
        while (rows > 1 && rows * vpr * 4 > MEM_SPECIAL_MAX) --rows;
        return rows;
    }
    return vpr < 16 ? 200 : 20;
}

int chain_rows(const DataBlock* b) {
    int n = 0;
    for (; b; b = b->next) n += b->rows;
    return n;
}

// Copies the rows of `from` (the first values of each row, as many as the target keeps)
// into new blocks linked after the target's chain. Returns the first new block, or null when
// there was nothing to copy or no memory (then nothing is linked).
DataBlock* append_rows(CurveRecord* target, const CurveRecord* from) {
    const int vpr = target->values_per_row, from_vpr = from->values_per_row;
    const int cap = append_block_rows(vpr);
    DataBlock *head = nullptr, *tail = nullptr;
    for (const DataBlock* b = from->blocks; b; b = b->next)
        for (int r = 0; r < b->rows; ++r) {
            if (!tail || tail->rows >= cap) {
                DataBlock* nb = cstyle_alloc_block(cap, vpr);
                if (!nb) {
                    cstyle_free_chain(head);
                    return nullptr;
                }
                if (tail) {
                    tail->next = nb;
                    nb->prev = tail;
                } else {
                    head = nb;
                }
                tail = nb;
            }
            std::memcpy(tail->data + size_t(tail->rows) * size_t(vpr), b->data + size_t(r) * size_t(from_vpr),
                        sizeof(float) * size_t(vpr));
            ++tail->rows;
        }
    if (!head) return nullptr;
    DataBlock* last = target->blocks;
    while (last->next) last = last->next;
    last->next = head;
    head->prev = last;
    return head;
}

// Widens a curve's extents by the rows from `first` on (the rows before it are counted in
// `old_rows`); grids, whose extents count rows, are scanned whole.
void scan_appended(CurveRecord* c, DataBlock* first, int old_rows) {
    if (c->kind == 1 || c->kind >= 100) {
        extent_scan_curve(c, 0);
        return;
    }
    CurveRecord part = *c;  // a plain record: the scan reads only its columns and extents
    part.blocks = first;
    part.next = nullptr;
    RdColumnStats stats = std::move(rd_column_stats);  // figures of the read, not of this curve
    rd_column_stats = RdColumnStats{};
    extent_scan_curve(&part, old_rows);
    rd_column_stats = std::move(stats);
    std::memcpy(c->extents, part.extents, sizeof c->extents);
    std::memcpy(c->err_extents, part.err_extents, sizeof c->err_extents);
    std::memcpy(c->colour_range, part.colour_range, sizeof c->colour_range);
    std::memcpy(c->min_positive, part.min_positive, sizeof c->min_positive);
    bool sorted = c->sorted_x && part.sorted_x;
    if (sorted && c->col_x >= 0 && first->prev && first->prev->rows > 0 && first->rows > 0) {
        const DataBlock* prev = first->prev;
        const float last_x = prev->data[size_t(prev->rows - 1) * size_t(c->values_per_row) + size_t(c->col_x)];
        sorted = first->data[c->col_x] >= last_x;
    }
    c->sorted_x = sorted ? 1 : 0;
}

// Draws only the appended points of every curve that holds the target's data (the curves of
// its data set, before or after it in the list), over what the graph shows (their drawings
// are kept, not cleared).
void draw_appended(GraphRecord* g, const CurveRecord* target, int old_rows) {
    const uint8_t load = redraw_remote_load, command = plot_remote_command;
    const int32_t start = plot_start_row;
    redraw_remote_load = 1;
    plot_remote_command = 1;
    plot_start_row = old_rows;
    dev_begin();
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->blocks == target->blocks) redraw_draw_curve(c);
    dev_polyline_flush();
    dev_end();
    redraw_remote_load = load;
    plot_remote_command = command;
    plot_start_row = start;
}

// Mode 1: the rows of the load's first curve are appended to curve N (when it keeps no more
// values per row than the new data) and only the new points are drawn.
bool append_to_named(GraphRecord* g, CurveRecord* target, const std::vector<CurveRecord*>& made) {
    if (target->values_per_row <= 0 || !target->blocks || target->values_per_row > made[0]->values_per_row) {
        trace_printf("remote load: curve %d keeps more values per row than the new data; loaded as new curves\n",
                     remote_curve);
        return false;
    }
    const int old_rows = chain_rows(target->blocks);
    DataBlock* first = append_rows(target, made[0]);
    if (!first && made[0]->blocks && chain_rows(made[0]->blocks) > 0) {
        trace_printf("remote load: no memory to append to curve %d; loaded as new curves\n", remote_curve);
        return false;
    }
    drop_curves(g, made);
    g_named.updated = true;
    if (!first) return true;  // nothing new: nothing to draw
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (c->blocks == target->blocks) {
            scan_appended(c, first, old_rows);
            plot_reset_cache(c);
        }
    if (redraw_read_queue_size() != 0) return false;  // the file asked for redraws: the full one
    draw_appended(g, target, old_rows);
    return true;
}

// Mode 2: curve N takes the data of the load's first curve and keeps its style; the other
// curves the load made go. With the fast redraw only x is autoranged.
bool replace_named(GraphRecord* g, CurveRecord* target, const std::vector<CurveRecord*>& made) {
    swap_curve_data(target, made[0]);
    plot_reset_cache(target);
    drop_curves(g, made);  // the first one takes curve N's old data with it
    g_named.updated = true;
    if (!remote_fast_redraw || redraw_read_queue_size() != 0) return false;
    redraw_graph(0);
    return true;
}

// The end of the outermost read of a load that names a curve.
bool after_named_read() {
    GraphRecord* g = graph_current;
    const std::vector<CurveRecord*>& before = g_named.before;
    if (!g || g != g_named.graph || remote_curve <= 0 || size_t(remote_curve) > before.size()) return false;
    CurveRecord* target = before[size_t(remote_curve) - 1];
    if (!in_graph(g, target)) return false;  // the file closed it
    std::vector<CurveRecord*> made;
    for (CurveRecord* c = g->curves; c; c = c->next)
        if (std::find(before.begin(), before.end(), c) == before.end()) made.push_back(c);
    if (made.empty()) return false;
    // The data set's first curve (its lowest y column) goes first: the list puts the newest first.
    std::stable_sort(made.begin(), made.end(), [](const CurveRecord* a, const CurveRecord* b) { return a->col_y < b->col_y; });
    return remote_mode == 1 ? append_to_named(g, target, made) : replace_named(g, target, made);
}

// Answers of a load besides 1 (run) and 0 (deferred).
constexpr LRESULT kNotRead = -1;       // no name, or the file could not be read (whole)
constexpr LRESULT kNoSuchCurve = -2;   // curve N of modes 1 and 2 is not in the current graph

LRESULT read_for_remote(const std::string& name) {
    const bool named = (remote_mode == 1 || remote_mode == 2) && remote_curve > 0;
    if (named) {
        const std::vector<CurveRecord*> now = curve_list(graph_current);
        if (size_t(remote_curve) > now.size()) {
            trace_printf("remote load of %s refused: the current graph has no curve %d\n", name.c_str(), remote_curve);
            return kNoSuchCurve;
        }
        g_named = NamedLoad{graph_current, now, false};
        rd_outer_read_done = after_named_read;
    }
    const int read = rd_read_file(name.c_str());
    const bool whole = read > 0 && !rd_state.read_error;
    rd_outer_read_done = nullptr;
    g_named = NamedLoad{};
    if (!whole) trace_printf("remote load of %s: the file could not be read%s\n", name.c_str(), read > 0 ? " whole" : "");
    return whole ? 1 : kNotRead;
}

LRESULT load(int id, LPARAM lp) {
    if (id == 84) {
        remote_restoring = 1;
        remote_mode += 2;
    } else if (id == 82) {
        remote_mode += 1;
    }
    ++remote_running;
    LRESULT result = 0;
    if (remote_state == 1) {
        const std::string name = request_file_name(lp);
        ++app_busy_depth;
        if (id == 71) {
            delete_file(name);
            result = 1;
        } else if (name.empty()) {
            trace_printf("remote load: no file named and no run= file\n");
            result = kNotRead;
        } else {
            const uint8_t rights = app_read_full_rights;
            app_read_full_rights = 1;  // a same-user peer's load may run every command
            app_messages_on = 0;
            ++undo_quiet;  // a remote load is never undone
            result = read_for_remote(name);
            --undo_quiet;
            app_messages_on = 1;
            app_read_full_rights = rights;
        }
        --app_busy_depth;
    } else if (id != 71) {
        // Remembered by its mode only: start-up loads the run= file once it is done. A delete
        // is not remembered (it would become a load).
        remote_state = uint8_t(remote_mode + 2);
    }
    remote_mode = 0;
    remote_restoring = 0;
    --remote_running;
    return result;
}

float float_of(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Adds the offset to both ends of the current graph's x range, kept as a fixed range.
void shift_range(LPARAM lp, bool redraw) {
    uint32_t bits = uint32_t(lp);
    if (app_is_win32s) bits = (uint32_t(remote_high_word) << 16) | (bits & 0xFFFF);
    const double offset = float_of(bits);
    GraphRecord* g = graph_current;
    if (!g || !std::isfinite(offset)) return;
    ++remote_running;
    g->range[0] += offset;
    g->range[2] += offset;
    g->range_f[0] = float(g->range[0]);
    g->range_f[2] = float(g->range[2]);
    g->auto_end[0] = g->auto_end[2] = 0;
    if (redraw) redraw_graph(0);
    --remote_running;
}

LRESULT run(int id, LPARAM lp) {
    switch (id) {
    case 70:
        return ready() ? 1 : 0;
    case 71:
    case 80:
    case 82:
    case 84:
        return load(id, lp);
    case 74: {
        const uint32_t bits = graph_current ? bits_of(graph_current->tic_spacing[0]) : 0;
        remote_high_word = uint16_t(bits >> 16);
        return LRESULT(bits);
    }
    case 75:  // the x labels the last drawn x axis placed left of the plot's right edge
        remote_label_count = uint8_t(std::clamp(axis_labels_in_view, 0, 255));
        return remote_label_count;
    case 76:
    case 77:
        shift_range(lp, id == 76);
        return 0;
    case 78:
        remote_fast_redraw = uint8_t(lp);
        return 0;
    case 81:
        // The save question is skipped for this shutdown only (a remote-controlled run never
        // asks it); the saved "when closing graphs" setting keeps its value.
        if (ready()) {
            app_quit_bits = 0;
            app_shutdown(1);
        }
        return 0;
    case 83:
        remote_curve = int32_t(lp);
        return 0;
    case 85: {
        const uint16_t old = remote_high_word;
        remote_high_word = uint16_t(lp);
        return old;
    }
    case 86:
        remote_notify_window = lp ? g_serving_peer : 0;
        return 0;
    case 87:
        remote_notify_id = uint16_t(lp);
        return 0;
    default:  // 72, 73, 79, 88, 89, 90 and anything else do nothing
        return 0;
    }
}

// A request from the socket, sent to the main window as the command it names.
int64_t serve(const WinRemoteRequest& request, int peer) {
    const int id = request.command;
    HGLOBAL text = nullptr;
    LPARAM lp = LPARAM(request.value);
    if (takes_file_name(id)) {
        lp = 0;  // a value is never taken for a handle
        if (request.has_text && (text = GlobalAlloc(GMEM_MOVEABLE, request.text.size() + 1))) {
            char* p = static_cast<char*>(GlobalLock(text));
            std::memcpy(p, request.text.c_str(), request.text.size() + 1);
            GlobalUnlock(text);
            lp = reinterpret_cast<LPARAM>(text);
        }
    }
    const int saved_peer = g_serving_peer;
    const LRESULT saved_result = remote_result;
    g_serving_peer = peer;
    remote_result = 0;
    if (app_main_window) SendMessage(app_main_window, WM_COMMAND, WPARAM(id), lp);
    else app_command(id, lp);
    const LRESULT result = remote_result;
    g_serving_peer = saved_peer;
    remote_result = saved_result;
    if (text) GlobalFree(text);
    return result;
}

void log_to_trace(const char* line) { trace_printf("%s", line); }

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Sockets "<pid>.sock" of programs that no longer run.
void remove_stale_sockets(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = readdir(d)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || end == e->d_name || std::strcmp(end, ".sock") != 0) continue;
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
    }
    closedir(d);
}

}  // namespace

LRESULT remote_command(int id, LPARAM lp) {
    // Only the socket (and the end of start-up) may run these: a number in a file or from a
    // menu never deletes, loads or quits.
    if (!g_serving_peer && !g_starting) {
        trace_printf("remote command %d ignored: it did not come from the remote-control socket\n", id & 0xFFFF);
        return remote_result = 0;
    }
    remote_result = run(id & 0xFFFF, lp);
    // Exit chosen inside a remotely loaded command file ends the run once the file is read.
    if ((app_quit_when_done & 1) && !rd_in_command_file() && !(app_quit_bits & 1)) {
        app_quit_bits = 0;
        app_shutdown(1);
    }
    return remote_result;
}

void app_api_notify(int code, int32_t value) {
    trace_printf("api_notify [%x %x]\n", unsigned(remote_notify_window), unsigned(remote_notify_id));
    if (!remote_notify_window || !remote_notify_id) return;
    trace_printf("NOTIFY!:  %x  (%d %d)  %d\n", unsigned(remote_notify_window), code, remote_notify_id, value);
    if (!win_remote_notify(remote_notify_window, uint16_t(code), remote_notify_id, value))
        trace_printf("notification %d dropped: the controlling program does not take it\n", code);
}

bool remote_start() {
    std::string folder;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        folder = with_slash(xdg) + "qmw32";
        folder = win_remote_private_folder(folder) ? folder + "/" : std::string();
    }
    if (folder.empty()) folder = app_temp_dir;  // the private temp folder
    if (folder.empty()) {
        app_message("Remote control is not available: there is no private folder for its socket.");
        return false;
    }
    remove_stale_sockets(folder);
    const std::string path = folder + std::to_string(getpid()) + ".sock";
    std::string error;
    win_remote_set_log(log_to_trace);
    if (!win_remote_listen(path, serve, &error)) {
        app_message(("Remote control is not available: " + error + ": " + path.substr(0, 200)).c_str());
        return false;
    }
    g_socket_path = path;
    trace_printf("remote control socket %s\n", path.c_str());
    return true;
}

void remote_stop() {
    win_remote_stop();
    g_socket_path.clear();
}

void remote_startup_done() {
    if (remote_state >= 2) {
        remote_mode = uint8_t(remote_state - 2);
        remote_state = 1;
        g_starting = true;
        remote_command(80, 0);
        g_starting = false;
    }
    remote_state = 1;
}

const std::string& remote_socket_path() { return g_socket_path; }

void remote_reset() {
    remote_stop();
    remote_state = remote_running = remote_mode = remote_fast_redraw = remote_label_count = remote_restoring = 0;
    remote_curve = 0;
    remote_high_word = 0;
    remote_notify_window = 0;
    remote_notify_id = 0;
    remote_result = 0;
    g_serving_peer = 0;
    g_starting = false;
}
