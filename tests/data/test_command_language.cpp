// Tests of the command language: menu paths on the program's own menu, keyword lines against
// their effect on the settings and the graph, nested command files, and command rights.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plot/data/keywords.h"
#include "plot/graph/grid.h"
#include "plot/graph/layout.h"
#include "plot/graph/tic_labels.h"
#include "plot/kernel/trace.h"
#include "plot/platform/win_menu.h"
#include "plot/render/curve_2d.h"
#include "plot/resources/menus.h"
#include "plot/shell/dispatch.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/shutdown.h"
#include "plot/shell/startup.h"
#include "tests/support/model_env.h"

namespace {

std::string out_path(const std::string& name) { return std::string(QMW_TEST_OUT) + "/" + name; }
// The temporary stream closes at the end of the statement, so the file is complete when the next
// line reads it.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Looks for the text as a part of any line the trace still holds. A short text also matches longer
// lines: command not allowed: /fx is found in a line that goes on after /fx.
bool traced(const std::string& text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)).find(text) != std::string::npos) return true;
    return false;
}
// Counts lines, not occurrences, so a text that stands twice in one line counts once.
int traced_count(const std::string& text) {
    int n = 0;
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)).find(text) != std::string::npos) ++n;
    return n;
}

// Globals that keyword lines set outside the settings block, put back after each test.
struct SavedGlobals {
    // The initialisers copy the globals when the object is made, so it has to be created before
    // anything changes them. A global that a new keyword sets needs a copy here and a line in
    // restore.
    int ls = tic_max_label_digits, logtic = tic_log_first_minor, grid = grid_line_setting;
    float gap = plot_gap_factor;
    uint8_t mem = graph_mem_check, v41 = app_compat_v41, full = app_read_full_rights;
    float pending[4] = {layout_pending_rect[0], layout_pending_rect[1], layout_pending_rect[2], layout_pending_rect[3]};
    unsigned char pending_on = layout_pending_position;
    // Changes only the globals and not the copies, so it can run any number of times; the keyword
    // test calls it before every case.
    void restore() const {
        tic_max_label_digits = ls;
        tic_log_first_minor = logtic;
        grid_line_setting = grid;
        plot_gap_factor = gap;
        graph_mem_check = mem;
        app_compat_v41 = v41;
        app_read_full_rights = full;
        std::copy(pending, pending + 4, layout_pending_rect);
        layout_pending_position = pending_on;
        // Set to 0 and not to a saved value, so an Exit run by one test never ends a later one.
        app_quit_when_done = 0;
        // No copy of the number formats is kept. They are built anew, since //sigdigs changes
        // them.
        app_set_number_formats();
    }
};

class CommandLanguage : public ModelTest {
protected:
    // A member of the fixture, which gtest creates anew for each test, so the globals are copied
    // before SetUp and the test body run.
    SavedGlobals saved;
    void SetUp() override {
        ModelTest::SetUp();
        std::system(("mkdir -p " + std::string(QMW_TEST_OUT) + "/cmdlang").c_str());
        app_show_window = 0;  // no one to wait for in pauses and questions
        // The tests look for messages in the trace, so lines of an earlier test must not be there.
        trace_reset();
    }
    // Puts back what this fixture and its tests changed before the base class takes down the
    // model.
    void TearDown() override {
        saved.restore();
        cmd_reset();
        app_show_window = 1;
        ModelTest::TearDown();
    }
};

// --- menu paths ------------------------------------------------------------------------------

struct PathCase {
    // The letters of a menu path without the leading slash.
    const char* path;
    // The command to be found, or 0 when the path leads to no command: it is unknown, empty, or
    // stops before a command is reached, such as oaa, which needs one more letter as in oaas.
    int id;
};

