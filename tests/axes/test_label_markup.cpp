// Label markup: scanner tokens, attribute levels, bracing and the normaliser.
#include "plot/render/label_markup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "tests/support/reset_all.h"

namespace {

// Tests here set markup_disabled and point markup_attr and markup_edit at their own locals, so the
// fixture resets on both sides of each test. A test added here should rely on nothing set by an
// earlier one.
class Markup : public ::testing::Test {
protected:
    void SetUp() override { test_reset_all(); }
    void TearDown() override { test_reset_all(); }

    // The buffer starts zero-filled, so copying the text without its terminator still leaves a
    // valid string. The capacity passed on counts the terminator, which leaves extra bytes for
    // braces: the default 64 holds 32 added pairs.
    static std::string prepared(const std::string& in, int extra = 64) {
        std::vector<char> buf(in.size() + extra + 1, '\0');
        std::memcpy(buf.data(), in.data(), in.size());
        markup_prepare(buf.data(), static_cast<int>(buf.size()));
        return buf.data();
    }
    // The buffer holds just the text and its terminator, and no capacity is passed, so normalising
    // must never make a text longer than its input.
    static std::string normalised(const std::string& in, int keep_empty = 0) {
        std::vector<char> buf(in.begin(), in.end());
        buf.push_back('\0');
        markup_normalise(buf.data(), keep_empty);
        return buf.data();
    }
};

struct Case {
    const char* in;
    const char* out;
};

// Each row goes through bracing and normalising together. For x^a^b the single-character arguments
// first gain braces, x^{a}^{b}, and then the two superscripts merge into x^{ab}.
TEST_F(Markup, PrepareTable) {
    const Case cases[] = {
        {"a^2b", "a^{2}b"},
        {"a^^b", "a^^b"},
        {"a__b", "a__b"},
        {"\\Li/a^2", "\\Li/a^2"},
        {"\\Li/a^2\\li/b^3", "\\Li/a^2\\li/b^{3}"},
        {"^\\a", "^{\\a}"},
        {"x_1^2", "x_{1}^{2}"},
        {"\\Bo/x\\Bo/y", "\\Bo/xy"},
        {"\\Bo/\\bo/x", "x"},
        {"\\pt12/a\\pt12/b", "\\pt12/ab"},
        {"\\pt12/\\pt14/a", "\\pt14/a"},
        {"x^{}y", "xy"},
        {"x^{a}^{b}", "x^{ab}"},
        {"x^a^b", "x^{ab}"},
        {"\\Bo/^{x}", "^{\\Bo/x}"},
        {"\\Bo/\\It/^{x}", "^{\\Bo/\\It/x}"},
        {"^{_{x}y}", "_{x}^{y}"},
        {"^{a}_{b}^{c}", "^{ac}_{b}"},
        {"^{a}_{b}^{c}_{d}", "^{ac}_{bd}"},
        {"\\Bo/a\\Bo/^{b}\\bo/c", "\\Bo/a^{b}\\bo/c"},
        {"^{\\pt10/a\\pt10/b}\\pt10/c", "^{\\pt10/ab}\\pt10/c"},
        {"a\\\\^2", "a\\\\^{2}"},  // an escaped backslash escapes nothing
        {"a\\^2", "a\\^2"},
        {"a^", "a^"},
        {"a^}", "a^}"},
        {"a^_b", "a^_{b}"},  // a script character or a switch is no argument without braces
        {"a^\\Bo/b", "a^\\Bo/b"},
        {"plain text", "plain text"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(prepared(c.in), c.out) << "input: " << c.in;
}

TEST_F(Markup, KeepEmptyGroups) {
    EXPECT_EQ(normalised("x^{}y", 1), "x^{}y");
    EXPECT_EQ(normalised("x^{}y", 0), "xy");
    // Dropping the inner empty group leaves the outer one empty, so that has to go as well.
    EXPECT_EQ(normalised("^{_{}}", 0), "");
}

// Checks no particular output, only that a prepared text is a fixed point: preparing it again must
// return it unchanged.
TEST_F(Markup, NormaliserIsIdempotent) {
    const char* inputs[] = {
        "a^2b", "\\Bo/x\\Bo/y\\bo/z\\It/w", "^{_{x}y}z^{a}_{b}^{c}", "\\pt12/\\pt14/a\\pt14/b",
        "\\Bo/\\Ul/^{x\\pt9/}_{\\bo/y}^{z}", "x^{a^{b}}_{c}^{d}\rnext^{\\Li/q}", "^{^{^{x}}}", "a{b}c^{d{e}f}",
        "\\Li/^2\\Bo/\\Bo/", "\\Bo/\\It/\\bo/\\it/x", "_{\\Bo/a}^{\\Bo/b}_{\\bo/c}",
    };
    for (const char* in : inputs) {
        const std::string once = prepared(in);
        EXPECT_EQ(prepared(once), once) << "input: " << in;
    }
}

TEST_F(Markup, PrepareStaysWithinCapacity) {
    // Room for exactly two of the three pairs of braces.
    const std::string in = "^a^b^c";
    // The buffer has 19 bytes but the call is told 11: six characters, four braces and the
    // terminator. The last eight '#' bytes are a guard that must come back untouched.
    std::vector<char> buf(in.size() + 5 + 8, '#');
    std::memcpy(buf.data(), in.c_str(), in.size() + 1);
    markup_prepare(buf.data(), static_cast<int>(in.size()) + 5);
    EXPECT_LE(std::strlen(buf.data()), in.size() + 4);
    for (std::size_t i = in.size() + 5; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << "byte " << i;
}

TEST_F(Markup, ScanTokens) {
    const char* text = "\\Bo/a\\pt12.5b^{\\a}_x\\\\^^\rz";
    struct Expect {
        int pos;
        char kind;
        int style, content, end;
    };
    // For a braced script, end is the index of the closing brace: the '^' at 13 has content 15 and
    // end 17. Without braces it is one past the argument: the '_' at 18 has content 19 and end 20.
    // For a switch, content and end are both the first character after it.
    const Expect ex[] = {
        {0, 'B', 1, 4, 4},    {5, 'p', 4, 12, 12}, {13, '^', 0, 15, 17}, {15, 'g', 0, 16, 16},
        {18, '_', 0, 19, 20}, {20, 'g', 0, 21, 21}, {22, 'c', 0, 23, 24}, {24, '\r', 0, 25, 25},
        {4, 0, 0, 0, 0},
    };
    for (const Expect& e : ex) {
        EXPECT_EQ(markup_scan(text, e.pos, 0), e.kind) << "at " << e.pos;
        // Position 4 is a plain 'a' where no token starts, so there are no token fields to
        // compare.
        if (!e.kind) continue;
        EXPECT_EQ(markup_cur.style, e.style) << "at " << e.pos;
        EXPECT_EQ(markup_cur.content, e.content) << "at " << e.pos;
        EXPECT_EQ(markup_cur.end, e.end) << "at " << e.pos;
    }
    // markup_cur holds only the latest scan, so the size switch is scanned again before its value
    // is read.
    EXPECT_EQ(markup_scan(text, 5, 0), 'p');
    EXPECT_FLOAT_EQ(markup_cur.value, 12.5f);
    // A backslash before the end of the text or a closing brace starts nothing.
    EXPECT_EQ(markup_scan("a\\", 1, 0), 0);
    EXPECT_EQ(markup_scan("^{a\\}", 3, 0), 0);
    markup_disabled = 1;
    EXPECT_EQ(markup_scan(text, 0, 0), 0);
}

TEST_F(Markup, ScanLookahead) {
    const char* text = "^{\\Bo/x}\\It/y";
    // With the last argument 1 the scan also reads ahead: markup_next is the token at the start of
    // the group's content, index 2, and markup_after the one following the closing brace, index 8.
    ASSERT_EQ(markup_scan(text, 0, 1), '^');
    EXPECT_EQ(markup_next.kind, 'B');
    EXPECT_EQ(markup_after.kind, 'I');
    EXPECT_EQ(markup_after.start, 8);
    // A symbol reads no after token.
    ASSERT_EQ(markup_scan("\\a\\Bo/", 0, 1), 'g');
    // The scan before left 'I' here, so the 0 also shows that an old lookahead does not linger.
    EXPECT_EQ(markup_after.kind, 0);
}

TEST_F(Markup, GroupEndCountsNestingAndCopiesAtMost248) {
    // The text begins just inside a group, so the inner pair is skipped and the brace at index 5
    // closes it. An unclosed group ends at the text's length.
    EXPECT_EQ(markup_group_end("a{b}c}d", nullptr), 5);
    EXPECT_EQ(markup_group_end("ab\\}c}", nullptr), 3);  // a backslash before } escapes nothing
    EXPECT_EQ(markup_group_end("unclosed", nullptr), 8);
    std::string longer(300, 'x');
    longer += "}";
    char dest[MARKUP_GROUP_MAX + 1];
    // The result is the true end, 300, even though the copy is cut short; dest needs one byte more
    // than MARKUP_GROUP_MAX for the terminator.
    EXPECT_EQ(markup_group_end(longer.c_str(), dest), 300);
    EXPECT_EQ(std::strlen(dest), static_cast<std::size_t>(MARKUP_GROUP_MAX));
}

TEST_F(Markup, LevelsMarkControlCharacters) {
    const char* text = "a^{b_{c}}\\Bo/\\ad";
    // Four bytes more than the 16 characters, so the test also covers the entries from the
    // terminator on, which must be marked as control.
    std::vector<unsigned char> attr(std::strlen(text) + 4, 0);
    markup_attr = attr.data();
    markup_attr_size = static_cast<int>(attr.size());
    markup_levels(text);
    const int C = MARKUP_CONTROL;
    const std::vector<int> want = {0, C, C, 1, C, C, 2, C, C, C, C, C, C, C, 0, 0, C, C, C, C};
    ASSERT_EQ(want.size(), attr.size());
    for (std::size_t i = 0; i < attr.size(); ++i) EXPECT_EQ(attr[i], want[i]) << "index " << i;
    // When markup is disabled, braces, switches and the tail all get level 0, which overwrites the
    // marks of the first run.
    markup_disabled = 1;
    markup_levels(text);
    for (unsigned char b : attr) EXPECT_EQ(b, 0);
}

// After the literal switch, the script sign and braces are ordinary characters at level 0; only
// the four characters of the switch are control.
TEST_F(Markup, LiteralModeGivesEveryCharacterItsDepth) {
    const char* text = "\\Li/^{x}";
    std::vector<unsigned char> attr(12, 0);
    markup_attr = attr.data();
    markup_attr_size = static_cast<int>(attr.size());
    markup_levels(text);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(attr[i], MARKUP_CONTROL);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(attr[i], 0) << "index " << i;
}

// The editor's marks and per-character arrays follow their characters.
TEST_F(Markup, EditorMarksFollowTheirCharacters) {
    char text[64] = "^{a}_{b}^{c}";
    int caret = 10;  // just before the 'c'
    int sel0 = 6, sel1 = 7;  // the 'b'
    int xs[64];
    // Each value records its original index times ten, so a moved entry shows where it came from:
    // 100 came from index 10.
    for (int i = 0; i < 64; ++i) xs[i] = i * 10;
    MarkupEditLink link{};
    link.marks[0] = &caret;
    link.marks[1] = &sel0;
    link.marks[2] = &sel1;
    link.arrays[0] = {xs, sizeof(int), 64};
    markup_edit = &link;
    markup_normalise(text, 0);
    EXPECT_STREQ(text, "^{ac}_{b}");
    EXPECT_EQ(text[caret], 'c');
    EXPECT_EQ(text[sel0], 'b');
    EXPECT_EQ(sel1, sel0 + 1);
    EXPECT_EQ(xs[caret], 100);  // the x position of the 'c' moved with it
    EXPECT_EQ(xs[sel0], 60);
}

TEST_F(Markup, DeleteSpanMovesMarks) {
    char text[] = "abcdefgh";
    int before = 1, inside = 4, after = 6, at_end = 8;
    MarkupEditLink link{};
    link.marks[0] = &before;
    link.marks[1] = &inside;
    link.marks[2] = &after;
    link.marks[3] = &at_end;
    markup_edit = &link;
    // The ends are given in reverse order and still remove indices 2 to 4. A mark inside the gap
    // falls to 2, and later marks drop by three, including the one on the terminator, from 8 to 5.
    EXPECT_EQ(markup_delete_span(text, 5, 2), 2);
    EXPECT_STREQ(text, "abfgh");
    EXPECT_EQ(before, 1);
    EXPECT_EQ(inside, 2);
    EXPECT_EQ(after, 3);
    EXPECT_EQ(at_end, 5);
}

TEST_F(Markup, StripKindWithinSelection) {
    char text[] = "\\pt9/a\\pt12/b^{c}\\pt14/d";
    // The selection covers 5 up to 18. The switch at 0 lies outside and stays; the one at 17
    // starts inside and is removed whole, although it runs past the end.
    int s0 = 5, s1 = 18;
    MarkupEditLink link{};
    link.marks[0] = &s0;
    link.marks[1] = &s1;
    link.sel_start = &s0;
    link.sel_end = &s1;
    markup_edit = &link;
    markup_strip_kind(text, 'p');
    EXPECT_STREQ(text, "\\pt9/ab^{c}d");
    // Without an edit link there is no selection to limit the call. Stripping a script removes its
    // sign and braces but keeps the content.
    markup_edit = nullptr;
    markup_strip_kind(text, '^');
    EXPECT_STREQ(text, "\\pt9/abcd");
}

}  // namespace

namespace {

// Random texts over the markup alphabet: bracing and normalising never write past the
// buffer (checked by the sanitizer build), and a second run changes nothing.
TEST(MarkupRandom, IdempotentOnRandomTexts) {
    // A plain TEST has no fixture, so it must reset the state itself.
    markup_reset();
    const char* pieces[] = {"^", "_", "{", "}", "\\Bo/", "\\bo/", "\\It/", "\\it/", "\\pt12/", "\\pt9/",
                            "\\Li/", "\\li/", "\\a", "\\\\", "x", "y", "\r", "^^", "{x}"};
    // The fixed seed gives the same texts on every run, so a failure can be reproduced.
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Uses the higher bits because the low bits of such a generator repeat after short cycles.
        return (seed >> 16) & 0x7fff;
    };
    int failures = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string in;
        const int n = static_cast<int>(next() % 12);
        for (int i = 0; i < n; ++i) in += pieces[next() % (sizeof pieces / sizeof pieces[0])];
        // At most 11 pieces are joined, so 40 spare bytes exceed two braces per piece, 22 in all.
        std::vector<char> buf(in.size() + 40, '\0');
        std::memcpy(buf.data(), in.data(), in.size());
        markup_prepare(buf.data(), static_cast<int>(buf.size()));
        const std::string once = buf.data();
        markup_prepare(buf.data(), static_cast<int>(buf.size()));
        // Counts every mismatch but prints only the first nine.
        if (once != buf.data() && ++failures < 10)
            ADD_FAILURE() << "input [" << in << "] once [" << once << "] twice [" << buf.data() << "]";
    }
    EXPECT_EQ(failures, 0);
}

}  // namespace
