// A voice decodes its stream as it plays: what it plays is compared, sample for sample, with the
// whole stream decoded at once (tools/lib/OggWholeDecode.h, how the engine once decoded a bank at
// its load), across loop joins, pulls of any size, damaged media, an unload under it and an audio
// thread that was held up.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/AudioOutput.h"
#include "platform/sound/SoundEngine.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/OggWholeDecode.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace platform::sound {
namespace {

using Samples = std::vector<std::int16_t>;
using testsupport::ScopedVariable;

std::vector<std::uint8_t> musicLikeOgg(std::uint32_t frames, int channels, int rate, unsigned seed = 7) {
  return tools::encodePcmOgg(tools::musicLikeSamples(frames, channels, rate, seed), channels, rate, 0.4f);
}

// Frames of a stereo run, from `first`, as many as `count`.
Samples framesOf(const Samples& stereo, std::size_t first, std::size_t count) {
  return Samples(stereo.begin() + static_cast<std::ptrdiff_t>(first * 2),
                 stereo.begin() + static_cast<std::ptrdiff_t>((first + count) * 2));
}

// The first frame where two stereo runs differ (or the shorter one's end when one is the other's
// start); npos when they are the same.
std::size_t firstDifferentFrame(const Samples& a, const Samples& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return i / 2;
  }
  return a.size() == b.size() ? std::string::npos : common / 2;
}

// `total` frames of the mixer, pulled in pieces of the sizes given in turn.
Samples pullInPieces(SoundEngine& engine, std::size_t total, const std::vector<std::size_t>& pieces) {
  Samples out(total * 2);
  std::size_t at = 0;
  for (std::size_t i = 0; at < total; ++i) {
    const std::size_t count = std::min(pieces[i % pieces.size()], total - at);
    engine.mix(out.data() + at * 2, count);
    at += count;
  }
  return out;
}

// An engine without a device at the output rate given, with object 0 registered.
std::unique_ptr<SoundEngine> headlessEngine(int rate) {
  auto engine = std::make_unique<SoundEngine>();
  PlatformSettings platformSettings;
  platformSettings.openDevice = false;
  platformSettings.sampleRate = rate;
  if (!engine->initMemory({}) || !engine->createStreamManager({}) || !engine->init({}, platformSettings) ||
      !engine->initMusic({}) || !engine->registerGameObject(0, 1)) {
    return nullptr;
  }
  return engine;
}

// A bank named `name` whose event "Play" plays `media` at full volume (looped when asked), and
// whose event "Play_First" plays a short tone.
tools::BankContent voiceBank(const std::string& name, const std::vector<std::uint8_t>& media, bool loop) {
  tools::BankContent bank;
  bank.name = name;
  tools::SineTone tone;
  tone.frames = 2205;
  bank.media = {tools::encodeSineOgg(tone), media};
  bank.cues.push_back({"Play_First", CueKind::Event, {tools::playAction(0)}});
  bank.cues.push_back({"Play", CueKind::Event, {tools::playAction(1, 1.0f, loop ? kActionLoop : 0)}});
  return bank;
}

// Two streams played one after the other as one (a chained stream): the second gets a serial of
// its own, as a chain's links have.
std::vector<std::uint8_t> chained(const std::vector<std::uint8_t>& first, std::vector<std::uint8_t> second);

