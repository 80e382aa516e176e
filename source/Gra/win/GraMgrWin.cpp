/*
 * Brings up the window, the graphics device, the swap chain and the two screen targets, and then
 * runs the end of each frame. init goes from adapter to window to device to swap chain to targets,
 * and sets started last. flip presents, moves on to the next set of scratch vertex buffers and
 * carries out the display changes other threads have queued. Those changes run on the main thread
 * one at a time under displayChanging_, and they replace the views inside the targets, not the
 * target objects. Failures reach the user as message boxes, each known by a short box label.
 */
#include "source/Gra/win/GraMgrWin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Process.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"

namespace Dovk::Gra {

using namespace platform::gfx;

// Indexed 3 * winding + cull, so 4 is counter-clockwise front faces with cull value 1. Entries
// stay empty until makeStateTables fills them.
Ref<RasterizerState> g_rasterizerStates[6];
// Indexed 3 * filter + address: 0 to 2 are point filtering, 3 to 5 linear, each with address
// values 0 to 2.
Ref<SamplerState> g_samplerStates[6];

namespace {

// One message by box label. Where code is false, the code the caller passes is left out of the
// text.
struct SBoxText {
  const char* box;
  bool code;  // the text starts with the error-code line
  const char* english;
  const char* japanese;  // null: one text only
};

constexpr const char kInitEn[] = "Failed to initialize the window.";
constexpr const char kInitJa[] = "ウィンドウの初期化に失敗しました。";
constexpr const char kResizeEn[] = "Failed to resize the window size.";
constexpr const char kResizeJa[] = "ウィンドウのサイズ変更に失敗しました。";

// Texts without their first lines: "ERROR_CODE:%x\nPROCESS_NUMBER:<box>\n" is put in front.
const SBoxText kBoxes[] = {
    {"101", true, kInitEn, kInitJa},
    {"102", true, kInitEn, kInitJa},
    {"103", true, kInitEn, kInitJa},
    {"104", false, kInitEn, kInitJa},
    {"105", true, kInitEn, kInitJa},
    {"106", true, kInitEn, kInitJa},
    {"107", true, "Failed to create the DX11 Device.", "DX11のデバイスの作成に失敗しました。"},
    {"108", true, "Failed to create the swap-chain.", "スワップチェインの生成に失敗しました。"},
    {"109", true, kInitEn, kInitJa},
    {"110", true, kInitEn, kInitJa},
    {"201", true, kResizeEn, kResizeJa},
    {"202", true, kResizeEn, kResizeJa},
    {"203", true, kResizeEn, kResizeJa},
    {"204", true, kResizeEn, kResizeJa},
    {"205", true, kResizeEn, kResizeJa},
    {"206", true, kResizeEn, kResizeJa},
    {"208", true, kResizeEn, kResizeJa},
    {"209", true, kResizeEn, kResizeJa},
    {"210", true, kResizeEn, kResizeJa},
    {"211", false, kResizeEn, kResizeJa},
    {"301", true, "Failed to create scratch vertex buffer.", nullptr},
    {"501", true, "Device Lost!!。", nullptr},
};

// Boxes 401 to 406 put a blank after each line break.
struct SRecreateText {
  const char* box;
  const char* message;
};
// Searched before kBoxes. These rows always carry the code line and have no Japanese text.
const SRecreateText kRecreateBoxes[] = {
    {"401", "Failed to create the D3D11_device."}, {"402", "Failed to create the DXDI_device."},
    {"403", "Failed to create the adapter."},      {"404", "Failed to create the factory."},
    {"405", "Failed to create the swapchain."},    {"406", "Failed to get the buffer."},
};

// Builds the whole message for a box label. The tables are tried in turn and labels must match in
// full, so "201" does not find "201_0". Box "401" with code -1 gives "ERROR_CODE:ffffffff", then "
// PROCESS_NUMBER:401", then " Failed to create the D3D11_device.", each on its own line.
std::string boxText(const char* box, std::int32_t code) {
  char line[64];
  // The cast makes a negative result print as its eight hex digits. The longest line is 20
  // characters and the ending zero, well within the array.
  std::snprintf(line, sizeof line, "ERROR_CODE:%x\n", static_cast<std::uint32_t>(code));
  for (const SRecreateText& text : kRecreateBoxes) {
    if (std::strcmp(text.box, box) == 0) {
      return std::string(line) + " PROCESS_NUMBER:" + box + "\n " + text.message;
    }
  }
  // Here the name of the error stands in the text, so the code passed in is not printed.
  if (std::strcmp(box, "201_0") == 0) {
    const bool japanese = platform::getUserDefaultLocale() == platform::kLocaleJapanese;
    return std::string("ERROR_CODE:DXGI_ERROR_UNSUPPORTED\nPROCESS_NUMBER:201_0\n") +
           (japanese ? "指定の出力デバイスまたは機能レベルでは、このシステムはサポートされていません。"
                     : "The specified device interface or feature level is not supported on this system.");
  }
  for (const SBoxText& text : kBoxes) {
    if (std::strcmp(text.box, box) != 0) continue;
    // The null test comes first because a row without Japanese text must fall back to English;
    // appending a null pointer to a string is undefined.
    const bool japanese = text.japanese != nullptr && platform::getUserDefaultLocale() == platform::kLocaleJapanese;
    std::string result = text.code ? line : "";
    result += std::string("PROCESS_NUMBER:") + box + "\n" + (japanese ? text.japanese : text.english);
    return result;
  }
  // A label in neither table still gives its code and number, only without a message.
  return std::string(line) + "PROCESS_NUMBER:" + box;
}

// Tells the two results after which flip marks the device as lost; flip does not report other
// failures of present.
bool isDeviceLoss(Result result) { return result == kErrorDeviceRemoved || result == kErrorDeviceReset; }

// The vertical-blank thread reaches the manager only through this, under a lock that the
// manager's destruction also takes, so the thread never calls into a manager being destroyed.
std::mutex g_vblankMutex;
// Read and written only with g_vblankMutex held. It is null until init has made the targets, and
// again once the manager goes.
CGraMgrWin* g_vblankTarget = nullptr;

// The lock is held for the whole call, so a destructor on another thread waits until a running
// onVBlank has returned. onVBlank must therefore not take g_vblankMutex itself, as a std::mutex
// cannot be locked twice by one thread.
void vblankTrampoline() {
  std::lock_guard lock(g_vblankMutex);
  if (g_vblankTarget != nullptr) g_vblankTarget->onVBlank();
}

// The order is the order of preference: a later type is tried only when the ones before it have
// failed.
constexpr DriverType kDriverTypes[] = {DriverType::Hardware, DriverType::Software, DriverType::Reference};

// A device of the first driver type that gives one; otherwise the last type's failure.
Result createDeviceOfAnyType(std::uint32_t flags, Ref<Device>& device) {
  Result result = kErrorFail;
  for (DriverType type : kDriverTypes) {
    result = createDevice(type, flags, device);
    if (succeeded(result)) break;
  }
  return result;
}

// A dynamic vertex buffer the CPU writes, as the scratch pools hold them.
BufferDesc scratchBufferDesc(std::uint32_t byteWidth) {
  // byteWidth is the full size of a size class, not the size a caller asked for, so that the
  // buffer can be handed out again for any request of its class.
  BufferDesc desc;
  desc.byteWidth = byteWidth;
  desc.usage = Usage::Dynamic;
  desc.bindFlags = kBindVertexBuffer;
  desc.cpuWrite = true;
  return desc;
}

// Clears the display-change flag when a change ends, however it ends.
struct SDisplayChangeEnd {
  // A reference to the manager's own flag. Make this object only after winning the flag with
  // exchange(true); made earlier, it would clear the flag of a change that is still running.
  std::atomic<bool>& flag;
  ~SDisplayChangeEnd() { flag = false; }
};

}  // namespace

void showGraErrorBox(const char* box, std::int32_t code) {
  platform::MessageBoxRequest request;
  request.text = boxText(box, code);
  request.caption = "Error";
  request.icon = platform::MessageBoxIcon::Warning;
  platform::showMessageBox(request);
}

CGraMgrWin::CGraMgrWin() = default;

// The order matters: the vertical-blank thread is cut off first, then the window and the targets
// go, then the pooled buffers and states, and the device last, since all of these were made from
// it.
CGraMgrWin::~CGraMgrWin() {
  {
    std::lock_guard lock(g_vblankMutex);
    // A manager whose init stopped early was not registered, and another one may be by now; the
    // test keeps that registration in place.
    if (g_vblankTarget == this) {
      g_vblankTarget = nullptr;
      Core::System::g_vblankCallback = nullptr;
    }
  }
  started = false;
  if (device_) device_->clearState();
  teardownWindow();
  delete backBufferTarget_;
  delete depthTarget_;
  backBufferTarget_ = nullptr;
  depthTarget_ = nullptr;
  for (auto& set : scratchPools_) {
    for (auto& sizeClass : set) sizeClass.buffers.clear();
  }
  for (std::uint64_t& bytes : scratchBytes_) bytes = 0;
  // The state tables are globals and outlive the manager, so they must be emptied here or they
  // would go on holding objects of this device.
  for (auto& state : g_rasterizerStates) state.reset();
  for (auto& state : g_samplerStates) state.reset();
  swapChain_.reset();
  backBufferView_.reset();
  device_.reset();
}

// Without vsync the chosen rate is ignored and the default 60/1 is used: a chosen 75/1 is passed
// on only while vsync is set.
ModeDesc CGraMgrWin::deviceMode(std::uint32_t width, std::uint32_t height, const SRate& chosen) const {
  const SRate rate = vsync ? chosen : SRate{};
  return ModeDesc{width, height, rate.numerator, rate.denominator, Format::R8G8B8A8_UNORM};
}

// Needs device_ and window_ to be set. windowed is the opposite of the full-screen flag the
// callers hold.
Result CGraMgrWin::makeSwapChain(Factory* factory, const ModeDesc& mode, bool windowed) {
  SwapChainDesc chain;
  chain.mode = mode;
  // rebuildBackBuffer passes the same count when it resizes, so change both together.
  chain.bufferCount = 2;
  chain.window = window_;
  chain.windowed = windowed;
  chain.allowModeSwitch = true;
  const Result result = factory->createSwapChain(device_.get(), chain, swapChain_);
  // Keeps the library from answering Alt+Enter on its own, which would switch the display without
  // the depth target and the recorded sizes following.
  if (succeeded(result)) factory->makeWindowAssociation(window_, kAssociationNoWindowChanges | kAssociationNoAltEnter);
  return result;
}

// Takes buffer 0 of the swap chain and makes the view drawing goes to. A null label silences the
// box for that step; the failure is still returned. Needs both swapChain_ and device_.
Result CGraMgrWin::makeBackBufferView(const char* bufferBox, const char* viewBox) {
  Ref<Texture2D> buffer;
  if (Result result = swapChain_->getBuffer(0, buffer); failed(result)) {
    if (bufferBox != nullptr) showGraErrorBox(bufferBox, result);
    return result;
  }
  if (Result result = device_->createRenderTargetView(buffer.get(), Format::Unknown, backBufferView_); failed(result)) {
    if (viewBox != nullptr) showGraErrorBox(viewBox, result);
    return result;
  }
  return kOk;
}

// Keeps the target's object and format and changes only its size. The caller must have checked
// that depthTarget_ is not null.
void CGraMgrWin::remakeDepthTarget(std::uint32_t width, std::uint32_t height) {
  depthTarget_->releaseTargets();
  depthTarget_->createDepthTarget(depthTarget_->format_, static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(height), 0, 0);
}

void CGraMgrWin::setScreenSize(std::uint32_t width, std::uint32_t height) {
  screenWidth = static_cast<std::int32_t>(width);
  screenHeight = static_cast<std::int32_t>(height);
  backBufferWidth = width;
  backBufferHeight = height;
}

// Picks the refresh rate for a size from an output's mode list. False means the list could not be
// read or stored; a size the output does not have still answers true, with the 60/1 fallback and
// exact false. boxes chooses whether failures are shown.
bool CGraMgrWin::chooseRate(Output* output, std::uint32_t width, std::uint32_t height, const char* countBox,
                            const char* allocBox, const char* fillBox, bool boxes, SRate& rate, bool& exact) {
  exact = false;
  std::uint32_t count = 0;
  // With no array given, this call only counts the modes; the second call fills the array made for
  // that count.
  if (Result result = output->getDisplayModeList(Format::R8G8B8A8_UNORM, &count, nullptr); failed(result)) {
    if (boxes) showGraErrorBox(countBox, result);
    return false;
  }
  ModeDesc* modes = nullptr;
  if (count > 0) {
    modes = static_cast<ModeDesc*>(cv::memory::alloc(static_cast<std::uint32_t>(count * sizeof(ModeDesc)), 16));
    if (modes == nullptr) {
      if (boxes) showGraErrorBox(allocBox, kErrorOutOfMemory);
      return false;
    }
    // The block is raw memory, so each entry is constructed in place before the list is written
    // into it.
    for (std::uint32_t i = 0; i < count; ++i) new (&modes[i]) ModeDesc();
    if (Result result = output->getDisplayModeList(Format::R8G8B8A8_UNORM, &count, modes); failed(result)) {
      cv::memory::free(modes);
      if (boxes) showGraErrorBox(fillBox, result);
      return false;
    }
  }
  // The first mode of the size at exactly 60 Hz (integer rate), else the nearest to 60, the first
  // of equals; a mode with a zero denominator counts as rate 0.
  bool found = false;
  std::uint32_t bestDistance = 0;
  SRate best;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ModeDesc& mode = modes[i];
    if (mode.width != width || mode.height != height) continue;
    // Integer division drops the fraction: 60000/1001 gives 59, one away from 60 and so not exact,
    // while 60/1 is exact and ends the search.
    const std::uint32_t integerRate =
        mode.refreshDenominator != 0 ? mode.refreshNumerator / mode.refreshDenominator : 0;
    // The values are unsigned, so the smaller is taken from the larger; 50 - 60 would wrap to a
    // huge distance.
    const std::uint32_t distance = integerRate > 60 ? integerRate - 60 : 60 - integerRate;
    if (integerRate == 60) {
      best = {mode.refreshNumerator, mode.refreshDenominator};
      found = true;
      exact = true;
      break;
    }
    // found lets the first match in, because no distance is below the starting 0. After that only
    // a strictly nearer rate wins: with 75, 59 and 61 in the list, 59 replaces 75 and 61 does not
    // replace 59.
    if (!found || distance < bestDistance) {
      best = {mode.refreshNumerator, mode.refreshDenominator};
      bestDistance = distance;
      found = true;
    }
  }
  cv::memory::free(modes);
  rate = found ? best : SRate{};
  return true;
}

