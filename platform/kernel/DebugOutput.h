#pragma once
// The debug-output channel: every engine trace ends here. It goes to the standard error stream
// unless a sink (a test, a tool) takes it.
#include <cstddef>
#include <functional>
#include <string_view>

namespace platform {

// Writes text to the debug output, unless the calling thread's gate holds it back.
void outputDebugString(std::string_view text);

// A bound on what one piece of work writes, wherever it writes from: while it is the calling
// thread's gate, every text that thread writes to the debug output is offered to it first, with
// its length and its count of line feeds, and a text it refuses is not written (whole). Other
// threads are not gated by it.
class DebugOutputGate {
 public:
  virtual ~DebugOutputGate() = default;
  virtual bool admit(std::size_t bytes, std::size_t lines) = 0;
};
// Makes gate (null: none) the calling thread's gate; returns the gate it had before, which the
// caller puts back when its piece of work ends.
DebugOutputGate* setThreadDebugOutputGate(DebugOutputGate* gate);
// Makes gate (null: none) the calling thread's gate for the scope's life, then puts back the gate
// it had before.
class ThreadDebugOutputGate {
 public:
  explicit ThreadDebugOutputGate(DebugOutputGate* gate) : before_(setThreadDebugOutputGate(gate)) {}
  ~ThreadDebugOutputGate() { setThreadDebugOutputGate(before_); }
  ThreadDebugOutputGate(const ThreadDebugOutputGate&) = delete;
  ThreadDebugOutputGate& operator=(const ThreadDebugOutputGate&) = delete;

 private:
  DebugOutputGate* before_;
};
// Asks the calling thread's gate about output that goes elsewhere (the standard output): true
// when there is no gate or it admits a text of that size.
bool admitThreadOutput(std::size_t bytes, std::size_t lines);

using DebugOutputSink = std::function<void(std::string_view)>;
// Installs a sink for all threads; an empty sink brings back the standard error stream.
// The sink is called under a lock, one text at a time.
void setDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
