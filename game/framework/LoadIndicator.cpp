#include "game/framework/LoadIndicator.h"

#include "game/framework/FrameworkHooks.h"

namespace Tavrin {

namespace {

// Keeps what an animation object would keep, without animation data: every segment reads as
// none, so the overlay never reaches an end or hold segment.
class clsLoadIndicatorStandIn : public clsLoadIndicator {
 public:
  void setup(int, int, int, int motion) override {
    motion_ = motion;
    frame_ = 0.0f;
  }
  void attachPlayers() override {}
  void setScreenPosition(float, float, float) override {}
  int getMotion() const override { return motion_; }
  void setMotion(int motion) override {
    if (motion != motion_) frame_ = 0.0f;
    motion_ = motion;
  }
  float getFrame() const override { return frame_; }
  void setFrame(float frame) override { frame_ = frame; }
  int getSegmentType() const override { return 0; }
  void advance() override { frame_ += 1.0f; }
  void setColor(std::uint32_t) override {}
  void fadeColor(std::uint32_t, int) override {}
  void markForDrawing() override {}
  void release() override { frame_ = 0.0f; }
  void restart() override { frame_ = 0.0f; }

 private:
  int motion_ = 0;
  float frame_ = 0.0f;
};

}  // namespace

std::unique_ptr<clsLoadIndicator> createLoadIndicator() {
  if (g_frameworkHooks.createLoadIndicator) return g_frameworkHooks.createLoadIndicator();
  return std::make_unique<clsLoadIndicatorStandIn>();
}

}  // namespace Tavrin
