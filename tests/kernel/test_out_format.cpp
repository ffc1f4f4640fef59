// The formatter's directive table, the line writer and the escaped-line reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "plot/kernel/out_format.h"

namespace {

// The result is held as a std::string because fmt returns the same buffer each time; with plain
// pointers every row would show the text of the last call.
struct FormatCase {
    const char* name;
    std::string got;
    const char* want;
};

// out_vformat is given no size, so each expected text and its terminator must fit in these 512
// bytes.
char buf[512];
const char* fmt(const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    out_vformat(buf, f, ap);
    va_end(ap);
    return buf;
}

// An unknown letter is copied without its percent sign and uses up no argument: in "%u%d" with 7,
// the u is printed and the 7 is left for %d. A blank counts as such a letter, so "% d" gives " d"
// and its 3 is never printed.
TEST(OutFormat, DirectiveTable) {
    const FormatCase cases[] = {
        {"upper F acts as f", fmt("%5.2F", 3.14159), " 3.14"},
        {"doubled percent", fmt("100%%"), "100%"},
        {"unknown letter stands alone", fmt("%q"), "q"},
        {"unknown letter takes no argument", fmt("%u%d", 7), "u7"},
        {"trailing percent is copied", fmt("50%"), "50%"},
        {"upper X prints lower hex", fmt("%X", 255), "ff"},
        {"upper E prints lower e", fmt("%E", 1500.0), "1.500000e+03"},
        {"upper G acts as g", fmt("%G", 0.0001), "0.0001"},
        {"command line padded to 26", fmt("%-26s ;%s\n", "/fo", "open"),
         "/fo                        ;open\n"},
        {"ld is a 32-bit value", fmt("%ld|%lx", int32_t(-5), uint32_t(0xdeadbeef)), "-5|deadbeef"},
        {"char", fmt("[%c]", 'A'), "[A]"},
        {"null text prints nothing", fmt("<%s>", static_cast<const char*>(nullptr)), "<>"},
        {"mixed arguments in order", fmt("%d %s %g %x", 1, "two", 3.5, 4), "1 two 3.5 4"},
        {"plus flag and zero pad", fmt("%+05d", 42), "+0042"},
        {"blank is no flag here", fmt("% d", 3), " d"},
        {"width past the 12th character dropped", fmt("%0000000000005d", 7), "7"},
        {"no arguments in plain text", fmt("plain text"), "plain text"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(OutFormat, SizedFormCutsAndTerminates) {
    // Six bytes hold five characters and the terminator, so "abcdef-12" is cut to "abcde".
    char small[6];
    out_format_n(small, sizeof small, "%s-%d", "abcdef", 12);
    EXPECT_STREQ(small, "abcde");
    out_format_n(small, sizeof small, "%d", 1);
    EXPECT_STREQ(small, "1");
}

TEST(OutFormat, LineWritesToFile) {
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(out_line(f, "%-5s;%d\n", "ab", 3));
    // A stream that was written must be repositioned before it is read.
    rewind(f);
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ab   ;3\n");
    fclose(f);
    EXPECT_FALSE(out_line(nullptr, "x"));
}

// Reads every line of the given bytes with the given switches.
std::vector<std::string> read_lines(const std::string& bytes, int escapes, int keep_empty,
                                    int max_len = 100) {
    FILE* f = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), f);
    rewind(f);
    std::vector<std::string> lines;
    // One byte more than max_len leaves room for the terminator.
    std::vector<char> line(size_t(max_len) + 1);
    for (;;) {
        int n = sz_fgets_escaped(f, line.data(), escapes, keep_empty, max_len);
        // A length of 0 alone may be a kept empty line, so the end of the file is tested too. A
        // last line without a newline has a length above 0 and is still collected.
        if (n == 0 && feof(f)) break;
        lines.emplace_back(line.data(), size_t(n));
    }
    fclose(f);
    return lines;
}

TEST(EscapedLines, EscapeCodes) {
    // The C++ literal doubles each backslash, so the file holds one before each code. An unknown
    // code loses its backslash and keeps its letter, as z shows.
    auto lines = read_lines("\\\\\\n\\\"\\'\\`\\.\\:\\^\\c\\z\n", 1, 0);
    ASSERT_EQ(lines.size(), 1u);
    const unsigned char want[] = {92, 10, 34, 130, 133, 134, 137, 136, 135, 'z'};
    ASSERT_EQ(lines[0].size(), sizeof want);
    // Compared as unsigned bytes, because codes such as 130 would be negative where char is
    // signed.
    for (size_t i = 0; i < sizeof want; ++i)
        EXPECT_EQ(static_cast<unsigned char>(lines[0][i]), want[i]) << "code " << i;
}

TEST(EscapedLines, EscapesOffKeepsBackslashes) {
    EXPECT_EQ(read_lines("a\\cb\n", 0, 0), std::vector<std::string>{"a\\cb"});
}

TEST(EscapedLines, EmptyLinesSkippedUnlessKept) {
    EXPECT_EQ(read_lines("a\n\nb\n", 1, 0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read_lines("a\n\nb\n", 1, 1), (std::vector<std::string>{"a", "", "b"}));
}

TEST(EscapedLines, LongLineIsCutAndItsRestDropped) {
    // With a limit of 4, "efgh" must not come back as a line of its own; the next read starts at
    // "xy".
    EXPECT_EQ(read_lines("abcdefgh\nxy\n", 1, 0, 4), (std::vector<std::string>{"abcd", "xy"}));
}

TEST(EscapedLines, ByteFFIsOrdinaryAndCrLfAccepted) {
    // Byte FF held in a signed char equals EOF, so a reader that narrowed too early would stop
    // here. The literal is split because b is a hex digit and would join the escape.
    auto lines = read_lines("a\xff" "b\r\nc\r\n", 1, 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a\xff" "b");
    EXPECT_EQ(lines[1], "c");
}

TEST(EscapedLines, LastLineWithoutNewline) {
    EXPECT_EQ(read_lines("a\nlast", 1, 0), (std::vector<std::string>{"a", "last"}));
}

}  // namespace
