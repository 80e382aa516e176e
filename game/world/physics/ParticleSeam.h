#pragma once
// Where the world meets particle systems (a system of our own, attached to a world): the world
// steps every attached stepper once after its rigid bodies, with the step's time. Particles are
// of time class B: a stepper solves its particles only when tickB is set, moves them by
// velocity x dt / factorB when factorB > 0 and leaves them in place otherwise. Main thread only.
#include <box2d/box2d.h>

#include "game/world/physics/TimeScaledStep.h"

namespace Tavrin {

class clsParticleStepper {
 public:
  clsParticleStepper() = default;
  clsParticleStepper(const clsParticleStepper&) = delete;
  clsParticleStepper& operator=(const clsParticleStepper&) = delete;
  virtual ~clsParticleStepper() = default;

  virtual void stepParticles(const stcPhysicsTimeContext& context, float dt, int particleIterations) = 0;
};

// What a body built from a particle group needs of the group: its particles' positions (metres)
// and the particles' diameter (metres). The positions stay the group's.
struct stcParticleGroupView {
  const b2Vec2* positions = nullptr;
  int count = 0;
  float diameter = 0.0f;
};

}  // namespace Tavrin
