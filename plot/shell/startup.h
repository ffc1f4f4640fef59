// Start-up, command line and paths (only what other components use so far).
#pragma once
#include <cstdio>

// The debug log, open while DBG is set.
extern FILE* app_log_file;

// The main window, once created.
#include "plot/platform/win_types.h"
extern HWND app_main_window;
// Set while the program closes down.
extern bool app_closing;