// Every path the program writes or documents, and paths that must find nothing.
const PathCase kPaths[] = {
    {"fpo", 106}, {"sf", 308},   {"sa", 306},   {"ag", 251},   {"st", 305},   {"stt", 310},  {"ax", 253},
    {"ay", 254},  {"et", 200},   {"orr", 359},  {"at", 258},   {"or", 350},   {"em", 203},   {"oaas", 357},
    {"oaam", 355}, {"oaamm", 356}, {"ol", 352}, {"ogs", 358},  {"oll", 354},  {"og", 353},   {"al", 257},
    {"aa", 256},  {"sm", 300},   {"sc", 301},   {"sd", 302},   {"sb", 304},   {"se", 303},   {"tr", 412},
    {"ac", 252},  {"td", 402},   {"sr", 307},   {"fx", 102},   {"FX", 102},   {"tff", 410},  {"fp", 105},
    {"fs", 108},  {"fa", 109},   {"o", 0},      {"oaa", 0},    {"fz", 0},     {"xyz", 0},    {"tf", 0},
    {"", 0},
};

TEST_F(CommandLanguage, MenuPathsOnTheProgramsOwnMenu) {
    // Has to come before LoadMenu, which finds QMMENU among the registered menus.
    res_register_menus();
    HMENU menu = LoadMenu(nullptr, "QMMENU");
    ASSERT_NE(menu, nullptr);
    // The lookup takes no notice of case, so fx and FX both give 102. The path tf gives 0 here
    // although /tf runs in a file, because aliases are not part of the menu lookup.
    for (const PathCase& c : kPaths) EXPECT_EQ(cmd_find_menu_command(c.path, menu), c.id) << "/" << c.path;
    cmd_find_menu_command("fx", menu);
    // The lookup also leaves the text of the item it found in cmd_command_text, which is checked
    // here for two paths.
    EXPECT_STREQ(cmd_command_text, "Exit");
    cmd_find_menu_command("fpo", menu);
    EXPECT_STREQ(cmd_command_text, "Print Options.");  // the 15 characters read, '&' removed
    DestroyMenu(menu);
}

TEST_F(CommandLanguage, AliasesAndCaseReachTheSameCommands) {
    // /fq runs Exit and /tf the forward FFT: both only through their aliases; in a file Exit
    // ends the run after the read.
    ASSERT_EQ(read_text("/FQ\n"), 1);
    // Only the lowest bit is tested, as the other bits do not matter for whether Exit was run.
    EXPECT_EQ(app_quit_when_done & 1, 1);
    // The read does not clear the request, so without this the next check would pass even if /Fx
    // did nothing.
    app_quit_when_done = 0;
    ASSERT_EQ(read_text("/Fx\n"), 1);
    EXPECT_EQ(app_quit_when_done & 1, 1);
    app_quit_when_done = 0;
    // Three things in one file: an alias that runs before there is any data, an unknown path, and
    // a data line that must still be read after both.
    ASSERT_EQ(read_text("/tf\n/zq\n1 2\n"), 1);
    EXPECT_TRUE(traced("There are no curves to edit"));  // the forward FFT, before any curve
    EXPECT_TRUE(traced("command line ignored: /zq"));
    ASSERT_EQ(curves().size(), 1u);  // the line after an unknown path is read normally
}

// --- keyword lines ---------------------------------------------------------------------------

struct KeywordCase {
    // Read as a whole file. The check runs after the read has ended, so it sees what the lines
    // left behind.
    std::string text;  // a file: keyword lines, maybe data
    std::function<void()> check;
    // Does nothing unless a case gives its own, so the loop can call it for every case; an empty
    // std::function would throw when called.
    std::function<void()> before = [] {};
};

// A single row of 400 numbers, read after the maximum was raised to 500 in the same file. The row
// buffer must therefore follow //max_cols during the read and not only at its start.
std::string row_after_max_cols() {
    std::string t = "//max_cols 500\n//def_str x\n";
    for (int i = 0; i < 400; ++i) t += std::to_string(i) + " ";
    return t + "\n";
}

// Null when there is no graph or no curve, so the checks test it before they use it.
CurveRecord* first_curve() { return graph_current ? graph_current->curves : nullptr; }

