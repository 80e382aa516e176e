/*
 * Draws a developer overlay: menu pages, load and heap graphs and a percentage read-out.
 * initialize creates the singleton and adds the heap page. On each call update reads the first
 * pad, moves through the menu, offers the input to the pages and writes load and heap samples into
 * ring buffers. draw then sets up a 2D pass in pixels, draws the menu's items and plots the same
 * buffers from the positions update left, raising the peak values on the way.
 */
#include "source/DeveView/DeveView.h"

#include <algorithm>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/HeapInfo.h"
#include "source/Core/Singleton.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraMemMgr.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFontDraw.h"
#include "source/Input/Pad.h"

namespace Dovk::Framework::DeveView {

namespace {

constexpr std::uint32_t kButton0 = 1u << 0;
constexpr std::uint32_t kButton1 = 1u << 1;
constexpr std::uint32_t kButton6 = 1u << 6;
constexpr std::uint32_t kButton7 = 1u << 7;

Gra::CGraMgrWin* graphics() { return static_cast<Gra::CGraMgrWin*>(Gra::CGraMgr::s_singleton); }

// Percentage of a graphics heap in use; index 0 is the GPU-local heap, another index the IO-mapped
// one. 48 MiB used of 64 MiB gives 75. A missing manager or a heap of size 0 gives 0, which also
// keeps the division from a zero divisor.
float heapUse(int index) {
  Gra::CGraMemMgr* memory = Gra::CGraMemMgr::s_singleton;
  if (memory == nullptr || memory->heapSize(index) == 0) return 0.0f;
  Core::Memory::CLinkBlockHeap& heap = index == 0 ? memory->gpuLocalHeap() : memory->gpuIoMapHeap();
  return static_cast<float>(heap.bytesInUse()) * 100.0f / static_cast<float>(memory->heapSize(index));
}

}  // namespace

int initialize() {
  Core::printLogHeader("DeveView", "initialize", true);
  CDeveView::create();
  // The heap page is added only when the menu manager already exists, so that has to be created
  // before this runs.
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(new CGmemHeapInfoMenu());
  }
  Core::printLogFooter();
  return 0;
}

int update() {
  if (CDeveView::s_singleton != nullptr) CDeveView::s_singleton->update(Input::g_pads[0]);
  return 0;
}

int terminate() {
  Core::printLogHeader("DeveView", "terminate", false);
  CDeveView::release();
  Core::printLogFooter();
  return 0;
}

CDeveView* CDeveView::s_singleton = nullptr;

void CDeveView::create() { Core::createSingleton(s_singleton, "CDeveView", DOVK_HERE); }
void CDeveView::release() { Core::releaseSingleton(s_singleton, "CDeveView", DOVK_HERE); }

CDeveView::CDeveView() : renderer_(new Gra::Renderer::CGraRenderer()) {}

CDeveView::~CDeveView() {
  // draw does nothing while text_ is null, and it is deleted here, so an object assigned to it
  // belongs to this class from then on.
  delete text_;
  delete renderer_;
}

