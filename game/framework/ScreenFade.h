#pragma once
// The screen fade: one coloured box over the whole 960 x 544 screen whose colour moves towards a
// target over a number of frames. Any subsystem starts it with a priority; the frame loop steps it
// once a frame and draws it last in the screen pass. The stage task's own tint is a record of the
// same form, started and stepped by the same rules. Main thread only.
#include <cstdint>

namespace Tavrin {

struct stcScreenFade {
  std::uint32_t current = 0;   // ARGB drawn this frame (alpha in the top byte)
  std::uint32_t start = 0;     // ARGB at step 0
  std::uint32_t target = 0;    // ARGB at the last step
  int step = -1;               // steps done; -1 when idle
  int count = -1;              // steps of the running fade; -1 when idle
  float depth = 0.0f;          // depth of the box
  std::uint16_t priority = 0;  // of the running request; 0 when idle
};

extern stcScreenFade g_screenFade;

// Per channel A, R, G, B: a + (b - a) x t in double precision, cut toward zero, low 8 bits kept.
std::uint32_t lerpArgb(std::uint32_t a, std::uint32_t b, double t);
// Starts a fade of the record towards target over frames x 2 steps (the duration counts pairs of
// frames); 0 frames sets the colour at once. Ignored when the record's priority is higher.
void fadeStart(stcScreenFade& fade, std::uint32_t target, int frames, float depth, std::uint16_t priority);
// One step of the record.
void fadeUpdate(stcScreenFade& fade);

void screenFadeStart(std::uint32_t target, int frames, float depth, std::uint16_t priority);
// One step of g_screenFade; the frame loop calls it once a frame while the window is active.
void screenFadeUpdate();
// All colours 0, idle, priority 0 (start-up).
void screenFadeReset();

}  // namespace Tavrin
