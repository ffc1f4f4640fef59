// Column definitions: grouping the letters of a definition into curves, splitting a data set
// into curves that share its data blocks, default definitions, column names and column styles.
#include "plot/data/coldef.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plot/data/reader.h"
#include "plot/graph/graph.h"
#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/render/curve_style.h"
#include "plot/shell/prompts.h"
#include "plot/render/extents.h"
#include "plot/shell/settings.h"
#include "plot/data/sheet.h"
#include "plot/graph/layout.h"
#include "plot/render/redraw.h"

// The cursor that coldef_next_group keeps between calls: the columns found so far, where the scan
// stands and whether it has begun. fill_curve reads the same fields, so a group must be turned
// into a curve before the next call, and reset_state must run before another definition is split.
ColumnSplitState coldef_state{-1, -1, -1, -1, -1, -1, -1, false};
// Stands in for a data set that brings no definition of its own. While it is empty,
// coldef_default_definition builds one from the column count.
char coldef_default_def[COLDEF_MAX_LETTERS + 1] = "";
// The key the next column style gets when no column is named. Keys are the column number less 2,
// so 0 is column 2, the first y of "xyy"; each style set moves it on by one.
int32_t coldef_current_key = 0;
// The mask passed to coldef_keep_curve_style. Bit 1 carries style and flags, bit 2 axes, bit 8 the
// legend; 127 has all of these set.
int32_t coldef_keep_mode = 127;

namespace {

constexpr const char* kLetters = "xyzetrc";

// Polar letters share the two roles crosswise: 'r' moves like an x and 't' like a y. In "trr" the
// leading t is therefore the shared column and each r makes a curve.
bool is_x_role(char c) { return c == 'x' || c == 'r'; }
bool is_y_role(char c) { return c == 'y' || c == 't'; }

// The copy belongs to the caller, who releases it with mem_free. The zeroed block supplies the end
// of the text; null means out of memory.
char* dup_text(const char* s, size_t max = 100000) {
    const size_t n = strnlen(s, max);
    char* d = static_cast<char*>(mem_alloc_zeroed(n + 1));
    if (d) std::memcpy(d, s, n);
    return d;
}

void reset_state() { coldef_state = ColumnSplitState{-1, -1, -1, -1, -1, -1, -1, false}; }

int find_first(const char* def, int len, bool (*pred)(char)) {
    for (int i = 0; i < len; ++i)
        if (pred(def[i])) return i;
    return -1;
}

bool is_z(char c) { return c == 'z'; }

}  // namespace

