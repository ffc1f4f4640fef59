// Tests of the table writer and the save-file writer: exact numbers, the table layout, the
// save-file lines, quoting, failed saves that keep the old file and the modified mark, the save
// question, and the round trip through the reader.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "plot/data/save_writer.h"
#include "plot/data/table_writer.h"
#include "plot/kernel/trace.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/startup.h"
#include "tests/support/model_env.h"

namespace {

// The folder outlives the run and mkdir -p accepts an existing one, so files of an earlier run can
// still be there. Tests that depend on a file being absent unlink it first.
std::string out_dir() {
    const std::string d = std::string(QMW_TEST_OUT) + "/writers";
    std::system(("mkdir -p " + d).c_str());
    return d;
}

// A file that cannot be opened gives an empty string, so a missing save shows up as a failed
// comparison of texts.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the text has left its
// buffer when the function returns.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Line ends are dropped, blank lines inside the text are kept as empty strings, and a final
// newline adds no extra empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// What a memory stream collects.
struct MemFile {
    // data and size must stay declared before f: members are initialised in declaration order, and
    // open_memstream() is given the addresses of both.
    char* data = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&data, &size);
    // A memory stream brings data and size up to date on a flush or close, so the flush has to
    // come before they are read. The result is a copy, which later writes to the stream cannot
    // move or change.
    std::string text() {
        std::fflush(f);
        return std::string(data, size);
    }
    // Closing comes first because fclose() may still write to the buffer and move it; the buffer
    // then belongs to the caller and has to be freed here.
    ~MemFile() {
        std::fclose(f);
        std::free(data);
    }
};

// Comparing bytes is stricter than ==: it tells 0 from -0, and it accepts a NaN that has the same
// bits.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

float from_bits(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The buffer has to hold positional texts too: FLT_MAX alone has 39 digits before the point, and
// FLT_TRUE_MIN has 44 zeros after it before its first digit.
std::string exact(float v) {
    char buf[96];
    tbl_format_exact(v, buf, sizeof buf);
    return buf;
}

class TableWriter : public ModelTest {};

// Hand-picked edge values come first, then random bit patterns, which spread over the exponents
// far more evenly than random numbers from a range would. The seed is fixed, so a failure can be
// repeated.
TEST_F(TableWriter, EveryFloatReadsBackToItself) {
    std::vector<float> values = {0.0f, 1.0f, -1.0f, 0.1f, 1.0f / 3.0f, 1.00000012f, 16777216.0f, 3.14159274f,
                                 FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -FLT_TRUE_MIN,
                                 from_bits(0x00012345), 1e35f, 1.5e35f, 1e36f, 9.99e-36f, 1e-35f, 1e-36f,
                                 3.3999998e38f, 123456789.0f, 7e-10f};
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const float v = from_bits(uint32_t(rng()));
        // The three DATA_ values are left out with the NaNs and infinities because the writer
        // turns them into markers such as "//m" and not into digits.
        if (std::isfinite(v) && v != DATA_MISSING && v != DATA_INF_PLUS && v != DATA_INF_MINUS) values.push_back(v);
    }
    int nine = 0;
    for (float v : values) {
        const std::string t = exact(v);
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        ASSERT_TRUE(same_bits(rd_parse_number(t.c_str()), v)) << t << " for bits " << std::hex << bits;
        // Eight significant digits do not identify every float. Where the reader gets the same
        // bits back from them, the writer must use exactly this text; where it does not, a text
        // with an exponent counts as one that needed more digits.
        char eight[64];
        std::snprintf(eight, sizeof eight, "%1.8g", double(v));
        if (same_bits(rd_parse_number(eight), v)) EXPECT_EQ(t, eight);  // the ordinary text is kept
        else if (t.find('e') != std::string::npos) ++nine;
    }
    EXPECT_GT(nine, 0);  // some values need the ninth digit
}

TEST_F(TableWriter, MarkersAndTheReadersLimits) {
    // A NaN shares its text with DATA_MISSING, and a real infinity shares its text with the
    // DATA_INF_ value of the same sign, so the file does not tell the two forms apart.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {DATA_MISSING, "//m"},   {NAN, "//m"},          {INFINITY, "//inf+"}, {DATA_INF_PLUS, "//inf+"},
        {-INFINITY, "//inf-"},  {DATA_INF_MINUS, "//inf-"}, {1.5f, "1.5"},   {-2.25e-5f, "-2.25e-05"},
        {1e35f, "1e+35"},  // the exponent 35 is still read as a number
        {float(1e-5), "9.9999997e-06"},  // the ordinary "%1.8g" text, though "1e-05" would do
    };
    for (const auto& c : cases) EXPECT_EQ(exact(c.value), c.text) << c.text;
    // Beyond the reader's exponent limits the text is positional (an exponent would read as
    // missing or zero).
    for (float v : {FLT_MAX, 5e36f, 1e-36f, FLT_TRUE_MIN}) {
        const std::string t = exact(v);
        EXPECT_EQ(t.find('e'), std::string::npos) << t;
        EXPECT_TRUE(same_bits(rd_parse_number(t.c_str()), v)) << t;
    }
}

