#pragma once
// One Lua state with one coroutine in it: the unit a script runs in. A state gets the base
// library (with its file and chunk loaders confined to text files of the data tree) and the whole
// script interface. Main thread only: states are resumed by their script's owner inside the frame.
//
// The states of one script share one set of bounds (stcScriptBounds): a budget of work for each
// run of its code, and one memory bound for all of them. A host function that does work for the
// code (sets flags, reads and compiles files, makes states and coroutines, copies values, searches
// lists) charges that work to the budget first, in instructions' worth (chargeScriptWork), so a
// run stays bounded in time whatever the code calls.
//
// No C++ object with a destructor may be alive in a host function across a Lua call that can
// raise an error (lua_call, lua_error, luaL_check*, a push or a conversion that allocates while
// code runs): the library is C and its errors jump past such frames.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "game/script/ScriptBlocks.h"
#include "source/Core/Debug/LogBudget.h"

struct lua_State;

namespace Tavrin {

class clsScript;

// The most work one run of a script's code may do: one update of the script, shared by all its
// coroutines, or the top-level code of its file (a file loaded by running code shares the run of
// its caller). This is the bound that stops a script, the same in every build and on every machine:
// the work is counted, never timed, so the same script stops at the same statement wherever it runs.
// A unit is the time of one plain instruction, and the budget about half a second of them on the
// plain build. Instructions count one each, in steps of up to a thousand (a run that ends inside a
// step is not charged the rest of it); the work the library does inside its instructions counts by
// what it goes through, charged where it is done at the rates of platform/lua/LuaMeter.h; memory
// asked for by its blocks and bytes; and the work of host functions counts what they charge (the
// kScriptWorkPer... rates below). Each rate is set so that a whole budget of that work alone takes
// between half and twice the time of a budget of plain instructions (bench/ScriptWorkBench). And the
// most memory all the states of one script, with the entries of its tables and the large blocks kept
// for their reuse (given back first when the states need the room), may hold while its code runs:
// strings are bounded only by it, so a long text loads, joins and stays as any other value does, its
// bytes costing work only when something goes through them; the host copies no more of a script's
// text than it can use (kScriptReportTextBytes, kScriptNameBytes). A script that goes past either
// bound is stopped and reported, instead of
// hanging the frame or taking the machine's memory. The stop cannot be caught by the script: once a
// bound is broken, every further instruction raises again, so pcall only delays the end by one
// instruction.
extern std::int64_t g_scriptInstructionLimit;
constexpr std::int64_t kDefaultScriptInstructionLimit = 250'000'000;
// A script that works in every frame gets a whole budget's worth back only slowly: what one run
// spends is taken from the work in hand, which grows by this much for each frame the script is
// updated (a fiftieth of the default budget, about 9 ms of plain instructions on the plain build: an
// event may take a large part of a frame for as long as it likes, and a whole budget in a frame now
// and then), so that work done again in every frame, each time within the budget, still ends.
extern std::int64_t g_scriptWorkPerFrame;
constexpr std::int64_t kDefaultScriptWorkPerFrame = kDefaultScriptInstructionLimit / 50;
extern std::size_t g_scriptMemoryLimit;
constexpr std::size_t kDefaultScriptMemoryLimit = std::size_t{64} << 20;
// The longest one run of a script's code may take, in milliseconds of the processor time of the
// thread running it (platform::threadProcessorTicks): what the run's own work cost, which a busy
// machine does not lengthen. It is a backstop for what no count sees (the system's own time in a
// call, memory the system is slow to give), not a bound a script meets: it sits far above what a
// whole work budget of the costliest work the count charges takes under the sanitizers, the slowest
// build (bench/ScriptWorkBench, BM_WholeBudget...: up to about 9 s there, half a second on the plain
// build), so that no run the budget allows reaches it anywhere. The game's own work for a run (a
// sound bank loaded, a file of the data tree read) is off its clock (clsScriptHostTime). It is
// looked at at the budget's steps, after every kScriptWorkPerTimeLook units of work charged (work
// counted inside one instruction, host work) and after every kScriptCallsPerTimeLook calls of the
// interface, each look costing a reading of the monotonic clock (the processor time itself is read
// only when the clock has moved as far as the time the run has left); a run that reaches it stops
// as at a broken bound, within a look of it.
extern std::uint32_t g_scriptTimeLimitMilliseconds;
constexpr std::uint32_t kDefaultScriptTimeLimitMilliseconds = 30'000;
constexpr std::uint32_t kScriptCallsPerTimeLook = 16;
constexpr std::int64_t kScriptWorkPerTimeLook = 1'000;

// What host work costs, in instructions' worth: each near the time the host takes for it, or
// more (bench/ScriptWorkBench measures both sides).
constexpr std::int64_t kScriptWorkPerFlag = 4;        // a flag set or cleared
constexpr std::int64_t kScriptWorkPerFile = 2'000;    // a file looked up and opened
constexpr std::int64_t kScriptWorkPerByte = 1;        // a byte read, compiled, copied, converted or cleared
constexpr std::int64_t kScriptWorkPerItem = 1;        // an entry of a list or a slot searched
constexpr std::int64_t kScriptWorkPerState = 20'000;  // a new state with the whole interface
constexpr std::int64_t kScriptWorkPerValue = 4;       // a value copied, a pooled coroutine looked at
constexpr std::int64_t kScriptWorkPerObject = 1'000;  // an effect, a generator, a joint or a sound bank
constexpr std::int64_t kScriptWorkPerReport = 1'000;  // a report of the script formatted and written
constexpr std::int64_t kScriptWorkPerCall = 14;       // an interface call: its arguments read, its answer
constexpr std::int64_t kScriptWorkPerCapLine = 60;    // the line of a call refused at a cap made and looked up

// What the library's work inside its instructions costs is charged where it is done, by kind, at
// the rates of platform/lua/LuaMeter.h (strings made, hashed, compared and copied; values the virtual
// machine copies; slots of tables walked and made; steps through chains of metatables; the
// collector's marking and sweeping).
// - Memory the running code asks for: kScriptWorkPerBlock for each new block (its making, and most
//   of its freeing once the collector finds it dropped: the collector charges its own marking and
//   sweeping as it goes), and a unit for this many bytes, carried as above (the bytes made, copied
//   and cleared). Large blocks are mapped afresh by the system allocator under the address checker,
//   which makes their bytes the costliest work of that build: the rate keeps a whole budget of
//   them far below the time ceiling there.
constexpr std::int64_t kScriptWorkPerBlock = 16;
constexpr std::size_t kScriptBytesPerWorkUnit = 512;

// Host memory an entry of a script's id tables or lists holds (a tree node with its value).
constexpr std::size_t kScriptBytesPerEntry = 64;

// What one script may write to the log while its code runs, in bytes, whatever writes it (its own
// reports, the reports of the host calls it makes, print): up to kScriptLogBurstBytes at once, and
// kScriptLogBytesPerFrame more for each frame it is updated (about two thousand bytes a second),
// never more than the burst in hand; a line costs at least kScriptLogLineBytes, so that short
// lines are few too (at most 128 at once, one every other frame). Reports that repeat are counted
// instead of written, but reports that alternate or differ are not: only a bound on the bytes holds
// for every kind of line. What goes past it is held back, and the script says once how much
// (clsScript).
constexpr std::size_t kScriptLogBurstBytes = 8 * 1024;
constexpr std::size_t kScriptLogBytesPerFrame = 32;
constexpr std::size_t kScriptLogLineBytes = 64;
// The most of a text of a script (an error value) a report of it quotes, in bytes: its start, which
// names where an error was, and then how many bytes were left out. A line longer than the burst can
// never be written, so the host never copies more of such a text than this, whatever the script made;
// an eighth of the burst leaves room for the names of the script and its function beside it.
constexpr std::size_t kScriptReportTextBytes = kScriptLogBurstBytes / 8;
// The longest name a function of the interface takes (a sound event or bank, a trigger, a state, the
// function a coroutine runs), in bytes: the game's tables hold sound event names of at most 255 bytes,
// and no file name is longer. And the longest path (a script file of the data tree): the system opens
// none longer. A longer one is refused without being copied, its report quoting its first
// kScriptQuotedNameBytes.
constexpr std::size_t kScriptNameBytes = 255;
constexpr std::size_t kScriptPathBytes = 4095;
constexpr std::size_t kScriptQuotedNameBytes = 64;

// The bounds shared by the states of one script. The states' allocator and their instruction
// hook share it.
struct stcScriptBounds : std::enable_shared_from_this<stcScriptBounds> {
  // Memory all the states hold with the host memory the script's code made it hold
  // (holdScriptMemory), and the most they may hold while code runs.
  std::size_t used = 0;
  std::size_t limit = 0;
  std::size_t hostHeld = 0;
  // Work left to the current run; filled by the outermost run, from the work in hand (a whole
  // budget at first, g_scriptWorkPerFrame more for each frame the script is updated, never more
  // than a whole budget; negative: a whole budget), and what it was filled with.
  std::int64_t budget = 0;
  std::int64_t workInHand = -1;
  std::int64_t budgetFilled = 0;
  // The thread's processor time (threadProcessorTicks) at which the current run reaches its time
  // limit; filled by the outermost run. The processor time when it was last read, the performance
  // counter then, and the interface calls since the time was last looked at.
  std::uint64_t deadline = 0;
  std::uint64_t processorSeen = 0;
  std::uint64_t clockSeen = 0;
  std::uint32_t callsUnlooked = 0;
  // Work charged since the time was last looked at; bytes of strings gone through, and bytes
  // asked for or made, that do not make a whole unit yet.
  std::int64_t workUnlooked = 0;
  std::int64_t ticks = 0;
  std::size_t madeBytes = 0;
  // Runs in progress: an update and the code it runs, code that loads a file running code.
  int runs = 0;
  // The game's own work for the running code is in progress (clsScriptHostTime).
  bool offClock = false;
  // The thread whose script code runs now; the memory bound holds only while one does.
  lua_State* running = nullptr;
  // The host works on the states for the running code (new states and coroutines, copied
  // arguments): nothing it allocates is refused, so it never fails half-way.
  bool hostWork = false;
  // Why the code was stopped (a fixed text), or null; and where its code was then ("file:line",
  // empty when no line of it was running). Fixed storage: it is written inside the allocator.
  const char* broken = nullptr;
  char brokenAt[160] = {};
  // Where the code was is noted at its next instruction (the bound broke inside one).
  bool whereDue = false;
  // The blocks the states' memory is made of (large ones kept for reuse).
  clsScriptBlocks blocks;
  // The script's log bytes; the gate of the main thread while a run of its code lasts.
  Dovk::Core::CLogBudget log{kScriptLogBurstBytes, kScriptLogBytesPerFrame, kScriptLogLineBytes};
};

// Gives the script of these bounds its work for a frame it is updated (g_scriptWorkPerFrame).
void tickScriptWork(stcScriptBounds& bounds);

// New bounds with the memory bound of the time (g_scriptMemoryLimit).
std::shared_ptr<stcScriptBounds> makeScriptBounds();

// One run of a script's code for the guard's life: the outermost one fills the budget, clears
// a broken bound and makes the script's log budget the gate of what the thread writes (the gate
// before it comes back at its end); the runs inside it share what is left.
class clsScriptRun {
 public:
  explicit clsScriptRun(stcScriptBounds& bounds);
  ~clsScriptRun();
  clsScriptRun(const clsScriptRun&) = delete;
  clsScriptRun& operator=(const clsScriptRun&) = delete;

