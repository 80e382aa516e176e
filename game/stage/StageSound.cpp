#include "game/stage/StageSound.h"

#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

std::string g_stageBank;

namespace {

constexpr int kBankUnloadFrames = 30;
// Whether the stage holds g_stageBank: it gives its one hold back while an event has the stage's
// sound paused, and takes it again when the sound resumes.
bool g_stageBankHeld = false;

}  // namespace

std::string stageBankName(int stageId) {
  const int area = stageId / 100;
  if (stageId == 508) return "HotaruBGM.bnk";
  if (area >= 0 && area <= 6) return "Stage_" + std::to_string(area) + ".bnk";
  if (area == 9) return "Stage_9_" + std::to_string(stageId - 900) + ".bnk";
  return std::string();
}

void releaseStageBank() {
  if (!g_stageBankHeld) return;
  g_stageBankHeld = false;
  clsSoundManager::getInstance().unloadBank(g_stageBank, kBankUnloadFrames);
}

void unloadStageBank() {
  releaseStageBank();
  g_stageBank.clear();
}

void loadStageBank(const std::string& name) {
  if (name.empty()) return;
  if (g_stageBankHeld) {
    if (name == g_stageBank) return;
    releaseStageBank();
  }
  g_stageBankHeld = true;
  // A bank that does not load leaves the stage silent; the game goes on.
  if (!clsSoundManager::getInstance().loadBank(name)) {
    Dovk::Core::debugPrintf("stage sound bank \"%s\" not loaded\n", name.c_str());
  }
  g_stageBank = name;
}

void resetStageSoundState() {
  g_stageBank.clear();
  g_stageBankHeld = false;
}

void changeStageBank(const std::string& name) {
  if (name == g_stageBank) return;
  unloadStageBank();
  loadStageBank(name);
}

stcStageMusic stageMusicChoice(int stageId) {
  stcStageMusic music;
  const int area = stageId / 100;
  if (area < 0 || area > 6) return music;
  if (area != 0 || stageId == 1) music.event = "BGM_Stage_" + std::to_string(area);
  if (stageId == 508) music.event = "BGM_Hotaru_Stage1";
  if (stageId == 506) {
    music.battleBank = "BlanBattle.bnk";
    if (getFlag(1017) != 0) music.event = "BGM_Battle_Blan";
  }
  if (stageId == 606) {
    music.battleBank = "ViolaBattle.bnk";
    if (getFlag(1019) != 0) music.event = "BGM_Battle_Viola";
  }
  return music;
}

}  // namespace Tavrin
