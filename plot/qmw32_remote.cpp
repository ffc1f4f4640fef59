// qmw32-remote: sends one remote command to a running remote-controlled Qmw32 and prints its
// answer; with -wait it then prints the notifications the program sends until it ends.
//
//   qmw32-remote [-wait] <pid|socket> <command> [value|file]
//
// The program is named by its pid (its socket is looked for where the program makes it) or
// by the socket's path. Commands 71, 80, 82 and 84 take a file name (none: the run= file),
// 76 and 77 an offset as a number, the others an integer value.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot/platform/win_remote.h"

namespace {

bool is_socket(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string with_slash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// Where the program puts its socket: $XDG_RUNTIME_DIR/qmw32, else its temp folder (the first
// of the temp variables that is set, else /tmp, or their private subfolder qmw32-<uid>).
std::string find_socket(const std::string& pid) {
    const std::string name = pid + ".sock";
    std::vector<std::string> folders;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) folders.push_back(with_slash(x) + "qmw32/");
    std::string temp = "/tmp";
    for (const char* v : {"QUILMERA_TEMP", "TEMP", "TMP", "TMPDIR"})
        if (const char* t = std::getenv(v); t && *t) {
            temp = t;
            break;
        }
    folders.push_back(with_slash(temp));
    folders.push_back(with_slash(temp) + "qmw32-" + std::to_string(getuid()) + "/");
    for (const std::string& f : folders)
        if (is_socket(f + name)) return f + name;
    return "";
}

bool read_all(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

int64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return int64_t(v);
}

int usage() {
    std::fprintf(stderr, "usage: qmw32-remote [-wait] <pid|socket> <command 70-90> [value|file]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    bool wait = false;
    if (a < argc && std::strcmp(argv[a], "-wait") == 0) wait = true, ++a;
    if (argc - a < 2 || argc - a > 3) return usage();
    const std::string target = argv[a];
    char* end = nullptr;
    const long command = std::strtol(argv[a + 1], &end, 10);
    if (*end || command < WIN_REMOTE_FIRST_COMMAND || command > WIN_REMOTE_LAST_COMMAND) return usage();
    const char* arg = argc - a == 3 ? argv[a + 2] : nullptr;
    int64_t value = 0;
    std::string text;
    if (command == 71 || command == 80 || command == 82 || command == 84) {
        if (arg) text = arg;
        if (text.size() > WIN_REMOTE_TEXT_MAX) {
            std::fprintf(stderr, "qmw32-remote: the file name is longer than %zu bytes\n", WIN_REMOTE_TEXT_MAX);
            return 2;
        }
    } else if (arg && (command == 76 || command == 77)) {
        const float f = std::strtof(arg, &end);
        if (*end) return usage();
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        value = bits;
    } else if (arg) {
        value = std::strtoll(arg, &end, 0);
        if (*end) return usage();
    }
    const std::string path = target.find('/') != std::string::npos ? target : find_socket(target);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "qmw32-remote: no socket for %s\n", target.c_str());
        return 1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "qmw32-remote: cannot connect to %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    const std::string frame = win_remote_make_frame(uint16_t(command), value, text);
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size())) {
        // A program that refuses the peer may close before the request is written.
        if (errno == EPIPE || errno == ECONNRESET)
            std::fprintf(stderr, "qmw32-remote: the connection closed without an answer\n");
        else
            std::fprintf(stderr, "qmw32-remote: the request could not be sent\n");
        return 3;
    }
    uint8_t answer[8];
    if (!read_all(fd, answer, sizeof answer)) {
        std::fprintf(stderr, "qmw32-remote: the connection closed without an answer\n");
        return 3;
    }
    std::printf("%lld\n", static_cast<long long>(le64(answer)));
    std::fflush(stdout);
    while (wait) {
        uint8_t n[WIN_REMOTE_NOTIFY_SIZE];
        if (!read_all(fd, n, sizeof n) || std::memcmp(n, "QMNT", 4) != 0) break;
        std::printf("notify %d %d %lld\n", n[4] | (n[5] << 8), n[6] | (n[7] << 8), static_cast<long long>(le64(n + 8)));
        std::fflush(stdout);
    }
    close(fd);
    return 0;
}