TEST(SoundEngineVoice, AVoicePlaysTheSamplesOfItsWholeStreamDecoded) {
  struct Case {
    const char* name;
    int channels;
    int rate;
    int outputRate;
    std::uint32_t frames;
    bool chain;  // two links of the same format
  };
  const Case cases[] = {
      {"stereo at the output rate", 2, 44100, 44100, 30000, false},
      {"mono doubled and resampled up", 1, 22050, 44100, 11025, false},
      {"stereo resampled down", 2, 48000, 44100, 24000, false},
      {"mono resampled to 48 kHz", 1, 44100, 48000, 20000, false},
      {"a chain of two links", 2, 32000, 44100, 9000, true},
  };
  // Pulls of odd sizes, smaller and larger than a voice's block.
  const std::vector<std::size_t> pieces = {1, 37, 1024, 4096, 300, 1023};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> ogg = musicLikeOgg(c.frames, c.channels, c.rate);
    if (c.chain) ogg = chained(ogg, musicLikeOgg(c.frames / 2, c.channels, c.rate, 11));
    const Samples whole = tools::decodeWholeStereo(ogg, c.outputRate);
    ASSERT_GT(whole.size(), 2000u);
    auto engine = headlessEngine(c.outputRate);
    ASSERT_TRUE(engine);
    const auto bytes = tools::encodeSoundBank(voiceBank("Voice.bnk", ogg, false));
    ASSERT_EQ(engine->loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
    ASSERT_NE(engine->postEvent("Play", 0), 0u);
    const std::size_t frames = whole.size() / 2;
    const Samples played = pullInPieces(*engine, frames + 500, pieces);
    EXPECT_EQ(firstDifferentFrame(framesOf(played, 0, frames), whole), std::string::npos);
    EXPECT_EQ(framesOf(played, frames, 500), Samples(1000, 0));
    engine->renderAudio();
    EXPECT_EQ(engine->voiceCount(), 0u);
  }
}

