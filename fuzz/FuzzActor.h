#pragma once
// What the actors of the fuzz targets that run animated gimmicks share: players that load at once,
// and no transform, colour, sound or time channel to keep. Each target gives the sequences, the
// frames and the hit areas its inputs need.
#include <cstdint>

#include "game/gimmick/MapGimmickAnime.h"

class clsFuzzInertActor : public Tavrin::clsGimmickActor {
 public:
  void attachPlayers() override { loaded_ = true; }
  void loadSoundKeys() override {}
  void release() override { loaded_ = false; }
  bool playersLoaded() const override { return loaded_; }
  void setTimeChannel(Tavrin::stcTimeScaleNode*) override {}
  void setScale(float, float) override {}
  void place(const Tavrin::clsVector3&, int) override {}
  void setRotation(float) override {}
  void setSoundOwner(Tavrin::clsObjectBase*) override {}
  void applyTransform() override {}
  void setColor(std::uint32_t) override {}
  void fadeColor(int, std::uint32_t, int, Tavrin::stcTimeScaleNode*) override {}
  void fadeLayerColor(const char*, int, std::uint32_t, int, Tavrin::stcTimeScaleNode*) override {}
  void setLayerGroup(const char*, const char*) override {}
  void setPlayerKeyParam(int, int) override {}

 protected:
  bool loaded_ = false;
};
