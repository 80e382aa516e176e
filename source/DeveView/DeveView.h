#pragma once
// The developer view: connects the developer menu to pad 0 and to the screen. Every frame update
// turns pad 0 into the menu's input record, pages through the menu with chords of button 7, and
// samples the processor, graphics and graphics-heap load; draw records the menu's items, a load
// read-out and up to four graphs with the view's own renderer, after the game's flush. Drawing
// needs a text context and the switches, which the owner of a build sets; by default draw records
// nothing. Main thread only.
#include <cstdint>
#include <vector>

#include "source/Core/Debug/DeveMenu.h"

namespace Dovk::Gra::Renderer {
class CGraRenderer;
}
namespace Dovk::Input {
class CPad;
}
namespace Dovk::Framework::GraUtil {
class CMojiFontDraw;
}

namespace Dovk::Framework::DeveView {

// Banner, the view and the "Gmem Heap Info" page.
int initialize();
// CDeveView::update with pad 0; once per frame.
int update();
int terminate();

// The pad bit behind byte k of each 16-byte group of the input record.
constexpr std::uint8_t kRecordButtonBits[16] = {2, 3, 0, 1, 14, 13, 12, 15, 8, 9, 10, 11, 6, 7, 4, 5};

class CDeveView {
 public:
  enum EHistory : std::int32_t {
    HISTORY_CPU = 0,
    HISTORY_GPU = 1,
    HISTORY_MEMORY_A = 2,  // stays 0
    HISTORY_MEMORY_B = 3,  // stays 0
    HISTORY_GPU_LOCAL = 4,
    HISTORY_GPU_IOMAP = 5,
    HISTORY_COUNT = 6,
  };
  enum EGraph : std::int32_t {
    GRAPH_LOAD_BARS = 0,
    GRAPH_MEMORY_BARS = 1,
    GRAPH_LOAD_LINES = 2,
    GRAPH_MEMORY_LINES = 3
  };
  struct SGraphArea {
    bool enabled = false;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
  };

  static CDeveView* s_singleton;
  static void create();
  static void release();

  CDeveView();
  ~CDeveView();
  CDeveView(const CDeveView&) = delete;
  CDeveView& operator=(const CDeveView&) = delete;

  // Chords, the menu's input (a page that consumes it takes all of the pad's buttons away from
  // the game) and the load samples.
  void update(Input::CPad& pad);
  void draw();

  // The menu position the chords move (0 is the empty entry) and whether a page is shown.
  std::int32_t menuPosition() const { return menuPosition_; }
  bool menuShown() const { return menuShown_; }
  const Core::Debug::SDeveInput& lastInput() const { return input_; }

  GraUtil::CMojiFontDraw* text_ = nullptr;           // owned; never set by the engine
  Gra::Renderer::CGraRenderer* renderer_ = nullptr;  // owned
  std::int32_t historyPosition_ = 0;
  std::int32_t memoryHistoryPosition_ = 0;
  std::vector<float> histories_[HISTORY_COUNT];
  float peaks_[HISTORY_COUNT] = {};
  std::int32_t interval_ = 1;
  std::int32_t countdown_ = 1;
  std::uint8_t readOut_ = 0;
  float readOutX_ = 0.0f;
  float readOutY_ = 0.0f;
  float readOutSize_ = 16.0f;
  SGraphArea graphs_[4];

 private:
  void drawBars(const SGraphArea& area, const std::int32_t* series, std::int32_t count, const std::uint32_t* colours);
  void drawLines(const SGraphArea& area, const std::int32_t* series, std::int32_t count, const std::uint32_t* colours,
                 std::int32_t position);

  std::int32_t menuPosition_ = 0;
  bool menuShown_ = false;
  Core::Debug::SDeveInput input_;
};

// "Gmem Heap Info": the engine's memory pools and the two graphics heaps. Holding button 4,
// hat right prints the heap report and hat up the heap analysis.
class CGmemHeapInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  bool update(Core::Debug::SDeveInput* input) override;
  void draw() override;
};

}  // namespace Dovk::Framework::DeveView
