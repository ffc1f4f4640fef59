// The program's two heaps: zero-filled local blocks, and the sub-allocator over 16 KB arenas
// in three pool lists, with the shortage state, the local fallback and the 1 KB reserve.
#include "plot/kernel/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "plot/data/reader.h"
#include "plot/data/sheet.h"
#include "plot/kernel/draw.h"
#include "plot/kernel/out_format.h"
#include "plot/kernel/trace.h"
#include "plot/kernel/viewport.h"
#include "plot/shell/mouse.h"
#include "plot/shell/prompts.h"
#include "plot/shell/graph_window.h"
#include "plot/shell/toolbar.h"

namespace {
// The arenas and the allocator's state; mem_reset frees the arenas and assigns a fresh value.
struct MemoryState {
    MemArena* general_list = nullptr;
    MemArena* cells_list = nullptr;
    MemArena* special_list = nullptr;
    BYTE cells_mode = 0;
    int pool_number = 0;
    int special_count = 0;

    int shortage = 0;
    BYTE local_short = 0;
    BYTE fallback_local = 0;
    BYTE warnings_on = 1;
    void* reserve_block = nullptr;
    BYTE pool_depth = 0;
    BYTE ok = 1;
    BYTE closing = 0;
    TrackedArray* tracked_arrays = nullptr;
    long arena_allocs = 0;
    long arena_releases = 0;
    long fail_at = 0;
    bool fail_persistent = false;
    long requests = 0;
} mem_state;
}  // namespace

MemArena*& mem_general_list = mem_state.general_list;
MemArena*& mem_cells_list = mem_state.cells_list;
MemArena*& mem_special_list = mem_state.special_list;
BYTE& mem_cells_mode = mem_state.cells_mode;
int& mem_pool_number = mem_state.pool_number;
int& mem_special_count = mem_state.special_count;

int& mem_shortage = mem_state.shortage;
BYTE& mem_local_short = mem_state.local_short;
BYTE& mem_fallback_local = mem_state.fallback_local;
BYTE& mem_warnings_on = mem_state.warnings_on;
void*& mem_reserve_block = mem_state.reserve_block;
BYTE& mem_pool_depth = mem_state.pool_depth;
BYTE& mem_ok = mem_state.ok;
BYTE& mem_closing = mem_state.closing;
TrackedArray*& mem_tracked_arrays = mem_state.tracked_arrays;
long& mem_arena_allocs = mem_state.arena_allocs;
long& mem_arena_releases = mem_state.arena_releases;

namespace {

// ---- failure injection for tests --------------------------------------------------------
long& g_fail_at = mem_state.fail_at;
bool& g_fail_persistent = mem_state.fail_persistent;
long& g_requests = mem_state.requests;

// Counts one allocation request; true when the test hook says it must fail.
bool request_fails() {
    ++g_requests;
    if (g_fail_at <= 0) return false;
    return g_requests == g_fail_at || (g_fail_persistent && g_requests > g_fail_at);
}

// ---- block words -------------------------------------------------------------------------
// A header is MEM_HEADER bytes; its last 4 bytes are the size word; the data follows.
int32_t& word(BYTE* h) { return *reinterpret_cast<int32_t*>(h + MEM_HEADER - 4); }
BYTE* data_of(BYTE* h) { return h + MEM_HEADER; }
BYTE* header_of(void* data) { return static_cast<BYTE*>(data) - MEM_HEADER; }
BYTE* next_header(BYTE* h) {
    int32_t w = word(h);
    return h + MEM_HEADER + (w < 0 ? -int64_t(w) : int64_t(w));
}
BYTE* end_header(MemArena* a) { return a->base + a->size - MEM_HEADER; }

// Every arena by its base address, so that a block's arena is found without a list walk.
std::map<uintptr_t, MemArena*>& arena_index() {
    static std::map<uintptr_t, MemArena*> index;
    return index;
}

// The free-space index of one pool (a list, and for the special list a pool number): the
// arenas' hints in list order as the leaves of a max-tree, so the first arena whose hint
// exceeds a request is found in a few steps instead of by visiting every full arena first.
// Arenas are appended at the end of their list and so take the next slot; a released arena
// leaves a hole (hint 0), and the slots are packed again when the tree is full.
struct FreeIndex {
    std::vector<int32_t> tree;        // node i has children 2i and 2i+1; leaves cap..2cap-1
    std::vector<MemArena*> slots;     // slot -> arena, null for a hole
    size_t cap = 0, used = 0, live = 0;

