#include "game/menu/DeleteSaveData.h"

#include <cerrno>
#include <cstring>

#include "platform/kernel/File.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

bool clsLoadQueueDeleteSaveData::isComplete() {
  switch (phase_) {
    case 0: phase_ = 1; return false;
    case 1:
      if (!platform::removeFile(kSaveDataPath) && platform::lastFileError() != ENOENT) {
        // The menu sees the file still there and keeps the image; the reason goes to the log.
        Dovk::Core::debugPrintf("\"%s\" could not be deleted: %s\n", kSaveDataPath,
                                std::strerror(platform::lastFileError()));
      }
      phase_ = 2;
      return false;
    default: return true;
  }
}

bool isSaveFileGone() { return !platform::fileExists(kSaveDataPath); }

}  // namespace Tavrin
