// Adding curves: the "data file or eqn:" command, tool results loaded as curves styled like
// their source, naming a result file, copying a loaded data set, the file label, and the size
// of character marks.
#include "plot/data/add_curves.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plot/analysis/transform.h"
#include "plot/data/coldef.h"
#include "plot/data/command_line.h"
#include "plot/data/file_dialog.h"
#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/graph/notes.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_system.h"
#include "plot/render/curve_style.h"
#include "plot/render/marks.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/font_cache.h"
#include "plot/shell/messages.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"
#include "plot/shell/text_styles.h"

namespace {

AddCurveState g_state;

CurveRecord* pending() {
    if (!cstyle_pending_curve) cstyle_new_curve_record();
    return cstyle_pending_curve;
}

// The newest curve of the current graph: the first of its list, the last with reverse numbering.
CurveRecord* newest_curve() {
    GraphRecord* g = graph_current;
    CurveRecord* c = g ? g->curves : nullptr;
    if (c && app_settings.reverse_curve_numbering)
        while (c->next) c = c->next;
    return c;
}

// A keyword line typed (or read) at the prompt: written to qm.tmp and read as a file.
void run_keyword_line(const char* line) {
    const std::string& tmp = app_scratch_path[QM_TMP];
    FILE* f = tmp.empty() ? nullptr : sys_open_scratch(tmp.c_str(), "w");
    if (!f) {
        msg_lines(2, "Could not open file", tmp.c_str());
        return;
    }
    const bool written = std::fprintf(f, "%s\n", line) >= 0;
    if (std::fclose(f) != 0 || !written) {
        msg_lines(2, "Could not open file", tmp.c_str());
        std::remove(tmp.c_str());
        return;
    }
    if (CurveRecord* p = pending()) p->value_size = 0;  // plain text without read options
    // A line the user typed runs with every right; one read from a file keeps that file's.
    const uint8_t rights = app_read_full_rights;
    if (!rd_in_command_file()) app_read_full_rights = 1;
    rd_read_file(tmp.c_str());
    app_read_full_rights = rights;
    std::remove(tmp.c_str());
}

void read_data_file(const char* name) {
    CurveRecord* p = pending();
    if (!p) return;
    sz_set_owned(name, &p->source);
    if (addc_copy_loaded_data(name)) return;
    // A file the user opens is a document: its commands that save, print or quit ask first.
    // A file named by a command file keeps that file's rights.
    const uint8_t rights = app_read_full_rights;
    if (!rd_in_command_file()) app_read_full_rights = 0;
    const int result = rd_read_file(name);
    app_read_full_rights = rights;
    if (result < 0) {
        msg_lines(2, "Could not open file", name);
        return;
    }
    if (result > 0) addc_file_label(name);
}

// Moves a file: a rename, or across file systems a copy into a temporary file beside the
// target renamed over it, so the target is never left half written.
bool move_file(const char* from, const char* to) {
    if (std::rename(from, to) == 0) return true;
    if (errno != EXDEV) return false;
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    std::string tmp = std::string(to) + ".XXXXXX";
    std::vector<char> tmpl(tmp.begin(), tmp.end());
    tmpl.push_back(0);
    const int out = mkstemp(tmpl.data());
    bool ok = out >= 0;
    char block[512];
    for (ssize_t n; ok && (n = read(in, block, sizeof block)) != 0;) {
        if (n < 0 || write(out, block, size_t(n)) != n) ok = false;
    }
    close(in);
    if (out >= 0) ok = close(out) == 0 && ok;
    if (ok) ok = std::rename(tmpl.data(), to) == 0;
    if (!ok && out >= 0) std::remove(tmpl.data());
    if (ok) std::remove(from);
    return ok;
}

}  // namespace

AddCurveState& addc_state = g_state;

void addc_from_file_or_equation() {
    page_view_close();
    crosshair_erase();
    const int depth = cmd_file_depth;
    const int size = FDLG_ANSWER_MAX + FDLG_EQUATION_EXTRA + 1;
    std::vector<char> answer(size_t(size), 0);
    const CurveRecord* p = pending();
    std::snprintf(answer.data(), size_t(size), "%s", p && p->source ? p->source : g_state.last_answer.c_str());
    const uint8_t quotes = rd_state.multiline_quotes;
    if (g_state.multiline_equations) rd_state.multiline_quotes = 1;
    const int cls = fdlg_ask_file_name_full("data file or eqn:", answer.data(), size, 0, FDLG_OPEN_DATA);
    rd_state.multiline_quotes = quotes;
    const bool remember = (cls == FDLG_EQUATION && !rd_in_command_file()) || cls == FDLG_BAD_EQUATION;
    if (remember) g_state.last_answer = std::string(answer.data()).substr(0, cls == FDLG_EQUATION ? 250 : size_t(size));
    else if (depth >= g_state.previous_depth) g_state.last_answer.clear();
    g_state.previous_depth = depth;
    if (fdlg_state.cancelled) return;
    switch (cls) {
    case FDLG_KEYWORD: {
        // In a file the keyword's arguments follow on the line (a quoted answer holds them).
        std::string line = answer.data();
        if (rd_in_command_file() && !rd_state.quote_char && !rd_state.at_eol) {
            char rest[1024];
            rd_rest_of_line(rest, sizeof rest - 1);
            if (rest[0]) line += std::string(" ") + rest;
        }
        run_keyword_line(line.c_str());
        break;
    }
    case FDLG_FILE:
        read_data_file(answer.data());
        break;
    case FDLG_EQUATION:
        if (CurveRecord* c = pending()) sz_set_owned(answer.data(), &c->source);
        xfm_run_equation(answer.data());
        break;
    default:
        break;
    }
}

