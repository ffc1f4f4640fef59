// Request frames of the remote-control socket: parsing and building. No toolkit here, so the
// client program and the fuzz target use it as it is.
#include <cstring>

#include "plot/platform/win_remote.h"

namespace {

constexpr char kMagic[4] = {'Q', 'M', 'R', 'C'};

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void put_le(std::string* out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

WinRemoteParse win_remote_parse_frame(const uint8_t* data, size_t size, WinRemoteRequest* out, size_t* used) {
    // A wrong magic is refused as soon as its first bytes are in.
    for (size_t i = 0; i < size && i < sizeof kMagic; ++i)
        if (data[i] != uint8_t(kMagic[i])) return WinRemoteParse::bad;
    if (size < WIN_REMOTE_HEADER_SIZE) return WinRemoteParse::incomplete;
    const auto command = uint16_t(le(data + 4, 2));
    const auto reserved = uint16_t(le(data + 6, 2));
    const auto value = int64_t(le(data + 8, 8));
    const uint64_t length = le(data + 16, 4);
    if (command < WIN_REMOTE_FIRST_COMMAND || command > WIN_REMOTE_LAST_COMMAND || reserved != 0 ||
        length > WIN_REMOTE_TEXT_MAX)
        return WinRemoteParse::bad;
    if (size - WIN_REMOTE_HEADER_SIZE < length) return WinRemoteParse::incomplete;
    const uint8_t* text = data + WIN_REMOTE_HEADER_SIZE;
    if (length > 0 && std::memchr(text, 0, length)) return WinRemoteParse::bad;
    out->command = command;
    out->value = value;
    out->has_text = length > 0;
    out->text.assign(reinterpret_cast<const char*>(text), length);
    *used = WIN_REMOTE_HEADER_SIZE + length;
    return WinRemoteParse::ok;
}

std::string win_remote_make_frame(uint16_t command, int64_t value, const std::string& text) {
    std::string f(kMagic, sizeof kMagic);
    put_le(&f, command, 2);
    put_le(&f, 0, 2);
    put_le(&f, uint64_t(value), 8);
    put_le(&f, text.size(), 4);
    return f + text;
}
