// Pages rendered by ghostscript for pixel checks: a PostScript, EPS or PDF file as RGB pixels.
#pragma once
#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/test_util.h"

namespace print_test {

// The first page of a file at the resolution, without smoothing; pixels are 0xRRGGBB.
struct Raster {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;
    int count(uint32_t colour) const { return int(std::count(rgb.begin(), rgb.end(), colour)); }
};

inline Raster gs_raster(const std::string& file, int dpi) {
    const std::string ppm = file + ".ppm";
    Raster r;
    if (test_util::run({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw", "-dFirstPage=1",
                        "-dLastPage=1", "-r" + std::to_string(dpi), "-dTextAlphaBits=1", "-dGraphicsAlphaBits=1",
                        "-sOutputFile=" + ppm, file},
                       file + ".gs.log") != 0)
        return r;
    const std::string img = test_util::read_file(ppm);
    // "P6\n<w> <h>\n255\n" then RGB triples
    std::istringstream head(img);
    std::string magic, line;
    std::getline(head, magic);
    while (head.peek() == '#') std::getline(head, line);  // ghostscript's comment
    head >> r.w >> r.h;
    const size_t size = size_t(std::max(r.w, 0)) * size_t(std::max(r.h, 0));
    if (magic != "P6" || size == 0 || img.size() < size * 3) return Raster{};
    const size_t start = img.size() - size * 3;
    r.rgb.resize(size);
    for (size_t i = 0; i < size; ++i)
        r.rgb[i] = uint32_t(uint8_t(img[start + 3 * i])) << 16 | uint32_t(uint8_t(img[start + 3 * i + 1])) << 8 |
                   uint8_t(img[start + 3 * i + 2]);
    return r;
}

}  // namespace print_test
