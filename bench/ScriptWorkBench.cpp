// What a unit of a script's work bound costs in time, for each kind of host work the interface
// charges (flags set, files read and compiled, text compiled, states made, values copied, emitter
// slots searched, memory asked for, a full collection) and each kind of work the library does inside
// its instructions (strings compared, made and kept, numbers written, powers, tables grown, a table's
// length searched), against the reference: plain Lua instructions, one unit each, in the same run. Each iteration is
// one update of a script that repeats one kind of work; the units it used come from the bound itself. Counters:
// nanoseconds per unit of the work ("ns_per_unit") and of the instructions
// ("reference_ns_per_unit"), and their ratio ("ratio"): near 1 or below, the charge covers the time the work takes, so
// the bound of an update bounds its time whatever it calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/ScriptFolder.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/world/particle/ParticleManager.h"
#include "platform/SanitizerDefaults.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ProcessorTime.h"
#include "source/File/FileModule.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Tavrin;
using Clock = std::chrono::steady_clock;

// One script that does `body` once per update, for as long as it lives.
class SRepeatingScript {
 public:
  SRepeatingScript(const std::string& prelude, const std::string& body) {
    const std::string path = "data/script/bench" + std::to_string(next_++) + ".lua";
    std::ofstream(path) << prelude << "\nfunction Main()\nwhile true do\n" << body << "\nYield()\nend\nend\n";
    ok_ = script_.load(path);
    script_.setup(stcDemoRequest{}, nullptr);
    script_.start();
  }
  ~SRepeatingScript() { script_.stop(); }

  // One update; its time and the units it used are added up. False once the script has ended.
  bool step() {
    const auto start = Clock::now();
    const bool ended = script_.update();
    seconds_ += std::chrono::duration<double>(Clock::now() - start).count();
    units_ += static_cast<double>(g_scriptInstructionLimit - script_.bounds_->budget);
    // As the game's frame does: the file objects the update released are recycled.
    Dovk::File::update();
    return ok_ && !ended;
  }
  double nanosecondsPerUnit() const { return units_ > 0 ? seconds_ / units_ * 1e9 : 0.0; }
  double seconds() const { return seconds_; }
  double units() const { return units_; }

 private:
  static inline int next_ = 0;
  clsScript script_;
  bool ok_ = false;
  double seconds_ = 0;
  double units_ = 0;
};

// The work's script lives through the run, or (fresh) each iteration has a script of its own,
// for work that a script does once (a pool of new states).
void runWork(benchmark::State& state, const std::string& prelude, const std::string& body, bool fresh = false) {
  static const bench::SScriptFolder folder;
  // About 20 kB for Include to read: a long comment and one assignment.
  if (!std::filesystem::exists("data/script/large.lua")) {
    std::ofstream("data/script/large.lua") << "--" << std::string(20000, 'x') << "\nruns = (runs or 0) + 1\n";
  }
  g_scriptInstructionLimit = kDefaultScriptInstructionLimit;
  SRepeatingScript reference("", "for i = 1, 100000 do x = (x or 0) + 1 end");
  auto work = std::make_unique<SRepeatingScript>(prelude, body);
  double seconds = 0;
  double units = 0;
  for (auto _ : state) {
    if (fresh) work = std::make_unique<SRepeatingScript>(prelude, body);
    const double before = work->seconds();
    const double unitsBefore = work->units();
    if (!reference.step() || !work->step()) {
      state.SkipWithError("a script ended (a bound broken or an error)");
      break;
    }
    seconds += work->seconds() - before;
    units += work->units() - unitsBefore;
    state.SetIterationTime(work->seconds() - before);
  }
  state.counters["ns_per_unit"] = seconds / units * 1e9;
  state.counters["reference_ns_per_unit"] = reference.nanosecondsPerUnit();
  state.counters["ratio"] = seconds / units * 1e9 / reference.nanosecondsPerUnit();
  getParticleManager().clear();
}

void BM_Flags(benchmark::State& state) { runWork(state, "", "SetRangeFlag(0, 99999, true)"); }
BENCHMARK(BM_Flags)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Include(benchmark::State& state) { runWork(state, "", "for i = 1, 10 do Include('large.lua') end"); }
BENCHMARK(BM_Include)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  runWork(state, "local s = '--' .. 'xxxxxxxxxx' for i = 1, 11 do s = s .. s end text = s",
          "for i = 1, 10 do load(text) end");
}
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond);