 private:
  stcScriptBounds& bounds_;
  bool outermost_ = false;
  platform::DebugOutputGate* outerGate_ = nullptr;
};

// The host's work on a script's states for its running code, for the guard's life: nothing is
// refused meanwhile; memory it took past the bound breaks the bound when it ends, and the running
// code then stops at its next instruction.
class clsScriptHostWork {
 public:
  explicit clsScriptHostWork(stcScriptBounds& bounds);
  ~clsScriptHostWork();
  clsScriptHostWork(const clsScriptHostWork&) = delete;
  clsScriptHostWork& operator=(const clsScriptHostWork&) = delete;

 private:
  stcScriptBounds& bounds_;
  bool before_;
};

// The game's own work for the running code of a script (a sound bank loaded, a file of the data
// tree read), for the guard's life: off the run's clock, so that what the machine takes for it never
// brings the run nearer its time ceiling. The caller charges it by its own size (chargeScriptWork),
// the same whatever it costs. Nothing happens for a state the host did not make or while no code of
// its script runs.
class clsScriptHostTime {
 public:
  explicit clsScriptHostTime(lua_State* L);
  ~clsScriptHostTime();
  clsScriptHostTime(const clsScriptHostTime&) = delete;
  clsScriptHostTime& operator=(const clsScriptHostTime&) = delete;

