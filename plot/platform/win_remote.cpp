// The remote-control socket: accepting same-uid peers, reading request frames, handing them
// to the program where it fetches messages, and writing answers and notifications without
// ever waiting on a peer for long.
#include "plot/platform/win_remote.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "plot/platform/win_internal.h"

namespace {

// Lets another process send requests over a Unix socket and get answers. Qt socket notifiers drive
// the reading: on_readable collects bytes and take_frames moves one complete request into
// pending(). The message loop calls win_remote_deliver, which runs the handler and sends the
// result through flush; answered then lets the connection's next frame in. The busy flag keeps
// each connection to one request at a time. Sending, parsing or running a handler may close a
// connection, so code looks it up again by id before using it further.
constexpr int kNotifyLimitMs = 1000;  // longest a notification may hold the program up

struct Conn {
    int id = 0;
    int fd = -1;
    std::string in;        // bytes read and not yet taken as a frame
    std::string out;       // answer bytes the peer has not taken yet
    bool busy = false;     // a request was taken: nothing more is read until it is answered
    std::unique_ptr<QSocketNotifier> readable, writable;
};

struct Pending {
    int peer;
    WinRemoteRequest request;
};

int g_listen_fd = -1;
std::unique_ptr<QSocketNotifier> g_listen_notifier;
std::string g_path;
WinRemoteHandler g_handler = nullptr;
void (*g_log)(const char*) = nullptr;
// Allocated once and not deleted, so notifiers left in it are not destroyed during static
// destruction, when the Qt application may be gone.
std::map<int, std::unique_ptr<Conn>>& conns() {
    static auto* m = new std::map<int, std::unique_ptr<Conn>>();
    return *m;
}
std::deque<Pending>& pending() {
    static auto* q = new std::deque<Pending>();
    return *q;
}
// Ids count up and are not reused the way descriptors are, so an old id cannot reach a newer
// connection.
int g_next_id = 1;

// The format may use %d alone, for at most two values; longer text is cut to fit the buffer.
void log_line(const char* format, int a, int b = 0) {
    char line[160];
    std::snprintf(line, sizeof line, format, a, b);
    if (g_log) g_log(line);
}

Conn* conn(int id) {
    auto it = conns().find(id);
    return it == conns().end() ? nullptr : it->second.get();
}

// The entry leaves the map first, then the notifiers go, and only then is the descriptor closed,
// so that none watches a closed one. Requests still waiting from this peer are dropped. Any Conn
// pointer the caller holds is dead afterwards.
void close_conn(int id) {
    auto it = conns().find(id);
    if (it == conns().end()) return;
    std::unique_ptr<Conn> c = std::move(it->second);
    conns().erase(it);
    c->readable.reset();
    c->writable.reset();
    close(c->fd);
    std::erase_if(pending(), [id](const Pending& p) { return p.peer == id; });
}

void take_frames(Conn* c);

// Sends what is waiting in `out`; false when the connection failed (and was closed).
bool flush(Conn* c) {
    while (!c->out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE
        // could end the program.
        const ssize_t n = send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c->out.erase(0, size_t(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The peer's buffer is full, so on_writable sends the rest later. The result is still
            // true, so callers must check whether `out` is empty.
            c->writable->setEnabled(true);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        log_line("remote: connection %d closed: the peer takes no answers\n", c->id);
        close_conn(c->id);
        return false;
    }
    // A socket is writable nearly all the time, so the notifier would fire without end if left on
    // with nothing to send.
    c->writable->setEnabled(false);
    return true;
}

// After the answer went out, the next frame of the connection may be taken.
void answered(Conn* c) {
    // The next frame waits until the whole answer has left. The busy test covers a flush that
    // finished the rest of a notification with no request open.
    if (!c->out.empty() || !c->busy) return;
    c->busy = false;
    const int id = c->id;
    take_frames(c);
    // A malformed next frame closes the connection, and a complete one makes it busy again;
    // reading resumes in neither case.
    if ((c = conn(id)) && !c->busy) c->readable->setEnabled(true);
}

void on_writable(int id) {
    Conn* c = conn(id);
    if (c && flush(c)) answered(c);
}

void take_frames(Conn* c) {
    if (c->busy || c->in.empty()) return;
    WinRemoteRequest r;
    size_t used = 0;
    const WinRemoteParse p = win_remote_parse_frame(reinterpret_cast<const uint8_t*>(c->in.data()), c->in.size(), &r, &used);
    if (p == WinRemoteParse::bad) {
        log_line("remote: malformed request from connection %d refused\n", c->id);
        close_conn(c->id);
        return;
    }
    if (p == WinRemoteParse::incomplete) return;
    // Bytes after the frame stay for later: with 50 bytes read and a frame of 30, 20 wait until
    // answered comes back here.
    c->in.erase(0, used);
    c->busy = true;
    // With reading off, further requests wait in the socket's buffer, which in time holds back a
    // peer that sends too fast.
    c->readable->setEnabled(false);
    pending().push_back(Pending{c->id, std::move(r)});
}

void on_readable(int id) {
    Conn* c = conn(id);
    if (!c || c->busy) return;
    char buf[4096];
    for (;;) {
        const ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c->in.append(buf, size_t(n));
            take_frames(c);
            // take_frames may have closed the connection, so the pointer is fetched again.
            if (!(c = conn(id)) || c->busy) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        close_conn(id);  // the peer went away (or the connection failed)
        return;
    }
}

void on_accept() {
    // One activation can stand for several waiting peers, so this accepts until the call fails,
    // normally because none is left.
    for (;;) {
        const int fd = accept4(g_listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        struct ucred cred {};
        socklen_t len = sizeof cred;
        // The kernel supplies these credentials, not the peer; a different user id, or a failed
        // query, ends the connection before anything is read.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
            log_line("remote: a peer of uid %d refused\n", int(cred.uid));
            close(fd);
            continue;
        }
        auto c = std::make_unique<Conn>();
        c->id = g_next_id++;
        c->fd = fd;
        const int id = c->id;
        c->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        // The id is captured and not the pointer, so a call for a connection already closed finds
        // nothing.
        QObject::connect(c->readable.get(), &QSocketNotifier::activated, [id] { on_readable(id); });
        c->writable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // A new notifier starts enabled; this one stays off until flush has bytes it could not
        // send.
        c->writable->setEnabled(false);
        QObject::connect(c->writable.get(), &QSocketNotifier::activated, [id] { on_writable(id); });
        conns()[id] = std::move(c);
    }
}

// Lowest byte first whatever the machine's own order: 0x0102 in two bytes is stored as 02 01.
void put_le(char* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

}  // namespace

bool win_remote_private_folder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    // lstat does not follow links, so a symbolic link under this name is refused, even one that
    // leads to a proper folder.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    // An existing folder with any group or other rights, such as 0755, is narrowed to 0700.
    if (st.st_mode & 077) return chmod(path.c_str(), 0700) == 0;
    return true;
}

bool win_remote_listen(const std::string& path, WinRemoteHandler handler, std::string* error) {
    winx::ensure_app();
    // An earlier listener is shut down first, with its connections, so a failure below leaves
    // nothing listening. `error` must not be null, since the failure paths write to it.
    win_remote_stop();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The test leaves room for the closing NUL: on Linux the field has 108 bytes, so 107
    // characters fit.
    if (path.size() >= sizeof addr.sun_path) {
        *error = "the socket's path is too long";
        return false;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = "a file that is not a socket has its name";
            return false;
        }
        // A socket file left from an earlier run would make bind fail.
        unlink(path.c_str());
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    const mode_t old_mask = umask(0177);  // the socket is born 0600: no moment with wider rights
    const int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // The mask belongs to the whole process, so it is put back right after bind.
    umask(old_mask);
    if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
        *error = std::strerror(errno);
        close(fd);
        // The name is removed only if bind made it here.
        if (bound == 0) unlink(path.c_str());
        return false;
    }
    g_listen_fd = fd;
    g_path = path;
    g_handler = handler;
    g_listen_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(g_listen_notifier.get(), &QSocketNotifier::activated, [] { on_accept(); });
    return true;
}

void win_remote_stop() {
    while (!conns().empty()) close_conn(conns().begin()->first);
    pending().clear();
    // The notifier goes before its descriptor is closed, as in close_conn.
    g_listen_notifier.reset();
    if (g_listen_fd >= 0) close(g_listen_fd);
    g_listen_fd = -1;
    if (!g_path.empty()) unlink(g_path.c_str());
    g_path.clear();
    g_handler = nullptr;
}

bool win_remote_listening() { return g_listen_fd >= 0; }

void win_remote_set_log(void (*log)(const char*)) { g_log = log; }

void win_remote_deliver() {
    while (!pending().empty()) {
        Pending p = std::move(pending().front());
        // The request leaves the queue before the handler runs, so a handler that fetches messages
        // and gets back here does not run it twice.
        pending().pop_front();
        if (!conn(p.peer)) continue;
        const int64_t result = g_handler ? g_handler(p.request, p.peer) : 0;
        Conn* c = conn(p.peer);
        if (!c) continue;  // the peer left while its request ran
        char answer[8];
        put_le(answer, uint64_t(result), 8);
        // The answer is the bare 64-bit result: 258 goes out as 02 01 and six zero bytes.
        c->out.append(answer, sizeof answer);
        if (flush(c)) answered(c);
    }
}

bool win_remote_has_pending() { return !pending().empty(); }

bool win_remote_peer_open(int peer) { return conn(peer) != nullptr; }

bool win_remote_notify(int peer, uint16_t code, uint16_t id, int64_t value) {
    Conn* c = conn(peer);
    if (!c) return false;
    char frame[WIN_REMOTE_NOTIFY_SIZE] = {'Q', 'M', 'N', 'T'};
    // After the four-byte tag come the code at 4, the id at 6 and the value at 8, all
    // little-endian.
    put_le(frame + 4, code, 2);
    put_le(frame + 6, id, 2);
    put_le(frame + 8, uint64_t(value), 8);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // An answer still waiting goes first: the stream keeps its order.
        if (!c->out.empty() && !flush(c)) return false;
        if (c->out.empty()) {
            const ssize_t n = send(c->fd, frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n == ssize_t(sizeof frame)) return true;
            if (n > 0) {  // the rest follows as the peer reads
                // Part of the frame is out, so the rest must precede any later answer; queued in
                // `out`, it does.
                c->out.append(frame + n, sizeof frame - size_t(n));
                flush(c);
                return true;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                close_conn(peer);
                return false;
            }
        }
        const int left = kNotifyLimitMs - int(clock.elapsed());
        // The limit covers all rounds together. Giving up leaves the connection open, and no byte
        // of this frame has been sent.
        if (left <= 0) return false;
        pollfd pf{c->fd, POLLOUT, 0};
        poll(&pf, 1, left);
    }
}

// Waits for toolkit events for about `ms` at most, in real time whatever clock is set, and may
// return sooner. Requests read meanwhile are just queued until win_remote_deliver runs.
void win_wait_for_events(int ms) {
    winx::ensure_app();
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