    void set(size_t i, int32_t v) {
        i += cap;
        tree[i] = v;
        for (i /= 2; i > 0; i /= 2) tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
    }
    // The first slot whose hint is above n, or -1.
    long first_above(int32_t n) const {
        if (cap == 0 || tree[1] <= n) return -1;
        size_t i = 1;
        while (i < cap) i = tree[2 * i] > n ? 2 * i : 2 * i + 1;
        return long(i - cap);
    }
    // Everything that may fail is allocated before the index changes, so a failure leaves it
    // as it was.
    void rebuild(size_t new_cap) {
        std::vector<MemArena*> keep;
        keep.reserve(live);
        for (size_t i = 0; i < used; ++i)
            if (slots[i]) keep.push_back(slots[i]);
        std::vector<int32_t> new_tree(2 * new_cap, 0);
        std::vector<MemArena*> new_slots(new_cap, nullptr);
        cap = new_cap;
        tree.swap(new_tree);
        slots.swap(new_slots);
        used = 0;
        for (MemArena* a : keep) {
            a->slot = int32_t(used);
            slots[used] = a;
            tree[cap + used] = a->largest;
            ++used;
        }
        for (size_t i = cap - 1; i > 0; --i) tree[i] = std::max(tree[2 * i], tree[2 * i + 1]);
    }
    void append(MemArena* a) {
        if (used == cap) rebuild(std::max<size_t>(16, live * 2 >= cap ? cap * 2 : cap));
        a->slot = int32_t(used);
        slots[used] = a;
        ++used;
        ++live;
        set(size_t(a->slot), a->largest);
    }
    void remove(MemArena* a) {
        slots[size_t(a->slot)] = nullptr;
        set(size_t(a->slot), 0);
        --live;
    }
};

std::map<std::pair<int32_t, int32_t>, FreeIndex>& free_indexes() {
    static std::map<std::pair<int32_t, int32_t>, FreeIndex> m;
    return m;
}
FreeIndex& free_index(int32_t list, int32_t pool) { return free_indexes()[{list, pool}]; }
FreeIndex& free_index_of(const MemArena* a) { return free_index(a->list, a->pool); }

// Sets an arena's hint, keeping the index in step.
void set_hint(MemArena* a, int32_t largest) {
    a->largest = largest;
    free_index_of(a).set(size_t(a->slot), largest);
}

// The last arena of each list, so that a new arena is appended without a walk.
MemArena* g_tails[3] = {nullptr, nullptr, nullptr};

MemArena** list_head(int32_t list) {
    switch (list) {
        case MEM_LIST_CELLS: return &mem_cells_list;
        case MEM_LIST_SPECIAL: return &mem_special_list;
        default: return &mem_general_list;
    }
}

int32_t selected_list() {
    if (mem_cells_mode) return MEM_LIST_CELLS;
    if (mem_pool_number != 0) return MEM_LIST_SPECIAL;
    return MEM_LIST_GENERAL;
}

// Request size rounded up to whole grains; -1 when it is not a sane positive size.
int32_t request_size(int count, int size) {
    int64_t n = count > 1 ? int64_t(count) * size : int64_t(size);
    if (n < 0 || n > INT32_MAX - 4 * MEM_ARENA_SIZE) return -1;
    if (n == 0) n = 1;  // a zero request still takes one grain, never a 0 (end) word
    return int32_t((n + MEM_GRAIN - 1) / MEM_GRAIN * MEM_GRAIN);
}

[[noreturn]] void fatal_free(void* block, BYTE* reached, int32_t found) {
    trace_printf("free: blk %lx not found or free (%lx, %d).\n",
                 uint32_t(uintptr_t(block)), uint32_t(uintptr_t(reached)), found);
    trace_abort();
}

// Releases an arena's memory and record; the caller has unlinked it.
void destroy_arena(MemArena* a) {
    if (mem_reserve_block && mem_find_arena(mem_reserve_block) == a) mem_reserve_block = nullptr;
    arena_index().erase(uintptr_t(a->base));
    free_index_of(a).remove(a);
    if (a->tag == 1) --mem_special_count;
    free(a->base);
    free(a);
}

// Tries the arenas of one list for a block of n bytes (n a multiple of MEM_GRAIN).
void* carve(int32_t list, int32_t n) {
    int32_t pool = list == MEM_LIST_SPECIAL ? mem_pool_number - 1 : -1;
    FreeIndex& index = free_index(list, pool);
    // The arenas of the list in order, skipping those of other pools and those whose hint
    // is not above the request: the index names the next one to try.
    for (long slot; (slot = index.first_above(n)) >= 0;) {
        MemArena* a = index.slots[size_t(slot)];
        int32_t largest_seen = 0;
        BYTE* h = a->roving;
        while (word(h) < n && word(h) != 0) {
            if (word(h) > largest_seen) largest_seen = word(h);
            h = next_header(h);
        }
        if (word(h) == 0) {
            set_hint(a, largest_seen);
            continue;
        }
        ++mem_arena_allocs;
        int32_t remainder = word(h) - n;
        if (remainder >= MEM_SPLIT_MIN) {
            word(h) = -n;
            BYTE* rest = next_header(h);
            word(rest) = remainder - MEM_HEADER;
            a->roving = rest;
        } else {
            word(h) = -word(h);
            a->roving = h;
        }
        return data_of(h);
    }
    return nullptr;
}

void* local_alloc_counted(size_t n) {
    if (request_fails()) return nullptr;
    return calloc(1, n ? n : 1);
}

// Runs f with the pool selectors set to the general list, restoring them afterwards.
template <typename F>
auto with_general_pool(F f) {
    BYTE cells = mem_cells_mode;
    int pool = mem_pool_number;
    mem_cells_mode = 0;
    mem_pool_number = 0;
    auto r = f();
    mem_cells_mode = cells;
    mem_pool_number = pool;
    return r;
}

void report_reserve_set(const char* heap_word) {
    char line[64];
    out_format_n(line, sizeof line, "%s", heap_word);
    msg_lines(2, "reserve memory set.", line);
}

// What the out-of-memory message switches for its own output and gives back afterwards: a
// shortage can strike in the middle of printing, of erasing in background colours or of
// drawing with output off, and that work goes on after the message.
struct OutputStateSave {
    int32_t viewport;  // -1 when none was current
    int device_kind;
    int output;
    uint8_t colour_map[FWE_COLOURS];
};

OutputStateSave switch_to_screen_output() {
    OutputStateSave s{fwe_current(), fwe_device_kind, fwe_output_enabled(), {}};
    memcpy(s.colour_map, fwe_colour_map, sizeof s.colour_map);
    app_reset_screen_output(0);
    fwe_set_output_enabled(1);
    fwe_set_colour_map(-1, -1);
    return s;
}

void restore_output_state(const OutputStateSave& s) {
    memcpy(fwe_colour_map, s.colour_map, sizeof fwe_colour_map);
    fwe_set_output_enabled(s.output);
    fwe_device_kind = s.device_kind;
    // A viewport deleted while the message was up cannot be current again.
    if (s.viewport == -1)
        fwe_cur = nullptr;
    else if (obj_exists(s.viewport))
        fwe_select(s.viewport);
}

// After a shortage step: when no shortage remains, leave the short-of-memory state.
void leave_shortage_if_over() {
    if (mem_shortage != 0 || mem_local_short) return;
    mem_fallback_local = 0;
    mem_ok = 1;
    gwin_refresh_menu_states();
    mouse_restore_cursor();
}

}  // namespace

