// The metafile kind of DC: records the drawing calls as Windows metafile records, with GDI's
// object table (each object created on first selection into the lowest free slot, deleted
// when the program deletes it) and a METAHEADER that gives the record count, the largest
// record and the table size. Also the metafile handles that hold the finished bits.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "plot/platform/gdi_internal.h"
#include "plot/platform/gdi_metafile_internal.h"

using namespace gdi;

namespace gdi {

std::string& metafile_error_text() {
    static std::string s;
    return s;
}

void metafile_fail(const std::string& why) { metafile_error_text() = why; }

std::vector<HMETAFILE>& metafile_handles() {
    static auto* v = new std::vector<HMETAFILE>();
    return *v;
}

bool metafile_valid(HMETAFILE h) {
    return h && std::find(metafile_handles().begin(), metafile_handles().end(), h) != metafile_handles().end();
}

HMETAFILE metafile_make(std::vector<uint8_t> bits) {
    auto* h = new HMETAFILE__();
    h->bits = std::move(bits);
    metafile_handles().push_back(h);
    return h;
}

namespace {

int16_t clamp16(long v) { return int16_t(std::clamp<long>(v, -32768, 32767)); }

class MetafileDC final : public HDC__ {
public:
    MetafileDC(const char* path, int ppi) : HDC__(DcKind::Metafile), path_(path ? path : "") {
        logpx_x = logpx_y = ppi;
        dc_init_state(this);
    }

    int caps(int index) const override {
        const ScreenCaps& c = screen_caps();
        switch (index) {
        case TECHNOLOGY: return DT_METAFILE;
        case LOGPIXELSX: return logpx_x;
        case LOGPIXELSY: return logpx_y;
        case HORZRES: return c.w;
        case VERTRES: return c.h;
        case HORZSIZE: return c.wmm;
        case VERTSIZE: return c.hmm;
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case NUMCOLORS: return -1;
        case RASTERCAPS: return 0;
        default: return 0;
        }
    }

    // ---- records
    void record(WORD func, const std::vector<int>& params) {
        DWORD size = DWORD(3 + params.size());
        words_.push_back(WORD(size & 0xFFFF));
        words_.push_back(WORD(size >> 16));
        words_.push_back(func);
        for (int p : params) words_.push_back(WORD(p & 0xFFFF));
        max_record_ = std::max(max_record_, size);
    }

    void note_state(WORD func, const std::vector<int>& p) override {
        std::vector<int> q = p;
        // coordinates are 16-bit in the file
        for (int& v : q) v = (func == META_SETBKCOLOR || func == META_SETTEXTCOLOR) ? v : clamp16(v);
        // explicit positions are written for text, so files never rely on the current position
        if (func == META_SETTEXTALIGN) q[0] &= ~int(TA_UPDATECP);
        record(func, q);
    }

    int lowest_free_slot() {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (!slots_[i]) return int(i);
        slots_.push_back(nullptr);
        return int(slots_.size() - 1);
    }

    // The object's slot, creating it in the file first when it is not in the table.
    int ensure(HGDIOBJ h, Kind k) {
        auto it = table_.find(h);
        if (it != table_.end()) return it->second;
        std::vector<int> p;
        WORD func;
        if (k == Kind::Pen) {
            const LOGPEN& lp = as_pen(h)->lp;
            func = META_CREATEPENINDIRECT;
            p = {int(lp.lopnStyle), clamp16(lp.lopnWidth.x), 0, int(lp.lopnColor & 0xFFFF), int(lp.lopnColor >> 16)};
        } else if (k == Kind::Brush) {
            const LOGBRUSH& lb = as_brush(h)->lb;
            func = META_CREATEBRUSHINDIRECT;
            p = {int(lb.lbStyle), int(lb.lbColor & 0xFFFF), int(lb.lbColor >> 16), int(lb.lbHatch & 0xFFFF)};
        } else if (k == Kind::Font) {
            const LOGFONT& lf = as_font(h)->lf;
            func = META_CREATEFONTINDIRECT;
            p = {clamp16(lf.lfHeight), clamp16(lf.lfWidth), clamp16(lf.lfEscapement), clamp16(lf.lfOrientation),
                 clamp16(lf.lfWeight), lf.lfItalic | (lf.lfUnderline << 8), lf.lfStrikeOut | (lf.lfCharSet << 8),
                 lf.lfOutPrecision | (lf.lfClipPrecision << 8), lf.lfQuality | (lf.lfPitchAndFamily << 8)};
            char face[LF_FACESIZE] = {};
            std::memcpy(face, lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE - 1));
            for (int i = 0; i < LF_FACESIZE; i += 2) p.push_back(uint8_t(face[i]) | (uint8_t(face[i + 1]) << 8));
        } else {
            return -1;
        }
        int slot = lowest_free_slot();
        record(func, p);
        slots_[size_t(slot)] = h;
        table_[h] = slot;
        return slot;
    }

