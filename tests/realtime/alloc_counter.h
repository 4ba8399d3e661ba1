// Heap allocations seen by the real-time test binary, whose global operator new
// and delete are replaced in alloc_counter.cpp.
#pragma once

#include <cstddef>

namespace zandrimo::test {

// Every call of any global operator new since the program started.
std::size_t allocationCount();
// The calls made on the calling thread only.
std::size_t threadAllocationCount();

// Counts the allocations made while it exists.
class AllocationWatch {
public:
    AllocationWatch() : start(allocationCount()) {}
    std::size_t count() const { return allocationCount() - start; }

private:
    std::size_t start;
};

} // namespace zandrimo::test