void mem_copy(const void* src, void* dst, size_t n) {
    if (n) memmove(dst, src, n);
}

void* mem_alloc_zeroed(size_t n) {
    void* p = local_alloc_counted(n);
    if (p) return p;
    if (!mem_local_short && mem_warnings_on) {
        mem_local_short = 1;
        mem_shortage = 2;
        mem_warn_out_of_memory("local ");
    }
    return nullptr;
}

void mem_free(void* block) {
    if (!block) return;
    free(block);
    if (mem_shortage != 0) mem_rearm_reserve();
}

MemArena* mem_find_arena(const void* block) {
    auto& index = arena_index();
    uintptr_t h = uintptr_t(block) - MEM_HEADER;
    auto it = index.upper_bound(h);
    if (it == index.begin()) return nullptr;
    --it;
    MemArena* a = it->second;
    if (h >= uintptr_t(a->base) + uintptr_t(a->size)) return nullptr;
    return a;
}

MemArena* mem_arena_new(int32_t n) {
    int64_t wanted = int64_t(n) + MEM_ARENA_EXTRA;
    int64_t size = wanted <= MEM_ARENA_SIZE ? MEM_ARENA_SIZE : wanted;
    if (size > INT32_MAX) return nullptr;
    int32_t list = selected_list();
    if (list == MEM_LIST_SPECIAL &&
        (size != MEM_ARENA_SIZE || mem_special_count >= MEM_SPECIAL_LIMIT))
        return nullptr;
    auto* a = static_cast<MemArena*>(calloc(1, sizeof(MemArena)));
    if (!a) return nullptr;
    BYTE* base = nullptr;
    while (!base && size >= wanted) {
        base = static_cast<BYTE*>(aligned_alloc(16, size_t(size)));
        if (!base) {
            if (list == MEM_LIST_SPECIAL) break;
            size = size / 2 / MEM_GRAIN * MEM_GRAIN;
        }
    }
    if (!base) {
        free(a);
        return nullptr;
    }
    a->base = base;
    a->handle = base;
    a->size = int32_t(size);
    a->largest = a->size - 2 * MEM_HEADER;
    a->tag = list == MEM_LIST_SPECIAL ? 1 : -1;
    a->pool = list == MEM_LIST_SPECIAL ? mem_pool_number - 1 : -1;
    a->roving = base;
    a->list = list;
    memset(base, 0, MEM_HEADER);
    word(base) = a->largest;
    memset(end_header(a), 0, MEM_HEADER);
    // The index entries first: under a real memory limit one of them may be the allocation
    // that fails, and then the arena is given back rather than a std::bad_alloc thrown.
    try {
        arena_index()[uintptr_t(base)] = a;
        try {
            free_index(list, a->pool).append(a);
        } catch (const std::bad_alloc&) {
            arena_index().erase(uintptr_t(base));
            throw;
        }
    } catch (const std::bad_alloc&) {
        free(base);
        free(a);
        return nullptr;
    }
    if (list == MEM_LIST_SPECIAL) ++mem_special_count;
    MemArena** head = list_head(list);
    MemArena* tail = *head ? g_tails[list] : nullptr;
    if (*head && (!tail || tail->next)) {  // a list changed behind our back: find its end
        tail = *head;
        while (tail->next) tail = tail->next;
    }
    a->prev = tail;
    if (tail)
        tail->next = a;
    else
        *head = a;
    g_tails[list] = a;
    return a;
}

