// The remote-control endpoint: a Unix-domain stream socket in a folder only the user may
// enter, served from the message loop. Only peers of the program's own uid are served (any
// other is closed without an answer). A request is one frame, answered with one 8-byte
// result before the next frame of that connection is read; requests wait until the program
// fetches its messages with GetMessage or WaitMessage (the message loop, modal dialogs and
// menus, the drag loop), never inside the filtered peeks of a long operation.
//
// Request (little-endian): "QMRC", u16 command (70-90), u16 reserved (0), i64 value,
// u32 length, then `length` bytes of text (a file name: at most 4096 bytes, no NUL).
// Answer: i64. Notification: "QMNT", u16 code, u16 id, i64 value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t WIN_REMOTE_HEADER_SIZE = 20;
constexpr size_t WIN_REMOTE_TEXT_MAX = 4096;
constexpr size_t WIN_REMOTE_NOTIFY_SIZE = 16;
constexpr uint16_t WIN_REMOTE_FIRST_COMMAND = 70, WIN_REMOTE_LAST_COMMAND = 90;

struct WinRemoteRequest {
    uint16_t command = 0;
    int64_t value = 0;
    bool has_text = false;  // a text of at least one byte came with the frame
    std::string text;
};

enum class WinRemoteParse { incomplete, ok, bad };

// One frame from the start of `data`: ok with the frame's size in `used`, incomplete when
// more bytes are needed, bad for a wrong magic, reserved word, command, length or a NUL.
WinRemoteParse win_remote_parse_frame(const uint8_t* data, size_t size, WinRemoteRequest* out, size_t* used);
// The bytes of a request frame (the client and tests).
std::string win_remote_make_frame(uint16_t command, int64_t value, const std::string& text);

// Runs one request; `peer` is the connection it came from. Returns the answer.
using WinRemoteHandler = int64_t (*)(const WinRemoteRequest& request, int peer);

// A folder made (when missing) with mode 0700 and checked to be the user's own, not a link.
bool win_remote_private_folder(const std::string& path);
// Listens at `path` (made with mode 0600; a stale socket there is replaced). False with the
// reason in `error` when the socket cannot be made.
bool win_remote_listen(const std::string& path, WinRemoteHandler handler, std::string* error);
// Closes every connection and the socket, and removes the socket file.
void win_remote_stop();
bool win_remote_listening();
// Runs the requests that wait (GetMessage and WaitMessage call it).
void win_remote_deliver();
bool win_remote_has_pending();
// Whether a connection is still open.
bool win_remote_peer_open(int peer);
// Writes a notification frame to a connection without blocking the program for more than
// about one second; false when it was dropped (connection closed, full or failed).
bool win_remote_notify(int peer, uint16_t code, uint16_t id, int64_t value);
// Where the endpoint's own lines go (refused peers, malformed frames, dropped answers).
void win_remote_set_log(void (*log)(const char* line));
// Waits up to `ms` for toolkit or socket events and handles them (tests).
void win_wait_for_events(int ms);
