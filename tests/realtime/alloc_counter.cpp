// Replaces every form of the global operator new and delete with counting
// wrappers around malloc and free, for the whole real-time test binary.
#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Starts from a constant, so it is ready even for allocations made while other globals are still
// being constructed.
std::atomic<std::size_t> allocations{0};
// Each thread has its own copy and only that thread touches it, so it needs no atomic operation.
thread_local std::size_t threadAllocations = 0;

void count() noexcept
{
    // Relaxed order is enough because only the number counts; no other data is published through
    // it.
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}

// Counts before asking for memory, so a failed request is counted too. Returns null on failure and
// leaves it to the caller whether to throw.
void* allocate(std::size_t size) noexcept
{
    count();
    // malloc(0) may return null, which orThrow() would take for a lack of memory, so an empty
    // request asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) noexcept
{
    count();
    const std::size_t align = static_cast<std::size_t>(alignment);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc requires in C11: 100
    // bytes at alignment 64 become 163 / 64 * 64 = 128. An empty request takes one whole alignment
    // unit.
    const std::size_t rounded = (size == 0 ? align : (size + align - 1) / align * align);
    return std::aligned_alloc(align, rounded);
}

void* orThrow(void* p)
{
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

std::size_t zandrimo::test::allocationCount()
{
    return allocations.load(std::memory_order_relaxed);
}

std::size_t zandrimo::test::threadAllocationCount() { return threadAllocations; }

// The throwing forms go through orThrow(); the nothrow forms hand a null straight to the caller.
void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocateAligned(size, a);
}

// Both malloc and aligned_alloc memory is given back with free(), so all the forms below can
// ignore size and alignment. Releases are not counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
