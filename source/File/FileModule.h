#pragma once
// The File module: started after Core and stopped before it. initialize creates the delayed
// free, the file manager (and starts its checker thread) and the file cache; update runs once
// per frame on the main thread.
#include <cstdint>

namespace Dovk::File {

struct SFileParam {
  std::int32_t fileCount;     // file objects in the pool
  std::int32_t mountedRoute;  // the route mounted archives serve
  std::int32_t unused;
};

// param null means {1024, 1, 0}. Returns 0.
int initialize(const SFileParam* param);
// Releases the cache, the manager (stopping the checker thread) and the delayed free. Returns 0.
int terminate();
// The manager's per-frame update (ring 1, forwarded callbacks, recycling), then the delayed free.
void update();

}  // namespace Dovk::File
