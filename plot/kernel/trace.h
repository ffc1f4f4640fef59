// Debug trace and the fatal stop for internal faults.
// (Declarations only until the kernel's own trace component is merged.)
#pragma once

void trace_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void trace_abort();