// Each case starts from a reset program, reads a small file and checks what it left behind. A
// value outside the allowed range must be ignored or limited, and the lines after it must still be
// read.
TEST_F(CommandLanguage, KeywordLinesSetWhatTheySay) {
    // The settings as they are by default, for the cases where a refused value must leave them
    // alone. The checks hold a reference to it, so it has to outlive the loop.
    const SettingsBlock d{};
    const std::vector<KeywordCase> cases = {
        {"//MAX_COLS 2000\n", [] { EXPECT_EQ(app_settings.max_columns, 1024); }},
        {"//max_cols 1025\n", [] { EXPECT_EQ(app_settings.max_columns, 1025); }},
        {"//max_cols abc\n", [&] { EXPECT_EQ(app_settings.max_columns, d.max_columns); }},
        {"//max_cols -5\n1 2 3\n", [&] {
             // A refused number leaves the default, and the data line after it still makes a
             // curve. ASSERT inside a check leaves only that check and not the whole test.
             EXPECT_EQ(app_settings.max_columns, d.max_columns);
             ASSERT_TRUE(first_curve());
         }},
        {"//qrd on\n", [] { EXPECT_EQ(app_settings.quick_ascii, 1); EXPECT_EQ(app_settings.integer_data, 0); }},
        {"//qrd off\n", [] { EXPECT_EQ(app_settings.quick_ascii, 0); }},
        {"//qrd ints\n", [] { EXPECT_EQ(app_settings.quick_ascii, 1); EXPECT_EQ(app_settings.integer_data, 1); }},
        {"//qrd other\n", [] { EXPECT_EQ(app_settings.quick_ascii, 0); }},
        {"//radians\n", [] { EXPECT_EQ(app_settings.angle_degrees, 0); }},
        {"//radians\n//degrees\n", [] { EXPECT_EQ(app_settings.angle_degrees, 1); }},
        {"//set_color 30 2\n//set_color 3 7\n", [] {
             // There are 28 colours, numbered from 0, so number 30 is passed over and only entry 3
             // changes.
             EXPECT_EQ(app_settings.screen_colors[3], 7);
             for (int i = 0; i < 28; ++i) {
                 if (i != 3) {
                     EXPECT_EQ(app_settings.screen_colors[i], 0) << i;
                 }
             }
         }},
        {"//pr_color -1 -1\n//pr_color 5 9\n//pr_color 40 1\n", [] {
             // The pair -1 -1 sets every entry to its own number, so entry 4 is 4 and the last one
             // is 27. The line for 5 then changes one entry, and 40 is out of range.
             EXPECT_EQ(app_settings.print_colors[4], 4);
             EXPECT_EQ(app_settings.print_colors[5], 9);
             EXPECT_EQ(app_settings.print_colors[27], 27);
         }},
        {"//pos 0.5 0.5 0.4 0.9\n", [] { EXPECT_EQ(layout_pending_position, 0); }},
        {"//pos 0.1 0.2 0.6\n", [] { EXPECT_EQ(layout_pending_position, 0); }},
        {"//date_fmt dd.mm.yy\n", [] {
             // date_order is indexed by kind (0 month, 1 day, 2 year) and gives the field where
             // that kind stands, so dd.mm.yy becomes 1, 0, 2.
             EXPECT_EQ(app_settings.date_separator, '.');
             EXPECT_EQ(app_settings.date_order[0], 1);  // month in the second field
             EXPECT_EQ(app_settings.date_order[1], 0);  // day first
             EXPECT_EQ(app_settings.date_order[2], 2);
             // The table the other way round, from field to kind: the first field holds kind 1,
             // the day.
             EXPECT_EQ(cmd_date_kind_of_field[0], 1);
         }},
        {"//date_fmt dd\n", [] { EXPECT_EQ(app_settings.date_separator, '/'); }},
        {"//enot y\n", [] { EXPECT_EQ(graph_current->exp_notation[1], 1); }},
        {"//enot y\n//enot y off\n", [] { EXPECT_EQ(graph_current->exp_notation[1], 0); }},
        {"//enot y\n//enot y oN\n", [] { EXPECT_EQ(graph_current->exp_notation[1], 1); }},
        {"//ls 0\n", [] { EXPECT_EQ(tic_max_label_digits, 5); }},
        {"//ls 3\n", [] { EXPECT_EQ(tic_max_label_digits, 3); }},
        {"//no_border\n", [] { EXPECT_EQ(graph_current->border, 0); }},
        {"//arrow_angle 95\n", [] { EXPECT_EQ(app_settings.arrow_angle, 17); }},
        {"//arrow_angle 40\n//fill_arrow 2\n//close_arrow\n", [] {
             // 40 is accepted, while the 95 of the case before leaves the angle at 17.
             EXPECT_EQ(app_settings.arrow_angle, 40);
             EXPECT_EQ(app_settings.arrow_fill, 2);
             EXPECT_EQ(app_settings.arrow_closed, 1);
         }},
        {"//cx 2 8\n", [] {
             // The two limits go to places 0 and 2 of the range and not side by side.
             EXPECT_EQ(graph_current->range[0], 2.0);
             EXPECT_EQ(graph_current->range[2], 8.0);
         }},
        {"//lt \"my legend\" 2\n//cwt 3 2\n//style CM 2\n1 2\n", [] {
             // The three style lines come before any data, so they wait for the next curve and are
             // taken over by the one that 1 2 makes. In the style word, C connects the points and
             // M draws marks; without a D the line is not dashed.
             CurveRecord* c = first_curve();
             ASSERT_TRUE(c);
             EXPECT_STREQ(c->legend, "my legend");
             EXPECT_EQ(c->line_weight, 2);
             EXPECT_EQ(c->connect, 1);
             EXPECT_EQ(c->marks, 1);
             EXPECT_EQ(c->dashed, 0);
         }},
        {"//lt \"unterminated 2\n1 2\n", [] {  // a line end ends the quote
             // Without this rule the open quote would swallow the data line, and there would be no
             // row to count.
             CurveRecord* c = first_curve();
             ASSERT_TRUE(c);
             EXPECT_EQ(rows_of(c).size(), 1u);
         }},
        {"1 2\n//nc\n3 4\n", [] { EXPECT_EQ(curves().size(), 2u); }},
        {"//no_such_keyword 1 2\n5 6\n", [] { ASSERT_EQ(curves().size(), 1u); }},
        {"//macro 3 hello\n//macro 60 x\n//macro 0 y\n", [] { EXPECT_STREQ(rd_state.macro_args[3], "hello"); }},
        {"//fkey 3 \"/fx\"\n//fkey 13 \"/fx\"\n", [] {
             // Keys are counted from 1 in the file and from 0 in the program, so key 3 is macro 2.
             ASSERT_TRUE(gwin_key_macro(2));
             EXPECT_STREQ(gwin_key_macro(2), "/fx");
         }},
        {"//fit_fcn \"a+b*x\"\n//xform_fcn \"y=x*2\"\n", [] {
             // The equation lists double as menus: a new equation goes before the cancel entry,
             // which stays at the end.
             EXPECT_STREQ(cmd_fit_equations[0], "a+b*x");
             EXPECT_STREQ(cmd_fit_equations[1], " |cancel");
             EXPECT_STREQ(cmd_xform_equations[0], "y=x*2");
         }},
        {"//dcon 1 2.5 e -3\n", [] {
             // Four words follow the keyword but only three constants are stored; -3 is the last
             // of them, at index 2.
             EXPECT_EQ(cmd_keyword_values.constants_count, 3);
             EXPECT_EQ(cmd_keyword_values.data_constants[2], -3.0f);
             EXPECT_EQ(cmd_keyword_values.constants_marker, 0);  // the read has ended
         }},
        {"//trs 1 50\n", [&] { EXPECT_EQ(app_settings.surface_resolution[0], d.surface_resolution[0]); }},
        {"//trs 30 40\n", [] { EXPECT_EQ(app_settings.surface_resolution[1], 40); }},
        {"//miss_marks\n", [] { EXPECT_FLOAT_EQ(plot_gap_factor, 1.7f); }},
        {"//miss_marks 2.5\n", [] { EXPECT_FLOAT_EQ(plot_gap_factor, 2.5f); }},
        {"//solid_grid\n//fine_grid\n", [] { EXPECT_EQ(grid_line_setting & 3, 3); }},
        {"//solid_grid\n//solid_grid 0\n", [] { EXPECT_EQ(grid_line_setting & 2, 0); }},
        {"//sv_data on\n", [] { EXPECT_EQ(app_settings.save_data_mode, 2); }},
        {"//sv_data link\n", [] { EXPECT_EQ(app_settings.save_data_mode, 0); }},
        {"//eqn_in_leg yes\n", [] { EXPECT_EQ(app_settings.legend_equation, 0); }},
        {"//cn_row 3 manual\n", [] {
             // The row number and the word after it are separate settings: manual switches off the
             // automatic column names and keeps row 3.
             EXPECT_EQ(app_settings.heading_row, 3);
             EXPECT_EQ(app_settings.column_names_auto, 0);
         }},
        {"//fft_segs 64 xy\n", [] {
             EXPECT_EQ(app_settings.fft_segment, 64);
             EXPECT_EQ(app_settings.fft_surface, 0);
         }},
        {"//sigdigs 4\n", [] { EXPECT_STREQ(app_number_format[0], "%1.4g "); }},
        {"//hide_ax x\n", [] { EXPECT_EQ(graph_current->axis_hidden[0], 1); }},
        {"//rot_matrix 0 1 0 1 0 0 0 0 1\n", [] {
             EXPECT_EQ(graph_current->rotation[1], 1.0f);
             EXPECT_EQ(graph_current->rotation[8], 1.0f);
         }},
        {"//gt2 \"Second\"\n", [] { EXPECT_STREQ(graph_current->titles[4], "Second"); }},
        {"//ig_semi\n1 2 ; 3\n", [] {
             EXPECT_EQ(app_settings.semicolon_ends_line, 0);
             ASSERT_TRUE(first_curve());
         }},
        {"//rev_curves on\n//rem_tmps OFF\n//fit_eqn off\n", [] {
             // Switch words are read without regard to case, so OFF works like off.
             EXPECT_EQ(app_settings.reverse_curve_numbering, 1);
             EXPECT_EQ(app_settings.remove_scratch, 0);
             EXPECT_EQ(app_settings.fit_show_equation, 0);
         }},
        {"//logtic_even\n//mem_check\n//v41\n", [] {
             EXPECT_EQ(tic_log_first_minor, 1);
             EXPECT_EQ(graph_mem_check, 1);
             EXPECT_EQ(app_compat_v41, 1);
         }},
        {"//ln_skip 1\n//ss_inc 2\n//dbg 3\n//wc\n", [&] {
             // Compares the encoded blocks and not the structures, whose padding bytes could
             // differ between equal settings. The arrays start without values, so settings_encode
             // has to write every byte for the comparison to hold.
             BYTE a[SETTINGS_BLOCK_SIZE], b[SETTINGS_BLOCK_SIZE];
             settings_encode(app_settings, a);
             settings_encode(d, b);
             EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);  // accepted with no effect
         }},
        {"//pause 0\n//wait\n", [] {}},  // a hidden run neither counts down nor waits
        {"//input 3 \"Name?\" dflt\n//input 50 \"No slot\" x\n", [] {
             EXPECT_STREQ(rd_state.macro_args[3], "dflt");  // nobody to ask: the default
             EXPECT_EQ(rd_state.macro_args[50], nullptr);
         }},
        {row_after_max_cols(), [] {  // the row buffer holds what the raised maximum lets in
             CurveRecord* c = first_curve();
             ASSERT_TRUE(c);
             EXPECT_EQ(c->values_per_row, 400);
         }},
        {"//columns -3\n//columns 2\n1\n2\n3 4\n", [] {
             CurveRecord* c = first_curve();
             ASSERT_TRUE(c);
             EXPECT_EQ(rows_of(c), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
         }},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        // The resets come before the read, because many keywords change globals that model_reset
        // alone might leave as the last case set them.
        model_reset();
        cmd_reset();
        saved.restore();
        // Switched on for every case, so that //no_border has something to switch off.
        graph_current->border = 1;
        c.before();
        ASSERT_EQ(read_text(c.text), 1);
        c.check();
    }
}

