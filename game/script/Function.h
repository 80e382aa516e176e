#pragma once
// One Lua state with one coroutine in it: the unit a script runs in. A state gets the base
// library (with its file and chunk loaders confined to text files of the data tree) and the whole
// script interface. Main thread only: states are resumed by their script's owner inside the frame.
#include <cstdint>
#include <string>

struct lua_State;

namespace Tavrin {

class clsScript;

// The most Lua instructions a state may run between two yields (and in a file's top-level code).
// A script that runs longer is stopped with an error and reported, instead of hanging the frame.
extern std::int64_t g_scriptInstructionLimit;
constexpr std::int64_t kDefaultScriptInstructionLimit = 50'000'000;

class clsFunction {
 public:
  explicit clsFunction(clsScript* owner);
  virtual ~clsFunction();
  clsFunction(const clsFunction&) = delete;
  clsFunction& operator=(const clsFunction&) = delete;

  // Runs the top-level code of the text file at path (inside the data tree) once in this state.
  // False when the file is refused, missing, does not compile or its code raises an error; the
  // error text is dropped.
  [[nodiscard]] bool load(const std::string& path);
  // The same for text already in memory (chunk name "@" + name).
  [[nodiscard]] bool loadText(const std::string& text, const std::string& name);
  // A new coroutine of this state that will run the global function `name`; values pushed on
  // thread_ after this call become its arguments at the first resume.
  void begin(const std::string& name);
  // One step of the coroutine: false exactly when this step finished it (returned or raised an
  // error), true otherwise, also when nothing was resumed (not running, or the owner's pace
  // channel did not tick this frame).
  bool resume();

  bool running_ = false;
  std::string functionName_;
  clsScript* owner_ = nullptr;
  lua_State* luaState_ = nullptr;
  lua_State* thread_ = nullptr;

 private:
  int threadRef_ = -2;  // registry reference keeping thread_ alive (LUA_NOREF)
  bool started_ = false;
};

// Runs text as a Lua chunk in L (text only, chunk name "@" + name) with the instruction limit:
// loaded and called once, protected, no arguments, results dropped. False on any error, whose
// value is dropped. The stack of L is left as it was.
bool runScriptChunk(lua_State* L, const std::string& text, const std::string& name);

}  // namespace Tavrin
