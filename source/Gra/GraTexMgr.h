#pragma once
// The texture manager: a fixed pool of texture objects threaded into a free list and a used list,
// so that no texture object is allocated one by one. Main thread only.
#include <cstdint>

#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Gra {

class CGraTexMgr {
 public:
  static constexpr std::int32_t kPoolSize = 16384;
  // Frames an expanded palette row lives after its last selection.
  static constexpr std::int32_t kClutRowFrames = 600;
  static CGraTexMgr* s_singleton;
  static void create();
  static void release();

  CGraTexMgr();
  ~CGraTexMgr();
  CGraTexMgr(const CGraTexMgr&) = delete;
  CGraTexMgr& operator=(const CGraTexMgr&) = delete;

  // The next free object, or null (with a bad-route report) when the pool is used up.
  CGraTexWin* allocTexture();
  // Gives an object back; objects outside the pool, or when there is no manager, are left alone.
  static void returnTexture(CGraTexWin* texture);
  // Once per frame: ages the expanded palette rows of every texture in use.
  void update();

  std::int32_t inUse() const { return inUse_; }
  std::int32_t highWater() const { return highWater_; }
  CGraTexWin* usedHead() { return used_.next_; }
  CGraTexWin* poolObject(std::int32_t index) { return &pool_[index]; }
  bool inPool(const CGraTexWin* texture) const;

  std::uint8_t flag_ = 0;  // read by the animation component, stays 0

 private:
  static void unlink(CGraTexWin* texture);
  static void pushFront(CGraTexWin& head, CGraTexWin* texture);

  std::int32_t inUse_ = 0;
  std::int32_t highWater_ = 0;
  CGraTexWin* pool_;  // kPoolSize + 1 objects; the last one is never handed out
  CGraTexWin free_;
  CGraTexWin used_;
};

}  // namespace Dovk::Gra
