// Tests of binary data files: layouts of integers and floats with header and gaps, read
// through the whole-row path and the per-value path; inline blocks of text files; the
// data-format choice and its options.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "plot/data/binary.h"
#include "tests/support/model_env.h"

namespace {

using Rows = std::vector<std::vector<float>>;
using Bytes = std::string;

std::string out_path(const std::string& name) { return std::string(QMW_TEST_OUT) + "/" + name; }

// Bytes of one value in memory order. The explicit template argument sets the width in the file
// whatever the literal's type: le<uint16_t>(1) gives the two bytes 01 00, and le<float>(1.0f)
// gives 00 00 80 3F.
template <typename T>
Bytes le(T v) {
    unsigned char b[sizeof(T)];
    // memcpy copies the bit pattern as it is, so a NaN or a marker float reaches the file
    // unchanged.
    std::memcpy(b, &v, sizeof v);  // the test machine is little-endian, as the files are
    return Bytes(reinterpret_cast<const char*>(b), sizeof v);
}
// Filler for headers and gaps. The byte is not zero, so a gap taken for data shows up in the rows:
// two of these bytes read as a 2-byte unsigned value are 21845, which no layout expects.
Bytes pad(int n, char c = '\x55') { return Bytes(size_t(n), c); }

// The reader takes the format of a binary file from shared state, not from arguments: the five
// numbers of rd_binary_options and the value size and type of the pending curve record. Both must
// be set before rd_read_file is called.
class Binary : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        std::system(("mkdir -p " + std::string(QMW_TEST_OUT)).c_str());
    }
    // Reads the bytes as a binary file of the format; the rows of the one curve it makes.
    Rows read_binary(const Bytes& bytes, int size, char type, std::vector<int32_t> options, bool by_values,
                     int32_t row_limit = 0) {
        // One test calls this many times, so the model is cleared first; otherwise curves() would
        // also list the data sets of earlier calls and cs[0] could belong to another file.
        model_reset();
        // Set on each call, also when the limit is 0, so that a limit given to one call does not
        // cut the rows of the next. With 0 the layouts below are read to their end.
        bin_set_row_limit(row_limit);
        // The process id keeps test processes that run at the same time from writing over each
        // other's file.
        const std::string path = out_path("binary-" + std::to_string(getpid()) + ".bin");
        std::ofstream(path, std::ios::binary) << bytes;
        // Copies exactly five numbers, so a caller's options must hold at least five entries; a
        // shorter vector would be read past its end.
        std::memcpy(rd_binary_options, options.data(), sizeof(int32_t) * 5);
        // The record has to exist before the size and type are stored through cstyle_pending_curve
        // in the next two lines.
        cstyle_new_curve_record();
        cstyle_pending_curve->value_size = int8_t(size);
        cstyle_pending_curve->value_type = uint8_t(type);
        // Chooses between the two read paths and is assigned on every call, so a per-value run
        // does not carry over into a following whole-row run.
        bin_force_value_path = by_values;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns rows.
        EXPECT_EQ(rd_read_file(path.c_str()), 1);
        const auto cs = curves();
        return cs.empty() ? Rows{} : rows_of(cs[0]);  // the curves of one data set share its rows
    }
};

// One file and the rows it must give. An empty want stands for a file that makes no curve, since
// read_binary returns empty rows in that case.
struct Layout {
    const char* name;
    int size;
    char type;
    std::vector<int32_t> options;  // header, columns, skip C, skip R, average M
    Bytes bytes;
    Rows want;
};

