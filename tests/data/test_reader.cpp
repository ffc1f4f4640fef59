// Tests of the data-file reader: tokenizer and values, column-count and read-option rules,
// block sizing, data-set ends, nesting and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "plot/analysis/equation.h"
#include "plot/kernel/abort_poll.h"
#include "plot/platform/win_messages.h"
#include "tests/support/model_env.h"

namespace {

using Rows = std::vector<std::vector<float>>;

// The values of the first row of a text, read with the row reader.
std::vector<float> first_row(const std::string& text) {
    // The const_cast is harmless because mode "rb" does not write to the buffer. The length is
    // passed along, so the text may hold zero bytes.
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    rd_switch_input(f);
    std::vector<float> v(RD_MAX_VALUES_LIMIT + 1);
    int n = 0;
    rd_read_row(v.data(), &n);
    // The reader is switched away from f before f is closed, so that it is not left pointing at a
    // closed stream.
    rd_switch_input(nullptr);
    std::fclose(f);
    v.resize(size_t(n));
    return v;
}

std::vector<std::string> tokens(const std::string& text, int max = 40) {
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    rd_switch_input(f);
    std::vector<std::string> out;
    std::vector<char> buf(size_t(max) + 1);
    // The limit of 50 calls keeps a tokenizer that never reaches the end from hanging the test.
    // at_eol is cleared before each call so that collecting goes on past a line end.
    for (int i = 0; i < 50 && !rd_state.at_eof; ++i) {
        rd_state.at_eol = 0;
        // A token that comes back empty is still kept when quote_char is set, so an empty quoted
        // text counts while blanks before the end of the input do not.
        if (rd_next_token(buf.data(), max) || rd_state.quote_char) out.emplace_back(buf.data());
    }
    rd_switch_input(nullptr);
    std::fclose(f);
    return out;
}

std::string out_path(const std::string& name) { return std::string(QMW_TEST_OUT) + "/" + name; }

void write_file(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before a test reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class Reader : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        std::system(("mkdir -p " + std::string(QMW_TEST_OUT)).c_str());
    }
};

struct ValueCase {
    const char* name;
    const char* text;
    std::vector<float> want;
    // Runs after model_reset() and before the read. An empty function, written {}, tests as false
    // and leaves the default settings.
    std::function<void()> setup;
};

TEST_F(Reader, ValuesOfOneRow) {
    const float M = DATA_MISSING;
    // The cases hold a bare pointer to this text, so the string has to outlive them. Its first
    // number is 303 characters long; the 5 behind it shows that reading goes on after the number
    // is given up.
    static const std::string kTooLong = "1." + std::string(300, '0') + "1 5";
    const std::vector<ValueCase> cases = {
        {"sign split and comma separator", "1-2 3e-5 4,5", {1, -2, 3e-5f, 4, 5}, {}},
        {"decimal comma", "1-2 3e-5 4,5", {1, -2, 3e-5f, 4.5f}, [] { app_settings.decimal_comma = 1; }},
        {"sign after digit", "1.5-2", {1.5f, -2}, {}},
        {"leading signs and dots", "+5 .5 -.5", {5, 0.5f, -0.5f}, {}},
        {"missing and infinities", "//m //inf- //INF+ //miss 2", {M, DATA_INF_MINUS, DATA_INF_PLUS, M, 2}, {}},
        {"exponent overflow is missing", "1e999 5 -1e40", {M, 5, M}, {}},
        {"huge exponent text", "1e99999999999999999999999 7", {M, 7}, {}},
        {"overflow without exponent", "1000000000000000000000000000 3", {1e27f, 3}, {}},
        {"tiny exponent is zero", "1e-35 1e-34", {0, 1e-34f}, {}},
        {"reader's own marks", "3.4e38 -3.4028e38", {M, DATA_INF_MINUS}, {}},
        {"comment ends the row", "1 2 ; 3", {1, 2}, {}},
        {"text ends the row", "1 a 2", {1}, {}},
        {"ignore text", "a 1 b 2", {1, 2}, [] { rd_settings.ignore_text = 1; }},
        {"ignore text, comment still ends", "1 ; 2", {1}, [] { rd_settings.ignore_text = 1; }},
        {"ig_semi: words behind ; passed over", "1 ; 2 x 3", {1, 2, 3},
         [] {
             // Both settings are needed. With ignore_text alone the semicolon still ends the row,
             // as the case above shows; with semicolon_ends_line off too, the 2 and 3 behind it
             // are read and the x is skipped.
             rd_settings.ignore_text = 1;
             app_settings.semicolon_ends_line = 0;
         }},
        {"quoted text is not a number", "\"7\" 8", {}, {}},
        {"quoted numbers", "\" 7\" 8", {7, 8}, [] { app_settings.read_quoted = 1; }},
        {"tabs and commas", "1\t2,3,,4", {1, 2, 3, 4}, {}},
        {"CR LF ends the row", "1 2\r\n3", {1, 2}, {}},
        {"row continuation", "1 2 \\\n3 4", {1, 2, 3, 4}, {}},
        {"fixed values per row span lines", "1\n2\n3 4", {1, 2, 3}, [] { rd_state.values_per_row = 3; }},
        {"macro substitution", "%3 %graphs", {42, 1},
         [] { sz_set_owned("42", &rd_state.macro_args[3]); }},
        {"statistics of the last run", "%mean %SDEV", {2.5f, 0.125f},
         [] {
             // The two texts differ in letter case, %mean and %SDEV, so the case also shows that
             // names are found whichever way they are written.
             eqn_constant_value[EQN_C_MEAN] = 2.5f;
             eqn_constant_value[EQN_C_SDEV] = 0.125f;
         }},
        {"time of day", "12:00:00", {0.5f}, {}},
        {"long numbers are read whole", "1.0000000000000000000000000000000001e5 111111111111111111111111111119999",
         {1e5f, 1.1111111e32f}, {}},
        {"a number too long to read is missing", kTooLong.c_str(), {M, 5}, {}},
        {"long commands are still cut", "//m23456789012345678901234567890 4", {}, {}},
    };
    for (const auto& c : cases) {
        // The reset comes before the setup: it drops what the previous case changed, such as
        // decimal_comma, and in the other order it would wipe out this case's own settings.
        model_reset();
        if (c.setup) c.setup();
        const std::vector<float> got = first_row(c.text);
        eqn_reset();
        // The sizes must match before the loop, which uses the indexes of got to look into c.want.
        // A mismatch leaves the test here.
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.name << " value " << i;
    }
}

