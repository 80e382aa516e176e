/*
 * Creates the platform's buffer device while the sound manager is being constructed, then sets its
 * cooperative level from the window and asks for 16-bit stereo at 44100 as the primary format.
 */
#include "source/Sound/win/SndMgrWin.h"

#include <string>

#include "source/Core/Debug/cvPrint.h"

namespace Dovk::Sound {

CSndMgrWin::CSndMgrWin(std::int32_t voices, std::int32_t resources, std::int32_t heldResources, const void* window,
                       bool openAudioDevice)
    : CSndMgr(voices, resources, heldResources) {
  // The base class is complete by now, and a virtual call made during construction runs this
  // class's initDevice, not an override further down.
  initDevice(window, openAudioDevice);
}

bool CSndMgrWin::initDevice(const void* window, bool openAudioDevice) {
  m_device = std::make_unique<platform::sound::BufferDevice>();
  // The device reports no error code of its own; -1 stands for "refused".
  if (!m_device->setCooperativeLevel(window)) {
    cv::base::print(3, __FILE__, __LINE__, __func__, "SetCooperativeLevel failed!-1", true);
    return false;
  }
  platform::sound::PcmFormat primary;
  primary.channels = 2;
  primary.rate = 44100;
  primary.bits = 16;
  if (!m_device->setPrimaryFormat(primary, openAudioDevice)) {
    cv::base::print(3, __FILE__, __LINE__, __func__, "SetFormat failed!-1", true);
    return false;
  }
  return true;
}

}  // namespace Dovk::Sound