// Advances the state to the next curve and returns false when the letters run out. A column stays
// in force until another letter of its role replaces it: "xyy" gives x=0 y=1 on the first call,
// x=0 y=2 on the second, and false on the third because nothing has moved. Error and colour
// columns hold for one group only and are cleared at each call.
bool coldef_next_group(const char* def, int columns) {
    ColumnSplitState& s = coldef_state;
    // Letters beyond the row width name columns that hold no data, so they are left out of the
    // scan.
    const int len = std::min(int(std::strlen(def)), columns);
    s.colour = s.err1 = s.err2 = -1;
    const int old_x = s.x, old_y = s.y, old_z = s.z;
    // The first call seeds each role with its first letter anywhere in the definition. Later calls
    // find the columns already set, so the moved flags start false and the scan has to find
    // something new.
    if (s.x < 0) s.x = find_first(def, len, is_x_role);
    if (s.y < 0) s.y = find_first(def, len, is_y_role);
    if (s.z < 0) s.z = find_first(def, len, is_z);
    bool moved_x = s.x != old_x, moved_y = s.y != old_y, moved_z = s.z != old_z;
    // The leading letter of the pair decides which role is shared. If one role is absent
    // altogether, the letter put in for it makes the role that is present the one that must move,
    // so "yy" still gives two curves.
    char partner;
    if (s.x >= 0 && s.y >= 0) partner = def[std::min(s.x, s.y)];
    else if (s.x >= 0) partner = def[s.x] == 'r' ? 't' : 'y';
    else if (s.y >= 0) partner = def[s.y] == 't' ? 'r' : 'x';
    else partner = 0;
    if (!s.started) {
        s.started = true;
        // The scan begins after the later of the two seeded columns, so letters between them are
        // not walked; an "e" right after x is picked up after the loop instead.
        s.scan = std::max(s.x, s.y) + 1;
        if (s.x < 0 && s.y < 0) s.scan = s.z + 1;
    }
    // The role that must move for a curve to be complete: y when the partner letter is an x-role
    // letter, x when it is a y-role letter.
    const bool need_y = is_x_role(partner);
    const bool need_x = is_y_role(partner);
    // A group closes at the end or just before the next x or y role letter, which lets trailing e,
    // c and z letters join it: in "xyey" the first group takes err1=2 and stops at the second y. A
    // definition with z alone closes only at the end, with the last z.
    auto complete = [&](int pos) {
        const bool at_end = pos >= len;
        if (s.x < 0 && s.y < 0) return moved_z && at_end;
        const bool moved = (need_y && moved_y) || (need_x && moved_x);
        return moved && (at_end || std::strchr("rtxy", def[pos]) != nullptr);
    };
    bool last_moved = false;
    int errors = 0;
    bool done = complete(s.scan);
    while (!done && (s.x >= 0 || s.y >= 0 || s.z >= 0) && s.scan < len) {
        const char c = def[s.scan];
        bool step_moved = false;
        if (is_x_role(c)) {
            // A role may move once per group. It may move again only if the step before moved
            // nothing and the other role has not moved yet.
            if (!moved_x || (!last_moved && !moved_y)) {
                s.x = s.scan;
                moved_x = step_moved = true;
            }
        } else if (is_y_role(c)) {
            if (!moved_y || (!last_moved && !moved_x)) {
                s.y = s.scan;
                moved_y = step_moved = true;
            }
        } else if (c == 'z') {
            s.z = s.scan;
            moved_z = step_moved = true;
        } else if (c == 'c') {
            s.colour = s.scan;
        } else if (c == 'e') {
            // A curve has at most two error columns; a third "e" is passed over.
            if (errors == 0) s.err1 = s.scan;
            else if (errors == 1) s.err2 = s.scan;
            ++errors;
        }
        last_moved = step_moved;
        ++s.scan;
        done = complete(s.scan);
    }
    if (!done) return false;
    // An "e" directly after x was skipped by the start of the scan, or belongs to an x shared with
    // earlier groups. It is put first and the group's own error column second: "xeye" scans err1=3
    // and ends with err1=1, err2=3. A group that already has two error columns is left as it is.
    if (s.x >= 0 && s.y > s.x && s.x + 1 < len && def[s.x + 1] == 'e' && s.err2 < 0 && s.err1 != s.x + 1) {
        s.err2 = s.err1;
        s.err1 = s.x + 1;
    }
    return true;
}

// Makes *slot a definition for this many columns: its own text if any, else the default text, else
// one built from the count, such as "xyy" for three columns or "trr" on a polar graph. A longer
// text is not cut here; coldef_split_data_set does that.
void coldef_default_definition(char** slot, int columns) {
    columns = std::clamp(columns, 0, COLDEF_MAX_LETTERS);
    char def[COLDEF_MAX_LETTERS + 1];
    if (*slot && **slot) {
        std::snprintf(def, sizeof def, "%s", *slot);
    } else if (coldef_default_def[0]) {
        std::snprintf(def, sizeof def, "%s", coldef_default_def);
    } else {
        const bool polar = graph_current && graph_current->kind == GRAPH_POLAR;
        // From 20 columns on, the rows are taken as one z matrix instead of many separate curves.
        if (columns >= 20) {
            std::strcpy(def, "z");
        } else if (columns == 1) {
            std::strcpy(def, polar ? "r" : "y");
        } else {
            def[0] = polar ? 't' : 'x';
            for (int i = 1; i < columns; ++i) def[i] = polar ? 'r' : 'y';
            def[std::max(columns, 1)] = 0;
        }
    }
    int len = int(std::strlen(def));
    // Unnamed columns are filled with '.', so "xy" over four columns becomes "xy..". A lone "z"
    // stands for the whole matrix and must stay one letter, because other code compares against
    // exactly "z".
    if (std::strcmp(def, "z") != 0) {
        while (len < columns) def[len++] = '.';
        def[len] = 0;
    }
    if (*slot && std::strcmp(*slot, def) == 0) return;
    char* copy = dup_text(def);
    if (!copy) return;  // out of memory keeps the old definition
    mem_free(*slot);
    *slot = copy;
}

// The later of the x and y columns, counted from 0, identifies a curve within its data set. Styles
// are filed under this value less 1 and names under this value plus 1. A curve with neither column
// gives -1.
int coldef_value_column(const CurveRecord* c) { return std::max(c->col_x, c->col_y); }

// A deep copy in the same order. When memory runs out the list ends early but is still well
// formed.
ColumnNameNode* coldef_copy_names(const ColumnNameNode* n) {
    ColumnNameNode* head = nullptr;
    ColumnNameNode** tail = &head;
    for (; n; n = n->next) {
        auto* d = static_cast<ColumnNameNode*>(mem_alloc_zeroed(sizeof(ColumnNameNode)));
        if (!d) break;
        *d = *n;
        d->next = nullptr;
        *tail = d;
        tail = &d->next;
    }
    return head;
}