// Feeds the same bytes through both read paths and wants the same rows, so a change to one path
// that the other does not follow fails here with the name of the case and the path.
TEST_F(Binary, LayoutsReadTheSameThroughBothPaths) {
    // The wanted rows can name the missing and infinity marks because these compare equal to
    // themselves. A NaN does not, which is why the row that holds one is expected with M in its
    // place.
    const float M = DATA_MISSING, IP = DATA_INF_PLUS, IM = DATA_INF_MINUS;
    float nan = 0;
    const uint32_t nan_bits = 0x7FC00000u;
    std::memcpy(&nan, &nan_bits, 4);
    // Skip C leaves a gap after each value and skip R one after each row. With 4-byte values and
    // skip C 3, a value takes 7 bytes, so 70000 starts at byte 7. In the averaging case, skip R 1
    // puts the rows 2, 4 and 9 at bytes 0, 2 and 4; the first two average to 3, and the 9 is
    // dropped because its group of two is not full. In the narrowing case the row (1e36, 1) goes
    // as a whole, while the row of marks stays.
    const std::vector<Layout> cases = {
        // The first row is bytes 4-9, the second 12-17.
        {"2u, header 4, skip R 2", 2, 'u', {4, 3, 0, 2, 1},
         pad(4) + le<uint16_t>(1) + le<uint16_t>(65535) + le<uint16_t>(3) + pad(2) + le<uint16_t>(4) +
             le<uint16_t>(5) + le<uint16_t>(6) + pad(2),
         {{1, 65535, 3}, {4, 5, 6}}},
        {"1i sign", 1, 'i', {0, 2, 0, 0, 1}, Bytes("\xFF\x80\x7F\x01", 4), {{-1, -128}, {127, 1}}},
        {"1u", 1, 'u', {0, 2, 0, 0, 1}, Bytes("\xFF\x80", 2), {{255, 128}}},
        {"2i sign", 2, 'i', {0, 1, 0, 0, 1}, le<int16_t>(-300) + le<int16_t>(300), {{-300}, {300}}},
        {"4i and skip C", 4, 'i', {0, 2, 3, 0, 1}, le<int32_t>(-2) + pad(3) + le<int32_t>(70000) + pad(3),
         {{-2, 70000}}},
        {"4u", 4, 'u', {0, 1, 0, 0, 1}, le<uint32_t>(4000000000u), {{4e9f}}},
        {"8i as integers", 8, 'i', {0, 2, 0, 0, 1}, le<int64_t>(-5) + le<int64_t>(int64_t(1) << 40),
         {{-5, 1099511627776.0f}}},
        {"8u as integers", 8, 'u', {0, 1, 0, 0, 1}, le<uint64_t>(~uint64_t(0)), {{18446744073709551616.0f}}},
        // Missing and infinity marks in the first row are kept; a NaN becomes missing; 4-byte
        // floats are taken bit for bit (1e36 too).
        {"4f marks in the first row", 4, 'f', {0, 3, 0, 0, 1},
         le<float>(M) + le<float>(IP) + le<float>(IM) + le<float>(1.5f) + le<float>(nan) + le<float>(1e36f),
         {{M, IP, IM}, {1.5f, M, 1e36f}}},
        {"4f with skip C", 4, 'f', {0, 2, 1, 0, 1}, le<float>(2.5f) + pad(1) + le<float>(M) + pad(1), {{2.5f, M}}},
        // 8-byte floats: tiny values become 0, huge ones drop their row unless they are marks.
        {"8f narrowing", 8, 'f', {0, 2, 0, 0, 1},
         le<double>(1e-40) + le<double>(2.5) + le<double>(1e36) + le<double>(1) + le<double>(double(M)) +
             le<double>(double(IM)),
         {{0, 2.5f}, {M, IM}}},
        {"a cut last row is dropped", 2, 'i', {0, 2, 0, 0, 1}, le<int16_t>(1) + le<int16_t>(2) + le<int16_t>(3),
         {{1, 2}}},
        {"a header longer than the file", 1, 'u', {10, 1, 0, 0, 1}, Bytes("\x01\x02", 2), {}},
        {"average every 2 rows", 1, 'u', {0, 1, 0, 1, 2}, Bytes("\x02\x00\x04\x00\x09\x00", 6), {{3}}},
    };
    for (const Layout& c : cases) {
        for (bool by_values : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (by_values ? " (per value)" : " (whole rows)"));
            EXPECT_EQ(read_binary(c.bytes, c.size, c.type, c.options, by_values), c.want);
        }
    }
}

// Two 2-byte values in two columns make a single row and one x-y curve, which must carry the
// format it was read with after the pending state has been used up.
TEST_F(Binary, CurveKeepsItsFormatAndOptions) {
    read_binary(le<uint16_t>(1) + le<uint16_t>(2), 2, 'u', {0, 2, 0, 0, 1}, false);
    ASSERT_EQ(curves().size(), 1u);
    const CurveRecord* c = curves()[0];
    EXPECT_EQ(c->value_size, 2);
    EXPECT_EQ(c->value_type, 'u');
    EXPECT_EQ(std::vector<int32_t>(c->read_options, c->read_options + 5), (std::vector<int32_t>{0, 2, 0, 0, 1}));
    EXPECT_EQ(c->values_per_row, 2);
}

