#pragma once
// What the OpenGL objects of the process share: the one context with its entry points, the stages
// compiled from each source, the programs linked from pairs of stages, cached reflections, and the
// objects that own GL names. Everything here is used on the context's thread; deletions may be
// queued from any thread.
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/PlainObjects.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/kernel/ThreadOwner.h"

namespace platform::gfx::gl {

constexpr std::uint32_t kPixelStageBlockBase = 16;  // uniform-buffer bindings of the pixel stage

// A line of the debug output, marked as this device's.
void logLine(const std::string& text);

// The tag that marks objects of this implementation.
extern const char kTag;

// --- Share group: the context and what outlives single devices ---------------------------------

struct Program {
  GLuint name = 0;
  struct Attribute {
    GLint location;
    InputParameterInfo semantic;
  };
  std::vector<Attribute> attributes;
  std::vector<ShaderSamplerBinding> samplers;  // active sampler2D uniforms
};

class CompiledStage;

class ShareGroup : public Object {
 public:
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  Functions gl;
  ThreadOwner owner;
  bool s3tc = false;
  std::string renderer;
  std::uint64_t nextSerial = 1;
  // The stages compiled, by stageKey: every shader object made from the same source shares one.
  // An entry whose stage is gone leaves when its GL name is deleted.
  std::map<std::string, std::weak_ptr<CompiledStage>> stages;
  // The programs that draw, by the serials of their vertex and pixel stages: one per pair.
  std::map<std::pair<std::uint64_t, std::uint64_t>, Program> programs;
  // What each stage of a pair declares, by reflectionKey.
  std::map<std::string, ShaderReflection> reflections;
  // Stages compiled and programs linked on this context (benchmarks and tests count them).
  std::uint64_t stageCompiles = 0;
  std::uint64_t programLinks = 0;

  // What the context has bound, so that a draw calls GL only for what changed. kUnknown: not
  // known, the next use binds. Whoever binds behind the devices' backs updates or forgets it.
  struct Bound {
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;
    struct Range {
      GLuint name = kUnknown;
      GLintptr offset = 0;
      GLsizeiptr size = 0;
    };
    GLuint program = kUnknown;
    GLuint vertexArray = kUnknown;
    GLuint copyWriteBuffer = kUnknown;
    GLenum activeTexture = kUnknown;
    Range uniforms[2 * kPixelStageBlockBase];
    GLuint textures[kTextureSlots];
    GLuint samplers[kTextureSlots];
    const void* pipelineOwner = nullptr;  // the device whose fixed-function state is applied
    Bound() {
      for (GLuint& name : textures) name = kUnknown;
      for (GLuint& name : samplers) name = kUnknown;
    }
  };
  Bound bound;
  // Counts the GL names given back; a name may be handed out again afterwards, so records that
  // remember names (the vertex arrays' index buffers) are forgotten when it moves.
  std::uint64_t deletions = 0;
  // Counts the texture names given back, which framebuffers remember.
  std::uint64_t textureDeletions = 0;

  // The rings that dynamic vertex buffers (0) and constant buffers (1) are written into: each
  // write takes the next range, so draws still queued keep reading theirs; when a ring is full it
  // moves on to the next of its stores and starts over. A store is written again as it is when
  // its last draws were made frames ago, long done; else (or too small) it gets new storage, which
  // the driver allocates and clears (the old one stays for the queued draws). Constants have a
  // ring of their own: drivers treat a write into a bound constant buffer as a change of
  // constants, which would cost every draw that only brings new vertices.
  //
  // Stores are sized by what the ring streams, since a store's pages are all written before the
  // ring leaves it: an idle frame streams a few kilobytes, a busy stage megabytes. A ring starts
  // at kLeastBytes; one that comes round to a store its last frames may still read (it streamed
  // more than two stores within two presents) doubles what new storage gets, up to kMostBytes,
  // and a draw larger than that still gets room for itself. A store that is settled but more than
  // four times what the ring needs now (twice the most it streamed in one present over the last
  // kUseWindow presents or so) gets storage of that size instead, and the ring moves on from a
  // store that large without waiting for it to fill: what a busy stage made the rings grow to is
  // given back once the stage is left.
  struct Ring {
    static constexpr int kStores = 3;
    // Presents between a store's last draws and its writing again in place.
    static constexpr std::uint64_t kSettledPresents = 2;
    static constexpr GLsizeiptr kLeastBytes = GLsizeiptr{128} << 10;
    static constexpr GLsizeiptr kMostBytes = GLsizeiptr{64} << 20;
    static constexpr std::uint64_t kUseWindow = 256;
    GLuint name = 0;  // the store being written
    GLsizeiptr size = 0;
    GLintptr cursor = 0;
    std::uint64_t epoch = 1;  // placements of an older epoch are gone
    GLint uniformAlignment = 256;
    int store = 0;
    GLuint stores[kStores] = {};
    GLsizeiptr storeSizes[kStores] = {};
    std::uint64_t leftAt[kStores] = {};  // `presents` when the store was last left
    GLsizeiptr grownSize = kLeastBytes;  // what new storage gets, grown by fast wraps
    bool started = false;                // a store was taken
    // Bytes placed since the present countedAt, and the most placed within one present in this
    // window of presents and in the one before it.
    GLsizeiptr placedThisPresent = 0;
    std::uint64_t countedAt = 0;
    GLsizeiptr windowPeak = 0;
    GLsizeiptr lastWindowPeak = 0;
    std::uint64_t windowStart = 0;

