// Memory the process can still take without pushing the system into swap.
#pragma once
#include <cstdint>

namespace kx::plat {

// Bytes of physical memory available to new allocations right now.
int64_t AvailableMemory();

// Largest resident size the process has had so far, in bytes (benchmarks).
int64_t PeakMemory();

}  // namespace kx::plat
