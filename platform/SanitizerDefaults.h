#pragma once
// Allocations that SDL, Xlib and the GL drivers keep for the life of the process (thread-local
// error buffers of threads SDL did not start, driver tables), and the blocks that the Vorbis
// encoder's set-up loses for streams of more than two channels (tools and tests make such streams).
// Programs built with the leak checker return this from __lsan_default_suppressions.
namespace platform {
inline const char* leakSuppressions() {
  return "leak:libSDL2\n"
         "leak:libX11\n"
         "leak:libEGL\n"
         "leak:libGLX\n"
         "leak:libGL.so\n"
         "leak:libgallium\n"
         "leak:swrast_dri\n"
         "leak:libdbus\n"
         "leak:vorbis_encode_setup_init\n";
}

// The address checker's record of dynamic thread-local blocks goes wrong for the GL drivers'
// libraries (it has scanned a made-up range and crashed at exit); those blocks are the drivers'
// own, whose allocations are suppressed above anyway, so they are not tracked.
inline const char* addressCheckerOptions() { return "intercept_tls_get_addr=0"; }
}  // namespace platform

#define DOVK_DEFINE_LEAK_SUPPRESSIONS()                                                         \
  extern "C" const char* __lsan_default_suppressions();                                         \
  extern "C" const char* __asan_default_options();                                              \
  extern "C" const char* __lsan_default_suppressions() { return platform::leakSuppressions(); } \
  extern "C" const char* __asan_default_options() { return platform::addressCheckerOptions(); }