TEST_F(TableWriter, DefinitionLineAndRightAlignedColumns) {
    MemFile m;
    tbl_begin(m.f, "xye", true, TBL_EXACT_FORMAT);
    const double rows[3][3] = {{1, 2.5, 0.125}, {10, DATA_MISSING, 3}, {-100, 4, 1e-5}};
    // This pass with a null file writes nothing and lets the table learn its column widths.
    // Without it the first row could not be aligned to the wider texts in later rows.
    for (auto& r : rows) tbl_write_row(nullptr, r, 3);
    for (auto& r : rows) ASSERT_TRUE(tbl_write_row(m.f, r, 3));
    // A column is two blanks, the widest text right-aligned, and one blank. The widths here are 4
    // from "-100", 3 from "2.5" and 13 from "9.9999997e-06". The marker "//m" stands one place
    // further right, using up the trailing blank of its column.
    EXPECT_EQ(m.text(),
              "/td    \"xye\"               ;define the columns\n"
              "     1   2.5           0.125 \n"
              "    10    //m              3 \n"
              "  -100     4   9.9999997e-06 \n");
}

TEST_F(TableWriter, ATableReadsBackWithMissingInfinitiesAndDenormals) {
    const std::vector<std::vector<float>> want = {
        {1, 0.1f, FLT_TRUE_MIN}, {2, DATA_MISSING, 1e36f}, {3, DATA_INF_PLUS, -1e-38f}, {4, DATA_INF_MINUS, 1.00000012f}};
    MemFile m;
    tbl_begin(m.f, "xyy", true, TBL_EXACT_FORMAT);
    // Pass 0 measures the columns and pass 1 writes them; both must see the same rows in the same
    // order for the widths to fit.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& r : want) {
            // Going from float to double is exact, so a difference in bits at the end comes from
            // the writing or the reading and not from this copy.
            const double v[3] = {r[0], r[1], r[2]};
            ASSERT_TRUE(tbl_write_row(pass ? m.f : nullptr, v, 3));
        }
    const std::string text = m.text();
    read_text(text);
    const auto got = curves();
    ASSERT_FALSE(got.empty()) << text;
    // The rows of the first curve hold all three columns, so one curve is enough to check the
    // whole table.
    const auto rows = rows_of(got.front());
    ASSERT_EQ(rows.size(), want.size()) << text;
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(rows[r][c], want[r][c])) << text << " row " << r << " col " << c;
}

TEST_F(TableWriter, BinaryRowsAreRawFloatsWithoutADefinitionLine) {
    MemFile m;
    tbl_output.binary = 1;
    // The default is set to something other than the table's "xy", so that both its replacement by
    // tbl_begin() and its return after tbl_end_binary() can be seen.
    std::snprintf(coldef_default_def, sizeof coldef_default_def, "%s", "xyz");
    tbl_begin(m.f, "xy", true, TBL_EXACT_FORMAT);
    EXPECT_STREQ(coldef_default_def, "xy");
    const double rows[3][2] = {{1, 2}, {3, 4}, {5, DATA_MISSING}};
    for (auto& r : rows) ASSERT_TRUE(tbl_write_row(m.f, r, 2));
    const std::string text = m.text();
    // Three rows of two 4-byte floats make 24 bytes, which leaves no room for a definition line.
    // back[2] is then the first value of the second row, and back[5] holds the missing value as a
    // plain float instead of "//m".
    ASSERT_EQ(text.size(), 24u);
    float back[6];
    std::memcpy(back, text.data(), 24);
    EXPECT_EQ(back[2], 3.0f);
    EXPECT_EQ(back[5], DATA_MISSING);
    tbl_end_binary();  // the user's default definition comes back
    EXPECT_STREQ(coldef_default_def, "xyz");
}

TEST_F(TableWriter, AFailedTextWriteIsReportedAndEndsTheTable) {
    FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer the write reaches the device inside tbl_write_row() and fails there. With
    // one, the row would fit in the buffer and the error would not appear before fclose().
    std::setvbuf(full, nullptr, _IONBF, 0);
    tbl_begin(full, "xy", true, TBL_EXACT_FORMAT);
    const double row[2] = {1, 2};
    EXPECT_FALSE(tbl_write_row(full, row, 2));
    EXPECT_EQ(tbl_output.state, -1);
    // State -1 sticks: later rows of the same table are refused as well, until tbl_begin() sets
    // the state back to 1.
    EXPECT_FALSE(tbl_write_row(full, row, 2));
    std::fclose(full);
    tbl_begin(nullptr, "xy", true, TBL_EXACT_FORMAT);  // the next table starts afresh
    EXPECT_EQ(tbl_output.state, 1);
}

