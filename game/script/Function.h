#pragma once
// One Lua state with one coroutine in it: the unit a script runs in. A state gets the base
// library (with its file and chunk loaders confined to text files of the data tree) and the whole
// script interface. Main thread only: states are resumed by their script's owner inside the frame.
#include <cstddef>
#include <cstdint>
#include <string>

struct lua_State;

namespace Tavrin {

class clsScript;

// The most Lua instructions a state may run between two yields (and in a file's top-level code),
// and the most memory one state may hold while script code runs. A script that goes past either
// bound is stopped and reported, instead of hanging the frame or taking the machine's memory. The
// stop cannot be caught by the script: once a bound is broken, every further instruction raises
// again, so pcall only delays the end by one instruction.
extern std::int64_t g_scriptInstructionLimit;
constexpr std::int64_t kDefaultScriptInstructionLimit = 50'000'000;
extern std::size_t g_scriptMemoryLimit;
constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t{64} << 20;

// The bounds of one state: what it holds, and which bound it broke since its code last started.
// The state's allocator and its instruction hook share it.
struct stcScriptBounds {
  std::size_t used = 0;
  std::size_t limit = 0;
  // The thread whose script code runs now; the memory bound holds only while one does, so the
  // host's own work on a state (new coroutines, copied arguments) never fails half-way.
  lua_State* running = nullptr;
  // Why the code was stopped (a fixed text), or null.
  const char* broken = nullptr;
};

class clsFunction {
 public:
  explicit clsFunction(clsScript* owner);
  virtual ~clsFunction();
  clsFunction(const clsFunction&) = delete;
  clsFunction& operator=(const clsFunction&) = delete;

  // Runs the top-level code of the text file at path (inside the data tree) once in this state.
  // False when the file is refused, missing, does not compile or its code raises an error; a
  // compile or run-time error is reported on the debug output with the file's name.
  [[nodiscard]] bool load(const std::string& path);
  // The same for text already in memory (chunk name "@" + name).
  [[nodiscard]] bool loadText(const std::string& text, const std::string& name);
  // A new coroutine of this state that will run the global function `name` (read raw: no
  // metamethod of the script runs outside its coroutine); values pushed on thread_ after this
  // call become its arguments at the first resume.
  void begin(const std::string& name);
  // One step of the coroutine: false exactly when this step finished it (returned or raised an
  // error, which is reported with the script's and the function's name), true otherwise, also
  // when nothing was resumed (not running, or the owner's pace channel did not tick this frame).
  bool resume();

  bool running_ = false;
  std::string functionName_;
  clsScript* owner_ = nullptr;
  lua_State* luaState_ = nullptr;
  lua_State* thread_ = nullptr;
  // The file (or chunk) name this state's code was loaded from, for reports.
  std::string path_;
  stcScriptBounds bounds_;

 private:
  int threadRef_ = -2;  // registry reference keeping thread_ alive (LUA_NOREF)
  bool started_ = false;
};

// Runs text as a Lua chunk in L (text only, chunk name "@" + name) under the bounds L already
// runs with: loaded and called once, protected, no arguments, results dropped. False on any
// error, which is reported on the debug output with the name. The stack of L is left as it was.
bool runScriptChunk(lua_State* L, const std::string& text, const std::string& name);

}  // namespace Tavrin
