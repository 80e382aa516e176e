#pragma once
// One running script: a main function that runs the script's global `Main` coroutine frame by
// frame, a pool of further coroutines the script starts itself (CallFunction), and the tables
// that map the small ids a script uses to stage objects, points, effects and emitters.
//
// Owners call, per scene: load ("data/" + script name), and only when it succeeds setup and
// start; then update once per frame until it returns true, or stop to cut the scene short. A
// script object is reused for scene after scene; its main state keeps its globals between scenes.
// Main thread only; nothing is locked.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/script/DemoRequest.h"
#include "game/world/EffectManager.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"
#include "game/world/particle/ParticleManager.h"
#include "source/Core/Debug/RepeatedLines.h"

struct lua_State;

namespace platform {
class DebugOutputGate;
}

namespace Tavrin {

class clsFunction;
class clsMap;
class clsMapCamera;
class clsEmitterHolding;
class clsMapGimmick;
class clsObject;
class clsParticleEmitter;
class clsTask_MainGame;
class clsTask_MemoryFlagment;
struct stcScriptBounds;
struct stcTimeScaleNode;

class clsScript {
 public:
  clsScript();
  // Leaves g_activeScripts, so the list never holds a destroyed script.
  ~clsScript();
  clsScript(const clsScript&) = delete;
  clsScript& operator=(const clsScript&) = delete;

  [[nodiscard]] bool load(const std::string& path);
  void setup(const stcDemoRequest& args, clsTask_MainGame* game);
  // Main first runs at the next update. A script that starts while its stage task runs a memory
  // scene plays in that scene (its map and camera).
  void start();
  // One frame; true on the frame the script finishes (it has then stopped itself).
  bool update();
  // Ends the script at once; harmless when it is not running. What it made lives on where it lives
  // (its emitters and generators in the particle manager, its effects in theirs, its drops and
  // joints in their worlds) until it is destroyed there or the stage ends; only the script's own
  // accounts (its ids, its memory and log bounds) are closed.
  void stop();

  // The running script that owns a Lua state or coroutine; null when none does.
  static clsScript* findScriptByState(lua_State* L);
  // A memory scene is about to go (with its gimmicks): every running script that plays in it goes
  // back to its stage task's map and camera, and its ids bound to those gimmicks name nothing.
  static void leaveCalledStage(const clsTask_MemoryFlagment* scene, const std::vector<clsMapGimmick*>& gimmicks);

  clsObject* findObject(int id) const;
  clsVector3 findPoint(int id) const;
  // The bound object's position, else the stored point, else (0, 0, 0, 1).
  clsVector3 getPosition(int id) const;
  void bindMapObject(int scriptId, int mapId);
  // The map the script plays on: the map of the memory scene it called, else its stage task's;
  // null without either.
  clsMap* stageMap() const;
  // The first gimmick of that map whose record id is mapId % 10000 + 10000 x the map's stage (a
  // script may give the local number or a full id of any stage); null when none.
  clsMapGimmick* findStageGimmick(int mapId) const;
  // The gimmicks that lookup searches.
  std::size_t stageGimmickCount() const;
  // Whether the id is bound to an effect that still plays. An id whose effect has ended names
  // nothing (its handle may have gone to another effect since): false, and the script says "effect
  // <handle> not found!", counted while it repeats.
  bool findEffect(int id) const;
  // Says that call made less than it asked for, or nothing, because what it makes is at a cap where
  // it lives, as the line "<call>: <what>" (what: "nothing made, the particle manager keeps at most
  // ..."); a report of the script, counted when repeated: a repeat is the same call at the same cap
  // having done the same (its whole line), so that a call cut short and one that made nothing are
  // counted apart.
  void reportAtCap(const char* call, const std::string& what) const;
  clsParticleEmitter* findParticle(int id);
  // Destroys the emitter the name names, if it is still there.
  void releaseEmitter(const stcEmitterName& name);
  void deleteParticle(int id);
  void deleteAllParticles();

  // Starts the global function `name` as a further coroutine: an idle pooled function is reused
  // (its state keeps its globals), else a new one loads path into a new state. The search, the
  // coroutine and a new state with its file are charged as work of the running code; null, with
  // nothing started, when the budget cannot cover them. The pool owns the function.
  clsFunction* callFunction(const std::string& name, const std::string& path);
  // Stops every running pooled coroutine of exactly that name.
  void deleteFunction(const std::string& name);
  bool isAnyFunctionRunning() const;
  // Whether the script's code runs this frame: on each tick of its pace channel, and every frame
  // while its own stop of the game's channel holds (see slowStop_).
  bool pacedThisFrame() const;

