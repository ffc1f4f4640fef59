// Save-file writer. A save file is a command script: the reader runs its "/" and "//" lines and
// reads its inline rows, and so rebuilds the graphs. The file is written to a temporary file
// beside the target, checked, and renamed over the target only when complete, so a failed save
// never destroys the previous file and leaves the graphs marked modified.
#include "plot/data/save_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "plot/data/coldef.h"
#include "plot/data/file_dialog.h"
#include "plot/data/command_line.h"
#include "plot/data/reader.h"
#include "plot/data/table_writer.h"
#include "plot/graph/dates.h"
#include "plot/graph/graph.h"
#include "plot/graph/manual_tics.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/platform/win_dialog.h"
#include "plot/render/page.h"
#include "plot/render/preview.h"
#include "plot/render/print.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/messages.h"
#include "plot/shell/prompts.h"
#include "plot/shell/settings.h"
#include "plot/shell/toolbar.h"
#include "plot/shell/startup.h"

namespace {

// State that the writing functions share during a save. save_write_path fills in the target name
// and clears the switch cache at the start of each file, while tracking lasts from one save to the
// next until save_reset.
struct SaveState {
    int8_t style_cache[6] = {-1, -1, -1, -1, -1, -1};  // last written switch values, -1 none
    // While this is 0, save_mark_modified does nothing; other code reaches it through the
    // save_tracking reference.
    uint8_t tracking = 1;
    std::string writing;  // the file being written (its links are never to itself)
    char which = 'a';
} g_save;

// Indexed by 0 or 1 only, so callers reduce a flag with != 0 before using it here.
const char* kOnOff[2] = {"OFF", "ON"};
constexpr const char* kStars = "********";

// The format attribute makes the compiler check the arguments against the format, so std::string
// values must be passed with c_str().
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    // vsnprintf bounds the result to 1023 characters and the ending null, cutting longer text.
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// The result of fputs is not looked at here: a failed write stays recorded in the stream, and
// write_beside finds it with ferror before the rename.
void put(FILE* f, const std::string& s) { std::fputs(s.c_str(), f); }

// Pads the name to 19 characters so that the closing stars of the section lines fall in the same
// column; a longer name moves them right.
void header(FILE* f, const char* name) { put(f, fmt("%s %-19s%s\n", kStars, name, kStars)); }

// A number that reads back exactly (counts are written with "%d" by the callers).
std::string num(double v) {
    char buf[96];
    // The value is narrowed to float first, so a double keeps only float precision in the file.
    tbl_format_exact(float(v), buf, sizeof buf);
    return buf;
}

// Contour graphs are not 3D here but do have a box: they get the rotation, box settings and a
// third axis, yet their "/st" line says OFF.
bool is_3d(const GraphRecord* g) { return g->kind == GRAPH_SURFACE || g->kind == GRAPH_XYZ; }
bool has_box(const GraphRecord* g) { return is_3d(g) || g->kind == GRAPH_CONTOUR; }

// Indexes of an axis's low and high ends in the range and auto-end tables.
int lo_index(int d) { return d == 0 ? 0 : d == 1 ? 1 : 4; }
// With lo_index this gives the table order x low, y low, x high, y high, z low, z high: the x ends
// are entries 0 and 2, the y ends 1 and 3, the z ends 4 and 5.
int hi_index(int d) { return d == 0 ? 2 : d == 1 ? 3 : 5; }

// Writes an axis end as a date when that axis shows dates, otherwise as a plain number. Values of
// 1e8 or more in size are written as numbers even on a date axis.
std::string axis_value(const GraphRecord* g, int d, double v) {
    if (g->date_mode[d] && std::fabs(v) < 1e8) {
        char text[64];
        date_format_label(v, text, 3, '-');
        return text;
    }
    return num(v);
}

// stat follows symbolic links, so a link to a regular file counts as readable_file, while a
// folder, a device, a null or an empty name does not.
bool readable_file(const char* path) {
    struct stat st;
    return path && path[0] && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the trailing slash, so a folder and a base name can simply be joined: "/d/run.sav" gives
// "/d/". A name without a slash gives an empty string.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a link is written with: without its folder only when that is the save file's own.
std::string link_name(const char* source) {
    std::string s = source;
    if (!app_settings.save_full_path) {
        // For a save file "/d/run.sav", the source "/d/a.dat" is written as "a.dat".
        // "/d/sub/a.dat" keeps its full path because a slash follows the folder part. With
        // save_full_path on, no name is shortened.
        const std::string own = folder_of(g_save.writing);
        if (!own.empty() && s.compare(0, own.size(), own) == 0 && s.find('/', own.size()) == std::string::npos)
            return s.substr(own.size());
    }
    return s;
}

// A name is scratch when it equals the configured scratch path or when its last part is "qm.tmp"
// in whatever folder. Data from such a file is written inline, since linked() refuses it.
bool is_scratch(const char* name) {
    if (!name) return false;
    const std::string& tmp = app_scratch_path[QM_TMP];
    const char* base = std::strrchr(name, '/');
    return (!tmp.empty() && tmp == name) || std::strcmp(base ? base + 1 : name, "qm.tmp") == 0;
}

// Whether a curve's data set is written as a link to its file (else inline).
bool linked(const CurveRecord* c) {
    if (!c->source || app_settings.save_data_mode == 2) return false;
    if (is_scratch(c->source) || g_save.writing == c->source) return false;
    return readable_file(c->source);  // a link to a file that is gone would lose the data
}

// Curves split from one data set point to the same first block, so comparing the pointers is
// enough. A curve without blocks matches nothing and forms a set of its own.
bool same_data_set(const CurveRecord* a, const CurveRecord* b) { return a->blocks && a->blocks == b->blocks; }

// Writes one "//priv" line for axis d (0 x, 1 y) of a curve with its own axes. Options are added
// only where they differ from the defaults: a logarithmic y axis for column 3 gives "//priv y
// COLUMN=3 LOG" when the rest is default.
void write_private_axis(FILE* f, const CurveRecord* c, int d) {
    const GraphRecord* p = c->private_axes;
    if (!p) return;
    std::string t = fmt("//priv %c ", "xy"[d]);
    // coldef_value_column counts from 0 and the file counts from 1, hence the + 1. Column 2 is
    // left out as the usual case.
    const int column = coldef_value_column(c) + 1;
    if (column != 2) t += fmt(" COLUMN=%d", column);
    // One fixed end is enough to write both, because RNG takes the pair.
    if (!p->auto_end[lo_index(d)] || !p->auto_end[hi_index(d)])
        t += " RNG=" + num(p->range[lo_index(d)]) + "," + num(p->range[hi_index(d)]);
    if (!p->linear[d]) t += " LOG";
    if (p->reversed[d]) t += " REV";
    if (p->exp_notation[d]) t += " EXP";
    if (d == 0 && p->rotate_x_labels) t += " ROT";
    if (!p->minor_tics[d]) t += " MINS=0";
    if (!p->major_tics[d]) t += " MAJS=0";
    if (p->titles[d] && p->titles[d][0]) t += " " + save_quote(p->titles[d]);
    save_write_commented(f, t, "");
}

}  // namespace

// A reference into g_save, which stays valid after save_reset because that assigns new contents to
// the same object.
uint8_t& save_tracking = g_save.tracking;

std::string save_quote(const char* text) { return tbl_quote(text); }

// Writes a command with its remark after ';'. When the command holds line breaks, the earlier
// lines go out bare and only the last gets the remark: "ab\ncd" gives "ab", then "cd" padded to 26
// characters and the remark. A remark on an earlier line would land in the middle of the command.
void save_write_commented(FILE* f, const std::string& command, const char* comment) {
    size_t start = 0;
    for (;;) {
        const size_t nl = command.find('\n', start);
        if (nl == std::string::npos) break;
        put(f, command.substr(start, nl - start) + "\n");
        start = nl + 1;
    }
    put(f, fmt("%-26s ;%s\n", command.substr(start).c_str(), comment));
}

void save_reset_style_cache() {
    // -1 equals neither 0 nor 1, so the next data set writes all six switches whatever their
    // values.
    for (auto& v : g_save.style_cache) v = -1;
}

// Gives the graph's frame as fractions of its top viewport, in the order left, bottom, right, top.
// The full page 0, 0, 1, 1 stands when there is no frame, no separate top viewport or no positive
// page size.
void save_page_fractions(const GraphRecord* g, float out[4]) {
    out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1;
    ViewportRecord* vp = g->frame_vp > 0 && obj_exists(g->frame_vp) ? obj_lookup(g->frame_vp) : nullptr;
    ViewportRecord* top = vp ? obj_find_top(g->frame_vp) : nullptr;
    if (!vp || !top || top == vp || top->width <= 0 || top->height <= 0) return;
    const float w = float(top->width), h = float(top->height);
    out[0] = float(vp->box[0] - top->box[0]) / w;
    // Box rows count downward and the fractions upward, so the bottom comes from box[3] and the
    // top from box[1]. On a page 1000 high starting at row 0, rows 100 to 600 give bottom 1 - 0.6
    // = 0.4 and top 1 - 0.1 = 0.9.
    out[1] = 1.0f - float(vp->box[3] - top->box[1]) / h;
    out[2] = float(vp->box[2] - top->box[0]) / w;
    out[3] = 1.0f - float(vp->box[1] - top->box[1]) / h;
    // A frame reaching past the page is cut to its edge, so each fraction written lies between 0
    // and 1.
    for (int i = 0; i < 4; ++i) out[i] = std::clamp(out[i], 0.0f, 1.0f);
}

// Only the orientation and the line weight come from the program's settings; the other lines carry
// fixed values. save_file adds the "scale text" line, which the separate attribute file does not
// get.
void save_write_graph_attributes(FILE* f, bool save_file) {
    header(f, "graph attributes");
    save_write_commented(f, "/fpo  pd  11.00 8.50", "page size");
    for (const char* s : {"b   OFF", "i   OFF", "u   OFF"}) {
        const char* names[] = {"Bold", "Italic", "Underline"};
        save_write_commented(f, fmt("/sf   %s", s), names[s[0] == 'b' ? 0 : s[0] == 'i' ? 1 : 2]);
    }
    const struct {
        const char* key;
        const char* comment;
    } sizes[] = {{"pt", "base point size"}, {"gt", "graph-title size"}, {"at", "axis-title size"},
                 {"an", "annotation size"}, {"lt", "legend-text size"}};
    // The sizes are written as the word "base", not as a number of points.
    for (const auto& s : sizes) save_write_commented(f, fmt("/fpo  %s  %s", s.key, "base"), s.comment);
    save_write_commented(f, fmt("/fpo  po  %s", kOnOff[page_orientation != 0]), "portrait mode");
    save_write_commented(f, fmt("/fpo  co  %s", kOnOff[1]), "color");
    if (save_file) save_write_commented(f, fmt("/fpo  sc  %s", kOnOff[1]), "scale text by graph size");
    save_write_commented(f, fmt("/fpo  lw  %2.2f", double(print_line_weight)), "line weight");
    save_write_commented(f, "/sa   d   1.00", "data mark size");
    save_write_commented(f, "/sa   t   1.00", "tic size");
    save_write_commented(f, "/sa   b   1.00", "bar separation");
}

// Writes the lines that style one curve, each ending in its column number counted from 1. first is
// the leading curve of the same data set: its switches are written by save_write_style_switches,
// and this function records only how c differs from them.
void save_write_curve_style(FILE* f, const CurveRecord* c, int column, const CurveRecord* first) {
    if (c->legend && c->legend[0])
        save_write_commented(f, fmt("/sa l  %s  %d", save_quote(c->legend).c_str(), column),
                             fmt("legend for column %d", column).c_str());
    // The curve holds its style from 0 and the file from 1, so style 14 is written as 15. The test
    // below uses the stored number.
    std::string m = fmt("/sa m  %d  %d", int(c->style) + 1, column);
    if (c->style == 14 || c->style == 15) {
        m += fmt(" %d", int(c->custom_mark));
        // Mark 200 is a character chosen by the user, so the character itself follows the number.
        // A null character is written as a quoted space.
        if (c->custom_mark == 200) {
            const char ch = char(c->mark_char);
            // Characters the tokenizer would take apart are quoted.
            if (ch == ';' || ch == ',' || ch == '"' || ch == '\'' || ch == ' ' || ch == '\t' || ch == 0)
                m += " " + save_quote(std::string(1, ch ? ch : ' ').c_str());
            else
                m += fmt(" %c", ch);
        }
        m += fmt(" %d %d", int(c->custom_dash), int(c->custom_colour));
    }
    save_write_commented(f, m, fmt("mark, dash & color for column %d", column).c_str());
    save_write_commented(f, fmt("//cwt  %d  %d", int(c->line_weight) + 1, column), "line weight");
    // An axis is private when its number is the curve's own id and the curve has a private axis
    // record; only then is a "//priv" line added.
    const bool private_x = c->private_axes && c->axes[0] == c->id, private_y = c->private_axes && c->axes[1] == c->id;
    if (c->axes[0] != 0 || c->axes[1] != 0) {
        auto spec = [&](int d) {
            const int a = c->axes[d];
            // Axis 0 is the graph's main axis ("x"), 1 the second one ("x2"), and another number a
            // private axis, so 7 gives "xp7".
            return a == 0 ? fmt("%c", "xy"[d]) : a == 1 ? fmt("%c2", "xy"[d]) : fmt("%cp%d", "xy"[d], a);
        };
        // The line is left out when both axes are the main ones. It comes before the "//priv"
        // lines of the same curve.
        save_write_commented(f, fmt("//scale   %-3s %-4s %d", spec(0).c_str(), spec(1).c_str(), column),
                             fmt("axes for column %d", column).c_str());
        if (private_x) write_private_axis(f, c, 0);
        if (private_y) write_private_axis(f, c, 1);
    }
    if (c->mark_every > 0) {
        const int n = c->mark_every + 1;  // the curve keeps N - 1
        // Numbers ending in 11 to 13 take "th" before the last digit is looked at: a stored 1
        // gives "2nd", 20 gives "21st", but 10 gives "11th".
        const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                             : n % 10 == 1                    ? "st"
                             : n % 10 == 2                    ? "nd"
                             : n % 10 == 3                    ? "rd"
                                                              : "th";
        save_write_commented(f, fmt("/sa n  %d  %d", n, column), fmt("mark every %d%s pt", n, suffix).c_str());
    }
    // The order of these two lists must match the letters "CMDBXY" below, since both use the same
    // index.
    const uint8_t flags[6] = {c->connect, c->marks, c->dashed, c->bars, c->x_error_bars, c->y_error_bars};
    const uint8_t first_flags[6] = {first->connect, first->marks, first->dashed,
                                    first->bars, first->x_error_bars, first->y_error_bars};
    // The first curve never needs this line, nor does a curve with equal flags: the data set's
    // switches already describe them.
    if (c != first && std::memcmp(flags, first_flags, 6) != 0) {
        std::string letters;
        for (int i = 0; i < 6; ++i)
            if (flags[i] == 1) letters += "CMDBXY"[i];
        // A curve with no switch on still needs an argument before the column number, so an empty
        // pair of quotes is written.
        save_write_commented(f, fmt("//style   %s  %d", letters.empty() ? "\"\"" : letters.c_str(), column),
                             fmt("styles for column %d", column).c_str());
    }
}

// Writes the on/off switches for a data set, skipping those whose last written value is the same.
// The cache runs on across data sets and graphs of one file: if marks stay ON and only bars
// change, just the "/sb" line is written.
void save_write_style_switches(FILE* f, const CurveRecord* c) {
    const struct {
        const char* command;
        uint8_t value;
        const char* comment;
    } sw[6] = {{"/sm", c->marks, "data marks"},     {"/sc", c->connect, "connect points"},
               {"/sd", c->dashed, "dashed lines"},  {"/sb", c->bars, "bar"},
               {"/se x", c->x_error_bars, "X-error bars"}, {"/se y", c->y_error_bars, "Y-error bars"}};
    for (int i = 0; i < 6; ++i) {
        // Only the value 1 counts as ON; another non-zero value is written as OFF.
        const int8_t v = sw[i].value == 1 ? 1 : 0;
        if (g_save.style_cache[i] == v) continue;
        g_save.style_cache[i] = v;
        save_write_commented(f, fmt("%-7s%s", sw[i].command, kOnOff[v]), sw[i].comment);
    }
}

namespace {

// Writes a data set as a link. The read format and the column definition come first because the
// final "/ac" line names the file to read, and they must be in force by then.
void write_linked(FILE* f, const CurveRecord* c) {
    // Size 0 means no special read format and no line; below 0 is a text file with line options,
    // above 0 a binary file with that many bytes per value.
    if (c->value_size != 0) {
        std::string format;
        const int32_t* o = c->read_options;
        if (c->value_size < 0) {
            format = "a";
            // These letters follow the order of rd_text_options: begin line, end line, every Nth,
            // average. Options 10, 200, 5, 1 give "a b 10 e 200 r 5 a 1"; the spare fifth option
            // is not written.
            const char* letters = "bera";
            for (int i = 0; i < 4; ++i) format += fmt(" %c %d", letters[i], o[i]);
        } else {
            // A type of 0 is written as 'f'. Size 4 with a 512-byte header and 3 columns starts
            // "4f h 512 c 3".
            format = fmt("%d%c", int(c->value_size), c->value_type ? char(c->value_type) : 'f');
            const char* letters = "hcsra";
            for (int i = 0; i < 5; ++i) format += fmt(" %c %d", letters[i], o[i]);
        }
        save_write_commented(f, "/ac f  " + format, "file format");
    }
    if (c->column_def) save_write_commented(f, "/td    " + tbl_quote(c->column_def), "define the columns");
    save_write_commented(f, "/ac    " + save_quote(link_name(c->source).c_str()), "file or eqn");
    put(f, "\n");
}

// Data-set columns that are dates or times of day (1, 2).
std::vector<uint8_t> column_kinds(const CurveRecord* c) {
    // At least one entry is made, so data() points to real storage even for a curve with no values
    // per row. A column number of -1 or past the row is ignored.
    std::vector<uint8_t> k(size_t(std::max(c->values_per_row, 1)), 0);
    if (c->col_date >= 0 && c->col_date < c->values_per_row) k[size_t(c->col_date)] = 1;
    if (c->col_time >= 0 && c->col_time < c->values_per_row) k[size_t(c->col_time)] = 2;
    return k;
}

// Writes all rows of the data set into the save file, as text or binary, after the names and
// definition of its columns. Returns false as soon as a row fails, but still puts the shared
// table-writer settings back.
bool write_inline(FILE* f, CurveRecord* c) {
    const bool binary = app_settings.save_compressed != 0;
    if (c->column_names) {
        std::string line = "//col_name  ";
        for (const ColumnNameNode* n = c->column_names; n; n = n->next) {
            // Builds name=letter and column, such as "time=x1", with 'c' when no letter is set. A
            // word holding a separator or quote is quoted whole so that it stays one word.
            const std::string word = fmt("%s=%c%d", n->name, n->letter ? n->letter : 'c', int(n->column));
            line += " " + (std::strpbrk(word.c_str(), " \t,;\"'") ? tbl_quote(word.c_str()) : word);
        }
        put(f, line + "\n");
    }
    std::string def = c->column_def ? c->column_def : "";
    // Without a definition the first column is x and the rest y: three values per row give "xyy",
    // one gives "x".
    if (def.empty()) def = std::string(size_t(std::max(c->values_per_row, 1)), 'y').replace(0, 1, "x");
    save_write_commented(f, "/td    " + tbl_quote(def.c_str()), "define the columns");
    // These two settings are global to the table writer, so they are set before tbl_begin and must
    // be cleared after the rows, or the next table written would inherit them.
    tbl_output.full_data_set = 1;
    tbl_output.binary = binary ? 1 : 0;
    bool ok = true;
    if (binary) {
        int32_t rows = 0;
        // The "//binary" line stands before the rows and states their number, so the blocks are
        // counted first.
        for (DataBlock* b = c->blocks; b; b = b->next) rows += b->rows;
        std::string line = fmt("//binary %d %d", int(c->values_per_row), int(rows));
        if (c->col_date >= 0 && graph_current)
            line += fmt(" -date %d %d %d", int(c->col_date), int(c->col_time), int(graph_current->base_day));
        put(f, line + "\n");
        tbl_begin(f, def.c_str(), false, TBL_EXACT_FORMAT);
    } else {
        tbl_begin(f, def.c_str(), false, TBL_EXACT_FORMAT);
    }
    tbl_set_date_decimals(c);
    const std::vector<uint8_t> kinds = column_kinds(c);
    // Text goes through the rows twice, with the output file passed only on the second round;
    // binary goes through once and writes at once.
    const int passes = binary ? 1 : 2;
    for (int pass = 0; pass < passes && ok; ++pass) {
        FILE* out = pass + 1 == passes ? f : nullptr;
        for (DataBlock* b = c->blocks; b && ok; b = b->next)
            for (int32_t r = 0; r < b->rows && ok; ++r)
                ok = tbl_write_data_row(out, b->data + size_t(r) * size_t(c->values_per_row), c->values_per_row,
                                        kinds.data());
    }
    // The loops end through ok instead of returning, so this clean-up also runs after a failed
    // row.
    tbl_output.full_data_set = 0;
    tbl_output.binary = 0;
    tbl_end_binary();
    // Text rows need a closing line, whereas the row count in the "//binary" line already tells
    // where binary rows end.
    if (!binary) save_write_commented(f, "//nc", "end of curve");
    put(f, "\n");
    return ok;
}

}  // namespace

// Groups the graph's curves by data set, then writes for each group the styles, the switches and
// the data once. Curves sharing rows need not be neighbours: in the order A, B, A2, with A and A2
// sharing, the groups are A with A2, then B.
void save_write_curves(FILE* f, GraphRecord* g) {
    std::vector<CurveRecord*> list;
    for (CurveRecord* c = g->curves; c; c = c->next) list.push_back(c);
    // The reversal must come before the grouping, because the order of the list decides which
    // curve leads each group.
    if (!app_settings.reverse_curve_numbering) std::reverse(list.begin(), list.end());
    std::vector<bool> done(list.size(), false);
    for (size_t i = 0; i < list.size(); ++i) {
        if (done[i]) continue;
        CurveRecord* first = list[i];
        std::vector<CurveRecord*> set;
        for (size_t j = i; j < list.size(); ++j)
            if (j == i || (!done[j] && same_data_set(list[j], first))) {
                set.push_back(list[j]);
                done[j] = true;
            }
        // Linked and inline data sets are both written whole, so the style lines name each
        // curve's own value column.
        for (CurveRecord* c : set) save_write_curve_style(f, c, coldef_value_column(c) + 1, set.front());
        save_write_style_switches(f, first);
        if (linked(first)) write_linked(f, first);
        else if (!write_inline(f, first)) return;
    }
}

// Writes one axis of a graph, or of its alternate graph when alternate is set; "/a" and the axis
// letter then come first, so that the lines after it apply to the added axis.
void save_write_axis(FILE* f, GraphRecord* g, int d, bool alternate) {
    const char a = "xyz"[d];
    put(f, fmt("\n%s %c-axis %s\n", kStars, a, kStars));
    if (alternate) save_write_commented(f, fmt("/a%c", a), "add an axis");
    // An added x axis gets no title line, an added y axis does.
    if (!alternate || d == 1)
        save_write_commented(f, fmt("%-6s %c %s", "/et", a, save_quote(g->titles[d]).c_str()), "axis title");
    if (g->reversed[d]) save_write_commented(f, fmt("/orr   %c ON", a), "reverse");
    for (const ManualTicRecord* t = g->manual_tics[d]; t; t = t->next)
        save_write_commented(f, fmt("%-6s %c %s %s", "/at", a, num(t->value).c_str(), save_quote(t->label).c_str()),
                             "add a tic");
    const bool polar = g->kind == GRAPH_POLAR;
    // Main axes get a range only when at least one end is fixed, added axes in every case. Polar
    // graphs leave the axis letter blank.
    if (!g->auto_end[lo_index(d)] || !g->auto_end[hi_index(d)] || alternate)
        save_write_commented(f,
                             fmt("%-6s %c  %s  %s", "/or", polar ? ' ' : a,
                                 axis_value(g, d, g->range[lo_index(d)]).c_str(),
                                 axis_value(g, d, g->range[hi_index(d)]).c_str()),
                             "axis range");
    if (polar && g->polar_side[d]) save_write_commented(f, fmt("%-6s %c %c", "/em", a, char(g->polar_side[d])), "axis location");
    // Manual spacing is written only for linear axes. The file holds one less than minor_div: 5
    // divisions are written as 4.
    if (g->linear[d] && !g->auto_tics[d])
        save_write_commented(f,
                             fmt("%-6s %c  %s  %s  %d", "/oaas", a, num(g->tic_range[lo_index(d)]).c_str(),
                                 num(g->tic_spacing[d]).c_str(), int(g->minor_div[d]) - 1),
                             "labeling scheme");
    if (g->axis_hidden[d]) {
        save_write_commented(f, fmt("//hide_ax %c", a), "hide axis");
    } else {
        save_write_commented(f, fmt("/oaam  %c %s", a, kOnOff[g->minor_tics[d] != 0]), "min tics");
        save_write_commented(f, fmt("/oaamm %c %s", a, kOnOff[g->major_tics[d] != 0]), "maj tics");
    }
    if (!g->linear[d]) save_write_commented(f, fmt("%-6s %c ON", "/ol", a), "log scale");
    if (d < 2) {
        // An alternate graph takes the grid density from its owner. The test for 0 is needed
        // because strchr also finds the null that ends "fhmn"; an unknown letter becomes 'h'.
        const int letter = (g->owner ? g->owner : g)->grid_density[d];  // f, h, m or n
        const char density = letter && std::strchr("fhmn", letter) ? char(letter) : 'h';
        save_write_commented(f, fmt("%-6s %c %c", "/ogs", a, density), "grid style");
    }
    if (g->axis_pos_code[d] == 'u')
        save_write_commented(f, fmt("%-6s %c %s", "/em", a, num(g->axis_pos_value[d]).c_str()), "axis location");
    if (g->exp_notation[d]) save_write_commented(f, fmt("//enot %c ON", a), "exponential notation");
    if (d == 0 && g->rotate_x_labels) save_write_commented(f, fmt("%-9s%s", "//rot_x", "ON"), "rotate lbls 90 deg.");
}

// Writes one graph as the commands that rebuild it. graph_current is pointed at the graph
// meanwhile and restored at the end, so no early return may be added between the two.
void save_write_graph(FILE* f, GraphRecord* g) {
    GraphRecord* saved = graph_current;
    graph_current = g;  // axis values and dates are formatted for this graph
    header(f, "open new graph");
    float fr[4];
    save_page_fractions(g, fr);
    // The position comes before "/ag", the command that opens the graph.
    put(f, fmt("//pos %1.4g %1.4g %1.4g %1.4g\n", double(fr[0]), double(fr[1]), double(fr[2]), double(fr[3])));
    put(f, fmt("%-17s\n", "/ag"));
    if (!g->border) put(f, "//no_border\n");
    if (has_box(g)) {
        std::string m = "//rot_matrix ";
        for (float v : g->rotation) m += fmt("%f ", double(v));
        put(f, m + "\n");
    }
    save_write_commented(f, fmt("/st    %s", kOnOff[is_3d(g)]), "3D state");
    if (has_box(g)) {
        save_write_commented(f, fmt("/stt p %s", kOnOff[g->perspective != 0]), "perspective");
        // The mode picks a letter from the string, and min keeps the index inside it: mode 2 gives
        // 'x', 3 or more gives 'z'. The box letter below is limited to 2 in the same way.
        save_write_commented(f, fmt("/stt c %c", "onxz"[std::min<int>(g->contour_mode, 3)]), "contour lines");
        save_write_commented(f, fmt("/stt h %s", kOnOff[g->hidden_lines != 0]), "hidden-line removal");
        save_write_commented(f, fmt("/stt s %s", kOnOff[g->shadow != 0]), "shadow xyz data onto planes");
        save_write_commented(f, fmt("/stt a %c", "frn"[std::min<int>(g->box_mode, 2)]), "axis box");
    }
    put(f, "\n");
    save_write_curves(f, g);
    const int axes = has_box(g) ? 3 : 2;
    for (int d = 0; d < axes; ++d) save_write_axis(f, g, d, false);
    // An alternate graph adds an axis only for the directions where axes_sel is 1.
    if (g->alternate)
        for (int d = 0; d < 2; ++d)
            if (g->alternate->axes_sel[d] == 1) save_write_axis(f, g->alternate, d, true);
    put(f, "\n");
    save_write_commented(f, fmt("/et g  %s", save_quote(g->titles[3]).c_str()), "graph title");
    if (g->legend_on)
        save_write_commented(f, fmt("/oll   %s  %s", num(g->legend_pos[0]).c_str(), num(g->legend_pos[1]).c_str()),
                             "legend position");
    save_write_commented(f, fmt("/og    %s", kOnOff[g->grid_on != 0]), "grid");
    put(f, "\n");
    graph_current = saved;
}

namespace {

// 't' gives the current graph, or its owner when the current one is an alternate; 'a' gives the
// page and the minimised graphs, other letters the page only. The result is empty when there is
// nothing to save.
std::vector<GraphRecord*> chosen_graphs(char which) {
    std::vector<GraphRecord*> out;
    if (which == 't') {
        if (graph_current) out.push_back(graph_current->owner ? graph_current->owner : graph_current);
        return out;
    }
    for (GraphRecord* g = graph_page_list; g; g = g->next) out.push_back(g);
    if (which == 'a')
        for (GraphRecord* g = graph_minimised_list; g; g = g->next) out.push_back(g);
    return out;
}

// The temporary file beside the target: its folder, its name with a unique ending.
int open_temp_beside(const std::string& target, std::string* temp) {
    // The temporary file must share the target's folder, because rename works only within one file
    // system. "/d/run.sav" gives a hidden name such as "/d/.run.sav." and six characters chosen by
    // mkstemp.
    const std::string folder = folder_of(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // A long name would make the temporary name too long for the folder.
    const std::string pattern = folder + "." + (base.size() > 200 ? std::string("qmsave") : base) + ".XXXXXX";
    // mkstemp writes the chosen ending into its argument, so it needs a changeable buffer with a
    // null at the end.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd >= 0) *temp = name.data();
    return fd;
}

// Where the save goes: an existing link is followed, so the link stays and its file is replaced.
std::string resolve_target(const char* path) {
    char real[PATH_MAX];
    struct stat st;
    // A link whose target does not exist makes realpath fail, and the path is then used as given.
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path, real)) return real;
    return path;
}

void report_failure(const char* path, int error) {
    // An error number of 0 means the failure left no system error, and is reported as a general
    // input/output error.
    const std::string text = fmt("The file %.200s was not saved (%s); the previous file is unchanged.", path,
                                 std::strerror(error ? error : EIO));
    trace_printf("save failed: %s\n", text.c_str());
    msg_box(text.c_str());
}

}  // namespace

