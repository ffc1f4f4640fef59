// Remote control (only what other components use so far).
#pragma once

// Run mode: 0 normal, 1 hidden, 2 remote-controlled.
extern int api_run_mode;
