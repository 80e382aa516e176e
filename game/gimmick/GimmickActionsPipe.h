#pragma once
// Devices with little scripts of their own: the pipe that swallows the girl, carries her through
// and lets her out (or pans the camera), the cart whose animation follows whether it is pushed,
// and the circulator with its on, off and hurried modes that keeps a partner in step. Main thread
// only; each action belongs to its owner gimmick.
#include <cstdint>

#include "game/gimmick/GimmickAction.h"

namespace Tavrin {

class clsCharacter;

// The girl's collision settings outside a pipe.
constexpr std::uint16_t kGirlCategoryBits = 2;
constexpr std::uint16_t kGirlMaskBits = 0xFFFF;
// Frames a pipe takes to carry the girl in or out.
constexpr std::int32_t kPipeFrames = 60;

// 32: args[0] 1 takes the girl in (weightless, colliding with nothing, the camera let go), any
// other value lets her out (all of that undone); with an offset in args[1] and args[2] she first
// travels by minus that offset over 60 frames, and the common effects follow at the end. With
// args[0] unset and a duration in args[3], the camera pans to (args[1], args[2] + 150) while the
// girl waits at (args[1], args[2]).
class clsGimmickAction_Pipe : public clsGimmickAction {
 public:
  void update() override;
  bool execute(const stcActionRunContext& request) override;

  std::int32_t pipeFrames = 0;
  std::int32_t pipeStartX = 0;
  std::int32_t pipeStartY = 0;

 private:
  // The girl back to normal: followed by the camera, animating at normal speed, with gravity and
  // collisions.
  void letGirlOut(clsCharacter& girl) const;
};

// 31: a cart with one child gimmick: at rest (args[0]) a push starts its moving motion (args[1]),
// without a push it stops (args[2]), and when that ends it rests again; the child plays the
// matching sequences (args[3] to args[5]).
class clsGimmickAction_Trail : public clsGimmickAction {
 public:
  void update() override;
  bool execute(const stcActionRunContext&) override {
    running = true;
    return true;
  }
};

// 25: switches its owner on (110 starting, then 130 running) and off (120 stopping, then 100) and
// shows the same on the partner args[0], one higher while hurried: a shadow call on a running
// circulator hurries it for 600 frames.
class clsGimmickAction_Circulator : public clsGimmickAction {
 public:
  void update() override;
  bool execute(const stcActionRunContext& request) override;

  std::int32_t hurryFrames = 0;
};

}  // namespace Tavrin
