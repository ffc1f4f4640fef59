// Copies and compares of graph records: byte for byte over the fields that a copy carries,
// leaving out the fields through which a record owns memory and viewports or is linked.
#include "plot/kernel/record_copy.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "plot/graph/graph.h"

static_assert(std::is_trivially_copyable_v<GraphRecord> && std::is_standard_layout_v<GraphRecord>,
              "graph records are copied and compared as bytes");

namespace {

struct Span {
    size_t offset, size;
};

#define RECORD_FIELD(field) Span{offsetof(GraphRecord, field), sizeof(GraphRecord::field)}
// The fields a copy never carries, in the record's field order: the viewports the record owns
// (its frame holds all but the icon), its texts, chains and alternate record, and its links
// into the page lists and to its owner. The mirror partners are carried: a mirror link names
// another record without owning it, and it belongs to the axis settings a copy restores.
// The page position and text size are plain values and are carried.
constexpr Span kNotCarried[] = {
    RECORD_FIELD(frame_vp),   RECORD_FIELD(plot_vp),      RECORD_FIELD(title_obj),
    RECORD_FIELD(axis_obj),   RECORD_FIELD(axis_aux_obj), RECORD_FIELD(grid_obj),
    RECORD_FIELD(legend_vp),  RECORD_FIELD(box3d_obj),    RECORD_FIELD(titles),
    RECORD_FIELD(file_name),  RECORD_FIELD(curves),       RECORD_FIELD(notes),
    RECORD_FIELD(lines),      RECORD_FIELD(manual_tics),  RECORD_FIELD(alternate),
    RECORD_FIELD(owner),      RECORD_FIELD(prev),         RECORD_FIELD(next),
    RECORD_FIELD(icon_obj),   RECORD_FIELD(chrome_obj),
};
#undef RECORD_FIELD

constexpr bool in_field_order() {
    size_t end = 0;
    for (const Span& s : kNotCarried) {
        if (s.offset < end) return false;
        end = s.offset + s.size;
    }
    return end <= sizeof(GraphRecord);
}
static_assert(in_field_order(), "list the fields a copy leaves out in the record's order");

// The carried byte ranges: everything between the fields left out, padding included, so that
// a copy compares equal to its source.
struct CarriedSpans {
    std::array<Span, std::size(kNotCarried) + 1> span{};
    size_t count = 0;
};
constexpr CarriedSpans carried_spans() {
    CarriedSpans out;
    size_t at = 0;
    for (const Span& s : kNotCarried) {
        if (s.offset > at) out.span[out.count++] = {at, s.offset - at};
        at = s.offset + s.size;
    }
    if (sizeof(GraphRecord) > at) out.span[out.count++] = {at, sizeof(GraphRecord) - at};
    return out;
}
constexpr CarriedSpans kCarried = carried_spans();

const unsigned char* bytes(const GraphRecord* g) {
    return reinterpret_cast<const unsigned char*>(g);
}

bool carried_bytes_differ(const GraphRecord* a, const GraphRecord* b) {
    for (size_t i = 0; i < kCarried.count; ++i) {
        const Span& s = kCarried.span[i];
        if (std::memcmp(bytes(a) + s.offset, bytes(b) + s.offset, s.size) != 0) return true;
    }
    return false;
}

bool differ(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) != 0; }

}  // namespace

void mem_copy_graph_record(const GraphRecord* src, GraphRecord* dst) {
    if (src == dst) return;
    auto* out = reinterpret_cast<unsigned char*>(dst);
    for (size_t i = 0; i < kCarried.count; ++i) {
        const Span& s = kCarried.span[i];
        std::memcpy(out + s.offset, bytes(src) + s.offset, s.size);
    }
}

int mem_compare_graph_record(const GraphRecord* a, const GraphRecord* b) {
    int bits = carried_bytes_differ(a, b) ? 1 : 0;
    // The x and y axes only: range slots 0-3 are x min, y min, x max, y max.
    if (differ(a->range, b->range, 4 * sizeof a->range[0]) ||
        differ(a->linear, b->linear, 2 * sizeof a->linear[0]) ||
        differ(a->reversed, b->reversed, 2 * sizeof a->reversed[0]))
        bits |= 2;
    return bits;
}
