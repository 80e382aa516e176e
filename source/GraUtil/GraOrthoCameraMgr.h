#pragma once
// Orthographic cameras for 2D drawing. The current camera's final projection is what the game's
// 2D pass and the slime renderer load into their renderers. Main thread only.
#include <cstdint>

#include "source/Core/Core.h"

namespace Dovk::Framework::GraUtil {

class CGraOrthoCamera {
 public:
  // Rebuilds the matrices and the visible bounds from the fields; owners that write the position
  // fields directly (the map camera) call it themselves.
  void update();
  // A 2D transform applied before the projection.
  void setOffsetScale(float offsetX, float offsetY, float scaleX, float scaleY);

  float left_ = 0.0f;
  float right_ = 0.0f;
  float top_ = 0.0f;
  float bottom_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  float zoom_ = 0.0f;
  float positionX_ = 0.0f;
  float positionY_ = 0.0f;
  float positionY2_ = 0.0f;  // a second y offset, not part of the visible bounds
  // Visible world rectangle with a 16-pixel margin (derived).
  float boundLeft_ = 0.0f;
  float boundRight_ = 0.0f;
  float boundTop_ = 0.0f;
  float boundBottom_ = 0.0f;
  std::uint8_t valid_ = 0;
  float offsetX_ = 0.0f;
  float offsetY_ = 0.0f;
  float scaleX_ = 0.0f;
  float scaleY_ = 0.0f;
  Core::SMatrix44 baseProjection_{};  // row vectors: row 3 is the translation
  Core::SMatrix44 projection_{};      // the final one: offset and scale, then the base
};

class CGraOrthoCameraMgr {
 public:
  static CGraOrthoCameraMgr* s_singleton;
  // Makes g_graUtilCameraCount cameras, each showing the graphics manager's screen with depth
  // 16777215 (near) to 0 (far). No camera is current until selectCamera.
  static void create();
  static void release();

  CGraOrthoCameraMgr();
  ~CGraOrthoCameraMgr();
  CGraOrthoCameraMgr(const CGraOrthoCameraMgr&) = delete;
  CGraOrthoCameraMgr& operator=(const CGraOrthoCameraMgr&) = delete;

  // An index outside the cameras made is reported and ignored by every call below.
  void selectCamera(std::int32_t index);
  // Stores the six bounds, sets zoom 1 and rebuilds.
  void setOrtho(std::int32_t index, float left, float right, float top, float bottom, float nearZ, float farZ);
  void setNearFar(std::int32_t index, float nearZ, float farZ);
  // A zoom of 0 is ignored.
  void setZoom(std::int32_t index, float zoom);

  // Null until selectCamera.
  CGraOrthoCamera* currentCamera() const { return current_; }
  std::int32_t currentIndex() const { return currentIndex_; }
  // Null outside the cameras made.
  CGraOrthoCamera* camera(std::int32_t index) const;
  std::int32_t cameraCount() const { return count_; }

 private:
  std::int32_t count_ = 0;
  CGraOrthoCamera** cameras_ = nullptr;
  CGraOrthoCamera* current_ = nullptr;
  std::int32_t currentIndex_ = 0;
};

}  // namespace Dovk::Framework::GraUtil
