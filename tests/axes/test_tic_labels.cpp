// Tic labels: runs with a shared digit count and common exponent, log decades and slots.
#include "plot/graph/tic_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/reset_all.h"

namespace {

class TicLabels : public ::testing::Test {
protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }

    // The label values are (first + i x step) x 10^e. count is the number of steps, so count + 1
    // labels are read. It is passed on by reference, and the loop therefore uses the value after
    // any limiting.
    static std::vector<std::string> run(int64_t first, int64_t step, int64_t count, int e, int* result = nullptr) {
        TicLabelBuffer buffer{};
        const int r = tic_format_label_run(first, step, count, e, 0, 0, 0, buffer);
        if (result) *result = r;
        std::vector<std::string> out;
        for (int i = 0; i <= count; ++i) out.emplace_back(buffer.label[i]);
        return out;
    }
};

using Labels = std::vector<std::string>;

TEST_F(TicLabels, RunTable) {
    struct Case {
        int64_t first, step, count;
        int e, max_digits;
        // Labels of one run share their decimals and exponent, except zero, which is plain "0". In
        // the second row the largest value, 20 x 10^4 = 200000, has six digits: a limit of 5
        // brings the common 10^{5}, and the third row with a limit of 6 writes it out.
        Labels want;
        int result;
    } cases[] = {
        {0, 20, 5, -2, 5, {"0", "0.2", "0.4", "0.6", "0.8", "1.0"}, 3},
        {0, 5, 4, 4, 5, {"0", "0.5x10^{5}", "1.0x10^{5}", "1.5x10^{5}", "2.0x10^{5}"}, -2},
        {0, 5, 4, 4, 6, {"0", "50000", "100000", "150000", "200000"}, -2},
        {-50, 25, 5, -1, 5, {"-5.0", "-2.5", "0", "2.5", "5.0", "7.5"}, -2},
        {0, 25, 4, -2, 5, {"0", "0.25", "0.50", "0.75", "1.00"}, -3},
        {-10, 5, 4, -2, 5, {"-0.10", "-0.05", "0", "0.05", "0.10"}, -2},
        {10, 10, 4, -8, 5, {"1x10^{-7}", "2x10^{-7}", "3x10^{-7}", "4x10^{-7}", "5x10^{-7}"}, 2},
        {0, 20, 5, 4, 5, {"0", "0.2x10^{6}", "0.4x10^{6}", "0.6x10^{6}", "0.8x10^{6}", "1.0x10^{6}"}, 3},
        {123450, 10, 5, -1, 5, {"12345", "12346", "12347", "12348", "12349", "12350"}, 6},
        {0, 10, 4, 3, 5, {"0", "10000", "20000", "30000", "40000"}, 2},
    };
    for (const auto& c : cases) {
        // The limit is a global, so each case sets it and does not inherit the one before.
        tic_set_max_label_digits(c.max_digits);
        int result = 0;
        EXPECT_EQ(run(c.first, c.step, c.count, c.e, &result), c.want) << c.first << ", " << c.step << ", e " << c.e;
        EXPECT_EQ(result, c.result) << c.first << ", " << c.step << ", e " << c.e;
    }
}

TEST_F(TicLabels, WithoutRichTextTheExponentIsWrittenWithE) {
    tic_rich_labels = 0;
    // The same run as in the table, now with the default limit; only the way the exponent is
    // written differs.
    EXPECT_EQ(run(0, 5, 4, 4), (Labels{"0", "0.5E5", "1.0E5", "1.5E5", "2.0E5"}));
}

TEST_F(TicLabels, MaxDigitsZeroForcesTheExponentFormForFractions) {
    tic_max_label_digits = 0;  // the exponent-notation switch of an axis
    // The factor is 10^{0}, so the numbers in front still show the true values.
    EXPECT_EQ(run(0, 20, 5, -2), (Labels{"0", "0.2x10^{0}", "0.4x10^{0}", "0.6x10^{0}", "0.8x10^{0}", "1.0x10^{0}"}));
}