// Each step needs the ones before it. On a failure a box is shown and init returns at once with
// started not yet set, so onVBlank does nothing.
void CGraMgrWin::init(std::uint32_t windowWidth, std::uint32_t windowHeight, std::uint32_t backWidth,
                      std::uint32_t backHeight, std::int32_t mode) {
  mainThread_.claim();
  windowWidth_ = windowWidth;
  windowHeight_ = windowHeight;
  backBufferWidth = backWidth;
  backBufferHeight = backHeight;
  screenWidth = static_cast<std::int32_t>(windowWidth);
  screenHeight = static_cast<std::int32_t>(windowHeight);
  // mode 1 is full screen and mode 2 borderless; any other value sets neither flag.
  fullScreen = mode == 1;
  borderless = mode == 2;

  Ref<Factory> factory;
  if (Result result = createFactory(factory); failed(result)) return showGraErrorBox("101", result);
  Ref<Adapter> adapter;
  if (Result result = factory->enumAdapters(0, adapter); failed(result)) return showGraErrorBox("102", result);

  SRate rate;
  // The number of outputs is not asked for; the first index that fails ends the walk.
  for (std::uint32_t index = 0;; ++index) {
    Ref<Output> output;
    if (failed(adapter->enumOutputs(index, output))) break;
    SRate found;
    bool exact = false;
    if (!chooseRate(output.get(), backBufferWidth, backBufferHeight, "103", "104", "105", true, found, exact)) return;
    // A later output replaces the rate only when it has a mode of the size (found differs from
    // the 60/1 fallback or is exact).
    if (exact || found.numerator != 60 || found.denominator != 1) rate = found;
    if (exact) break;
  }

  AdapterDesc adapterDesc;
  if (Result result = adapter->getDesc(adapterDesc); failed(result)) return showGraErrorBox("106", result);

  Core::System::CWinTargetSystem* target = Core::System::CWinTargetSystem::s_singleton;
  if (target != nullptr &&
      target->createWindow(static_cast<int>(windowWidth), static_cast<int>(windowHeight), mode, windowTitle, iconId)) {
    instance_ = target->m_instance;
    window_ = target->m_window.load();
  }
  // Only these two modes tie the back buffer to the window. In mode 2 a 1920x1080 window can keep
  // a 1280x720 back buffer.
  if (mode == 0 || mode == 1) {
    backBufferWidth = windowWidth;
    backBufferHeight = windowHeight;
  }

  if (Result result = createDeviceOfAnyType(kCreateBgraSupport | kDeviceFlags, device_); failed(result))
    return showGraErrorBox("107", result);
  deviceLost_ = false;

  if (Result result = makeSwapChain(factory.get(), deviceMode(backBufferWidth, backBufferHeight, rate), !fullScreen);
      failed(result))
    return showGraErrorBox("108", result);
  if (failed(makeBackBufferView("109", "110"))) return;

  backBufferTarget_ = new Renderer::CGraRenderTarget;
  backBufferTarget_->createColorTarget(0, static_cast<std::int32_t>(backBufferWidth),
                                       static_cast<std::int32_t>(backBufferHeight), 0, 0);
  // The target gives up the surface it was just created with and takes the swap chain's view, so
  // what is drawn into it lands in the back buffer.
  backBufferTarget_->releaseTargets();
  backBufferTarget_->setColorView(backBufferView_.get());
  depthTarget_ = new Renderer::CGraRenderTarget;
  depthTarget_->createDepthTarget(0, static_cast<std::int32_t>(backBufferWidth),
                                  static_cast<std::int32_t>(backBufferHeight), 0, 0);

  {
    // Registered only now that the device and targets exist. Ticks that arrive before started is
    // set below are ignored by onVBlank.
    std::lock_guard lock(g_vblankMutex);
    g_vblankTarget = this;
    Core::System::g_vblankCallback = vblankTrampoline;
  }

  makeStateTables();

  poolSet_ = 0;
  started = true;
  // The first frame is timed in slot 1, so the first flip moves on to slot 2 and names slot 0 the
  // oldest.
  frameSlot_ = 1;
  frameStart_[1] = Core::System::getCounter();
}