 private:
  stcScriptBounds* bounds_ = nullptr;
  std::uint64_t start_ = 0;
};

// Charges work a host function is about to do for the script code running on L (any state of the
// script names its bounds). True when the budget covers it; false when the budget is spent (or,
// looked at as work is charged, the run's time is up), the bound then broken and the running code
// stopping at its next instruction: the caller leaves the work undone. Work done while no script
// code runs (the host driving a state itself, or a state the host did not make) is free. Raises no
// error.
bool chargeScriptWork(lua_State* L, std::int64_t units);

// Host memory the code running on L makes its script hold (entries of its id tables and lists),
// counted with its states' memory so that the memory bound holds for it too. True when it fits
// (or no script code runs, as in a state the host did not make); false when it would pass the
// bound, which then breaks, the running code stopping at its next instruction: the caller leaves
// the entry out. Raises no error.
bool holdScriptMemory(lua_State* L, std::size_t bytes);
// Counts a call of the interface by the code running on L, and at every kScriptCallsPerTimeLook-th
// looks at its processor time: past its run's time limit the bound breaks (and the code stops at its
// next instruction, reported as at any broken bound). Raises no error.
void checkScriptTime(lua_State* L);
// Pushes function as the interface function name of a script: called as it is, then
// checkScriptTime. The function must use no upvalues (it runs in the frame of the call that wraps
// it). Called in a state the host did not make, it raises an error that says so by its name instead.
void pushTimedScriptFunction(lua_State* L, const char* name, int (*function)(lua_State*));

// Gives back host memory held so: bytes of it (an object the script made is gone), or all of it
// (the script emptied its tables and freed its objects).
void releaseScriptHostMemory(stcScriptBounds& bounds, std::size_t bytes);
void releaseScriptHostMemory(stcScriptBounds& bounds);

// The start of a text of a script (length bytes at text) as a report quotes it: the whole text when it
// has at most `most` bytes, else its first bytes up to `most` (a character of several bytes is not cut)
// followed by "... (N bytes left out)". Only the bytes kept are copied.
std::string quotedScriptText(const char* text, std::size_t length, std::size_t most);
// How many of the first bytes of a text of length bytes a quote of at most `most` bytes keeps: all of
// them, or `most` less the bytes of a character of several bytes that would be cut.
std::size_t quotedScriptBytes(const char* text, std::size_t length, std::size_t most);

// Reports a problem of the code running on L by the function whose state L is (clsFunction::report:
// by its script, counted when repeated and charged as a report), else on the debug output alone.
void reportScriptProblem(lua_State* L, const std::string& what);

// Reads the text file at path (a data-tree path, see readScriptFile) for the code running on L,
// its opening and its bytes charged as work and its reading off the run's clock; false, with out
// empty, when the file cannot be read or the budget cannot cover it.
[[nodiscard]] bool readChargedScriptFile(lua_State* L, const std::string& path, std::string& out);

class clsFunction {
 public:
  // The state shares bounds with the other states of its script; null gives it bounds of its own.
  explicit clsFunction(clsScript* owner, std::shared_ptr<stcScriptBounds> bounds = nullptr);
  virtual ~clsFunction();
  clsFunction(const clsFunction&) = delete;
  clsFunction& operator=(const clsFunction&) = delete;