TEST_F(Reader, DecimalsConvertAsTheGeneralParser) {
    // Every plain decimal gives the float of the correctly rounded double, whichever path reads it.
    std::mt19937_64 rng(11);
    std::string text;
    std::vector<float> want;
    for (const char* t : {"0.000123", "5.", "-0", "000.5", "123456789012345", "1234567890123456", "0.1", "9.999999999999999"}) {
        text += std::string(t) + " ";
        // The expected value is the double narrowed to float. strtof rounds once and may differ
        // from it in the last bit, so it would be the wrong yardstick.
        want.push_back(float(std::strtod(t, nullptr)));
    }
    // With the eight fixed texts this makes 148 values, below the 150 at which ColumnCountRules
    // sees a row cut.
    for (int i = 0; i < 140; ++i) {
        // point runs from 0 to digits, and both ends write no dot, so whole numbers occur as well.
        // With digits 3 and point 1 the text has the form 7.25.
        const int digits = 1 + int(rng() % 17), point = int(rng() % size_t(digits + 1));
        std::string t = (rng() & 1) ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += char('0' + rng() % 10);
        }
        text += t + " ";
        want.push_back(float(std::strtod(t.c_str(), nullptr)));
    }
    const std::vector<float> got = first_row(text);
    ASSERT_EQ(got.size(), want.size());
    // The comparison is exact, so an error of one bit fails. It takes -0 and 0 as equal, though,
    // which is why the sign is tested separately.
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_TRUE(std::signbit(got[2]));  // -0 keeps its sign
}

TEST_F(Reader, Tokens) {
    EXPECT_EQ(tokens("  abc,def\tg"), (std::vector<std::string>{"abc", "def", "g"}));
    EXPECT_EQ(tokens("'a b' \"c'd\""), (std::vector<std::string>{"a b", "c'd"}));
    // A plus sign between two quoted texts joins them into one token.
    EXPECT_EQ(tokens("\"ab\" + \"cd\" x"), (std::vector<std::string>{"abcd", "x"}));
    // The token is cut at 5 characters and its remainder is passed over: the next token is q, not
    // fghij.
    EXPECT_EQ(tokens("abcdefghijklmnop q", 5), (std::vector<std::string>{"abcde", "q"}));
    // A quote left open ends at the line end, so the next line is still read.
    EXPECT_EQ(tokens("\"abc\n2"), (std::vector<std::string>{"abc", "2"}));
    // With multi-line quotes a line end inside the text is stored as a single \r, whether it was
    // CR LF or a bare LF.
    rd_state.multiline_quotes = 1;
    EXPECT_EQ(tokens("\"a\r\nb\" c"), (std::vector<std::string>{"a\rb", "c"}));
    // With multi-line quotes an unterminated text ends at the end of the file.
    EXPECT_EQ(tokens("\"a\nb"), (std::vector<std::string>{"a\rb"}));
    rd_state.multiline_quotes = 0;
    const char* words[] = {"first", "second", nullptr};
    rd_set_word_list(words);
    char buf[16];
    rd_next_token(buf, 15);
    EXPECT_STREQ(buf, "first");
    rd_next_token(buf, 15);
    EXPECT_STREQ(buf, "second");
    // Past the null entry the list yields empty tokens instead of falling back to a file.
    rd_next_token(buf, 15);
    EXPECT_STREQ(buf, "");
    sz_free_word_list();
}