TEST_F(TicLabels, CountIsLimitedTo33AndWrittenBack) {
    TicLabelBuffer buffer{};
    int64_t count = 40;
    tic_format_label_run(0, 1, count, 0, 0, 0, 0, buffer);
    EXPECT_EQ(count, 33);
    // With 33 steps the last label has index 33, which makes 34 labels in all.
    EXPECT_STREQ(buffer.label[33], "33");
    count = -3;
    // A negative count is raised to 0 and still gives one label, that of the first value.
    tic_format_label_run(7, 1, count, 0, 0, 0, 0, buffer);
    EXPECT_EQ(count, 0);
    EXPECT_STREQ(buffer.label[0], "7");
}

TEST_F(TicLabels, LongLabelsAreReplaced) {
    // A limit this high keeps the value out of the exponent form, so its 21 characters are written
    // out and exceed the room for a label.
    tic_max_label_digits = 30;
    const Labels got = run(100000000000001LL, 1, 1, 6);  // 15 digits and 6 zeros
    EXPECT_EQ(got[0], "lbl too long");
}

TEST_F(TicLabels, Mantissa) {
    char out[32];
    tic_format_mantissa(1, 6, out, sizeof out, 1);
    // In the rich form a leading 1 is dropped, while the E form keeps it, as "E6" alone would not
    // be a number.
    EXPECT_STREQ(out, "10^{6}");
    tic_format_mantissa(5, -3, out, sizeof out, 1);
    EXPECT_STREQ(out, "5x10^{-3}");
    tic_format_mantissa(2, 3, out, sizeof out, 0);
    EXPECT_STREQ(out, "2000");
    tic_format_mantissa(5, -2, out, sizeof out, 0);
    EXPECT_STREQ(out, "0.05");
    tic_rich_labels = 0;
    tic_format_mantissa(1, 6, out, sizeof out, 1);
    EXPECT_STREQ(out, "1E6");
}

TEST_F(TicLabels, LogExponentForm) {
    EXPECT_FALSE(tic_log_exponent_form(5, 1, 0));  // 1 .. 1e5: 5 < 5 is false
    EXPECT_TRUE(tic_log_exponent_form(6, 1, 0));   // 1 .. 1e6
    // The last argument forces the exponent form even for a single decade.
    EXPECT_TRUE(tic_log_exponent_form(1, 1, 1));
    EXPECT_TRUE(tic_log_exponent_form(2, -5, 0));  // 1e-6: 4 < 5
    EXPECT_FALSE(tic_log_exponent_form(2, -4, 0));
}

TEST_F(TicLabels, LogDecadesAndSlots) {
    int list[16];
    // n is the number of decades. The step between labels grows with it: 1 for 3, 2 for 6, 3 for
    // 12 and 5 for 20. For a single decade the list runs one past the end, to 2.
    struct C {
        int n;
        std::vector<int> want;
    } cases[] = {{3, {0, 1, 2, 3}}, {12, {0, 3, 6, 9, 12}}, {6, {0, 2, 4, 6}}, {1, {0, 1, 2}}, {20, {0, 5, 10, 15, 20}}};
    for (const C& c : cases) {
        const int k = tic_log_label_decades(c.n, list, 16);
        EXPECT_EQ(std::vector<int>(list, list + k), c.want) << "n " << c.n;
    }
    EXPECT_EQ(tic_log_label_decades(12, list, 2), 2);  // never more than the room given
    auto slots = [](int n) {
        // One flag for each of the nine slots in a decade: all are set for 3 decades, every second
        // one for 12, and only the first for 18.
        int f[9];
        tic_log_minor_slots(n, f);
        return std::vector<int>(f, f + 9);
    };
    EXPECT_EQ(slots(3), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(slots(12), (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(slots(18), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    tic_log_first_minor = 1;  // "logtic_even"
    // The first slot stays set, while the others of the alternating pattern move by one.
    EXPECT_EQ(slots(12), (std::vector<int>{1, 1, 0, 1, 0, 1, 0, 1, 0}));
}

}  // namespace
