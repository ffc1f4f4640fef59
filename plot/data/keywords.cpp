// Command language: the "//" keyword interpreter. Each keyword is a row of one table, in the
// order the lines are compared; a row that needs command rights asks (once per file) before it
// runs at document level.
#include "plot/data/keywords.h"
#include "plot/data/binary.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "plot/data/coldef.h"
#include "plot/data/reader.h"
#include "plot/graph/axis_links.h"
#include "plot/graph/graph.h"
#include "plot/graph/grid.h"
#include "plot/graph/layout.h"
#include "plot/graph/tic_labels.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_messages.h"
#include "plot/render/curve_2d.h"
#include "plot/render/curve_style.h"
#include "plot/render/extents.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/selection.h"
#include "plot/shell/settings.h"
#include "plot/shell/startup.h"

// Runs one command keyword at a time. The caller passes the "//name" word, which is looked up in a
// constant table; the arguments are still in the reader, so they are pulled from there as tokens,
// either two at a time by the dispatcher or by the handler itself. Handlers leave their results in
// shared state: the values struct here, the application settings, the reader state, the current
// graph, or the curve record being built. Values in the struct last until the reset call, which
// has to run once at the start because some defaults are not zero.
CmdKeywordValues cmd_keyword_values;
// Both lists hold pointers owned by this module. Entry 0 is kept for the " |cancel" choice, which
// leaves 20 of the 21 places for equations.
char* cmd_fit_equations[21] = {};
char* cmd_xform_equations[21] = {};

namespace {

using Args = CmdKeywordArgs;
// Short alias: writing to K changes the global struct that other modules see.
CmdKeywordValues& K = cmd_keyword_values;

// Longest first and second argument, without the terminator. Handlers that read a third or later
// argument mostly use the second limit too.
constexpr int kFirstMax = 250, kSecondMax = 100;

// Returns a heap copy that the caller owns and releases with mem_free, or null when allocation
// fails. The zeroed block is one byte longer than the text, so the terminator is already in place
// after the memcpy.
char* dup_text(const char* s, size_t max = 100000) {
    const size_t n = strnlen(s, max);
    char* d = static_cast<char*>(mem_alloc_zeroed(n + 1));
    if (d) std::memcpy(d, s, n);
    return d;
}

// "off" (any case) turns a setting off, anything else on.
bool on(const char* word) { return strcasecmp(word, "off") != 0; }
// Text with no leading number gives 0, as does ival below, so a handler that must tell "0" from a
// word has to ask is_number first.
float fval(const char* text) { return std::strtof(text, nullptr); }
int ival(const char* text) { return std::atoi(text); }
// True when the text starts with a number; what follows is not checked, so "3abc" passes while ""
// and "abc" fail. strtod also accepts "nan" and "inf", so range tests must cope with those.
bool is_number(const char* t) {
    char* end = nullptr;
    std::strtod(t, &end);
    return t[0] && end != t;
}
// Reads the next token from the reader as a string. The returned count becomes the length, and a
// zero or negative count gives an empty string, which callers treat as "no argument".
std::string token(int max) {
    std::string buf(size_t(max) + 1, '\0');
    const int n = rd_next_token(buf.data(), max);
    buf.resize(size_t(std::max(n, 0)));
    return buf;
}

// When the current graph has an owner, the keyword acts on the owner. Returns null when there is
// no graph, so each caller checks before writing.
GraphRecord* current_graph() {
    GraphRecord* g = graph_current;
    return g && g->owner ? g->owner : g;
}

// Replaces the text of one macro. The copy is made before the old text is freed, so a failed
// allocation leaves the old macro in force.
void set_macro(int slot, const char* text) {
    if (slot < 1 || slot > 50) return;  // %1 to %50
    char* copy = dup_text(text);
    if (!copy) return;
    mem_free(rd_state.macro_args[slot]);
    rd_state.macro_args[slot] = copy;
}

// A token of a keyword that may span lines (quoted text goes on past line ends).
std::string multiline_token(int max) {
    // The flag is put back to its earlier value rather than to 0, so a caller that had already
    // switched it on keeps it on.
    const uint8_t saved = rd_state.multiline_quotes;
    rd_state.multiline_quotes = 1;
    std::string t = token(max);
    rd_state.multiline_quotes = saved;
    return t;
}

// Puts the cancel choice in front of a list that is still empty. Call it before appending the
// first equation, or that equation would take entry 0.
void ensure_cancel_entry(char** list) {
    if (!list[0]) list[0] = dup_text(" |cancel");
}

// --- Table A: keywords that read their own arguments ----------------------------------------

void kw_tdn(Args&) {
    // -1 means that no curve is picked; kw_pick_cols stores the same value when its argument is
    // not usable.
    K.pick_request = -1;
    K.pick_as_default = 0;
}
void kw_redef(Args&) { coldef_define_columns(1, nullptr); }
void kw_fit_fcn(Args&) {
    // The quoted equation may run over several lines. Its line ends are turned into blanks below
    // so that the list entry is a single line.
    std::string t = multiline_token(1024);
    std::replace(t.begin(), t.end(), '\n', ' ');
    std::replace(t.begin(), t.end(), '\r', ' ');
    if (t.empty()) return;
    ensure_cancel_entry(cmd_fit_equations);
    cmd_choice_list_append(t.c_str(), cmd_fit_equations);
}
// Reads up to four numbers from the rest of the line and stores them twice: in the shared values
// and in the curve being built.
void kw_dcon(Args&) {
    CurveRecord* p = cstyle_pending_curve;
    // Without a pending curve a new record is started. If that fails p stays null and the numbers
    // go only into the shared values.
    if (!p && cstyle_new_curve_record()) p = cstyle_pending_curve;
    int count = 0;
    while (count < 4 && !rd_state.at_eol && !rd_state.at_eof) {
        char t[41] = "";
        if (!rd_next_token(t, 40)) continue;
        const char c = t[0];
        // Words between the numbers are skipped and do not use up a place: "//dcon a 1.5 b -2"
        // stores 1.5 and -2 with a count of 2.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-')) continue;
        const float v = fval(t);
        K.data_constants[count] = v;
        if (p) p->constants[count] = v;
        ++count;
    }
    // The count says how many entries are valid; entries past it keep whatever an earlier keyword
    // put there.
    K.constants_count = K.constants_count_copy = count;
    // The marker stays set until cmd_keywords_read_ended clears it; the constants themselves
    // outlive it.
    K.constants_marker = 254;
}
void kw_priv(Args&) {
    // The attribute words of a private axis: axis letter, COLUMN=, RNG=, LOG, REV, EXP, ROT,
    // MINS=0, MAJS=0, TICS=, F=, and a quoted title. The title, log and range go into the
    // column's style node; the words are kept whole for the private axes.
    std::string words;
    // -1 means no axis letter has been seen yet. Column 2 is the default and belongs to style node
    // 0.
    int axis = -1, column = 2;
    bool log = false, range_given = false;
    float range[2] = {0, 0};
    std::string title;
    // The guard ends the loop after 1000 rounds even if the reader keeps returning empty tokens
    // without reaching the end of the line.
    for (int guard = 0; guard < 1000 && !rd_state.at_eol && !rd_state.at_eof; ++guard) {
        char t[256] = "";
        if (!rd_next_token(t, 255)) continue;
        // The quote state describes the token just read, so it is taken before anything else is
        // read.
        const bool quoted = rd_state.quote_char != 0;
        if (!words.empty()) words += ' ';
        words += t;
        if (quoted) {
            // Quoted text is tested first, so a title such as "x" or "log" is not mistaken for an
            // attribute. With several quoted texts the last one wins.
            title = t;
        } else if (axis < 0 && (t[0] == 'x' || t[0] == 'y' || t[0] == 'X' || t[0] == 'Y') && !t[1]) {
            // x becomes 0 and y becomes 1, the index into the node's two-axis arrays. Only the
            // first axis letter counts; a later one matches no branch and is just kept in the
            // words.
            axis = std::tolower(static_cast<unsigned char>(t[0])) - 'x';
        } else if (strncasecmp(t, "column=", 7) == 0) {
            column = ival(t + 7);
        } else if (strncasecmp(t, "rng=", 4) == 0) {
            // Both ends are needed: "rng=0,10" converts two numbers and is used, "rng=5" converts
            // one and leaves the node's range alone.
            range_given = std::sscanf(t + 4, "%f,%f", &range[0], &range[1]) == 2;
        } else if (strcasecmp(t, "log") == 0) {
            log = true;
        }
    }
    // The words are stored even when no axis letter was given; only the style node update below
    // depends on the axis.
    K.private_axis_words = words;
    if (axis < 0) return;
    // Nodes count from 0 for column 2, so "column=3" asks for node 1.
    ColumnStyleNode* node = coldef_find_style_node(column - 2);
    if (!node) return;
    node->priv_given[axis] = 1;
    // The node stores the opposite of LOG: 1 for a linear axis, 0 for a logarithmic one. This is
    // written each time, so repeating the keyword without LOG makes the axis linear again.
    node->priv_linear[axis] = log ? 0 : 1;
    if (range_given) {
        node->priv_range[axis][0] = range[0];
        node->priv_range[axis][1] = range[1];
    }
    if (!title.empty()) {
        // The node owns its title, so the old text is released before the new copy takes its
        // place.
        mem_free(node->priv_title[axis]);
        node->priv_title[axis] = dup_text(title.c_str());
    }
}
// Binds text to a function key. Both arguments are read before the key number is checked, so a bad
// number still consumes its text.
void kw_fkey(Args&) {
    const int key = ival(token(kFirstMax).c_str());
    std::string text = multiline_token(250);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    // Brings line ends down to a single '\n': the '\r' of a "\r\n" pair is dropped and a lone '\r'
    // is replaced, so "a\r\nb\rc" becomes "a\nb\nc".
    std::string lf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            lf += '\n';
        } else {
            lf += text[i];
        }
    }
    if (key < 1 || key > 12) return;
    // Keys 1 to 12 map to slots 0 to 11. The last argument tells whether the current command level
    // is full at the time of binding.
    gwin_set_key_macro(key - 1, lf.c_str(), cmd_current_level() == CmdLevel::full);
}