TEST_F(Reader, OnOffWords) {
    uint8_t flag = 0;
    rd_read_on_off(&flag);  // outside a command file: toggle
    EXPECT_EQ(flag, 1);
    // Inside a command file the word decides. flag is already 1 when ON is read, so a mere toggle
    // would give 0 and be noticed.
    cmd_file_depth = 1;
    const char* on[] = {"ON", nullptr};
    rd_set_word_list(on);
    rd_read_on_off(&flag);
    EXPECT_EQ(flag, 1);
    const char* off[] = {"off", nullptr};
    rd_set_word_list(off);
    rd_read_on_off(&flag);
    EXPECT_EQ(flag, 0);
    // Values read from a word list stop at its end.
    const char* nums[] = {"4", "5", nullptr};
    rd_set_word_list(nums);
    float v[8];
    int n = 0;
    rd_read_row(v, &n);
    EXPECT_EQ(n, 2);
    const char* other[] = {"x", nullptr};
    rd_set_word_list(other);
    // A word that is neither on nor off: flag goes from 0 to 1 here.
    rd_read_on_off(&flag);
    EXPECT_EQ(flag, 1);
    sz_free_word_list();
    cmd_file_depth = 0;
}

TEST_F(Reader, FixturesOfColumnCountAndLineEnds) {
    ASSERT_EQ(rd_read_file(QMW_FIXTURES "/rows_3_2_3.dat"), 1);
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);  // xyy: two curves sharing one data set
    EXPECT_EQ(rows_of(cs[0]), (Rows{{1, 2, 3}, {6, 7, 8}}));
    // Equal blocks mean that both curves refer to the same stored rows, not to two copies.
    EXPECT_EQ(cs[0]->blocks, cs[1]->blocks);

    model_reset();
    ASSERT_EQ(rd_read_file(QMW_FIXTURES "/crlf_mixed.dat"), 1);
    cs = curves();
    ASSERT_EQ(cs.size(), 1u);
    EXPECT_EQ(rows_of(cs[0]), (Rows{{1, 2}, {3, 4}, {DATA_MISSING, 5}}));
    EXPECT_STREQ(cs[0]->source, QMW_FIXTURES "/crlf_mixed.dat");
    // A file that cannot be found gives -1, unlike the 0 for a folder or a pipe that is refused.
    EXPECT_EQ(rd_read_file(QMW_FIXTURES "/no such file.dat"), -1);
}

TEST_F(Reader, ColumnCountRules) {
    struct Case {
        const char* name;
        const char* text;
        Rows want;
        std::function<void()> setup;
    };
    const std::vector<Case> cases = {
        {"first row fixes the count", "1 2 3\n4 5\n6 7 8\n", {{1, 2, 3}, {6, 7, 8}}, {}},
        {"minimum skips a short first row", "1 2\n1 2 3\n4 5 6\n", {{1, 2, 3}, {4, 5, 6}},
         [] { app_settings.min_columns = 3; }},
        {"long rows cut", "1 2\n3 4 5\n", {{1, 2}, {3, 4}}, {}},
        {"long rows dropped", "1 2\n3 4 5\n6 7\n", {{1, 2}, {6, 7}}, [] { app_settings.ignore_extra_columns = 0; }},
        {"empty and text lines skipped", "\n  \nhello world\n1 2\n", {{1, 2}}, {}},
    };
    for (const auto& c : cases) {
        model_reset();
        if (c.setup) c.setup();
        ASSERT_EQ(read_text(c.text), 1) << c.name;
        auto cs = curves();
        ASSERT_FALSE(cs.empty()) << c.name;
        // Three columns make two curves here, but these share one data set, so looking at the last
        // curve is enough.
        EXPECT_EQ(rows_of(cs.back()), c.want) << c.name;
    }
    model_reset();
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += std::to_string(i) + " ";
    read_text(wide + "\n");
    ASSERT_FALSE(curves().empty());
    EXPECT_EQ(curves()[0]->values_per_row, 150);  // the maximum values per row
}