namespace {

// Writes a file through a temporary file beside it, renamed over it only when the body and
// every flush succeeded; a failure leaves the previous file and is reported.
bool write_beside(const char* path, const std::function<void(FILE*)>& body) {
    // The link is resolved first, since both the temporary file's folder and the final rename
    // depend on the real target.
    const std::string target = resolve_target(path);
    std::string temp;
    const int fd = open_temp_beside(target, &temp);
    if (fd < 0) {
        report_failure(path, errno);
        return false;
    }
    // mkstemp creates the file readable by its owner only. An existing target passes on its
    // permissions; a new one gets the usual 0666 less the process mask.
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, so it is set to 0 and put back at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        report_failure(path, e);
        return false;
    }
    // The body reports a failed table write by leaving this state negative, so it has to be reset
    // before each file.
    tbl_output.state = 1;
    body(f);
    // Cleared so that a failure without a system error is not reported with a number left over
    // from an earlier call.
    errno = 0;
    bool ok = tbl_output.state >= 0 && std::fflush(f) == 0 && !std::ferror(f);
    int error = errno;
    // The data is forced to disk before the rename, so that a crash cannot leave the target's name
    // on a file whose contents never arrived.
    if (ok && ::fsync(fileno(f)) != 0) ok = false, error = errno;
    // The stream is closed even after a failure, and only the first error is kept for the report.
    if (std::fclose(f) != 0 && ok) ok = false, error = errno;
    if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        report_failure(path, error);
    }
    return ok;
}

}  // namespace