// Menu keys come first, then the pages get their input record, and the samples are stored last.
// Clearing the pad can only hide buttons from code that reads it after this call, so the game's
// own input has to come later in the frame.
void CDeveView::update(Input::CPad& pad) {
  Core::Debug::CDeveMenuMgr* menu = Core::Debug::CDeveMenuMgr::s_singleton;
  if (menu != nullptr && (pad.m_held & kButton7) != 0) {
    const auto entries = static_cast<std::int32_t>(menu->pages().size());
    bool moved = true;
    // Button 7 is the modifier, and one of buttons 6, 0 and 1 acts per call, tested in that order.
    // With three pages, button 0 goes from position 2 to 0 and button 1 from 0 to 2.
    if ((pad.m_pressed & kButton6) != 0) {
      menuShown_ = true;
      // Opening from position 0 goes on to page 1 when there is more than one page.
      if (menuPosition_ == 0 && entries > 1) menuPosition_ = 1;
    } else if ((pad.m_pressed & kButton0) != 0) {
      menuPosition_ = menuPosition_ + 1 < entries ? menuPosition_ + 1 : 0;
    } else if ((pad.m_pressed & kButton1) != 0) {
      menuPosition_ = menuPosition_ > 0 ? menuPosition_ - 1 : entries - 1;
    } else {
      moved = false;
    }
    if (moved && entries > 0) {
      // Brings the position back into range when the number of pages has changed, or when stepping
      // back through an empty list left it at -1.
      menuPosition_ = std::clamp(menuPosition_, 0, entries - 1);
      Core::Debug::CDeveMenu* page = menu->pages()[static_cast<std::size_t>(menuPosition_)];
      menu->setCurrentPage(page);
      menuShown_ = page != nullptr;
    }
  }

  input_ = {};
  const std::uint32_t words[3] = {pad.m_repeat, pad.m_held, pad.m_pressed};
  for (int group = 0; group < 3; ++group) {
    for (int k = 0; k < 16; ++k) {
      // Repeat, held and pressed states fill entries 16 to 31, 32 to 47 and 48 to 63; the first 16
      // stay 0. Held slot 14 therefore lands in entry 32 + 14 = 46 and pressed slot 5 in 48 + 5 =
      // 53, both of which CGmemHeapInfoMenu::update reads.
      input_.buttons[16 * (group + 1) + k] = (words[group] >> kRecordButtonBits[k]) & 1u;
    }
  }
  if (menu != nullptr) {
    menu->update(&input_);
    // A page used the input: the game does not see any of the pad's buttons this frame.
    if (input_.consumed) pad.clearButtons(0xFFFFFFFFu);
  }

  // The positions move on once in interval_ calls. With an interval of 3, two calls overwrite the
  // current slot and the third steps to the next, so a finished slot holds the last value stored
  // in it, not an average.
  if (--countdown_ <= 0) {
    countdown_ = interval_;
    const auto cpuLength = static_cast<std::int32_t>(histories_[HISTORY_CPU].size());
    const auto memoryLength = static_cast<std::int32_t>(histories_[HISTORY_GPU_LOCAL].size());
    // CPU and GPU share this position, which wraps at the length of the CPU history. The memory
    // series share the other one, which wraps at the GPU-local length.
    if (cpuLength > 0) historyPosition_ = (historyPosition_ + 1) % cpuLength;
    if (memoryLength > 0) memoryHistoryPosition_ = (memoryHistoryPosition_ + 1) % memoryLength;
  }
  auto store = [](std::vector<float>& history, std::int32_t position, float value) {
    // A history may be empty or shorter than the one its position wraps at; a sample that falls
    // outside is dropped.
    if (position >= 0 && position < static_cast<std::int32_t>(history.size())) history[position] = value;
  };
  Gra::CGraMgr* manager = Gra::CGraMgr::s_singleton;
  store(histories_[HISTORY_CPU], historyPosition_, manager != nullptr ? manager->getCpuLoad() : 0.0f);
  store(histories_[HISTORY_GPU], historyPosition_, manager != nullptr ? manager->getGpuLoad() : 0.0f);
  store(histories_[HISTORY_GPU_LOCAL], memoryHistoryPosition_, heapUse(0));
  store(histories_[HISTORY_GPU_IOMAP], memoryHistoryPosition_, heapUse(1));
}

