#pragma once
// The debug-output channel: every engine trace ends here. It goes to the standard error stream
// unless a sink (a test, a tool) takes it.
#include <cstddef>
#include <functional>
#include <memory>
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
// The same for a gate its owner shares: while it is the calling thread's gate,
// threadDebugOutputGateRef hands it out.
DebugOutputGate* setThreadDebugOutputGate(const std::shared_ptr<DebugOutputGate>& gate);
// The calling thread's gate when its owner shares it (set by the shared form above); empty when the
// thread has no gate, its gate is not shared, or its owner is gone. Work that is asked for now and
// done later (a change over frames, a queued save) keeps it, so that the lines the work causes then
// count against the bound of whoever asked for it.
std::weak_ptr<DebugOutputGate> threadDebugOutputGateRef();
// Makes the gate that gate names (kept from earlier by threadDebugOutputGateRef) the calling
// thread's gate for the scope's life, while its owner keeps it; when it is gone or was never
// there, the thread keeps the gate it has.
class HeldThreadDebugOutputGate {
 public:
  explicit HeldThreadDebugOutputGate(const std::weak_ptr<DebugOutputGate>& gate);
  ~HeldThreadDebugOutputGate();
  HeldThreadDebugOutputGate(const HeldThreadDebugOutputGate&) = delete;
  HeldThreadDebugOutputGate& operator=(const HeldThreadDebugOutputGate&) = delete;

 private:
  std::shared_ptr<DebugOutputGate> held_;
  DebugOutputGate* before_ = nullptr;
};
// Asks the calling thread's gate about output that goes elsewhere (the standard output): true
// when there is no gate or it admits a text of that size.
bool admitThreadOutput(std::size_t bytes, std::size_t lines);

using DebugOutputSink = std::function<void(std::string_view)>;
// Installs a sink for all threads; an empty sink brings back the standard error stream.
// The sink is called under a lock, one text at a time.
void setDebugOutputSink(DebugOutputSink sink);

}  // namespace platform
