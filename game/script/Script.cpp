#include "game/script/Script.h"

#include <lua.hpp>

#include <algorithm>

#include "game/framework/SoundManager.h"
#include "game/script/Function.h"
#include "game/script/ScriptStage.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "platform/kernel/DebugOutput.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

std::vector<clsScript*> g_activeScripts;

namespace {

// The kinds of report of the script itself (see reportKeyed).
constexpr char kEffectMissingReport[] = "effect missing";
constexpr char kParticleMissingReport[] = "particle missing";

bool slowStopHolds(const clsScript& script) {
  return script.slowStop_ && timeFactorStops(g_timeChannels[TIME_CHANNEL_GAME].factor);
}

void leaveActiveScripts(const clsScript* script) {
  g_activeScripts.erase(std::remove(g_activeScripts.begin(), g_activeScripts.end(), script), g_activeScripts.end());
}

}  // namespace

clsScript::clsScript()
    : bounds_(makeScriptBounds()),
      mainFunction_(std::make_shared<clsFunction>(this, bounds_)),
      emitterHolding_(std::make_unique<clsEmitterHolding>([this](std::vector<stcEmitterName>& out) {
        for (const auto& [id, name] : particleIds_) out.push_back(name);
      })) {}

clsScript::~clsScript() {
  leaveActiveScripts(this);
  functionPool_.clear();
  mainFunction_.reset();
  reports_.flush();
  sayHeldLog(true);
}

bool clsScript::load(const std::string& path) {
  path_ = path;
  // A script newly loaded starts with a whole budget in hand.
  bounds_->workInHand = -1;
  return mainFunction_->load(path);
}

void clsScript::setup(const stcDemoRequest& args, clsTask_MainGame* game) {
  clsScriptStage& stage = getScriptStage();
  game_ = game;
  camera_ = stage.camera(game);
  calledStage_ = nullptr;
  args_ = args;
  paceChannel_ = nullptr;
  objectIds_[0] = stage.character(game, CHARA_TYPE_GIRL);
  objectIds_[1] = stage.character(game, CHARA_TYPE_GIANT);
  if (clsObject* a = args.objectA) objectIds_[2] = a;
  if (clsObject* b = args.objectB) objectIds_[3] = b;
  if (std::find(g_activeScripts.begin(), g_activeScripts.end(), this) == g_activeScripts.end()) {
    g_activeScripts.push_back(this);
  }
  loadedBanks_.clear();
}

void clsScript::start() {
  mainFunction_->begin("Main");
  // The memory stage's own events start while the scene runs: they address its gimmicks.
  clsScriptStage& stage = getScriptStage();
  calledStage_ = game_ != nullptr ? stage.calledStage(game_) : nullptr;
  if (calledStage_ != nullptr) camera_ = stage.calledStageCamera(calledStage_);
  running_ = true;
}

bool clsScript::update() {
  bounds_->log.tick();
  tickScriptWork(*bounds_);
  noteClearLog();
  // One budget for the whole update: however many coroutines the script starts, the frame
  // holds one budget's worth of its work.
  const clsScriptRun run(*bounds_);
  mainFunction_->resume();
  // Taken before resuming: a coroutine started by a pooled one waits for the next frame.
  std::vector<std::shared_ptr<clsFunction>> runningNow;
  for (const auto& function : functionPool_) {
    if (function->running_) runningNow.push_back(function);
  }
  for (const auto& function : runningNow) {
    if (bounds_->broken != nullptr) break;
    function->resume();
  }
  if (bounds_->log.heldLines() > 0 && !logHoldSaid_) {
    logHoldSaid_ = true;
    const Dovk::Core::CLogBudget& log = bounds_->log;
    writePastLogBound("script " + path_ + ": writes more to the log than its bound (" + std::to_string(log.burst()) +
                      " bytes at once, " + std::to_string(log.perTick()) + " more a frame, at least " +
                      std::to_string(log.lineBytes()) + " a line); what goes past it is held back");
  }
  // A broken bound ends the whole script (the coroutine that broke it has said why).
  if (bounds_->broken != nullptr || (!mainFunction_->running_ && !isAnyFunctionRunning())) {
    stop();
    return true;
  }
  return false;
}