// The code packs two facts into one number: 2 times the axes id plus the axis. For y2 the id is 1
// and the axis 1, which gives 3.
TEST_F(CommandLanguage, MirrorLinksTheAlternateAxesAsTheWriterMarksThem) {
    ASSERT_EQ(read_text("//mirror x 2 y2\n"), 1);
    EXPECT_EQ(graph_current->mirror_code[0], 3);  // twice axes id 1 (alternate) plus axis y
    EXPECT_EQ(graph_current->mirror_pending[0], 2);
    int axis, id, priv;
    // A P after the axis letter marks a private axis, reported by priv and by a negative id.
    // Otherwise the id is the number less one, so y2 gives 1, and a plain x gives 0.
    cmd_parse_axis_ref("XP3", &axis, &id, &priv);
    EXPECT_EQ(axis, 0);
    EXPECT_EQ(id, -13);
    EXPECT_EQ(priv, 1);
    cmd_parse_axis_ref("y2", &axis, &id, &priv);
    EXPECT_EQ(id, 1);
    cmd_parse_axis_ref("x", &axis, &id, &priv);
    EXPECT_EQ(id, 0);
}

TEST_F(CommandLanguage, MacroFromAFileTakesTheCountthWordOfRegularFilesOnly) {
    // With -l the count goes by lines and not by words, and empty lines are not counted: last line
    // here is the fourth line of the file but the third with text. Counted by words, the second
    // one is beta.
    write_file(out_path("cmdlang/words.txt"), "alpha beta\n\n gamma\nlast line here\n");
    const std::string cmd = "//macro 3 -file words.txt 2\n//macro 4 -file words.txt 3 -l\n"
                            "//macro 5 -file /dev/zero 1\n//macro 6 -file words.txt 99\n";
    // Written next to words.txt, since the names in its lines are relative to the folder of the
    // command file.
    write_file(out_path("cmdlang/macros.qm"), cmd);
    ASSERT_EQ(rd_read_file(out_path("cmdlang/macros.qm").c_str()), 1);
    EXPECT_STREQ(rd_state.macro_args[3], "beta");  // relative to the file's own folder
    EXPECT_STREQ(rd_state.macro_args[4], "last line here");
    EXPECT_EQ(rd_state.macro_args[5], nullptr);  // a device is never opened
    EXPECT_EQ(rd_state.macro_args[6], nullptr);  // fewer words than asked for
    // The variable has an upper-case name and the line below asks for it in lower case, so the
    // lookup must turn the name into capitals or ignore case. The last argument replaces a value
    // that is already set.
    setenv("QMW_CMD_TEST", "from env", 1);
    ASSERT_EQ(read_text("//env qmw_cmd_test 7\n"), 1);
    EXPECT_STREQ(rd_state.macro_args[7], "from env");
}

