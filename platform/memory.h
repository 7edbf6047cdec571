// Memory the process can still take without pushing the system into swap.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kx::plat {

// Bytes of physical memory available to new allocations right now.
int64_t AvailableMemory();

// Largest resident size the process has had so far, in bytes (benchmarks).
int64_t PeakMemory();

// A large table read all over, in large pages where the system gives them
// (fewer address-translation misses); its bytes are left as they come.
struct LargeTableFree {
    void operator()(char* p) const;
};
using LargeTable = std::unique_ptr<char[], LargeTableFree>;
LargeTable AllocateLargeTable(size_t bytes);

}  // namespace kx::plat
