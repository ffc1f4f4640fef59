// Shutdown in two halves: the first asks about changed graphs and leaves the message loop;
// the final one closes the graphs and windows, writes the settings file and deletes the
// scratch files.
#pragma once
#include <cstdint>

// Bit 0: Exit was chosen inside a command file; the run ends once that file is read.
extern uint8_t app_quit_when_done;

// Returns 1 when shutdown proceeds, 0 when the user cancelled.
int app_shutdown(int interactive);
// What app_main does after the loop; returns the exit status.
int app_after_loop(int quit_value);
