// The end of a session on Linux: SIGTERM and SIGHUP are caught through a self-pipe that the
// toolkit's event loop watches, and arrive at the chosen window as WM_ENDSESSION (ending), so
// the program shuts down from its own message loop and never inside a signal handler.
#include "plot/platform/win_internal.h"
#include "plot/platform/win_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {

int g_pipe[2] = {-1, -1};
HWND g_target = nullptr;
QSocketNotifier* g_notifier = nullptr;

void on_signal(int) {
    const int saved = errno;
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(g_pipe[1], &c, 1);
    errno = saved;
}

void on_pipe_readable() {
    char buf[64];
    while (read(g_pipe[0], buf, sizeof buf) > 0) {
    }
    if (g_target && IsWindow(g_target)) PostMessage(g_target, WM_ENDSESSION, TRUE, 0);
}

void set_handlers(bool catch_them) {
    struct sigaction sa {};
    sa.sa_handler = catch_them ? on_signal : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
}

}  // namespace

void win_watch_session_end(HWND target) {
    winx::ensure_app();
    if (!target) {
        set_handlers(false);
        g_target = nullptr;
        return;
    }
    if (g_pipe[0] < 0) {
        if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_pipe[0] = g_pipe[1] = -1;
            return;
        }
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] { on_pipe_readable(); });
    }
    g_target = target;
    set_handlers(true);
}