// Fills both global tables from device_. The first failure ends the whole work, so the entries
// after it, samplers included, stay as they were.
void CGraMgrWin::makeStateTables() {
  for (int winding = 0; winding < 2; ++winding) {
    for (int cull = 0; cull < 3; ++cull) {
      RasterizerDesc desc;
      desc.fill = FillMode::Solid;
      // The loop number is cast straight to the enum, so the table's order is that of the enum's
      // values; the address modes below work the same way.
      desc.cull = static_cast<CullMode>(cull);
      desc.frontCounterClockwise = winding == 1;
      desc.depthClip = true;
      desc.scissor = false;
      if (failed(device_->createRasterizerState(desc, g_rasterizerStates[3 * winding + cull]))) return;
    }
  }
  for (int filter = 0; filter < 2; ++filter) {
    for (int address = 0; address < 3; ++address) {
      SamplerDesc desc;
      desc.filter = filter == 0 ? Filter::Point : Filter::Linear;
      desc.addressU = desc.addressV = desc.addressW = static_cast<AddressMode>(address);
      desc.mipLodBias = 0.0f;
      desc.maxAnisotropy = 1;
      desc.comparison = Comparison::Always;
      desc.minLod = 0.0f;
      // The largest float, so the sampler sets no upper limit on the mip level.
      desc.maxLod = 3.402823466e+38f;
      if (failed(device_->createSamplerState(desc, g_samplerStates[3 * filter + address]))) return;
    }
  }
}

