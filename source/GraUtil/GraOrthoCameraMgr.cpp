/*
 * Keeps a fixed set of orthographic cameras and turns their edges, depth range, zoom, position and
 * offset into matrices and a padded visible rectangle. The setters of the manager look a camera up
 * by index, store values and call update, which recomputes all derived fields, so code that writes
 * a camera's fields directly has to call update itself.
 */
#include "source/GraUtil/GraOrthoCameraMgr.h"

#include <cmath>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Singleton.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Dovk::Framework::GraUtil {

void CGraOrthoCamera::update() {
  const float width = right_ - left_;
  const float height = top_ - bottom_;
  const float depth = far_ - near_;
  Core::SMatrix44 p;
  Core::getIdentityMatrix(p);
  // If a single extent is zero, as with near equal to far, all three axes keep the identity, which
  // avoids a division by zero.
  if (width != 0.0f && height != 0.0f && depth != 0.0f) {
    p.m[0][0] = 2.0f / width;
    p.m[1][1] = 2.0f / height;
    p.m[2][2] = -1.0f / depth;
    p.m[3][0] = -(left_ + right_) / width;
    p.m[3][1] = -(top_ + bottom_) / height;
    p.m[3][2] = far_ / depth;  // depth far maps to 0, near to 1
  }
  // The zoom scales about the world origin.
  p.m[0][0] *= zoom_;
  p.m[1][1] *= zoom_;
  const float halfWidth = std::fabs(right_ - left_) / 2.0f;
  const float halfHeight = std::fabs(bottom_ - top_) / 2.0f;
  // The shift is in half widths and grows with the zoom: position 96 with half width 960 and zoom
  // 2 moves the picture by 0.2.
  if (halfWidth != 0.0f) p.m[3][0] -= positionX_ / halfWidth * zoom_;
  if (halfHeight != 0.0f) p.m[3][1] += (positionY_ + positionY2_) / halfHeight * zoom_;
  baseProjection_ = p;

  Core::SMatrix44 transform;
  Core::getIdentityMatrix(transform);
  transform.m[0][0] = scaleX_;
  transform.m[1][1] = scaleY_;
  transform.m[3][0] = offsetX_;
  transform.m[3][1] = offsetY_;
  // Offset and scale enter only here; baseProjection_ and the bounds leave them out.
  projection_ = Core::multiply(transform, p);

  valid_ = 1;
  // Needs a zoom other than zero. Edges 0 and 1920 with zoom 2 and position 100 give 84 and 1076,
  // including the margin of 16.
  boundLeft_ = left_ / zoom_ + positionX_ - 16.0f;
  boundRight_ = right_ / zoom_ + positionX_ + 16.0f;
  boundTop_ = top_ / zoom_ + positionY_ - 16.0f;
  boundBottom_ = bottom_ / zoom_ + positionY_ + 16.0f;
}

void CGraOrthoCamera::setOffsetScale(float offsetX, float offsetY, float scaleX, float scaleY) {
  offsetX_ = offsetX;
  offsetY_ = offsetY;
  scaleX_ = scaleX;
  scaleY_ = scaleY;
  update();
}

CGraOrthoCameraMgr* CGraOrthoCameraMgr::s_singleton = nullptr;

void CGraOrthoCameraMgr::create() { Core::createSingleton(s_singleton, "CGraOrthoCameraMgr", DOVK_HERE); }
void CGraOrthoCameraMgr::release() { Core::releaseSingleton(s_singleton, "CGraOrthoCameraMgr", DOVK_HERE); }

CGraOrthoCameraMgr::CGraOrthoCameraMgr() : count_(g_graUtilCameraCount > 0 ? g_graUtilCameraCount : 0) {
  auto* manager = static_cast<Gra::CGraMgrWin*>(Gra::CGraMgr::s_singleton);
  const float width = manager != nullptr ? static_cast<float>(manager->screenWidth) : 0.0f;
  const float height = manager != nullptr ? static_cast<float>(manager->screenHeight) : 0.0f;
  cameras_ = new CGraOrthoCamera*[static_cast<std::size_t>(count_)];
  for (std::int32_t i = 0; i < count_; ++i) {
    cameras_[i] = new CGraOrthoCamera();  // every field zero
    // Must come before setOffsetScale: a new camera has zoom 0, and setOrtho sets it to 1 before
    // update divides by it.
    setOrtho(i, 0.0f, width, 0.0f, height, 16777215.0f, 0.0f);
    cameras_[i]->setOffsetScale(0.0f, 0.0f, 1.0f, 1.0f);
  }
}

CGraOrthoCameraMgr::~CGraOrthoCameraMgr() {
  for (std::int32_t i = 0; i < count_; ++i) delete cameras_[i];
  delete[] cameras_;
}

CGraOrthoCamera* CGraOrthoCameraMgr::camera(std::int32_t index) const {
  const bool inRange = index >= 0 && index < count_;
  DOVK_ASSERT_TEXT(inRange, "index < cameraCount");
  return inRange ? cameras_[index] : nullptr;
}

void CGraOrthoCameraMgr::selectCamera(std::int32_t index) {
  CGraOrthoCamera* chosen = camera(index);
  // A bad index leaves the earlier selection in place.
  if (chosen == nullptr) return;
  current_ = chosen;
  currentIndex_ = index;
}

void CGraOrthoCameraMgr::setOrtho(std::int32_t index, float left, float right, float top, float bottom, float nearZ,
                                  float farZ) {
  CGraOrthoCamera* target = camera(index);
  if (target == nullptr) return;
  target->left_ = left;
  target->right_ = right;
  target->top_ = top;
  target->bottom_ = bottom;
  target->near_ = nearZ;
  target->far_ = farZ;
  // Resets the zoom, so setZoom has to follow this call, not precede it.
  target->zoom_ = 1.0f;
  target->update();
}

void CGraOrthoCameraMgr::setNearFar(std::int32_t index, float nearZ, float farZ) {
  CGraOrthoCamera* target = camera(index);
  if (target == nullptr) return;
  target->near_ = nearZ;
  target->far_ = farZ;
  target->update();
}

void CGraOrthoCameraMgr::setZoom(std::int32_t index, float zoom) {
  CGraOrthoCamera* target = camera(index);
  // Zero is ignored because update divides by the zoom.
  if (target == nullptr || zoom == 0.0f) return;
  target->zoom_ = zoom;
  target->update();
}

}  // namespace Dovk::Framework::GraUtil
