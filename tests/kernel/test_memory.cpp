// The local heap, the sub-allocator's arenas, the shortage state and the reserve, and the
// fatal paths of the sub-allocator.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "plot/kernel/memory.h"
#include "plot/kernel/strings.h"
#include "plot/kernel/trace.h"
#include "plot/shell/startup.h"
#include "tests/support/reset_all.h"

namespace {

// The size word of a block, and the block after it.
int32_t word_of(void* data) {
    int32_t w;
    memcpy(&w, static_cast<BYTE*>(data) - 4, 4);
    return w;
}
BYTE* next_data(void* data) {
    int32_t w = word_of(data);
    return static_cast<BYTE*>(data) + (w < 0 ? -w : w) + MEM_HEADER;
}

// True when the trace ring holds the line (the message stand-ins write to the trace).
bool traced(const std::string& line) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (line == trace_line(age)) return true;
    return false;
}

class Memory : public ::testing::Test {
  protected:
    void SetUp() override {
        test_reset_all();
    }
    void TearDown() override {
        test_reset_all();
    }
};

TEST_F(Memory, ZeroedLocalBlocks) {
    auto* p = static_cast<unsigned char*>(mem_alloc_zeroed(100));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    mem_free(p);
    mem_free(nullptr);  // ignored
}

TEST_F(Memory, NewArenaLayoutAndFirstSplit) {
    void* p = mem_pool_alloc(1, 100);
    ASSERT_NE(p, nullptr);
    MemArena* a = mem_general_list;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->size, MEM_ARENA_SIZE);
    EXPECT_EQ(static_cast<void*>(a->base + MEM_HEADER), p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(word_of(p), -112);  // 100 rounded up to whole grains
    BYTE* rest = next_data(p);
    EXPECT_EQ(word_of(rest), MEM_ARENA_SIZE - 2 * MEM_HEADER - 112 - MEM_HEADER);
    EXPECT_EQ(word_of(next_data(rest)), 0);  // the end word
}

TEST_F(Memory, RequestsAreRoundedAndAligned) {
    struct Case {
        int count, size;
        int32_t want;
    } cases[] = {{1, 1, 16}, {1, 4, 16}, {1, 16, 16}, {1, 17, 32}, {3, 10, 32}, {1, 0, 16}};
    for (const auto& c : cases) {
        void* p = mem_pool_alloc(c.count, c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(word_of(p), -c.want) << c.count << " x " << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    }
}

TEST_F(Memory, SplitOnlyWhenTheRemainderHoldsABlock) {
    // Carve the arena so that one free block of known size sits between two used blocks.
    void* a = mem_pool_alloc(1, 64);
    void* hole = mem_pool_alloc(1, 96);
    void* b = mem_pool_alloc(1, 64);
    ASSERT_TRUE(a && hole && b);
    mem_pool_free(hole);
    EXPECT_EQ(word_of(hole), 96);
    // 96 - 64 = 32 remain: enough for a header and one grain, so the block is split.
    void* p = mem_pool_alloc(1, 64);
    EXPECT_EQ(p, hole);
    EXPECT_EQ(word_of(p), -64);
    EXPECT_EQ(word_of(next_data(p)), 32 - MEM_HEADER);
    mem_pool_free(p);
    // 96 - 80 = 16 remain: too small, the whole block is handed out.
    void* q = mem_pool_alloc(1, 80);
    EXPECT_EQ(q, hole);
    EXPECT_EQ(word_of(q), -96);
}

TEST_F(Memory, FreeMergesBothNeighbours) {
    void* a = mem_pool_alloc(1, 64);
    void* b = mem_pool_alloc(1, 32);
    void* c = mem_pool_alloc(1, 48);
    void* guard = mem_pool_alloc(1, 16);
    ASSERT_TRUE(a && b && c && guard);
    mem_pool_free(b);
    mem_pool_free(a);  // merges with b behind it
    EXPECT_EQ(word_of(a), 64 + 32 + MEM_HEADER);
    mem_pool_free(c);  // merges with the free block in front of it
    EXPECT_EQ(word_of(a), 64 + 32 + 48 + 2 * MEM_HEADER);
    EXPECT_EQ(next_data(a), static_cast<BYTE*>(guard));
}

TEST_F(Memory, PoolsAcrossArenaBoundaries) {
    // Fill more than three arenas with blocks carrying their own index; then free every
    // other block, fill again, and check that no block overlaps another or lost its bytes.
    std::vector<uint32_t*> blocks;
    for (uint32_t i = 0; i < 600; ++i) {
        auto* p = static_cast<uint32_t*>(mem_pool_alloc(25, 4));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 25; ++k) p[k] = i;
        blocks.push_back(p);
    }
    int arenas = 0;
    for (MemArena* a = mem_general_list; a; a = a->next) ++arenas;
    EXPECT_GE(arenas, 4);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        mem_pool_free(blocks[i]);
        blocks[i] = nullptr;
    }
    for (size_t i = 0; i < blocks.size(); i += 2) {
        auto* p = static_cast<uint32_t*>(mem_pool_alloc(25, 4));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 25; ++k) p[k] = 100000 + uint32_t(i);
        blocks[i] = p;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint32_t want = i % 2 ? uint32_t(i) : 100000 + uint32_t(i);
        for (int k = 0; k < 25; ++k) ASSERT_EQ(blocks[i][k], want) << "block " << i;
    }
    for (auto* p : blocks) mem_pool_free(p);
    // Every arena but the list's last one is released again.
    ASSERT_NE(mem_general_list, nullptr);
    EXPECT_EQ(mem_general_list->next, nullptr);
    EXPECT_EQ(word_of(mem_general_list->base + MEM_HEADER),
              mem_general_list->size - 2 * MEM_HEADER);
}