ColumnStyleNode* coldef_copy_styles(const ColumnStyleNode* n) {
    ColumnStyleNode* head = nullptr;
    ColumnStyleNode** tail = &head;
    for (; n; n = n->next) {
        auto* d = static_cast<ColumnStyleNode*>(mem_alloc_zeroed(sizeof(ColumnStyleNode)));
        if (!d) break;
        *d = *n;
        d->next = nullptr;
        // The structure copy above left both nodes pointing at the same texts. Each list frees its
        // own, so they are duplicated here.
        d->legend = n->legend ? dup_text(n->legend) : nullptr;
        for (int i = 0; i < 2; ++i) d->priv_title[i] = n->priv_title[i] ? dup_text(n->priv_title[i]) : nullptr;
        *tail = d;
        tail = &d->next;
    }
    return head;
}

namespace {

// Copies the data set's shared and per-group fields into a new curve.
void fill_curve(CurveRecord* c, const CurveRecord* p, const char* def) {
    // The column numbers come from the group coldef_next_group has just found. Texts and lists are
    // duplicated because the data set's record is freed after the split, while the blocks pointer
    // is set by the caller.
    const ColumnSplitState& s = coldef_state;
    c->column_def = dup_text(def);
    c->source = p->source ? dup_text(p->source) : nullptr;
    c->values_per_row = p->values_per_row;
    c->column_names = coldef_copy_names(p->column_names);
    c->column_styles = coldef_copy_styles(p->column_styles);
    c->value_type = p->value_type;
    c->value_size = p->value_size;
    std::memcpy(c->read_options, p->read_options, sizeof c->read_options);
    c->col_x = s.x;
    c->col_y = s.y;
    c->col_z = s.z;
    c->col_colour = s.colour;
    c->col_err1 = s.err1;
    c->col_err2 = s.err2;
    c->col_date = p->col_date;
    c->col_time = p->col_time;
    c->date_base = p->date_base;
    c->decimals = p->decimals;
    c->computed_points = p->computed_points;
    c->computing_range_axes = p->computing_range_axes;
    c->degrees = p->degrees;
    c->eqn_log = p->eqn_log;
    std::memcpy(c->constants, p->constants, sizeof c->constants);
    // Style 255 means the data set has no style to hand down, so the new curve keeps the one it
    // was created with.
    if (p->style != 255) cstyle_set(c, cstyle_get(p));
    for (int d = 0; d < 3; ++d) c->axes[d] = p->axes[d];
}

// Frees a curve that took part of a data set and was not finished; the shared chain stays.
void drop_split_curve(CurveRecord* c) {
    // The chain is also held by the data set and by curves already made, so the pointer must be
    // cleared before the contents are freed.
    c->blocks = nullptr;
    cstyle_free_curve_contents(c);
    mem_pool_free(c);
}

bool has_letter(const char* def) {
    for (const char* p = def; *p; ++p)
        if (std::strchr(kLetters, *p)) return true;
    return false;
}

}  // namespace

