// The page printed by a hidden run of the built program: a command file reads a data file, sets
// the ranges and titles and writes the page as PDF, PostScript or EPS. The file is complete,
// ghostscript renders it as one page on white paper with the curve in colour, and an older file
// of that name is only ever seen whole: it is replaced by the complete new one, never written
// over in place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/test_util.h"
#include "tests/print/raster.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using print_test::gs_raster;
using print_test::Raster;
using test_util::read_file;

struct OutputCase {
    const char* name;
    const char* file;
    const char* magic;  // how the file begins
};

class HiddenRunPrint : public ::testing::TestWithParam<OutputCase>, protected test_support::ProgramRun {
protected:
    void SetUp() override { ASSERT_TRUE(make("qmw-hidden-print")); }
    void TearDown() override { clean(); }
    // Starts Qmw32 -noshow with the files; standard error goes to root/stderr.txt.
    pid_t start(const std::vector<std::string>& files) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        child_output(true);
        child_environment(false);
        if (chdir(root.c_str()) != 0) _exit(120);
        std::vector<std::string> words = {"Qmw32", "-noshow"};
        words.insert(words.end(), files.begin(), files.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(QMW_QMW32, argv.data());
        _exit(127);
    }
};

bool complete(const std::string& f, const char* magic) {
    const std::string end = "%%EOF\n";
    return f.rfind(magic, 0) == 0 && f.size() > end.size() && f.compare(f.size() - end.size(), end.size(), end) == 0;
}

TEST_P(HiddenRunPrint, ACommandFileWritesTheWholePageOverTheOldFile) {
    const OutputCase& c = GetParam();
    write("weather.dat", "/td xyy\n0 1 4\n1 3 3\n2 2 5\n3 5 1\n4 4 2\n");
    // A print into a folder that does not exist fails with a message, and the run goes on.
    const std::string cmd = write("page.qm",
                                  "/ac \"weather.dat\"\n"
                                  "/or x  0  4\n"
                                  "/or y  0  6\n"
                                  "/et x \"Day\"\n"
                                  "/fp \"" + root + "/no-such-folder/" + c.file + "\"\n"
                                  "/fp \"" + root + "/" + c.file + "\"\n");
    const std::string target = root + "/" + c.file;
    const std::string old = "old page, not a complete file\n";
    write(c.file, old);

    const pid_t child = start({cmd});
    ASSERT_GT(child, 0);
    // While the program runs, every look at the target finds the old file or the whole new one.
    int status = -1, looks = 0;
    for (int i = 0; i < 60000; ++i) {
        const std::string now = read_file(target);
        EXPECT_TRUE(now == old || complete(now, c.magic)) << "a partial file was seen: " << now.size() << " bytes";
        ++looks;
        int st = 0;
        if (waitpid(child, &st, WNOHANG) == child) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    if (status < 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        FAIL() << "Qmw32 did not end";
    }
    const std::string err = read_file(root + "/stderr.txt");
    EXPECT_EQ(status, 0) << err;
    EXPECT_NE(err.find("Unable to start print job"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(root + "/no-such-folder"));

    const std::string page = read_file(target);
    ASSERT_TRUE(complete(page, c.magic)) << page.substr(0, 64);
    for (const auto& e : fs::directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find(".qm-print"), std::string::npos) << "a temporary file was left";

    // One page on white paper: the page area is no dark or grey box, and both curves are there
    // in their colours (blue and red).
    const Raster r = gs_raster(target, 50);
    ASSERT_FALSE(r.rgb.empty()) << read_file(target + ".gs.log");
    const int all = int(r.rgb.size());
    EXPECT_GT(r.count(0xFFFFFF), all * 85 / 100);
    EXPECT_LT(r.count(0x000000), all / 20);
    EXPECT_LT(r.count(0xC0C0C0), all / 100);
    EXPECT_GT(r.count(0x0000FF), 20);
    EXPECT_GT(r.count(0xFF0000), 20);
}

INSTANTIATE_TEST_SUITE_P(Files, HiddenRunPrint,
                         ::testing::Values(OutputCase{"pdf", "page.pdf", "%PDF-"},
                                           OutputCase{"ps", "page.ps", "%!PS-Adobe-3.0\n"},
                                           OutputCase{"eps", "page.eps", "%!PS-Adobe-3.0 EPSF-3.0\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
