// A sound bank of three minutes of music (stereo, 44.1 kHz, about 114 kbit/s: a 2.5 MB file) and
// 40 short effects, as the game loads it from "data/sound/" (read, unscrambled, given to the sound
// engine), measured the way the engine does it, decoding each voice as it plays, against the whole
// decoding at the load that the engine once did (tools/lib/OggWholeDecode.h: every medium decoded
// and made stereo at the output rate, held beside the file), in the same run:
// - BM_LoadBank: time to load (wall and processor time of the whole process) and the peak of
//   resident memory over the process's before the load ("peak_MB"), with what stays resident once
//   loaded ("held_MB": freed memory the allocator keeps counts there) and what the loaded bank
//   holds allocated ("heap_MB"), each way ("as_played_..." beside "whole_..."). Each load runs in a child
//   process of its own (fork), LOAD_RUNS times each way in turn; figures are medians.
// - BM_LoadAndPlayMusic: the event of loading that bank and playing its music for a second, as a
//   script's ending event does, against the same event on a bank loaded before: processor time
//   and peak memory of each, and the event's cost over the one without the load ("over_cpu_s",
//   "over_peak_MB"). Children as above.
// - BM_MusicDecodePerSecond: the processor time of the thread that pulls the mixer per second of
//   music ("mixer_ms_per_s": the voice decoded, resampled as needed and mixed), against
//   libvorbisfile alone decoding the same second of the same stream ("vorbisfile_ms_per_s", the
//   floor), their ratio, and the longest pull of 1024 frames ("worst_pull_ms", what an audio
//   thread must be given in 23 ms).
// - BM_VoiceMemoryAndEffectPlays: the heap one playing voice holds (its decoder and its blocks:
//   "music_voice_KB", "effect_voice_KB"), and what one play of a 0.3 s effect costs as it plays
//   (the decoder's open when it is posted, then its decoding and mixing, "effect_play_us") against
//   mixing the same frames from a decoded copy ("decoded_copy_play_us"), with that copy's size.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchClock.h"
#include "game/framework/SoundBankScramble.h"
#include "platform/sound/Sample.h"
#include "platform/sound/SoundEngine.h"
#include "tools/lib/OggWholeDecode.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace {

using platform::sound::SoundEngine;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRate = 44100;
constexpr std::uint32_t kMusicSeconds = 180;
constexpr int kEffects = 40;
constexpr std::uint32_t kEffectFrames = kRate * 3 / 10;  // 0.3 s
constexpr std::size_t kPull = 1024;                      // frames the audio device asks for at a time
// The encoder's quality that puts the music at about 114 kbit/s.
constexpr float kMusicQuality = 0.31f;

int loadRuns() {
  const char* runs = std::getenv("LOAD_RUNS");
  return runs != nullptr ? std::max(1, std::atoi(runs)) : 3;
}

struct SBankFile {
  SBankFile() {
    tools::BankContent bank;
    bank.name = "Stage_Bench.bnk";
    music = tools::encodePcmOgg(tools::musicLikeSamples(kMusicSeconds * kRate, 2, kRate, 1), 2, kRate, kMusicQuality);
    bank.media.push_back(music);
    bank.cues.push_back({"BGM_Bench",
                         platform::sound::CueKind::Event,
                         {tools::playAction(0, 1.0f, platform::sound::kActionMusic | platform::sound::kActionLoop)}});
    for (int i = 0; i < kEffects; ++i) {
      const int channels = i % 2 == 0 ? 1 : 2;
      bank.media.push_back(
          tools::encodePcmOgg(tools::musicLikeSamples(kEffectFrames, channels, kRate, 100 + static_cast<unsigned>(i)),
                              channels, kRate, 0.4f));
      bank.cues.push_back({"SE_Bench_" + std::to_string(i),
                           platform::sound::CueKind::Event,
                           {tools::playAction(static_cast<std::uint32_t>(i + 1))}});
    }
    effect = bank.media[2];
    path = std::filesystem::temp_directory_path() / ("dovk-soundbench-" + std::to_string(getpid()) + ".bnk");
    const Bytes file = tools::encodeSoundBankFile(bank);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    fileBytes = file.size();
  }
  ~SBankFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  Bytes music;
  Bytes effect;  // a stereo one
  std::filesystem::path path;
  std::size_t fileBytes = 0;
};