TEST(SoundEngineVoice, ALoopedVoiceGoesOnWithItsFirstFrameRightAfterItsLast) {
  struct Case {
    const char* name;
    int channels;
    int rate;
    std::vector<std::size_t> pieces;  // 0: a piece that ends right at the next join
  };
  const Case cases[] = {
      {"pulls that end at the joins", 2, 44100, {0}},
      {"pulls across the joins", 2, 44100, {333, 1024, 77}},
      {"resampled, pulls across the joins", 1, 22050, {999, 4096, 5}},
      {"resampled, one pull over several joins", 1, 22050, {20000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> ogg = musicLikeOgg(2900, c.channels, c.rate);
    const Samples once = tools::decodeWholeStereo(ogg, 44100);
    const std::size_t length = once.size() / 2;
    ASSERT_GT(length, 2000u);
    Samples expected;
    for (int loop = 0; loop < 4; ++loop) expected.insert(expected.end(), once.begin(), once.end());
    auto engine = headlessEngine(44100);
    ASSERT_TRUE(engine);
    const auto bytes = tools::encodeSoundBank(voiceBank("Loop.bnk", ogg, true));
    ASSERT_EQ(engine->loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
    ASSERT_NE(engine->postEvent("Play", 0), 0u);
    const std::vector<std::size_t> pieces = c.pieces == std::vector<std::size_t>{0} ? std::vector{length} : c.pieces;
    const Samples played = pullInPieces(*engine, length * 4, pieces);
    EXPECT_EQ(firstDifferentFrame(played, expected), std::string::npos);
    EXPECT_EQ(engine->voiceCount(), 1u);
  }
}

// The pages of a stream, as written.
struct OggPageBytes {
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
};

std::vector<OggPageBytes> splitPages(const std::vector<std::uint8_t>& ogg) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
  std::memcpy(buffer, ogg.data(), ogg.size());
  ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
  std::vector<OggPageBytes> pages;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    pages.push_back({std::vector<std::uint8_t>(page.header, page.header + page.header_len),
                     std::vector<std::uint8_t>(page.body, page.body + page.body_len)});
  }
  ogg_sync_clear(&sync);
  return pages;
}

// The pages joined again, each with its checksum made right for what it holds now.
std::vector<std::uint8_t> joinPages(std::vector<OggPageBytes> pages) {
  std::vector<std::uint8_t> out;
  for (OggPageBytes& bytes : pages) {
    ogg_page page{bytes.header.data(), static_cast<long>(bytes.header.size()), bytes.body.data(),
                  static_cast<long>(bytes.body.size())};
    ogg_page_checksum_set(&page);
    out.insert(out.end(), bytes.header.begin(), bytes.header.end());
    out.insert(out.end(), bytes.body.begin(), bytes.body.end());
  }
  return out;
}

void putWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Page header fields: the granule position (64 bits), the stream's serial and the page's sequence
// number.
constexpr std::size_t kPageGranule = 6;
constexpr std::size_t kPageSerial = 14;
constexpr std::size_t kPageSequence = 18;

std::vector<std::uint8_t> chained(const std::vector<std::uint8_t>& first, std::vector<std::uint8_t> second) {
  std::vector<OggPageBytes> pages = splitPages(second);
  for (OggPageBytes& page : pages) putWord(page.header, kPageSerial, 0x4C494E4Bu);
  std::vector<std::uint8_t> out = first;
  const std::vector<std::uint8_t> link = joinPages(std::move(pages));
  out.insert(out.end(), link.begin(), link.end());
  return out;
}

std::vector<std::uint8_t> withPages(const std::vector<std::uint8_t>& ogg,
                                    const std::function<void(std::vector<OggPageBytes>&)>& change) {
  std::vector<OggPageBytes> pages = splitPages(ogg);
  change(pages);
  return joinPages(std::move(pages));
}

// A byte in the middle of a page changed, its checksum left as it was: a reader drops the page.
std::vector<std::uint8_t> spoiltPage(const std::vector<std::uint8_t>& ogg, std::size_t pageIndex) {
  const std::vector<OggPageBytes> pages = splitPages(ogg);
  std::size_t at = 0;
  for (std::size_t i = 0; i < pageIndex; ++i) at += pages[i].header.size() + pages[i].body.size();
  std::vector<std::uint8_t> out = ogg;
  out[at + pages[pageIndex].header.size() + pages[pageIndex].body.size() / 2] ^= 0x5A;
  return out;
}

TEST(SoundEngineVoice, ADamagedMediumGivesALineAndSilenceWhereverItIsFound) {
  const std::vector<std::uint8_t> good = musicLikeOgg(88200, 2, 44100);
  const std::size_t pageCount = splitPages(good).size();
  ASSERT_GE(pageCount, 8u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> medium;
    bool loads;
    const char* line;
  };
  const Case cases[] = {
      {"capture pattern spoilt",
       [&] {
         std::vector<std::uint8_t> bytes = good;
         bytes[0] ^= 0xFF;
         return bytes;
       }(),
       false, "sound bank \"Damage.bnk\" not loaded: medium 1: not an Ogg Vorbis stream\n"},
      {"codebooks spoilt", spoiltPage(good, 1), false,
       "sound bank \"Damage.bnk\" not loaded: medium 1: not an Ogg Vorbis stream\n"},
      {"three channels", tools::encodePcmOgg(tools::musicLikeSamples(4000, 3, 44100, 3), 3, 44100, 0.4f), false,
       "sound bank \"Damage.bnk\" not loaded: medium 1: unsupported Ogg Vorbis format\n"},
      {"a rate of 200 kHz",
       withPages(good, [](std::vector<OggPageBytes>& pages) { putWord(pages[0].body, 12, 200000); }), false,
       "sound bank \"Damage.bnk\" not loaded: medium 1: unsupported Ogg Vorbis format\n"},
      {"a last page that claims days of sound",
       withPages(good,
                 [](std::vector<OggPageBytes>& pages) {
                   putWord(pages.back().header, kPageGranule, 0);
                   putWord(pages.back().header, kPageGranule + 4, 0x100);
                 }),
       false, "sound bank \"Damage.bnk\" not loaded: medium 1: Ogg Vorbis stream claims more than a day of sound\n"},
      {"links of two formats", chained(good, musicLikeOgg(4000, 1, 22050)), false,
       "sound bank \"Damage.bnk\" not loaded: medium 1: Ogg Vorbis stream changes its format\n"},
      {"an audio page spoilt", spoiltPage(good, pageCount / 2), true,
       "sound bank \"Damage.bnk\": medium 1 is damaged (Ogg Vorbis stream misses a page); it stays silent\n"},
      {"an audio page cut out, the rest numbered on",
       withPages(good,
                 [](std::vector<OggPageBytes>& pages) {
                   pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(pages.size() / 2));
                   for (std::size_t i = 0; i < pages.size(); ++i) {
                     putWord(pages[i].header, kPageSequence, static_cast<std::uint32_t>(i));
                   }
                 }),
       true,
       "sound bank \"Damage.bnk\": medium 1 is damaged (Ogg Vorbis stream ends before its length); it stays "
       "silent\n"},
  };
  const Samples whole = tools::decodeWholeStereo(good, 44100);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto engine = headlessEngine(44100);
    ASSERT_TRUE(engine);
    testsupport::DebugCapture output;
    const auto bytes = tools::encodeSoundBank(voiceBank("Damage.bnk", c.medium, true));
    const BankResult result = engine->loadBank(bytes.data(), bytes.size());
    if (!c.loads) {
      EXPECT_EQ(result, BankResult::Damaged);
      EXPECT_EQ(output.text(), c.line);
      EXPECT_FALSE(engine->isBankLoaded("Damage.bnk"));
      continue;
    }
    ASSERT_EQ(result, BankResult::Loaded);
    EXPECT_EQ(output.text(), "");
    ASSERT_NE(engine->postEvent("Play", 0), 0u);
    // A loop and a half: the damage is met in the first.
    const Samples played = pullInPieces(*engine, 132300, {512});
    // What comes before the damage plays as it should; from the damage on, silence.
    EXPECT_EQ(framesOf(played, 0, 2000), framesOf(whole, 0, 2000));
    EXPECT_EQ(framesOf(played, 128200, 4100), Samples(8200, 0));
    engine->renderAudio();
    EXPECT_EQ(output.text(), c.line);
    EXPECT_EQ(engine->voiceCount(), 0u);
    // Found once: the medium stays silent, without another line; the bank's other media play.
    engine->postEvent("Play", 0);
    EXPECT_EQ(engine->voiceCount(), 0u);
    engine->postEvent("Play_First", 0);
    EXPECT_EQ(engine->voiceCount(), 1u);
    pullInPieces(*engine, 4096, {4096});
    engine->renderAudio();
    EXPECT_EQ(output.text(), c.line);
  }
}