// Writes the chosen graphs to path and clears their modified flags once the file is in place.
// scratch leaves out the page setup. Returns false for an empty path or a failed write, with the
// flags untouched.
bool save_write_path(const char* path, char which, bool scratch) {
    if (!path || !path[0]) return false;
    std::vector<GraphRecord*> graphs;
    const bool ok = write_beside(path, [&](FILE* f) {
        // linked and link_name compare sources with this name, so it must be set before a curve is
        // written, and in the same resolved form as the real target.
        g_save.writing = resolve_target(path);
        g_save.which = which;
        save_reset_style_cache();
        // This has to stay the first line, as the reader knows a save file by it.
        header(f, "Quilmera save file");
        if (app_settings.save_page_setup && !scratch) {
            save_write_graph_attributes(f, true);
            put(f, "\n");
            if (print_origin[0] || print_origin[1])
                save_write_commented(f, fmt("//pr_shift  %1.3g %1.3g", double(print_origin[0]), double(print_origin[1])),
                                     "page offset");
        }
        graphs = chosen_graphs(which);
        for (GraphRecord* g : graphs) {
            save_write_graph(f, g);
            // After a failed write the file will be thrown away, so the remaining graphs are
            // skipped.
            if (tbl_output.state < 0) break;
        }
        g_save.writing.clear();
    });
    if (!ok) return false;
    for (GraphRecord* g : graphs) g->modified = 0;  // only now is the work on disk
    return true;
}