// Blocks come from the first arena of the list with room, as a walk from the head would
// find them, and new arenas join the list at its end, also after the last one was released.
TEST_F(Memory, FirstArenaWithRoomServesAndNewArenasGoToTheEnd) {
    std::vector<void*> blocks;
    while (blocks.empty() || mem_general_list->next == nullptr || mem_general_list->next->next == nullptr)
        blocks.push_back(mem_pool_alloc(1, 1000));
    std::vector<MemArena*> order;
    for (MemArena* a = mem_general_list; a; a = a->next) order.push_back(a);
    ASSERT_EQ(order.size(), 3u);
    // The index of the first of two neighbouring blocks in an arena (a hole of both has room
    // for one request: a hint must be larger than a request).
    auto pair_in = [&](MemArena* a) {
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            if (mem_find_arena(blocks[i]) == a && mem_find_arena(blocks[i + 1]) == a) return i;
        return blocks.size();
    };
    const size_t second = pair_in(order[1]), first = pair_in(order[0]);
    ASSERT_LT(second, blocks.size());
    ASSERT_LT(first, blocks.size());
    void* first_block = blocks[first];
    void* second_block = blocks[second];
    for (size_t i : {second, second + 1, first, first + 1}) {
        mem_pool_free(blocks[i]);
        blocks[i] = nullptr;
    }
    blocks[first] = mem_pool_alloc(1, 1000);
    EXPECT_EQ(blocks[first], first_block);
    blocks[first + 1] = mem_pool_alloc(1, 1000);  // the rest of that hole
    EXPECT_EQ(mem_find_arena(blocks[first + 1]), order[0]);
    blocks[second] = mem_pool_alloc(1, 1000);  // the first arena is full again: on to the second
    EXPECT_EQ(blocks[second], second_block);
    // Empty the last arena: it is released, and the next new arena follows the second.
    for (void*& b : blocks)
        if (b && mem_find_arena(b) == order[2]) {
            mem_pool_free(b);
            b = nullptr;
        }
    ASSERT_EQ(order[1]->next, nullptr);
    void* fresh = mem_pool_alloc(1, MEM_ARENA_SIZE);  // needs an arena of its own
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(order[1]->next, mem_find_arena(fresh));
    EXPECT_EQ(mem_find_arena(fresh)->next, nullptr);
}

