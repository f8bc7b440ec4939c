/*
 * Replaces the global operator new and delete so that a counted block's size is added to a running
 * total when it is taken and subtracted when it is given back. Requests pass through Take or
 * TakeAligned into Count, which also raises the peak, and releases end in Give. The kvbench
 * functions read the totals, restart the peak and switch the counting. The counters are relaxed
 * atomics: threads may allocate at once, but the numbers order no other memory.
 */
#include "HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

namespace {

// Signed: a block made while counting was off may be given back while it is
// on.
std::atomic<long long> g_inUse{0};
std::atomic<long long> g_peak{0};
// Each counted allocation costs two locked instructions, as much as a small
// malloc: the measurements that do not read the counts run without them.
std::atomic<bool> g_counting{true};

void* Count(void* p)
{
    if (!p)
        throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed))
        return p;
    // This is the allocator's usable size, which can exceed the request. Give asks for the same
    // figure, so no size has to be stored with the block.
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_inUse.fetch_add(size, std::memory_order_relaxed) + size;
    long long peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`: with now 900 and peak 700, another thread storing 1000
    // makes the exchange fail and ends the loop, so a higher peak is not overwritten.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed))
    {
    }
    return p;
}

// malloc(0) may return null, which Count would take for exhausted memory, so one byte is asked
// for.
void* Take(std::size_t size) { return Count(std::malloc(size ? size : 1)); }

void* TakeAligned(std::size_t size, std::align_val_t alignment)
{
    const std::size_t align = static_cast<std::size_t>(alignment);
    // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become (100 + 63) / 64 *
    // 64 = 128.
    return Count(std::aligned_alloc(align, (size + align - 1) / align * align));
}

void Give(void* p) noexcept
{
    if (!p)
        return;
    // The size has to be read before free, after which the block can't be queried.
    if (g_counting.load(std::memory_order_relaxed))
        g_inUse.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

namespace kvbench {

long long HeapInUse() { return g_inUse.load(std::memory_order_relaxed); }
long long HeapPeak() { return g_peak.load(std::memory_order_relaxed); }
void ResetHeapPeak() { g_peak.store(g_inUse.load(std::memory_order_relaxed), std::memory_order_relaxed); }
void CountHeap(bool on) { g_counting.store(on, std::memory_order_relaxed); }

} // namespace kvbench

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Take(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t alignment) { return TakeAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return TakeAligned(size, alignment); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete(void* p, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Give(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Give(p); }