// The graph-attributes section as a file of its own: the attribute file when none is named.
bool save_write_graph_attributes(const char* file) {
    const std::string path = file && file[0] ? file : app_attrib_path;
    if (path.empty()) return false;
    const bool ok = write_beside(path.c_str(), [](FILE* f) { save_write_graph_attributes(f, false); });
    // The message appears only when the default attribute file was written, not for a file named
    // by the caller.
    if (ok && !(file && file[0])) tb_status_draw("(Print options saved.)", 0, 0);
    return ok;
}

namespace {

// Asks which graphs to save when the page has more than one; 0 cancelled.
char ask_which() {
    int all = 0, visible = 0;
    for (GraphRecord* g = graph_page_list; g; g = g->next) ++all, ++visible;
    for (GraphRecord* g = graph_minimised_list; g; g = g->next) ++all;
    // With one graph or none there is nothing to choose, and 't' is returned without asking.
    if (all <= 1) return 't';
    const std::string a = fmt("a|&All %d graphs", all), v = fmt("v|%d &Visible graphs only", visible);
    std::vector<const char*> choices = {a.c_str()};
    // The "visible" choice is offered only when it differs from the other two: 3 graphs on the
    // page and 2 minimised show it, 1 and 1 do not.
    if (visible > 1 && visible < all) choices.push_back(v.c_str());
    choices.push_back("t|&Top graph only");
    choices.push_back(" |cancel");
    choices.push_back(nullptr);
    char answer[8] = "";
    if (!ask_choice("Save:", answer, 7, choices.data(), ASK_KIND_POPUP) || ask_cancelled) return 0;
    const char c = char(std::tolower(static_cast<unsigned char>(answer[0])));
    return c == 'a' || c == 'v' || c == 't' ? c : 0;
}

}  // namespace