  // Writes a problem of this script on the debug output as "script <file>: <what>", or "script
  // <file> (<function>): <what>" for one of a coroutine. The same line again right after is
  // counted instead of written; the count follows as the line with " (repeated N times)" when
  // another line comes or the script stops. A report made for running code is charged to it as
  // work (kScriptWorkPerReport): a loop of reports ends with the budget. Like everything written
  // while its code runs or its owner writes about its runs (logGate), it counts against the
  // script's log bound (kScriptLogBurstBytes), which is one for all the script's runs: past it,
  // lines are held back. The script says so at the end of the frame it first held one back, and how
  // many lines and bytes it held back at the first stop at which the bound has room for that line
  // (else when the script is destroyed). Until the bound is clear again (nothing held back, nothing
  // owed) it says neither again: runs that follow one another without end write within the bound.
  void report(const std::string& what, const std::string& function = {}) const;
  // The same for why its code stopped at a broken bound. A script that filled its log first still
  // says it: the line goes past the log bound when the bound has no room for it, its cost owed
  // (Dovk::Core::CLogBudget::force), once until the bound is clear again.
  void reportStop(const std::string& what, const std::string& function);
  // The script's log bound, for its owner's lines about the script's runs (an event started or
  // ended): installed as the thread's gate while it writes them, they count against it too.
  platform::DebugOutputGate* logGate() const;
  // The same for a report whose text (made by describe, a callable giving std::string) follows
  // from key: a repeat of the last report is known by its key and counted, charged as a value,
  // before any text is made.
  template <class Describe>
  void reportKeyed(const Dovk::Core::SLineKey& key, Describe describe) const {
    if (reports_.isRepeat(key)) {
      chargeReport(false);
      return;
    }
    writeReport(describe(), {}, key);
  }

  stcDemoRequest args_{};
  clsTask_MainGame* game_ = nullptr;
  clsTask_MemoryFlagment* calledStage_ = nullptr;
  clsMapCamera* camera_ = nullptr;
  // The work and memory bounds all the states of the script share.
  std::shared_ptr<stcScriptBounds> bounds_;
  std::shared_ptr<clsFunction> mainFunction_;
  std::vector<std::shared_ptr<clsFunction>> functionPool_;
  // Each id keeps the name of the effect it was bound to (its handle and serial).
  std::map<int, stcEffectName> effectIds_;
  // Each id keeps the name of the emitter it was bound to (its handle and serial).
  std::map<int, stcEmitterName> particleIds_;
  std::map<int, clsObjectRef<clsObject>> objectIds_;
  std::map<int, clsVector3> pointIds_;
  bool running_ = false;
  std::string path_;
  // The channel whose ticks pace the script's code; null runs it every frame.
  stcTimeScaleNode* paceChannel_ = nullptr;
  // The script stopped the game's channel with Slow (0 or below, or endless). While that stop holds
  // (the channel's factor still stops it), the script's code runs every frame whatever its pace
  // channel does, so that it can start the world again; a stop still holding when the script ends
  // stays, as any slowdown it leaves does.
  bool slowStop_ = false;
  std::vector<std::string> loadedBanks_;

 private:
  // Charges a report (written, or a counted repeat) to the running code of the script.
  void chargeReport(bool written) const;
  // Says how much log output the script held back since it last said so, if any: through its log
  // bound when that has room for the line (else the line waits for a later stop), or past it.
  void sayHeldLog(bool pastBound);
  // Writes line past the script's log bound, its cost owed by the bound.
  void writePastLogBound(const std::string& line);
  // Forgets what the script said past its log bound once the bound holds nothing back and owes nothing.
  void noteClearLog();
  std::string reportLine(const std::string& what, const std::string& function) const;
  void writeReport(const std::string& what, const std::string& function, const Dovk::Core::SLineKey& key) const;

  // Reports are not part of the script's state: a const script reports too.
  mutable Dovk::Core::CRepeatedLines reports_;
  // Since its log bound was last clear, the script said that it holds back log output, and said
  // past the bound why its code stopped.
  bool logHoldSaid_ = false;
  // The emitters its particle ids name are its own to address: the particle manager keeps them.
  std::unique_ptr<clsEmitterHolding> emitterHolding_;
  bool stopSaidPastBound_ = false;
};

// The scripts between setup and stop, in set-up order.
extern std::vector<clsScript*> g_activeScripts;

}  // namespace Tavrin