TEST_F(Reader, ReadOptionsOfTextFiles) {
    struct Case {
        // The options in the order of rd_text_options. An end of 1 sets no limit, as the first
        // case reads all ten rows. {3, 1, 2, 2} takes rows 3, 5, 7 and 9 and averages them in
        // pairs, giving 4 and 8. {1, 4, 1, 3} averages rows 1 to 3 to 2 and drops row 4.
        int begin, end, every, average;
        Rows want;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, 1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
        {3, 1, 2, 1, {{3, 3}, {5, 5}, {7, 7}, {9, 9}}},
        {3, 1, 2, 2, {{4, 4}, {8, 8}}},
        {3, 8, 1, 1, {{3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}}},  // "end at line" includes it
        {1, 4, 1, 3, {{2, 2}}},                                          // an incomplete group is dropped
    };
    for (const auto& c : cases) {
        model_reset();
        rd_text_options[0] = c.begin;
        rd_text_options[1] = c.end;
        rd_text_options[2] = c.every;
        rd_text_options[3] = c.average;
        cstyle_new_curve_record();
        // The value size of -1 makes the read obey rd_text_options. It is set on the pending curve
        // record, so that record has to be created first.
        cstyle_pending_curve->value_size = -1;
        ASSERT_EQ(rd_read_file(QMW_FIXTURES "/ten_rows.dat"), 1);
        auto cs = curves();
        ASSERT_EQ(cs.size(), 1u);
        EXPECT_EQ(rows_of(cs[0]), c.want) << c.begin << " " << c.end << " " << c.every << " " << c.average;
        EXPECT_EQ(cs[0]->read_options[2], c.every);
    }
    // A value size of 0 reads plain text without the options.
    model_reset();
    rd_text_options[0] = 5;
    read_text("1 1\n2 2\n", 0);
    EXPECT_EQ(rows_of(curves()[0]).size(), 2u);
}

TEST_F(Reader, BlockSizesAcrossBorders) {
    struct Case {
        int rows, values;
        // The expected number of rows in each block. 1000 rows of 2 values fill six blocks of 100
        // and then two of 200; 45 rows of 16 values fill two blocks of 20, and the last one holds
        // the remaining 5.
        std::vector<int> blocks;
    };
    const std::vector<Case> cases = {
        {600, 3, {100, 100, 100, 100, 100, 100}},
        {1000, 2, {100, 100, 100, 100, 100, 100, 200, 200}},
        {45, 16, {20, 20, 5}},
        {30, 300, {13, 13, 4}},
        {10, 409, {9, 1}},  // 10 rows would not fit one arena of the curve-data pool
    };
    for (const auto& c : cases) {
        model_reset();
        // The cases with 300 and 409 values need a higher limit, since by default a row is cut at
        // 150 values.
        app_settings.max_columns = 1025;
        coldef_reset();
        std::snprintf(coldef_default_def, sizeof coldef_default_def, "x");  // one curve only
        std::string text;
        for (int r = 0; r < c.rows; ++r) {
            // The value tells its own place: row 9, value 408 is 9408. The largest, 999001, is
            // below 2^24, so a float holds each of them exactly.
            for (int v = 0; v < c.values; ++v) text += std::to_string(r * 1000 + v) + " ";
            text += "\n";
        }
        ASSERT_EQ(read_text(text), 1);
        auto cs = curves();
        ASSERT_EQ(cs.size(), 1u) << c.rows << "x" << c.values;
        EXPECT_EQ(block_rows(cs[0]), c.blocks) << c.rows << "x" << c.values;
        const Rows rows = rows_of(cs[0]);
        ASSERT_EQ(int(rows.size()), c.rows);
        // The last value of the last row is checked because it would be lost first if the final
        // block were too small or closed too early.
        EXPECT_EQ(rows.back()[size_t(c.values - 1)], float((c.rows - 1) * 1000 + c.values - 1));
    }
}

