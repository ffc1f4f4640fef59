// The program's two heaps: zero-filled records from the local heap, and a sub-allocator that
// carves blocks out of 16 KB arenas kept in three pool lists (general, cells, special pools).
// Shortages are reported once, served from the local heap meanwhile, and a 1 KB reserve is
// given up and taken back. Faults of the sub-allocator stop the program through trace_abort.
#pragma once
#include <cstddef>
#include <cstdint>
#include "plot/platform/win_types.h"

// Block layout inside an arena: a header of MEM_HEADER bytes whose last 4 bytes are the signed
// size word (positive free, negative used), then the data; the arena ends with a header whose
// word is 0. Data sizes are multiples of MEM_GRAIN so that every block is 16-byte aligned.
constexpr int32_t MEM_HEADER = 16;
constexpr int32_t MEM_GRAIN = 16;
constexpr int32_t MEM_ARENA_SIZE = 16384;
constexpr int32_t MEM_SPLIT_MIN = MEM_HEADER + MEM_GRAIN;  // smallest remainder that is split
constexpr int MEM_SPECIAL_LIMIT = 32000;
// A new arena for a request of n bytes must hold n + MEM_ARENA_EXTRA bytes: the first header,
// the end header and one grain of slack (the arena's hint must stay above the request).
constexpr int32_t MEM_ARENA_EXTRA = 2 * MEM_HEADER + MEM_GRAIN;
// Largest request for which a new special-pool arena can be made.
constexpr int32_t MEM_SPECIAL_MAX = MEM_ARENA_SIZE - MEM_ARENA_EXTRA;

struct MemArena {
    BYTE* base;        // start of the arena's memory
    int32_t size;      // bytes
    int32_t largest;   // hint: tried only for requests smaller than this
    int32_t tag;       // 1 special pool, -1 otherwise
    HGLOBAL handle;    // the block behind base
    BYTE lock_flags[2];
    int32_t pool;      // special pool number - 1; -1 for the general and cells lists
    BYTE* roving;      // header at which the next search starts
    MemArena* next;
    int32_t list;      // the list that holds it: MEM_LIST_GENERAL, _CELLS or _SPECIAL
    MemArena* prev;    // previous arena of the same list, so that an arena unlinks at once
    int32_t slot;      // its place in the free-space index of its pool
};
constexpr int32_t MEM_LIST_GENERAL = 0;
constexpr int32_t MEM_LIST_CELLS = 1;
constexpr int32_t MEM_LIST_SPECIAL = 2;

struct TrackedArray {
    void* data;
    HGLOBAL handle;
    TrackedArray* next;
};

// Pool selectors.
extern MemArena*& mem_general_list;
extern MemArena*& mem_cells_list;
extern MemArena*& mem_special_list;
extern BYTE& mem_cells_mode;
extern int& mem_pool_number;      // 1 display blocks, 3 curve data; 0 the general list
extern int& mem_special_count;

// Shortage state.
extern int& mem_shortage;         // 0 none, 1 far, 2 local
extern BYTE& mem_local_short;
extern BYTE& mem_fallback_local;
extern BYTE& mem_warnings_on;
extern void*& mem_reserve_block;
extern BYTE& mem_pool_depth;
extern BYTE& mem_ok;
extern BYTE& mem_closing;         // set at program end: last arenas releasable, no reserve
extern TrackedArray*& mem_tracked_arrays;
extern long& mem_arena_allocs;    // blocks handed out by the sub-allocator
extern long& mem_arena_releases;  // blocks given back to it

void mem_copy(const void* src, void* dst, size_t n);

void* mem_alloc_zeroed(size_t n);
void mem_free(void* block);
void* mem_pool_alloc(int count, int size);
void mem_pool_free(void* block);
void* mem_arena_alloc(int count, int size);
int32_t mem_arena_free(void* block);
MemArena* mem_arena_new(int32_t n);
void* mem_deref(void* block);
void mem_free_arena_list(MemArena** head);
void mem_free_all_arenas();
int32_t mem_alloc_largest(int32_t start, int32_t floor, int32_t threshold, int32_t large_step,
                          int32_t small_step, void** out);
void* mem_alloc_global_array(int count, int size);
void* mem_free_global_array(void* p);
void mem_warn_out_of_memory(const char* heap_word);
void mem_rearm_reserve();

// The arena that holds a block (its header lies inside the arena), or null.
MemArena* mem_find_arena(const void* block);

// Test support. mem_reset releases everything and restores the start state. The failure hook
// makes the n-th allocation request from now fail (n = 1 the next one); with persistent set,
// every later request fails too; n = 0 switches it off. Requests are counted in
// mem_alloc_zeroed, mem_arena_alloc, mem_alloc_global_array and the reserve probes.
void mem_reset();
void mem_test_fail_at(long n, bool persistent = false);
long mem_test_request_count();  // requests counted since the last mem_test_fail_at/mem_reset