// Draws one framed bar per series, 3 pixels apart, with 100 percent filling the area's height. At
// a height of 200, a value of 25 gives a bar 50 high standing on the bottom edge. A line across
// each frame marks the peak.
void CDeveView::drawBars(const SGraphArea& area, const std::int32_t* series, std::int32_t count,
                         const std::uint32_t* colours) {
  const float bottom = area.y + area.height;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t s = series[i];
    const float x = area.x + static_cast<float>(i) * (area.width + 3.0f);
    const auto& history = histories_[s];
    // CPU and GPU read the load position, all others the memory position. The two memory series
    // are excluded by name because the comparison alone would not depend on which kind they are.
    const std::int32_t position = s < HISTORY_GPU_LOCAL && s != HISTORY_MEMORY_A && s != HISTORY_MEMORY_B
                                      ? historyPosition_
                                      : memoryHistoryPosition_;
    const float value = position < static_cast<std::int32_t>(history.size()) ? history[position] : 0.0f;
    GraUtil::drawBoxLine(x, area.y, 0.0f, area.width, area.height, 0xFFFFFFFFu);
    const float peakY = bottom - area.height * peaks_[s] / 100.0f;
    GraUtil::drawLine(x, peakY, 0.0f, x + area.width, peakY, colours[i]);
    const float barHeight = area.height * std::min(value, 100.0f) / 100.0f;
    // The height stops at the frame, but the colour test uses the uncut value: from 100 up, one
    // fixed colour replaces the series' own.
    GraUtil::drawBox(x, bottom - barHeight, 0.0f, area.width, barHeight, value >= 100.0f ? 0x800000FFu : colours[i]);
  }
}

void CDeveView::drawLines(const SGraphArea& area, const std::int32_t* series, std::int32_t count,
                          const std::uint32_t* colours, std::int32_t position) {
  // Also keeps a negative width from the conversion to size_t below, which would be undefined.
  if (area.width <= 1.0f) return;
  const float bottom = area.y + area.height;
  GraUtil::drawBox(area.x, area.y, 0.0f, area.width, area.height, 0x32FFFFFFu);
  GraUtil::drawLine(area.x, area.y + area.height / 2.0f, 0.0f, area.x + area.width, area.y + area.height / 2.0f,
                    0xFF808080u);
  GraUtil::drawBoxLine(area.x, area.y, 0.0f, area.width, area.height, 0xFFFFFFFFu);
  // The engine's frame clock, the vertical-blank count: the ticks move with the game's frames,
  // not with how often this view happened to draw.
  const auto shift = static_cast<float>(Core::System::g_virtualVBlank.m_vblankCount[0].load() % 50);
  // The grid lines stand 50 pixels apart and move left by one pixel per period. A count of 120
  // gives a shift of 20, so lines stand 20, 70, 120 and so on from the right edge.
  for (float x = area.x + area.width - shift; x > area.x; x -= 50.0f) {
    GraUtil::drawLine(x, area.y, 0.0f, x, bottom, 0x80808080u);
  }
  Gra::CGraOnceHeap* heap = Gra::CGraOnceHeap::s_singleton;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto& history = histories_[series[i]];
    const auto length =
        static_cast<std::int32_t>(std::min<std::size_t>(history.size(), static_cast<std::size_t>(area.width)));
    if (length >= 2 && heap != nullptr) {
      // A line list takes two vertices per segment, so inner samples are written twice: 100
      // samples make 99 segments and 198 vertices.
      const auto vertexCount = static_cast<std::uint32_t>(2 * (length - 1));
      auto* v = static_cast<GraUtil::SVertexVC*>(heap->memalign(32, vertexCount * sizeof(GraUtil::SVertexVC)));
      // When the heap has no room only this curve is left out; the peak line below is still drawn.
      if (v != nullptr) {
        // The slot after the newest sample holds the oldest. With 8 samples and position 5, the
        // reads go 6, 7, 0 and on to 5.
        const auto size = static_cast<std::int32_t>(history.size());
        auto pointAt = [&](std::int32_t k) {
          // From the oldest sample, one pixel per sample.
          const float value = history[static_cast<std::size_t>((position + 1 + k) % size)];
          return GraUtil::SVertexVC{area.x + static_cast<float>(k), bottom - area.height * value / 100.0f, 0.0f,
                                    colours[i]};
        };
        for (std::int32_t k = 0; k + 1 < length; ++k) {
          v[2 * k] = pointAt(k);
          v[2 * k + 1] = pointAt(k + 1);
        }
        GraUtil::drawVertexVC(v, static_cast<std::int32_t>(vertexCount), Gra::Renderer::PRIMITIVE_LINE_LIST, 0);
      }
    }
    const float peakY = bottom - area.height * peaks_[series[i]] / 100.0f;
    // Keeps the low 24 bits of the series colour and swaps the top byte, so 0x80800000 becomes
    // 0x1E800000.
    GraUtil::drawLine(area.x, peakY, 0.0f, area.x + area.width, peakY, (colours[i] & 0x00FFFFFFu) | 0x1E000000u);
  }
}