void* mem_arena_alloc(int count, int size) {
    if (request_fails()) return nullptr;
    int32_t n = request_size(count, size);
    if (n < 0) return nullptr;
    int32_t list = selected_list();
    if (void* p = carve(list, n)) return p;
    if (!mem_arena_new(n)) return nullptr;
    return carve(list, n);
}

int32_t mem_arena_free(void* block) {
    MemArena* a = mem_find_arena(block);
    bool allowed = a && (a->list == MEM_LIST_SPECIAL ? !mem_cells_mode
                         : a->list == (mem_cells_mode ? MEM_LIST_CELLS : MEM_LIST_GENERAL));
    if (!allowed) {
        trace_printf("emerr3");
        trace_abort();
    }
    ++mem_arena_releases;
    BYTE* target = header_of(block);
    BYTE* prev = nullptr;
    BYTE* h = a->base;
    BYTE* end = end_header(a);
    while (h != target && word(h) != 0) {
        prev = h;
        h = next_header(h);
        if (h > end) fatal_free(block, h, 0);  // a broken chain: stop before reading outside
    }
    if (h != target) fatal_free(block, h, word(h));
    if (word(h) >= 0) {
        if (mem_closing) return 0;
        fatal_free(block, h, word(h));
    }
    int32_t freed = -word(h);
    word(h) = freed;
    if (prev && word(prev) > 0) {
        word(prev) += word(h) + MEM_HEADER;
        h = prev;
    }
    BYTE* after = next_header(h);
    if (word(after) > 0) word(h) += word(after) + MEM_HEADER;
    if (word(h) > a->largest) set_hint(a, word(h));
    a->roving = a->base;

    if (word(a->base) == a->size - 2 * MEM_HEADER) {
        MemArena** head = list_head(a->list);
        bool only = *head == a && a->next == nullptr;
        if (!only || mem_closing) {
            MemArena** link = a->prev ? &a->prev->next : head;
            if (*link != a) {
                trace_printf("fh, sch failed.\n");
                trace_abort();
            }
            *link = a->next;
            if (a->next) a->next->prev = a->prev;
            if (g_tails[a->list] == a) g_tails[a->list] = a->prev;
            destroy_arena(a);
        }
    }
    return freed;
}