// The target objects stay the same through resizes and device changes, so what is bound here stays
// valid until the manager is destroyed. A null renderer is ignored.
void CGraMgrWin::bindDefaultTargets(Renderer::CGraRenderer* renderer) {
  if (renderer == nullptr) return;
  renderer->setColorRenderTarget(backBufferTarget_, 0);
  renderer->setDepthRenderTarget(depthTarget_);
}

void CGraMgrWin::flip() {
  const std::int32_t oldSlot = frameSlot_;
  // Three timing slots go round: from slot 1 the next is 2 and the oldest 0, from slot 2 the next
  // is 0 and the oldest 1.
  frameSlot_ = (oldSlot + 1) % 3;
  oldestSlot_ = (oldSlot + 2) % 3;
  // The index still names the slot whose start time was taken at the end of the flip before, so
  // the start and flip times of one frame share a slot.
  flipCall_[timestampWriteIndex_] = Core::System::getCounter();
  timestampWriteIndex_ = (timestampWriteIndex_ + 1) % 3;

  // On quitting, the window goes at once and nothing is presented. The destructor calls
  // teardownWindow again, which then finds no window.
  if (g_engineQuitFlag) {
    teardownWindow();
    return;
  }
  // At a rate of 30, a count of 0 or 1 means waiting for a vertical blank here; 2 or more goes
  // straight on to the present. onVBlank sets this count back to 0.
  if (g_vblankRate == 30 && Core::System::g_virtualVBlank.m_vblankCount[1].load() <= 1) {
    Core::System::waitVBlank();
  }
  Core::System::g_virtualVBlank.m_vblankRequests.fetch_add(1);

  presenting = true;
  if (swapChain_) {
    const Result result = swapChain_->present(vsync ? 1 : 0, 0);
    if (isDeviceLoss(result)) {
      showGraErrorBox("501", result);
      // flip only notes the loss. The flag stays set until recreateDevice has succeeded.
      deviceLost_ = true;
    }
  }
  presenting = false;

  // Moves on only after the present, so the buffers this frame drew from are not handed out again
  // until the sets have gone round, kPoolSets flips later. startScratchRound works on the new
  // poolSet_ and must follow.
  poolSet_ = (poolSet_ + 1) % kPoolSets;
  startScratchRound();

  // Run between frames, so sizes and targets do not change while a frame is being drawn.
  runQueuedDisplayChanges();

  while (presenting) platform::sleepMilliseconds(1);
  timestampWriteIndex_ = frameSlot_;
  frameStart_[frameSlot_] = Core::System::getCounter();
}

