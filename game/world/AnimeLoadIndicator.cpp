/*
 * Wraps one animation object as a load indicator and keeps a frame count beside it. getFrame picks
 * between the two through playable, and setFrame writes both, so switching between them starts
 * from the frame last set.
 */
#include "game/world/AnimeLoadIndicator.h"

#include "source/Mirrow/GraAnmPlayer.h"

namespace Tavrin {

clsAnimeLoadIndicator::clsAnimeLoadIndicator() {
  // The registry is built first so that it outlives the load manager that owns this indicator.
  constructAnimeRegistry();
}

void clsAnimeLoadIndicator::setup(int bank, int file, int dataId, int motion) {
  anime_.setup(bank, file, dataId, motion);
  countedFrame_ = 0.0f;
}

void clsAnimeLoadIndicator::attachPlayers() { anime_.attachPlayers(true); }

void clsAnimeLoadIndicator::setScreenPosition(float x, float y, float depth) {
  anime_.coordinateMode_ = kAnimeCoordScreen;
  anime_.setPosition(clsVector3{x, y, depth, 1.0f});
}

void clsAnimeLoadIndicator::setMotion(int motion) {
  // Only a real change of motion restarts the count; setting the same motion again on each frame
  // must not hold it at 0.
  if (motion != anime_.getMotion()) countedFrame_ = 0.0f;
  anime_.setMotion(motion);
}

bool clsAnimeLoadIndicator::playable() const {
  const Dovk::Mirrow::CGraAnmPlayer* player = anime_.currentPlayer();
  return player != nullptr && player->pSeq_ != nullptr;
}

float clsAnimeLoadIndicator::getFrame() const { return playable() ? anime_.getFrame() : countedFrame_; }

void clsAnimeLoadIndicator::setFrame(float frame) {
  countedFrame_ = frame;
  anime_.setFrameValue(frame);
}

void clsAnimeLoadIndicator::advance() {
  anime_.update(true);
  // Tested after the update, so the count grows only while no sequence is bound.
  if (!playable()) countedFrame_ += 1.0f;
}

void clsAnimeLoadIndicator::release() {
  anime_.release();
  countedFrame_ = 0.0f;
}

std::unique_ptr<clsLoadIndicator> createAnimeLoadIndicator() { return std::make_unique<clsAnimeLoadIndicator>(); }

}  // namespace Tavrin
