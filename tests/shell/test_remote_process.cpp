// Remote control of the built Qmw32 over its real socket: the client program qmw32-remote and
// raw frames from the test. A remote-controlled hidden run stays until told to quit.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "plot/platform/win_remote.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ClientRun {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
};

// Each test calls start() first, which sets child and socket_path. It then talks to the run
// through ask(), client() or connect_raw(), and ends with finish(), which collects the exit
// status. The base class supplies the folders root and temp as well as the child's pid.
class RemoteProcess : public ::testing::Test, protected test_support::ProgramRun {
protected:
    // Set by start() from the pid of the child. ask() and connect_raw() both read it, so neither
    // can be used before start().
    std::string socket_path;

    void SetUp() override { ASSERT_TRUE(make("qmw-remote")); }
    void TearDown() override { clean(); }

    // Starts a hidden remote-controlled run (with the debug log) and waits for its socket.
    void start(std::vector<std::string> words, const std::string& runtime_dir = "") {
        // The two options go in front of the caller's words, so a call with one data file runs as:
        // Qmw32 -noshow -api d.dat.
        words.insert(words.begin(), {"-noshow", "-api"});
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            child_output(false);
            child_environment(true);
            setenv("DBG", "1", 1);
            if (!runtime_dir.empty()) setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            // The forked child leaves with _exit, so the test program's exit handlers and buffered
            // output do not run a second time. Status 120 means the folder could not be entered,
            // 127 that the program could not be executed.
            if (chdir(root.c_str()) != 0) _exit(120);
            std::vector<char*> argv{const_cast<char*>("Qmw32")};
            for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
            argv.push_back(nullptr);
            execv(QMW_QMW32, argv.data());
            _exit(127);
        }
        // execv keeps the pid, so the fork result names the socket. With pid 4242 the path is
        // temp/4242.sock, or runtime_dir/qmw32/4242.sock when a runtime folder is given.
        socket_path = (runtime_dir.empty() ? temp : runtime_dir + "/qmw32") + "/" + std::to_string(child) + ".sock";
        // 3000 turns of 10 ms allow about 30 s for the socket to appear.
        for (int i = 0; i < 3000 && !fs::exists(socket_path); ++i) std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(fs::exists(socket_path)) << read(root + "/stderr.txt");
        EXPECT_EQ(fs::status(socket_path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    // Waits for the program to end (a guard against a hang: at most 60 s, then it is killed).
    int finish() { return wait_child(); }
    // Runs qmw32-remote with the words (optionally through a prefix such as setpriv).
    ClientRun client(const std::vector<std::string>& words, const std::vector<std::string>& prefix = {},
                     const std::string& runtime_dir = "") {
        // One file serves every client run and is truncated each time. It is read only after
        // waitpid, when the client has finished writing.
        const std::string out = root + "/client.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, 1);
            // Both streams share one open file, so a test that compares the output with an exact
            // answer also fails if the client prints an error message.
            dup2(fd, 2);
            child_environment(true);
            if (!runtime_dir.empty()) setenv("XDG_RUNTIME_DIR", runtime_dir.c_str(), 1);
            std::vector<std::string> all = prefix;
            all.push_back(QMW_REMOTE);
            all.insert(all.end(), words.begin(), words.end());
            std::vector<char*> argv;
            for (std::string& w : all) argv.push_back(w.data());
            argv.push_back(nullptr);
            // The prefix, if there is one, becomes the program and the client its argument. execvp
            // searches PATH, which a bare name such as setpriv needs.
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        // A client killed by signal 9 gives 137, which cannot be mistaken for the small statuses
        // the tests expect.
        return ClientRun{WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st), read(out)};
    }
    // Runs a new client process for each command and returns what it printed, newline included. An
    // empty arg is left out altogether, so the client gets only the socket path and the command
    // number.
    std::string ask(int command, const std::string& arg = "") {
        std::vector<std::string> w{socket_path, std::to_string(command)};
        if (!arg.empty()) w.push_back(arg);
        const ClientRun r = client(w);
        EXPECT_EQ(r.status, 0) << r.out;
        return r.out;
    }
    // A raw connection; reads time out after 20 s so a fault cannot hang the test.
    int connect_raw() {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", socket_path.c_str());
        // The socket's name appears at bind, a moment before the program listens on it.
        int rc = -1;
        // Only a refused connection is tried again, for up to 500 turns of 10 ms, about 5 s. Any
        // other error ends the loop at once and fails the check below.
        for (int i = 0; i < 500 && (rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a)) != 0 && errno == ECONNREFUSED; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(rc, 0);
        timeval tv{20, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }
    // Bytes the program sends before it closes the connection (or the time-out).
    static std::string read_until_closed(int fd) {
        std::string got;
        char buf[64];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
        return got;
    }
    std::string log() { return read(temp + "/qmw32-debug2.log"); }
};

TEST_F(RemoteProcess, ReadyOnceStartedAndALoadWithoutANameReadsTheRunFile) {
    // The run= file ends with Exit: reading it ends the run.
    const std::string run_file = write("run.qm", "5 5\n6 7\n/fx\n");
    start({"-run=" + run_file, write("d.dat", "1 1\n2 4\n")});
    EXPECT_EQ(ask(70), "1\n");
    EXPECT_EQ(ask(72), "0\n");  // a command that does nothing
    EXPECT_EQ(ask(80), "1\n");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(log().find("read " ), std::string::npos);
}

TEST_F(RemoteProcess, TheSocketLivesInAPrivateRuntimeFolderWhereStaleOnesAreRemoved) {
    const std::string runtime = root + "/run";
    mkdir(runtime.c_str(), 0755);
    mkdir((runtime + "/qmw32").c_str(), 0755);  // made private again by the program
    // A socket left by a program that has ended.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    // The child must be reaped: until then its pid still belongs to a zombie process and would not
    // count as gone.
    waitpid(gone, nullptr, 0);
    const std::string stale = runtime + "/qmw32/" + std::to_string(gone) + ".sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", stale.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Closing the descriptor leaves the socket file on disk, which is just what a program that
    // ended abruptly leaves behind.
    close(fd);
    start({}, runtime);
    EXPECT_EQ(fs::status(runtime + "/qmw32").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(stale));
    // The client finds the program by its pid.
    const ClientRun r = client({std::to_string(child), "70"}, {}, runtime);
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(RemoteProcess, TheHighWordSwapAnswersTheOldWordAndReadsAnswerFloatBits) {
    start({write("d.dat", "1 1\n2 4\n3 9\n")});
    EXPECT_EQ(ask(85, "5"), "0\n");
    // Each call stores the new word and answers the previous one: 5 answered 0, so 7 now answers
    // 5.
    EXPECT_EQ(ask(85, "7"), "5\n");
    EXPECT_EQ(ask(76, "2.5"), "0\n");
    const long long bits = std::atoll(ask(74).c_str());
    float spacing;
    // The answer is the float's bit pattern printed as an integer. Cutting it to 32 bits gives the
    // same pattern whether it was printed signed or unsigned.
    const uint32_t b = uint32_t(bits);
    std::memcpy(&spacing, &b, sizeof spacing);
    EXPECT_GT(spacing, 0.0f);
    // For a spacing of 1.0 the bits are 0x3F800000, and the high word would be 0x3F80, printed as
    // 16256.
    EXPECT_EQ(ask(85, "0"), std::to_string(b >> 16) + "\n");  // 74 left its high word there
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(RemoteProcess, UpdatesOfOneCurveAndLoadsThatCannotBeDoneAreAnswered) {
    start({write("d.dat", "1 1\n2 4\n5 25\n")});
    const std::string more = write("more.dat", "3 9\n4 16\n");
    EXPECT_EQ(ask(83, "1"), "0\n");
    EXPECT_EQ(ask(82, more), "1\n");
    EXPECT_EQ(ask(78, "1"), "0\n");
    EXPECT_EQ(ask(84, more), "1\n");
    EXPECT_EQ(ask(82, root + "/missing.dat"), "-1\n");
    // Choosing curve 7 is answered with 0 although the graph lacks it. The error appears only at
    // the load that follows, as -2, while an unreadable file gives -1.
    EXPECT_EQ(ask(83, "7"), "0\n");
    EXPECT_EQ(ask(84, more), "-2\n");
    EXPECT_EQ(ask(70), "1\n");  // still running and ready
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(log().find("the current graph has no curve 7"), std::string::npos) << log();
    EXPECT_NE(log().find("missing.dat: the file could not be read"), std::string::npos) << log();
}

TEST_F(RemoteProcess, DeletesOnlyRegularFiles) {
    start({});
    const std::string plain = write("gone.txt", "x\n");
    fs::create_directory(root + "/folder");
    fs::create_symlink(plain, root + "/link");
    // The answer is 1 whether or not anything was deleted, so the test has to look at the disk to
    // tell the cases apart.
    EXPECT_EQ(ask(71, root + "/folder"), "1\n");
    EXPECT_EQ(ask(71, root + "/link"), "1\n");
    EXPECT_TRUE(fs::exists(root + "/folder"));
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(root + "/link"));
    EXPECT_EQ(ask(71, plain), "1\n");
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(RemoteProcess, APeerOfAnotherUidIsClosedWithoutAnAnswer) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the client under another uid (nobody)";
    // The socket has mode 0600 and belongs to root here, so without dac_override another uid would
    // already fail at connect.
    start({});
    // The client keeps the right to pass the private folder, so only the peer check stops it.
    const ClientRun other = client({socket_path, "70"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                                   "--inh-caps=+dac_override", "--ambient-caps=+dac_override"});
    EXPECT_EQ(other.status, 3) << other.out;
    EXPECT_NE(other.out.find("closed without an answer"), std::string::npos) << other.out;
    EXPECT_NE(log().find("a peer of uid 65534 refused"), std::string::npos);
    EXPECT_EQ(ask(70), "1\n");
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(RemoteProcess, MalformedFramesAreRefusedAndTheProgramKeepsRunning) {
    start({});
    std::string long_name = win_remote_make_frame(80, 0, std::string(4097, 'a'));
    // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
    // end after the first letter.
    std::string with_nul = win_remote_make_frame(80, 0, std::string("a\0b", 3));
    std::string reserved = win_remote_make_frame(70, 0, "");
    reserved[6] = 1;
    std::string huge_length = win_remote_make_frame(70, 0, "");
    huge_length[19] = char(0xFF);
    // Each case spoils one property of a frame. Commands 69 and 91 are the nearest numbers outside
    // the accepted range, and the 4097-byte name is one byte over the limit.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short frame", win_remote_make_frame(70, 0, "").substr(0, 11)},
        {"wrong magic", "QMXX" + win_remote_make_frame(70, 0, "").substr(4)},
        {"name over 4096 bytes", long_name},
        {"oversized length", huge_length},
        {"NUL inside the name", with_nul},
        {"reserved word set", reserved},
        {"command below the range", win_remote_make_frame(69, 0, "")},
        {"command above the range", win_remote_make_frame(91, 0, "")},
    };
    for (const auto& c : cases) {
        const int fd = connect_raw();
        // The program may close before it has taken the whole frame. Without MSG_NOSIGNAL the
        // resulting SIGPIPE would end the test program.
        send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        // Ending the sending side tells the program that no more bytes will come, so the 11-byte
        // frame is seen as cut short. The receiving side stays open for a possible answer.
        shutdown(fd, SHUT_WR);
        EXPECT_EQ(read_until_closed(fd), "") << c.what;
        close(fd);
    }
    // A good frame in two pieces is answered.
    const int fd = connect_raw();
    const std::string good = win_remote_make_frame(70, 0, "");
    // Seven bytes end inside the header, after the magic. The pause makes it likely that the
    // program reads this piece alone and has to keep it until the rest arrives.
    send(fd, good.data(), 7, MSG_NOSIGNAL);
    std::this_thread::sleep_for(50ms);
    send(fd, good.data() + 7, good.size() - 7, MSG_NOSIGNAL);
    char answer[8] = {};
    EXPECT_EQ(recv(fd, answer, 8, MSG_WAITALL), 8);
    EXPECT_EQ(answer[0], 1);
    close(fd);
    EXPECT_EQ(ask(70), "1\n");
    EXPECT_EQ(ask(81), "0\n");
    EXPECT_EQ(finish(), 0);
}

TEST_F(RemoteProcess, APeerThatStopsReadingCannotHoldUpTheExit) {
    start({});
    const int peer = connect_raw();
    // The two commands register this connection for notifications. Both answers are read, so the
    // registration is complete before the flood begins.
    for (const auto& [command, value] : {std::pair{86, 1}, std::pair{87, 5}}) {
        const std::string f = win_remote_make_frame(uint16_t(command), value, "");
        send(peer, f.data(), f.size(), MSG_NOSIGNAL);
        char answer[8];
        ASSERT_EQ(recv(peer, answer, 8, MSG_WAITALL), 8);
    }
    // Requests without reading the answers, until neither side takes more.
    const std::string ready = win_remote_make_frame(70, 0, "");
    int refused = 0;
    // refused counts failures in a row and goes back to 0 on success, so the loop ends after about
    // 200 ms without progress. If a million requests are all taken, refused stays below 20 and the
    // assertion after the loop fails.
    for (int sent = 0; sent < 1000000 && refused < 20;) {
        // MSG_DONTWAIT is essential: a blocking send would hang here once the buffers are full.
        if (send(peer, ready.data(), ready.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == ssize_t(ready.size())) {
            ++sent;
            refused = 0;
        } else {
            ++refused;
            std::this_thread::sleep_for(10ms);
        }
    }
    ASSERT_EQ(refused, 20);
    EXPECT_EQ(ask(81), "0\n");  // another connection is still served
    EXPECT_EQ(finish(), 0);
    EXPECT_NE(log().find("notification 99 dropped"), std::string::npos) << log();
    // The peer is closed only after the program has ended, so its hang-up cannot be what lets the
    // exit go through.
    close(peer);
}

TEST_F(RemoteProcess, NotificationsReachTheRegisteredConnection) {
    start({});
    const int peer = connect_raw();
    // 0x1234 has two different bytes, so a swapped byte order in the notification would show.
    for (const auto& [command, value] : {std::pair{86, 1}, std::pair{87, 0x1234}}) {
        const std::string f = win_remote_make_frame(uint16_t(command), value, "");
        send(peer, f.data(), f.size(), MSG_NOSIGNAL);
        char answer[8];
        ASSERT_EQ(recv(peer, answer, 8, MSG_WAITALL), 8);
    }
    EXPECT_EQ(ask(81), "0\n");
    // Reading until the close collects everything sent, so the size check proves that exactly one
    // notification arrived and nothing after it.
    const std::string got = read_until_closed(peer);
    ASSERT_EQ(got.size(), WIN_REMOTE_NOTIFY_SIZE);
    EXPECT_EQ(got.substr(0, 4), "QMNT");
    EXPECT_EQ(uint8_t(got[4]) | (uint8_t(got[5]) << 8), 99);
    // The low byte comes first: 0x34 | (0x12 << 8) is 0x1234. The casts to uint8_t keep a byte
    // above 0x7F from being sign-extended.
    EXPECT_EQ(uint8_t(got[6]) | (uint8_t(got[7]) << 8), 0x1234);
    close(peer);
    EXPECT_EQ(finish(), 0);
    EXPECT_FALSE(fs::exists(socket_path));
}

}  // namespace
