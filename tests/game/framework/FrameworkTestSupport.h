#pragma once
// Shared pieces of the framework tests: a scratch working directory, a recording fake of the
// load indicators, and a reset of the framework's globals between tests.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameState.h"
#include "game/framework/LoadIndicator.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/Settings.h"
#include "game/framework/Task.h"
#include "platform/kernel/File.h"

using namespace Tavrin;

namespace frameworktest {

// Makes a fresh folder the current directory while alive (the game's files are relative to it).
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/framework_XXXXXX";
    path_ = mkdtemp(pattern);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Records every call the load manager makes of an indicator; the test sets what it reports.
class FakeIndicator : public clsLoadIndicator {
 public:
  explicit FakeIndicator(std::string indicatorName) : name(std::move(indicatorName)) {}
  void setup(int bank, int file, int dataId, int newMotion) override {
    log.push_back("setup " + std::to_string(bank) + " " + std::to_string(file) + " " + std::to_string(dataId) + " " +
                  std::to_string(newMotion));
    motion = newMotion;
  }
  void attachPlayers() override { log.push_back("attach"); }
  void setScreenPosition(float x, float y, float depth) override {
    std::ostringstream text;
    text << "position " << x << " " << y << " " << depth;
    log.push_back(text.str());
  }
  int getMotion() const override { return motion; }
  void setMotion(int newMotion) override {
    log.push_back("motion " + std::to_string(newMotion));
    if (newMotion != motion) frame = 0.0f;
    motion = newMotion;
  }
  float getFrame() const override { return frame; }
  void setFrame(float newFrame) override {
    log.push_back("frame " + std::to_string(static_cast<int>(newFrame)));
    frame = newFrame;
  }
  int getSegmentType() const override { return segmentType; }
  void advance() override {
    ++advances;
    frame += advanceStep;
  }
  void setColor(std::uint32_t newColor) override { color = newColor; }
  void fadeColor(std::uint32_t target, int frames) override {
    std::ostringstream text;
    text << "fade " << std::hex << target << std::dec << " " << frames;
    log.push_back(text.str());
    if (frames == 0) color = target;
  }
  void markForDrawing() override { ++marks; }
  void release() override { log.push_back("release"); }

  std::string name;
  std::vector<std::string> log;
  int motion = 0;
  float frame = 0.0f;
  float advanceStep = 0.0f;  // frames added per advance
  int segmentType = 0;
  int advances = 0;
  int marks = 0;
  std::uint32_t color = 0;
};

// The fakes made by fakeIndicatorFactory, in creation order (loading mark, saving mark, overlay).
inline std::vector<FakeIndicator*>& fakeIndicators() {
  static std::vector<FakeIndicator*> made;
  return made;
}

inline std::unique_ptr<clsLoadIndicator> fakeIndicatorFactory() {
  static const char* const names[] = {"loading", "saving", "overlay"};
  auto fake = std::make_unique<FakeIndicator>(names[fakeIndicators().size() % 3]);
  fakeIndicators().push_back(fake.get());
  return fake;
}

// Puts the game's state back to its start-up state, and the platform's test hooks off.
inline void resetFrameworkGlobals() {
  resetGameState();
  platform::setFileFaultHookForTesting({});
}

}  // namespace frameworktest