void clsScript::stop() {
  // What the script's end writes (the counts of its repeated reports, of the lines it held back)
  // counts against its log bound, whoever stops it.
  const platform::ThreadDebugOutputGate gate(&bounds_->log);
  game_ = nullptr;
  calledStage_ = nullptr;
  camera_ = nullptr;
  objectIds_.clear();
  pointIds_.clear();
  // The emitters and effects themselves live on in their managers.
  particleIds_.clear();
  effectIds_.clear();
  mainFunction_->running_ = false;
  for (const auto& function : functionPool_) function->running_ = false;
  functionPool_.clear();
  leaveActiveScripts(this);
  // Every load of the list held its bank; a second stop has nothing left to give back.
  if (running_) {
    for (const std::string& bank : loadedBanks_) clsSoundManager::getInstance().unloadBank(bank, 30);
  }
  running_ = false;
  slowStop_ = false;
  // The tables are empty: the memory their entries held goes back to the bound.
  releaseScriptHostMemory(*bounds_);
  reports_.flush();
  sayHeldLog(false);
}

void clsScript::sayHeldLog(bool pastBound) {
  Dovk::Core::CLogBudget& log = bounds_->log;
  if (log.heldLines() > 0) {
    const std::string line = "script " + path_ + ": " + std::to_string(log.heldLines()) + " lines (" +
                             std::to_string(log.heldBytes()) + " bytes) of log output held back";
    if (pastBound) {
      writePastLogBound(line);
    } else if (log.fits(line.size() + 1, 1)) {
      const platform::ThreadDebugOutputGate gate(&log);
      Dovk::Core::debugPrintf("%s\n", line.c_str());
    } else {
      return;
    }
    log.clearHeld();
  }
  noteClearLog();
}

void clsScript::writePastLogBound(const std::string& line) {
  const platform::ThreadDebugOutputGate ungated(nullptr);
  bounds_->log.force(line.size() + 1, 1);
  Dovk::Core::debugPrintf("%s\n", line.c_str());
}

void clsScript::noteClearLog() {
  if (bounds_->log.heldLines() != 0 || bounds_->log.owed() != 0) return;
  logHoldSaid_ = false;
  stopSaidPastBound_ = false;
}

platform::DebugOutputGate* clsScript::logGate() const { return &bounds_->log; }

// Asked by every interface call: found through the state, whatever the number of scripts and
// coroutines.
clsScript* clsScript::findScriptByState(lua_State* L) {
  const clsFunction* function = clsFunction::ofState(L);
  if (function == nullptr || !function->running_ || (function->luaState_ != L && function->thread_ != L)) {
    return nullptr;
  }
  clsScript* script = function->owner_;
  const bool active = std::find(g_activeScripts.begin(), g_activeScripts.end(), script) != g_activeScripts.end();
  return active ? script : nullptr;
}

clsObject* clsScript::findObject(int id) const {
  const auto found = objectIds_.find(id);
  return found != objectIds_.end() ? found->second : nullptr;
}

clsVector3 clsScript::findPoint(int id) const {
  const auto found = pointIds_.find(id);
  return found != pointIds_.end() ? found->second : clsVector3{};
}

clsVector3 clsScript::getPosition(int id) const {
  if (const clsObject* object = findObject(id)) return object->getPosition();
  return findPoint(id);
}

void clsScript::leaveCalledStage(const clsTask_MemoryFlagment* scene, const std::vector<clsMapGimmick*>& gimmicks) {
  for (clsScript* script : g_activeScripts) {
    if (script->calledStage_ == scene) {
      script->calledStage_ = nullptr;
      script->camera_ = getScriptStage().camera(script->game_);
    }
    // Compared, never followed: a binding may name an object that is gone already.
    for (auto& [id, object] : script->objectIds_) {
      if (std::find(gimmicks.begin(), gimmicks.end(), object) != gimmicks.end()) object = nullptr;
    }
  }
}

clsMap* clsScript::stageMap() const {
  clsScriptStage& stage = getScriptStage();
  if (calledStage_ != nullptr) return stage.calledStageMap(calledStage_);
  return game_ != nullptr ? stage.map(game_) : nullptr;
}

clsMapGimmick* clsScript::findStageGimmick(int mapId) const {
  clsMap* map = stageMap();
  return map != nullptr ? map->findLocalGimmick(mapId) : nullptr;
}

std::size_t clsScript::stageGimmickCount() const {
  const clsMap* map = stageMap();
  return map != nullptr ? map->gimmicks().size() : 0;
}

void clsScript::bindMapObject(int scriptId, int mapId) { objectIds_[scriptId] = findStageGimmick(mapId); }

bool clsScript::findEffect(int id) const {
  const auto found = effectIds_.find(id);
  if (found == effectIds_.end()) return false;
  if (getEffectManager().lives(found->second)) return true;
  const int handle = found->second.handle;
  reportKeyed({kEffectMissingReport, handle, 0},
              [handle] { return "effect " + std::to_string(handle) + " not found!"; });
  return false;
}

