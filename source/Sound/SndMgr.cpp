/*
 * Hands out sound resources and voices from two pools of fixed size and takes them back once they
 * are finished with. A resource is opened with one reference that belongs to the caller; play then
 * puts it on a voice in one of the two lists. update has to run regularly, since it runs the
 * voices, collects the stopped ones, drops the held references and retries resources whose files
 * were busy. The pools do not grow: when one is empty, the request gives null.
 */
#include "source/Sound/SndMgr.h"

#include <algorithm>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Singleton.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/File/FileMgr.h"
#include "source/Sound/win/SndMgrWin.h"
#include "source/Sound/win/SndPlayWin.h"

namespace Dovk::Sound {

namespace {

// "Snd Mgr Info": voices in each play list and resources in use.
class CSndInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  bool update(Core::Debug::SDeveInput*) override { return false; }
  void draw() override {
    CSndMgr* manager = CSndMgr::s_singleton;
    // The singleton is looked up at each draw instead of being remembered, so the page draws
    // nothing while the slot is null.
    if (manager == nullptr) return;
    print(0, 0, 0xFFFFFF00u, "Snd Mgr Info");
    print(0, 16, 0xFFFFFFFFu, "PlayShot   %d", static_cast<int>(manager->listSize(CSndMgr::LIST_SHOT)));
    print(0, 32, 0xFFFFFFFFu, "PlayNormal %d", static_cast<int>(manager->listSize(CSndMgr::LIST_NORMAL)));
    print(0, 48, 0xFFFFFFFFu, "Snd Res %d/%d", manager->resourcesInUse(), manager->resourceCount());
  }
};

}  // namespace

CSndMgr* CSndMgr::s_singleton = nullptr;

void CSndMgr::create(std::int32_t voices, std::int32_t resources, std::int32_t heldResources, const void* window,
                     bool openAudioDevice) {
  // The manager is made as its platform form; the slot is the base's.
  if (s_singleton != nullptr) {
    Core::reportAssertion(__FILE__, __LINE__, __PRETTY_FUNCTION__, "s_singleton==NULL");
    return;
  }
  CSndMgrWin* made = nullptr;
  Core::createSingleton(made, "CSndMgr", DOVK_HERE, voices, resources, heldResources, window, openAudioDevice);
  s_singleton = made;
}

void CSndMgr::release() {
  // The downcast holds because create fills the slot with a CSndMgrWin.
  CSndMgrWin* made = static_cast<CSndMgrWin*>(s_singleton);
  Core::releaseSingleton(made, "CSndMgr", DOVK_HERE);
  s_singleton = made;
}

CSndMgr::CSndMgr(std::int32_t voices, std::int32_t resources, std::int32_t heldResources) {
  m_resources.resize(static_cast<std::size_t>(std::max(resources, 0)));
  // Built from the back so that the free list starts with the first resource.
  for (auto it = m_resources.rbegin(); it != m_resources.rend(); ++it) {
    *it = std::make_unique<CSndRes>();
    (*it)->m_manager = this;
    (*it)->m_nextFree = m_freeResources;
    m_freeResources = it->get();
  }
  m_voices.resize(static_cast<std::size_t>(std::max(voices, 0)));
  // Voices are taken from the back of m_freeVoices, so filling it in reverse hands out the first
  // voice first.
  for (auto it = m_voices.rbegin(); it != m_voices.rend(); ++it) {
    *it = std::make_unique<CSndPlayWin>();
    m_freeVoices.push_back(it->get());
  }
  m_held.assign(static_cast<std::size_t>(std::max(heldResources, 0)), nullptr);
}

// Voices are stopped and reset before the resources they play, and the device goes last, after the
// resources' buffers that were made from it.
CSndMgr::~CSndMgr() {
  stopAll();
  for (auto& list : m_lists) {
    for (CSndPlayWin* voice : list) voice->reset();
    list.clear();
  }
  for (CSndRes*& held : m_held) {
    if (held != nullptr) held->release();
    held = nullptr;
  }
  for (auto& resource : m_resources) {
    // With no manager set, a resource released to 0 from here on resets itself instead of going
    // back to the pool being torn down.
    resource->m_manager = nullptr;
    resource->reset();
  }
  m_voices.clear();
  m_resources.clear();
  m_device.reset();
}

