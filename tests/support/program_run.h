// Runs of the built program in a folder of their own: a fresh private folder under /tmp with the
// setup and temp folders the program is pointed at, the sanitizer's leak suppressions, and the
// child's environment. Tests that start Qmw32 as a process keep one of these.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace test_support {

struct ProgramRun {
    std::string root, setup, temp;
    pid_t child = -1;

    // Makes the folders (0700) and the suppressions file; false when /tmp has no room.
    bool make(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        root = tmpl;
        setup = root + "/setup";
        temp = root + "/temp";
        mkdir(setup.c_str(), 0700);
        mkdir(temp.c_str(), 0700);
        // The sanitizer build reports the toolkit's and fontconfig's process-wide caches.
        write("lsan.supp", "leak:libfontconfig\nleak:libQt6\nleak:libcairo\nleak:libfreetype\nleak:libcups\n");
        return true;
    }
    // Kills a child still running and removes the folder.
    void clean() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            child = -1;
        }
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // In a child: the program's folder variables point into root, nothing else of the caller's
    // (DBG, the temp variables, optionally XDG_RUNTIME_DIR) leaks into the run.
    void child_environment(bool clear_runtime_dir) const {
        for (const char* v : {"QUILMERA_TEMP", "TEMP", "TMP", "TMPDIR", "QUILMERA", "QM", "DBG"}) unsetenv(v);
        if (clear_runtime_dir) unsetenv("XDG_RUNTIME_DIR");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QUILMERA_SETUP", setup.c_str(), 1);
        setenv("QUILMERA_TEMP", temp.c_str(), 1);
        setenv("LSAN_OPTIONS", ("suppressions=" + root + "/lsan.supp").c_str(), 1);
    }
    // In a child: standard error to root/stderr.txt and, when asked, standard output to /dev/null.
    void child_output(bool quiet_stdout) const {
        const int fd = open((root + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        if (quiet_stdout) dup2(open("/dev/null", O_WRONLY), 1);
    }
    // Waits for the child to end (a guard against a hang: at most 60 s, then it is killed);
    // its exit status, or 128 + the signal.
    int wait_child() {
        int st = 0;
        for (int i = 0; i < 6000; ++i) {
            if (waitpid(child, &st, WNOHANG) == child) {
                child = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "Qmw32 did not end";
        return -1;
    }
};

}  // namespace test_support
