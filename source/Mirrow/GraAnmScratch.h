#pragma once
// Per-thread bump arenas for the animation component's per-frame data. Every thread that computes
// players owns two: S (requests, matrix nodes, pointer arrays) fed from the once heap's system
// memory and V (vertices) fed from its vertex memory, in 64 KiB chunks taken under one
// process-wide mutex per arena kind. What they hand out stays valid until the once heap recycles
// the frame set, three frames later. Nothing is freed one by one.
#include <cstdint>

namespace Dovk::Mirrow {

constexpr std::uint32_t kScratchChunk = 64 * 1024;

// Forgets the calling thread's chunks; the next request takes a fresh one. Called at the start of
// every phase a thread works in.
void resetScratch();
// size bytes aligned to alignment from the calling thread's arena; null when the once heap is
// missing or full, or the request is not smaller than a chunk.
void* scratchS(std::uint32_t size, std::uint32_t alignment);
void* scratchV(std::uint32_t size, std::uint32_t alignment);

}  // namespace Dovk::Mirrow
