/*
 * Replaces the global operator new and delete with versions that go through malloc and free and
 * keep two process-wide atomic counters. Each allocation adds its usable size to the bytes in use
 * and raises the peak if needed; each release subtracts the size again. The readers only load
 * these counters, and a reset copies the first into the second. A measurement therefore resets the
 * peak, runs its step, then reads the peak.
 */
#include "heap_peak.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace varneth::bench {

namespace {

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void counted(void* pointer) {
    auto size = malloc_usable_size(pointer);
    auto now = g_in_use.fetch_add(size, std::memory_order_relaxed) + size;
    auto peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`, so the loop ends once another thread has stored a peak at
    // least as high as `now`.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* allocate(std::size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (!pointer) throw std::bad_alloc();
    counted(pointer);
    return pointer;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a multiple of the alignment, so the size is rounded up: 100 bytes at 64
    // become (100 + 63) / 64 * 64 = 128.
    void* pointer = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (!pointer) throw std::bad_alloc();
    counted(pointer);
    return pointer;
}

void release(void* pointer) {
    if (!pointer) return;
    // The size must be read before free. Asking malloc again gives the amount `counted` added, so
    // unsized deletes balance too.
    g_in_use.fetch_sub(malloc_usable_size(pointer), std::memory_order_relaxed);
    std::free(pointer);
}

}  // namespace

std::size_t heap_in_use() { return g_in_use.load(std::memory_order_relaxed); }

void reset_heap_peak() { g_peak.store(heap_in_use(), std::memory_order_relaxed); }

std::size_t heap_peak() { return g_peak.load(std::memory_order_relaxed); }

}  // namespace varneth::bench

using varneth::bench::allocate;
using varneth::bench::allocate_aligned;
using varneth::bench::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
