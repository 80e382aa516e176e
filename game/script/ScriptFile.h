#pragma once
// Script files come from the data tree: names taken from data files and scripts are checked
// before they become paths, and the files are read whole through the engine's file manager.
// Main thread only.
#include <cstddef>
#include <string>
#include <string_view>

#include "game/framework/DataName.h"

namespace Tavrin {

// The largest script file read; a larger one is refused like a missing one.
constexpr std::size_t kMaxScriptFileBytes = 4u << 20;

// A path inside the data tree: "data/" followed by a safe name.
bool isDataTreePath(std::string_view path);

// Reads the whole file at path (a data-tree path) into out. False, with out empty, when the path
// is refused, the file opened on the disk lies outside the data folder once its links are followed
// (said in refusal when given: the caller reports it), the file manager is not running, the file is
// missing or unreadable, or it is larger than kMaxScriptFileBytes. The file is checked once it is
// open, not its name before: a name swapped for a link meanwhile leads to no file outside.
[[nodiscard]] bool readScriptFile(const std::string& path, std::string& out, std::string* refusal = nullptr);

}  // namespace Tavrin