TEST_F(TableWriter, SurfaceRangesUseTheExactFormat) {
    CurveRecord* c = make_curve({{1, 2, 3}, {4, 5, 6}}, "z");
    // Indexes 0 and 2 are the two ends written on the "//cx" line, 1 and 3 those on the "//cy"
    // line. As a float, 1e36 is slightly below that number, hence 9.9999996e+35 in the text.
    c->extents[0] = 0.1f, c->extents[2] = 1.00000012f, c->extents[1] = -3, c->extents[3] = 1e36f;
    MemFile m;
    tbl_write_ranges(c, m.f);
    EXPECT_EQ(m.text(), "//cx 0.1 1.0000001\n//cy -3 9.9999996e+35\n");
}

// --- the save writer ----------------------------------------------------------------------

class SaveWriter : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // This comes after the base set-up, and the round trip repeats it after model_reset(), so
        // that both of its saves run under the same value.
        app_settings.save_page_setup = 0;
        dir = out_dir();
    }
    std::string dir;
};

TEST_F(SaveWriter, QuotedTextsReadBackWhole) {
    // Double quotes are used unless the text holds one; then single quotes serve. A text with both
    // kinds is cut where the quote in use would appear, and the pieces are joined with "+". For
    // a"b'c"d the pieces are a"b in single quotes, 'c in double quotes and "d in single quotes.
    const struct {
        const char* text;
        const char* quoted;
    } cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"it's", "\"it's\""},
        {"it's \"hi\"", "\"it's \"+'\"hi\"'"},
        {"a\"b'c\"d", "'a\"b'+\"'c\"+'\"d'"},
    };
    for (const auto& c : cases) {
        const std::string q = save_quote(c.text);
        EXPECT_EQ(q, c.quoted);
        // The tokenizer gives the text back as one word.
        const std::string line = q + "\n";
        // The stream reads straight from the string's memory, so line has to outlive it. Casting
        // the const away does no harm because the stream is opened for reading.
        FILE* f = fmemopen(const_cast<char*>(line.data()), line.size(), "rb");
        rd_switch_input(f);
        char word[200] = "";
        rd_next_token(word, 199);
        // The reader is taken off the stream before it is closed, so that it is not left pointing
        // at a closed file.
        rd_switch_input(nullptr);
        std::fclose(f);
        EXPECT_STREQ(word, c.text) << q;
    }
}

TEST_F(SaveWriter, ASmallPageLineByLine) {
    CurveRecord* c = make_curve({{1, 2}, {2, 0.1f}, {3, DATA_MISSING}}, "xy");
    sz_set_owned("Flow", &c->legend);
    // Ends 1 and 3 are the lower and upper end of the y axis, 0 and 2 those of x. Clearing the
    // automatic flag makes an end fixed, which gives the "/or    y  -1  5" line expected below.
    graph_current->auto_end[1] = graph_current->auto_end[3] = 0;
    graph_current->range[1] = -1, graph_current->range[3] = 5;
    const std::string path = dir + "/small.qms";
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    const std::vector<std::string> got = lines_of(slurp(path));
    const std::vector<std::string> want_start = {
        "******** Quilmera save file ********",
        "******** open new graph     ********",
        "//pos 0 0 1 1",
        "/ag              ",
        "/st    OFF                 ;3D state",
        "",
    };
    // The loop below indexes got by the expected count, so a shorter file has to stop the test
    // here.
    ASSERT_GE(got.size(), want_start.size());
    for (size_t i = 0; i < want_start.size(); ++i) EXPECT_EQ(got[i], want_start[i]) << "line " << i;
    // Whole lines are compared, blanks included: a data row ends in a blank, except where "//m" in
    // the last column takes its place.
    auto has = [&](const std::string& l) { return std::find(got.begin(), got.end(), l) != got.end(); };
    EXPECT_TRUE(has("/sa l  \"Flow\"  2           ;legend for column 2"));
    EXPECT_TRUE(has("/td    \"xy\"                ;define the columns"));
    EXPECT_TRUE(has("  1     2 "));
    EXPECT_TRUE(has("  2   0.1 "));
    EXPECT_TRUE(has("  3    //m"));
    EXPECT_TRUE(has("//nc                       ;end of curve"));
    EXPECT_TRUE(has("******** x-axis ********"));
    EXPECT_TRUE(has("/or    y  -1  5            ;axis range"));
    EXPECT_TRUE(has("/et g  \"\"                  ;graph title"));
    // Every command line but the bare ones carries a comment after column 26.
    for (const std::string& l : got)
        if (l.rfind("/", 0) == 0 && l != "/ag              " && l.rfind("//pos", 0) != 0) {
            // The offset counts from 0 and is that of the blank, so the semicolon itself stands at
            // 27. "/st    OFF" has ten characters and is therefore followed by 17 blanks.
            EXPECT_EQ(l.find(" ;"), 26u) << l;
        }
}

