#pragma once
// The stage's sound bank and music. The bank of the last stage started stays loaded while the
// following stages use the same bank; it changes only at a stage start. Main thread only.
#include <string>

namespace Tavrin {

// The bank loaded last by a stage start; empty when none.
extern std::string g_stageBank;

// "HotaruBGM.bnk" for stage 508, "Stage_<area>.bnk" for areas 0 to 6, "Stage_9_<stage - 900>.bnk"
// in area 9, empty otherwise.
std::string stageBankName(int stageId);
// Unloads the remembered bank after 30 frames and forgets it.
void unloadStageBank();
// Loads the bank and remembers it; an empty name loads nothing.
void loadStageBank(const std::string& name);
// A different bank than the remembered one replaces it.
void changeStageBank(const std::string& name);

// The stage's music: the event (empty: none) and a battle bank the stage loads beside its own.
struct stcStageMusic {
  std::string event;
  std::string battleBank;
};
// Reads game flags 1017 and 1019.
stcStageMusic stageMusicChoice(int stageId);

}  // namespace Tavrin