// A format that cannot be read makes rd_read_file return 0, with the reason in rd_last_message and
// no curve added. The helper read_binary is not used here because it expects a return of 1.
TEST_F(Binary, RefusedFormats) {
    struct Case {
        int size;
        char type;
        std::vector<int32_t> options;
        const char* message;
    };
    const std::vector<Case> cases = {
        {2, 'i', {0, 0, 0, 0, 1}, "For binary files, \"data columns\" must be > 0."},
        {2, 'i', {0, 5000, 0, 0, 1}, "For binary files, \"data columns\" must be at most 150."},
        {3, 'i', {0, 1, 0, 0, 1}, "Unknown binary format 3i."},
        {2, 'f', {0, 1, 0, 0, 1}, "Unknown binary format 2f."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        model_reset();
        const std::string path = out_path("refused-" + std::to_string(getpid()) + ".bin");
        // The literal has no zero byte, so streaming it as a C string writes all four bytes.
        std::ofstream(path, std::ios::binary) << "\x01\x02\x03\x04";
        std::memcpy(rd_binary_options, c.options.data(), sizeof(int32_t) * 5);
        cstyle_new_curve_record();
        cstyle_pending_curve->value_size = int8_t(c.size);
        cstyle_pending_curve->value_type = uint8_t(c.type);
        EXPECT_EQ(rd_read_file(path.c_str()), 0);
        EXPECT_STREQ(rd_last_message, c.message);
        EXPECT_TRUE(curves().empty());
    }
}

// The read returns 1 here, unlike a refused format: the file was accepted and failed later, so
// only the message tells a failed read from a normal end.
TEST_F(Binary, AReadErrorIsAnErrorNotTheEnd) {
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = 4;
    cstyle_pending_curve->value_type = 'f';
    const int32_t options[5] = {0, 2, 0, 0, 1};
    std::memcpy(rd_binary_options, options, sizeof options);
    ASSERT_EQ(rd_read_file("/proc/self/mem"), 1);  // a regular file whose first read fails
    EXPECT_STREQ(rd_last_message, "Incomplete file read.");
}

// Three one-byte rows with a limit of 2: rows 1 and 2 are kept and the third is not read into the
// curve.
TEST_F(Binary, TheRowLimitEndsABinaryFile) {
    EXPECT_EQ(read_binary(Bytes("\x01\x02\x03", 3), 1, 'u', {0, 1, 0, 0, 1}, false, 2), (Rows{{1}, {2}}));
}

TEST_F(Binary, InlineBlockThenTextLines) {
    // Values that differ from those the block needs (two columns, no header), so options left over
    // from the block would be noticed at the end.
    const int32_t user[5] = {7, 3, 2, 1, 4};
    std::memcpy(rd_binary_options, user, sizeof user);
    Bytes floats;
    // Six floats fill the three rows of two columns that the block line announces: (1, 2), (3,
    // missing) and (5, 6), 24 bytes in all.
    for (float v : {1.0f, 2.0f, 3.0f, DATA_MISSING, 5.0f, 6.0f}) floats += le<float>(v);
    // No line end stands between the last float and the 7, so the reader must take exactly 24
    // bytes; one more or less would spoil the first text row.
    const std::string text = "//binary 2 3\n" + floats + "7 8 9\n10 11 12\n";
    ASSERT_EQ(read_text(text, -1), 1);
    const auto cs = curves();
    ASSERT_EQ(cs.size(), 3u);  // the block gives one x-y curve, the text rows two
    // Looked up by content, so the test does not depend on the order of the curves. The text rows
    // appear twice in sets, because both of their curves share one data set.
    std::vector<Rows> sets;
    for (const CurveRecord* c : cs) sets.push_back(rows_of(c));
    EXPECT_NE(std::find(sets.begin(), sets.end(), Rows{{1, 2}, {3, DATA_MISSING}, {5, 6}}), sets.end());
    EXPECT_NE(std::find(sets.begin(), sets.end(), Rows{{7, 8, 9}, {10, 11, 12}}), sets.end());
    // The user's binary read options are the same after the block.
    EXPECT_EQ(std::vector<int32_t>(rd_binary_options, rd_binary_options + 5), (std::vector<int32_t>{7, 3, 2, 1, 4}));
    EXPECT_EQ(rd_state.binary_mode, 0);
}

// After -date come the date column, the time column and the base day. Here column 0 holds dates,
// -1 means no time column, and 730000 goes to the graph and not to the curve.
TEST_F(Binary, InlineBlockWithDates) {
    Bytes floats = le<float>(0.5f) + le<float>(1.0f);
    ASSERT_EQ(read_text("//binary 2 1 -date 0 -1 730000\n" + floats, -1), 1);
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(curves()[0]->col_date, 0);
    EXPECT_EQ(graph_current->base_day, 730000);
}

// Date and time columns beyond the block's rows were kept and read past each row.
TEST_F(Binary, InlineBlockDateColumnsOutsideTheRowAreNone) {
    // Four floats make two rows of two columns. Column 10100 lies outside such a row and has to
    // become -1, while the valid date column 0 of the same line is kept.
    Bytes floats = le<float>(0.5f) + le<float>(1.0f) + le<float>(2.0f) + le<float>(3.0f);
    ASSERT_EQ(read_text("//binary 2 2 -date 0 10100\n" + floats + "/qnaref\n", -1), 1);
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(curves()[0]->col_date, 0);
    EXPECT_EQ(curves()[0]->col_time, -1);
    EXPECT_EQ(rows_of(curves()[0]), (Rows{{0.5f, 1.0f}, {2.0f, 3.0f}}));
}

TEST_F(Binary, ABadInlineBlockEndsTheFileWithAMessage) {
    ASSERT_EQ(read_text("//binary 0 3\n\x01\x02\x03\n1 2\n", -1), 1);
    EXPECT_TRUE(curves().empty());
    EXPECT_STREQ(rd_last_message, "Incomplete file read.");
}

// The part before the bar is the word dfmt_ask_format_options accepts, and the last character
// marks the choice: an @ for the format of the pending curve, a space for the others. A null
// pointer ends the list.
TEST_F(Binary, FormatListMarksTheCurrentFormat) {
    cstyle_new_curve_record();
    cstyle_pending_curve->value_size = 8;
    cstyle_pending_curve->value_type = 'u';
    const char* const* list = dfmt_build_format_list(nullptr, nullptr, 0);
    std::vector<std::string> got;
    for (int i = 0; list[i]; ++i) got.emplace_back(list[i]);
    ASSERT_EQ(got.size(), 13u);
    EXPECT_EQ(got[0], "a |ascii, wk1, xls ");
    EXPECT_EQ(got[1], "1i|binary: 1 byte int ");
    EXPECT_EQ(got[8], "8u|binary: 8 byte unsigned@");
    EXPECT_EQ(got[10], "8f|binary: 8 byte float ");
    EXPECT_EQ(got[11], "g |Vaviduro file ");
    EXPECT_EQ(got[12], " |cancel");
}

TEST_F(Binary, FormatChoiceFromACommandFile) {
    // "/ac f  2u h 4 c 3 s 0 r 2 a 1" as a save file writes it: the answers come from the file.
    const char* const words[] = {"h", "4", "c", "3", "r", "2", "a", "1", nullptr};
    // The queued words answer the prompts in pairs of a letter and a value. No s is given, so the
    // third option stays 0, and the five come out as 4, 3, 0, 2, 1 in the order h, c, s, r, a.
    rd_set_word_list(words);
    EXPECT_EQ(dfmt_ask_format_options(nullptr, "2u"), 1);
    // Words left in the queue would answer the next prompt, so it is emptied after each choice.
    sz_free_word_list();
    ASSERT_TRUE(cstyle_pending_curve);
    EXPECT_EQ(cstyle_pending_curve->value_size, 2);
    EXPECT_EQ(cstyle_pending_curve->value_type, 'u');
    EXPECT_EQ(std::vector<int32_t>(rd_binary_options, rd_binary_options + 5), (std::vector<int32_t>{4, 3, 0, 2, 1}));

    const char* const text_words[] = {"b", "3", "a", "2", "i", "e", "0", nullptr};
    rd_set_word_list(text_words);
    EXPECT_EQ(dfmt_ask_format_options(nullptr, "a"), 1);
    sz_free_word_list();
    // Text data is marked by a value size of -1. The letters now fill the text options instead: b
    // 3 is the first of the four and a 2 the last.
    EXPECT_EQ(cstyle_pending_curve->value_size, -1);
    EXPECT_EQ(std::vector<int32_t>(rd_text_options, rd_text_options + 4), (std::vector<int32_t>{3, 1, 1, 2}));
    EXPECT_EQ(rd_settings.ignore_text, 1);

    // 1e10 does not fit into 32 bits. A plain conversion could give a negative header length, so
    // the value must stop at the largest int32.
    const char* const huge[] = {"h", "1e10", nullptr};
    rd_set_word_list(huge);
    dfmt_ask_format_options(nullptr, "4f");
    sz_free_word_list();
    EXPECT_EQ(rd_binary_options[0], 2147483647);  // option values are capped, never negative

    EXPECT_EQ(dfmt_ask_format_options(nullptr, "g"), 1);
    EXPECT_EQ(rd_settings.vaviduro, 1);
    // An unknown format word is answered with 0, the known ones above with 1.
    EXPECT_EQ(dfmt_ask_format_options(nullptr, "3q"), 0);
}

}  // namespace