// 20 coroutines in new states, in a new script each time (a script's pool keeps its states).
void BM_NewStates(benchmark::State& state) {
  runWork(state, "function W() Yield() end", "for i = 1, 20 do CallFunction('W') end", true);
}
BENCHMARK(BM_NewStates)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CopiedValues(benchmark::State& state) {
  runWork(state, "local s = '--' .. 'xxxxxxxxxx' for i = 1, 11 do s = s .. s end text = s function W() end",
          "CallFunction('W', text, text, text, text, 1, 2, 3, true)");
}
BENCHMARK(BM_CopiedValues)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EmitterSlots(benchmark::State& state) {
  runWork(state, "", "ParticleEntry(1, 1250, 0, 0, 0) ParticleStart(1, 0, 0, 0, 0, 1250, 1000, 0, 0)");
}
BENCHMARK(BM_EmitterSlots)->UseManualTime()->Unit(benchmark::kMillisecond);

// Memory the code asks for, by its bytes.
void BM_JoinedText(benchmark::State& state) {
  runWork(state, "local s = 'x' for i = 1, 14 do s = s .. s end text = s",
          "for i = 1, 100 do local t = text .. text end");
}
BENCHMARK(BM_JoinedText)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FullCollection(benchmark::State& state) {
  runWork(state, "held = {} for i = 1, 20000 do held[i] = {i} end", "collectgarbage()");
}
BENCHMARK(BM_FullCollection)->UseManualTime()->Unit(benchmark::kMillisecond);

// The library's work on the bytes of strings counts by those bytes (kScriptScannedBytesPerUnit,
// kScriptWorkPerByte for a numeral): two texts of 1,030 equal bytes compared again and again, and a
// numeral of 1,031 bytes converted again and again, the costliest work an instruction does on a
// string's bytes. The time of a unit of each ("ratio" against plain instructions) is what the
// rates keep at one or below.
void BM_LongTextsCompared(benchmark::State& state) {
  runWork(state, "a = 'x' for i = 1, 10 do a = a .. a end a = a .. 'xxxxxx' b = a .. 'x'",
          "for i = 1, 200 do local same = a == b local less = a < b end");
}
BENCHMARK(BM_LongTextsCompared)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same for two texts of 8 MB, past the processor's caches.
void BM_HugeTextsCompared(benchmark::State& state) {
  runWork(state, "a = 'x' for i = 1, 23 do a = a .. a end b = a .. 'x'",
          "for i = 1, 4 do local same = a == b local less = a < b end");
}
BENCHMARK(BM_HugeTextsCompared)->UseManualTime()->Unit(benchmark::kMillisecond);

// Two texts of the same 1,030 bytes, distinct objects: compared for equality, and one looked up as
// a key of a table that holds the other.
void BM_LongTextsEqual(benchmark::State& state) {
  runWork(state, "a = 'x' for i = 1, 10 do a = a .. a end b = a .. 'xxxxxx' a = a .. 'xxxxxx' t = {[a] = 1}",
          "for i = 1, 200 do local same = a == b local v = t[b] end");
}
BENCHMARK(BM_LongTextsEqual)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LongNumeralConverted(benchmark::State& state) {
  runWork(state, "s = '1' for i = 1, 10 do s = s .. s end s = s .. '1234567'", "for i = 1, 200 do local x = s + 0 end");
}
BENCHMARK(BM_LongNumeralConverted)->UseManualTime()->Unit(benchmark::kMillisecond);

// Texts of zero bytes: the library compares them a piece at a time, a call for each byte and one
// to measure it, all inside one instruction, each call charged. Two texts of 64 kB of zero bytes
// compared again and again.
void BM_ZeroBytesCompared(benchmark::State& state) {
  runWork(state, "a = '\\0' for i = 1, 16 do a = a .. a end b = '\\0' for i = 1, 16 do b = b .. b end",
          "for i = 1, 4 do local less = a < b end");
}
BENCHMARK(BM_ZeroBytesCompared)->UseManualTime()->Unit(benchmark::kMillisecond);

