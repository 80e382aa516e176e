#pragma once
// The load item of one whole file kept in a file-object holder (the font files): opened through
// the engine's file manager (default route, ring 0, cache mode 2) and read whole into a buffer
// the file owns; complete once the file has no commands left. A file that cannot be opened leaves
// the holder empty and completes at once. Main thread only.
#include <string>

#include "game/framework/LoadQueue.h"
#include "source/File/File.h"

namespace Tavrin {

class clsLoadQueueFile : public clsLoadQueue {
 public:
  // The holder must outlive the item (the font slots are static).
  clsLoadQueueFile(std::string path, Dovk::File::CFileRef* holder);
  // Opens the path into the holder (releasing what it held) and starts the whole read.
  void start() override;
  bool isComplete() override;
  int getKind() const override { return kLoadKindFile; }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Dovk::File::CFileRef* holder_;
};

}  // namespace Tavrin