// Runs on the vertical-blank thread with g_vblankMutex held, so it must stay short and touch only
// what may be shared between threads.
void CGraMgrWin::onVBlank() {
  if (started) Core::System::g_virtualVBlank.m_vblankCount[1] = 0;
}

// Opens a new round for the current pool set. Its buffers are kept and handed out again from the
// first; every kTrimRounds rounds those beyond the recent peak are released.
void CGraMgrWin::startScratchRound() {
  scratchCapTold_ = false;
  // Each set counts its own rounds, so the sets trim independently of each other.
  const bool trim = ++scratchRounds_[poolSet_] >= kTrimRounds;
  if (trim) scratchRounds_[poolSet_] = 0;
  for (int k = 0; k < kSizeClasses; ++k) {
    SScratchClass& sizeClass = scratchPools_[poolSet_][k];
    // The round that ended must enter the peak before its count is cleared, or a trim could drop
    // buffers that round used.
    sizeClass.peak = std::max(sizeClass.peak, sizeClass.handedOut);
    sizeClass.handedOut = 0;
    if (!trim) continue;
    if (sizeClass.buffers.size() > sizeClass.peak) {
      // The bytes are taken off before the resize, as the sum needs the old number of buffers. In
      // class 3 (64 bytes) with 10 held and a peak of 4, 6 buffers go and the total falls by 384.
      scratchBytes_[poolSet_] -= (std::uint64_t{8} << k) * (sizeClass.buffers.size() - sizeClass.peak);
      sizeClass.buffers.resize(sizeClass.peak);
    }
    // The next trim then goes by the demand since this one, and a single busy frame does not hold
    // buffers for good.
    sizeClass.peak = 0;
  }
}