TEST_F(Reader, DataSetEnds) {
    read_text("1 2\n3 4\n//nc\n5 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    EXPECT_EQ(rows_of(cs[0]), (Rows{{5, 6}}));  // the newest curve comes first
    EXPECT_EQ(rows_of(cs[1]), (Rows{{1, 2}, {3, 4}}));
    EXPECT_EQ(cs[0]->source, nullptr);  // several data sets: no file name
    EXPECT_EQ(rd_state.curves_in_file, 2);

    model_reset();
    rd_settings.vaviduro = 1;
    // With this setting a line of two numbers announces the rows and columns that follow: "3 2"
    // stands before three rows of two values, "2 3" before two rows of three. These lines do not
    // become data.
    read_text("3 2\n1 2\n3 4\n5 6\n2 3\n7 8 9\n10 11 12\n");
    cs = curves();
    ASSERT_EQ(cs.size(), 3u);  // 3x2 (one curve), 2x3 (two curves)
    EXPECT_EQ(rows_of(cs[2]), (Rows{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(rows_of(cs[0]), (Rows{{7, 8, 9}, {10, 11, 12}}));
    EXPECT_EQ(rd_settings.vaviduro, 0);  // applies to one read
}

TEST_F(Reader, ManyDataSetsAreReadInLinearTime) {
    // The graph-wide figures are brought up to date once per read, not once per curve.
    for (int sets : {30, 300}) {
        model_reset();
        std::string text;
        for (int i = 0; i < sets; ++i) text += std::to_string(i) + " " + std::to_string(-i) + "\n1 1\n//nc\n";
        // The counter is cleared just before the read, so it holds the passes of this read. The
        // same limit of 3 for 30 and for 300 sets rules out a pass per curve.
        cstyle_graph_passes = 0;
        ASSERT_EQ(read_text(text), 1);
        ASSERT_EQ(int(curves().size()), sets);
        EXPECT_LE(cstyle_graph_passes, 3) << sets;
        // The same figures as curve by curve: extents over all curves, styles evenly used.
        GraphRecord* g = graph_current;
        // Set i holds the points (i, -i) and (1, 1). For 30 sets x therefore runs from 0 to 29,
        // and the lowest y is -29.
        EXPECT_DOUBLE_EQ(g->extent[0], 0);
        EXPECT_DOUBLE_EQ(g->extent[2], sets - 1);
        EXPECT_DOUBLE_EQ(g->extent[1], -(sets - 1));
        int count[15] = {};
        for (const CurveRecord* c : curves()) ++count[c->style];
        // Entries 0 to 13 are compared; the end pointer count + 14 leaves out the last one. 30
        // curves spread over 14 styles give counts of 2 and 3, so a difference of 1 is the best
        // possible.
        const auto [lo, hi] = std::minmax_element(count, count + 14);
        EXPECT_LE(*hi - *lo, 1) << sets;
        EXPECT_EQ(curves().back()->style, 0);  // the first curve read takes the first style
    }
}

TEST_F(Reader, DatesAndTimes) {
    read_text("01/02/99 12:00:00 5\n1/3/99 06:00:00 6\n");
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    const CurveRecord* c = cs.back();
    EXPECT_EQ(c->col_date, 0);
    EXPECT_EQ(c->col_time, 1);
    // The day number of 2 January 1999 counted by hand: 2 days, 0 for the months before January,
    // 99 * 365 = 36135 and 102 / 4 = 25 leap days make 36162. Rows hold days relative to it, so 3
    // January is stored as 1.
    const int base = 2 + 0 + 99 * 365 + (99 + 3) / 4;
    EXPECT_EQ(graph_current->base_day, base);
    EXPECT_EQ(rows_of(c), (Rows{{0, 0.5f, 5}, {1, 0.25f, 6}}));
    // The time column is added to the date column where a cursor reads it.
    pts_open(c->id, 0);
    // The box is opened wide after pts_open() so that no point is left out for lying outside it.
    // The first x is then day 0 plus 0.5 for noon.
    pts_slots[0].box[0] = pts_slots[0].box[1] = -1e30f;
    pts_slots[0].box[2] = pts_slots[0].box[3] = 1e30f;
    float x, y;
    ASSERT_TRUE(pts_next(&x, &y));
    EXPECT_FLOAT_EQ(x, 0.5f);
}

TEST_F(Reader, DateAndTimeColumnsComeFromKeptValuesOnly) {
    // A date column that holds a time too stays a date column: its values are not added twice.
    read_text("01/02/99 5\n01/03/99 6\n12:00:00 7\n");
    CurveRecord* c = curves().back();
    EXPECT_EQ(c->col_date, 0);
    // If column 0 were also taken as the time column, the cursor would add it to itself and x
    // would come out as 0, 2, 1 instead of 0, 1, 0.5.
    EXPECT_EQ(c->col_time, -1);
    // This is global state, so it is set back to 0 once the points are collected.
    pts_deliver_all = 1;
    pts_open(c->id, 1);
    std::vector<float> xs;
    float x, y;
    while (pts_next(&x, &y)) xs.push_back(x);
    pts_deliver_all = 0;
    EXPECT_EQ(xs, (std::vector<float>{0, 1, 0.5f}));
    struct Case {
        const char* name;
        const char* text;
        int date, time;
    };
    const std::vector<Case> cases = {
        {"date in a dropped row", "1 2\n01/02/99\n3 4\n", -1, -1},
        {"time in a cut value", "1 2\n3 4 12:00:00\n", -1, -1},
        {"date before the column count is fixed", "01/02/99\n1 2\n3 01/02/99\n", 1, -1},
        {"date and time of kept rows", "1 2 3\n01/02/99 4 10:00:00\n", 0, 2},
    };
    for (const Case& k : cases) {
        model_reset();
        // Two columns are required, so a row with a lone date is too short and dropped. In the
        // third case the date in column 0 goes with that row, and the one in column 1 of the last
        // row counts.
        app_settings.min_columns = 2;
        read_text(k.text);
        ASSERT_FALSE(curves().empty()) << k.name;
        EXPECT_EQ(curves().back()->col_date, k.date) << k.name;
        EXPECT_EQ(curves().back()->col_time, k.time) << k.name;
    }
}

TEST_F(Reader, ThePointCursorNeverReadsPastARow) {
    CurveRecord* c = make_curve({{1, 2}, {3, 4}}, "xy");
    c->col_date = 0;
    c->col_time = 7;  // outside the row, as an old reader could leave it
    pts_deliver_all = 1;
    pts_open(c->id, 1);
    float x, y;
    ASSERT_TRUE(pts_next(&x, &y));
    // A value found through col_time would be added to x, so plain 1 and 3 show that a column
    // outside the two-value row is passed over.
    EXPECT_FLOAT_EQ(x, 1);
    ASSERT_TRUE(pts_next(&x, &y));
    EXPECT_FLOAT_EQ(x, 3);
    pts_deliver_all = 0;
}

TEST_F(Reader, QuickReadKeepsTheRowsOfTheNormalRead) {
    struct Case {
        const char* name;
        const char* text;
        Rows want;
        std::function<void()> setup;
    };
    const std::vector<Case> cases = {
        {"ragged rows", "1 2\n3 4 5 6x\n7\n\n  \n8 9\r\n10 11", {{1, 2}, {3, 4}, {8, 9}, {10, 11}}, {}},
        {"long rows dropped", "1 2\n3 4 5\n6 7\n", {{1, 2}, {6, 7}}, [] { app_settings.ignore_extra_columns = 0; }},
        {"fixed row width spans lines", "1\n2 3\n4 5", {{1, 2}, {3, 4}}, [] { rd_settings.values_per_row = 2; }},
        {"end at line", "1 2\n3 4\n5 6\n", {{1, 2}, {3, 4}}, [] { rd_text_options[1] = 2; }},
    };
    for (const Case& c : cases) {
        Rows got[2];
        // The text is read twice from a fresh state, first by the normal path and then by the
        // quick one, and both results are held against the same expected rows.
        for (int quick = 0; quick < 2; ++quick) {
            model_reset();
            if (c.setup) c.setup();
            // Set after the reset, which would otherwise undo it.
            app_settings.quick_ascii = uint8_t(quick);
            // The value size of -1 puts rd_text_options into force; with 0 the "end at line" case
            // would read all three rows.
            ASSERT_EQ(read_text(c.text, -1), 1) << c.name;
            ASSERT_EQ(curves().size(), 1u) << c.name;
            got[quick] = rows_of(curves()[0]);
            // The message tells which path ran. Without this check a quick read that quietly fell
            // back to the normal one would pass unnoticed.
            EXPECT_EQ(std::string(rd_last_message) == "(quick file read)", quick == 1) << c.name;
        }
        EXPECT_EQ(got[0], c.want) << c.name;
        EXPECT_EQ(got[1], c.want) << c.name << " (quick)";
    }
    // The quick read keeps the column figures of what it stored.
    model_reset();
    app_settings.quick_ascii = 1;
    // The stored rows are 1 2, 3 4 and 5 6: the second line is cut to two values and the lone 7 is
    // dropped. The first column therefore starts at 1 and the second runs from 2 to 6.
    read_text("1 2\n3 4 5 6x\n7\n5 6\n");
    const CurveRecord* c = curves()[0];
    EXPECT_FLOAT_EQ(c->extents[0], 1);
    EXPECT_FLOAT_EQ(c->extents[3], 6);
    EXPECT_FLOAT_EQ(c->min_positive[1], 2);
}

TEST_F(Reader, AByteOrderMarkIsSkipped) {
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow: \xBF1 would be read as one character code.
    read_text("\xEF\xBB\xBF" "1 2\n3 4\n");
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{1, 2}, {3, 4}}));
    // Only at the start of the file: elsewhere the bytes are text.
    model_reset();
    read_text("1 2\n\xEF\xBB\xBF" "3 4\n5 6\n");
    // In the middle of the file the bytes are text in front of the 3, and text ends a row, so that
    // line yields no values and is skipped.
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{1, 2}, {5, 6}}));
    // A save file with a mark is still known by its first line.
    model_reset();
    const std::string path = out_path("bom.qm");
    write_file(path, "\xEF\xBB\xBF******** Quilmera save file       ********\n/td xy\n1 2\n");
    ASSERT_EQ(rd_read_file(path.c_str()), 1);
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{1, 2}}));
}

