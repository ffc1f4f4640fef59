// Start-up, command line and paths (only what other components use so far).
#pragma once
#include <cstdio>

// The debug log, open while DBG is set.
extern FILE* app_log_file;