// Turns the pending data set into one curve per group of its definition, all pointing at the same
// block chain. It leaves a fresh pending record behind, ready for the next data set.
void coldef_split_data_set() {
    CurveRecord* p = cstyle_pending_curve;
    if (!p) return;
    const int32_t busy = msg_busy("processing...");
    // The record is taken out of the pending slot first, because the loop puts each new curve
    // there for extent_after_read and cstyle_finish_curve, which take no curve argument.
    cstyle_pending_curve = nullptr;
    cstyle_pending_block = nullptr;
    reset_state();
    coldef_default_definition(&p->column_def, p->values_per_row);
    // Cuts the definition to the row width. With no values per row the text becomes empty, so no
    // group is found and no curve is made.
    if (p->column_def && int(std::strlen(p->column_def)) > p->values_per_row && std::strcmp(p->column_def, "z") != 0)
        p->column_def[std::max(p->values_per_row, 0)] = 0;
    const char* def = p->column_def ? p->column_def : "";
    int made = 0;
    // A bound on the loop. Each group has to move to a new letter, so there cannot be more groups
    // than letters.
    const int limit = int(std::strlen(def)) + 4;
    for (int guard = 0; guard < limit && graph_current && coldef_next_group(def, p->values_per_row); ++guard) {
        GraphRecord* g = graph_current;
        double range[6];
        float range_f[6];
        // The graph's range is saved before the curve exists and put back after
        // cstyle_finish_curve, so finishing a split curve does not change it.
        std::memcpy(range, g->range, sizeof range);
        std::memcpy(range_f, g->range_f, sizeof range_f);
        if (!cstyle_new_curve_record()) break;
        CurveRecord* c = cstyle_pending_curve;
        cstyle_free_chain(c->blocks);  // the data set's chain is shared instead
        c->blocks = p->blocks;
        cstyle_pending_block = nullptr;
        fill_curve(c, p, def);
        // A matrix keeps the extents already known for the data set. Other curves use only some of
        // the columns, so theirs start empty and are worked out again.
        if (std::strcmp(def, "z") == 0) std::memcpy(c->extents, p->extents, sizeof c->extents);
        else extent_reset(c);
        const int key = coldef_value_column(c) - 1;
        // The result tells whether the column's node had a legend, not whether a node was found. A
        // column node without a legend is therefore followed by the node for all columns, whose
        // given fields then take precedence.
        if (!coldef_apply_column_style(key, c)) coldef_apply_column_style(COLDEF_KEY_ALL, c);
        // A group without usable extents is dropped and the split goes on with the next. The
        // pending slot is cleared first so that it does not point at freed memory.
        if (extent_after_read() < 0) {
            cstyle_pending_curve = nullptr;
            drop_split_curve(c);
            continue;
        }
        const bool finished = cstyle_finish_curve() != 0;
        std::memcpy(g->range, range, sizeof range);
        std::memcpy(g->range_f, range_f, sizeof range_f);
        if (!finished) {  // out of memory: this curve and the rest of the group are not made
            cstyle_pending_curve = nullptr;
            drop_split_curve(c);
            break;
        }
        ++made;
    }
    // Reached when no group became a curve although the definition has role letters. On success
    // the graph owns the record, and p is cleared so that it is not freed below.
    if (made == 0 && graph_current && has_letter(def)) {
        // The data set becomes one curve as it stands.
        cstyle_drop_pending();
        cstyle_pending_curve = p;
        cstyle_pending_block = nullptr;
        if (extent_after_read() >= 0 && cstyle_finish_curve()) {
            p = nullptr;
        } else {
            cstyle_pending_curve = nullptr;
        }
    }
    // With no curve made, the chain still belongs to this record and is freed with it.
    if (p) {
        if (made > 0) p->blocks = nullptr;  // the curves own the chain now
        cstyle_free_curve_contents(p);
        mem_pool_free(p);
    }
    // Styles given for the next data set start again at column 2.
    coldef_current_key = 0;
    msg_busy_clear(busy, 0);
    cstyle_new_curve_record();
}

int coldef_ask_definition(const char* prompt, char* buffer, int columns) {
    (void)columns;
    return ask_run(prompt, nullptr, buffer, COLDEF_MAX_LETTERS, nullptr, ASK_VALUE_COLUMNS, ASK_KIND_DIALOG);
}