clsParticleEmitter* clsScript::findParticle(int id) {
  const auto found = particleIds_.find(id);
  if (found == particleIds_.end()) return nullptr;
  clsParticleEmitter* emitter = getParticleManager().findEmitter(found->second);
  if (emitter == nullptr) {
    const int handle = found->second.handle;
    reportKeyed({kParticleMissingReport, handle, 0},
                [handle] { return "particle " + std::to_string(handle) + " not found!"; });
  }
  return emitter;
}

void clsScript::reportAtCap(const char* call, const std::string& what) const {
  // Known by its whole line (the caller has made its text already): a repeat is charged as one,
  // besides the making of the line.
  static_cast<void>(chargeScriptWork(mainFunction_->luaState_, kScriptWorkPerCapLine));
  const std::string line = reportLine(std::string(call) + ": " + what, {});
  if (reports_.isRepeatLine(line)) {
    chargeReport(false);
    return;
  }
  chargeReport(true);
  reports_.write(line);
}

void clsScript::releaseEmitter(const stcEmitterName& name) {
  clsParticleManager& manager = getParticleManager();
  clsParticleEmitter* emitter = manager.findEmitter(name);
  if (emitter == nullptr) return;
  emitter->killAll();
  manager.destroyEmitter(name.handle);
}

void clsScript::deleteParticle(int id) {
  if (findParticle(id) == nullptr) return;
  releaseEmitter(particleIds_[id]);
  particleIds_.erase(id);
}

void clsScript::deleteAllParticles() {
  for (const auto& [id, name] : particleIds_) {
    if (findParticle(id) != nullptr) releaseEmitter(name);
  }
  particleIds_.clear();
}

clsFunction* clsScript::callFunction(const std::string& name, const std::string& path) {
  lua_State* L = mainFunction_->luaState_;
  // Any state of the script names its bounds.
  if (!chargeScriptWork(L, kScriptWorkPerValue * static_cast<std::int64_t>(functionPool_.size() + 1))) return nullptr;
  const clsScriptHostWork work(*bounds_);
  clsFunction* function = nullptr;
  for (const auto& pooled : functionPool_) {
    if (!pooled->running_) {
      function = pooled.get();
      break;
    }
  }
  if (function == nullptr) {
    if (!chargeScriptWork(L, kScriptWorkPerState)) return nullptr;
    functionPool_.push_back(std::make_shared<clsFunction>(this, bounds_));
    function = functionPool_.back().get();
    // A failed load is left to fail at the first resume, where the coroutine counts as finished.
    static_cast<void>(function->load(path));
    if (bounds_->broken != nullptr) return nullptr;
  }
  function->begin(name);
  return function;
}

void clsScript::deleteFunction(const std::string& name) {
  for (const auto& function : functionPool_) {
    if (function->running_ && function->functionName_ == name) function->running_ = false;
  }
}

bool clsScript::pacedThisFrame() const { return paceChannel_ == nullptr || paceChannel_->tick || slowStopHolds(*this); }

bool clsScript::isAnyFunctionRunning() const {
  return std::any_of(functionPool_.begin(), functionPool_.end(), [](const auto& f) { return f->running_; });
}

void clsScript::report(const std::string& what, const std::string& function) const { writeReport(what, function, {}); }

void clsScript::chargeReport(bool written) const {
  // Any state of the script names its bounds; a stopped bound still lets the report through.
  static_cast<void>(chargeScriptWork(mainFunction_->luaState_, written ? kScriptWorkPerReport : kScriptWorkPerValue));
}

void clsScript::reportStop(const std::string& what, const std::string& function) {
  Dovk::Core::CLogBudget& log = bounds_->log;
  {
    // The count of an earlier report's repeats is an ordinary line.
    const platform::ThreadDebugOutputGate gate(&log);
    reports_.flush();
  }
  const std::string line = reportLine(what, function);
  const bool pastBound = !stopSaidPastBound_ && !log.fits(line.size() + 1, 1);
  if (pastBound) {
    stopSaidPastBound_ = true;
    log.force(line.size() + 1, 1);
  }
  const platform::ThreadDebugOutputGate gate(pastBound ? nullptr : &log);
  chargeReport(true);
  reports_.write(line);
}

std::string clsScript::reportLine(const std::string& what, const std::string& function) const {
  std::string line = "script " + path_;
  if (!function.empty()) line += " (" + function + ")";
  return line + ": " + what;
}

void clsScript::writeReport(const std::string& what, const std::string& function,
                            const Dovk::Core::SLineKey& key) const {
  chargeReport(true);
  reports_.write(reportLine(what, function), key);
}

}  // namespace Tavrin
