#pragma once
// The three time channels of the world. Each frame every channel decides whether the frame is a
// tick of it; tweens and frame counters step by the inverse of their channel's slow-down, and
// the physics step moves each body at the pace of its own channel (TimeScaledStep.h). The
// channels live for the whole run and are reset at every stage set-up. Main thread only.

namespace Tavrin {

// One link of a slow-down chain.
struct stcTimeScaleNode {
  stcTimeScaleNode* next = nullptr;  // parent link; null ends the chain
  float factor = 1.0f;               // 1 normal pace, 5 a fifth of the pace, 0 or below stops
  float accumulator = 0.0f;          // grows by 1 / product each frame; a tick takes 1 off
  bool tick = false;                 // this frame is a tick of this link
};

enum eTIME_CHANNEL { TIME_CHANNEL_GAME = 0, TIME_CHANNEL_A = 1, TIME_CHANNEL_B = 2, TIME_CHANNEL_COUNT = 3 };

// Channel 0 is the whole game; A (the characters' bodies, tweens and counters) and B (everything
// else) chain to channel 0, so a slow game slows both.
extern stcTimeScaleNode g_timeChannels[TIME_CHANNEL_COUNT];

// The fastest pace a chain runs at, as a product of its factors. A channel ticks at most once a frame,
// so a faster pace only lengthens the steps that divide by the product (a counter's step, a body's or
// a particle's move in a frame). Only below this product would a step leave a float's range: the
// physics step gives the bodies of a hurried class their velocities divided by the product and their
// masses times it, and the library squares what it makes of them (the length of a move, a contact's
// mass matrix), which stays within a float for bodies down to a milligram only while the inverse of
// the product is at most 2^40 (a counter's own step, 1 / product, would hold far more).
constexpr float kFastestTimeScale = 0x1p-40f;

// The product of the factors along the chain from node; 0 as soon as the running product is 0 or
// below (or not a number, as an endless factor times 0 is), at least kFastestTimeScale otherwise.
// An endless product stays endless: its inverse is 0, a channel that does not advance. Null gives 1
// (plain frames).
float calcTimeScale(const stcTimeScaleNode* node);

// Whether a channel with this factor of its own stands still: 0 or below, not a number, or endless.
bool timeFactorStops(float factor);

// Once per frame, before any other world work of the frame: channel 0, then A, then B. A channel
// whose product is 0 or below does not tick and keeps its accumulator; otherwise the accumulator
// grows by 1 / product and a frame that brings it to 1 is a tick (at most one per frame).
void updateTimeChannels();

// Stage set-up: factors 1, accumulators 0, no ticks, A and B chained to channel 0. From the first
// reset on, the key map paces its button edges by channel A's tick (before it, every frame counts
// as a tick, which is what an unslowed channel gives).
void resetTimeChannels();

}  // namespace Tavrin