TEST_F(Memory, LargeRequestGetsItsOwnArena) {
    void* small = mem_pool_alloc(1, 100);
    void* big = mem_pool_alloc(1, 40000);
    ASSERT_TRUE(small && big);
    MemArena* a = mem_find_arena(big);
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->size, 40000 + 2 * MEM_HEADER);
    EXPECT_NE(a, mem_find_arena(small));
    mem_pool_free(big);  // not the only arena: released
    EXPECT_EQ(mem_find_arena(big), nullptr);
    EXPECT_EQ(mem_general_list->next, nullptr);
}

TEST_F(Memory, ListsAndSpecialPools) {
    void* general = mem_pool_alloc(1, 32);
    mem_pool_number = 1;
    void* display = mem_pool_alloc(1, 32);
    mem_pool_number = 3;
    void* curve = mem_pool_alloc(1, 32);
    mem_pool_number = 0;
    mem_cells_mode = 1;
    void* cell = mem_pool_alloc(1, 32);
    ASSERT_TRUE(general && display && curve && cell);
    EXPECT_EQ(mem_find_arena(general)->list, MEM_LIST_GENERAL);
    EXPECT_EQ(mem_find_arena(cell)->list, MEM_LIST_CELLS);
    EXPECT_EQ(mem_find_arena(display)->pool, 0);
    EXPECT_EQ(mem_find_arena(curve)->pool, 2);  // an arena belongs to one pool number
    EXPECT_EQ(mem_special_count, 2);
    mem_pool_free(cell);
    mem_cells_mode = 0;
    mem_pool_free(display);
    mem_pool_free(curve);
    mem_pool_free(general);
    EXPECT_EQ(mem_special_count, 1);  // the special list keeps its only arena
}

TEST_F(Memory, SpecialPoolRefusesOversizedRequestWithFarWarning) {
    mem_pool_number = 3;
    void* ok = mem_pool_alloc(1, MEM_SPECIAL_MAX);
    EXPECT_NE(ok, nullptr);
    EXPECT_EQ(mem_shortage, 0);
    void* p = mem_pool_alloc(1, MEM_SPECIAL_MAX + 16);
    mem_pool_number = 0;
    EXPECT_EQ(p, nullptr);  // 512 bytes or more: no retry
    EXPECT_EQ(mem_shortage, 1);
    EXPECT_TRUE(traced("Out of far memory."));
    EXPECT_TRUE(traced("Delete stuff until the message"));
    EXPECT_TRUE(traced("'reserve memory set' appears."));
}

TEST_F(Memory, LocalFailureWarnsOnceThenSilent) {
    mem_test_fail_at(1, true);
    EXPECT_EQ(mem_alloc_zeroed(10), nullptr);
    EXPECT_EQ(mem_shortage, 2);
    EXPECT_EQ(mem_local_short, 1);
    EXPECT_TRUE(traced("Out of local memory."));
    trace_clear();
    EXPECT_EQ(mem_alloc_zeroed(10), nullptr);
    EXPECT_FALSE(traced("Out of local memory."));
    // Memory returns: the next release takes the 2 KB probe and reports it.
    mem_test_fail_at(0);
    void* p = mem_alloc_zeroed(8);
    mem_free(p);
    EXPECT_EQ(mem_local_short, 0);
    EXPECT_TRUE(traced("reserve memory set."));
    EXPECT_TRUE(traced("local "));
    EXPECT_EQ(mem_shortage, 0);
    EXPECT_EQ(mem_ok, 1);
}

TEST_F(Memory, ProbesWarnNothing) {
    mem_warnings_on = 0;
    mem_test_fail_at(1, true);
    EXPECT_EQ(mem_alloc_zeroed(10), nullptr);
    EXPECT_EQ(mem_shortage, 0);
    EXPECT_FALSE(traced("Out of local memory."));
}

TEST_F(Memory, FarShortageFallsBackToLocalHeap) {
    mem_test_fail_at(1);  // the pool request fails once
    auto* p = static_cast<unsigned char*>(mem_pool_alloc(1, 64));
    ASSERT_NE(p, nullptr);  // a small request is tried once more
    EXPECT_EQ(mem_shortage, 1);
    EXPECT_EQ(mem_fallback_local, 1);
    EXPECT_EQ(mem_ok, 0);
    // While the fallback is on, failed pool requests come zero-filled from the local heap.
    mem_test_fail_at(1);
    auto* q = static_cast<unsigned char*>(mem_pool_alloc(1, 2000));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(mem_find_arena(q), nullptr);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(q[i], 0);
    mem_pool_free(q);  // goes back to the local heap
    mem_pool_free(p);
}