const SBankFile& bankFile() {
  static const SBankFile file;
  return file;
}

// As the game's sound layer reads a bank: the whole file into a buffer of its size, then
// unscrambled in place.
std::shared_ptr<Bytes> readBank(const std::filesystem::path& path) {
  std::error_code error;
  auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(std::filesystem::file_size(path, error)));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  Tavrin::unscrambleSoundBank(bytes->data(), bytes->size());
  return bytes;
}

std::unique_ptr<SoundEngine> startEngine() {
  auto engine = std::make_unique<SoundEngine>();
  platform::sound::PlatformSettings settings;
  settings.openDevice = false;
  settings.sampleRate = kRate;
  if (!engine->initMemory({}) || !engine->createStreamManager({}) || !engine->init({}, settings) ||
      !engine->initMusic({}) || !engine->registerGameObject(0, 1)) {
    return nullptr;
  }
  return engine;
}

bool loadAsPlayed(SoundEngine& engine, const std::filesystem::path& path) {
  std::shared_ptr<Bytes> bytes = readBank(path);
  const std::uint8_t* data = bytes->data();
  const std::size_t size = bytes->size();
  return platform::sound::succeeded(engine.loadBank(std::move(bytes), data, size));
}

// The load as the engine once did it: the records parsed, every medium decoded whole and made
// stereo at the output rate, kept with the file.
struct SWholeBank {
  std::shared_ptr<Bytes> file;
  std::vector<tools::Pcm> media;
};
bool loadWhole(SWholeBank& bank, const std::filesystem::path& path) {
  bank.file = readBank(path);
  platform::sound::ParsedBank parsed;
  std::string error;
  if (!platform::sound::parseSoundBank(bank.file->data(), bank.file->size(), parsed, error)) return false;
  for (const platform::sound::SoundBankMedia& media : parsed.media) {
    tools::Pcm pcm;
    if (!tools::decodeWholeOgg(bank.file->data() + parsed.mediaBlockOffset + media.offset, media.size, pcm, error)) {
      return false;
    }
    bank.media.push_back(tools::toStereo(pcm, kRate));
  }
  return true;
}

void mixFrames(SoundEngine& engine, std::size_t frames) {
  std::vector<std::int16_t> buffer(kPull * 2);
  for (std::size_t done = 0; done < frames; done += kPull) engine.mix(buffer.data(), std::min(kPull, frames - done));
}

// /proc/self/status fields in kB.
long statusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  }
  return 0;
}

std::size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct SChildFigures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  double peakMegabytes = 0;  // over the resident memory before the measured step
  double heldMegabytes = 0;  // resident after it, over before
  double heapMegabytes = 0;  // allocated and not freed by it
  bool ok = false;
};

