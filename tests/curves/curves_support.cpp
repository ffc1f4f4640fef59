// Test support of the curve tests: curve records made from rows, and a small PNG writer so
// that a person can look at what the program drew.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "curves_fixture.h"
#include "tests/support/model_env.h"
#include "plot/kernel/strings.h"

namespace curves_test {

CurveRecord* CurvesTest::make_curve(const std::vector<std::vector<float>>& rows, const char* def, int block_size) {
    // The leading :: picks the global helper; an unqualified call would find this member again and
    // recurse without end.
    return ::make_curve(rows, def, block_size);
}

namespace {

uint32_t crc_table[256];
bool crc_ready = false;

// The table is built on the first call. Inverting on entry and exit lets a caller pass an earlier
// result as crc to continue over more bytes.
uint32_t crc32(const unsigned char* data, size_t n, uint32_t crc = 0) {
    if (!crc_ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Works low bit first with the reflected polynomial: entry 128 shifts down to 1 in
            // seven steps, and the eighth makes it 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            crc_table[i] = c;
        }
        crc_ready = true;
    }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, the order that PNG fields and the Adler-32 trailer need.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<unsigned char>(v >> s));
}

// The length counts the data alone, while the CRC covers the four type letters and the data but
// not the length.
void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    put32(out, uint32_t(data.size()));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

}  // namespace

bool write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
    // Raw scanlines: a filter byte 0, then R, G, B per pixel.
    std::vector<unsigned char> raw;
    raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            raw.push_back(static_cast<unsigned char>(p >> 16));
            raw.push_back(static_cast<unsigned char>(p >> 8));
            raw.push_back(static_cast<unsigned char>(p));
        }
    }
    // A zlib stream of stored blocks (at most 65535 bytes each) and its Adler-32.
    std::vector<unsigned char> z = {0x78, 0x01};
    // Reducing both sums at every byte keeps them below 65521, so they pack into one 32-bit word
    // below.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // The test for at == 0 gives empty input one final block. An 800 x 600 image has 600 * 2401 =
    // 1440600 raw bytes: 21 full blocks and a last one of 64365.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement, unlike the big-endian PNG
        // fields.
        z.push_back(static_cast<unsigned char>(n));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n));
        z.push_back(static_cast<unsigned char>(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
        if (last) break;
    }
    put32(z, (b << 16) | a);
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, uint32_t(width));
    put32(ihdr, uint32_t(height));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed even after a short write; its result also
    // reports a failed flush.
    return std::fclose(f) == 0 && ok;
}

std::string test_out_dir() {
    std::filesystem::create_directories(QMW_TEST_OUT);
    return QMW_TEST_OUT;
}

}  // namespace curves_test
