#pragma once
// Wake-ups of the threads of the calling process as the kernel counts them: each time a thread
// goes to sleep of its own accord (a lock, a semaphore, a condition, a timer) it is woken again
// later, and its count of voluntary context switches grows by one. The renderer's threads are the
// ones the OpenGL driver starts for itself: Mesa's software rasterizer names them "llvmpipe-N" and
// wakes each of them a few times for every scene it rasterizes (a scene ends at each flush: a
// change of the draw framebuffer, a copy between framebuffers, a swap, a read-back, a write to a
// resource a queued draw reads), so their wake-ups per frame tell how many scenes a frame has.
// Mesa's driver thread, which runs the OpenGL calls a program queues when the driver is told to
// (the game's window system does), is the driver's too: Mesa names it after the program, with
// ":gl0" at the end.
//
// Preloaded (PresentMark.cpp) into the game and into the idle benchmark's reference program: both
// count over the same presents and write the counts to a descriptor. A thread that ended inside
// the window drops out of the counts.
#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "GlCallCounts.h"

namespace bench {

struct stcThreadWakeups {
  std::uint64_t renderer = 0;  // the software rasterizer's threads and the driver's thread
  std::uint64_t other = 0;     // every other thread of the process
  int rendererThreads = 0;
  int driverThreads = 0;  // of them, Mesa's driver threads
  // Processor time so far (nanoseconds, the scheduler's count) of the main thread, of the
  // renderer's threads and of the others.
  std::uint64_t mainNanoseconds = 0;
  std::uint64_t rendererNanoseconds = 0;
  std::uint64_t otherNanoseconds = 0;
};

// Reads /proc/self/task: threads that ended before the call are not counted.
inline stcThreadWakeups countThreadWakeups() {
  stcThreadWakeups counts;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return counts;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    char path[320];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    char name[32] = {};
    if (FILE* file = std::fopen(path, "r")) {
      if (std::fgets(name, sizeof name, file) == nullptr) name[0] = '\0';
      std::fclose(file);
    }
    std::snprintf(path, sizeof path, "/proc/self/task/%s/status", entry->d_name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) continue;
    char line[128];
    std::uint64_t switches = 0;
    while (std::fgets(line, sizeof line, file) != nullptr) {
      constexpr const char* kKey = "voluntary_ctxt_switches:";
      if (std::strncmp(line, kKey, std::strlen(kKey)) == 0)
        switches = std::strtoull(line + std::strlen(kKey), nullptr, 10);
    }
    std::fclose(file);
    std::uint64_t nanoseconds = 0;
    std::snprintf(path, sizeof path, "/proc/self/task/%s/schedstat", entry->d_name);
    if (FILE* times = std::fopen(path, "r")) {
      unsigned long long running = 0;
      if (std::fscanf(times, "%llu", &running) == 1) nanoseconds = running;
      std::fclose(times);
    }
    const char* driverMark = std::strstr(name, ":gl");
    const bool driverThread = driverMark != nullptr && driverMark[3] >= '0' && driverMark[3] <= '9';
    const bool renderer = std::strncmp(name, "llvmpipe", 8) == 0 || driverThread;
    (renderer ? counts.renderer : counts.other) += switches;
    counts.rendererThreads += renderer ? 1 : 0;
    counts.driverThreads += driverThread ? 1 : 0;
    if (std::strtol(entry->d_name, nullptr, 10) == getpid()) {
      counts.mainNanoseconds += nanoseconds;
    } else {
      (renderer ? counts.rendererNanoseconds : counts.otherNanoseconds) += nanoseconds;
    }
  }
  closedir(tasks);
  return counts;
}

// Counts the wake-ups, the processor time and the OpenGL calls (GlCallCounts.h) between two
// presents (counted from 1 at the return of the first) and writes them to a descriptor once:
// "renderer other frames rendererThreads seconds mainSeconds rendererSeconds otherSeconds
// colourClears depthStencilClears draws vertices blits pixels0 pixels1 pixels2 pixels3\n" (the three
// seconds after "seconds" are processor time; the pixels the draws shaded by kind, ShadedPixels.h,
// each -1 when the driver could not count them).
struct stcWakeupWindow {
  int first = 0;
  int last = 0;
  int descriptor = -1;
  stcThreadWakeups start;
  stcGlCallCounts startCalls;
  double startSeconds = 0;

  static double nowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

  // After present number presents returned.
  void atPresent(int presents) {
    if (descriptor < 0 || last <= first) return;
    if (presents == first) {
      start = countThreadWakeups();
      startCalls = glCallCounts();
      startSeconds = nowSeconds();
      startShadedPixels();
    }
    if (presents != last) return;
    const stcThreadWakeups end = countThreadWakeups();
    const stcGlCallCounts calls = glCallCounts();
    const double seconds = nowSeconds() - startSeconds;
    const stcShadedPixels shaded = finishShadedPixels();
    const auto pixels = [&shaded](int kind) {
      return shaded.counted ? static_cast<long long>(shaded.pixels[kind]) : -1LL;
    };
    const auto callsSince = [](std::uint64_t now, std::uint64_t then) {
      return static_cast<unsigned long long>(now - then);
    };
    char text[384];
    const int length = std::snprintf(
        text, sizeof text, "%llu %llu %d %d %.6f %.6f %.6f %.6f %llu %llu %llu %llu %llu %lld %lld %lld %lld\n",
        static_cast<unsigned long long>(end.renderer - start.renderer),
        static_cast<unsigned long long>(end.other - start.other), last - first, end.rendererThreads, seconds,
        static_cast<double>(end.mainNanoseconds - start.mainNanoseconds) * 1e-9,
        static_cast<double>(end.rendererNanoseconds - start.rendererNanoseconds) * 1e-9,
        static_cast<double>(end.otherNanoseconds - start.otherNanoseconds) * 1e-9,
        callsSince(calls.colourClears, startCalls.colourClears),
        callsSince(calls.depthStencilClears, startCalls.depthStencilClears), callsSince(calls.draws, startCalls.draws),
        callsSince(calls.vertices, startCalls.vertices), callsSince(calls.blits, startCalls.blits), pixels(0),
        pixels(1), pixels(2), pixels(3));
    if (length > 0 && write(descriptor, text, static_cast<std::size_t>(length)) != length) {
      // The benchmark then reports no count.
    }
    close(descriptor);
    descriptor = -1;
  }
};

}  // namespace bench
