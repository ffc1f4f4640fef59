// Private to the platform layer: the metafile handle (the finished bits, without any
// placeable header) and the checks shared by the metafile DC and the player.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plot/platform/win_metafile.h"

struct HMETAFILE__ {
    std::vector<uint8_t> bits;
};

namespace gdi {
void metafile_fail(const std::string& why);
bool metafile_valid(HMETAFILE h);
HMETAFILE metafile_make(std::vector<uint8_t> bits);
// Checks a metafile's header and record chain; on success `start` is the offset of the
// METAHEADER (22 with a placeable header, else 0). On failure the reason is set.
bool metafile_check(const uint8_t* data, size_t size, size_t* start);
}  // namespace gdi
