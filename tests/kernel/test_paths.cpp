// Path helpers on POSIX paths: separators, name parts, absolute folders and typed names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "plot/kernel/paths.h"
#include "plot/kernel/rects.h"

namespace {

// Drives the path helpers and two rectangle helpers with fixed inputs and compares exact results.
// The path edits work in place, so the tests copy a literal into a char buffer of PATH_BUF_SIZE,
// run the helper on it and read the same buffer back. Expected absolute folders are built from the
// working directory read at run time. The working directory belongs to the whole process, so the
// test that changes it stores the old one first and goes back at the end.
TEST(Paths, SeparatorsAndParts) {
    struct Case {
        const char* in;
        // One function type serves the table: a lambda without captures converts to it, which lets
        // a row pass the extra argument 1 to path_add_backslash.
        void (*edit)(char*);
        const char* want;
    } cases[] = {
        {"/data", [](char* t) { path_add_backslash(t); }, "/data/"},
        {"/data/", [](char* t) { path_add_backslash(t); }, "/data/"},
        {"", [](char* t) { path_add_backslash(t); }, ""},
        {"/data/*.dat", [](char* t) { path_add_backslash(t, 1); }, "/data/*.dat"},
        {"/data/", path_strip_backslash, "/data"},
        {"/data//", path_strip_backslash, "/data/"},
        {"/dir/sub/file.dat", [](char* t) { path_strip_dir(t); }, "file.dat"},
        {"/file", [](char* t) { path_strip_dir(t); }, "/file"},  // first position: no separator
        {"file", [](char* t) { path_strip_dir(t); }, "file"},
        {"/home/User/Data Files/", [](char* t) { path_absolute_dir(t); }, "/home/User/Data Files/"},
    };
    for (const auto& c : cases) {
        char buf[PATH_BUF_SIZE];
        strcpy(buf, c.in);
        c.edit(buf);
        EXPECT_STREQ(buf, c.want) << '"' << c.in << '"';
    }
    EXPECT_EQ(path_has_wildcard("a?b"), 1);
    EXPECT_EQ(path_has_wildcard("a*"), 1);
    EXPECT_EQ(path_has_wildcard("ab"), 0);
}

TEST(Paths, SplitNameKeepsLongNamesWhole) {
    char path[PATH_BUF_SIZE] = "/home/user/A Rather Long Data File Name.dat";
    char name[PATH_BUF_SIZE];
    // The result is the length of the folder part with its last slash: "/home/user/" has 11
    // characters, and path is cut right after them.
    EXPECT_EQ(path_split_name(path, name), 11);
    EXPECT_STREQ(name, "A Rather Long Data File Name.dat");
    EXPECT_STREQ(path, "/home/user/");
    char bare[PATH_BUF_SIZE] = "file.dat";
    // Without a slash the folder length is 0, yet the path keeps its text instead of being cut to
    // nothing.
    EXPECT_EQ(path_split_name(bare, name), 0);
    EXPECT_STREQ(bare, "file.dat");
}

TEST(Paths, AbsoluteDirUsesTheCurrentDirectoryAndKeepsCase) {
    char cwd[PATH_BUF_SIZE];
    ASSERT_NE(path_getcwd(cwd, sizeof cwd), nullptr);
    std::string base = cwd;
    // In the root folder the working directory already ends in a slash; a second one would spoil
    // the comparisons below.
    if (base.back() != '/') base += '/';
    char buf[PATH_BUF_SIZE] = "";
    path_absolute_dir(buf);
    EXPECT_EQ(std::string(buf), base);
    strcpy(buf, "Sub/Dir");
    path_absolute_dir(buf);
    EXPECT_EQ(std::string(buf), base + "Sub/Dir/");
    // A last part with a wildcard is a file pattern, so it gets the folder in front but no slash
    // behind.
    strcpy(buf, "Sub/*.DAT");
    path_absolute_dir(buf);
    EXPECT_EQ(std::string(buf), base + "Sub/*.DAT");
}

TEST(Paths, AbsoluteDirNeverCutsATooLongPath) {
    // Room for 15 characters and the terminator. "abc/" takes four, so a working directory longer
    // than 11 characters, its slash included, overflows the buffer.
    char buf[16] = "abc";
    path_absolute_dir(buf, sizeof buf);  // the current directory does not fit: unchanged
    EXPECT_STREQ(buf, "abc");
}

TEST(Paths, Resolve) {
    struct Case {
        const char *dir, *name, *want;
    } cases[] = {
        {"/home/u/data/", "file.dat", "/home/u/data/file.dat"},
        {"/home/u/data/*.dat", "File.DAT", "/home/u/data/File.DAT"},
        {"/home/u/data/", "/etc/x", "/etc/x"},
        {"/home/u/data/", "my file", "my file"},  // a blank: taken as typed
        {"/home/u/data/", "..", "/home/u/*.*"},
        {"/home/u/data/", "../other.dat", "/home/u/other.dat"},
        {"/home/u/data/*.dat", "..", "/home/u/*.*"},
        {"/home/u/data/*.dat", "../x/y", "/home/u/x/y"},
        {"", "file.dat", "file.dat"},  // no folder: the name stays relative
    };
    for (const auto& c : cases) {
        char name[PATH_BUF_SIZE], result[PATH_BUF_SIZE];
        strcpy(name, c.name);
        path_resolve(c.dir, name, result);
        EXPECT_STREQ(result, c.want) << c.dir << " + " << c.name;
    }
}

TEST(Paths, ChangeDirectory) {
    char before[PATH_BUF_SIZE];
    ASSERT_NE(path_getcwd(before, sizeof before), nullptr);
    EXPECT_EQ(path_chdir("/"), 0);
    char now[PATH_BUF_SIZE];
    path_getcwd(now, sizeof now);
    EXPECT_STREQ(now, "/");
    EXPECT_EQ(path_chdir("/no/such/folder/here"), -1);
    // Going back also shows that the failed change before it did no harm; later tests in this
    // process start from here.
    EXPECT_EQ(path_chdir(before), 0);
    // Two bytes hold one character and the terminator, so a longer folder fails with null and
    // leaves an empty text.
    char tiny[2];
    EXPECT_EQ(path_getcwd(tiny, sizeof tiny), nullptr);
    EXPECT_STREQ(tiny, "");
}

TEST(Rects, ContainNormalizeUnion) {
    RECT r = {10, 20, 30, 40};
    EXPECT_EQ(rect_contains_point(10, 20, &r), 1);  // edges count
    EXPECT_EQ(rect_contains_point(30, 40, &r), 1);
    EXPECT_EQ(rect_contains_point(31, 40, &r), 0);
    EXPECT_EQ(rect_contains_point(15, 19, &r), 0);
    RECT flipped = {30, 40, 10, 20};
    rect_normalize(&flipped);
    EXPECT_EQ(flipped.left, 10);
    EXPECT_EQ(flipped.top, 20);
    EXPECT_EQ(flipped.right, 30);
    EXPECT_EQ(flipped.bottom, 40);
    // Lower edges take the smaller value and upper edges the larger: left min(10, -5) = -5, top
    // min(20, 25) = 20, right max(30, 20) = 30, bottom max(40, 50) = 50.
    RECT other = {-5, 25, 20, 50}, u;
    rect_union(&r, &other, &u);
    EXPECT_EQ(u.left, -5);
    EXPECT_EQ(u.top, 20);
    EXPECT_EQ(u.right, 30);
    EXPECT_EQ(u.bottom, 50);
    rect_union(&r, &other, &r);  // the result may be one of the inputs
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.bottom, 50);
}

}  // namespace