// Pins the size, both ends and the rights of the table. Whoever adds a keyword has to change the
// count here, and one that needs rights must also go into the list at the end.
TEST_F(CommandLanguage, TheKeywordTableHoldsEveryKeywordOnceWithItsRights) {
    int count = 0;
    const CmdKeyword* t = cmd_keyword_table(&count);
    ASSERT_EQ(count, 159);
    EXPECT_STREQ(t[0].name, "tdn");
    EXPECT_STREQ(t[158].name, "sel_leg");
    std::vector<std::string> gated;
    for (int i = 0; i < count; ++i) {
        // Comparing each name with the ones before it covers every pair once. A name entered twice
        // would leave one of its two entries without use.
        for (int j = 0; j < i; ++j) EXPECT_STRNE(t[i].name, t[j].name);
        if (t[i].needs_rights) gated.emplace_back(t[i].name);
    }
    // The wanted list is in table order, so moving a keyword that needs rights within the table
    // also fails here.
    EXPECT_EQ(gated, (std::vector<std::string>{"fkey", "quick_quit", "pr_dir", "dig", "quit_key", "ret", "run_file",
                                               "caption", "wpos"}));
}

// --- nesting and rights ----------------------------------------------------------------------

TEST_F(CommandLanguage, NestedFilesToTheLimitGiveTheirStateBack) {
    // Each file names the next by a relative name; the fifth is one too deep.
    for (int k = 1; k <= 6; ++k)
        write_file(out_path("cmdlang/n" + std::to_string(k) + ".qm"),
                   std::to_string(k) + " 1\n/ac n" + std::to_string(k + 1) + ".qm\n" + std::to_string(k) + " 2\n");
    // The files n5 and n6 exist on disk, so the chain stops at the fifth because of the depth
    // limit and not because a name was not found.
    ASSERT_EQ(rd_read_file(out_path("cmdlang/n1.qm").c_str()), 1);
    // The counters must be back at 0 after the innermost refusal too; a level left open would make
    // later reads reach the limit too early.
    EXPECT_EQ(cmd_file_depth, 0);
    EXPECT_EQ(rd_state.depth, 0);
    EXPECT_EQ(rd_state.no_sign_split, 0);
    EXPECT_EQ(cmd_current_level(), CmdLevel::full);
    EXPECT_EQ(curves().size(), 8u);  // files 1 to 4, each in two data sets around its nested read
    // Names are resolved against the folder of the file being read, so with none open the name
    // comes back as it was given.
    EXPECT_EQ(cmd_resolve_name("x.dat"), "x.dat");  // no file is read any more
}