TEST_F(Memory, ReserveSequence) {
    // Start-up: the first rearm takes the reserve quietly.
    mem_rearm_reserve();
    ASSERT_NE(mem_reserve_block, nullptr);
    EXPECT_EQ(mem_find_arena(mem_reserve_block)->list, MEM_LIST_GENERAL);
    EXPECT_FALSE(traced("reserve memory set."));

    // A far shortage that lasts: every request fails.
    mem_test_fail_at(1, true);
    EXPECT_EQ(mem_pool_alloc(1, 1000), nullptr);
    EXPECT_EQ(mem_shortage, 1);
    EXPECT_TRUE(traced("Out of far memory."));

    // The next release gives the reserve up so that the program can go on ...
    mem_rearm_reserve();
    EXPECT_EQ(mem_reserve_block, nullptr);
    EXPECT_EQ(mem_shortage, 1);
    // ... and while memory stays short the reserve is not taken back from its own bytes.
    trace_clear();
    mem_rearm_reserve();
    EXPECT_EQ(mem_reserve_block, nullptr);
    EXPECT_FALSE(traced("reserve memory set."));

    // Memory returns: the reserve is taken back and the user is told.
    mem_test_fail_at(0);
    void* p = mem_alloc_zeroed(16);
    mem_free(p);
    EXPECT_NE(mem_reserve_block, nullptr);
    EXPECT_EQ(mem_shortage, 0);
    EXPECT_EQ(mem_fallback_local, 0);
    EXPECT_EQ(mem_ok, 1);
    EXPECT_TRUE(traced("reserve memory set."));
    EXPECT_TRUE(traced("far "));
}

TEST_F(Memory, ReserveIsTakenFromTheGeneralPoolWhateverTheSelectors) {
    mem_cells_mode = 1;
    mem_pool_number = 1;
    mem_rearm_reserve();
    EXPECT_EQ(mem_cells_mode, 1);
    EXPECT_EQ(mem_pool_number, 1);
    mem_cells_mode = 0;
    mem_pool_number = 0;
    ASSERT_NE(mem_reserve_block, nullptr);
    EXPECT_EQ(mem_find_arena(mem_reserve_block)->list, MEM_LIST_GENERAL);
}

TEST_F(Memory, FreeingAllArenasDropsTheReserve) {
    mem_rearm_reserve();
    ASSERT_NE(mem_reserve_block, nullptr);
    mem_free_all_arenas();
    EXPECT_EQ(mem_reserve_block, nullptr);
    EXPECT_EQ(mem_general_list, nullptr);
    mem_rearm_reserve();  // taken again from a new arena
    EXPECT_NE(mem_reserve_block, nullptr);
}

TEST_F(Memory, FailureHookCountsRequests) {
    mem_test_fail_at(3);
    void* a = mem_alloc_zeroed(8);
    void* b = mem_alloc_zeroed(8);
    mem_warnings_on = 0;
    void* c = mem_alloc_zeroed(8);
    void* d = mem_alloc_zeroed(8);
    EXPECT_TRUE(a && b && d);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(mem_test_request_count(), 4);
    mem_free(a);
    mem_free(b);
    mem_free(d);
}

// The pattern for proving that an operation survives the failure of each of its allocations:
// fail the first, the second, ... request until the operation makes fewer requests than that.
TEST_F(Memory, EveryFailureOfAnOperationIsSurvived) {
    auto operation = [] {
        char* slots[40] = {};
        for (int i = 0; i < 40; ++i) {
            std::string text = "entry " + std::to_string(i);
            if (i % 2)
                sz_set_owned(text.c_str(), &slots[i]);
            else
                sz_set_owned_far(text.c_str(), &slots[i]);
        }
        for (int i = 0; i < 40; ++i) {
            // A slot is either null (its allocation failed) or holds its whole text.
            if (slots[i]) {
                EXPECT_EQ(std::string(slots[i]), "entry " + std::to_string(i));
            }
            if (i % 2)
                sz_free_owned(&slots[i]);
            else
                sz_free_owned_far(&slots[i]);
        }
    };
    for (long n = 1;; ++n) {
        mem_reset();
        mem_test_fail_at(n);
        operation();
        if (mem_test_request_count() < n) break;
        ASSERT_LT(n, 1000);
    }
    for (long n = 1; n < 60; n += 7) {  // and the same when memory stays short from then on
        mem_reset();
        mem_test_fail_at(n, true);
        operation();
    }
}

