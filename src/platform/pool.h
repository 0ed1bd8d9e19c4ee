#pragma once
// Small-object pool for components and sequence frames: size classes carved from 64 KiB slabs, so objects
// made together sit together in memory and the per-frame loops walk warm cache lines. Single-threaded,
// like everything on the main thread. Memory goes back to the pool, never to the system.
#include <cstddef>

namespace cf {

void* poolAllocate(std::size_t size);
void poolFree(void* p, std::size_t size) noexcept;

}  // namespace cf
