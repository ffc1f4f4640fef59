// The page as a placeable Windows metafile: the 22-byte header before the metafile bits, whose
// first two records (window origin and extent) are set to the drawn extent; written to a file
// or offered on the clipboard as a picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plot/platform/win_metafile.h"

constexpr int WMF_HEADER_SIZE = 22;
constexpr int WMF_UNITS_PER_INCH = 576;

// The placeable header for a drawn extent (left, top, right, bottom in 1/576 inch).
void wmf_build_header(const int32_t extent[4], uint8_t out[WMF_HEADER_SIZE]);
// XOR of the ten 16-bit words before the checksum.
uint16_t wmf_checksum(const uint8_t header[WMF_HEADER_SIZE]);
// Sets the window origin and extent of the first two records to the extent; false when the
// bits do not begin with those two records.
bool wmf_patch_window(std::vector<uint8_t>& bits, const int32_t extent[4]);
// Header and patched bits of a closed metafile; empty when it has no window records.
std::vector<uint8_t> wmf_placeable_bytes(HMETAFILE metafile, const int32_t extent[4]);
// Writes the placeable file: the bytes go to `temp_path` (made beside `path`), which is
// renamed over `path` when complete. Returns false (with a message) when it could not.
bool wmf_write_placeable(HMETAFILE metafile, const int32_t extent[4], const std::string& temp_path,
                         const std::string& path);
// Offers the picture on the clipboard (the caller has opened and emptied it): the placeable
// bytes and the CF_METAFILEPICT numbers; false when nothing was put there.
bool wmf_to_clipboard(HMETAFILE metafile, const int32_t extent[4]);
// The picture size in hundredths of a millimetre of an extent in 1/576 inch.
int32_t wmf_himetric(int32_t units);
