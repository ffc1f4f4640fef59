// Fuzz target of the remote-control request frames: the bytes are a connection's stream, cut
// into frames as the socket does. Every frame taken must be within the bounds (a known
// command, a name of at most 4096 bytes without NUL) and build back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plot/platform/win_remote.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    while (pos < size) {
        WinRemoteRequest r;
        size_t used = 0;
        const WinRemoteParse p = win_remote_parse_frame(data + pos, size - pos, &r, &used);
        if (p != WinRemoteParse::ok) break;
        const bool bounded = used >= WIN_REMOTE_HEADER_SIZE && used <= size - pos &&
                             r.command >= WIN_REMOTE_FIRST_COMMAND && r.command <= WIN_REMOTE_LAST_COMMAND &&
                             r.text.size() <= WIN_REMOTE_TEXT_MAX && r.text.find('\0') == std::string::npos &&
                             r.has_text == !r.text.empty();
        const std::string again = win_remote_make_frame(r.command, r.value, r.text);
        if (!bounded || again.size() != used || std::memcmp(again.data(), data + pos, used) != 0) std::abort();
        pos += used;
    }
    return 0;
}