  // The function that made state L (its own state or a coroutine in it); null for a state no
  // function made.
  static clsFunction* ofState(lua_State* L);

  // Runs the top-level code of the text file at path (inside the data tree) once in this state.
  // False when the file is refused, missing, does not compile or its code raises an error; a
  // compile or run-time error is reported on the debug output with the file's name. The file's
  // reading is charged as work when running code loads it.
  [[nodiscard]] bool load(const std::string& path);
  // The same for text already in memory (chunk name "@" + name).
  [[nodiscard]] bool loadText(const std::string& text, const std::string& name);
  // A new coroutine of this state that will run the global function `name` (read raw: no
  // metamethod of the script runs outside its coroutine); values pushed on thread_ after this
  // call become its arguments at the first resume.
  void begin(const std::string& name);
  // One step of the coroutine, within the budget left to the run it belongs to (an update of its
  // script), or a budget of its own outside one: false exactly when this step finished it
  // (returned, raised an error or broke a bound, which is reported with the script's and the
  // function's name), true otherwise, also when nothing was resumed (not running, or the owner's
  // pace channel did not tick this frame).
  bool resume();

  bool running_ = false;
  std::string functionName_;
  clsScript* owner_ = nullptr;
  lua_State* luaState_ = nullptr;
  lua_State* thread_ = nullptr;
  // The file (or chunk) name this state's code was loaded from, for reports.
  std::string path_;
  // Shared with the other states of the script; held as long as the state is.
  std::shared_ptr<stcScriptBounds> bounds_;

  // A problem of this state's code, by its owner (see clsScript::report), else on the debug
  // output with the file's name.
  void report(const std::string& what, const std::string& function) const;

 private:
  int threadRef_ = -2;  // registry reference keeping thread_ alive (LUA_NOREF)
  bool started_ = false;
};

// Runs text as a Lua chunk in L (text only, chunk name "@" + name) under the bounds L already
// runs with: loaded and called once, protected, no arguments, results dropped. False on any
// error, whose text goes to error (the broken bound's own words when one was broken). The stack
// of L is left as it was. Raises no error.
bool runScriptChunk(lua_State* L, const std::string& text, const std::string& name, std::string& error);

}  // namespace Tavrin
