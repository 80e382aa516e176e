#pragma once
// The Core module: the first engine module started and the last one stopped.
#include <atomic>
#include <cstdint>

namespace Dovk::Core {

struct SMatrix44 {
  float m[4][4];
};

int initialize();
int terminate();
// Once per frame on the main thread: the engine tasks, then the delayed-delete sweep.
void update();

const char* getBuildDate();
const char* getBuildTime();
const char* getBuildName();
const char* getBuildVersion();

void getIdentityMatrix(SMatrix44& out);
const SMatrix44& identityMatrix();
// The row-vector product x * y (x applied first).
SMatrix44 multiply(const SMatrix44& x, const SMatrix44& y);

// Sine and cosine of every whole degree and of every tenth of a degree, filled by initialize.
extern float g_sinTable[360];
extern float g_cosTable[360];
extern float g_sinTableFine[3600];
extern float g_cosTableFine[3600];
extern const float g_vectorW1[4];

}  // namespace Dovk::Core

// The program is to end. Set by the window procedure (window thread) and by the game's tear-down;
// read by the frame loop and the engine's worker threads.
extern std::atomic<bool> g_engineQuitFlag;
