/*
 * Looks up each listed entry point by name and carries on past a missing one, so the rest are
 * still filled in.
 */
#include "platform/gfx/gl/GlFunctions.h"

#include <SDL2/SDL.h>

namespace platform::gfx::gl {

bool Functions::load() {
  bool complete = true;
// The stringized name joins the prefix, so Enable is looked up as "glEnable".
#define DOVK_GL_LOAD(type, name)                                    \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (name == nullptr) complete = false;
  DOVK_GL_FUNCTIONS(DOVK_GL_LOAD)
#undef DOVK_GL_LOAD
  return complete;
}

}  // namespace platform::gfx::gl