// The library's work inside its instructions, charged by what it goes through (Function.h): numbers
// written as text, powers, strings made (short ones hashed and looked up in the string table),
// small blocks of memory, tables grown by rehashing, a table's length searched slot by slot.
void BM_NumbersWritten(benchmark::State& state) {
  runWork(state, "", "for i = 1, 2000 do local s = tostring(i + 0.25) end");
}
BENCHMARK(BM_NumbersWritten)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Powers(benchmark::State& state) { runWork(state, "", "for i = 1, 20000 do local x = i ^ 0.5 end"); }
BENCHMARK(BM_Powers)->UseManualTime()->Unit(benchmark::kMillisecond);

// Short strings joined from two of a thousand pieces, a new one each time, not kept.
void BM_StringsMade(benchmark::State& state) {
  runWork(state, "pieces = {} for i = 1, 1000 do pieces[i] = tostring(i) end n = 0",
          "for i = 1, 5000 do n = n + 1 local s = pieces[n % 1000 + 1] .. pieces[(n - n % 1000) / 1000 % 1000 + 1] "
          "end");
}
BENCHMARK(BM_StringsMade)->UseManualTime()->Unit(benchmark::kMillisecond);

// Each update keeps 100,000 short strings in a new table: the string table and the table grow, and
// each string made is looked up among many that the processor's caches no longer hold.
void BM_StringsKept(benchmark::State& state) {
  runWork(state, "", "local t = {} for i = 1, 100000 do t[i] = 'k' .. i end");
}
BENCHMARK(BM_StringsKept)->UseManualTime()->Unit(benchmark::kMillisecond);

// Numbered lines of 34 bytes, which differ only in a few digits: each is hashed whole as it is made
// and looked up among the lines the string table holds.
void BM_NumberedLines(benchmark::State& state) {
  runWork(state, "base = 0",
          "local t = {} for i = 1, 10000 do t[i] = tostring(1000000 + base + i) .. ':abcdefghijklmnopqrstuvwxy\\n' "
          "end base = (base + 10000) % 100000");
}
BENCHMARK(BM_NumberedLines)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SmallBlocks(benchmark::State& state) { runWork(state, "", "for i = 1, 10000 do local t = {} end"); }
BENCHMARK(BM_SmallBlocks)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TableGrowth(benchmark::State& state) {
  runWork(state, "", "local t = {} for i = 1, 20000 do t[i + 0.5] = i end");
}
BENCHMARK(BM_TableGrowth)->UseManualTime()->Unit(benchmark::kMillisecond);

// A table of a million slots in its array part, all in use, and keys past it at each doubling up to
// past the largest int: the library finds its length by looking up every key from the first.
constexpr char kBorderTable[] =
    "t = {} local j = 2^20 + 1 while j < 2^31 do t[j] = true j = j * 2 end for i = 1, 2^20 do t[i] = true end";

void BM_LengthSearched(benchmark::State& state) { runWork(state, kBorderTable, "for i = 1, 4 do local n = #t end"); }
BENCHMARK(BM_LengthSearched)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ordinary interface calls that charge nothing of their own: what each costs beside the
// instructions that make it (its arguments, the call), the look at the time included.
void BM_InterfaceCalls(benchmark::State& state) { runWork(state, "", "for i = 1, 10000 do GetFlag(1) end"); }
BENCHMARK(BM_InterfaceCalls)->UseManualTime()->Unit(benchmark::kMillisecond);

