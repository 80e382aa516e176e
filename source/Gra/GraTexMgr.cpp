#include "source/Gra/GraTexMgr.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraTexMgr* CGraTexMgr::s_singleton = nullptr;

void CGraTexMgr::create() { Core::createSingleton(s_singleton, "CGraTexMgr", DOVK_HERE); }
void CGraTexMgr::release() { Core::releaseSingleton(s_singleton, "CGraTexMgr", DOVK_HERE); }

CGraTexMgr::CGraTexMgr() : pool_(new CGraTexWin[kPoolSize + 1]) {
  free_.next_ = free_.prev_ = &free_;
  used_.next_ = used_.prev_ = &used_;
  for (std::int32_t i = 0; i <= kPoolSize; ++i) pool_[i].poolIndex_ = static_cast<std::uint16_t>(i);
  for (std::int32_t i = kPoolSize - 1; i >= 0; --i) pushFront(free_, &pool_[i]);
}

CGraTexMgr::~CGraTexMgr() {
  for (std::int32_t i = 0; i <= kPoolSize; ++i) {
    pool_[i].releaseNative();
    pool_[i].refCount_ = 0;
  }
  delete[] pool_;
}

bool CGraTexMgr::inPool(const CGraTexWin* texture) const {
  return texture >= pool_ && texture < pool_ + kPoolSize;
}

void CGraTexMgr::unlink(CGraTexWin* texture) {
  if (texture->prev_ != nullptr) texture->prev_->next_ = texture->next_;
  if (texture->next_ != nullptr) texture->next_->prev_ = texture->prev_;
  texture->prev_ = texture->next_ = nullptr;
}

void CGraTexMgr::pushFront(CGraTexWin& head, CGraTexWin* texture) {
  texture->next_ = head.next_;
  texture->prev_ = &head;
  head.next_->prev_ = texture;
  head.next_ = texture;
}

CGraTexWin* CGraTexMgr::allocTexture() {
  if (free_.next_ == &free_) {
    DOVK_BAD_ROUTE();
    return nullptr;
  }
  CGraTexWin* texture = free_.next_;
  unlink(texture);
  pushFront(used_, texture);
  ++inUse_;
  if (inUse_ > highWater_) highWater_ = inUse_;
  return texture;
}

void CGraTexMgr::returnTexture(CGraTexWin* texture) {
  if (s_singleton == nullptr || texture == nullptr || !s_singleton->inPool(texture)) return;
  unlink(texture);
  pushFront(s_singleton->free_, texture);
  --s_singleton->inUse_;
}

void CGraTexMgr::update() {
  for (CGraTexWin* texture = used_.next_; texture != &used_; texture = texture->next_) {
    for (auto it = texture->clutIdxTex_.begin(); it != texture->clutIdxTex_.end();) {
      if (it->second.countdown-- <= 0) {
        CGraTexWin::release(it->second.texture);
        it = texture->clutIdxTex_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

}  // namespace Dovk::Gra
