/*
 * Refuses a name at the first failing test; subfolders such as a/b.dat pass, but a..b is refused
 * despite climbing nowhere.
 */
#include "game/framework/DataName.h"

namespace Tavrin {

bool isSafeDataName(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '/' || name.front() == '\\') return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find(':') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  return true;
}

}  // namespace Tavrin
