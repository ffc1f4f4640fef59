// A debug log whose writes call back into the test, so a test can look at the program's state
// at the moment a trace line (or a message that the message stand-ins trace) is written.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

#include "plot/shell/startup.h"

class LogHook {
  public:
    // Installs the hook as the debug log; f sees each text as the trace flushes it.
    explicit LogHook(std::function<void(const std::string&)> f) : f_(std::move(f)) {
        cookie_io_functions_t io = {};
        io.write = [](void* self, const char* buf, size_t n) -> ssize_t {
            static_cast<LogHook*>(self)->f_(std::string(buf, n));
            return ssize_t(n);
        };
        saved_ = app_log_file;
        app_log_file = fopencookie(this, "w", io);
    }
    ~LogHook() {
        fclose(app_log_file);
        app_log_file = saved_;
    }
    LogHook(const LogHook&) = delete;
    LogHook& operator=(const LogHook&) = delete;

  private:
    std::function<void(const std::string&)> f_;
    FILE* saved_ = nullptr;
};
