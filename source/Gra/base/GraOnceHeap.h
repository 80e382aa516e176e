#pragma once
// Per-frame memory: three frame sets, each with an Iomap area (vertex data) and a Sys area
// (constant copies, animation scratch). Requests bump a cursor; flip moves to the next set and
// drops the whole set at once, so a pointer stays valid for its frame and the two after it.
// Not locked: callers are the main thread and the animation workers while the main thread waits
// for them, each holding a mutex of its own around its calls.
#include <cstdint>

namespace Dovk::Gra {

class CGraOnceHeap {
 public:
  static constexpr int kFrameSets = 3;
  static CGraOnceHeap* s_singleton;
  static void create(std::uint32_t iomapMiB, std::uint32_t sysMiB);
  static void release();

  CGraOnceHeap(std::uint32_t iomapMiB, std::uint32_t sysMiB);
  ~CGraOnceHeap();
  CGraOnceHeap(const CGraOnceHeap&) = delete;
  CGraOnceHeap& operator=(const CGraOnceHeap&) = delete;

  // Null when the area of the current set is full; every later request of the frame is then
  // null too. The first refusal is reported (an assertion report); the refusals after it, in that
  // frame and in the frames after it that fill the area too, are only counted, and their count is
  // written once a frame ends with room again: a frame that asks for too much, frame after frame,
  // writes two lines, not one per request.
  void* memalign(std::uint32_t alignment, std::uint32_t size);
  void* memalignSys(std::uint32_t alignment, std::uint32_t size);
  void flip(bool advance);

  std::uint64_t used() const { return used_; }
  std::uint64_t usedSys() const { return usedSys_; }
  std::uint64_t heapSize() const { return heapSize_; }
  std::uint64_t heapSizeSys() const { return heapSizeSys_; }
  std::uint64_t maxUsed() const { return maxUsed_; }
  std::uint64_t maxUsedSys() const { return maxUsedSys_; }
  int frameSet() const { return index_; }
  // Whether a pointer lies in one of the six areas.
  bool contains(const void* pointer) const;

 private:
  // The refusals of one area: those of the current frame, and of the run of frames that filled it.
  struct SRefusals {
    std::uint64_t frame = 0;
    std::uint64_t run = 0;
    int fullFrames = 0;
  };
  static void* take(std::uint8_t* base, std::uint64_t& cursor, std::uint64_t limit, std::uint32_t alignment,
                    std::uint32_t size, SRefusals& refusals, const char* text, int line);
  // At a flip: the frame's refusals join the run, or a run that ended is written.
  static void endFrame(SRefusals& refusals, const char* area);

  std::uint8_t* iomap_[kFrameSets] = {};
  std::uint8_t* sys_[kFrameSets] = {};
  int index_ = 0;
  std::uint64_t used_ = 0;
  std::uint64_t usedSys_ = 0;
  std::uint64_t heapSize_ = 0;
  std::uint64_t heapSizeSys_ = 0;
  std::uint64_t maxUsed_ = 0;
  std::uint64_t maxUsedSys_ = 0;
  SRefusals refused_;
  SRefusals refusedSys_;
};

}  // namespace Dovk::Gra