    void note_select(HGDIOBJ h, Kind k) override {
        int slot = ensure(h, k);
        if (slot >= 0) record(META_SELECTOBJECT, {slot});
    }

    void note_delete(HGDIOBJ h) override {
        auto it = table_.find(h);
        if (it == table_.end()) return;
        record(META_DELETEOBJECT, {it->second});
        slots_[size_t(it->second)] = nullptr;
        table_.erase(it);
    }

    // A region written as a temporary object: created, used by `use(slot)`, deleted.
    template <class F>
    void with_region(const Region& g, F&& use) {
        std::vector<int> p = region_words(g);
        int slot = lowest_free_slot();
        record(META_CREATEREGION, p);
        slots_[size_t(slot)] = reinterpret_cast<HGDIOBJ>(this);  // occupied for the moment
        use(slot);
        record(META_DELETEOBJECT, {slot});
        slots_[size_t(slot)] = nullptr;
    }

    static std::vector<int> region_words(const Region& g) {
        RECT box = g.box();
        std::vector<int> scans;
        int count = 0, max_scan = 0;
        for (const Band& b : g.bands) {
            int n = int(b.xs.size());
            scans.push_back(n);
            scans.push_back(clamp16(b.y0));
            scans.push_back(clamp16(b.y1));
            for (int x : b.xs) scans.push_back(clamp16(x));
            scans.push_back(n);
            ++count;
            max_scan = std::max(max_scan, n / 2);
        }
        int bytes = 22 + int(scans.size()) * 2;
        std::vector<int> p = {0, 6, 0, 0, clamp16(bytes), count, max_scan,
                              clamp16(box.left), clamp16(box.top), clamp16(box.right), clamp16(box.bottom)};
        p.insert(p.end(), scans.begin(), scans.end());
        return p;
    }

    void note_select_clip(const Region* r) override {
        // no clip: a region covering every 16-bit coordinate
        Region all = Region::rect(-32768, -32768, 32767, 32767);
        with_region(r ? *r : all, [&](int slot) { record(META_SELECTCLIPREGION, {slot}); });
    }

    std::vector<int> pts_words(const POINT* pts, int n) {
        std::vector<int> p = {n};
        for (int i = 0; i < n; ++i) {
            p.push_back(clamp16(pts[i].x));
            p.push_back(clamp16(pts[i].y));
        }
        return p;
    }

    // ---- primitives
    void line_to(int x, int y) override { record(META_LINETO, {clamp16(y), clamp16(x)}); }
    void polyline(const POINT* pts, int n) override { record(META_POLYLINE, pts_words(pts, n)); }
    void polygon(const POINT* pts, int n) override { record(META_POLYGON, pts_words(pts, n)); }
    void rectangle(int l, int t, int r, int b) override {
        record(META_RECTANGLE, {clamp16(b), clamp16(r), clamp16(t), clamp16(l)});
    }
    void ellipse(int l, int t, int r, int b) override {
        record(META_ELLIPSE, {clamp16(b), clamp16(r), clamp16(t), clamp16(l)});
    }
    void arc(int l, int t, int r, int b, int xs, int ys, int xe, int ye) override {
        record(META_ARC, {clamp16(ye), clamp16(xe), clamp16(ys), clamp16(xs), clamp16(b), clamp16(r), clamp16(t),
                          clamp16(l)});
    }
    COLORREF set_pixel(int x, int y, COLORREF c) override {
        record(META_SETPIXEL, {int(c & 0xFFFF), int(c >> 16), clamp16(y), clamp16(x)});
        return c;
    }
    void text_out(int x, int y, const char* s, int n) override {
        n = std::min(n, 32767);
        std::vector<int> p = {n};
        for (int i = 0; i < n; i += 2)
            p.push_back(uint8_t(s[i]) | ((i + 1 < n ? uint8_t(s[i + 1]) : 0) << 8));
        p.push_back(clamp16(y));
        p.push_back(clamp16(x));
        record(META_TEXTOUT, p);
    }
    void patblt(const RECT& r, DWORD rop) {
        record(META_PATBLT, {int(rop & 0xFFFF), int(rop >> 16), clamp16(r.bottom - r.top), clamp16(r.right - r.left),
                             clamp16(r.top), clamp16(r.left)});
    }
    void fill_region(const Region& g, BrushObj* b, bool use_rop) override {
        if (!use_rop) {  // FillRect and FrameRect: the brush as a pattern, one PATBLT per rectangle
            HGDIOBJ cur = st.brush.get();
            int slot = ensure(b, Kind::Brush);
            int back = ensure(cur, Kind::Brush);
            if (b != cur) record(META_SELECTOBJECT, {slot});
            for (const Band& band : g.bands)
                for (size_t i = 0; i + 1 < band.xs.size(); i += 2)
                    patblt(RECT{band.xs[i], band.y0, band.xs[i + 1], band.y1}, PATCOPY);
            if (b != cur) record(META_SELECTOBJECT, {back});
            return;
        }
        if (b) {
            int bslot = ensure(b, Kind::Brush);
            with_region(g, [&](int slot) { record(META_FILLREGION, {slot, bslot}); });
        } else {
            with_region(g, [&](int slot) { record(META_PAINTREGION, {slot}); });
        }
    }
    void invert_region(const Region& g) override {
        if (g.type() == SIMPLEREGION) return patblt(g.box(), DSTINVERT);
        with_region(g, [&](int slot) { record(META_INVERTREGION, {slot}); });
    }
    bool pat_blt(int x, int y, int w, int h, DWORD rop) override {
        patblt(RECT{x, y, x + w, y + h}, rop);
        return true;
    }
    bool bit_blt(int, int, int, int, HDC__*, int, int, DWORD) override { return false; }

