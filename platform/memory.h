// Memory the process can still take without pushing the system into swap.
#pragma once
#include <cstdint>

namespace kx::plat {

// Bytes of physical memory available to new allocations right now.
int64_t AvailableMemory();

}  // namespace kx::plat
