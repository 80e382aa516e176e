#pragma once
// The file manager's developer page: queued commands per ring and, switched on with bytes 46 and
// 56 of the input record held together, the list of open file objects, scrolled with bytes 35
// (on) and 34 (back). Main thread only. The page reads the manager through its singleton, so it
// outlives a released manager harmlessly.
#include <cstdint>

#include "source/Core/Debug/DeveMenu.h"

namespace Dovk::File {

class CFileMgrInfoMenu : public Core::Debug::CDeveTextMenu {
 public:
  bool update(Core::Debug::SDeveInput* input) override;
  void draw() override;

  bool listShown() const { return m_listShown; }
  std::int32_t scroll() const { return m_scroll; }

 private:
  bool m_listShown = false;
  std::int32_t m_scroll = 0;
};

}  // namespace Dovk::File
