// Memory of the plotting program: zero-filled local blocks and the pooled sub-allocator.
// (Declarations only until the kernel's own memory component is merged.)
#pragma once
#include <cstddef>

void* mem_alloc_zeroed(size_t n);
void mem_free(void* block);
void* mem_pool_alloc(size_t count, size_t size);
void mem_pool_free(void* block);
extern int mem_pool_number;
