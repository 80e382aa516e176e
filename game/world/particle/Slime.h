#pragma once
// A slime: a blob of particles in the particle system of map layer 3 that acts as one object. It
// has a colour, merges with the coloured slimes it touches, can be split, rides on the giant
// while it is disabled (lifted), and while it is colourless (colour 1 or less) it stands as a
// solid body and the layer's particles are paused. It is drawn as one soft shape: every particle
// as a sprite into the slime's own 960 x 544 render target, which is then laid over the picture
// with the alpha cut-out game shader.
//
// The manager (getSlimeManager) creates, merges, splits, updates and deletes the slimes; a slime
// that is removed (destroyed or absorbed) is deleted ten manager updates later, so that anything
// still holding it for this frame sees it removed first. The group lives in the world's own
// particle system; when the world drops that system (clear) or goes, the slime lets the group and
// its body be (both read as gone). Main thread only.
#include <memory>
#include <vector>

#include "game/world/Object.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleSystem.h"

namespace Dovk::Gra::Renderer {
class CGraRenderer;
class CGraRenderTarget;
}  // namespace Dovk::Gra::Renderer

namespace Tavrin {

class clsParticleGroup;
class clsParticleSystem;
class clsSlimeManager;

class clsSlime : public clsObject {
 public:
  static constexpr std::uint16_t kCategoryBits = 4;
  static constexpr std::uint16_t kMaskBits = 0xFFFF;
  // The render target's size: the logical screen.
  static constexpr int kTargetWidth = 960;
  static constexpr int kTargetHeight = 544;

  // Makes the renderer and the render target (registered as the texture "render_target_color<handle>")
  // when the graphics module runs; without it the slime only has no picture.
  clsSlime(int handle, const clsVector3& position, int count, int colour);
  ~clsSlime() override;

  // Joins the map's layer 3 and builds the group (and the solid body while colourless).
  void init(clsMap* map, int value);

  int getKind() const override { return OBJECT_KIND_SLIME; }
  void release() override;
  void update() override;
  // Moves every particle by the way from the group's centre to position (pixels).
  void setPosition(const clsVector3& position, bool keepVelocity) override;
  std::uint16_t getCategoryBits() const override { return categoryBits_; }
  std::uint16_t getMaskBits() const override { return maskBits_; }
  void setLinearVelocity(float vx, float vy) override;

  // A new group of count particles at position (pixels) in colour; the old group's particles go.
  void rebuild(const clsVector3& position, int count, int colour);
  // Remembers a touching slime to absorb at the next manager update; false when it is already
  // remembered.
  bool addTouching(clsSlime* other);
  // The mean position of the group's particles (metres); (0, 0) without particles.
  b2Vec2 getCenter() const;
  // The stage's 3D pass: the drawing colour from the group's first particle, then the picture.
  void syncColorFromParticles();
  void draw(std::uint32_t colour, float sizeFactor = 3.0f, float depth = 5.0f);

  // The group, or null once it is gone (the world has dropped its system, or gone).
  clsParticleGroup* group() const;
  // The system the group lives in (the world's own), or null with the group.
  clsParticleSystem* particleSystem() const;
  int handle() const { return handle_; }
  int count() const { return count_; }
  float radius() const { return radius_; }
  int storedColor() const { return storedColour_; }
  bool isMerged() const { return merged_; }
  void setMerged(bool on) { merged_ = on; }
  bool splitRequest = false;
  int value() const { return value_; }
  int removalCounter = -1;
  std::uint32_t drawColour = 0xFFFFFFFFu;
  const std::vector<clsSlime*>& mergeList() const { return mergeList_; }
  void clearMergeList() { mergeList_.clear(); }
  void forgetTouching(const clsSlime* other) { std::erase(mergeList_, other); }
  Dovk::Gra::CGraTexWin* targetTexture() const { return targetTexture_.get(); }

  // The particles' colour of a colour code: the table colour with its alpha x 2/3.
  std::uint32_t particleColourWord(int colour) const;

 private:
  void setShape(const clsVector3& position, int count, int colour);
  void createGroup();
  void destroyGroup();
  void createSolidBody();
  void rideOnGiant();
  int handle_;
  clsParticleGroupRef group_;
  clsVector3 spawnPosition_{};
  float radius_ = 0.0f;
  int count_ = 0;
  int storedColour_ = 0;
  std::vector<clsSlime*> mergeList_;
  bool merged_ = false;
  int value_ = 0;
  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer_;
  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderTarget> target_;
  clsTextureRef targetTexture_;
  std::uint16_t categoryBits_ = kCategoryBits;
  std::uint16_t maskBits_ = kMaskBits;
};

struct stcSlimeDef {
  int value = 0;
  clsVector3 position{};
  int count = 1;
  int colour = 2;
};

class clsSlimeManager {
 public:
  // The most particles one slime takes (merges stop growing there); counts come from gimmick data.
  static constexpr int kMaxCount = 512;
  // Updates between a slime's removal and its deletion.
  static constexpr int kRemovalUpdates = 10;

  clsSlimeManager() = default;
  clsSlimeManager(const clsSlimeManager&) = delete;
  clsSlimeManager& operator=(const clsSlimeManager&) = delete;
  virtual ~clsSlimeManager();

  // A slime of def (count limited to 1 to kMaxCount) set up on the manager's map; its handle.
  int createSlime(const stcSlimeDef& def);
  // The slimes with that handle are removed and disabled; they are deleted ten updates later.
  void destroySlime(int handle);
  // Releases and deletes every slime; handles start again at 0.
  void clear();
  void update();
  // The first slime with that handle that is not removed; null when none.
  clsSlime* findSlime(int handle) const;
  const std::vector<clsSlime*>& slimes() const { return slimes_; }

  clsMap* map = nullptr;

 private:
  int takeHandle();
  static void removeSlime(clsSlime* slime);

  std::vector<clsSlime*> slimes_;
  std::vector<int> freeHandles_;
  int nextHandle_ = 0;
};

// g_slimeManager: built on first use.
clsSlimeManager& getSlimeManager();

}  // namespace Tavrin
