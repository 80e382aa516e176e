#pragma once
// The sound player on this platform's buffer device: the device is made when the manager is
// built; a missing window or a refused format ends the program through the level-3 log.
#include "source/Sound/SndMgr.h"

namespace Dovk::Sound {

class CSndMgrWin : public CSndMgr {
 public:
  CSndMgrWin(std::int32_t voices, std::int32_t resources, std::int32_t heldResources, const void* window,
             bool openAudioDevice);
  bool initDevice(const void* window, bool openAudioDevice) override;
};

}  // namespace Dovk::Sound