    // Counts bytes placed in the ring; presentsNow is the share group's count of presents.
    void notePlaced(GLsizeiptr bytes, std::uint64_t presentsNow) {
      if (presentsNow != countedAt) {
        windowPeak = std::max(windowPeak, placedThisPresent);
        placedThisPresent = 0;
        countedAt = presentsNow;
        if (presentsNow - windowStart >= kUseWindow) {
          lastWindowPeak = windowPeak;
          windowPeak = 0;
          windowStart = presentsNow;
        }
      }
      placedThisPresent += bytes;
    }
    // Moves on to the next store (the first time: to store 0) for a draw that needs size bytes,
    // and starts writing it from its start: the size of the new storage the store gets, or 0 when
    // it is written again where it is. The caller gives the storage to name.
    GLsizeiptr moveOn(GLsizeiptr needed, std::uint64_t presentsNow) {
      if (started) {
        leftAt[store] = presentsNow;
        store = (store + 1) % kStores;
      }
      started = true;
      const GLsizeiptr storage = storageFor(store, needed, presentsNow);
      if (storage != 0) storeSizes[store] = storage;
      size = storeSizes[store];
      cursor = 0;
      ++epoch;
      return storage;
    }
    // Moving on to store `next` for a draw that needs size bytes: the size of the new storage it
    // gets, or 0 when it is written again where it is (its draws are done and its size fits).
    GLsizeiptr storageFor(int next, GLsizeiptr drawBytes, std::uint64_t presentsNow) {
      const bool done = presentsNow - leftAt[next] >= kSettledPresents;
      // Round to a store that was made and is still being read: the stores are too small for
      // what the ring streams.
      if (!done && storeSizes[next] != 0) grownSize = std::min(grownSize * 2, kMostBytes);
      // A settled store far above what the ring needs now gives its storage back.
      const GLsizeiptr needed = neededSize();
      const bool oversized = done && storeSizes[next] > 4 * needed;
      if (oversized) grownSize = needed;
      const GLsizeiptr wanted = std::max(drawBytes, grownSize);
      return done && !oversized && storeSizes[next] >= wanted ? 0 : wanted;
    }
    // The store being written is more than four times what the ring needs now and the next one's
    // draws are done: moving on now gives the large storage back at once, rather than once the
    // small streaming of a quiet stage has filled it.
    bool wantsToShrink(std::uint64_t presentsNow) const {
      if (!started || size <= 4 * neededSize()) return false;
      return presentsNow - leftAt[(store + 1) % kStores] >= kSettledPresents;
    }
    // Twice the most streamed in one present lately, as a power of two in [kLeastBytes, kMostBytes].
    GLsizeiptr neededSize() const {
      const GLsizeiptr peak = std::max({placedThisPresent, windowPeak, lastWindowPeak});
      GLsizeiptr needed = kLeastBytes;
      while (needed < 2 * peak && needed < kMostBytes) needed *= 2;
      return needed;
    }
  };
  Ring rings[2];
  // Frames shown on this context's windows.
  std::uint64_t presents = 0;

