#pragma once
// The debug-output channel: every engine trace ends here. It goes to the standard error stream
// unless a sink (a test, a tool) takes it.
#include <functional>
#include <string_view>

namespace platform {

void outputDebugString(std::string_view text);

using DebugOutputSink = std::function<void(std::string_view)>;
// Installs a sink for all threads; an empty sink brings back the standard error stream.
// The sink is called under a lock, one text at a time.
void setDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