void* mem_pool_alloc(int count, int size) {
    static bool retrying = false;
    ++mem_pool_depth;
    void* p = mem_arena_alloc(count, size);
    if (!p) {
        int64_t bytes = int64_t(count > 1 ? count : 1) * size;
        if (mem_fallback_local) {
            if (bytes >= 0 && bytes <= INT32_MAX) p = mem_alloc_zeroed(size_t(bytes));
        } else {
            mem_shortage = 1;
            mem_warn_out_of_memory("far ");
            if (bytes >= 0 && bytes < 512 && !retrying) {
                retrying = true;
                p = mem_pool_alloc(count, size);
                retrying = false;
            }
        }
    }
    --mem_pool_depth;
    return p;
}

void mem_pool_free(void* block) {
    if (!block) return;
    if (mem_find_arena(block))
        mem_arena_free(block);
    else
        free(block);  // a block of the local fallback
    if (mem_shortage != 0) mem_rearm_reserve();
}

void* mem_deref(void* block) { return block; }

void mem_free_arena_list(MemArena** head) {
    while (MemArena* a = *head) {
        *head = a->next;
        destroy_arena(a);
    }
    for (int32_t list : {MEM_LIST_GENERAL, MEM_LIST_CELLS, MEM_LIST_SPECIAL})
        if (head == list_head(list)) g_tails[list] = nullptr;
}

void mem_free_all_arenas() {
    mem_free_arena_list(&mem_special_list);
    mem_free_arena_list(&mem_general_list);
    mem_free_arena_list(&mem_cells_list);
}

int32_t mem_alloc_largest(int32_t start, int32_t floor, int32_t threshold, int32_t large_step,
                          int32_t small_step, void** out) {
    mem_warnings_on = 0;
    void* block = nullptr;
    int32_t size = start;
    while (size > floor) {
        if (void* probe = mem_alloc_zeroed(size_t(size) + 2000)) {
            free(probe);
            block = mem_alloc_zeroed(size_t(size));
            break;
        }
        int32_t step = size > threshold ? large_step : small_step;
        if (step <= 0) break;  // a step that does not shrink would never end
        size -= step;
    }
    mem_warnings_on = 1;
    *out = block;
    return size;
}

