#pragma once
// Names taken from data files and scripts become paths under a folder of the data tree: they are
// checked here, the one place that decides whether a name stays inside its folder.
#include <string_view>

namespace Tavrin {

// A name that stays inside the folder it is appended to: not empty, no ".." anywhere, no
// absolute path ("/" or "\" first), no drive or stream prefix (":"), no NUL byte.
bool isSafeDataName(std::string_view name);

}  // namespace Tavrin