    // The finished bits: header, records, end record.
    std::vector<uint8_t> finish(bool disk) {
        record(META_EOF, {});
        std::vector<uint8_t> out;
        auto w16 = [&](unsigned v) {
            out.push_back(uint8_t(v & 0xFF));
            out.push_back(uint8_t((v >> 8) & 0xFF));
        };
        auto w32 = [&](DWORD v) {
            w16(v & 0xFFFF);
            w16(v >> 16);
        };
        w16(disk ? 2 : 1);
        w16(9);
        w16(0x0300);
        w32(DWORD(9 + words_.size()));
        w16(unsigned(slots_.size()));
        w32(max_record_);
        w16(0);
        for (WORD v : words_) w16(v);
        return out;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<WORD> words_;
    DWORD max_record_ = 3;
    std::vector<HGDIOBJ> slots_;
    std::unordered_map<HGDIOBJ, int> table_;
};

}  // namespace
}  // namespace gdi

HDC gdi_metafile_dc_create(const char* path, int logpixels) {
    HDC dc = new MetafileDC(path, logpixels > 0 ? logpixels : screen_caps().ppi);
    dc_register(dc);
    return dc;
}

HDC CreateMetaFile(const char* path) { return gdi_metafile_dc_create(path, 0); }

HMETAFILE CloseMetaFile(HDC hdc) {
    if (!dc_valid(hdc) || hdc->kind != DcKind::Metafile) {
        metafile_fail("not a metafile DC");
        return nullptr;
    }
    auto* m = static_cast<MetafileDC*>(hdc);
    bool disk = !m->path().empty();
    std::vector<uint8_t> bits = m->finish(disk);
    std::string path = m->path();
    DeleteDC(hdc);
    if (disk) {
        FILE* f = std::fopen(path.c_str(), "wb");
        bool ok = f && std::fwrite(bits.data(), 1, bits.size(), f) == bits.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            metafile_fail("cannot write " + path + ": " + std::strerror(errno));
            return nullptr;
        }
    }
    metafile_fail("");
    return metafile_make(std::move(bits));
}

BOOL DeleteMetaFile(HMETAFILE hmf) {
    if (!metafile_valid(hmf)) return FALSE;
    auto& v = metafile_handles();
    v.erase(std::remove(v.begin(), v.end(), hmf), v.end());
    delete hmf;
    return TRUE;
}

UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, void* out) {
    if (!metafile_valid(hmf)) return 0;
    UINT n = UINT(hmf->bits.size());
    if (!out) return n;
    if (size < n) return 0;
    std::memcpy(out, hmf->bits.data(), n);
    return n;
}

HMETAFILE CopyMetaFile(HMETAFILE hmf, const char* path) {
    if (!metafile_valid(hmf)) return nullptr;
    if (path) {
        FILE* f = std::fopen(path, "wb");
        bool ok = f && std::fwrite(hmf->bits.data(), 1, hmf->bits.size(), f) == hmf->bits.size();
        if (f && std::fclose(f) != 0) ok = false;
        if (!ok) {
            metafile_fail(std::string("cannot write ") + path);
            return nullptr;
        }
    }
    return metafile_make(hmf->bits);
}

const char* gdi_metafile_error() { return metafile_error_text().c_str(); }
