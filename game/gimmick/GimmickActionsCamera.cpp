/*
 * Lets gimmicks steer the map's camera: adding and removing targets, clearing them back to a
 * character, and setting zoom limits and look offset. Targets and looks go to a list per character
 * type, with -1 for both; when no list is given, the character that caused the run decides, and
 * for the zoom the controlled one stands in if there is none. Each action gives up before changing
 * anything when the map has no camera. Zoom limits and the default look are changed on the map
 * first, and the limits are copied to the camera last.
 */
#include "game/gimmick/GimmickActionsCamera.h"

#include <algorithm>
#include <cstdint>

#include "game/gimmick/Gimmick.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"

namespace Tavrin {

namespace {

// The target list of the character that caused the run; -1 (both) for anything else.
int listOfContext(const clsObjectBase* context) {
  // The kind has to be tested first, because the static cast below checks nothing.
  if (context != nullptr && context->getKind() == OBJECT_KIND_CHARACTER) {
    return static_cast<const clsCharacter*>(context)->charaType_;
  }
  return -1;
}

}  // namespace

// ---- CameraLook (42) ----

bool clsGimmickAction_CameraLook::execute(const stcActionRunContext& request) {
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  if (camera == nullptr) return false;
  // Without the argument there is no object, and the entry is a fixed point given by the offset.
  clsObjectBase* object = argSet(0) ? findTargetObject(record_.args[0]) : nullptr;
  const clsVector3 offset{argSet(1) ? static_cast<float>(record_.args[1]) : 0.0f,
                          argSet(2) ? static_cast<float>(record_.args[2]) : 0.0f, 0.0f, 1.0f};
  stcCameraTarget entry = stcCameraTarget::init(object, offset);
  if (argSet(3)) {
    // When the argument is unset, the lifetime that init() gave stays.
    entry.lifetime = twoFrameUnits(record_.args[3]);
  }
  map->lockInput(argOr(4, 0));
  // The default is -2 because -1 is already a valid value meaning both lists.
  const std::int32_t list = argOr(5, -2);
  camera->addTarget(list == -2 ? listOfContext(request.context) : list, entry);
  applyBaseEffects();
  return true;
}

// ---- DeleteCameraLook (46) ----

bool clsGimmickAction_DeleteCameraLook::execute(const stcActionRunContext& request) {
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  if (camera == nullptr) return false;
  // An id that names nothing removes the fixed points (the entries without an object).
  const clsObjectBase* object = findTargetObject(record_.args[0]);
  const std::int32_t list = argOr(1, -2);
  camera->removeTarget(list == -2 ? listOfContext(request.context) : list, object);
  applyBaseEffects();
  return true;
}

// ---- ResetCameraLook (47) ----

bool clsGimmickAction_ResetCameraLook::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  if (camera == nullptr) return false;
  // Emptied before the focus is set, so that no older target competes with it.
  camera->clearTargets();
  clsCharacter* giant = map->giant();
  // The giant only when he can be controlled; otherwise the girl, whether or not she can be.
  clsCharacter* who = giant != nullptr && giant->controllable_ ? giant : map->girl();
  if (who != nullptr) who->focusCamera();
  applyBaseEffects();
  return true;
}

// ---- SetZoom (35) ----

bool clsGimmickAction_SetZoom::execute(const stcActionRunContext& request) {
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  const stcMapData* stage = map != nullptr ? map->stageRecord() : nullptr;
  if (camera == nullptr || stage == nullptr) return false;
  map->lockInput(argOr(12, 0));
  const int frames = argOr(10, 30);
  // From weakest to strongest: the controlled character, the character that caused the run, then
  // argument 11, which picks both lists.
  int list = map->controlledType();
  if (argSet(11) && record_.args[11] != 0) {
    list = -1;
  } else if (request.context != nullptr && request.context->getKind() == OBJECT_KIND_CHARACTER) {
    list = static_cast<const clsCharacter*>(request.context.get())->charaType_;
  }
  // The record holds percentages: 150 becomes a zoom of 1.5.
  const float stageMin = static_cast<float>(stage->zoomMin) / 100.0f;
  const float stageMax = static_cast<float>(stage->zoomMax) / 100.0f;
  // The reset: stage limits and a zero look return, and the other zoom, area and look arguments
  // are not read.
  if (argSet(9) && record_.args[9] > 0) {
    map->setDefaultLook(0.0f, 0.0f);
    camera->setLook(list, clsVector3{0.0f, 0.0f, 0.0f, 1.0f}, frames);
    map->setZoomMin(stageMin);
    map->setZoomMax(stageMax);
  } else {
    // Applied before the single values, so that limits and looks given as arguments have the last
    // word.
    if (argSet(4)) map->applyCameraArea(owner_);
    if (argSet(0)) map->setZoomMin(static_cast<float>(record_.args[0]) / 100.0f);
    if (argSet(1)) map->setZoomMax(static_cast<float>(record_.args[1]) / 100.0f);
    // Starting from the present look keeps the other axis when only one is given.
    clsVector3 look = map->defaultLook();
    if (argSet(5) || argSet(6)) {
      if (argSet(5)) look.x = static_cast<float>(record_.args[5]);
      if (argSet(6)) look.y = static_cast<float>(record_.args[6]);
      map->setDefaultLook(look.x, look.y);
      camera->setLook(list, map->defaultLook(), frames);
    } else if (argSet(13) || argSet(14)) {
      // World pixels, made relative to where the camera stands.
      const clsVector3 at = camera->getPosition();
      // A point at x 900 with the camera at 600 gives a look of 300.
      if (argSet(13)) look.x = static_cast<float>(record_.args[13]) - at.x;
      if (argSet(14)) look.y = static_cast<float>(record_.args[14]) - at.y;
      map->setDefaultLook(look.x, look.y);
      map->lookAtDefault(frames, list);
    }
    // A percentage of the stage's limit, not of the current one: 80 with a stage minimum of 0.5
    // gives 0.4. Coming later, it wins over arguments 0 and 1.
    if (argSet(7)) map->setZoomMin(static_cast<float>(record_.args[7]) * stageMin / 100.0f);
    if (argSet(8)) map->setZoomMax(static_cast<float>(record_.args[8]) * stageMax / 100.0f);
  }
  for (int i = 0; i < clsMapCamera::kListCount; ++i) {
    // A negative list lets each index through; otherwise only the chosen character's limits
    // change.
    if (list >= 0 && list != i) continue;
    camera->zoomMin_[i] = map->zoomMin();
    camera->zoomMax_[i] = map->zoomMax();
  }
  return true;
}

}  // namespace Tavrin