TEST(SoundEngineVoice, UnloadingABankEndsItsVoicesAndLetsItsDataGo) {
  auto engine = headlessEngine(44100);
  ASSERT_TRUE(engine);
  const std::vector<std::uint8_t> ogg = musicLikeOgg(6000, 2, 44100);
  const Samples whole = tools::decodeWholeStereo(ogg, 44100);
  auto data = std::make_shared<std::vector<std::uint8_t>>(tools::encodeSoundBank(voiceBank("Held.bnk", ogg, true)));
  const std::weak_ptr<std::vector<std::uint8_t>> watch = data;
  const std::uint8_t* bytes = data->data();
  const std::size_t size = data->size();
  ASSERT_EQ(engine->loadBank(std::move(data), bytes, size), BankResult::Loaded);
  // The engine holds the caller's data: it plays from it after the caller let it go.
  ASSERT_FALSE(watch.expired());
  ASSERT_NE(engine->postEvent("Play", 0), 0u);
  const Samples first = pullInPieces(*engine, 700, {700});
  EXPECT_EQ(first, framesOf(whole, 0, 700));
  ASSERT_TRUE(engine->unloadBank("Held.bnk"));
  EXPECT_EQ(engine->voiceCount(), 0u);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(pullInPieces(*engine, 2048, {1024}), Samples(4096, 0));
  engine->renderAudio();
  EXPECT_EQ(engine->postEvent("Play", 0), 0u);
}