  bool onOwnerThread() const { return owner.isCurrent(); }

  // Names for new buffers and textures, given out ahead in batches: asking the driver for a name
  // makes a driver that runs its calls on a thread of its own finish everything queued, so a
  // buffer made during a frame (a scratch pool growing) takes a name made earlier.
  GLuint newBufferName() { return takeName(bufferNames_, gl.GenBuffers); }
  GLuint newTextureName() { return takeName(textureNames_, gl.GenTextures); }

  // GL deletions (of a texture name: texture): at once on the owner thread, else queued for its
  // next call.
  void dispose(std::function<void(Functions&)> deletion, bool texture = false) {
    if (onOwnerThread()) {
      drain();
      forgetBindings();
      if (texture) ++textureDeletions;
      deletion(gl);
      return;
    }
    std::lock_guard lock(pendingMutex_);
    pending_.push_back({std::move(deletion), texture});
    hasPending_.store(true, std::memory_order_release);
  }
  // Runs the queued deletions; called before every draw, so the common empty case takes no lock.
  void drain() {
    if (!hasPending_.load(std::memory_order_acquire)) return;
    std::vector<PendingDeletion> work;
    {
      std::lock_guard lock(pendingMutex_);
      work.swap(pending_);
      hasPending_.store(false, std::memory_order_relaxed);
    }
    forgetBindings();
    for (auto& deletion : work) {
      if (deletion.texture) ++textureDeletions;
      deletion.run(gl);
    }
  }
  // A deleted name stops being bound anywhere: none of the remembered bindings can be trusted.
  void forgetBindings() {
    bound = Bound{};
    ++deletions;
  }
  // A stage that is gone: the programs linked from it go, and so does its entry (unless a stage
  // of the same source has taken its place since).
  void forgetStage(std::uint64_t serial, const std::string& key) {
    for (auto it = programs.begin(); it != programs.end();) {
      if (it->first.first == serial || it->first.second == serial) {
        if (it->second.name != 0) gl.DeleteProgram(it->second.name);
        forgetBindings();
        it = programs.erase(it);
      } else {
        ++it;
      }
    }
    if (auto found = stages.find(key); found != stages.end() && found->second.expired()) stages.erase(found);
  }

  static ShareGroup* live;

 protected:
  ~ShareGroup() override {
    if (live == this) live = nullptr;
    if (context == nullptr) return;
    if (!onOwnerThread()) {
      logLine("context released off its thread: left to the process end");
      return;
    }
    drain();
    for (auto& [key, program] : programs) {
      if (program.name != 0) gl.DeleteProgram(program.name);
    }
    for (Ring& ring : rings) {
      if (ring.stores[0] != 0) gl.DeleteBuffers(Ring::kStores, ring.stores);
    }
    if (!bufferNames_.empty()) gl.DeleteBuffers(static_cast<GLsizei>(bufferNames_.size()), bufferNames_.data());
    if (!textureNames_.empty()) gl.DeleteTextures(static_cast<GLsizei>(textureNames_.size()), textureNames_.data());
    SDL_GL_DeleteContext(context);
  }

 private:
  static constexpr GLsizei kNameBatch = 64;
  template <class Generate>
  static GLuint takeName(std::vector<GLuint>& spare, Generate generate) {
    if (spare.empty()) {
      spare.resize(kNameBatch);
      generate(kNameBatch, spare.data());
    }
    const GLuint name = spare.back();
    spare.pop_back();
    return name;
  }

  std::vector<GLuint> bufferNames_;
  std::vector<GLuint> textureNames_;
  struct PendingDeletion {
    std::function<void(Functions&)> run;
    bool texture = false;
  };
  std::mutex pendingMutex_;
  std::vector<PendingDeletion> pending_;
  std::atomic<bool> hasPending_{false};
};

// --- Objects -----------------------------------------------------------------------------------

// A device object that owns one GL name of the share group (0 until it is made); the name is
// deleted on the context's thread when the last reference goes, by the Functions entry Delete.
template <class Base, class Desc, auto Delete>
class GlNamedObject : public Base {
 public:
  GlNamedObject(Ref<ShareGroup> group, const Desc& desc) : Base(&kTag, desc), group_(std::move(group)) {}
  GLuint name = 0;