// The resource leaves the free list with one reference, which the caller must release. A list head
// that still has references is refused.
CSndRes* CSndMgr::takeResource() {
  CSndRes* resource = m_freeResources;
  if (resource == nullptr || resource->refCount() != 0) return nullptr;
  m_freeResources = resource->m_nextFree;
  resource->m_nextFree = nullptr;
  resource->retain();
  return resource;
}

void CSndMgr::returnResource(CSndRes* resource) {
  if (resource->fileBusy()) {
    // A command of the file may still write into the resource or call back with it.
    Core::debugPrintf("sndDelayFree\n");
    // A resource listed twice would be freed twice, and the second free would link it to itself in
    // the free list.
    if (std::find(m_delayedFree.begin(), m_delayedFree.end(), resource) == m_delayedFree.end()) {
      m_delayedFree.push_back(resource);
    }
    return;
  }
  freeToPool(resource);
}

void CSndMgr::freeToPool(CSndRes* resource) {
  // The reset comes before the linking because it may release a parent, which can itself be pushed
  // onto this free list.
  resource->reset();
  resource->m_nextFree = m_freeResources;
  m_freeResources = resource;
}

void CSndMgr::retryDelayedFrees() {
  std::erase_if(m_delayedFree, [this](CSndRes* resource) {
    if (resource->fileBusy()) return false;
    freeToPool(resource);
    return true;
  });
}

std::int32_t CSndMgr::resourcesInUse() const {
  std::int32_t free = 0;
  // Resources in m_delayedFree are not on the free list, so they count as in use.
  for (const CSndRes* r = m_freeResources; r != nullptr; r = r->m_nextFree) ++free;
  return resourceCount() - free;
}

CSndRes* CSndMgr::openFile(const File::CFileRef& file, std::uint32_t size) {
  if (!file) return nullptr;
  CSndRes* resource = takeResource();
  if (resource == nullptr) return nullptr;
  if (!resource->open(file, size)) {
    // Dropping the only reference sends the resource back to the pool, or to the delayed list
    // while its file is busy.
    resource->release();
    return nullptr;
  }
  return resource;
}

CSndRes* CSndMgr::open(const char* path) {
  File::CFileRef file;
  if (File::CFileMgr::s_singleton != nullptr) File::CFileMgr::s_singleton->open(file, path, 5, 1, 0, 1);
  // The file is waited for before openFile uses its name and size.
  if (file) file->wait();
  return openFile(file);
}

CSndRes* CSndMgr::makeFromMemory(const SSndMemDesc& description) {
  // Kind 1 is raw PCM and goes straight into a buffer. Any other kind is treated as the image of a
  // sound file and takes the same path as a file on disk.
  if (description.kind == 1) {
    CSndRes* resource = takeResource();
    if (resource != nullptr && !resource->makeFromPcm(description)) {
      resource->release();
      return nullptr;
    }
    return resource;
  }
  File::CFileRef file;
  if (File::CFileMgr::s_singleton != nullptr) {
    File::CFileMgr::s_singleton->openMemory(file, description.data, description.size);
  }
  return openFile(file, description.size);
}

CSndRes* CSndMgr::makeFromText(const char* text) {
  CSndRes* resource = takeResource();
  // A tune too long keeps the resource, without a buffer, as a failed buffer would.
  if (resource != nullptr) (void)resource->makeFromText(text);
  return resource;
}

// No playing voice is cut off to make room: an empty pool or an unknown list gives null. The list
// number is stored in the voice so that returnVoice can find the list again.
CSndPlayWin* CSndMgr::takeVoice(std::int32_t list) {
  if (list < 0 || list >= kListCount || m_freeVoices.empty()) return nullptr;
  CSndPlayWin* voice = m_freeVoices.back();
  m_freeVoices.pop_back();
  voice->list = list;
  m_lists[list].push_back(voice);
  return voice;
}

void CSndMgr::returnVoice(CSndPlayWin* voice) {
  if (voice->list >= 0 && voice->list < kListCount) m_lists[voice->list].remove(voice);
  voice->reset();
  m_freeVoices.push_back(voice);
}