// Runs `prepare` then the measured `step` in a child process: the child's peak of resident memory
// is cleared between the two, so the peak is the step's own.
template <class Prepare, class Step>
SChildFigures inChild(Prepare prepare, Step step) {
  int ends[2];
  if (pipe(ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(ends[0]);
    SChildFigures figures;
    auto state = prepare();
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    const std::size_t heapBefore = heapInUse();
    const double wall = bench::wallSeconds();
    const double cpu = bench::processCpuSeconds();
    figures.ok = step(state);
    figures.cpuSeconds = bench::processCpuSeconds() - cpu;
    figures.wallSeconds = bench::wallSeconds() - wall;
    figures.peakMegabytes = static_cast<double>(statusKilobytes("VmHWM") - before) / 1024.0;
    figures.heldMegabytes = static_cast<double>(statusKilobytes("VmRSS") - before) / 1024.0;
    figures.heapMegabytes = static_cast<double>(heapInUse() - heapBefore) / (1024.0 * 1024.0);
    const ssize_t written = write(ends[1], &figures, sizeof figures);
    _exit(written == sizeof figures ? 0 : 1);
  }
  close(ends[1]);
  SChildFigures figures;
  const ssize_t got = child > 0 ? read(ends[0], &figures, sizeof figures) : -1;
  close(ends[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  if (got != sizeof figures) figures.ok = false;
  return figures;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct SMedians {
  std::vector<double> wall, cpu, peak, held, heap;
  void add(const SChildFigures& figures) {
    wall.push_back(figures.wallSeconds);
    cpu.push_back(figures.cpuSeconds);
    peak.push_back(figures.peakMegabytes);
    held.push_back(figures.heldMegabytes);
    heap.push_back(figures.heapMegabytes);
  }
};

void BM_LoadBank(benchmark::State& state) {
  const SBankFile& file = bankFile();
  SMedians asPlayed;
  SMedians whole;
  bool ok = true;
  for (auto _ : state) {
    for (int run = 0; run < loadRuns(); ++run) {
      const SChildFigures played =
          inChild([] { return startEngine(); },
                  [&file](std::unique_ptr<SoundEngine>& engine) { return engine && loadAsPlayed(*engine, file.path); });
      const SChildFigures decoded =
          inChild([] { return std::make_unique<SWholeBank>(); },
                  [&file](std::unique_ptr<SWholeBank>& bank) { return loadWhole(*bank, file.path); });
      ok = ok && played.ok && decoded.ok;
      asPlayed.add(played);
      whole.add(decoded);
    }
    state.SetIterationTime(median(asPlayed.wall));
  }
  if (!ok) state.SkipWithError("a load failed");
  state.counters["file_MB"] = static_cast<double>(file.fileBytes) / (1024.0 * 1024.0);
  state.counters["music_kbit_per_s"] = static_cast<double>(file.music.size()) * 8.0 / 1000.0 / kMusicSeconds;
  state.counters["as_played_load_ms"] = median(asPlayed.wall) * 1e3;
  state.counters["as_played_cpu_ms"] = median(asPlayed.cpu) * 1e3;
  state.counters["as_played_peak_MB"] = median(asPlayed.peak);
  state.counters["as_played_held_MB"] = median(asPlayed.held);
  state.counters["as_played_heap_MB"] = median(asPlayed.heap);
  state.counters["whole_load_ms"] = median(whole.wall) * 1e3;
  state.counters["whole_cpu_ms"] = median(whole.cpu) * 1e3;
  state.counters["whole_peak_MB"] = median(whole.peak);
  state.counters["whole_held_MB"] = median(whole.held);
  state.counters["whole_heap_MB"] = median(whole.heap);
}
BENCHMARK(BM_LoadBank)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadAndPlayMusic(benchmark::State& state) {
  const SBankFile& file = bankFile();
  SMedians withLoad;
  SMedians withoutLoad;
  bool ok = true;
  const auto play = [](SoundEngine& engine) {
    if (engine.postEvent("BGM_Bench", 0) == 0) return false;
    mixFrames(engine, kRate);
    return true;
  };
  for (auto _ : state) {
    for (int run = 0; run < loadRuns(); ++run) {
      const SChildFigures loaded = inChild([] { return startEngine(); },
                                           [&](std::unique_ptr<SoundEngine>& engine) {
                                             return engine && loadAsPlayed(*engine, file.path) && play(*engine);
                                           });
      const SChildFigures before = inChild(
          [&file] {
            auto engine = startEngine();
            if (engine && !loadAsPlayed(*engine, file.path)) engine.reset();
            return engine;
          },
          [&](std::unique_ptr<SoundEngine>& engine) { return engine && play(*engine); });
      ok = ok && loaded.ok && before.ok;
      withLoad.add(loaded);
      withoutLoad.add(before);
    }
    state.SetIterationTime(median(withLoad.wall));
  }
  if (!ok) state.SkipWithError("the event failed");
  state.counters["event_cpu_s"] = median(withLoad.cpu);
  state.counters["event_peak_MB"] = median(withLoad.peak);
  state.counters["without_load_cpu_s"] = median(withoutLoad.cpu);
  state.counters["without_load_peak_MB"] = median(withoutLoad.peak);
  state.counters["over_cpu_s"] = median(withLoad.cpu) - median(withoutLoad.cpu);
  state.counters["over_peak_MB"] = median(withLoad.peak) - median(withoutLoad.peak);
}
BENCHMARK(BM_LoadAndPlayMusic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// libvorbisfile alone: the stream opened over the memory and read for `frames` frames.
struct SMemory {
  const Bytes* bytes;
  std::size_t at;
};
std::size_t readMemory(void* out, std::size_t size, std::size_t count, void* source) {
  auto* memory = static_cast<SMemory*>(source);
  const std::size_t items = std::min(count, (memory->bytes->size() - memory->at) / std::max<std::size_t>(size, 1));
  std::memcpy(out, memory->bytes->data() + memory->at, items * size);
  memory->at += items * size;
  return items;
}
int seekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* memory = static_cast<SMemory*>(source);
  const ogg_int64_t base = whence == SEEK_CUR   ? static_cast<ogg_int64_t>(memory->at)
                           : whence == SEEK_END ? static_cast<ogg_int64_t>(memory->bytes->size())
                                                : 0;
  if (base + offset < 0 || base + offset > static_cast<ogg_int64_t>(memory->bytes->size())) return -1;
  memory->at = static_cast<std::size_t>(base + offset);
  return 0;
}
long tellMemory(void* source) { return static_cast<long>(static_cast<SMemory*>(source)->at); }

bool vorbisfileAlone(const Bytes& ogg, std::size_t frames) {
  SMemory memory{&ogg, 0};
  OggVorbis_File file;
  if (ov_open_callbacks(&memory, &file, nullptr, 0, ov_callbacks{readMemory, seekMemory, nullptr, tellMemory}) != 0) {
    return false;
  }
  const std::size_t bytes = frames * 2 * sizeof(std::int16_t);
  std::vector<char> piece(4096);
  std::size_t done = 0;
  int section = 0;
  while (done < bytes) {
    const long got =
        ov_read(&file, piece.data(), static_cast<int>(std::min(piece.size(), bytes - done)), 0, 2, 1, &section);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ov_clear(&file);
  benchmark::DoNotOptimize(piece.data());
  return done == bytes;
}

void BM_MusicDecodePerSecond(benchmark::State& state) {
  const SBankFile& file = bankFile();
  constexpr std::size_t kSeconds = 30;
  auto engine = startEngine();
  if (!engine || !loadAsPlayed(*engine, file.path)) {
    state.SkipWithError("the bank did not load");
    return;
  }
  std::vector<double> mixer;
  std::vector<double> floor;
  double worstPull = 0;
  for (auto _ : state) {
    engine->postEvent("BGM_Bench", 0);
    std::vector<std::int16_t> buffer(kPull * 2);
    const double start = bench::threadCpuSeconds();
    for (std::size_t done = 0; done < kSeconds * kRate; done += kPull) {
      const double pullStart = bench::threadCpuSeconds();
      engine->mix(buffer.data(), kPull);
      worstPull = std::max(worstPull, bench::threadCpuSeconds() - pullStart);
    }
    mixer.push_back((bench::threadCpuSeconds() - start) / kSeconds);
    engine->postEvent("BGM_Bench", 0);  // the next round starts the piece again
    mixFrames(*engine, kPull);
    engine->renderAudio();
    const double floorStart = bench::threadCpuSeconds();
    if (!vorbisfileAlone(file.music, kSeconds * kRate)) state.SkipWithError("vorbisfile did not decode");
    floor.push_back((bench::threadCpuSeconds() - floorStart) / kSeconds);
    state.SetIterationTime(mixer.back() * kSeconds);
  }
  state.counters["mixer_ms_per_s"] = median(mixer) * 1e3;
  state.counters["vorbisfile_ms_per_s"] = median(floor) * 1e3;
  state.counters["ratio"] = median(mixer) / median(floor);
  state.counters["worst_pull_ms"] = worstPull * 1e3;
}
BENCHMARK(BM_MusicDecodePerSecond)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VoiceMemoryAndEffectPlays(benchmark::State& state) {
  const SBankFile& file = bankFile();
  auto engine = startEngine();
  if (!engine || !loadAsPlayed(*engine, file.path)) {
    state.SkipWithError("the bank did not load");
    return;
  }
  constexpr int kVoices = 10;
  const tools::Pcm copy = [&file] {
    tools::Pcm pcm;
    std::string error;
    (void)tools::decodeWholeOgg(file.effect.data(), file.effect.size(), pcm, error);
    return tools::toStereo(pcm, kRate);
  }();
  std::vector<float> sum(kPull * 2);
  std::vector<std::int16_t> out(kPull * 2);
  double musicVoice = 0;
  double effectVoice = 0;
  std::vector<double> asPlayed;
  std::vector<double> fromCopy;
  std::vector<double> posts;
  for (auto _ : state) {
    // One pull first, so that the mixer's own buffer is there before the counts.
    mixFrames(*engine, kPull);
    std::size_t before = heapInUse();
    engine->postEvent("BGM_Bench", 0);
    mixFrames(*engine, kPull);
    musicVoice = static_cast<double>(heapInUse() - before) / 1024.0;
    before = heapInUse();
    for (int i = 0; i < kVoices; ++i) engine->postEvent("SE_Bench_1", 0);
    mixFrames(*engine, kPull);
    effectVoice = static_cast<double>(heapInUse() - before) / 1024.0 / kVoices;
    engine->postEvent("BGM_Bench", 0);
    engine->clearBanks();
    if (!loadAsPlayed(*engine, file.path)) state.SkipWithError("the bank did not load again");

    // One play of the effect alone, to its end, over and over.
    constexpr int kPlays = 200;
    const std::size_t frames = copy.frames();
    double start = bench::threadCpuSeconds();
    double posting = 0;
    for (int play = 0; play < kPlays; ++play) {
      const double postStart = bench::threadCpuSeconds();
      engine->postEvent("SE_Bench_1", 0);
      posting += bench::threadCpuSeconds() - postStart;
      mixFrames(*engine, frames);
      engine->renderAudio();
    }
    asPlayed.push_back((bench::threadCpuSeconds() - start) / kPlays);
    posts.push_back(posting / kPlays);
    // The same frames mixed as the engine mixes them, from the decoded copy.
    start = bench::threadCpuSeconds();
    for (int play = 0; play < kPlays; ++play) {
      for (std::size_t done = 0; done < frames; done += kPull) {
        const std::size_t count = std::min(kPull, frames - done);
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t i = 0; i < count * 2; ++i) sum[i] += copy.samples[done * 2 + i];
        for (std::size_t i = 0; i < count * 2; ++i) out[i] = platform::sound::clippedSample(sum[i]);
        benchmark::DoNotOptimize(out.data());
      }
    }
    fromCopy.push_back((bench::threadCpuSeconds() - start) / kPlays);
    state.SetIterationTime(asPlayed.back() * kPlays);
  }
  state.counters["music_voice_KB"] = musicVoice;
  state.counters["effect_voice_KB"] = effectVoice;
  state.counters["effect_play_us"] = median(asPlayed) * 1e6;
  state.counters["effect_post_us"] = median(posts) * 1e6;
  state.counters["decoded_copy_play_us"] = median(fromCopy) * 1e6;
  state.counters["decoded_copy_KB"] = static_cast<double>(copy.samples.size() * 2) / 1024.0;
}
BENCHMARK(BM_VoiceMemoryAndEffectPlays)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
