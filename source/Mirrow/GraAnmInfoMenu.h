#pragma once
// The animation information page of the developer menu: active and peak players, a list of
// active players, or the memory each bank uses. Main thread; reads the manager between phases.
#include <cstdint>

#include "source/Core/Debug/DeveMenu.h"

namespace Dovk::Mirrow {

class CGraAnmInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  CGraAnmInfoMenu();
  bool update(Core::Debug::SDeveInput* input) override;
  void draw() override;

  std::int32_t cursor() const { return cursor_; }
  bool memoryView() const { return memoryView_; }

 private:
  std::int32_t cursor_ = 0;
  bool memoryView_ = false;
};

// A size as the page shows it: bytes up to 10239, then KB up to 0x9FFFFF, then MB.
void formatAnmSize(char* out, std::size_t outSize, std::uint64_t bytes);

}  // namespace Dovk::Mirrow