// The device's thread held up inside a pull, as a busy machine may keep it from running: once it
// runs again the voice goes on with the frame after the last one it gave, and what SDL's disk
// driver wrote is the stream without a gap or a repeat.
TEST(SoundEngineVoice, AVoiceGoesOnWhereItWasAfterTheAudioThreadWasHeldUp) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("dovk-held-up-" + std::to_string(getpid()) + ".raw");
  std::filesystem::remove(file);
  const std::vector<std::uint8_t> ogg = musicLikeOgg(5000, 2, 44100);
  const Samples once = tools::decodeWholeStereo(ogg, 44100);
  const std::size_t length = once.size() / 2;
  struct HoldUp {
    std::mutex mutex;
    std::condition_variable changed;
    int pulls = 0;
    bool hold = false;
    bool held = false;
  };
  auto holdUp = std::make_shared<HoldUp>();
  // Whatever happens below, the device's thread is let go before the outputs close (a close waits
  // for the pull that runs).
  struct LetGo {
    std::shared_ptr<HoldUp> state;
    ~LetGo() {
      {
        std::lock_guard lock(state->mutex);
        state->hold = false;
      }
      state->changed.notify_all();
    }
  };
  {
    ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    ScopedVariable path("SDL_DISKAUDIOFILE", file.string());
    ScopedVariable delay("SDL_DISKAUDIODELAY", "1");
    SoundEngine engine;
    ASSERT_TRUE(engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, {}));
    ASSERT_TRUE(engine.registerGameObject(0, 1));
    const auto bytes = tools::encodeSoundBank(voiceBank("HeldUp.bnk", ogg, true));
    ASSERT_EQ(engine.loadBank(bytes.data(), bytes.size()), BankResult::Loaded);
    ASSERT_NE(engine.postEvent("Play", 0), 0u);
    // Pulled after the engine, on the same thread: while it waits, nothing is pulled.
    AudioOutput second;
    const LetGo letGo{holdUp};
    ASSERT_TRUE(second.open(44100, [holdUp](std::int16_t*, std::size_t) {
      std::unique_lock lock(holdUp->mutex);
      ++holdUp->pulls;
      holdUp->held = holdUp->hold;
      holdUp->changed.notify_all();
      holdUp->changed.wait(lock, [&] { return !holdUp->hold; });
    }));
    const auto waitFor = [&](const auto& condition) {
      std::unique_lock lock(holdUp->mutex);
      return holdUp->changed.wait_for(lock, testsupport::kHangBackstop, [&] { return condition(*holdUp); });
    };
    ASSERT_TRUE(waitFor([](const HoldUp& state) { return state.pulls >= 3; }));
    {
      std::lock_guard lock(holdUp->mutex);
      holdUp->hold = true;
    }
    ASSERT_TRUE(waitFor([](const HoldUp& state) { return state.held; }));
    // Meanwhile the game goes on: the engine answers while its device's thread is stuck.
    engine.renderAudio();
    EXPECT_EQ(engine.voiceCount(), 1u);
    {
      std::lock_guard lock(holdUp->mutex);
      holdUp->hold = false;
      holdUp->pulls = 0;
    }
    holdUp->changed.notify_all();
    // Pulls of 1024 frames enough for three joins of the loop after the hold.
    const int more = static_cast<int>(3 * length / 1024 + 2);
    ASSERT_TRUE(waitFor([more](const HoldUp& state) { return state.pulls >= more; }));
    second.close();
    engine.term();
  }
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  Samples written(raw.size() / 2);
  std::memcpy(written.data(), raw.data(), written.size() * 2);
  // The device may have pulled before the event was posted: the voice starts where its first
  // frames are, after silence only.
  const Samples opening = framesOf(once, 0, 64);
  const auto start = std::search(written.begin(), written.end(), opening.begin(), opening.end());
  ASSERT_NE(start, written.end());
  ASSERT_EQ((start - written.begin()) % 2, 0);
  EXPECT_TRUE(std::all_of(written.begin(), start, [](std::int16_t sample) { return sample == 0; }));
  const Samples voice(start, written.end());
  ASSERT_GE(voice.size() / 2, 3 * length);
  Samples expected;
  while (expected.size() < voice.size()) expected.insert(expected.end(), once.begin(), once.end());
  expected.resize(voice.size());
  EXPECT_EQ(firstDifferentFrame(voice, expected), std::string::npos);
}

}  // namespace
}  // namespace platform::sound
