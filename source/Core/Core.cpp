/*
 * Fills the shared sine, cosine and identity tables, then starts, runs and stops the engine's
 * services. The tables and the identity matrix hold zeros until initialize has run, so it must
 * come before any use of them. After that, update drives the task and delayed-delete managers
 * through their singletons, skipping a null one.
 */
#include "source/Core/Core.h"

#include <cmath>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Debug/DeveProfiler.h"
#include "source/Core/Memory/AsyncMemory.h"
#include "source/Core/Memory/DelayDeleteMgr.h"
#include "source/Core/Memory/HeapInfo.h"
#include "source/Core/Task.h"
#include "source/Core/system/VirtualVBlank.h"

std::atomic<bool> g_engineQuitFlag{false};

namespace Dovk::Core {

// Indexed by degree with no wrapping: callers must bring the angle into 0 to 359 first, so -90 is
// read at 270.
float g_sinTable[360];
float g_cosTable[360];
float g_sinTableFine[3600];
float g_cosTableFine[3600];
const float g_vectorW1[4] = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {
constexpr float kDegree = 0.017453292f;
SMatrix44 g_identity{};

void fillMathTables() {
  for (int i = 0; i < 360; ++i) {
    g_sinTable[i] = std::sin(static_cast<float>(i) * kDegree);
    g_cosTable[i] = std::cos(static_cast<float>(i) * kDegree);
  }
  for (int i = 0; i < 3600; ++i) {
    // The float division keeps the tenths: entry 905 is 90.5 degrees.
    const float angle = (static_cast<float>(i) / 10.0f) * kDegree;
    g_sinTableFine[i] = std::sin(angle);
    g_cosTableFine[i] = std::cos(angle);
  }
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) g_identity.m[row][column] = row == column ? 1.0f : 0.0f;
  }
}
}  // namespace

const char* getBuildDate() { return "Mar 10 2017"; }
const char* getBuildTime() { return "11:10:52"; }
const char* getBuildName() { return "Dovk"; }
const char* getBuildVersion() { return ""; }

void getIdentityMatrix(SMatrix44& out) { out = g_identity; }
const SMatrix44& identityMatrix() { return g_identity; }

// Scaling by 2 in x, then moving by 5 in y, takes 1 to 7. The sum builds in a local, so the result
// may be assigned back to x or y.
SMatrix44 multiply(const SMatrix44& x, const SMatrix44& y) {
  SMatrix44 p{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += x.m[r][k] * y.m[k][c];
      p.m[r][c] = sum;
    }
  }
  return p;
}

int initialize() {
  printLogHeader("Core", "initialize", true);
  // Cleared before the services start, because worker threads read it and a leftover true would
  // tell them to end.
  g_engineQuitFlag = false;
  fillMathTables();
  Memory::printHeapRanges();
  Memory::CAsyncMemory::create();
  System::startVirtualVBlank();
  CTaskMgr::create();
  Memory::CDelayDeleteMgr::create();
  Debug::CDeveMenuMgr::create();
  if (Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Debug::CDeveMenuMgr::s_singleton->addPage(new Debug::CDeveProfiler);
  }
  printLogFooter();
  return 0;
}

// The virtual vblank closes last, after the managers are released.
int terminate() {
  printLogHeader("DovkCore", "terminate", false);
  Memory::CAsyncMemory::release();
  Memory::CDelayDeleteMgr::release();
  Debug::CDeveMenuMgr::release();
  CTaskMgr::release();
  System::closeVirtualVBlank();
  printLogFooter();
  return 0;
}

void update() {
  if (CTaskMgr::s_singleton != nullptr) CTaskMgr::s_singleton->run();
  if (Memory::CDelayDeleteMgr::s_singleton != nullptr) Memory::CDelayDeleteMgr::s_singleton->sweep();
}

}  // namespace Dovk::Core