 protected:
  void destroy() override {
    const GLuint n = name;
    group_->dispose(
        [n](Functions& gl) {
          if (n != 0) (gl.*Delete)(1, &n);
        },
        Delete == &Functions::DeleteTextures);
    delete this;
  }

 private:
  Ref<ShareGroup> group_;
};

class GlBuffer final : public GlNamedObject<Buffer, BufferDesc, &Functions::DeleteBuffers> {
 public:
  using GlNamedObject::GlNamedObject;
  std::vector<std::uint8_t> shadow;  // what map hands out
  bool mapped = false;
  // A dynamic vertex or constant buffer has no store of its own: its contents go into the share
  // group's ring before the draw that reads them, at ringOffset while ringEpoch is current.
  bool streamed = false;
  int ring = 0;          // 0 vertices, 1 constants
  bool written = false;  // unmapped since it was last placed
  std::uint64_t ringEpoch = 0;
  GLintptr ringOffset = 0;
  std::vector<std::uint8_t> placed;  // a constant buffer's bytes as placed, to keep an unchanged one
  // Of an index buffer: how many entries from the start hold their own index, read as 16-bit and
  // as 32-bit entries. A draw through those entries draws the vertices in order.
  std::uint32_t identity16 = 0;
  std::uint32_t identity32 = 0;
  void measureIdentity(const void* data) {
    identity16 = identity32 = 0;
    if (data == nullptr) return;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const std::uint32_t size = desc().byteWidth;
    for (std::uint32_t k = 0; k + 2 <= size; k += 2, ++identity16) {
      std::uint16_t entry;
      std::memcpy(&entry, bytes + k, 2);
      if (entry != identity16) break;
    }
    for (std::uint32_t k = 0; k + 4 <= size; k += 4, ++identity32) {
      std::uint32_t entry;
      std::memcpy(&entry, bytes + k, 4);
      if (entry != identity32) break;
    }
  }
};
using GlTexture = GlNamedObject<Texture2D, TextureDesc, &Functions::DeleteTextures>;
using GlSampler = GlNamedObject<SamplerState, SamplerDesc, &Functions::DeleteSamplers>;

inline GLuint textureName(Texture2D* texture) {
  return texture != nullptr ? static_cast<GlTexture*>(texture)->name : 0;
}

// The key of a stage in ShareGroup::stages: its kind and source and, for a pixel stage, the sampler
// bindings its programs are given.
std::string stageKey(ShaderStage stage, std::string_view source, const std::vector<ShaderSamplerBinding>& bindings);
// The key of a blob's reflection in ShareGroup::reflections: its stage and the keys of its pair.
std::string reflectionKey(const ParsedShaderBlob& blob);

// One compiled stage, shared by whoever holds it (shader objects, a reflection in progress). When
// the last holder lets it go, on any thread, its GL name and the programs linked from it are
// deleted on the context's thread.
class CompiledStage {
 public:
  CompiledStage(Ref<ShareGroup> group, std::string stageKey, GLuint glName, std::vector<ShaderSamplerBinding> samplers)
      : key(std::move(stageKey)),
        name(glName),
        serial(group->nextSerial++),
        bindings(std::move(samplers)),
        group_(std::move(group)) {}
  CompiledStage(const CompiledStage&) = delete;
  CompiledStage& operator=(const CompiledStage&) = delete;
  ~CompiledStage() {
    ShareGroup* group = group_.get();
    group_->dispose([n = name, s = serial, k = key, group](Functions& gl) {
      group->forgetStage(s, k);
      gl.DeleteShader(n);
    });
  }

  const std::string key;
  const GLuint name;
  const std::uint64_t serial;
  const std::vector<ShaderSamplerBinding> bindings;  // given to the programs of a pixel stage

 private:
  Ref<ShareGroup> group_;
};

template <class Base>
class GlShader final : public Base {
 public:
  GlShader(std::shared_ptr<const CompiledStage> stageCompiled, ShaderStage stage)
      : Base(&kTag, stage), compiled(std::move(stageCompiled)) {}
  const std::shared_ptr<const CompiledStage> compiled;
};
using GlVertexShader = GlShader<VertexShader>;
using GlPixelShader = GlShader<PixelShader>;

template <class T, class U>
T* mine(U* object) {
  return ownedBy<T>(&kTag, object);
}

}  // namespace platform::gfx::gl