// A date column can hold numbers that are no dates (found by the save-file fuzz target: a day
// number of 1e20 overflowed the calendar's integer). They are written as numbers.
TEST_F(SaveWriter, ADateColumnWritesNumbersThatAreNoDatesAsNumbers) {
    CurveRecord* c = make_curve({{1e20f, 5}, {3.5f, 6}, {2, 7}}, "xy");
    // Column 0, the x values, is now written as dates where possible. With a base day of 0 the
    // number 2 becomes 01/02/00, while 1e20 and the fractional 3.5 stay numbers, right-aligned in
    // the same column.
    c->col_date = 0;
    graph_current->base_day = 0;
    const std::string path = dir + "/dates.qms";
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    const std::vector<std::string> got = lines_of(slurp(path));
    auto has = [&](const std::string& l) { return std::find(got.begin(), got.end(), l) != got.end(); };
    EXPECT_TRUE(has("    1e+20   5 ")) << slurp(path);
    EXPECT_TRUE(has("      3.5   6 "));
    EXPECT_TRUE(has("  01/02/00  7 "));
}

// A definition is a text like any other (found by the save-file fuzz target: a definition
// holding a '"' was written between double quotes and cut the table off).
TEST_F(SaveWriter, ADefinitionHoldingAQuoteIsQuoted) {
    CurveRecord* c = make_curve({{1, 2}}, "xy");
    sz_set_owned("x\"y", &c->column_def);
    const std::string path = dir + "/quoted_def.qms";
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    const std::vector<std::string> got = lines_of(slurp(path));
    // The double quote inside the definition makes the writer choose single quotes, as it does for
    // other texts, and the comment still starts at the usual column.
    EXPECT_NE(std::find(got.begin(), got.end(), "/td    'x\"y'               ;define the columns"), got.end())
        << slurp(path);
}