// A definition ending in ":" repeats the letter before it up to the maximum row width.
static void expand_definition(const char* in, char* out) {
    std::snprintf(out, COLDEF_MAX_LETTERS + 1, "%s", in);
    size_t n = std::strlen(out);
    // The colon is overwritten by the repeated letter: with a maximum of 5 columns, "xy:" becomes
    // "xyyyy". A colon with nothing before it is left alone.
    if (n >= 2 && out[n - 1] == ':') {
        const char c = out[n - 2];
        const size_t want = size_t(std::clamp(app_settings.max_columns, 1, COLDEF_MAX_LETTERS));
        --n;
        while (n < want) out[n++] = c;
        out[n] = 0;
    }
    for (char* p = out; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
}

// Re-splits the data set of `curve` with a new definition; every curve sharing its chain goes.
static void redefine_data_set(CurveRecord* curve, const char* def) {
    GraphRecord* g = graph_current;
    if (!g || !curve) return;
    // The loop below frees `curve` too, since it shares this chain, so the pointer is taken now
    // and `curve` must not be read after the loop.
    DataBlock* chain = curve->blocks;
    // A pending record without any values per row is only the empty one left ready after a split,
    // so it can go.
    if (cstyle_pending_curve && cstyle_pending_curve->values_per_row == 0) cstyle_drop_pending();
    if (cstyle_pending_curve) return;  // a data set is being read: leave it alone
    CurveRecord* p = cstyle_alloc_curve();
    if (!p) return;
    *p = *curve;
    // The structure copy shares every pointer with the old curve, which is about to be freed. Each
    // owned field is therefore duplicated or cleared here.
    p->next = nullptr;
    p->style = 255;
    p->connect = 2;
    p->source = curve->source ? dup_text(curve->source) : nullptr;
    p->legend = nullptr;
    p->private_axes = nullptr;
    p->contour_pieces = nullptr;
    p->plot_cache = nullptr;
    p->column_names = coldef_copy_names(curve->column_names);
    // Starts empty and is filled in the loop with one style node per old curve. With style 255 on
    // the record, the new curves get their looks from these nodes, matched by value column.
    p->column_styles = nullptr;
    p->column_def = dup_text(def);
    p->axes[0] = p->axes[1] = -1;
    p->axes[2] = 0;
    // Walks by the address of the link, so removing the first curve needs no special case.
    CurveRecord** link = &g->curves;
    while (CurveRecord* c = *link) {
        if (c->blocks != chain) {
            link = &c->next;
            continue;
        }
        // The style must be saved before the curve's contents are freed. If two old curves share a
        // value column, the later one overwrites the earlier.
        coldef_keep_curve_style(c, p, coldef_keep_mode);
        *link = c->next;
        c->next = nullptr;
        if (c->id > 0) obj_delete(c->id);
        // Keeps the chain alive for the new curves.
        c->blocks = nullptr;
        cstyle_free_curve_contents(c);
        mem_pool_free(c);
    }
    p->blocks = chain;
    cstyle_pending_curve = p;
    cstyle_pending_block = nullptr;
    coldef_split_data_set();
    table_refresh_headers();
}

// Sets a definition from one of three sources: the next token of a command file, the given text
// (mode 2), or a dialog. The command-file path stores it on the pending data set for the coming
// split; the others re-split the first curve's data set at once. Returns 0 when cancelled,
// unchanged or without a curve to work on.
int coldef_define_columns(int mode, const char* text) {
    char def[COLDEF_MAX_LETTERS + 1];
    GraphRecord* g = graph_current;
    if (rd_in_command_file() && mode != 1 && !(mode == 2 && text)) {
        char token[COLDEF_MAX_LETTERS + 1];
        rd_next_token(token, COLDEF_MAX_LETTERS);
        expand_definition(token, def);
        if (!cstyle_pending_curve) cstyle_new_curve_record();
        if (CurveRecord* p = cstyle_pending_curve) {
            char* copy = dup_text(def);
            if (copy) {
                mem_free(p->column_def);
                p->column_def = copy;
            }
            // The new definition can change the kind of a graph that already has curves, and a
            // changed kind needs a new layout.
            if (g && g->curves) {
                const int old_kind = g->kind;
                g->kind = extent_curve_kind(p);
                if (g->kind != old_kind) layout_graph();
            }
        }
        return 1;
    }
    if (mode == 2 && text) {
        expand_definition(text, def);
    } else if (!g || !g->curves) {
        // With no curves to redefine, the dialog edits the default for later data sets instead.
        std::snprintf(def, sizeof def, "%s", coldef_default_def);
        if (!ask_run("default column-def string:", nullptr, def, COLDEF_MAX_LETTERS, nullptr, ASK_VALUE_COLUMNS,
                     ASK_KIND_DIALOG))
            return 0;
        for (char* p = def; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
        std::snprintf(coldef_default_def, sizeof coldef_default_def, "%s", def);
        return 1;
    } else {
        const CurveRecord* c = g->curves;
        std::snprintf(def, sizeof def, "%s", c->column_def ? c->column_def : "");
        if (!coldef_ask_definition("column definition string:", def, c->values_per_row)) return 0;
        expand_definition(def, def);
    }
    if (!g || !g->curves) return 0;
    CurveRecord* target = g->curves;
    // An unchanged answer from the dialog does nothing, while a definition passed as text
    // re-splits even when it is the same.
    if (target->column_def && std::strcmp(target->column_def, def) == 0 && !text) return 0;
    redefine_data_set(target, def);
    if (!text) redraw_graph(3);
    return 1;
}

// --- column styles -----------------------------------------------------------------------

static ColumnStyleNode* find_node(ColumnStyleNode* n, int32_t key) {
    for (; n; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

// Empties a node in place and files it under a new key. The link is kept so that the node stays in
// its list, and style and axes become -1 because 0 is a real value for them.
static void clear_node(ColumnStyleNode* n, int32_t key) {
    ColumnStyleNode* next = n->next;
    mem_free(n->legend);
    for (char*& t : n->priv_title) mem_free(t);
    std::memset(n, 0, sizeof *n);
    n->next = next;
    n->style = -1;
    n->axes_x = n->axes_y = -1;
    n->key = key;
}

ColumnStyleNode* coldef_find_style_node(int32_t key) {
    CurveRecord* p = cstyle_pending_curve;
    return p ? find_node(p->column_styles, key) : nullptr;
}

// The three numbers of a custom style after its style number, with the mark character
// after the first when it is 200; `first` is a word of them already read (or empty).
static void read_custom_style(ColumnStyleNode* n, const char* first) {
    char word[41] = "";
    if (first[0]) std::snprintf(word, sizeof word, "%s", first);
    else rd_next_token(word, 40);
    n->custom[0] = uint8_t(std::clamp(std::atoi(word), 0, 255));
    // Mark 200 takes one more word, its character, before the dash and colour: "200 A 1 3" gives
    // the mark character 'A' and the numbers 200, 1, 3.
    if (n->custom[0] == 200) {
        word[0] = 0;
        rd_next_token(word, 40);
        n->mark_char = uint8_t(word[0]);
    }
    for (int i = 1; i < 3; ++i) {
        word[0] = 0;
        rd_next_token(word, 40);
        n->custom[i] = uint8_t(std::clamp(std::atoi(word), 0, 255));
    }
}

// Stores one style setting on the pending data set, creating the record if needed; the split
// applies it later. `type` selects the field, and the node returned stays owned by the data set.
ColumnStyleNode* coldef_set_column_style(const char* first, const char* second, int type) {
    if (!cstyle_pending_curve && !cstyle_new_curve_record()) return nullptr;
    CurveRecord* p = cstyle_pending_curve;
    char column[9] = "";
    if (rd_in_command_file()) rd_next_token(column, 8);
    // For type 3 `second` is the y axis, so the column can come only from the word just read.
    // Otherwise `second` names the column if given, and the word read is the fallback.
    const char* col = type == 3 ? column : (second ? second : column);
    int32_t key = coldef_current_key;
    // Column 3 becomes key 1. A word that does not start with a digit or a minus sign gives key 0,
    // and no word at all keeps the running key.
    if (col && *col) key = std::isdigit(static_cast<unsigned char>(col[0])) || col[0] == '-' ? std::atoi(col) - 2 : 0;
    ColumnStyleNode* n = find_node(p->column_styles, key);
    if (!n) {
        // A node already applied is reused before a new one is allocated.
        n = find_node(p->column_styles, COLDEF_KEY_USED);
        if (!n) {
            n = static_cast<ColumnStyleNode*>(mem_alloc_zeroed(sizeof(ColumnStyleNode)));
            if (!n) return nullptr;
            ColumnStyleNode** tail = &p->column_styles;
            while (*tail) tail = &(*tail)->next;
            *tail = n;
        }
        clear_node(n, key);
    }
    const char* a = first ? first : "";
    switch (type) {
        case 1:
            mem_free(n->legend);
            n->legend = dup_text(a);
            break;
        case 2:
            // Styles count from 1 in the text and from 0 in the node. When `second` named the
            // column, the word read above was really the first number of the custom style, so it
            // is handed on instead of being lost.
            n->style = std::atoi(a) - 1;
            // The custom style: its mark, the mark's character for mark 200, dash and colour.
            if (n->style == 14 && rd_in_command_file()) read_custom_style(n, second ? column : "");
            break;
        case 3:
            n->axes_x = int8_t(std::atoi(a));
            n->axes_y = int8_t(second ? std::atoi(second) : 0);
            break;
        case 4: n->style = std::atoi(a); break;
        // Stored less one and never negative. Zero also means "not given" when the node is
        // applied, so "1" leaves the curve's value alone.
        case 5: n->mark_every = std::max(0, std::atoi(a) - 1); break;
        case 6: n->line_weight = int8_t(std::atoi(a) - 1); break;
        case 7:
            // Each letter sets the bit of its place in "CMDBXY", so "cb" gives bits 0 and 3, which
            // is 9. The flag arrays in coldef_apply_column_style and coldef_keep_curve_style must
            // keep this order. Unknown letters are ignored.
            n->flags = 0;
            for (const char* s = a; *s; ++s)
                if (const char* f = std::strchr("CMDBXY", std::toupper(static_cast<unsigned char>(*s))))
                    n->flags |= uint8_t(1u << (f - "CMDBXY"));
            n->flags_given = 1;
            break;
        case 8: n->axes_x = 5; break;
        case 9: n->axes_x = 4; break;
        default: break;
    }
    coldef_current_key = key + 1;
    return n;
}

// Copies only the fields given in the node onto the curve, leaving the rest as they are. Returns
// true only when the node supplied a legend.
bool coldef_apply_column_style(int32_t key, CurveRecord* c) {
    ColumnStyleNode* n = find_node(c->column_styles, key);
    if (!n) return false;
    // Noted now because clearing the node at the end frees its legend.
    const bool legend = n->legend != nullptr;
    if (legend) {
        mem_free(c->legend);
        c->legend = dup_text(n->legend);
    }
    if (n->style >= 0) c->style = uint8_t(std::min(n->style, 14));
    if (n->mark_char) c->mark_char = n->mark_char;
    if (n->custom[0] || n->custom[1] || n->custom[2]) {
        c->custom_mark = n->custom[0];
        c->custom_dash = n->custom[1];
        c->custom_colour = n->custom[2];
    }
    if (n->axes_x != -1) c->axes[0] = n->axes_x;
    if (n->axes_y != -1) c->axes[1] = n->axes_y;
    if (n->mark_every) c->mark_every = n->mark_every;
    if (n->line_weight) c->line_weight = n->line_weight;
    // The separate mark tells "all flags off" from "no flags given", which the bits alone cannot;
    // when set, all six flags are overwritten.
    if (n->flags_given) {
        uint8_t* flags[6] = {&c->connect, &c->marks, &c->dashed, &c->bars, &c->x_error_bars, &c->y_error_bars};
        for (int i = 0; i < 6; ++i) *flags[i] = (n->flags >> i) & 1;
    }
    // A column's node is spent once applied and becomes free for reuse, while the node for all
    // columns stays.
    if (key != COLDEF_KEY_ALL) clear_node(n, COLDEF_KEY_USED);
    return legend;
}

void coldef_free_style_nodes(ColumnStyleNode* n) {
    while (n) {
        ColumnStyleNode* next = n->next;
        mem_free(n->legend);
        for (char* t : n->priv_title) mem_free(t);
        mem_free(n);
        n = next;
    }
}

// The reverse of coldef_apply_column_style: files the curve's look under its value column in the
// target's list, so that a later split can restore it.
void coldef_keep_curve_style(const CurveRecord* c, CurveRecord* target, int what) {
    if (!c || !target) return;
    const int32_t key = coldef_value_column(c) - 1;
    ColumnStyleNode* n = find_node(target->column_styles, key);
    if (!n) {
        n = static_cast<ColumnStyleNode*>(mem_alloc_zeroed(sizeof(ColumnStyleNode)));
        if (!n) return;
        // Linked before it is cleared, which works because clear_node keeps the link.
        n->next = target->column_styles;
        target->column_styles = n;
        clear_node(n, key);
    }
    if (what & 1) {
        n->style = c->style;
        n->mark_char = c->mark_char;
        n->custom[0] = c->custom_mark;
        n->custom[1] = c->custom_dash;
        n->custom[2] = c->custom_colour;
        n->mark_every = c->mark_every;
        n->line_weight = c->line_weight;
        const uint8_t f[6] = {c->connect, c->marks, c->dashed, c->bars, c->x_error_bars, c->y_error_bars};
        n->flags = 0;
        for (int i = 0; i < 6; ++i) n->flags |= uint8_t((f[i] ? 1u : 0u) << i);
        n->flags_given = 1;
    }
    if (what & 2) {
        n->axes_x = int8_t(c->axes[0]);
        n->axes_y = int8_t(c->axes[1]);
    }
    if ((what & 8) && c->legend) {
        mem_free(n->legend);
        n->legend = dup_text(c->legend);
    }
}

// --- column names ------------------------------------------------------------------------

void coldef_add_column_name(const char* text, CurveRecord* c) {
    if (!c || !text || !*text) return;
    int column = 0;
    char letter = 0;
    ColumnNameNode** tail = &c->column_names;
    const ColumnNameNode* last = nullptr;
    while (*tail) {
        last = *tail;
        tail = &(*tail)->next;
    }
    if (last) {
        column = last->column + 1;
        letter = last->letter;
    } else {
        column = 1;
    }
    auto* n = static_cast<ColumnNameNode*>(mem_alloc_zeroed(sizeof(ColumnNameNode)));
    if (!n) return;
    const char* eq = std::strchr(text, '=');
    const size_t name_len = std::min<size_t>(eq ? size_t(eq - text) : std::strlen(text), COLDEF_NAME_MAX);
    std::memcpy(n->name, text, name_len);
    if (eq) {
        const char* s = eq + 1;
        letter = 0;
        const char l = char(std::tolower(static_cast<unsigned char>(*s)));
        // The test for an empty letter is needed because strchr also finds the end of the string,
        // so a text ending in "=" would otherwise count as having a role.
        if (l && std::strchr(kLetters, l)) {
            letter = l;
            ++s;
        }
        if (std::isdigit(static_cast<unsigned char>(*s))) column = std::max(1, std::atoi(s));
    }
    n->column = column;
    n->letter = letter;
    *tail = n;
}

void coldef_free_column_names(CurveRecord* c) {
    ColumnNameNode* n = c->column_names;
    while (n) {
        ColumnNameNode* next = n->next;
        mem_free(n);
        n = next;
    }
    c->column_names = nullptr;
}

const ColumnNameNode* coldef_find_value_column_name(const CurveRecord* c) {
    // Names count columns from 1, the curve's column fields from 0.
    const int want = coldef_value_column(c) + 1;
    for (const ColumnNameNode* n = c->column_names; n; n = n->next)
        if (n->column == want) return n;
    return nullptr;
}

// Reads the names row from the file by itself, through the reader's own tokens, and replaces the
// pending data set's names. Returns 1 only when the user chooses to edit the file; having no names
// row, or a file that does not open, gives 0.
int coldef_read_names_row(const char* path, int columns) {
    CurveRecord* p = cstyle_pending_curve;
    if (!p || rd_settings.names_row <= 0) return 0;
    FILE* f = std::fopen(path, "rb");
    if (!f) return 0;
    // Stops at the start of the wanted line, counting from 1, or at the end of a shorter file.
    for (int line = 1; line < rd_settings.names_row;) {
        const int c = std::fgetc(f);
        if (c == EOF) break;
        if (c == '\n') ++line;
    }
    char def_letters[COLDEF_MAX_LETTERS + 1] = "";
    if (app_settings.column_names_auto) {
        // Works on a copy so that filling in the default does not change the data set's own
        // definition.
        char* def = p->column_def ? dup_text(p->column_def) : nullptr;
        coldef_default_definition(&def, columns);
        if (def) std::snprintf(def_letters, sizeof def_letters, "%s", def);
        mem_free(def);
    }
    coldef_free_column_names(p);
    // The reader is borrowed for this one row. Its input and mode must both be put back before the
    // file is closed.
    const uint8_t saved_mode = uint8_t(rd_state.mode);
    rd_state.mode = 2;
    rd_switch_input(f);
    int count = 0;
    char token[COLDEF_NAME_MAX + 1];
    while (!rd_state.at_eol && !rd_state.at_eof) {
        // An empty token counts as a name only when it was quoted.
        if (!rd_next_token(token, COLDEF_NAME_MAX) && !rd_state.quote_char) continue;
        char name[48];
        const int col = count;
        // A plain name gets its role and number from the definition: with "xyy", the second name
        // "a" becomes "a=y2". Names with their own "=" and columns marked '.' are passed on
        // unchanged.
        if (app_settings.column_names_auto && !std::strchr(token, '=') && col < int(std::strlen(def_letters)) &&
            std::strchr(kLetters, def_letters[col]))
            std::snprintf(name, sizeof name, "%s=%c%d", token, def_letters[col], col + 1);
        else
            std::snprintf(name, sizeof name, "%s", token);
        coldef_add_column_name(name, p);
        ++count;
    }
    rd_switch_input(nullptr);
    rd_state.mode = saved_mode;
    std::fclose(f);
    if (count != columns) {
        char answer[4] = "";
        msg_yes_no_cancel("The number of names and columns does not match.  Edit file?", answer, 0);
        if (answer[0] == 'y') return 1;
    }
    return 0;
}

// Blanks the curve's value column in the definitions of the other curves on the same chain, so
// that a later split does not bring it back: dropping the third column turns "xyy" into "xy.". The
// curve itself is not removed here.
void coldef_ignore_curve_column(CurveRecord* curve, int keep_style, int spare, int refresh) {
    (void)spare;
    GraphRecord* g = graph_current;
    if (!g || !curve) return;
    const int col = coldef_value_column(curve);
    CurveRecord* keeper = nullptr;
    for (CurveRecord* c = g->curves; c; c = c->next) {
        if (c == curve || c->blocks != curve->blocks || !c->column_def) continue;
        if (col >= 0 && col < int(std::strlen(c->column_def))) {
            c->column_def[col] = '.';
            if (!keeper) keeper = c;
        }
    }
    // The first sibling changed keeps the style under the dropped column's key, ready if that
    // column is defined again.
    if (keep_style && keeper) coldef_keep_curve_style(curve, keeper, coldef_keep_mode);
    if (refresh) table_refresh_headers();
}

void coldef_reset() {
    reset_state();
    coldef_default_def[0] = 0;
    coldef_current_key = 0;
    coldef_keep_mode = 127;
}
