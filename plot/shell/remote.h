// Remote control: another program of the same user drives a remote-controlled run through
// the commands 70-90 (ready query, loads, range shifts, reads, notification targets, quit)
// arriving on the program's socket; notifications go back to the connection that asked.
#pragma once
#include <cstdint>
#include <string>

#include "plot/platform/win_types.h"

extern uint8_t remote_state;          // 0 start-up; 1 ready; 2 + mode: a load asked before ready
extern uint8_t remote_running;        // remote loads and range shifts in progress (no boxes)
extern uint8_t remote_mode;           // load mode of the request being run: 0, 1 (82), 2 (84)
extern int32_t remote_curve;          // curve number for modes 1 and 2 (83); 0 none
extern uint8_t remote_fast_redraw;    // 78
extern uint16_t remote_high_word;     // the 85 swap; the high word of 74's answer
extern int32_t remote_notify_window;  // connection notifications go to (86); 0 none
extern uint16_t remote_notify_id;     // command id of notifications (87); 0 none
extern uint8_t remote_label_count;    // kept by the axis drawing, read by 75
extern uint8_t remote_restoring;      // raised during a mode-2 load: no undo records
extern LRESULT remote_result;         // the answer of the last remote command

// Runs remote command id (70-90) with its argument: a value, or for 71, 80, 82 and 84 a
// global-memory handle holding the file name (0 for the run= file; the caller frees it).
// app_command calls it for every id of 70-90; only requests from the socket are run, any
// other call answers 0. Returns the answer (also in remote_result).
LRESULT remote_command(int id, LPARAM lp);
// Sends notification `code` with `value` to the registered connection.
void app_api_notify(int code, int32_t value);

// The socket of a remote-controlled run: made at start-up, closed at exit.
bool remote_start();
void remote_stop();
// End of start-up: a load asked before ready runs now; the program is ready from here on.
void remote_startup_done();
// The socket's path in this run ("" when not listening).
const std::string& remote_socket_path();

void remote_reset();  // tests
