#include "source/Gra/win/GraTexWin.h"

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Task.h"
#include "source/Gra/GraTexMgr.h"

namespace Dovk::Gra {

namespace {

// Frees a released texture after a number of frames: runs once per frame in the engine task list.
class CGraTexReleaseTask final : public Core::CTask {
 public:
  explicit CGraTexReleaseTask(CGraTexWin* texture)
      : CTask(CGraTexWin::kReleaseTaskPriority), texture_(texture), countdown_(CGraTexWin::kReleaseDelayFrames) {}
  void run() override {
    if (--countdown_ > 0) return;
    texture_->releaseNative();
    CGraTexMgr::returnTexture(texture_);
    delete this;  // the destructor takes the task off the list
  }

 private:
  CGraTexWin* texture_;
  std::int32_t countdown_;
};

void freeNow(CGraTexWin* texture) {
  texture->releaseNative();
  CGraTexMgr::returnTexture(texture);
}

}  // namespace

CGraTexWin::~CGraTexWin() { CGraTexWin::releaseNative(); }

void CGraTexWin::releaseNative() {
  view_.reset();
  for (auto& [row, entry] : clutIdxTex_) release(entry.texture);
  clutIdxTex_.clear();
  if (ownsPixels_ != 0) cv::memory::free(pMem_);
  if (ownsPalette_ != 0) cv::memory::free(palette_);
  pMem_ = nullptr;
  palette_ = nullptr;
}

void CGraTexWin::retain(CGraTexWin* texture) {
  if (texture != nullptr) ++texture->refCount_;
}

std::int32_t CGraTexWin::release(CGraTexWin* texture) {
  if (texture == nullptr || texture->refCount_ == 0) return 0;
  const std::int32_t left = --texture->refCount_;
  if (left != 0) return left;
  if (texture->releaseAtOnce_) {
    freeNow(texture);
  } else if (Core::CTaskMgr::s_singleton != nullptr) {
    Core::CTaskMgr::s_singleton->add(new CGraTexReleaseTask(texture));
  } else {
    // Without the task list (engine shut down) there are no frames to wait for.
    freeNow(texture);
  }
  return 0;
}

void CGraTexWin::assignRetainedHandle(CGraTexWin*& holder, CGraTexWin* texture) {
  retain(texture);
  release(holder);
  holder = texture;
}

void CGraTexWin::assignRetainedHandleFrom(CGraTexWin*& holder, CGraTexWin* const& other) {
  assignRetainedHandle(holder, other);
}

void CGraTexWin::setClutIndex(std::int32_t row) { clutIndex_ = row; }

platform::gfx::ShaderResourceView* CGraTexWin::nativeTexture() { return view_.get(); }

platform::gfx::Format CGraTexWin::nativeTextureFormat() { return nativeFormat_; }

}  // namespace Dovk::Gra