// --- Tables B to F ---------------------------------------------------------------------------

void kw_bg(Args&) {
    K.page_size[0] = 8.0f;
    K.page_size[1] = 6.0f;
    K.page_line_weight = 3;
    K.page_text_size = 12;
}
void kw_cx(Args& a) { extent_set_range_text(0, a.first, a.second); }
void kw_cy(Args& a) { extent_set_range_text(1, a.first, a.second); }
void kw_lt(Args& a) {
    char text[101];
    std::snprintf(text, sizeof text, "%s", a.first);
    // The last argument selects which column style is set: 1 here, 3 from kw_scale, 6 from kw_cwt
    // and 7 from kw_style.
    coldef_set_column_style(text, a.second, 1);
}
void kw_nc(Args&) { rd_state.end_curve_request = 1; }
// A count below 1, which includes a bare keyword or a word, falls back to 5 digits.
void kw_ls(Args& a) { tic_max_label_digits = a.n < 1 ? 5 : a.n; }
void kw_no_border(Args&) {
    if (GraphRecord* g = current_graph()) g->border = 0;
}
void kw_radians(Args&) { app_settings.angle_degrees = 0; }
void kw_degrees(Args&) { app_settings.angle_degrees = 1; }
void kw_set_color(Args& a) {
    // The is_number tests matter because a word converts to 0, which is inside both ranges:
    // "//set_color red 3" would otherwise change colour 0.
    if (a.n < 0 || a.n > 22 || a.m < 0 || a.m > 21 || !is_number(a.first) || !is_number(a.second)) return;
    app_settings.screen_colors[a.n] = BYTE(a.m);
}
void kw_angular_grid(Args& a) {
    if (a.n >= 0) app_settings.polar_radial_step = a.n;
}
void kw_arrow_scaler(Args& a) { app_settings.arrow_size = fval(a.first); }
void kw_arrow_angle(Args& a) {
    if (a.n >= 0 && a.n <= 90) app_settings.arrow_angle = BYTE(a.n);
}
void kw_close_arrow(Args&) { app_settings.arrow_closed = 1; }
void kw_quick_quit(Args&) { app_settings.safety_close_graphs = 0; }
void kw_mem_check(Args&) { graph_mem_check = 1; }
void kw_udf_tol(Args& a) { app_settings.fit_tolerance = fval(a.first); }
void kw_xform_fcn(Args& a) {
    // Returning before the cancel entry is made keeps an empty argument from creating a list that
    // holds nothing but "cancel".
    if (!a.first[0]) return;
    ensure_cancel_entry(cmd_xform_equations);
    cmd_choice_list_append(a.first, cmd_xform_equations);
}
void kw_pause(Args& a) { cmd_pause(fval(a.first), 0); }
void kw_wait(Args&) { cmd_pause(0.0f, 1); }
void kw_logtic_even(Args&) { tic_log_first_minor = 1; }
void kw_logtic_odd(Args&) { tic_log_first_minor = 0; }
// Takes four page fractions, two opposite corners of the graph. The dispatcher has read two of
// them, so the other two are read here, and nothing is stored unless all four pass.
void kw_pos(Args& a) {
    const std::string third = token(kSecondMax), fourth = token(kSecondMax);
    if (!is_number(a.first) || !is_number(a.second) || !is_number(third.c_str()) || !is_number(fourth.c_str())) return;
    const float r[4] = {fval(a.first), fval(a.second), fval(third.c_str()), fval(fourth.c_str())};
    // Written as a negated range test so that NaN, which compares false with everything, is turned
    // away along with values outside 0 to 1.
    for (float v : r)
        if (!(v >= 0.0f && v <= 1.0f)) return;
    // The second corner must lie beyond the first in both directions: 0.1 0.1 0.9 0.8 passes,
    // while 0.5 0.1 0.5 0.8 has no width and is ignored.
    if (!(r[2] > r[0] && r[3] > r[1])) return;
    std::copy(r, r + 4, layout_pending_rect);
    // The rectangle and this flag are set before the layout call so that both are in place when it
    // runs. Nothing here reads the out values.
    layout_pending_position = 1;
    float out[4];
    layout_apply_page_position(out, 1);
}
// Turns two axis references into ids and passes them on as text, the form coldef_set_column_style
// takes. The axis and private results of the parser are not used.
void kw_scale(Args& a) {
    int axis, ids[2] = {0, 0}, priv;
    cmd_parse_axis_ref(a.first, &axis, &ids[0], &priv);
    cmd_parse_axis_ref(a.second, &axis, &ids[1], &priv);
    char x[16], y[16];
    std::snprintf(x, sizeof x, "%d", ids[0]);
    std::snprintf(y, sizeof y, "%d", ids[1]);
    coldef_set_column_style(x, y, 3);
}
// Collects nine numbers: normally two from the dispatcher and seven read here. The graph's
// rotation is written only once all nine are present, so a short or broken list leaves the old
// matrix whole.
void kw_rot_matrix(Args& a) {
    float m[9];
    int given = 0;
    // A non-number among the first two arguments is passed over, whereas one found in the later
    // tokens abandons the keyword.
    for (const char* t : {a.first, a.second})
        if (is_number(t)) m[given++] = fval(t);
    while (given < 9) {
        const std::string t = token(kSecondMax);
        if (t.empty()) break;
        if (!is_number(t.c_str())) return;
        m[given++] = fval(t.c_str());
    }
    GraphRecord* g = current_graph();
    if (given == 9 && g) std::copy(m, m + 9, g->rotation);
}
// A bare keyword arrives as an empty string, which on() takes as on; this holds for the other
// switches that use on().
void kw_sv_pr_info(Args& a) { app_settings.save_page_setup = on(a.first); }
void kw_ln_sp(Args& a) { app_settings.text_line_spacing = fval(a.first); }
// Titles belong to the graph. As with macros, the copy comes first so that a failed allocation
// keeps the old title.
void set_title(int index, const char* text) {
    GraphRecord* g = current_graph();
    if (!g) return;
    char* copy = dup_text(text);
    if (!copy) return;
    mem_free(g->titles[index]);
    g->titles[index] = copy;
}
void kw_gt2(Args& a) { set_title(4, a.first); }
void kw_gt3(Args& a) { set_title(5, a.first); }
void kw_def_str(Args& a) {
    std::snprintf(coldef_default_def, sizeof coldef_default_def, "%s", a.first);
    // Stored in lower case, whatever case the user typed; text longer than the buffer was cut by
    // the snprintf.
    for (char* p = coldef_default_def; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
}
void kw_fit_eqn(Args& a) { app_settings.fit_show_equation = on(a.first); }
void kw_hor_y(Args&) { app_settings.y_title_above = 1; }

// macro n text; macro n -file name count [-l]: %n becomes the count-th word (or non-empty
// line) of a regular file.
void macro_from_file(int slot, Args& a) {
    // Only the "-file" form reads from disk, so the rights check sits here and plain text macros
    // run without it. It comes before any of the file arguments are read.
    if (!cmd_allow(a.line)) return;
    const std::string name = cmd_resolve_name(token(kFirstMax).c_str());
    const int count = ival(token(kSecondMax).c_str());
    // The third token is read in any case. If it is empty or some other word, the file is counted
    // by words.
    const bool lines = strcasecmp(token(kSecondMax).c_str(), "-l") == 0;
    if (slot < 1 || slot > 50 || count < 1 || !cmd_is_readable_file(name.c_str())) return;
    FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return;
    std::string last, word;
    int got = 0;
    char buf[4096];
    // Stops as soon as the wanted item is reached, with last holding it. For a file with "a b" on
    // one line and "c" on the next, a count of 3 leaves "c"; with "-l" a count of 2 does.
    while (got < count && std::fgets(buf, sizeof buf, f)) {
        if (lines) {
            std::string line(buf);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            // Blank lines are not counted, so the count refers to lines with text. A line of
            // spaces is not blank in this sense.
            if (line.empty()) continue;
            last = line.substr(0, 79);
            ++got;
            continue;
        }
        for (const char* p = buf; *p && got < count;) {
            while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
            const char* s = p;
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
            if (p > s) {
                // Words are cut at 250 characters and, above, lines at 79.
                last.assign(s, size_t(std::min<ptrdiff_t>(p - s, 250)));
                ++got;
            }
        }
    }
    std::fclose(f);
    // If the file runs out before the count is reached, the macro keeps its old text.
    if (got == count) set_macro(slot, last.c_str());
}
// Here n comes from the first argument and the text is the second token, so text with blanks has
// to be quoted. With no text the macro becomes empty.
void kw_macro(Args& a) {
    if (strcasecmp(a.second, "-file") == 0) return macro_from_file(a.n, a);
    set_macro(a.n, a.second);
}
// Asks the user for the text of a macro, with the prompt in the second argument and then a
// default, "-file", or both. With "-file" the answer must name a readable file.
void kw_input(Args& a) {
    const std::string def = token(kFirstMax);
    // The second test reads a further token, but only when the first is not "-file". When "-file"
    // follows a default, the default is dropped and the question starts out empty.
    const bool file = strcasecmp(def.c_str(), "-file") == 0 || strcasecmp(token(kSecondMax).c_str(), "-file") == 0;
    if (a.n < 1 || a.n > 49) return;
    char answer[251];
    std::snprintf(answer, sizeof answer, "%s", file ? "" : def.c_str());
    // Asked even inside a command file; a hidden run has nobody to ask and takes the default.
    if (!msg_user_present()) {
        // In file mode there is no default to fall back on, so the macro is left as it was.
        if (!file) set_macro(a.n, answer);
        return;
    }
    const uint8_t depth = cmd_file_depth;
    // The depth is set to 0 only around the question and must be restored straight after it, since
    // it tells how deep the command files are nested.
    cmd_file_depth = 0;
    const int ok = ask_string(a.second, answer, 250);
    cmd_file_depth = depth;
    if (ok && !ask_cancelled && (!file || cmd_is_readable_file(answer))) set_macro(a.n, answer);
}
// Stricter than on(): only the word "on" enables it, with the value 2, and a bare keyword gives 0.
void kw_sv_data(Args& a) { app_settings.save_data_mode = strcasecmp(a.first, "on") == 0 ? 2 : 0; }
void kw_def_leg_pos(Args& a) {
    app_settings.legend_pos[0] = fval(a.first);
    app_settings.legend_pos[1] = fval(a.second);
}
void kw_pr_shift(Args& a) {
    K.print_shift[0] = fval(a.first);
    K.print_shift[1] = fval(a.second);
}
// For keywords that are accepted but do nothing. Their rows still matter: the dispatcher consumes
// their two arguments and does not report them as ignored.
void kw_none(Args&) {}
void kw_ss_up(Args& a) { app_settings.superscript_raise = fval(a.first); }
void kw_ss_dn(Args& a) { app_settings.subscript_lower = fval(a.first); }
// 35 is the least as well as the default: "//max_conts 20" gives 35 and 100 gives 100.
void kw_max_conts(Args& a) { K.max_contours = std::max(a.n, 35); }
void kw_wt_sp(Args& a) {
    app_settings.spline_weighted = 1;
    app_settings.spline_weight = fval(a.first);
}
void kw_no_leg_box(Args&) { app_settings.legend_box = 0; }
void kw_leg_ls_sc(Args& a) { app_settings.legend_spacing = fval(a.first); }
void kw_ignore_txt(Args&) { rd_settings.ignore_text = 1; }
void kw_max_cols(Args& a) {
    if (a.n < 1) return;  // not a number, or no room at all: the maximum stays
    app_settings.max_columns = a.n <= RD_MAX_VALUES_LIMIT ? a.n : RD_MAX_VALUES_LIMIT - 1;
}
void kw_abs_err(Args&) { app_settings.error_value_kind = 1; }
void kw_std_err(Args&) { app_settings.stats_std_error = 1; }
// Sets bit 1 and leaves bit 2, which belongs to kw_solid_grid, as it is.
void kw_fine_grid(Args&) { grid_line_setting |= 1; }
void kw_columns(Args& a) {
    if (a.n >= 0) rd_state.values_per_row = a.n;
}
void kw_rot_x(Args& a) {
    if (GraphRecord* r = axis_record_for_dim(0)) r->rotate_x_labels = on(a.first);
}
void kw_half_err(Args&) { app_settings.error_half_bar = 1; }
void kw_1d_hist(Args&) { K.histogram_1d = 1; }
void kw_eq_spline(Args&) { K.spline_even_x = 1; }
void kw_fill_arrow(Args& a) {
    if (a.n >= 0 && a.n <= 2) app_settings.arrow_fill = BYTE(a.n);
}
void kw_mbreak(Args&) { app_settings.break_at_missing = 1; }
void kw_clip_pr(Args&) { K.clip_print = 1; }
// Values other than 1 to 3 are stored as 0 rather than ignored.
void kw_plot_int(Args& a) { app_settings.integrate_result = BYTE(a.n >= 1 && a.n <= 3 ? a.n : 0); }
// Names the columns of the curve being built, replacing names given earlier. The list may go on
// over several lines, each continued line ending in a lone backslash, so "a b \" followed by "c"
// gives a, b and c.
void kw_col_name(Args& a) {
    if (!cstyle_pending_curve && !cstyle_new_curve_record()) return;
    coldef_free_column_names(cstyle_pending_curve);
    // The dispatcher has already taken the first two tokens, so these are added before the rest of
    // the list is read. A backslash here is the continuation mark, not a name.
    for (const char* t : {a.first, a.second}) {
        if (!t[0] || std::strcmp(t, "\\") == 0) continue;
        char name[COLDEF_NAME_MAX + 1];
        std::snprintf(name, sizeof name, "%s", t);
        coldef_add_column_name(name, cstyle_pending_curve);
    }
    // Clearing the end-of-line flag lets the loop below read on into the next line; otherwise the
    // first empty token would end the list.
    if (std::strcmp(a.second, "\\") == 0 || std::strcmp(a.first, "\\") == 0) rd_state.at_eol = 0;
    char name[COLDEF_NAME_MAX + 1];
    for (int guard = 0; guard < 100000 && !rd_state.at_eof; ++guard) {
        if (!rd_next_token(name, COLDEF_NAME_MAX)) {
            // An empty token ends the list only at the end of the line or file; elsewhere it is
            // skipped.
            if (rd_state.at_eol || rd_state.at_eof) break;
            continue;
        }
        if (std::strcmp(name, "\\") == 0) {
            rd_state.at_eol = 0;  // the list goes on on the next line
            continue;
        }
        coldef_add_column_name(name, cstyle_pending_curve);
    }
}
void kw_pick_cols(Args& a) {
    K.pick_as_default = strcasecmp(a.first, "def") == 0;
    const int n = a.n;
    const GraphRecord* g = current_graph();
    int curves = 0;
    // Counts the curves of the graph, 0 when there is none, so that a request for a curve that
    // does not exist can be refused.
    for (const CurveRecord* c = g ? g->curves : nullptr; c; c = c->next) ++curves;
    // With three curves, "2" gives 2 while "5" gives -1. The word "def" also gives -1 and is
    // remembered in pick_as_default.
    K.pick_request = !K.pick_as_default && a.first[0] >= '1' && a.first[0] <= '8' && n <= curves ? n : -1;
}
void kw_slal(Args&) { app_settings.spline_arc_length = 1; }
void kw_nosv(Args&) { K.no_save_question = 1; }
void kw_curs_col(Args& a) { K.cursor_colour = a.n; }
void kw_frame(Args& a) {
    app_settings.print_frame = 1;
    app_settings.print_frame_gap = fval(a.first);
}
void kw_rem_tmps(Args& a) { app_settings.remove_scratch = on(a.first); }
void kw_pr_dir(Args& a) { K.print_folder = a.first; }
void kw_dig(Args& a) {
    K.dig_options = a.first;
    K.dig_file = cmd_resolve_name(a.second);
}
void kw_fbw(Args& a) { app_settings.bar_width = fval(a.first); }
void kw_skew_bars(Args&) { app_settings.bars_side_by_side = 1; }
void kw_disp_fn(Args& a) {
    // Switching the name on does not depend on the position; the position changes only when both
    // arguments are numbers.
    app_settings.file_name_on_graph = 1;
    if (is_number(a.first) && is_number(a.second)) {
        app_settings.file_name_pos[0] = fval(a.first);
        app_settings.file_name_pos[1] = fval(a.second);
    }
}
void kw_leg_msc(Args& a) { app_settings.legend_marker_size = fval(a.first); }
void kw_miss_marks(Args& a) {
    float f = 0;
    // Without a number the factor is 1.7.
    plot_gap_factor = std::sscanf(a.first, "%f", &f) == 1 ? f : 1.7f;
}
void kw_rev_curves(Args& a) { app_settings.reverse_curve_numbering = on(a.first); }
void kw_solid_grid(Args& a) {
    // A bare keyword or a non-zero number sets bit 2; an argument that converts to 0 clears it.
    // Bit 1 from kw_fine_grid is kept.
    if (!a.first[0] || a.n != 0) grid_line_setting |= 2;
    else grid_line_setting &= ~2;
}
void kw_sv_cols(Args& a) { coldef_keep_mode = a.n; }
void kw_bln_sub(Args&) { app_settings.baseline_subtraction = 1; }
void kw_leg_do(Args&) { app_settings.legend_dashed_only = 1; }
void kw_bfd(Args& a) {
    if (a.n >= 0 && a.n <= 255) app_settings.bar_fill_density = BYTE(a.n);
}
void kw_quit_key(Args& a) { K.quit_key = a.n; }
void kw_tag(Args& a) {
    K.tag_bind = 1;
    K.tag_always = std::strcmp(a.first, "a") == 0;
}
void kw_half_fft(Args&) { app_settings.fft_half = 1; }
void kw_fft_segs(Args& a) {
    app_settings.fft_segment = a.n;
    // The direction changes only for a non-zero segment count: a second argument starting with x
    // gives 0, anything else gives 1.
    if (a.n != 0) app_settings.fft_surface = std::tolower(static_cast<unsigned char>(a.second[0])) == 'x' ? 0 : 1;
}
void kw_eqn_in_leg(Args& a) { app_settings.legend_equation = strcasecmp(a.first, "on") == 0; }
void kw_aeqn(Args& a) { K.equations_as_text = on(a.first); }
void kw_date_fmt(Args& a) { cmd_set_date_order(a.first); }
void kw_trunc_cols(Args&) { app_settings.ignore_extra_columns = 1; }
// Copies an environment variable into a macro, with the slot in the second argument: "//env home
// 3" puts HOME into %3. The name is looked up in capitals, and an unset variable leaves the macro
// alone.
void kw_env(Args& a) {
    if (!cmd_allow(a.line)) return;
    std::string name = a.first;
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (const char* v = std::getenv(name.c_str())) set_macro(a.m, v);
}
void kw_abs_rad(Args&) { app_settings.polar_abs_angles = 1; }
void kw_max_clen(Args& a) { app_settings.connect_longest = fval(a.first); }
// Hiding an axis also sets its major and minor tics to 0. The letter has to be a lower-case x or
// y.
void kw_hide_ax(Args& a) {
    const int d = a.first[0] == 'x' ? 0 : a.first[0] == 'y' ? 1 : -1;
    GraphRecord* g = current_graph();
    if (d < 0 || !g) return;
    g->axis_hidden[d] = 1;
    g->major_tics[d] = g->minor_tics[d] = 0;
}
void kw_clip_data(Args& a) { K.clip_data = a.n; }
void kw_rd_enot(Args& a) {
    if (a.n >= 0) rd_settings.glued_width = a.n;
}
void kw_qdata(Args&) { app_settings.read_quoted = 1; }
void kw_fix_ms(Args&) { app_settings.scale_markers = 0; }
void kw_cwt(Args& a) { coldef_set_column_style(a.first, a.second, 6); }
void kw_lad(Args&) { K.tic_label_option = 1; }
void kw_sdat(Args&) { K.share_previous_data = 1; }
void kw_ctp(Args&) { K.table_comma_paste = 1; }
// Read as a float so that "1e6" means 1000000, where atoi would stop at 1. The clamp comes before
// the cast because 2.0e9 still fits in 32 bits: "3e9" becomes 2000000000.
void kw_bin_pts(Args& a) { bin_set_row_limit(int32_t(std::clamp(fval(a.first), 0.0f, 2.0e9f))); }
void kw_ig_semi(Args&) { app_settings.semicolon_ends_line = 0; }
void kw_cnl(Args&) { app_settings.legend_file_column = 1; }
void kw_polar0(Args& a) { app_settings.polar_origin = a.n; }
void kw_lbl_angs(Args&) { app_settings.polar_label_angles = 1; }
void kw_rev_pol(Args&) { app_settings.polar_clockwise = 1; }
void kw_wrap(Args& a) { app_settings.x_period = fval(a.first); }
// Like kw_run_file, this also switches on remote mode.
void kw_ret(Args& a) {
    K.return_window = a.first;
    K.remote_mode = 1;
}
void kw_run_file(Args& a) {
    app_run_file = cmd_resolve_name(a.first);
    K.remote_mode = 1;
}
void kw_sld(Args&) { app_settings.derivative_slope = 1; }
void kw_no_md(Args&) { app_settings.fit_show_max_dev = 0; }
void kw_rs_min(Args&) { app_settings.smoothing_kind = 1; }
void kw_rs_max(Args&) { app_settings.smoothing_kind = 2; }
void kw_vo(Args&) { K.clamp_option = 1; }
void kw_sv_fpath(Args& a) { app_settings.save_full_path = a.n != 0; }
void kw_wb(Args&) { K.bare_frames = 1; }
void kw_cn_row(Args& a) {
    if (a.n < 0 || a.n > 255) return;
    // The row number is kept in two places, for the reader and for the settings, and they have to
    // stay equal. A row outside 0 to 255 is refused before either is changed, and then "auto" or
    // "manual" has no effect either.
    rd_settings.names_row = a.n;
    app_settings.heading_row = BYTE(a.n);
    if (strcasecmp(a.second, "auto") == 0) app_settings.column_names_auto = 1;
    else if (strcasecmp(a.second, "manual") == 0) app_settings.column_names_auto = 0;
}
void kw_hdc(Args&) { K.window_flag = 1; }
void kw_scrn(Args& a) { K.screen_off = !on(a.first); }
void kw_gray(Args&) { app_settings.image_gray = 1; }
void kw_pr_color(Args& a) {
    // A first argument of -1 addresses all 28 colours: with a second -1 each colour maps to
    // itself, with another value they all get that one.
    if (a.n == -1) {
        for (int i = 0; i < 28; ++i) app_settings.print_colors[i] = BYTE(a.m == -1 ? i : a.m);
    } else if (a.n >= 0 && a.n <= 27 && a.m >= 0 && a.m <= 255) {
        app_settings.print_colors[a.n] = BYTE(a.m);
    }
}
void kw_sna(Args&) { app_settings.save_screen_coords = 1; }
void kw_trs(Args& a) {
    // Both sizes must lie in 2 to 1024; if one is out of range neither is changed.
    if (a.n < 2 || a.n > 1024 || a.m < 2 || a.m > 1024) return;
    app_settings.surface_resolution[0] = a.n;
    app_settings.surface_resolution[1] = a.m;
}
void kw_lmar(Args& a) { app_settings.legend_margins[0] = app_settings.legend_margins[1] = fval(a.first); }
void kw_soda(Args& a) { K.soda = a.n; }
void kw_cfdr(Args&) { app_settings.fit_range_data = 1; }
void kw_sigdigs(Args& a) {
    if (a.n < 1 || a.n > 255) return;
    app_settings.export_decimals = BYTE(a.n);
    // Called after the new value is stored, so that the number formats are set up with it.
    app_set_number_formats();
}
void kw_qattr(Args& a) { K.text_attr_prompt = on(a.first); }
void kw_notd(Args&) { K.table_no_td_line = 1; }
void kw_no_chi(Args&) { K.no_chi = 1; }
void kw_udf_its(Args& a) {
    if (a.n > 0) K.fit_iterations = a.n;
}
void kw_qrd(Args& a) {
    const char c = char(std::tolower(static_cast<unsigned char>(a.first[0])));
    // "on" and "off" mean what they say; other words go by their first letter.
    app_settings.quick_ascii = strcasecmp(a.first, "on") == 0 ? 1 : c != 'o';
    app_settings.integer_data = c == 'i';
    rd_state.saw_command = 0;
}
void kw_style(Args& a) { coldef_set_column_style(a.first, a.second, 7); }
// An inline block of raw rows follows this line: the binary reader takes its optional
// "-date d t base" words and the rows themselves.
void kw_binary(Args& a) {
    K.binary_values = a.n;
    K.binary_rows = a.m;
    // The reader has to stand just after the two counts when this is called, since what follows
    // belongs to the binary block.
    rd_begin_binary_block(a.n, a.m);
}
// The axis must be exactly x, y or z in lower case. A second word starting with o is a switch,
// where "on" gives 1 and others give 0; with any other word or none the value is 1.
void kw_enot(Args& a) {
    const int d = a.first[0] >= 'x' && a.first[0] <= 'z' && !a.first[1] ? a.first[0] - 'x' : -1;
    if (d < 0) return;
    const bool o = std::tolower(static_cast<unsigned char>(a.second[0])) == 'o';
    const uint8_t value = o ? strcasecmp(a.second, "on") == 0 : 1;
    if (GraphRecord* r = axis_record_for_dim(d)) r->exp_notation[d] = value;
}
// kw_note, kw_line and kw_title share one value (1, 2 and 4), so the last of them wins.
void kw_note(Args&) { K.paste_kind = 1; }
void kw_line(Args&) { K.paste_kind = 2; }
void kw_title(Args&) { K.paste_kind = 4; }
void kw_mirror(Args& a) { cmd_set_axis_mirror(a.first, a.m); }
void kw_caption(Args& a) {
    app_caption = a.first;
    app_caption_set = true;
}
void kw_v41(Args&) { app_compat_v41 = 1; }
// Reads width and height itself after the two position values.
void kw_wpos(Args& a) {
    const std::string w = token(kSecondMax), h = token(kSecondMax);
    K.window_rect[0] = a.n;
    K.window_rect[1] = a.m;
    K.window_rect[2] = ival(w.c_str());
    K.window_rect[3] = ival(h.c_str());
    K.window_rect_given = 1;
    // The rectangle is recorded even before the main window exists. An existing window is moved at
    // once, but only if both sizes are positive.
    if (app_main_window && K.window_rect[2] > 0 && K.window_rect[3] > 0)
        MoveWindow(app_main_window, K.window_rect[0], K.window_rect[1], K.window_rect[2], K.window_rect[3], TRUE);
}
void kw_clr_sel(Args&) { sel_set(0, 0, -1); }
void kw_sel_leg(Args& a) {
    // The present selection is cleared first, then the legend text to select is recorded.
    sel_set(0, 0, -1);
    K.select_legend = a.first;
}

constexpr bool R = true;   // needs command rights
constexpr bool O = true;   // reads its own arguments

// Names must be in lower case without the slashes, since the dispatcher lowers the word and
// compares it exactly. The two flags are "needs rights" and "reads its own arguments"; a handler
// marked with the second gets null argument pointers and must not use first, second, n or m.
constexpr CmdKeyword kKeywords[] = {
    {"tdn", false, O, kw_tdn},
    {"redef", false, O, kw_redef},
    {"fit_fcn", false, O, kw_fit_fcn},
    {"dcon", false, O, kw_dcon},
    {"priv", false, O, kw_priv},
    {"fkey", R, O, kw_fkey},
    {"bg", false, false, kw_bg},
    {"cx", false, false, kw_cx},
    {"cy", false, false, kw_cy},
    {"lt", false, false, kw_lt},
    {"nc", false, false, kw_nc},
    {"ls", false, false, kw_ls},
    {"no_border", false, false, kw_no_border},
    {"radians", false, false, kw_radians},
    {"degrees", false, false, kw_degrees},
    {"set_color", false, false, kw_set_color},
    {"angular_grid", false, false, kw_angular_grid},
    {"arrow_scaler", false, false, kw_arrow_scaler},
    {"arrow_angle", false, false, kw_arrow_angle},
    {"close_arrow", false, false, kw_close_arrow},
    {"quick_quit", R, false, kw_quick_quit},
    {"mem_check", false, false, kw_mem_check},
    {"udf_tol", false, false, kw_udf_tol},
    {"xform_fcn", false, false, kw_xform_fcn},
    {"pause", false, false, kw_pause},
    {"wait", false, false, kw_wait},
    {"logtic_even", false, false, kw_logtic_even},
    {"logtic_odd", false, false, kw_logtic_odd},
    {"pos", false, false, kw_pos},
    {"scale", false, false, kw_scale},
    {"rot_matrix", false, false, kw_rot_matrix},
    {"sv_pr_info", false, false, kw_sv_pr_info},
    {"ln_sp", false, false, kw_ln_sp},
    {"gt2", false, false, kw_gt2},
    {"gt3", false, false, kw_gt3},
    {"def_str", false, false, kw_def_str},
    {"fit_eqn", false, false, kw_fit_eqn},
    {"hor_y", false, false, kw_hor_y},
    {"macro", false, false, kw_macro},  // "-file" asks for rights itself
    {"input", false, false, kw_input},
    {"sv_data", false, false, kw_sv_data},
    {"def_leg_pos", false, false, kw_def_leg_pos},
    {"pr_shift", false, false, kw_pr_shift},
    {"ss_inc", false, false, kw_none},
    {"ss_up", false, false, kw_ss_up},
    {"ss_dn", false, false, kw_ss_dn},
    {"max_conts", false, false, kw_max_conts},
    {"wt_sp", false, false, kw_wt_sp},
    {"no_leg_box", false, false, kw_no_leg_box},
    {"leg_ls_sc", false, false, kw_leg_ls_sc},
    {"ignore_txt", false, false, kw_ignore_txt},
    {"max_cols", false, false, kw_max_cols},
    {"abs_err", false, false, kw_abs_err},
    {"std_err", false, false, kw_std_err},
    {"fine_grid", false, false, kw_fine_grid},
    {"columns", false, false, kw_columns},
    {"rot_x", false, false, kw_rot_x},
    {"half_err", false, false, kw_half_err},
    {"1d_hist", false, false, kw_1d_hist},
    {"eq_spline", false, false, kw_eq_spline},
    {"ln_skip", false, false, kw_none},
    {"pb_sep", false, false, kw_none},
    {"fill_arrow", false, false, kw_fill_arrow},
    {"mbreak", false, false, kw_mbreak},
    {"clip_pr", false, false, kw_clip_pr},
    {"plot_int", false, false, kw_plot_int},
    {"col_name", false, false, kw_col_name},
    {"pick_cols", false, false, kw_pick_cols},
    {"slal", false, false, kw_slal},
    {"hp3", false, false, kw_none},
    {"nosv", false, false, kw_nosv},
    {"hpd", false, false, kw_none},
    {"hpg", false, false, kw_none},
    {"curs_col", false, false, kw_curs_col},
    {"frame", false, false, kw_frame},
    {"rem_tmps", false, false, kw_rem_tmps},
    {"pr_dir", R, false, kw_pr_dir},
    {"dig", R, false, kw_dig},
    {"fbw", false, false, kw_fbw},
    {"skew_bars", false, false, kw_skew_bars},
    {"disp_fn", false, false, kw_disp_fn},
    {"leg_msc", false, false, kw_leg_msc},
    {"miss_marks", false, false, kw_miss_marks},
    {"rev_curves", false, false, kw_rev_curves},
    {"solid_grid", false, false, kw_solid_grid},
    {"sv_cols", false, false, kw_sv_cols},
    {"bln_sub", false, false, kw_bln_sub},
    {"leg_do", false, false, kw_leg_do},
    {"bfd", false, false, kw_bfd},
    {"quit_key", R, false, kw_quit_key},
    {"tag", false, false, kw_tag},
    {"half_fft", false, false, kw_half_fft},
    {"fft_segs", false, false, kw_fft_segs},
    {"eqn_in_leg", false, false, kw_eqn_in_leg},
    {"solid_tb", false, false, kw_none},
    {"aeqn", false, false, kw_aeqn},
    {"date_fmt", false, false, kw_date_fmt},
    {"trunc_cols", false, false, kw_trunc_cols},
    {"env", false, false, kw_env},  // asks for rights itself (the check is part of the action)
    {"abs_rad", false, false, kw_abs_rad},
    {"max_clen", false, false, kw_max_clen},
    {"hide_ax", false, false, kw_hide_ax},
    {"clip_data", false, false, kw_clip_data},
    {"rd_enot", false, false, kw_rd_enot},
    {"qdata", false, false, kw_qdata},
    {"fix_ms", false, false, kw_fix_ms},
    {"cwt", false, false, kw_cwt},
    {"lad", false, false, kw_lad},
    {"sdat", false, false, kw_sdat},
    {"ctp", false, false, kw_ctp},
    {"bin_pts", false, false, kw_bin_pts},
    {"ig_semi", false, false, kw_ig_semi},
    {"cnl", false, false, kw_cnl},
    {"polar0", false, false, kw_polar0},
    {"lbl_angs", false, false, kw_lbl_angs},
    {"rev_pol", false, false, kw_rev_pol},
    {"wrap", false, false, kw_wrap},
    {"ret", R, false, kw_ret},
    {"run_file", R, false, kw_run_file},
    {"sld", false, false, kw_sld},
    {"bat_esc", false, false, kw_none},
    {"no_md", false, false, kw_no_md},
    {"rs_min", false, false, kw_rs_min},
    {"rs_max", false, false, kw_rs_max},
    {"wc", false, false, kw_none},
    {"vo", false, false, kw_vo},
    {"sv_fpath", false, false, kw_sv_fpath},
    {"wb", false, false, kw_wb},
    {"cn_row", false, false, kw_cn_row},
    {"hdc", false, false, kw_hdc},
    {"scrn", false, false, kw_scrn},
    {"gray", false, false, kw_gray},
    {"pr_color", false, false, kw_pr_color},
    {"sna", false, false, kw_sna},
    {"trs", false, false, kw_trs},
    {"lmar", false, false, kw_lmar},
    {"soda", false, false, kw_soda},
    {"cfdr", false, false, kw_cfdr},
    {"sigdigs", false, false, kw_sigdigs},
    {"qattr", false, false, kw_qattr},
    {"notd", false, false, kw_notd},
    {"ole_sz", false, false, kw_none},
    {"xl_nt", false, false, kw_none},
    {"no_chi", false, false, kw_no_chi},
    {"udf_its", false, false, kw_udf_its},
    {"qrd", false, false, kw_qrd},
    {"style", false, false, kw_style},
    {"binary", false, false, kw_binary},
    {"dbg", false, false, kw_none},
    {"enot", false, false, kw_enot},
    {"note", false, false, kw_note},
    {"line", false, false, kw_line},
    {"title", false, false, kw_title},
    {"mirror", false, false, kw_mirror},
    {"caption", R, false, kw_caption},
    {"v41", false, false, kw_v41},
    {"wpos", R, false, kw_wpos},
    {"clr_sel", false, false, kw_clr_sel},
    {"sel_leg", false, false, kw_sel_leg},
};
// Adding or removing a row fails to compile until this count is changed too, which catches a row
// dropped by accident.
static_assert(std::size(kKeywords) == 159);

}  // namespace