TEST_F(SaveWriter, TwoGraphsTopGraphOnlyWritesOneSection) {
    make_curve({{1, 2}}, "xy");
    graph_add();
    make_curve({{3, 4}}, "xy");
    const std::string path = dir + "/two.qms";
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    const std::string one = slurp(path);
    // Mode 't' writes the current graph and 'a' the whole page. The same path is used again on
    // purpose: had the second save been added to the first, the count would be 3 instead of 2.
    ASSERT_TRUE(save_write_path(path.c_str(), 'a', false));
    const std::string both = slurp(path);
    auto count = [](const std::string& s) {
        int n = 0;
        // Moving one character past the start of a match keeps find() from returning the same
        // match for ever.
        for (size_t at = 0; (at = s.find("open new graph", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(count(one), 1);
    EXPECT_EQ(count(both), 2);
}

TEST_F(SaveWriter, SavingClearsTheMarkSoCloseDoesNotAskAgain) {
    make_curve({{1, 2}}, "xy");
    // The mark is what triggers the question. A result of 0 means the caller must not go on, 1
    // that it may.
    graph_current->modified = 1;
    EXPECT_EQ(save_ask_save_changes(0, 1), 0);  // asked; nobody answers: cancelled
    const std::string path = dir + "/twice.qms";
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    EXPECT_EQ(graph_current->modified, 0);
    // An unmodified graph can be saved again over its own file; the missing mark suppresses the
    // question and not the save.
    ASSERT_TRUE(save_write_path(path.c_str(), 't', false));
    EXPECT_EQ(save_ask_save_changes(0, 1), 1);  // nothing changed: no question
    EXPECT_EQ(save_ask_save_changes(1, 1, 1), 1);
}

TEST_F(SaveWriter, TheQuestionSavesWithYes) {
    make_curve({{1, 2}}, "xy");
    const std::string path = dir + "/asked.qms";
    ::unlink(path.c_str());
    gwin_set_file_name(path.c_str());
    graph_current->modified = 1;
    // With the safety off there is no "Overwrite" question, so the single "y" answers the question
    // about saving.
    app_settings.safety_save_files = 0;
    const char* const answers[] = {"y", nullptr};
    rd_set_word_list(answers);
    EXPECT_EQ(save_ask_save_changes(0, 1), 1);
    EXPECT_EQ(graph_current->modified, 0);
    // Searching backwards from position 0 can match at the very start and nowhere else, which
    // makes this a test for the file's first characters.
    EXPECT_EQ(slurp(path).rfind("******** Quilmera save file", 0), 0u);
}

TEST_F(SaveWriter, SaveAsTakesItsNameFromTheCommandWords) {
    make_curve({{1, 2}}, "xy");
    const std::string first = dir + "/as1.qms", second = dir + "/as2.qms";
    ::unlink(first.c_str());
    ::unlink(second.c_str());
    // A word list ends at a null pointer. The words point into first and second, which stay
    // unchanged until the end of the test.
    const char* const as[] = {first.c_str(), nullptr};
    rd_set_word_list(as);
    // Mode 3 asks for a name and gives it to the graph; mode 2, used below, starts from the name
    // the graph already has.
    ASSERT_EQ(save_write_file(3), 1);
    EXPECT_STREQ(graph_current->file_name, first.c_str());
    EXPECT_EQ(slurp(first).rfind("******** Quilmera save file", 0), 0u);
    // Save with the safety on: "Overwrite <name>?" answered No asks for a new name instead.
    app_settings.safety_save_files = 1;
    // The words are used up in order: "n" refuses to overwrite the first file, then the second
    // path answers the request for a new name.
    const char* const no_then_name[] = {"n", second.c_str(), nullptr};
    rd_set_word_list(no_then_name);
    ASSERT_EQ(save_write_file(2), 1);
    EXPECT_STREQ(graph_current->file_name, second.c_str());
    // Yes saves under the graph's name; no answer at all (cancel) writes nothing.
    const char* const yes[] = {"y", nullptr};
    rd_set_word_list(yes);
    EXPECT_EQ(save_write_file(2), 1);
    ::unlink(second.c_str());
    // An empty list means no answer. The file was removed just before, so its absence afterwards
    // shows that the cancelled save wrote nothing.
    const char* const none[] = {nullptr};
    rd_set_word_list(none);
    EXPECT_EQ(save_write_file(2), 0);
    EXPECT_NE(::access(second.c_str(), F_OK), 0);
}

// A hidden run has nobody to answer the question: a graph with a name is saved under it (the
// box's default), one without is reported as not saved rather than claimed saved, and the
// close goes on.
TEST_F(SaveWriter, AHiddenRunSavesNamedGraphsAndSaysWhichItCouldNotSave) {
    const std::string path = dir + "/hidden-named.qms";
    ::unlink(path.c_str());
    make_curve({{1, 2}}, "xy");
    // Title 3 is the graph title, and the message uses it to identify a graph that has no file
    // name.
    sz_set_owned("unnamed work", &graph_current->titles[3]);
    graph_current->modified = 1;
    // graph_add() makes the new graph the current one, so the pointer to the first has to be kept
    // now for the checks at the end.
    GraphRecord* unnamed = graph_current;
    graph_add();
    make_curve({{3, 4}}, "xy");
    gwin_set_file_name(path.c_str());
    graph_current->modified = 1;
    GraphRecord* named = graph_current;
    app_settings.safety_save_files = 1;  // "Overwrite?" would also take its default
    // Together these two settings make the run a hidden one: started, but showing no window. They
    // are set after both graphs are built.
    app_started = 1;
    app_show_window = 0;
    ::testing::internal::CaptureStderr();
    const int result = save_ask_save_changes(1, 1, 0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(named->modified, 0);
    EXPECT_EQ(slurp(path).rfind("******** Quilmera save file", 0), 0u);
    EXPECT_EQ(unnamed->modified, 1) << "no save may be claimed for a graph without a name";
    EXPECT_NE(err.find("The graph \"unnamed work\" has no file name: its changes were not saved."), std::string::npos)
        << err;
    EXPECT_EQ(err.find("save file:"), std::string::npos) << "no name may be asked of nobody: " << err;
}

// Runs fn in a child process (as an unprivileged user when the tests run as root, so folder
// modes hold) and returns its exit status; the child's trace goes to log.
int in_child(const std::string& log, const std::function<int()>& fn) {
    // The child inherits a copy of unwritten output and could write it a second time, so the
    // buffers are emptied before the fork.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The group has to be changed first, because once the user id is given up the process may
        // no longer change its group. Codes 90 and 91 stay clear of the 0, 1 and 2 that the save
        // check returns.
        if (getuid() == 0 && setgid(65534) != 0) _exit(90);
        if (getuid() == 0 && setuid(65534) != 0) _exit(91);
        app_log_file = std::fopen(log.c_str(), "a");
        const int rc = fn();
        // _exit() does not flush open streams, so the trace would be lost without this close.
        // _exit() is still needed, as a normal exit would run the parent's clean-up code in the
        // child.
        if (app_log_file) std::fclose(app_log_file);
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives 100 plus the signal number, for example 111 for signal 11,
    // so a crash cannot pass for a result of fn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A folder the child can reach when it runs as another user: the build folder may lie inside
// a folder of mode 0700, so as root the folder is made in /tmp.
std::string child_folder(const std::string& name) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // folders.
    if (getuid() != 0) return std::string(QMW_TEST_OUT) + "/" + name + "-" + std::to_string(getpid());
    return "/tmp/qmw-save-" + name + "-" + std::to_string(getpid());
}

// Makes a save fail in a child and checks what is left. With limit_size the folder is writable but
// files may not grow past 4096 bytes; without it the folder has mode 0555, so no new file can be
// created in it.
void save_fails_keeps_old_file(const std::string& folder, const std::string& name, bool limit_size) {
    std::system(("rm -rf " + folder + " && mkdir -p " + folder).c_str());
    // The log lies beside the folder and not in it. The child can then write it when the folder is
    // read-only, and it does not disturb the count of files at the end.
    const std::string path = folder + "/" + name, log = folder + ".log";
    spit(log, "");
    ::chmod(log.c_str(), 0666);  // the child may run as another user
    const std::string old = "******** Quilmera save file ********\nthe previous good save\n";
    spit(path, old);
    ::chmod(path.c_str(), 0644);
    ::chmod(folder.c_str(), limit_size ? 0777 : 0555);
    std::vector<std::vector<float>> rows;
    // Even at four bytes a row, 2000 rows make 8000 bytes, well over the limit of 4096, so the
    // save cannot fit.
    for (int i = 0; i < 2000; ++i) rows.push_back({float(i), float(i) * 0.37f});
    make_curve(rows, "xy");
    graph_current->modified = 1;
    const int rc = in_child(log, [&] {
        if (limit_size) {
            // By default this signal ends the process when a file passes its size limit. Ignored,
            // it turns the excess into an ordinary write error that the save code can report.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        const bool ok = save_write_path(path.c_str(), 't', false);
        // The mark is tested here in the child because the child has its own copy of the graph;
        // the parent's copy would stay modified whatever the save did.
        return ok ? 1 : graph_current->modified == 1 ? 0 : 2;
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(rc, 0) << "1: reported success, 2: the mark was cleared";
    EXPECT_EQ(slurp(path), old);
    EXPECT_NE(slurp(log).find("save failed: The file " + path + " was not saved"), std::string::npos) << slurp(log);
    // No temporary file is left beside it.
    EXPECT_EQ(std::system(("test $(ls -A " + folder + " | wc -l) -eq 1").c_str()), 0);
    std::system(("rm -rf " + folder + " " + log).c_str());
}

TEST_F(SaveWriter, ASaveIntoAReadOnlyFolderKeepsTheOldFileAndTheMark) {
    save_fails_keeps_old_file(child_folder("readonly"), "page.qms", false);
}

TEST_F(SaveWriter, ASaveOntoAFullDiskKeepsTheOldFileAndTheMark) {
    save_fails_keeps_old_file(child_folder("full"), "page.qms", true);
}

TEST_F(SaveWriter, ASaveThroughALinkReplacesTheLinkedFile) {
    make_curve({{1, 2}}, "xy");
    const std::string real = dir + "/real.qms", link = dir + "/link.qms";
    ::unlink(link.c_str());
    spit(real, "old\n");
    // symlink() fails if the name exists, which is why a link from an earlier run is removed
    // first.
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    ASSERT_TRUE(save_write_path(link.c_str(), 't', false));
    struct stat st;
    // lstat() describes the link itself. stat() would follow it and could not show whether the
    // save had put a plain file in its place.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(real).rfind("******** Quilmera save file", 0), 0u);
}

// --- the round trip -------------------------------------------------------------------------

// The fields of the page's curves that a save keeps, graph by graph.
struct CurveSnapshot {
    std::vector<std::vector<float>> rows;
    // snapshot_page() fills these fields by position, so a change in their order here must be made
    // there as well, or values of the same type are silently swapped.
    int values_per_row, col_x, col_y, style, line_weight, marks, connect, custom_mark, mark_char, custom_dash,
        custom_colour, mark_every;
    std::string legend, definition;
    // The counts are compared before the elements, so the indexes stay in range when the curves
    // differ in length. The values are compared by bits, so even the last digit of a float must
    // survive.
    bool operator==(const CurveSnapshot& o) const {
        if (rows.size() != o.rows.size()) return false;
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r].size() != o.rows[r].size()) return false;
            for (size_t k = 0; k < rows[r].size(); ++k)
                if (!same_bits(rows[r][k], o.rows[r][k])) return false;
        }
        return values_per_row == o.values_per_row && col_x == o.col_x && col_y == o.col_y && style == o.style &&
               line_weight == o.line_weight && marks == o.marks && connect == o.connect &&
               custom_mark == o.custom_mark && mark_char == o.mark_char && custom_dash == o.custom_dash &&
               custom_colour == o.custom_colour && mark_every == o.mark_every && legend == o.legend &&
               definition == o.definition;
    }
};

struct GraphSnapshot {
    std::vector<CurveSnapshot> curves;
    std::vector<std::string> titles;
    std::vector<double> range;
    std::vector<int> linear, grid_and_legend;
    std::vector<float> legend_pos;
    bool operator==(const GraphSnapshot& o) const {
        return curves == o.curves && titles == o.titles && range == o.range && linear == o.linear &&
               grid_and_legend == o.grid_and_legend && legend_pos == o.legend_pos;
    }
};

std::vector<GraphSnapshot> snapshot_page() {
    std::vector<GraphSnapshot> page;
    for (GraphRecord* g = graph_page_list; g; g = g->next) {
        GraphSnapshot s;
        // A null legend or definition is recorded as an empty text, so a graph that had none
        // equals one that reads back an empty one.
        for (CurveRecord* c = g->curves; c; c = c->next)
            s.curves.push_back({rows_of(c), c->values_per_row, c->col_x, c->col_y, c->style, c->line_weight, c->marks,
                                c->connect, c->custom_mark, c->mark_char, c->custom_dash, c->custom_colour,
                                c->mark_every, c->legend ? c->legend : "", c->column_def ? c->column_def : ""});
        for (int k = 0; k < 4; ++k) s.titles.push_back(g->titles[k] ? g->titles[k] : "");
        // An end in automatic mode adds nothing, so its present value is not compared. If a fixed
        // end comes back automatic, the lists differ in length and the graphs count as different.
        for (int i = 0; i < 4; ++i)
            if (!g->auto_end[i]) s.range.push_back(g->range[i]);
        s.linear = {g->linear[0], g->linear[1]};
        s.grid_and_legend = {g->grid_on, g->legend_on, g->grid_density[0], g->grid_density[1]};
        // The position is recorded for a visible legend; for a hidden one the list stays empty.
        if (g->legend_on) s.legend_pos = {g->legend_pos[0], g->legend_pos[1]};
        page.push_back(s);
    }
    return page;
}

// The name becomes part of two file names and of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct RoundTripCase {
    const char* name;
    std::function<void(const std::string& dir)> build;
};

const RoundTripCase kRoundTrips[] = {
    {"inline_missing_and_large_values",
     [](const std::string&) { make_curve({{1, 2}, {2, DATA_MISSING}, {3, 0.1f}, {4, 1e36f}, {5, FLT_TRUE_MIN}}, "xy"); }},
    {"several_columns_of_one_data_set", [](const std::string&) { make_curve({{1, 2, 3}, {4, 5, 6}}, "xyy"); }},
    {"linked_data",
     [](const std::string& d) {
         spit(d + "/linked.dat", "1 2\n3 4\n");
         read_text("1 2\n3 4\n", 0, (d + "/linked.dat").c_str());
     }},
    {"legend_with_both_quote_kinds",
     [](const std::string&) {
         CurveRecord* c = make_curve({{1, 2}}, "xy");
         sz_set_owned("it's \"q\"", &c->legend);
     }},
    {"curve_styles",
     [](const std::string&) {
         CurveRecord* c = make_curve({{1, 2}}, "xy");
         c->style = 3, c->line_weight = 2;
     }},
    {"two_graphs",
     [](const std::string&) {
         make_curve({{1, 2}}, "xy");
         graph_add();
         make_curve({{3, 4}}, "xy");
     }},
    {"graph_title_with_quotes",
     [](const std::string&) {
         make_curve({{1, 2}}, "xy");
         sz_set_owned("a \"b\" 'c'", &graph_current->titles[3]);
     }},
    {"fixed_range_on_a_log_axis",
     [](const std::string&) {
         make_curve({{1, 2}, {10, 20}}, "xy");
         // Zero in linear makes the axis logarithmic, which is why both fixed ends, 1 and 100, are
         // above zero.
         graph_current->linear[1] = 0;
         graph_current->auto_end[1] = graph_current->auto_end[3] = 0;
         graph_current->range[1] = 1, graph_current->range[3] = 100;
     }},
    {"negative_fixed_range",
     [](const std::string&) {
         make_curve({{-5, 2}, {-1, 3}}, "xy");
         graph_current->auto_end[0] = graph_current->auto_end[2] = 0;
         graph_current->range[0] = -7.5, graph_current->range[2] = -0.25;
     }},
    {"custom_style_with_a_mark_character_and_mark_every",
     [](const std::string&) {
         CurveRecord* c = make_curve({{1, 2}, {2, 3}}, "xy");
         // The semicolon is a deliberate choice of mark: it also starts the comments in a save
         // file, so it must not be taken for one when read back.
         c->style = 14, c->custom_mark = 200, c->mark_char = ';', c->custom_dash = 2, c->custom_colour = 5;
         c->mark_every = 3;
     }},
    {"axis_titles_grid_and_legend",
     [](const std::string&) {
         CurveRecord* c = make_curve({{1, 2}}, "xy");
         sz_set_owned("volts", &c->legend);
         sz_set_owned("time (s)", &graph_current->titles[0]);
         sz_set_owned("U", &graph_current->titles[1]);
         graph_current->grid_on = 1;
         graph_current->grid_density[0] = 'f', graph_current->grid_density[1] = 'n';
         graph_current->legend_on = 1;
         // Both numbers are exact in binary, as are the -7.5 and -0.25 of the fixed range, so they
         // can be compared with ==.
         graph_current->legend_pos[0] = 0.125f, graph_current->legend_pos[1] = 0.75f;
     }},
};

// The range line of a save or command file: two ends in either order, or one end, which moves
// the nearer end; equal ends, and a log axis's end at zero, change nothing.
TEST_F(SaveWriter, RangeLinesSetTheEndsAsTheRangePromptDoes) {
    // With 0 to 10, a single 8 is nearer the upper end and gives 0 to 8, while 5 is equally far
    // from both and moves the lower end. On a log axis nearness is a matter of ratio: 40 is 40
    // times 1 but a 25th of 1000, so the upper end moves, though by plain difference the lower
    // would.
    const struct {
        const char* lines;
        bool log;
        double lo, hi;
    } cases[] = {
        {"/or    x  0  10\n", false, 0, 10},      {"/or    x  10  0\n", false, 0, 10},
        {"/or x 0 10\n/or x 8\n", false, 0, 8},  {"/or x 0 10\n/or x 5\n", false, 5, 10},
        {"/or x 0 10\n/or x 3 3\n", false, 0, 10}, {"/or x 1 100\n/ol x ON\n/or x 0 50\n", true, 1, 100},
        {"/or x 1 1000\n/ol x ON\n/or x 40\n", true, 1, 40}, {"/or x -2.5 1e3\n", false, -2.5, 1000},
    };
    for (const auto& c : cases) {
        // A case must not inherit the range or the log setting of the one before it.
        model_reset();
        make_curve({{1, 2}, {3, 4}}, "xy");
        read_text(c.lines, 0, "ranges.qm");
        GraphRecord* g = graph_current;
        EXPECT_EQ(g->linear[0] == 0, c.log) << c.lines;
        // A sum of zero means that both x ends are fixed.
        EXPECT_EQ(g->auto_end[0] + g->auto_end[2], 0) << c.lines;
        EXPECT_EQ(g->range[0], c.lo) << c.lines;
        EXPECT_EQ(g->range[2], c.hi) << c.lines;
    }
}

// SaveWriter already brings in the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would add that base a second time.
class RoundTrip : public SaveWriter, public ::testing::WithParamInterface<RoundTripCase> {};

// Save, read into a fresh program, save again: the files are the same bytes and the graphs the
// same fields.
TEST_P(RoundTrip, SaveReadSave) {
    const RoundTripCase& c = GetParam();
    c.build(dir);
    const std::string first = dir + "/" + c.name + "-1.qms", second = dir + "/" + c.name + "-2.qms";
    ASSERT_TRUE(save_write_path(first.c_str(), 'a', false));
    // The snapshot copies all its values because model_reset() below discards the graphs it is
    // taken from.
    const std::vector<GraphSnapshot> before = snapshot_page();
    model_reset();
    app_settings.save_page_setup = 0;
    rd_read_file(first.c_str());
    ASSERT_TRUE(save_write_path(second.c_str(), 'a', false));
    const std::vector<GraphSnapshot> after = snapshot_page();
    const std::string text1 = slurp(first), text2 = slurp(second);
    // Equal bytes alone would not reveal a field missing from both files; comparing the snapshots
    // does, for the fields they hold.
    EXPECT_EQ(text1, text2);
    EXPECT_TRUE(before == after);
}

// The case name replaces the running number, so a test is listed as, for example,
// Pages/RoundTrip.SaveReadSave/two_graphs.
INSTANTIATE_TEST_SUITE_P(Pages, RoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The print options' "sv": the graph-attributes section as a file of its own, replacing the
// previous one whole.
TEST_F(SaveWriter, TheAttributeSectionIsWrittenAsItsOwnFile) {
    const std::string path = dir + "/attrib.qm";
    // The old content makes it visible whether the file is replaced or added to.
    spit(path, "old attributes\n");
    ASSERT_TRUE(save_write_graph_attributes(path.c_str()));
    const std::string text = slurp(path);
    EXPECT_EQ(text.find("old attributes"), std::string::npos);
    EXPECT_NE(text.find("/fpo  pd"), std::string::npos) << text;
    // A folder that does not exist is not created; the call reports the failure.
    EXPECT_FALSE(save_write_graph_attributes((dir + "/no-such-folder/attrib.qm").c_str()));
}

}  // namespace