// Mode 1 writes all graphs to the scratch file without asking, 2 saves under the graph's own name,
// 3 asks for a name. Returns 1 when the file was written, 0 when the save failed or was cancelled.
int save_write_file(int mode) {
    if (!graph_current) return 0;
    GraphRecord* g = graph_current->owner ? graph_current->owner : graph_current;
    if (mode == 1) return save_write_path(app_scratch_path[QM_TMP].c_str(), 'a', true) ? 1 : 0;
    const char which = ask_which();
    if (!which) return 0;
    std::string name = g->file_name ? g->file_name : "";
    // A graph that was never named cannot be saved under its own name, so the name is asked for.
    if (mode == 2 && name.empty()) mode = 3;
    if (mode == 2 && app_settings.safety_save_files && !is_scratch(name.c_str())) {
        char answer[4] = "";
        tb_status_draw("(safeties preference)", 0, 0);
        msg_yes_no_cancel(fmt("Overwrite <%.80s>?", name.c_str()).c_str(), answer, MB_ICONQUESTION);
        if (ask_cancelled || answer[0] == 0) return 0;
        // Answering no to the overwrite question does not end the save; it leads to the question
        // for another name.
        if (answer[0] != 'y') mode = 3;
    }
    if (mode == 3) {
        char answer[4097] = "";
        // The dialog is used only when a person is there and no command file or waiting word list
        // supplies the answers; otherwise ask_string gets the name.
        if (!cmd_file_depth && !sz_word_list[0] && msg_user_present()) {
            // Interactively the Save box asks, with its data options.
            fdlg_state.save_extras = 1;
            fdlg_ask_file_name("save file:", answer, sizeof answer, FDLG_SAVE);
            fdlg_state.save_extras = 0;
            if (fdlg_state.cancelled || !answer[0]) return 0;
        } else if (!ask_string("save file:", answer, 4096) || ask_cancelled || !answer[0]) {
            return 0;
        }
        name = answer;
        // A relative answer is placed in the data folder, adding a slash only when the folder has
        // none at its end.
        if (name[0] != '/' && !app_data_folder.empty())
            name = app_data_folder + (app_data_folder.back() == '/' ? "" : "/") + name;
    }
    // A name that is only the data folder names no file.
    if (name == app_data_folder) return 0;
    if (page_view_open) page_view_close();
    const int32_t busy = msg_busy("saving...");
    const bool ok = save_write_path(name.c_str(), which, false);
    msg_busy_clear(busy, 0);
    if (ok && mode == 3) {
        // The new name is given to the graph that owns the window, which need not be the current
        // one, so graph_current is switched for the call.
        GraphRecord* was = graph_current;
        graph_current = g;
        gwin_set_file_name(name.c_str());
        graph_current = was;
    }
    return ok ? 1 : 0;
}