void CDeveView::draw() {
  Core::Debug::CDeveMenuMgr* menu = Core::Debug::CDeveMenuMgr::s_singleton;
  Gra::CGraMgrWin* manager = graphics();
  // Checked before any renderer state or global is touched. update does not depend on text_ and
  // goes on sampling.
  if (text_ == nullptr || renderer_ == nullptr || manager == nullptr) return;
  std::vector<Core::Debug::SDeveDrawItem> items;
  if (menu != nullptr) {
    menu->collectDrawItems();
    items = menu->drawItems();
  }
  const auto width = static_cast<float>(manager->screenWidth);
  const auto height = static_cast<float>(manager->screenHeight);

  Gra::Renderer::CGraRenderer& r = *renderer_;
  manager->bindDefaultTargets(&r);
  Core::getIdentityMatrix(r.projection_);
  // Maps pixels to clip space with y pointing down: x from 0 to width becomes -1 to 1, and y from
  // 0 to height becomes 1 to -1. At a width of 1280, x = 640 gives 640 * 2 / 1280 - 1 = 0. A z of
  // 0 lands at depth 0.5.
  r.projection_.m[0][0] = 2.0f / width;
  r.projection_.m[1][1] = -2.0f / height;
  r.projection_.m[2][2] = -0.005f;
  r.projection_.m[3][0] = -1.0f;
  r.projection_.m[3][1] = 1.0f;
  r.projection_.m[3][2] = 0.5f;
  Core::getIdentityMatrix(r.view_);
  Core::getIdentityMatrix(r.viewProjection_);
  // With an identity view the product is the projection itself, so a copy is enough.
  r.viewProjection_ = r.projection_;
  r.matricesChanged_ = true;
  // As the game's 2D pass: depth always passes, no stencil masks.
  r.renderState_.setDepthFunction(7);
  r.renderState_.b &= 0x0000FFFFu;
  // The GraUtil draw calls below take no renderer, so this global has to be set before the first
  // of them. It stays set when draw returns.
  GraUtil::g_graUtilRenderer = &r;
  GraUtil::g_graUtilDefaultShader = 1;
  text_->renderer_ = &r;
  r.beginScene();

  // A first pass over the text items finds how far down they reach, because the backing box has to
  // be drawn before them to lie behind. The box starts at the top of the screen: text at y 48 with
  // size 16 makes it 64 high. The value in top only tells whether some text starts above the lower
  // edge.
  float top = height;
  float lowest = 0.0f;
  bool anyText = false;
  for (const auto& item : items) {
    if (item.texture != nullptr || item.text == nullptr) continue;
    anyText = true;
    top = std::min(top, static_cast<float>(item.y));
    lowest = std::max(lowest, static_cast<float>(item.y + item.size));
  }
  if (anyText && top < height) GraUtil::drawBox(0.0f, 0.0f, 0.0f, width, lowest, 0x80202020u);
  for (const auto& item : items) {
    if (item.texture != nullptr) {
      // The item holds the address of a texture pointer, not the texture, so the pointer is read
      // at draw time and an item whose texture is null at that moment is skipped.
      Gra::CGraTexWin* texture = *static_cast<Gra::CGraTexWin* const*>(item.texture);
      if (texture == nullptr) continue;
      // An item size of 0 stands for the texture's own size, separately for width and height.
      const float w = item.width != 0 ? static_cast<float>(item.width) : texture->width_;
      const float h = item.height != 0 ? static_cast<float>(item.height) : texture->height_;
      GraUtil::drawSprite(texture, item.x, item.y, 0.0f, w, h, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);
    } else if (item.text != nullptr) {
      text_->setEdge(item.outline, 0.3f);
      text_->charWidth_ = text_->charHeight_ = static_cast<float>(item.size);
      text_->draw(item.x, item.y, item.colour, item.text);
    }
  }

  // The cast turns a negative position into a huge one, so the size tests below cover both ends.
  const auto cpu = static_cast<std::size_t>(historyPosition_);
  // Peaks only rise here, so a single CPU sample of 100 or more would pin the line at the top;
  // such samples are left out for this series alone.
  if (cpu < histories_[HISTORY_CPU].size() && histories_[HISTORY_CPU][cpu] < 100.0f) {
    peaks_[HISTORY_CPU] = std::max(peaks_[HISTORY_CPU], histories_[HISTORY_CPU][cpu]);
  }
  // Relies on the order of the enum: a series added between HISTORY_GPU and HISTORY_COUNT gets a
  // peak here and is read at the memory position.
  for (std::int32_t s = HISTORY_GPU; s < HISTORY_COUNT; ++s) {
    const auto position = static_cast<std::size_t>(s == HISTORY_GPU ? historyPosition_ : memoryHistoryPosition_);
    if (position < histories_[s].size()) peaks_[s] = std::max(peaks_[s], histories_[s][position]);
  }
  if (readOut_ != 0) {
    text_->setEdge(true, 0.3f);
    text_->charWidth_ = text_->charHeight_ = readOutSize_;
    const float cpuLoad = cpu < histories_[HISTORY_CPU].size() ? histories_[HISTORY_CPU][cpu] : 0.0f;
    const float gpuLoad = cpu < histories_[HISTORY_GPU].size() ? histories_[HISTORY_GPU][cpu] : 0.0f;
    text_->drawf(readOutX_, readOutY_, text_->z_, 0xFFFFFFFFu, "CPU:%7.3f%%", static_cast<double>(cpuLoad));
    text_->drawf(readOutX_, readOutY_ + readOutSize_, text_->z_, 0xFFFFFFFFu, "GPU:%7.3f%%",
                 static_cast<double>(gpuLoad));
  }
  // Series and colours are paired by index, and the counts 2 and 4 in the calls below have to
  // match the array lengths.
  static constexpr std::int32_t kLoadSeries[2] = {HISTORY_CPU, HISTORY_GPU};
  static constexpr std::uint32_t kLoadColours[2] = {0x80800000u, 0x80000080u};
  static constexpr std::int32_t kMemorySeries[4] = {HISTORY_MEMORY_A, HISTORY_MEMORY_B, HISTORY_GPU_LOCAL,
                                                    HISTORY_GPU_IOMAP};
  static constexpr std::uint32_t kMemoryColours[4] = {0x80FF8000u, 0x800000FFu, 0x8000FF00u, 0x80FF00FFu};
  if (graphs_[GRAPH_LOAD_BARS].enabled) drawBars(graphs_[GRAPH_LOAD_BARS], kLoadSeries, 2, kLoadColours);
  if (graphs_[GRAPH_MEMORY_BARS].enabled) drawBars(graphs_[GRAPH_MEMORY_BARS], kMemorySeries, 4, kMemoryColours);
  if (graphs_[GRAPH_LOAD_LINES].enabled) {
    drawLines(graphs_[GRAPH_LOAD_LINES], kLoadSeries, 2, kLoadColours, historyPosition_);
  }
  if (graphs_[GRAPH_MEMORY_LINES].enabled) {
    drawLines(graphs_[GRAPH_MEMORY_LINES], kMemorySeries, 4, kMemoryColours, memoryHistoryPosition_);
  }

  text_->setEdge(false, text_->edgeThreshold_);
  r.endScene();
  r.flushAndRender();
  r.reset();
}

