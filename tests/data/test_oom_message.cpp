// The out-of-memory message under a real memory limit: every operator new of the process
// throws std::bad_alloc while the message runs, as when nothing is left to allocate from; the
// message must end normally and still be seen (in the trace).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "tests/support/model_env.h"

namespace {
bool g_exhausted = false;  // every operator new fails

// malloc may return null for zero bytes, which would look like a failure here, so a request for 0
// asks for 1 byte instead.
void* counted_new(std::size_t n) {
    if (g_exhausted) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* counted_new_aligned(std::size_t n, std::align_val_t a) {
    if (g_exhausted) {
        throw std::bad_alloc();
    }
    // aligned_alloc wants a size that is a multiple of the alignment, so n is rounded up: 20 bytes
    // at alignment 16 give (20 + 15) / 16 * 16 = 32.
    const std::size_t al = std::size_t(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    // This form reports failure by null. The function is noexcept, so a bad_alloc that left it
    // would end the process.
    try {
        return counted_new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted_new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
// Memory from malloc and from aligned_alloc both goes back through free, so the sized and aligned
// forms can ignore their extra arguments.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

class OutOfMemoryMessage : public ModelTest {};

bool trace_has(const char* text) {
    for (int age = 0; age < TRACE_LINES; ++age)
        if (std::string(trace_line(age)) == text) return true;
    return false;
}

TEST_F(OutOfMemoryMessage, EndsNormallyAndIsTracedWhenNothingCanBeAllocated) {
    trace_clear();
    for (const char* word : {"far ", "local "}) {
        // The flag covers the message call alone. It is cleared before the checks, because gtest
        // output and the strings in trace_has need memory themselves.
        g_exhausted = true;
        bool threw = false;
        // An exception is caught here so that the flag is cleared in that case too.
        try {
            mem_warn_out_of_memory(word);
        } catch (...) {
            threw = true;
        }
        g_exhausted = false;
        EXPECT_FALSE(threw) << word;
        EXPECT_EQ(mem_fallback_local, 1) << word;  // the shortage state is entered all the same
        EXPECT_EQ(mem_ok, 0) << word;
        // Both values are put back, or the round for "local " would pass on the state left by "far
        // ".
        mem_fallback_local = 0;
        mem_ok = 1;
    }
    EXPECT_TRUE(trace_has("Out of far memory."));
    EXPECT_TRUE(trace_has("Out of local memory."));
}

}  // namespace