// The table has static storage, so the returned pointer stays valid for the whole run. It is
// read-only, and its length is handed back through count.
const CmdKeyword* cmd_keyword_table(int* count) {
    *count = int(std::size(kKeywords));
    return kKeywords;
}

// The text must be the keyword alone, because everything after the slashes is compared with the
// names. It is lowered in place, so the caller's buffer changes.
void cmd_run_keyword(char* line) {
    if (!line || line[0] != '/' || line[1] != '/') return;
    for (char* p = line; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    const char* name = line + 2;
    const CmdKeyword* k = nullptr;
    for (const CmdKeyword& e : kKeywords)
        if (std::strcmp(e.name, name) == 0) {
            k = &e;
            break;
        }
    // An unknown keyword is only traced. Its arguments are not read here and stay in the reader.
    if (!k) {
        trace_printf("keyword ignored: %s\n", line);
        return;
    }
    if (k->needs_rights && !cmd_allow(line)) return;  // the caller skips the rest of the line
    Args a{line, nullptr, nullptr, 0, 0};
    if (k->own_arguments) {
        k->run(a);
        return;
    }
    // These buffers live only until the handler returns, so a handler that keeps its text must
    // copy it. They start empty so that an absent argument reads as "".
    char first[kFirstMax + 1] = "", second[kSecondMax + 1] = "";
    rd_next_token(first, kFirstMax);
    rd_next_token(second, kSecondMax);
    a.first = first;
    a.second = second;
    // An absent or non-numeric argument becomes 0 in n and m, which is why many handlers test the
    // range or the text before storing.
    a.n = std::atoi(first);
    a.m = std::atoi(second);
    k->run(a);
}

// Clears only the marker set by kw_dcon; the constants and their count stay for later use.
void cmd_keywords_read_ended() { K.constants_marker = 0; }

// Returns the shared values to their defaults and empties both equation lists. Settings, macros
// and graph fields changed by keywords are not touched here.
void cmd_keywords_reset() {
    K = CmdKeywordValues{};
    // These two defaults are not zero, so they have to be set after the struct is cleared.
    K.max_contours = 35;
    K.fit_iterations = 1500;
    for (char** list : {cmd_fit_equations, cmd_xform_equations})
        for (int i = 0; i < 21; ++i) {
            // All 21 places are freed, the cancel entry included; nulling them makes
            // ensure_cancel_entry put it back and keeps a second reset from freeing the same text
            // again.
            mem_free(list[i]);
            list[i] = nullptr;
        }
}
