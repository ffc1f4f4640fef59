// The built Qmw32 program as a process: a hidden run ends by itself, a missing file gives a
// message and status 1, SIGTERM ends a shown run with the settings written, and the scratch
// files go at exit while qm.tm2 and qm.wmf stay.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;  // exit status, or 128 + signal
    std::string err;
};

class Qmw32Process : public ::testing::Test, protected test_support::ProgramRun {
protected:
    void SetUp() override { ASSERT_TRUE(make("qmw-proc")); }
    void TearDown() override { clean(); }

    // Starts the program with the words; standard error goes to root/stderr.txt.
    void start(const std::vector<std::string>& words, bool debug = false) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            child_output(true);
            child_environment(false);
            if (debug) setenv("DBG", "1", 1);
            if (chdir(root.c_str()) != 0) _exit(120);
            std::vector<char*> argv;
            static char name[] = "Qmw32";
            argv.push_back(name);
            for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
            argv.push_back(nullptr);
            execv(QMW_QMW32, argv.data());
            _exit(127);
        }
    }
    // Waits for the program to end (at most 60 s, then it is killed).
    Result finish() {
        Result r;
        r.status = wait_child();
        r.err = read(root + "/stderr.txt");
        return r;
    }
    Result run(const std::vector<std::string>& words) {
        start(words);
        return finish();
    }
};

TEST_F(Qmw32Process, AHiddenRunEndsByItselfWithStatus0AndRemovesTheScratchFiles) {
    const char* scratch[] = {"qm.fit", "qm.fft", "qm.cal", "qm.prn", "qm.tmp", "qm.tm2", "qm.tbl", "qm.res", "qm.wmf"};
    for (const char* s : scratch) write(std::string("temp/") + s, "old\n");
    const Result r = run({"-noshow", "x.dat"});  // relative: against the launch folder
    EXPECT_EQ(r.status, 1) << r.err;              // x.dat does not exist yet
    write("x.dat", "1 1\n2 4\n3 9\n");
    const Result ok = run({"-noshow", "x.dat"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    for (const char* s : scratch) {
        const bool kept = std::string(s) == "qm.tm2" || std::string(s) == "qm.wmf";
        EXPECT_EQ(fs::exists(temp + "/" + s), kept) << s;
    }
    EXPECT_EQ(fs::file_size(setup + "/qmw32.inn"), 776u);
}

TEST_F(Qmw32Process, ARemoteControlledHiddenRunEndsWithTheExitOfItsCommandFile) {
    // Such a run would wait for its controller; the file's last line ends it.
    const Result r = run({"-noshow", "-api", write("run.qm", "1 1\n2 4\n3 9\n/fx\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(setup + "/qmw32.inn"), 776u);
}

TEST_F(Qmw32Process, AMissingFileGivesAMessageAndStatus1) {
    const Result r = run({"-noshow", root + "/missing.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not open file <" + root + "/missing.dat>"), std::string::npos) << r.err;
}

TEST_F(Qmw32Process, WithDbgSetTheScratchFilesStay) {
    write("temp/qm.fit", "old\n");
    start({"-noshow", write("x.dat", "1 2\n")}, true);
    const Result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(temp + "/qm.fit"));
    EXPECT_NE(read(temp + "/qmw32-debug.log").find("start-up done"), std::string::npos);
}

TEST_F(Qmw32Process, SigtermEndsAShownRunWithTheSettingsWritten) {
    start({write("x.dat", "1 1\n2 4\n3 9\n")}, true);
    // The program is in its loop once the log says so.
    const std::string log = temp + "/qmw32-debug.log";
    bool ready = false;
    for (int i = 0; i < 3000 && !ready; ++i) {
        ready = read(log).find("start-up done") != std::string::npos;
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ready) << read(root + "/stderr.txt");
    EXPECT_FALSE(fs::exists(setup + "/qmw32.inn"));
    kill(child, SIGTERM);
    const Result r = finish();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::file_size(setup + "/qmw32.inn"), 776u);
    EXPECT_NE(read(log).find("WM_ENDSESSION"), std::string::npos);
}

}  // namespace