TEST_F(Reader, FoldersAndOtherNonFilesAreRefusedWithAMessage) {
    EXPECT_EQ(rd_read_file(QMW_FIXTURES), 0);
    EXPECT_EQ(std::string(rd_last_message), std::string(QMW_FIXTURES) + " is a folder, not a file.");
    EXPECT_TRUE(curves().empty());
    const std::string fifo = out_path("reader.fifo");
    // A pipe left behind by an interrupted run would make mkfifo() fail.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(rd_read_file(fifo.c_str()), 0);  // refused at once: no wait for a writer
    EXPECT_EQ(std::string(rd_last_message), fifo + " is not a file.");
    std::remove(fifo.c_str());
}

TEST_F(Reader, AReadErrorIsReportedNotTakenForTheEnd) {
    // The process's memory file opens as a regular file and fails on the first read.
    ASSERT_EQ(rd_read_file("/proc/self/mem"), 1);
    EXPECT_STREQ(rd_last_message, "Incomplete file read.");
    model_reset();
    read_text("1 2\n");
    EXPECT_STREQ(rd_last_message, "");
}

TEST_F(Reader, AFileWithoutRowsIsPolledForAnAbort) {
    // 3 MB of zero bytes (sparse) and one row at the end: no block is ever started before it.
    const std::string path = out_path("sparse.dat");
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Extending the file by ftruncate() writes no data, so 3 << 20 = 3145728 zero bytes cost
        // next to no disk space.
        ASSERT_EQ(ftruncate(fileno(f), 3 << 20), 0);
        // ftruncate() leaves the stream position at 0, so without this seek the row would land at
        // the start of the file.
        std::fseek(f, 0, SEEK_END);
        std::fputs("\n1 2\n", f);
        std::fclose(f);
    }
    // This read without a key press shows that the row can be reached, so the missing curve
    // further down must come from the abort.
    ASSERT_EQ(rd_read_file(path.c_str()), 1);
    ASSERT_EQ(curves().size(), 1u);  // read to the end
    model_reset();
    poll_reset();  // the next poll looks at the queue
    // Posted after model_reset() and poll_reset(), just before the read that is meant to find it.
    PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);  // the user presses Esc
    ASSERT_EQ(rd_read_file(path.c_str()), 1);
    EXPECT_TRUE(curves().empty());  // the read stopped before the row
    EXPECT_EQ(rd_state.stop_request, 0);  // the request ends with the read
    MSG m;
    // The read has taken the key out of the queue; left there, it could stop a later read as well.
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    std::remove(path.c_str());
}

