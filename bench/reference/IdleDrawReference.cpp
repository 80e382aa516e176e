// The stage idle benchmark's reference: the minimal SDL2 + OpenGL 3.3 loop of bench/MinimalDrawLoop.h
// as a program of its own, paced to 60 frames a second as the game is. Per frame it clears the
// colour of its target once, draws three or more runs of four quads whose vertices it streams into
// a ring buffer, copies the target to the window upside down and presents: what a developer would
// write without an engine to show a still stage of a few quads. The quads shade the pixels given
// by kind, per frame (opaque untextured, blended untextured, opaque textured, blended textured), by
// default twelve blended, textured quads over 60% of the window; the idle benchmark gives it what
// the game's frame shaded. The idle benchmark runs it (exec) beside the game standing on a sample
// stage, with the library that counts its presents, OpenGL calls and shaded pixels preloaded
// (bench/shim/PresentMark.cpp). A quit (SIGTERM through SDL) ends it before its frames are done.
//   idle_draw_reference --frames N [--width W --height H] [--pixels P0 P1 P2 P3]
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench/MinimalDrawLoop.h"

namespace {

int drawReferenceArgument(int argc, char** argv, const char* name, int fallback) {
  for (int k = 1; k + 1 < argc; ++k) {
    if (std::strcmp(argv[k], name) == 0) return std::atoi(argv[k + 1]);
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = drawReferenceArgument(argc, argv, "--frames", 600);
  // The size the game takes headless on the sample tree, which has no settings file.
  const int width = drawReferenceArgument(argc, argv, "--width", 512);
  const int height = drawReferenceArgument(argc, argv, "--height", 384);
  bench::stcMinimalDrawPixels pixels = bench::minimalDrawDefaultPixels(width, height);
  for (int k = 1; k + 4 < argc; ++k) {
    if (std::strcmp(argv[k], "--pixels") != 0) continue;
    for (int kind = 0; kind < 4; ++kind) pixels.pixels[kind] = std::max(std::atof(argv[k + 1 + kind]), 0.0);
  }
  const bench::stcMinimalDrawTimes times = bench::runMinimalDrawLoop(frames, width, height, false, true, &pixels);
  SDL_Quit();
  return times.frames > 0 ? 0 : 1;
}
