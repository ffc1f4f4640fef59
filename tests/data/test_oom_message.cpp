// The out-of-memory message allocates nothing: under a real memory limit there is nothing to
// allocate from. This program counts every operator new of the process while the message runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "plot/kernel/memory.h"
#include "plot/kernel/trace.h"
#include "tests/support/model_env.h"

namespace {
bool g_counting = false;
long g_news = 0;

void* counted_new(std::size_t n) {
    if (g_counting) ++g_news;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* counted_new_aligned(std::size_t n, std::align_val_t a) {
    if (g_counting) ++g_news;
    const std::size_t al = std::size_t(a);
    if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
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

TEST_F(OutOfMemoryMessage, AllocatesNothing) {
    trace_clear();
    for (const char* word : {"far ", "local "}) {
        g_news = 0;
        g_counting = true;
        mem_warn_out_of_memory(word);
        g_counting = false;
        EXPECT_EQ(g_news, 0) << word;
        mem_fallback_local = 0;
        mem_ok = 1;
    }
    EXPECT_TRUE(trace_has("Out of far memory."));
    EXPECT_TRUE(trace_has("Out of local memory."));
    EXPECT_TRUE(trace_has("'reserve memory set' appears."));
    // The count sees the program's allocations.
    g_counting = true;
    trace_printf("%s\n", "a text that is formatted");
    g_counting = false;
    EXPECT_GT(g_news, 0);
}

}  // namespace