TEST_F(CommandLanguage, ADocumentCannotSaveprintOrQuitNorLendItsNestedFilesRights) {
    // The nested file asks for two commands that need rights. It is read from a document, so it
    // must not gain more rights than that document has.
    write_file(out_path("cmdlang/inner.dat"), "5 5\n/fx\n//quick_quit\n");
    write_file(out_path("cmdlang/doc.dat"),
               "1 1\n/ac inner.dat\n2 2\n/fs\n/fa saved.qm\n/fp out.ps\n/fx\n//fkey 1 \"/fx\"\n//dig w d.txt\n3 3\n");
    // Makes the next file a document. The flag has to be set before the read, which takes its
    // rights from it.
    app_read_full_rights = 0;
    ASSERT_EQ(rd_read_file(out_path("cmdlang/doc.dat").c_str()), 1);
    // The refusal is looked for in the trace, and the checks below then make sure that the
    // commands also had no effect.
    for (const char* line : {"/fs", "/fa", "/fp", "//fkey", "//dig", "//quick_quit"})
        EXPECT_TRUE(traced(std::string("command not allowed: ") + line)) << line;
    // One line comes from doc.dat and one from inner.dat.
    EXPECT_EQ(traced_count("command not allowed: /fx"), 2);  // the nested file too
    EXPECT_EQ(app_quit_when_done, 0);
    // Still 1, so the //quick_quit line of the nested file changed nothing.
    EXPECT_EQ(app_settings.safety_close_graphs, 1);
    EXPECT_EQ(gwin_key_macro(0), nullptr);
    EXPECT_TRUE(cmd_keyword_values.dig_file.empty());
    // 108 and 105 are the menu ids of /fs and /fp, so no trace of them shows that neither command
    // was started.
    EXPECT_FALSE(traced("command 108"));
    EXPECT_FALSE(traced("command 105"));
    // Six are the lines /fs, /fa, /fp, /fx, //fkey and //dig. The two refused in inner.dat are
    // counted for that file alone and not added here.
    EXPECT_TRUE(traced("status: doc.dat: 6 commands not run"));
    EXPECT_TRUE(traced("status: inner.dat: 2 commands not run"));
    app_read_full_rights = 1;
    EXPECT_EQ(cmd_current_level(), CmdLevel::full);  // no file read: the caller's level
    // A document cannot answer its own question with the word after the line.
    app_read_full_rights = 0;
    // Clears the refusals of the first part, so that the count of 2 below comes only from the two
    // new lines.
    trace_reset();
    // The word after /fx would answer the question Exit asks. In a document the command is refused
    // before that, so neither y nor yes helps.
    ASSERT_EQ(read_text("/fx y\n/fx yes\n"), 1);
    EXPECT_EQ(app_quit_when_done, 0);
    EXPECT_EQ(traced_count("command not allowed: /fx"), 2);
    // The settings lines of a document still run.
    app_read_full_rights = 0;
    // The limits apply to the keywords marked in the table, not to all of them, so a plain setting
    // still takes effect without full rights.
    ASSERT_EQ(read_text("//radians\n"), 1);
    EXPECT_EQ(app_settings.angle_degrees, 0);
}

}  // namespace