// Hands out a buffer that belongs to the caller's draw for this round only. The answer is null
// when the size is beyond the largest class, there is no device, the set has reached its limit or
// creation fails, so callers must be ready to skip the draw.
Ref<Buffer> CGraMgrWin::getScratchVertexBuffer(std::uint32_t size) {
  // Finds the first class strictly larger than size: 100 bytes take class 4 (128), and exactly 8
  // bytes take class 1 (16). The shift is done in 64 bits so that sizes near the 32-bit limit do
  // not overflow.
  int sizeClass = 0;
  while (sizeClass < kSizeClasses && (std::uint64_t{8} << sizeClass) <= size) ++sizeClass;
  if (sizeClass >= kSizeClasses || !device_) return nullptr;
  SScratchClass& pool = scratchPools_[poolSet_][sizeClass];
  // Buffers below handedOut are in use this round and those from it on are free, so the count is
  // also the index of the next free one.
  const std::uint32_t n = pool.handedOut;
  if (n < pool.buffers.size()) {
    ++pool.handedOut;
    return pool.buffers[n];
  }
  const std::uint64_t bytes = std::uint64_t{8} << sizeClass;
  // Only making a new buffer is held to the limit; reusing one already in the set adds no bytes.
  if (scratchBytes_[poolSet_] + bytes > kMostScratchBytes) {
    if (!scratchCapTold_) {
      Core::debugPrintf("draws skipped: the frame's scratch vertex buffers hold %u MiB, their most\n",
                        static_cast<unsigned>(kMostScratchBytes >> 20));
      scratchCapTold_ = true;
    }
    return nullptr;
  }
  Ref<Buffer> made;
  if (Result result = device_->createBuffer(scratchBufferDesc(static_cast<std::uint32_t>(bytes)), nullptr, made);
      failed(result)) {
    showGraErrorBox("301", result);
    return nullptr;
  }
  // The counts change only once the buffer exists, so a failed creation leaves the pool as it was.
  ++pool.handedOut;
  scratchBytes_[poolSet_] += bytes;
  pool.buffers.push_back(made);
  return made;
}