void* mem_alloc_global_array(int count, int size) {
    if (request_fails()) return nullptr;
    int64_t bytes = int64_t(count) * size;
    if (count < 0 || size < 0 || bytes > INT32_MAX) return nullptr;
    auto* t = static_cast<TrackedArray*>(calloc(1, sizeof(TrackedArray)));
    if (!t) return nullptr;
    void* data = malloc(size_t(bytes ? bytes : 1));
    if (!data) {
        free(t);
        return nullptr;
    }
    t->data = data;
    t->handle = data;
    t->next = mem_tracked_arrays;
    mem_tracked_arrays = t;
    return data;
}

void* mem_free_global_array(void* p) {
    for (TrackedArray** link = &mem_tracked_arrays; *link; link = &(*link)->next) {
        TrackedArray* t = *link;
        if (t->data != p) continue;
        *link = t->next;
        free(t->handle);
        free(t);
        return nullptr;
    }
    return p;
}

void mem_warn_out_of_memory(const char* heap_word) {
    rd_stop_reading();
    mem_fallback_local = 1;
    mem_ok = 0;
    char line[64];  // formatted in place: there may be no memory for anything else
    std::snprintf(line, sizeof line, "Out of %smemory.", heap_word);
    // The box needs memory of its own. Under a real memory limit it may not get any: then the
    // message goes to the trace, which allocates nothing, and the operation goes on ending.
    bool switched = false;
    OutputStateSave saved{};
    try {
        gwin_refresh_menu_states();
        saved = switch_to_screen_output();
        switched = true;
        msg_lines(3, line, "Delete stuff until the message", "'reserve memory set' appears.");
        if (sheet_is_open()) {
            char answer[4] = "";
            msg_yes_no_cancel("The data table may be missing data\rand may not let you make "
                              "changes.\rDo you want close it now?",
                              answer, 0);
            if (answer[0] == 'y') sheet_post_close();
        }
        switched = false;
        restore_output_state(saved);
        mouse_restore_cursor();
    } catch (const std::bad_alloc&) {
        trace_text(line);
        try {
            if (switched) restore_output_state(saved);
        } catch (const std::bad_alloc&) {
        }
    }
}

void mem_rearm_reserve() {
    static bool busy = false;
    if (mem_closing || busy) return;
    busy = true;
    if (void* probe = local_alloc_counted(2048)) {
        free(probe);
        if (mem_local_short) {
            mem_local_short = 0;
            if (mem_shortage == 2) mem_shortage = 0;
            report_reserve_set("local ");
            leave_shortage_if_over();
        }
    }
    if (!mem_reserve_block) {
        int state = mem_shortage;
        // After a far shortage (a new arena could not be had) memory is back only when a new
        // arena can be made again; the reserve alone would come from the block just released.
        bool memory_back = true;
        if (state == 1) {
            void* fresh = request_fails() ? nullptr : malloc(MEM_ARENA_SIZE);
            memory_back = fresh != nullptr;
            free(fresh);
        }
        void* r = memory_back ? with_general_pool([] { return mem_arena_alloc(1, 1024); })
                              : nullptr;
        if (r) {
            mem_reserve_block = r;
            if (state == 1) {
                mem_shortage = 0;
                report_reserve_set("far ");
            }
            leave_shortage_if_over();
        }
    }
    if (mem_shortage == 1 && mem_reserve_block) {
        int state = mem_shortage;
        mem_shortage = 0;
        void* r = mem_reserve_block;
        mem_reserve_block = nullptr;
        with_general_pool([r] { return mem_arena_free(r); });
        mem_shortage = state;
    }
    busy = false;
}

void mem_reset() {
    mem_closing = 1;
    mem_free_all_arenas();
    free_indexes().clear();
    while (mem_tracked_arrays) mem_free_global_array(mem_tracked_arrays->data);
    mem_state = MemoryState{};
}

void mem_test_fail_at(long n, bool persistent) {
    g_fail_at = n;
    g_fail_persistent = persistent;
    g_requests = 0;
}

long mem_test_request_count() { return g_requests; }
