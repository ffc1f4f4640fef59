// Fuzz target for the metafile player: any bytes are either refused by the metafile check or
// played onto a raster, a recording and a metafile DC without a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plot/platform/win_gdi.h"
#include "plot/platform/win_metafile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HMETAFILE h = SetMetaFileBitsEx(UINT(size), data);
    if (!h) return 0;
    std::vector<uint32_t> px(64 * 48, 0xFFFFFF);
    HDC raster = gdi_raster_dc_over(px.data(), 64, 48, 64);
    PlayMetaFile(raster, h);
    DeleteDC(raster);
    HDC rec = gdi_recording_dc_create(96);
    PlayMetaFile(rec, h);
    DeleteDC(rec);
    HDC mf = CreateMetaFile(nullptr);
    PlayMetaFile(mf, h);
    HMETAFILE copy = CloseMetaFile(mf);
    DeleteMetaFile(copy);
    DeleteMetaFile(h);
    return 0;
}
