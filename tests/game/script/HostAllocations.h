#pragma once
// What the host allocates, as the tests of the script bounds measure it: every operator new and
// delete of the test program is counted on the thread that calls it. The Lua states' memory comes
// from the C library directly (clsScriptBlocks), not through operator new: what is counted is the
// host's own, its copies of a script's values among it.
#include <cstdint>

namespace scripttest {

// The most the bytes the calling thread holds through operator new rose above what it held when
// the guard was made, for the guard's life. One at a time on a thread.
class clsHostPeak {
 public:
  clsHostPeak();
  clsHostPeak(const clsHostPeak&) = delete;
  clsHostPeak& operator=(const clsHostPeak&) = delete;
  std::int64_t rise() const;

 private:
  std::int64_t start_;
};

}  // namespace scripttest