TEST_F(Memory, LargestLocalBlock) {
    void* block = nullptr;
    mem_test_fail_at(1, true);
    int32_t got = mem_alloc_largest(10000, 1000, 5000, 2000, 500, &block);
    EXPECT_EQ(block, nullptr);
    EXPECT_LE(got, 1000);
    EXPECT_EQ(mem_warnings_on, 1);
    EXPECT_EQ(mem_shortage, 0);  // the probes warned nothing
    mem_test_fail_at(0);
    got = mem_alloc_largest(10000, 1000, 5000, 2000, 500, &block);
    EXPECT_EQ(got, 10000);
    EXPECT_NE(block, nullptr);
    mem_free(block);
}

TEST_F(Memory, TrackedGlobalArrays) {
    void* a = mem_alloc_global_array(100, 8);
    void* b = mem_alloc_global_array(10, 4);
    ASSERT_TRUE(a && b);
    int untracked = 0;
    EXPECT_EQ(mem_free_global_array(&untracked), &untracked);
    EXPECT_EQ(mem_free_global_array(a), nullptr);
    EXPECT_EQ(mem_free_global_array(a), a);  // no longer tracked
    EXPECT_EQ(mem_free_global_array(b), nullptr);
    EXPECT_EQ(mem_tracked_arrays, nullptr);
}

TEST_F(Memory, FreeArenaListDropsTheCells) {
    mem_cells_mode = 1;
    for (int i = 0; i < 1000; ++i) ASSERT_NE(mem_pool_alloc(1, 64), nullptr);
    mem_free_arena_list(&mem_cells_list);
    mem_cells_mode = 0;
    EXPECT_EQ(mem_cells_list, nullptr);
}

TEST_F(Memory, DoubleFreeIgnoredWhileClosing) {
    void* keep = mem_pool_alloc(1, 32);
    void* p = mem_pool_alloc(1, 32);
    mem_pool_free(p);
    mem_closing = 1;
    EXPECT_EQ(mem_arena_free(p), 0);
    mem_closing = 0;
    mem_pool_free(keep);
}

using MemoryDeath = Memory;

TEST_F(MemoryDeath, DoubleFreeStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* keep = mem_pool_alloc(1, 32);
    void* p = mem_pool_alloc(1, 32);
    (void)keep;
    EXPECT_EXIT(
        {
            app_log_file = stderr;
            mem_pool_free(p);
            mem_pool_free(p);
        },
        ::testing::ExitedWithCode(3), "free: blk [0-9a-f]+ not found or free \\([0-9a-f]+, [0-9]+\\)\\.\n"
                                      "(.|\n)*\nabort\n");
}

TEST_F(MemoryDeath, BlockInsideNoBlockBoundaryStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto* p = static_cast<BYTE*>(mem_pool_alloc(1, 64));
    EXPECT_EXIT(
        {
            app_log_file = stderr;
            mem_arena_free(p + 16);
        },
        ::testing::ExitedWithCode(3), "free: blk [0-9a-f]+ not found or free");
}

TEST_F(MemoryDeath, BlockInNoArenaStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    alignas(16) static BYTE outside[64];
    EXPECT_EXIT(
        {
            app_log_file = stderr;
            mem_arena_free(outside + 16);
        },
        ::testing::ExitedWithCode(3), "emerr3");
}

TEST_F(MemoryDeath, CellBlockFreedOutsideCellsModeStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mem_cells_mode = 1;
    void* cell = mem_pool_alloc(1, 32);
    mem_cells_mode = 0;
    EXPECT_EXIT(
        {
            app_log_file = stderr;
            mem_pool_free(cell);
        },
        ::testing::ExitedWithCode(3), "emerr3");
}

}  // namespace
