#include "game/world/TimeChannels.h"

#include <cmath>

#include "game/framework/FrameworkHooks.h"

namespace Tavrin {

stcTimeScaleNode g_timeChannels[TIME_CHANNEL_COUNT] = {
    {nullptr, 1.0f, 0.0f, false},
    {&g_timeChannels[TIME_CHANNEL_GAME], 1.0f, 0.0f, false},
    {&g_timeChannels[TIME_CHANNEL_GAME], 1.0f, 0.0f, false},
};

float calcTimeScale(const stcTimeScaleNode* node) {
  // In double: two small factors of a chain do not round to a stop on the way.
  double product = 1.0;
  for (; node != nullptr; node = node->next) {
    product *= static_cast<double>(node->factor);
    // A factor that is not a number stops the chain too, so it cannot poison an accumulator.
    if (!(product > 0.0)) return 0.0f;
  }
  return product < static_cast<double>(kFastestTimeScale) ? kFastestTimeScale : static_cast<float>(product);
}

bool timeFactorStops(float factor) { return !(factor > 0.0f) || std::isinf(factor); }

void updateTimeChannels() {
  for (stcTimeScaleNode& channel : g_timeChannels) {
    const float product = calcTimeScale(&channel);
    if (product <= 0.0f) {
      channel.tick = false;
      continue;
    }
    channel.accumulator += 1.0f / product;
    channel.tick = channel.accumulator >= 1.0f;
    if (channel.tick) channel.accumulator -= 1.0f;
  }
}

void resetTimeChannels() {
  for (stcTimeScaleNode& channel : g_timeChannels) channel = stcTimeScaleNode{};
  g_timeChannels[TIME_CHANNEL_A].next = &g_timeChannels[TIME_CHANNEL_GAME];
  g_timeChannels[TIME_CHANNEL_B].next = &g_timeChannels[TIME_CHANNEL_GAME];
  // The framework may not see the world; it asks through its hook.
  g_frameworkHooks.timeChannelATicked = [] { return g_timeChannels[TIME_CHANNEL_A].tick; };
}

}  // namespace Tavrin