// True means the request has been queued and the caller must return without touching the display.
// full matters only for CHANGE_MODE.
bool CGraMgrWin::queueIfOffThread(SDisplayRequest::Kind kind, std::uint32_t width, std::uint32_t height, bool full) {
  if (onMainThread()) return false;
  std::lock_guard lock(requestMutex_);
  requests_.push_back({kind, width, height, full});
  return true;
}

bool CGraMgrWin::displayChangePending() {
  // The flag is atomic and needs no lock; the queue does.
  if (displayChanging_) return true;
  std::lock_guard lock(requestMutex_);
  return !requests_.empty();
}

void CGraMgrWin::runQueuedDisplayChanges() {
  if (!onMainThread()) return;
  std::vector<SDisplayRequest> work;
  {
    // The list is taken out under the lock and worked through without it, so other threads can
    // queue during a slow change. What they add waits for the next run.
    std::lock_guard lock(requestMutex_);
    work.swap(requests_);
  }
  for (const SDisplayRequest& request : work) {
    switch (request.kind) {
      case SDisplayRequest::CHANGE_MODE: changeDisplayMode(request.width, request.height, request.fullScreen); break;
      case SDisplayRequest::RESIZE_TARGET: resizeTarget(request.width, request.height); break;
      case SDisplayRequest::RESIZE_BUFFERS: resizeBuffers(request.width, request.height); break;
    }
  }
}

// Resizes the swap chain's buffers and puts the new view into the target. The caller must have
// checked swapChain_ and device_. After a failure the target is left without a view.
bool CGraMgrWin::rebuildBackBuffer(std::uint32_t width, std::uint32_t height, bool boxes) {
  // Every hold on the old buffers must go first: a DXGI swap chain refuses to resize while a view
  // of them is alive.
  if (backBufferTarget_ != nullptr) backBufferTarget_->releaseTargets();
  backBufferView_.reset();
  SwapChainDesc desc;
  swapChain_->getDesc(desc);
  if (Result result = swapChain_->resizeBuffers(2, width, height, desc.mode.format, true); failed(result)) {
    if (boxes) showGraErrorBox("208", result);
    return false;
  }
  if (failed(makeBackBufferView(boxes ? "209" : nullptr, boxes ? "210" : nullptr))) return false;
  if (backBufferTarget_ != nullptr) backBufferTarget_->setColorView(backBufferView_.get());
  return true;
}

void CGraMgrWin::changeDisplayMode(std::uint32_t width, std::uint32_t height, bool full) {
  if (queueIfOffThread(SDisplayRequest::CHANGE_MODE, width, height, full)) return;
  // exchange answers the old value, so a call that finds a change already running is dropped, not
  // queued.
  if (displayChanging_.exchange(true)) return;
  const SDisplayChangeEnd end{displayChanging_};
  if (!swapChain_ || !device_) return;

  Ref<Output> output;
  if (Result result = swapChain_->getContainingOutput(output); failed(result)) {
    showGraErrorBox(result == kErrorUnsupported ? "201_0" : "201", result);
    return;
  }
  // In full screen the display takes a mode it has and the window covers it: the buffers, the
  // depth target and the screen size are that mode's, or the picture would be drawn for one size
  // into another. (The target is still asked for the size wanted: a window about to go full screen
  // is not first stretched to the screen, which a desktop would push back onto the screen and then
  // restore there.)
  std::uint32_t bufferWidth = width;
  // Start as the size asked for, and stay so in a window or when no closest mode is found.
  std::uint32_t bufferHeight = height;
  if (full) {
    ModeDesc wanted;
    wanted.width = width;
    wanted.height = height;
    wanted.format = Format::R8G8B8A8_UNORM;
    ModeDesc closest;
    // Asked for 1900x1000 on a display whose closest mode is 1920x1080, the buffers, depth target
    // and screen size become 1920x1080.
    if (succeeded(output->findClosestMatchingMode(wanted, closest)) && closest.width > 0 && closest.height > 0) {
      bufferWidth = closest.width;
      bufferHeight = closest.height;
    }
  }
  SRate rate;
  bool exact = false;
  // Done before the display is touched, so a failure here leaves everything as it was.
  if (!chooseRate(output.get(), width, height, "202", "203", "204", true, rate, exact)) return;
  if (Result result = swapChain_->resizeTarget(deviceMode(width, height, rate)); failed(result))
    return showGraErrorBox("205", result);
  if (Result result = swapChain_->setFullscreenState(full); failed(result)) return showGraErrorBox("206", result);
  // Comes after the switch, since a DXGI swap chain needs its buffers resized once its full-screen
  // state has changed.
  if (!rebuildBackBuffer(bufferWidth, bufferHeight, true)) return;
  if (backBufferTarget_ == nullptr || backBufferTarget_->colorView() == nullptr) showGraErrorBox("211", 0);

  if (depthTarget_ != nullptr) remakeDepthTarget(bufferWidth, bufferHeight);
  timestampWriteIndex_ = 0;
  // Recorded only when the steps above have gone through; an early return keeps the old size and
  // flag. teardownWindow later relies on fullScreen.
  setScreenSize(bufferWidth, bufferHeight);
  fullScreen = full;
}