CSndPlayWin* CSndMgr::play(CSndRes* resource, std::int32_t list, std::int32_t volume, bool loop) {
  if (resource == nullptr) return nullptr;
  CSndPlayWin* voice = takeVoice(list);
  if (voice == nullptr) return nullptr;
  if (!voice->start(resource, volume, loop)) {
    // A voice that could not start goes back at once, so failed plays do not use up the pool.
    returnVoice(voice);
    return nullptr;
  }
  return voice;
}

// The same resource may fill several slots, each with its own reference. When the table is full,
// no reference is taken and the call has no effect.
void CSndMgr::holdResource(CSndRes* resource) {
  if (resource == nullptr) return;
  for (CSndRes*& slot : m_held) {
    if (slot == nullptr) {
      resource->retain();
      slot = resource;
      return;
    }
  }
}

void CSndMgr::update() {
  // Voices that stopped before this update and that nobody retains go back to the pool.
  std::vector<CSndPlayWin*> finished;
  for (const auto& list : m_lists) {
    for (CSndPlayWin* voice : list) {
      if (voice->state() == CSndPlayWin::STATE_STOPPED && !voice->isBusy() && !voice->held && voice->refCount == 0) {
        finished.push_back(voice);
      }
    }
  }
  // Returned only after the scan, because returnVoice removes the voice from the list being walked
  // and would invalidate the iterator.
  for (CSndPlayWin* voice : finished) returnVoice(voice);
  for (CSndPlayWin* voice : m_lists[LIST_SHOT]) {
    // For shots only the flag is cleared here; the reference count is left alone.
    if (!voice->isBusy()) voice->held = false;
    voice->run();
  }
  for (CSndPlayWin* voice : m_lists[LIST_NORMAL]) {
    // A busy voice is held (its buffer stays while the sound plays on).
    if (voice->isBusy()) {
      // The count goes up only when the hold begins, so a voice busy for 100 updates still adds
      // one reference. The first update that finds it idle takes that reference back, and a later
      // one can return the voice to the pool.
      if (!voice->held) ++voice->refCount;
      voice->held = true;
    } else if (voice->held) {
      --voice->refCount;
      voice->held = false;
    }
    voice->run();
  }
  // The table is emptied after the voices have run, so a held resource lasts through that step.
  // The retry comes last and so also covers a resource released here whose file was still busy.
  for (CSndRes*& held : m_held) {
    if (held != nullptr) held->release();
    held = nullptr;
  }
  retryDelayedFrees();
}

void CSndMgr::pauseStreaming() {
  // Both lists are paused, with no check for whether a voice is streaming.
  for (const auto& list : m_lists) {
    for (CSndPlayWin* voice : list) voice->pause();
  }
}

void CSndMgr::resumeStreaming() {
  for (const auto& list : m_lists) {
    for (CSndPlayWin* voice : list) voice->resume();
  }
}

void CSndMgr::stopAll() {
  for (const auto& list : m_lists) {
    for (CSndPlayWin* voice : list) voice->stop();
  }
}

// Only listed voices are asked; with both lists empty the answer is true.
bool CSndMgr::allIdle() const {
  for (const auto& list : m_lists) {
    for (const CSndPlayWin* voice : list) {
      if (voice->isBusy()) return false;
    }
  }
  return true;
}

int initialize(const SInitParam* param) {
  Core::printLogHeader("Sound", "initialize", true);
  const SInitParam counts = param != nullptr ? *param : SInitParam{};
  const void* window = nullptr;
  if (Core::System::CWinTargetSystem::s_singleton != nullptr) {
    window = Core::System::CWinTargetSystem::s_singleton->m_window.load();
  }
  CSndMgr::create(counts.voices, counts.resources, counts.heldResources, window, true);
  // The page is added only if the menu manager already exists at this point.
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(new CSndInfoMenu());
  }
  Core::printLogFooter();
  return 0;
}

int terminate() {
  if (CSndMgr::s_singleton != nullptr) CSndMgr::release();
  return 0;
}

}  // namespace Dovk::Sound