// Offers to save each modified graph before closing or quitting. Returns 1 when the close may go
// on and 0 when it must stop, after a cancel or a save that did not happen; with ask at 0 it goes
// on at once.
int save_ask_save_changes(int all, int ask, int quitting) {
    if (!ask) return 1;
    std::vector<GraphRecord*> graphs;
    if (all) {
        for (GraphRecord* list : {graph_page_list, graph_minimised_list})
            for (GraphRecord* g = list; g; g = g->next) graphs.push_back(g);
    } else if (graph_current) {
        graphs.push_back(graph_current->owner ? graph_current->owner : graph_current);
    }
    GraphRecord* saved = graph_current;
    // A hidden run has nobody to answer: the box's default (Yes) saves a graph under its name;
    // a graph without one cannot be asked a name, so it is reported as not saved and the close
    // goes on, rather than claiming a save that a cancelled Save As never made.
    const bool nobody = app_started && !msg_user_present() && !cmd_file_depth && !sz_word_list[0];
    for (GraphRecord* g : graphs) {
        if (!g->modified) continue;
        const bool named = g->file_name && g->file_name[0] && (!quitting || g == saved);
        const std::string where = named ? fmt("in <%.80s> ", g->file_name) : std::string();
        const std::string question =
            fmt("Save changes %sbefore %sing?", where.c_str(), quitting ? "quitt" : "clos");
        // The stems are completed by "ing": "before quitting?" or "before closing?".
        if (nobody) {
            msg_report_unshown(question.c_str());
            if (!named) {
                const std::string title = g->titles[3] && g->titles[3][0] ? fmt(" \"%.80s\"", g->titles[3]) : "";
                msg_report_unshown(
                    fmt("The graph%s has no file name: its changes were not saved.", title.c_str()).c_str());
                continue;
            }
            // Only this graph, under its own name: there is nobody to choose which graphs.
            graph_make_current(g, 0);
            if (!save_write_path(g->file_name, 't', false)) return 0;
            continue;
        }
        char answer[4] = "";
        msg_yes_no_cancel(question.c_str(), answer, MB_ICONQUESTION);
        if (ask_cancelled || answer[0] == 0) return 0;
        if (answer[0] != 'y') continue;
        graph_make_current(g, 0);
        save_write_file(named ? 2 : 3);
        // The flag is cleared only by a completed save, so if it is still set the save failed, was
        // cancelled or left this graph out, and the close stops.
        if (g->modified) return 0;
    }
    return 1;
}

// Flags the current graph, or its owner for an alternate, as changed. Changes made by a running
// command file do not count, so loading a saved graph does not mark it as modified.
void save_mark_modified() {
    if (cmd_file_depth || rd_in_command_file() || !g_save.tracking || !graph_current) return;
    (graph_current->owner ? graph_current->owner : graph_current)->modified = 1;
}

// Tracking returns to 1, and the switch cache and the name being written are emptied.
void save_reset() { g_save = SaveState{}; }