// Works like changeDisplayMode but silently: boxes is false, so the labels passed on are not
// shown. The size is recorded only after the swap chain has accepted it.
void CGraMgrWin::resizeTarget(std::uint32_t width, std::uint32_t height) {
  if (queueIfOffThread(SDisplayRequest::RESIZE_TARGET, width, height, false)) return;
  if (displayChanging_.exchange(true)) return;
  const SDisplayChangeEnd end{displayChanging_};
  if (!swapChain_) return;
  Ref<Output> output;
  if (failed(swapChain_->getContainingOutput(output))) return;
  SRate rate;
  bool exact = false;
  if (!chooseRate(output.get(), width, height, "202", "203", "204", false, rate, exact)) return;
  if (failed(swapChain_->resizeTarget(deviceMode(width, height, rate)))) return;
  setScreenSize(width, height);
}

void CGraMgrWin::resizeBuffers(std::uint32_t width, std::uint32_t height) {
  if (queueIfOffThread(SDisplayRequest::RESIZE_BUFFERS, width, height, false)) return;
  if (displayChanging_.exchange(true)) return;
  const SDisplayChangeEnd end{displayChanging_};
  if (!swapChain_ || !device_) return;
  if (!rebuildBackBuffer(width, height, false)) return;
  // The depth target follows only when the colour view is in place, so that the two keep the same
  // size.
  if (depthTarget_ != nullptr && backBufferTarget_ != nullptr && backBufferTarget_->colorView() != nullptr) {
    remakeDepthTarget(width, height);
  }
}

// Builds device, swap chain and views anew for the existing window_ and answers 0 or the failed
// result. Unlike the display changes it neither queues nor takes displayChanging_, so the caller
// must see to it that none is running.
std::int32_t CGraMgrWin::recreateDevice(std::uint32_t width, std::uint32_t height, bool full) {
  // Views and swap chain are let go before the device, so that nothing made from the old device
  // keeps it alive.
  if (backBufferTarget_ != nullptr) backBufferTarget_->releaseTargets();
  if (depthTarget_ != nullptr) depthTarget_->releaseTargets();
  if (device_) device_->clearState();
  swapChain_.reset();
  backBufferView_.reset();
  device_.reset();

  Result result = createDeviceOfAnyType(kDeviceFlags, device_);
  if (failed(result)) {
    showGraErrorBox("401", result);
    return result;
  }
  Ref<Adapter> adapter;
  // The factory is reached through the new device's own adapter, because a DXGI swap chain has to
  // come from the factory its device belongs to.
  if (result = device_->getAdapter(adapter); failed(result)) {
    showGraErrorBox("403", result);
    return result;
  }
  Ref<Factory> factory;
  if (result = adapter->getFactory(factory); failed(result)) {
    showGraErrorBox("404", result);
    return result;
  }
  // No mode list is searched here; the rate is fixed at 60/1 whatever vsync says.
  const ModeDesc mode{width, height, 60, 1, Format::R8G8B8A8_UNORM, false, true};
  if (result = makeSwapChain(factory.get(), mode, !full); failed(result)) {
    showGraErrorBox("405", result);
    return result;
  }
  // With no second label, a view that cannot be made shows no box and only returns its result.
  if (result = makeBackBufferView("406", nullptr); failed(result)) return result;
  if (backBufferTarget_ != nullptr) backBufferTarget_->setColorView(backBufferView_.get());
  if (depthTarget_ != nullptr) {
    depthTarget_->createDepthTarget(0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0, 0);
  }
  deviceLost_ = false;
  return 0;
}

// May be called twice, from flip on quitting and from the destructor; window_ is cleared, so the
// second call does nothing. Full screen is left before the window is destroyed.
void CGraMgrWin::teardownWindow() {
  if (window_ == nullptr) return;
  platform::showCursor(true);
  if (fullScreen) platform::setWindowFullScreen(window_, false, 0, 0);
  platform::destroyWindow(window_);
  window_ = nullptr;
  instance_ = nullptr;
}

}  // namespace Dovk::Gra
