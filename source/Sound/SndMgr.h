#pragma once
// The engine's own sound player: pools of sound resources (CSndRes) and voices (CSndPlayWin),
// the voices in two play lists, list 0 "PlayShot" and list 1 "PlayNormal", and a table of held
// resources released at the next update. The game plays its sound through its own sound layer;
// this player sets up its device and stays idle there.
//
// Threads: opening a resource holds the resource mutex; everything else runs on the main thread.
// A streaming voice is fed by a feeder thread of its own, which the voice waits for when it stops.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "platform/sound/BufferDevice.h"
#include "source/Core/Thread.h"
#include "source/File/File.h"
#include "source/Sound/SndRes.h"

namespace Dovk::Sound {

class CSndPlayWin;

class CSndMgr {
 public:
  enum EList : std::int32_t { LIST_SHOT = 0, LIST_NORMAL = 1 };
  static constexpr std::int32_t kListCount = 2;

  static CSndMgr* s_singleton;
  // window: what the device plays for; openAudioDevice: off for tests that pull the mixer.
  static void create(std::int32_t voices, std::int32_t resources, std::int32_t heldResources, const void* window,
                     bool openAudioDevice);
  static void release();

  CSndMgr(std::int32_t voices, std::int32_t resources, std::int32_t heldResources);
  virtual ~CSndMgr();
  CSndMgr(const CSndMgr&) = delete;
  CSndMgr& operator=(const CSndMgr&) = delete;

  // A resource from an open file; null when no resource is free.
  // size: the data's length when the file does not know it (a file over memory).
  virtual CSndRes* openFile(const File::CFileRef& file, std::uint32_t size = 0);
  // Opens the path (route 5, mode 1, ring 0, cache mode 1), then as openFile.
  virtual CSndRes* open(const char* path);
  virtual CSndRes* makeFromMemory(const SSndMemDesc& description);
  virtual CSndRes* makeFromText(const char* text);
  // Returns the voices that stopped before it to the pool (unless retained), runs the voices,
  // releases the held resources, then frees the released resources whose files
  // have finished their commands.
  virtual void update();
  // A resource released to 0 goes back to the pool; while its file still has commands pending
  // ("sndDelayFree") it waits for a later update instead.
  virtual void returnResource(CSndRes* resource);
  virtual void returnVoice(CSndPlayWin* voice);
  // Keeps a reference until the next update.
  virtual void holdResource(CSndRes* resource);
  virtual void pauseStreaming();
  virtual void resumeStreaming();
  virtual void stopAll();
  virtual bool allIdle() const;
  virtual bool initDevice(const void* window, bool openAudioDevice) = 0;
  virtual CSndRes* takeResource();
  virtual CSndPlayWin* takeVoice(std::int32_t list);

  // Starts a resource on a voice of the list at volume 0..255 (looping when loop is set; a
  // streaming resource always loops over its loop points); null when nothing can play. A voice
  // that has stopped goes back to the pool at a later update unless its refCount is raised: the
  // pointer is the caller's to use until then.
  CSndPlayWin* play(CSndRes* resource, std::int32_t list, std::int32_t volume, bool loop);

  platform::sound::BufferDevice* device() const { return m_device.get(); }
  Core::CMutex& resourceMutex() { return m_resourceMutex; }
  std::int32_t resourceCount() const { return static_cast<std::int32_t>(m_resources.size()); }
  // Resources out of the pool, those waiting for their files included.
  std::int32_t resourcesInUse() const;
  std::size_t delayedFreeCount() const { return m_delayedFree.size(); }
  std::size_t listSize(std::int32_t list) const { return m_lists[list].size(); }
  const std::list<CSndPlayWin*>& playList(std::int32_t list) const { return m_lists[list]; }

 protected:
  std::unique_ptr<platform::sound::BufferDevice> m_device;

 private:
  void freeToPool(CSndRes* resource);
  void retryDelayedFrees();

  Core::CMutex m_resourceMutex{"SndRes"};
  std::vector<std::unique_ptr<CSndRes>> m_resources;
  CSndRes* m_freeResources = nullptr;
  std::vector<std::unique_ptr<CSndPlayWin>> m_voices;
  std::vector<CSndPlayWin*> m_freeVoices;
  std::list<CSndPlayWin*> m_lists[kListCount];
  std::vector<CSndRes*> m_held;
  std::vector<CSndRes*> m_delayedFree;  // released, waiting for their files' commands
};

// Module start: banner "Sound", the manager with {voices, resources, held resources} (null:
// {256, 256, 128}) on the target system's window, and its developer page. Returns 0.
struct SInitParam {
  std::int32_t voices = 256;
  std::int32_t resources = 256;
  std::int32_t heldResources = 128;
};
int initialize(const SInitParam* param);
// Releases the manager (voices stopped, resources freed). Returns 0.
int terminate();

}  // namespace Dovk::Sound
