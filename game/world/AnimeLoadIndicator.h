#pragma once
// The load manager's indicators as animation objects: the loading mark, the saving mark and the
// overlay are drawn in screen coordinates, without culling. While the object has no animation to
// play (its file is missing or damaged) it counts one frame per advance instead, so that the save
// timing, which waits for the saving mark's frames, still comes to an end. Main thread only.
#include <memory>

#include "game/framework/LoadIndicator.h"
#include "game/world/Anime.h"

namespace Tavrin {

class clsAnimeLoadIndicator : public clsLoadIndicator {
 public:
  clsAnimeLoadIndicator();
  void setup(int bank, int file, int dataId, int motion) override;
  void attachPlayers() override;
  void setScreenPosition(float x, float y, float depth) override;
  int getMotion() const override { return anime_.getMotion(); }
  void setMotion(int motion) override;
  float getFrame() const override;
  void setFrame(float frame) override;
  int getSegmentType() const override { return anime_.getCurrentSegment().type; }
  void advance() override;
  void setColor(std::uint32_t color) override { anime_.setColor(color); }
  void fadeColor(std::uint32_t color, int frames) override { anime_.fadeColor(0.0f, color, frames); }
  void markForDrawing() override { anime_.drawRequest_ = true; }
  void release() override;
  void restart() override { setFrame(0.0f); }

  const clsAnime& anime() const { return anime_; }

 private:
  // The current player has an animation to play.
  bool playable() const;

  clsAnime anime_;
  float countedFrame_ = 0.0f;
};

// The factory the game's load manager uses (through g_frameworkHooks.createLoadIndicator).
std::unique_ptr<clsLoadIndicator> createAnimeLoadIndicator();

}  // namespace Tavrin
