// Placeable metafile files and clipboard pictures of the page.
#include "plot/render/wmf_out.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "plot/kernel/trace.h"
#include "plot/platform/platform.h"
#include "plot/shell/messages.h"

namespace {

// Turns a closed metafile and its drawn extent into placeable bytes, then delivers them as a file
// or as a clipboard picture. Both routes start in wmf_placeable_bytes, which copies the metafile
// bits, patches the extent into their first two records and puts the checksummed header in front.
// An empty vector is its failure signal, and both callers test for it before handing anything on.
// The clipboard route skips the header again to rebuild a metafile handle from the bits.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Offsets within the metafile bits: the header (18 bytes), then SetWindowOrg (y, x) and
// SetWindowExt (y, x), each a record of 5 words.
constexpr size_t kOrgRecord = 18, kExtRecord = 28;

bool write_all(std::FILE* f, const uint8_t* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

}  // namespace

// Word 10, at byte 20, is the checksum itself and stays out of the sum, so a header gives the same
// result before and after it is filled in.
uint16_t wmf_checksum(const uint8_t h[WMF_HEADER_SIZE]) {
    uint16_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum ^= get16(h + i);
    return sum;
}

void wmf_build_header(const int32_t e[4], uint8_t h[WMF_HEADER_SIZE]) {
    std::fill(h, h + WMF_HEADER_SIZE, uint8_t(0));
    put16(h, WMF_PLACEABLE_KEY & 0xFFFF);
    put16(h + 2, WMF_PLACEABLE_KEY >> 16);
    // The four edges are signed 16-bit fields from byte 6 to 13; a left edge of -1 is stored as FF
    // FF.
    for (int i = 0; i < 4; ++i) put16(h + 6 + 2 * i, uint16_t(int16_t(e[i])));
    put16(h + 14, WMF_UNITS_PER_INCH);
    put16(h + 20, wmf_checksum(h));
}

bool wmf_patch_window(std::vector<uint8_t>& bits, const int32_t e[4]) {
    // The records must be the two placeholders written when the metafile was opened; anything
    // else would get the extent patched into unrelated parameters.
    if (bits.size() < kExtRecord + 10) return false;
    if (get16(bits.data() + kOrgRecord + 4) != META_SETWINDOWORG || get16(bits.data() + kExtRecord + 4) != META_SETWINDOWEXT)
        return false;
    // Metafile parameters are stored last argument first, so y precedes x. The extent 100, 200,
    // 700, 500 gives origin y 200, x 100 and window extent y 300, x 600.
    put16(bits.data() + kOrgRecord + 6, uint16_t(int16_t(e[1])));
    put16(bits.data() + kOrgRecord + 8, uint16_t(int16_t(e[0])));
    put16(bits.data() + kExtRecord + 6, uint16_t(int16_t(e[3] - e[1])));
    put16(bits.data() + kExtRecord + 8, uint16_t(int16_t(e[2] - e[0])));
    return true;
}

std::vector<uint8_t> wmf_placeable_bytes(HMETAFILE mf, const int32_t extent[4]) {
    std::vector<uint8_t> out;
    // With no buffer the call returns only the size needed; a null handle counts as size 0 and
    // ends in an empty result.
    const UINT size = mf ? GetMetaFileBitsEx(mf, 0, nullptr) : 0;
    if (!size) return out;
    std::vector<uint8_t> bits(size);
    GetMetaFileBitsEx(mf, size, bits.data());
    if (!wmf_patch_window(bits, extent)) return out;
    out.resize(WMF_HEADER_SIZE);
    wmf_build_header(extent, out.data());
    out.insert(out.end(), bits.begin(), bits.end());
    return out;
}

bool wmf_write_placeable(HMETAFILE mf, const int32_t extent[4], const std::string& temp, const std::string& path) {
    const std::vector<uint8_t> bytes = wmf_placeable_bytes(mf, extent);
    std::FILE* f = bytes.empty() || temp.empty() ? nullptr : std::fopen(temp.c_str(), "wb");
    bool ok = f != nullptr;
    if (f) {
        // Blocks of 512 bytes, as the file has always been written.
        for (size_t at = 0; ok && at < bytes.size(); at += 512)
            ok = write_all(f, bytes.data() + at, std::min<size_t>(512, bytes.size() - at));
        // fclose stands first so that the file is closed even after a failed write, and so that an
        // error in flushing buffered data also stops the rename.
        ok = (std::fclose(f) == 0) && ok;
    }
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        if (!temp.empty()) unlink(temp.c_str());
        msg_printf("error: could not open file <%s>.", path.c_str());
        return false;
    }
    trace_printf("metafile %s: %zu bytes\n", path.c_str(), bytes.size());
    return true;
}

// An inch is 2540 hundredths of a millimetre, and 2540 / 576 is about 4.409722. The result is
// truncated: 576 units give 2539.
int32_t wmf_himetric(int32_t units) { return int32_t(double(units) * 4.409722); }

bool wmf_to_clipboard(HMETAFILE mf, const int32_t e[4]) {
    const std::vector<uint8_t> bytes = wmf_placeable_bytes(mf, e);
    if (bytes.empty()) return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* pict = block ? static_cast<METAFILEPICT*>(GlobalLock(block)) : nullptr;
    if (!pict) {
        // The clipboard has not taken the block yet, so it must be freed here.
        if (block) GlobalFree(block);
        return false;
    }
    HMETAFILE copy = SetMetaFileBitsEx(UINT(bytes.size() - WMF_HEADER_SIZE), bytes.data() + WMF_HEADER_SIZE);
    pict->mm = MM_ANISOTROPIC;
    pict->xExt = wmf_himetric(e[2] - e[0]);
    pict->yExt = wmf_himetric(e[3] - e[1]);
    pict->hMF = copy;
    GlobalUnlock(block);
    SetClipboardData(CF_METAFILEPICT, block);
    // The desktop gets the placeable bytes and a picture at 96 pixels per inch.
    const int w = std::clamp((e[2] - e[0]) / 6, 1, 4000), h = std::clamp((e[3] - e[1]) / 6, 1, 4000);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0x00FFFFFFu);
    if (HDC dc = gdi_raster_dc_over(pixels.data(), w, h, w)) {
        // Maps the drawn extent onto the whole w x h bitmap, whatever its origin.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, e[0], e[1], nullptr);
        SetWindowExtEx(dc, e[2] - e[0], e[3] - e[1], nullptr);
        SetViewportExtEx(dc, w, h, nullptr);
        PlayMetaFile(dc, copy);
        DeleteDC(dc);
    }
    win_clipboard_set_picture(bytes.data(), bytes.size(), pixels.data(), w, h, w);
    return true;
}