TEST_F(Reader, NamesRowAndColumnNames) {
    rd_settings.names_row = 1;
    ASSERT_EQ(rd_read_file(QMW_FIXTURES "/names_row.dat"), 1);
    auto cs = curves();
    ASSERT_EQ(cs.size(), 2u);
    // The newest curve comes first, so cs[1] belongs to the first y column, "volts", and cs[0] to
    // the second, "amps".
    const ColumnNameNode* n = coldef_find_value_column_name(cs[1]);
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->name, "volts");
    EXPECT_EQ(n->letter, 'y');
    EXPECT_STREQ(coldef_find_value_column_name(cs[0])->name, "amps");

    model_reset();
    // Temp=y3 gives letter and column. Pres has neither and follows on with y and column 4. The
    // backslash carries the list over the line end, and Last=2 gives a column without a letter,
    // stored as 0.
    read_text("//col_name Temp=y3 Pres \\\nLast=2\n1 2 3 4\n");
    cs = curves();
    ASSERT_FALSE(cs.empty());
    const ColumnNameNode* a = cs[0]->column_names;
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->name, "Temp");
    EXPECT_EQ(a->column, 3);
    EXPECT_EQ(a->letter, 'y');
    ASSERT_NE(a->next, nullptr);
    EXPECT_STREQ(a->next->name, "Pres");
    EXPECT_EQ(a->next->column, 4);
    EXPECT_EQ(a->next->letter, 'y');
    ASSERT_NE(a->next->next, nullptr);
    EXPECT_EQ(a->next->next->column, 2);
    EXPECT_EQ(a->next->next->letter, 0);
}