// Works while entry 46 (held) is set and entry 53 or 54 (pressed) comes in; 53 wins when both do.
// The two differ only in the heading printed before the report. The result is false even when the
// input was used; that is signalled through consumed, on which CDeveView::update clears the pad.
bool CGmemHeapInfoMenu::update(Core::Debug::SDeveInput* input) {
  if (input == nullptr || input->buttons[46] == 0) return false;
  const bool report = input->buttons[53] != 0;
  const bool analyze = !report && input->buttons[54] != 0;
  if (!report && !analyze) return false;
  // Wipes the shared record, so code that reads it after this page finds no button set.
  for (std::uint8_t& button : input->buttons) button = 0;
  input->consumed = true;
  Core::debugPrintf(report ? "Heap\n" : "Heap Analyze\n");
  Core::Memory::printHeapInfo();
  return false;
}

void CGmemHeapInfoMenu::draw() {
  setTextSize(16);
  setColour(0xFFFFFFFFu);
  print(0, 0, 0xfff020d0u, "Gmem Heap Info");
  print(0, 16, 0xff0000ffu, "Normal Heap");
  Core::Memory::SHeapInfo large{};
  Core::Memory::SHeapInfo small{};
  Core::Memory::getLargeHeapInfo(large);
  Core::Memory::getSmallHeapInfo(small);
  // The %X formats read an unsigned int, so the 64-bit sizes have to be narrowed first; 4 GiB and
  // above show only their low 32 bits.
  const auto u = [](std::uint64_t value) { return static_cast<unsigned>(value); };
  print(0, 32, 0xFFFFFFFFu, "       L:%8X %8X/%8X %s", u(Core::Memory::getLargeHeapSize()), u(large.freeTotal),
        u(large.largestFree), "LargeHeap");
  print(0, 48, 0xFFFFFFFFu, "                  %8X/%8X %2d/%2d", u(large.lowestFreeTotal), u(large.lowestLargestFree),
        static_cast<int>(large.freeBlocks), static_cast<int>(large.highestFreeBlocks));
  print(350, 32, 0xFFFFFFFFu, "S:%6X  %6X/%6X %s", u(Core::Memory::getSmallHeapSize()), u(small.freeTotal),
        u(small.largestFree), "SmallHeap");
  print(0, 64, 0xff0000ffu, "Graphics Heap");
  if (Gra::CGraMemMgr* memory = Gra::CGraMemMgr::s_singleton) {
    // Both formats take size, free total, largest free block and name in this order, because a
    // single print call serves them.
    const char* formats[2] = {"GpuLocal:%8X %8X/%8X %s", "GpuIoMap:%8X %8X/%8X %s"};
    const char* names[2] = {"GpuLocal", "GpuIoMap"};
    for (int i = 0; i < 2; ++i) {
      Core::Memory::CLinkBlockHeap& heap = i == 0 ? memory->gpuLocalHeap() : memory->gpuIoMapHeap();
      Core::Memory::SHeapInfo info{};
      heap.getInfo(info);
      // Each heap takes two rows 16 apart, 80 and 96 or 128 and 144, which leaves 160 for the last
      // line.
      const int y = i == 0 ? 80 : 128;
      print(0, y, 0xFFFFFFFFu, formats[i], u(memory->heapSize(i)), u(info.freeTotal), u(info.largestFree), names[i]);
      // The first pair holds the lowest values reached. The second is free blocks over blocks in
      // use, unlike the large heap's row above, which ends with the highest number of free blocks.
      print(0, y + 16, 0xFFFFFFFFu, "                  %8X/%8X %2d/%2d", u(info.lowestFreeTotal),
            u(info.lowestLargestFree), static_cast<int>(info.freeBlocks), heap.blocksInUse());
    }
  }
  if (Gra::CGraOnceHeap* once = Gra::CGraOnceHeap::s_singleton) {
    print(0, 160, 0xFFFFFFFFu, "Sys : %6X/%6X Gra : %6X/%6X", u(once->usedSys()), u(once->maxUsedSys()),
          u(once->used()), u(once->maxUsed()));
  }
}

}  // namespace Dovk::Framework::DeveView
