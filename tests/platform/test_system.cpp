// Files and system: the private temp folder, scratch files that never follow a link, heap
// blocks behind the handle calls, rounding of MulDiv, and font enumeration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "plot/platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the earlier state back on exit. The flag had
// keeps "was unset" apart from "was set but empty", since both leave old as an empty string.
struct EnvGuard {
    std::string name, old;
    bool had;
    EnvGuard(const char* n, const std::string& v) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // Copied before setenv runs, because changing the variable may invalidate the pointer
        // getenv returned.
        if (had) old = o;
        setenv(n, v.c_str(), 1);
    }
    ~EnvGuard() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

std::string temp_path() {
    char buf[4096];
    // A return of 0 means failure and comes back as an empty string, which is what the tests below
    // compare with.
    DWORD n = GetTempPath(sizeof buf, buf);
    return n ? std::string(buf, n) : "";
}

TEST(System, TempFolderIsPrivateWhenTheChosenOneIsShared) {
    std::string base = std::string(QMW_TEST_OUT) + "/tmpbase";
    fs::create_directories(base + "/shared");
    fs::create_directories(base + "/own");
    // chmod sets the exact mode whatever the umask took away at creation: 01777 is writable by
    // everyone with the sticky bit, 0700 is for the owner alone.
    chmod((base + "/shared").c_str(), 01777);
    chmod((base + "/own").c_str(), 0700);
    {
        EnvGuard g("QUILMERA_TEMP", base + "/shared");
        std::string t = temp_path();
        // A shared base gets a subfolder per user: effective user 1000 would see
        // "shared/qmw32-1000/".
        EXPECT_EQ(t, base + "/shared/qmw32-" + std::to_string(geteuid()) + "/");
        struct stat st;
        ASSERT_EQ(lstat(t.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        // a link planted in place of the private folder is refused
        fs::remove_all(t);
        // The link points at a folder that is itself 0700 and owned by this user, so a check of
        // the target's mode alone would accept it. The trailing slash is cut because the link's
        // own name has none.
        fs::create_directory_symlink(base + "/own", t.substr(0, t.size() - 1));
        EXPECT_EQ(temp_path(), "");
        fs::remove(t.substr(0, t.size() - 1));
    }
    {
        EnvGuard g("QUILMERA_TEMP", base + "/own");
        EXPECT_EQ(temp_path(), base + "/own/");
    }
    {
        EnvGuard g("QUILMERA_TEMP", base + "/missing");
        EXPECT_EQ(temp_path(), "");
    }
}

TEST(System, ScratchFilesNeverFollowALink) {
    std::string dir = std::string(QMW_TEST_OUT) + "/scratch";
    fs::create_directories(dir);
    std::string target = dir + "/victim", link = dir + "/qm.tmp";
    // Removes a link or file left by an earlier run, since create_symlink throws when the name
    // exists. Only the link goes, not its target.
    fs::remove(link);
    { FILE* f = std::fopen(target.c_str(), "w"); std::fputs("keep", f); std::fclose(f); }
    fs::create_symlink(target, link);
    // Mode "w" through the link would empty the victim, which is why its text is read back at the
    // end.
    EXPECT_EQ(sys_open_scratch(link.c_str(), "w"), nullptr);
    fs::remove(link);
    FILE* f = sys_open_scratch(link.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("scratch", f);
    std::fclose(f);
    struct stat st;
    stat(link.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    FILE* t = std::fopen(target.c_str(), "r");
    char buf[8] = {};
    std::fgets(buf, sizeof buf, t);
    std::fclose(t);
    EXPECT_STREQ(buf, "keep");
}

TEST(System, SetupFolderDefaultsUnderTheConfigHome) {
    std::string home = std::string(QMW_TEST_OUT) + "/xdg";
    // Starting from an empty home shows that the call below creates the folder, not an earlier
    // run.
    fs::remove_all(home);
    fs::create_directories(home);
    EnvGuard g("XDG_CONFIG_HOME", home);
    EXPECT_EQ(sys_default_setup_dir(), home + "/qmw32");
    EXPECT_TRUE(fs::is_directory(home + "/qmw32"));
}

TEST(System, GlobalBlocksAndHelpers) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 16u);
    auto* p = static_cast<char*>(GlobalLock(h));
    EXPECT_EQ(std::memcmp(p, "\0\0\0\0\0\0\0\0", 8), 0);
    EXPECT_FALSE(GlobalUnlock(h));  // the last lock is gone
    EXPECT_EQ(GlobalFree(h), nullptr);
    char stray[8];
    EXPECT_EQ(GlobalFree(stray), stray);  // refused, not freed
    EXPECT_EQ(GlobalLock(h), nullptr);  // freed blocks are gone
    // Halves round away from zero: 5*3/2 = 7.5 gives 8 and -7.5 gives -8, while 7/3 gives 2. A
    // zero divisor and a result of 2^32, too large for int, both give -1.
    struct {
        int a, b, c, want;
    } cases[] = {{5, 3, 2, 8}, {-5, 3, 2, -8}, {7, 1, 3, 2}, {1, 1, 0, -1}, {65536, 65536, 1, -1}, {576, 300, 72, 2400}};
    for (auto c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_EQ(GetVersion() & 0x80000000u, 0u);  // answers as NT
    char exe[4096];
    EXPECT_GT(GetModuleFileName(nullptr, exe, sizeof exe), 0u);
    // Ties the test to its program: the executable's path must contain this name.
    EXPECT_NE(std::string(exe).find("test_platform"), std::string::npos);
}

TEST(System, FontEnumerationNamesTheMappedFaces) {
    HDC dc = gdi_recording_dc_create(96);
    std::vector<std::string> faces;
    EnumFontFamilies(dc, nullptr, [](const LOGFONT* lf, const TEXTMETRIC* tm, DWORD, LPARAM data) -> int {
        // The lambda captures nothing so that it converts to a plain callback pointer; the list
        // reaches it through the LPARAM instead.
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(lf->lfFaceName);
        // A nonzero return continues the enumeration, so a face with no height would end it early
        // and leave later names missing.
        return tm->tmHeight > 0;
    }, reinterpret_cast<LPARAM>(&faces));
    for (const char* f : {"Arial", "Symbol", "System", "Modern", "MS Sans Serif"})
        EXPECT_NE(std::find(faces.begin(), faces.end(), f), faces.end()) << f;
    EXPECT_TRUE(gdi_recording_log(dc).empty());  // enumerating draws and selects nothing
    DeleteDC(dc);
}

}  // namespace
