#pragma once
// The in-memory animation bank: the file image, one resource object per table entry, the name
// maps of animation sets and textures, and the cache of resource holders that keep textures
// loaded while anything uses them.
//
// A bank is built only from an image that passes every check: each count, offset, index and
// size in the image is compared with the image's real length (and every part tree is checked to
// be a tree) before anything is kept, so nothing that walks a built bank can read outside it.
// A refused bank holds no resources and tells why in error().
//
// Threads: banks are built and deleted, holders made and released and textures created on the
// main thread, outside the animation manager's phases. The workers only read resources and set
// tables during the phases; those never change while the bank lives. A streamed texture's read
// runs on the file manager's asynchronous ring, and its completion is forwarded to the main
// thread, which alone touches the texture's hold count and data.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "source/File/File.h"
#include "source/Mirrow/MirrowFormat.h"

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Dovk::Mirrow {

class CGraAnmDatBank;

// Base of every resource of a bank.
class CGraAnmRes {
 public:
  enum : std::uint32_t {
    TYPE_RESOURCE = 0x01,
    TYPE_TEXTURE = 0x10,
    TYPE_TABLE = 0x20,
    TYPE_ANIME = 0x40,
    FLAGS_TEXTURE = 0x11,
    FLAGS_SWITCH = 0x21,
    FLAGS_GROUP = 0x31,
    FLAGS_ANIME = 0x41,
  };
  CGraAnmRes(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::uint32_t typeFlags,
             std::int32_t index);
  virtual ~CGraAnmRes() = default;
  CGraAnmRes(const CGraAnmRes&) = delete;
  CGraAnmRes& operator=(const CGraAnmRes&) = delete;

  virtual void setKeep(int value);
  virtual void clearKeep();
  virtual void dropNow();
  virtual void step();
  virtual void hold();
  virtual void unhold();

  const SAnmResDesc& desc() const { return desc_; }
  std::uint32_t kind() const { return desc_.kind; }
  std::uint32_t typeFlags() const { return typeFlags_; }
  std::uint32_t offset() const { return offset_; }
  std::uint32_t holdCount() const { return holdCount_; }
  std::int32_t index() const { return index_; }
  CGraAnmDatBank* bank() const { return bank_; }
  bool isTexture() const { return kind() == RES_TYPE_TEX; }
  bool isSet() const { return kind() == RES_TYPE_ANIME; }
  bool isGroup() const { return kind() == RES_TYPE_GROUP; }
  bool isSwitch() const { return kind() == RES_TYPE_SWITCH; }

 protected:
  CGraAnmDatBank* bank_;
  SAnmResDesc desc_;
  std::uint32_t offset_;
  std::uint32_t holdCount_ = 0;
  std::uint32_t typeFlags_;
  std::int32_t index_;
};

// A layer group table: entries sorted by (key1, key0), looked up by exact match.
class CGraAnmResGroup : public CGraAnmRes {
 public:
  CGraAnmResGroup(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
                  const SAnmGroupEntry* entries, std::uint32_t count);
  // The entry of that key, or null.
  const SAnmGroupEntry* find(std::uint32_t key0, std::uint32_t key1) const;
  std::uint32_t count() const { return count_; }
  const SAnmGroupEntry* entries() const { return entries_; }

 private:
  const SAnmGroupEntry* entries_;
  std::uint32_t count_;
};

// A switch list: resource indices picked by a key's selector.
class CGraAnmResSwitch : public CGraAnmRes {
 public:
  CGraAnmResSwitch(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
                   const std::int16_t* entries, std::uint32_t count);
  std::uint32_t count() const { return count_; }
  std::int16_t entry(std::uint32_t i) const;

 private:
  const std::int16_t* entries_;  // may be unaligned: read through entry()
  std::uint32_t count_;
};

// An animation set: sequences over a tree of parts and their keys. Every table is bounded by
// the block; the capacities say how many records fit between a table's offset and the block end.
class CGraAnmSet : public CGraAnmRes {
 public:
  CGraAnmSet(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
             const std::uint8_t* block);

  void setKeep(int value) override;
  void dropNow() override;

  // The sequence of that id, or null.
  const SAnmSeq* findAnime(std::uint16_t id) const;

  const SAnmSetHeader* header() const { return header_; }
  const SAnmSeq* sequences() const { return seqs_; }
  std::uint32_t sequenceCount() const { return seqCount_; }
  const SAnmSegment* segments() const { return segs_; }
  const SAnmPart* parts() const { return parts_; }
  const SAnmKey* keys() const { return keys_; }
  std::uint32_t segmentCapacity() const { return segCap_; }
  std::uint32_t partCapacity() const { return partCap_; }
  std::uint32_t keyCapacity() const { return keyCap_; }
  // Null for an index outside its table.
  const SAnmMesh* mesh(std::int32_t index) const;
  const SAnmMarker* marker(std::int32_t index) const;
  const SAnmSubTex* subTex(std::int32_t index) const;
  const SAnmPart* part(std::int32_t index) const;
  std::uint32_t dependencyCount() const { return depCount_; }
  std::int32_t dependency(std::uint32_t i) const;
  // The most layers one frame of this set's index-th sequence can make, measured when the bank
  // is built: every part with keys that its tree reaches, and in each the largest animation that
  // one of the part's keys may call (through any group entry or switch selection). A sequence
  // whose calls loop, or that reaches ANM_DRAW_RQ_SZ - 1 layers, measures ANM_DRAW_RQ_SZ - 1.
  std::uint32_t measuredLayers(std::uint32_t sequence) const;
  // Entries of the per-frame arrays (draw requests, matrix nodes) that a walk of seq, one of this
  // set's sequences, takes: the root and the layers it declares, or where it declares none, the
  // layers it was measured to make. Never more than ANM_DRAW_RQ_SZ.
  std::uint32_t drawListSize(const SAnmSeq* seq) const;

 private:
  friend class CGraAnmDatBank;
  std::vector<std::uint8_t> measured_;  // per sequence, filled by the bank after every resource is built
  const SAnmSetHeader* header_ = nullptr;
  const SAnmSeq* seqs_ = nullptr;
  const SAnmSegment* segs_ = nullptr;
  const SAnmPart* parts_ = nullptr;
  const SAnmKey* keys_ = nullptr;
  const SAnmSubTex* subTexs_ = nullptr;
  const SAnmMesh* meshes_ = nullptr;
  const SAnmMarker* markers_ = nullptr;
  const std::uint8_t* deps_ = nullptr;
  std::uint32_t seqCount_ = 0, segCap_ = 0, partCap_ = 0, keyCap_ = 0, subTexCap_ = 0, meshCap_ = 0, markerCap_ = 0,
                depCount_ = 0;
};

// What texture creation needs from a texture block: the pixels (and palette) in memory, their
// sizes and the texture format code. decoded is owned (cv::memory) when not null.
struct STexturePlan {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t pixelBytes = 0;
  const std::uint8_t* palette = nullptr;
  std::uint32_t paletteCount = 0;
  std::int32_t format = 0;
  std::uint32_t dataSize = 0;  // passed to creation; 0 lets the texture compute it
  void* decoded = nullptr;
};
// Decodes a texture block's data (available bytes after the header) and checks that the pixels
// and palette the header describes are there. False with a message when the block cannot make
// a texture; then nothing is left allocated.
[[nodiscard]] bool planTexture(const SAnmTexHeader& header, const std::uint8_t* data, std::uint32_t available,
                               STexturePlan& plan, std::string& error);

// A texture of a bank, created on first use and released after 61 idle steps. In a bank read
// whole its data lies in the image; in a streamed bank it is read when the texture is first held
// and freed at the last unhold. The read's completion runs on the main thread (forwarded by the
// file manager), so the hold count and the data pointer change on the main thread only.
class CMirrowResTex : public CGraAnmRes {
 public:
  static constexpr std::int32_t kIdleSteps = 60;
  // block null: a streamed texture whose block is read from the bank's file.
  CMirrowResTex(CGraAnmDatBank* bank, const SAnmResDesc& desc, std::uint32_t offset, std::int32_t index,
                const std::uint8_t* block);
  ~CMirrowResTex() override;

  void setKeep(int value) override;
  void clearKeep() override;
  void dropNow() override;
  void step() override;
  void hold() override;
  void unhold() override;

  // The texture, created on first use; retained for the caller (null when it cannot be made).
  // Main thread.
  Gra::CGraTexWin* tex(Gra::CGraTexWin*& out);

  const SAnmTexHeader* pTexData_ = nullptr;
  SAnmTexHeader header_{};
  Gra::CGraTexWin* texture() const { return texture_; }
  std::int32_t idle() const { return idle_; }
  bool keep() const { return keep_ != 0; }
  bool readPending() const { return readPending_; }
  bool streamed() const { return streamed_; }

 private:
  static void onRead(void* self);
  // Takes the header and the data of a finished read (main thread).
  void takeData();
  void releaseTexture();
  void dropData();
  bool streamed_ = false;
  bool readPending_ = false;
  bool readDone_ = false;
  void* buffer_ = nullptr;  // the streamed block after its lead
  Gra::CGraTexWin* texture_ = nullptr;
  std::int32_t idle_ = 0;
  std::uint8_t keep_ = 0;
  const std::uint8_t* data_ = nullptr;
  std::uint32_t available_ = 0;
  bool failed_ = false;  // creation failed once: not retried every frame
};

// Keeps one resource held, and through its children everything it depends on.
class CGraAnmResHolder {
 public:
  explicit CGraAnmResHolder(CGraAnmRes* resource);
  ~CGraAnmResHolder();
  CGraAnmResHolder(const CGraAnmResHolder&) = delete;
  CGraAnmResHolder& operator=(const CGraAnmResHolder&) = delete;
  CGraAnmRes* resource() const { return resource_; }
  const std::vector<std::shared_ptr<CGraAnmResHolder>>& children() const { return children_; }

 private:
  friend class CGraAnmDatBank;
  CGraAnmRes* resource_;
  std::vector<std::shared_ptr<CGraAnmResHolder>> children_;
};

class CGraAnmDatBank {
 public:
  // Builds from a file whose whole content is in memory (a file read whole), or else streamed:
  // the resident head (header, table and every non-texture block) is read here on the
  // synchronous ring and textures are read when first held.
  explicit CGraAnmDatBank(const File::CFileRef& file);
  // Builds from an image of size bytes; copy keeps a 16-byte aligned copy, else the image must
  // outlive the bank.
  CGraAnmDatBank(const void* image, std::uint32_t size, bool copy);
  ~CGraAnmDatBank();
  CGraAnmDatBank(const CGraAnmDatBank&) = delete;
  CGraAnmDatBank& operator=(const CGraAnmDatBank&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

  CGraAnmSet* findSet(const char* name) const;
  CGraAnmSet* findSet(AnmTag name) const;
  CMirrowResTex* findTexture(AnmTag name) const;
  // Null for an index outside the table.
  CGraAnmRes* resource(std::int32_t index) const;
  std::uint32_t resourceCount() const { return static_cast<std::uint32_t>(resources_.size()); }
  // The first resource whose name matches, or null.
  CGraAnmRes* findResource(AnmTag name) const;
  std::shared_ptr<CGraAnmResHolder> holder(CGraAnmRes* resource);
  // Every resource's step (texture idle countdown).
  void step();
  // Waits for the reads of held textures that are still under way, so their sizes are known to
  // the next layer walk (a streamed bank; main thread, outside the phases).
  void finishTextureReads();

  const std::uint8_t* image() const { return image_; }
  // The bytes of the image: the whole file, or in a streamed bank its resident head.
  std::uint32_t size() const { return size_; }
  bool streamed() const { return streamed_; }
  const File::CFileRef& file() const { return file_; }

 private:
  void build();
  // Fills every set's measured layer counts (after build: calls may name any resource).
  void measureLayers();
  [[nodiscard]] bool check();
  [[nodiscard]] bool checkSet(std::uint32_t index, const SAnmResEntry& entry);
  bool refuse(const std::string& why);

  File::CFileRef file_;
  const std::uint8_t* image_ = nullptr;
  std::uint32_t size_ = 0;
  bool owns_ = false;
  bool streamed_ = false;
  std::uint32_t fileSize_ = 0;  // bounds the texture blocks of a streamed bank
  bool ok_ = false;
  std::string error_;
  std::uint32_t nonTexCount_ = 0;
  std::vector<std::unique_ptr<CGraAnmRes>> resources_;
  std::map<AnmTag, CGraAnmSet*> sets_;
  std::map<AnmTag, CMirrowResTex*> textures_;
  std::unordered_map<CGraAnmRes*, std::weak_ptr<CGraAnmResHolder>> holders_;
};

}  // namespace Dovk::Mirrow
