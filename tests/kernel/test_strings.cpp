// Text helpers: copies, owned slots, comparisons, trimming, menu texts, markup escapes, lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "tests/support/reset_all.h"

namespace {

// Checks the text helpers on small buffers and on owned slots, which are char pointers whose text
// sz_set_owned allocates, replaces and frees. Several tests change global state: the sz_keep_empty
// switch, the word list, and the allocator's planned failure. The fixture therefore resets the
// program state before and after each test, also when a failed ASSERT leaves the test body early.
// Table tests copy the input into a writable buffer, because the helpers edit in place.
class Strings : public ::testing::Test {
  protected:
    void SetUp() override {
        test_reset_all();
    }
    void TearDown() override {
        test_reset_all();
    }
};

TEST_F(Strings, Copies) {
    char buf[16] = "xxxx";
    EXPECT_EQ(sz_copy("abc", buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(sz_copy(nullptr, buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(sz_copy("abc", nullptr), 0);
    EXPECT_EQ(sz_copy_checked(nullptr, buf), 0);
    EXPECT_EQ(sz_copy_text("de", buf), 2);
    const char* src = "abcdef";
    // Returns the source pointer, not the destination. Three characters are copied and a
    // terminator follows, so the buffer needs four bytes.
    EXPECT_EQ(sz_copy_max(src, buf, 3), src);
    EXPECT_STREQ(buf, "abc");
    sz_copy_max(nullptr, buf, 3);
    EXPECT_STREQ(buf, "");
}

TEST_F(Strings, AppendListAndShift) {
    char buf[32] = "ab";
    // The two-character text takes "c" directly; the three-character result then gets a comma and
    // two blanks before "d".
    sz_append_list(buf, "c");
    EXPECT_STREQ(buf, "abc");
    sz_append_list(buf, "d");
    EXPECT_STREQ(buf, "abc,  d");
    strcpy(buf, "xyz");
    // The text moves with its terminator, so the buffer needs 3 + 2 + 1 = 6 bytes here.
    sz_shift_right(buf, 2);
    EXPECT_STREQ(buf + 2, "xyz");
    EXPECT_EQ(memcmp(buf, "xy", 2), 0);  // left as they were
}

TEST_F(Strings, OwnedSlots) {
    char* slot = nullptr;
    sz_set_owned("text", &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot, "text");
    char* same = slot;
    sz_set_owned(slot, &slot);  // the slot's own pointer: nothing changes, nothing is freed
    EXPECT_EQ(slot, same);
    EXPECT_STREQ(slot, "text");
    sz_set_owned("", &slot);
    EXPECT_EQ(slot, nullptr);
    // By default an empty text is stored as a null slot; with this switch it becomes an allocated
    // empty string.
    sz_keep_empty = 1;
    sz_set_owned("", &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_STREQ(slot, "");
    sz_set_owned(nullptr, &slot);  // a null text always leaves the slot null
    EXPECT_EQ(slot, nullptr);
    sz_set_owned("a longer text", &slot);
    sz_set_owned(slot + 2, &slot);  // a text inside the old copy is copied before it goes
    EXPECT_STREQ(slot, "longer text");
    sz_free_owned(&slot);

    char* far = nullptr;
    // The far variant puts its text in an arena that mem_find_arena can find, and the slot is
    // released with the matching far call.
    sz_set_owned_far("far text", &far);
    ASSERT_NE(far, nullptr);
    EXPECT_NE(mem_find_arena(far), nullptr);
    sz_set_owned_far("other", &far);
    EXPECT_STREQ(far, "other");
    sz_free_owned_far(&far);
    EXPECT_EQ(far, nullptr);
}

TEST_F(Strings, FailedAllocationLeavesSlotNull) {
    char* slot = nullptr;
    sz_set_owned("old", &slot);
    // Makes the allocation for "new" fail. The slot must then be null: the old text is given up,
    // and a pointer to it would dangle.
    mem_test_fail_at(1, true);
    sz_set_owned("new", &slot);
    EXPECT_EQ(slot, nullptr);
    mem_test_fail_at(0);
}

TEST_F(Strings, ComparisonsAndMeasures) {
    EXPECT_EQ(sz_equal("a", "a"), 1);
    EXPECT_EQ(sz_equal(nullptr, nullptr), 1);
    // Null equals null but differs from an empty text, although sz_len gives 0 for null and
    // sz_size gives 1, the terminator alone.
    EXPECT_EQ(sz_equal(nullptr, ""), 0);
    EXPECT_EQ(sz_same("a", "b"), 0);
    EXPECT_EQ(sz_starts("", "abc"), 1);
    EXPECT_EQ(sz_starts("ab", "abc"), 1);
    EXPECT_EQ(sz_starts("abcd", "abc"), 0);
    EXPECT_EQ(sz_len(nullptr), 0);
    EXPECT_EQ(sz_size(nullptr), 1);
    EXPECT_EQ(sz_size("abc"), 4);
    EXPECT_EQ(sz_index("abc", 'c'), 2);
    EXPECT_EQ(sz_index("abc", 'z'), -1);
    EXPECT_EQ(sz_index("abc", 0), 3);  // the terminator gives the length
    EXPECT_EQ(sz_count_of_set("a1b22", "0123456789"), 3);
}

TEST_F(Strings, InPlaceEdits) {
    struct Case {
        const char* in;
        void (*edit)(char*);
        const char* want;
    } cases[] = {
        {"  ab  ", sz_trim_right, "  ab"},
        {"  ab  ", sz_trim_left, "ab  "},
        {"\t ab", sz_trim_left, "\t ab"},  // only blanks
        {"    ", sz_trim_right, ""},
        {"&File\tCtrl+F", sz_menu_text_clean, "File"},
        {"A&&B", sz_menu_text_clean, "A&&B"},
        {"\tX", sz_menu_text_clean, "\tX"},
        {"Sa&ve &As", sz_menu_text_clean, "Save &As"},
        {"1.5e3 kg, -2", sz_blank_non_numeric, "1.5e3     -2"},
        {"AbC\xc4z", [](char* t) { sz_lower(t); }, "abc\xc4z"},
        {"aBc\xe4z", sz_upper, "ABC\xe4Z"},
    };
    // Rules the rows pin down: a menu text is cut at a tab unless the tab comes first, loses its
    // first single "&" and keeps "&&". Blanking non-numeric text replaces characters one for one,
    // so "1.5e3 kg, -2" stays 12 long. Case changes leave bytes above 127 alone.
    for (const auto& c : cases) {
        char buf[64];
        strcpy(buf, c.in);
        c.edit(buf);
        EXPECT_STREQ(buf, c.want) << '"' << c.in << '"';
    }
}

TEST_F(Strings, Characters) {
    for (int ch : {int('0'), int('9'), int('.'), int('+'), int('-'), 0}) EXPECT_EQ(sz_is_numeric_char(ch), 1) << ch;
    // The letter 'e' is refused here although sz_blank_non_numeric keeps it in "1.5e3", so that
    // function cannot go by this test alone.
    for (int ch : {int('e'), int('E'), int('a'), int(' ')}) EXPECT_EQ(sz_is_numeric_char(ch), 0) << ch;
    EXPECT_EQ(sz_lower_char('Q'), 'q');
    EXPECT_EQ(sz_upper_char(0xe4), 0xe4);
    EXPECT_EQ(sz_last_char(""), 0);
    EXPECT_EQ(sz_last_char("ab"), 'b');
    char buf[8] = "abc";
    // Returns the length before the edit: "abc" gives 3, and writing 0 over its last character
    // shortens it to "ab".
    EXPECT_EQ(sz_set_last_char(buf, 0), 3);
    EXPECT_STREQ(buf, "ab");
    char empty[4] = "";
    // An empty text has no last character; a write would land in front of the buffer, so nothing
    // is stored.
    EXPECT_EQ(sz_set_last_char(empty, 'x'), 0);
    EXPECT_STREQ(empty, "");
}

TEST_F(Strings, TrimSharedZeros) {
    struct Case {
        const char *a, *b, *want_a, *want_b;
    } cases[] = {
        {"1.00", "2.00", "1", "2"},     {"1.50", "2.00", "1.5", "2.0"},
        {"1.50", "2E3", "1.5", "2E3"},  {".50", ".70", ".50", ".70"},
        {"100.0", "200.0", "100", "200"}, {"1.250", "3", "1.25", "3"},
        {"10", "20", "10", "20"},
    };
    // Zeros after the point go in step: "1.50" and "2.00" lose one each and stop at the 5, giving
    // "1.5" and "2.0". A text without a point, such as "2E3", does not hold the other back, and
    // "10" keeps its zero.
    for (const auto& c : cases) {
        char a[16], b[16];
        strcpy(a, c.a);
        strcpy(b, c.b);
        sz_trim_shared_zeros(a, b);
        EXPECT_STREQ(a, c.want_a) << c.a << " / " << c.b;
        EXPECT_STREQ(b, c.want_b) << c.a << " / " << c.b;
    }
    // One buffer passed as both texts must still stop at the 5.
    char same[16] = "1.500";
    sz_trim_shared_zeros(same, same);
    EXPECT_STREQ(same, "1.5");
}

TEST_F(Strings, EscapeMarkup) {
    char out[64];
    // Underscore and backslash are doubled while "^" and braces pass through, so 9 characters
    // become 11; an output buffer may need twice the input plus the terminator.
    sz_escape_markup("a_b\\c^{2}", out);
    EXPECT_STREQ(out, "a__b\\\\c^{2}");
    sz_escape_markup(nullptr, out);
    EXPECT_STREQ(out, "");
}

TEST_F(Strings, LineN) {
    struct Case {
        int n;
        int ret, start;
        const char* line;
    } cases[] = {{1, 2, 0, "ab"}, {2, 5, 3, "cd"}, {3, 6, 6, ""}, {4, 0, -1, nullptr},
                 {0, 0, -1, nullptr}};
    for (const auto& c : cases) {
        char dst[16] = "?";
        int start = -1;
        EXPECT_EQ(sz_line_n("ab\rcd\r", dst, &start, c.n), c.ret) << "line " << c.n;
        EXPECT_EQ(start, c.start) << "line " << c.n;
        if (c.line) {
            EXPECT_STREQ(dst, c.line) << "line " << c.n;
        }
    }
    int start = -1;
    // The destination may be null when just the offsets are wanted.
    EXPECT_EQ(sz_line_n("x\ry", nullptr, &start, 2), 3);
    EXPECT_EQ(start, 2);
}

TEST_F(Strings, WordListIsFreed) {
    // The list entries are owned slots, so they are filled through sz_set_owned; freeing the list
    // must null them and rewind the position.
    sz_set_owned("one", &sz_word_list[0]);
    sz_set_owned("two", &sz_word_list[1]);
    sz_word_pos = 1;
    sz_free_word_list();
    EXPECT_EQ(sz_word_list[0], nullptr);
    EXPECT_EQ(sz_word_list[1], nullptr);
    EXPECT_EQ(sz_word_pos, 0);
}

}  // namespace
