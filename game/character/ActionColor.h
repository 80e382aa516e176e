#pragma once
// The colour exchange (clsAction_Color): the character charges while Square is held and, when it
// is let go with a partner selected (or at once when a script names the partner), swaps colour
// states with it. The exchange plays as an event scene through the script host
// (g_characterHooks.startColorScript), whose emitters stay with the receiver; without the scene
// the colours are swapped at once. Main thread only, inside the character's update; built by
// createAction. The action owns its scene and stops it when it ends.
#include <memory>

#include "game/character/Action.h"

namespace Tavrin {

class clsColorScript;

// Steps (step_).
constexpr int COLOR_STEP_CHARGE = 0;
constexpr int COLOR_STEP_EXCHANGE = 1;
constexpr int COLOR_STEP_SCRIPT = 2;

// The target is the partner when a script starts the exchange; values[0] set and not 0: no
// colour pose.
class clsAction_Color final : public clsAction {
 public:
  ~clsAction_Color() override;
  bool onStart() override;
  void onEnd() override;
  bool onUpdate(int nested) override;

  // Blocks the owner's colour use for its cool-down and undims the HUD of a charge.
  void releaseCharge();
  // The exchange sound and pose, then the scene; false when there is no scene to play.
  bool beginExchange(int nested);
  bool startScript();

  // Square was held long enough: the HUD is dimmed.
  bool charged_ = false;
  // Updates with Square held while charging.
  int holdFrames_ = 0;
  std::shared_ptr<clsColorScript> script_;

 private:
  bool runScript(int nested);
};

}  // namespace Tavrin