// A report of a script repeated: known by its key and counted, no text made.
void BM_RepeatedReports(benchmark::State& state) { runWork(state, "", "for i = 1, 10000 do GetFlag(-1) end"); }
BENCHMARK(BM_RepeatedReports)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a whole budget of one kind of work takes in processor time: each iteration one update of a
// new script that does the work without end until its budget stops it (the time ceiling is set
// far above, so that it does not cut the run short). Counters: the budget's milliseconds
// ("ms_per_budget"), and the memory the script's state holds at its start ("held_bytes": with the
// whole interface, what sets the hook's stride of an ordinary script). Plain instructions are the
// reference (two an addition); the others are the costliest work the budget charges, each a whole
// budget of it: the time ceiling (kDefaultScriptTimeLimitMilliseconds) sits far above the slowest.
void wholeBudget(benchmark::State& state, const std::string& prelude, const std::string& body) {
  static const bench::SScriptFolder folder;
  g_scriptInstructionLimit = kDefaultScriptInstructionLimit;
  g_scriptTimeLimitMilliseconds = 600'000;
  std::ofstream("data/script/budget.lua") << prelude << "\nfunction Main()\n" << body << "\nend\n";
  double seconds = 0;
  double held = 0;
  for (auto _ : state) {
    clsScript script;
    if (!script.load("data/script/budget.lua")) {
      state.SkipWithError("the script does not load");
      break;
    }
    script.setup(stcDemoRequest{}, nullptr);
    script.start();
    held = static_cast<double>(script.bounds_->used);
    const std::uint64_t start = platform::threadProcessorTicks();
    const bool ended = script.update();
    const double spent = static_cast<double>(platform::threadProcessorTicks() - start) /
                         static_cast<double>(platform::kPerformanceFrequency);
    if (!ended || script.bounds_->broken == nullptr || script.bounds_->budget > 0) {
      state.SkipWithError("the budget did not stop the script");
      break;
    }
    seconds += spent;
    state.SetIterationTime(spent);
  }
  g_scriptTimeLimitMilliseconds = kDefaultScriptTimeLimitMilliseconds;
  state.counters["ms_per_budget"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["held_bytes"] = held;
}

void BM_WholeBudget(benchmark::State& state) { wholeBudget(state, "", "local x = 0 while true do x = x + 1 end"); }
BENCHMARK(BM_WholeBudget)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Numbered lines kept: the string table and the table grow, and each line is hashed whole.
void BM_WholeBudgetNumberedLines(benchmark::State& state) {
  wholeBudget(state, "",
              "local t, i = {}, 0 while true do i = i + 1 "
              "t[i] = tostring(1000000 + i % 100000) .. ':abcdefghijklmnopqrstuvwxy\\n' end");
}
BENCHMARK(BM_WholeBudgetNumberedLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Short strings made and kept in a table by string keys: the string table and the table grow.
void BM_WholeBudgetKeysKept(benchmark::State& state) {
  wholeBudget(state, "",
              "local t, i = {}, 0 while true do i = i + 1 t['k' .. i % 200000] = i if i % 200000 == 0 then t = {} end "
              "end");
}
BENCHMARK(BM_WholeBudgetKeysKept)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A text grown one byte at a time: each step copies the whole text into a new block.
void BM_WholeBudgetAppends(benchmark::State& state) {
  wholeBudget(state, "", "local s = '' while true do s = s .. 'x' end");
}
BENCHMARK(BM_WholeBudgetAppends)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A text of a megabyte joined to a piece and dropped, again and again: large blocks made and freed.
void BM_WholeBudgetLargeJoins(benchmark::State& state) {
  wholeBudget(state, "", "local s = 'x' for i = 1, 20 do s = s .. s end while true do local t = s .. 'y' end");
}
BENCHMARK(BM_WholeBudgetLargeJoins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Small tables made and dropped.
void BM_WholeBudgetSmallBlocks(benchmark::State& state) { wholeBudget(state, "", "while true do local t = {} end"); }
BENCHMARK(BM_WholeBudgetSmallBlocks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Numbers written as text.
void BM_WholeBudgetNumbersWritten(benchmark::State& state) {
  wholeBudget(state, "", "local i = 0 while true do i = i + 1 local s = tostring(i + 0.25) end");
}
BENCHMARK(BM_WholeBudgetNumbersWritten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Two texts of 64 kB of zero bytes compared: two calls of the C library for each byte.
void BM_WholeBudgetZeroBytes(benchmark::State& state) {
  wholeBudget(
      state, "",
      "local a, b = '\\0', '\\0' for i = 1, 16 do a = a .. a b = b .. b end while true do local less = a < b end");
}
BENCHMARK(BM_WholeBudgetZeroBytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The length of the border table searched key by key.
void BM_WholeBudgetLengthSearched(benchmark::State& state) {
  wholeBudget(state, kBorderTable, "while true do local n = #t end");
}
BENCHMARK(BM_WholeBudgetLengthSearched)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Tables grown by float keys, rehashed at each doubling.
void BM_WholeBudgetTableGrowth(benchmark::State& state) {
  wholeBudget(state, "", "while true do local t = {} for i = 1, 100000 do t[i + 0.5] = i end end");
}
BENCHMARK(BM_WholeBudgetTableGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Whole budgets of the work the library does inside one instruction, of the collector, of ordinary
// work a script may do in one update and of interface calls, each a case of one kind (see wholeBudget).
struct stcWholeBudget {
  const char* name;
  const char* prelude;
  const char* body;
};

const stcWholeBudget kWholeBudgets[] = {
    // Values the virtual machine copies inside one instruction: a recursion that passes its varargs on
    // with one more at each level (each level copies them and moves them into the tail call's frame).
    {"BM_WholeBudgetVarargsPassedOn", "",
     "local function g(n, ...) if n == 0 then return select('#', ...) end return g(n - 1, n, ...) end "
     "while true do g(300000) end"},
    // select('#', ...) over 2,000 values, again and again: each call copies them.
    {"BM_WholeBudgetSelectSpin",
     "function spin(...) while true do local n = select('#', ...) end end "
     "function build(n, ...) if n == 0 then return spin(...) end return build(n - 1, n, ...) end",
     "build(2000)"},
    // A missing field looked up through a chain of 99 tables joined by __index.
    {"BM_WholeBudgetIndexChain",
     "t = {} local last = t for i = 1, 98 do local n = {} setmetatable(last, {__index = n}) last = n end",
     "while true do local v = t.missing end"},
    // next on a table of 2^20 slots whose keys were all removed: each call walks the empty slots.
    {"BM_WholeBudgetNextOverEmptySlots",
     "t = {} for i = 1, 2^20 do t[i + 0.5] = true end for k in pairs(t) do t[k] = nil end",
     "while true do local k = next(t) end"},
    // The ordinary work a script may do in one update, each a whole budget of one kind: calls of a
    // function that errs, caught; closures made and called; tables given a metatable; varargs packed
    // into a table; numbers written as text; a line of numbers joined piece by piece.
    {"BM_WholeBudgetErrorsCaught", "local function fail() error('no') end", "while true do pcall(fail) end"},
    {"BM_WholeBudgetClosures", "", "local x = 0 while true do local f = function() return x end f() end"},
    {"BM_WholeBudgetMetatables", "", "local mt = {} while true do setmetatable({}, mt) end"},
    {"BM_WholeBudgetPacks", "local function pack(...) return {n = select('#', ...), ...} end",
     "while true do pack(1, 2, 3) end"},
    {"BM_WholeBudgetTostring", "", "local i = 0 while true do i = i + 1 local s = tostring(i) end"},
    {"BM_WholeBudgetLineOfNumbers", "", "while true do local s = '' for i = 1, 20000 do s = s .. i .. ',' end end"},
    // Interface calls that do nothing but look at their arguments, and ones refused with a report that
    // repeats (known by their line and counted).
    {"BM_WholeBudgetInterfaceCalls", "", "while true do GetFlag(1) end"},
    {"BM_WholeBudgetRepeatedReports", "", "while true do GetFlag(-1) end"},
    // Long texts compared, equal up to their last byte.
    {"BM_WholeBudgetLongTextsCompared", "a = 'x' for i = 1, 16 do a = a .. a end b = a .. 'y' a = a .. 'x'",
     "while true do local same = a == b local less = a < b end"},
    // A numeral of a thousand digits converted again and again.
    {"BM_WholeBudgetNumeralsConverted", "s = '1' for i = 1, 10 do s = s .. s end", "while true do local x = s + 0 end"},
    // Long keys made anew and hashed as they are stored.
    {"BM_WholeBudgetLongKeysHashed", "a = 'x' for i = 1, 12 do a = a .. a end",
     "local t = {} while true do local k = a .. 'y' t[k] = true t[k] = nil end"},
    // Full collections of 20,000 small tables held.
    {"BM_WholeBudgetCollections", "held = {} for i = 1, 20000 do held[i] = {i} end",
     "while true do collectgarbage() end"},
    // Errors that ask where a level 100,000 calls down is: each walks down the call stack.
    {"BM_WholeBudgetErrorsPlacedDeep",
     "local function deep(n) if n == 0 then while true do pcall(error, 'x', 100000) end end "
     "return 1 + deep(n - 1) end",
     "deep(100000)"},
    // The name of a nil looked for through the code of a function of 65,536 statements jumped over.
    {"BM_WholeBudgetNameOfANil",
     "local s = 'x = 1\\n' for i = 1, 16 do s = s .. s end "
     "f = load('goto finish\\n' .. s .. '::finish::\\nlocal t = nil\\nreturn t.x\\n')",
     "while true do pcall(f) end"},
};

const bool kWholeBudgetsRegistered = [] {
  for (const stcWholeBudget& work : kWholeBudgets) {
    benchmark::RegisterBenchmark(work.name,
                                 [work](benchmark::State& state) { wholeBudget(state, work.prelude, work.body); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  }
  return true;
}();

}  // namespace
