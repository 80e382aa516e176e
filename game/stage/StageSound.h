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
// The stage holds its bank (Tavrin::clsSoundManager) from its load until it unloads it, or
// releases it while an event has paused the stage's sound; it never holds it twice, so that what
// it gives back is its own hold only.
//
// Gives the stage's hold on the remembered bank back (unloaded 30 frames later when nobody else
// holds it); the bank stays remembered for a later load.
void releaseStageBank();
// Gives the stage's hold back and forgets the bank.
void unloadStageBank();
// Loads the bank and remembers it; an empty name loads nothing, a bank held already is kept.
void loadStageBank(const std::string& name);
// A different bank than the remembered one replaces it.
void changeStageBank(const std::string& name);
// Forgets the bank and the hold without giving it back (the sound manager's own state is its own).
void resetStageSoundState();

// The stage's music: the event (empty: none) and a battle bank the stage loads beside its own.
struct stcStageMusic {
  std::string event;
  std::string battleBank;
};
// Reads game flags 1017 and 1019.
stcStageMusic stageMusicChoice(int stageId);

}  // namespace Tavrin