TEST_F(Reader, NestingLimit) {
    // File k holds the row "k 1", a call of file k + 1 and the row "k 2". File 6 calls a seventh
    // file that is not written, which does not matter because reading stops before it.
    for (int k = 1; k <= 6; ++k) {
        write_file(out_path("nest" + std::to_string(k) + ".dat"),
                   std::to_string(k) + " 1\n/ac " + out_path("nest" + std::to_string(k + 1) + ".dat") + "\n" +
                       std::to_string(k) + " 2\n");
    }
    ASSERT_EQ(rd_read_file(out_path("nest1.dat").c_str()), 1);
    // Both counters are back at 0 although the innermost file was refused, so the levels were
    // unwound on the way out.
    EXPECT_EQ(rd_state.depth, 0);
    EXPECT_EQ(cmd_file_depth, 0);
    EXPECT_STREQ(rd_last_message, "Incomplete file read.");
    // Files 1 to 4 are read, each as two data sets around its nested read; file 5 is refused.
    auto cs = curves();
    ASSERT_EQ(cs.size(), 8u);
    std::vector<float> firsts;
    // A row from before the nested read gives k, one from after it gives -k. The newest curve
    // comes first, so file 1, which ends last, leads with -1, and the first row read, 1, comes at
    // the end.
    for (auto* c : cs) firsts.push_back(rows_of(c)[0][1] == 1 ? rows_of(c)[0][0] : -rows_of(c)[0][0]);
    EXPECT_EQ(firsts, (std::vector<float>{-1, -2, -3, -4, 4, 3, 2, 1}));
}

TEST_F(Reader, SaveFileHeader) {
    const std::string path = out_path("header.qm");
    write_file(path, "******** Quilmera save file       ********\r\n/td xy\n1 2\n");
    ASSERT_EQ(rd_read_file(path.c_str()), 1);
    EXPECT_EQ(rd_save_file(), nullptr);  // known only while that file is read
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{1, 2}}));
}

TEST_F(Reader, AllocationFailuresKeepWhatWasRead) {
    std::string text = "//col_name a b\n";
    for (int r = 0; r < 700; ++r) text += std::to_string(r) + " " + std::to_string(r % 13) + " 1\n";
    // Round n makes the n-th memory request fail, so the failure moves through the whole read step
    // by step. The loop ends with the first round that needs fewer than n requests and so met no
    // failure.
    for (long n = 1;; ++n) {
        model_reset();
        mem_test_fail_at(n);
        read_text(text);
        // The count is taken before the failure point is removed by the next call.
        const long requests = mem_test_request_count();
        mem_test_fail_at(0);
        mem_shortage = 0;  // the shortage ends for the next round
        mem_fallback_local = 0;
        mem_local_short = 0;
        mem_ok = 1;
        // Whatever was made holds whole rows of three values, the first ones of the file.
        for (CurveRecord* c : curves()) {
            const Rows rows = rows_of(c);
            // The first value of a row is its row number, so a lost, repeated or half-written row
            // shows up as a mismatch.
            for (size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i][0], float(i)) << n;
        }
        if (requests < n) {
            // Guards the test itself: if requests were not counted, the loop would end at n = 1
            // without having tried a single failure.
            EXPECT_GT(n, 20);  // the read asks for memory many times
            break;
        }
    }
}

TEST_F(Reader, BadInput) {
    EXPECT_EQ(read_text(""), 1);
    EXPECT_TRUE(curves().empty());

    std::mt19937 rng(7);
    std::string garbage(1 << 16, '\0');
    for (char& ch : garbage) ch = char(rng() & 0xFF);
    // Random bytes may hold numbers or commands by chance, so nothing is said about the curves;
    // the read has to come to its end and return 1.
    EXPECT_EQ(read_text(garbage), 1);

    model_reset();
    read_text("1 2\n\"abc");  // cut in the middle of a quoted text
    ASSERT_EQ(curves().size(), 1u);
    // The unfinished quoted line adds no row, and the row before it is kept.
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{1, 2}}));

    model_reset();
    // A million letters end the first row after 1 2. A million digits in the last row are one
    // number that takes up a single column, so the 5 behind it still lands in the second.
    read_text("1 2 " + std::string(1000000, 'a') + "\n3 4\n" + std::string(1000000, '7') + " 5\n");
    ASSERT_EQ(curves().size(), 1u);
    const Rows r = rows_of(curves()[0]);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1], (std::vector<float>{3, 4}));
    EXPECT_EQ(r[2][1], 5);

    model_reset();
    std::string wide;
    // 10000 values per line go far past the limit; both rows are cut to 150 values, and the excess
    // does not spill over into further rows.
    for (int i = 0; i < 10000; ++i) wide += "1 ";
    read_text(wide + "\n" + wide + "\n");
    ASSERT_EQ(curves().size(), 1u);  // 150 columns: one surface
    EXPECT_EQ(curves()[0]->values_per_row, 150);
    EXPECT_EQ(rows_of(curves()[0]).size(), 2u);
}

}  // namespace