CurveRecord* addc_load_file(const char* path, int32_t source_id) {
    CurveRecord* p = pending();
    if (!p) return nullptr;
    if (!app_settings.save_compressed) p->value_size = 0;
    const uint8_t saved[4] = {cstyle_default_connect, cstyle_default_marks, cstyle_default_dash, cstyle_default_bars};
    const CurveRecord* source = nullptr;
    for (CurveRecord* c = graph_current ? graph_current->curves : nullptr; c && source_id; c = c->next)
        if (c->id == source_id) source = c;
    const bool fft = std::strcmp(path + std::max<size_t>(std::strlen(path), 6) - 6, "qm.fft") == 0;
    if (!source) {
        cstyle_default_connect = fft ? 0 : 1;
        cstyle_default_marks = 0;
        if (fft) cstyle_default_bars = 1;
    } else {
        cstyle_default_connect = source->connect;
        cstyle_default_marks = source->marks;
        cstyle_default_dash = source->dashed;
        cstyle_default_bars = source->bars;
    }
    const int32_t names_row = rd_settings.names_row;
    rd_settings.names_row = 0;
    rd_read_file(path);
    rd_settings.names_row = names_row;
    cstyle_default_connect = saved[0];
    cstyle_default_marks = saved[1];
    cstyle_default_dash = saved[2];
    cstyle_default_bars = saved[3];
    return newest_curve();
}

void addc_name_result(const char* kind, const char* path) {
    CurveRecord* c = newest_curve();
    if (!app_settings.safety_computed_data) {
        if (c) sz_set_owned("", &c->source);
        return;
    }
    char prompt[120];
    std::snprintf(prompt, sizeof prompt, "file for %s data:", kind);
    char answer[FDLG_ANSWER_MAX + 1] = "";
    fdlg_state.status_text = 782;
    fdlg_ask_file_name(prompt, answer, sizeof answer, FDLG_SAVE);
    const bool keep = answer[0] && std::strcmp(answer, "n") != 0 && !std::strchr(answer, ' ') && !fdlg_state.cancelled;
    // Moving a file to a name read from a file writes to the disk: a document must ask first.
    if (keep && app_command_permitted(0, prompt)) {
        const std::string target = fdlg_resolve(answer);
        if (move_file(path, target.c_str())) {
            if (c) sz_set_owned(target.c_str(), &c->source);
            return;
        }
        msg_lines(2, "Could not open file", target.c_str());
    }
    if (c) sz_set_owned("", &c->source);
}

bool addc_copy_loaded_data(const char* path) {
    if (!app_settings.copy_reloaded_data) return false;
    const CurveRecord* source = nullptr;
    for (GraphRecord* list : {graph_page_list, graph_minimised_list})
        for (GraphRecord* g = list; g; g = g->next)
            for (const CurveRecord* c = g->curves; c; c = c->next)
                if (c->source && c->computed_points == 0 && std::strcmp(c->source, path) == 0) source = c;
    if (!source) return false;
    CurveRecord* p = pending();
    if (!p) return false;
    // A fresh chain: each block with the source block's rows and a copy of its values.
    DataBlock* first = nullptr;
    DataBlock* last = nullptr;
    bool ok = true;
    for (const DataBlock* b = source->blocks; b && ok; b = b->next) {
        if (b->rows == 0) continue;
        DataBlock* nb = cstyle_alloc_block(b->rows, source->values_per_row);
        if (!nb) {
            ok = false;
            break;
        }
        nb->rows = b->rows;
        std::memcpy(nb->data, b->data, sizeof(float) * size_t(b->rows) * size_t(source->values_per_row));
        nb->prev = last;
        if (last) last->next = nb;
        else first = nb;
        last = nb;
    }
    if (!ok || !first) {
        cstyle_free_chain(first);
        msg_box("Error copying data.");
        return false;
    }
    cstyle_free_chain(p->blocks);
    p->blocks = first;
    cstyle_pending_block = last;
    p->values_per_row = source->values_per_row;
    coldef_free_column_names(p);
    p->column_names = coldef_copy_names(source->column_names);
    if (rd_in_command_file()) {
        coldef_default_definition(&p->column_def, p->values_per_row);
        coldef_split_data_set();
    } else {
        coldef_define_columns(4, nullptr);
    }
    return true;
}

void addc_file_label(const char* path) {
    GraphRecord* g = graph_current;
    if (!app_settings.file_name_on_graph || !g || !g->curves) return;
    std::string text = "file: ";
    for (const char* s = path; *s; ++s) {
        text += *s;
        if ((*s == '\\' || *s == '^' || *s == '_') && s[1] != '{') text += *s;  // not markup
    }
    const float fx = app_settings.file_name_pos[0], fy = app_settings.file_name_pos[1];
    const bool placed = fx < 10 && fy < 10;
    note_create_label(text.c_str(), placed ? fx : 0.5f, placed ? fy : -1.0f, 15);
}

bool addc_marker_char_size(const CurveRecord* c) {
    if (!c) return false;
    const bool character = (c->style == 15 && c->mark_char) || c->custom_mark > MARK_CHAR;
    if (!character) return false;
    font_select(style_text_size(0), FONT_FACE_TEXT);
    const char mark[2] = {char(c->mark_char ? c->mark_char : c->custom_mark), 0};
    const int width = font_text_width(mark);
    float half_height = 0.8f * float(font_text_height) / 2.0f;
    if (mark[0] >= 'a' && mark[0] <= 'z') half_height *= 0.8f;
    g_state.mark_half_width = int8_t(std::min(width / 2, 127));
    g_state.mark_half_height = int8_t(std::min(int(half_height), 127));
    cstyle_mark_offset[0] = g_state.mark_half_width;
    cstyle_mark_offset[1] = g_state.mark_half_height;
    return true;
}

void addc_reset() { g_state = AddCurveState{}; }
