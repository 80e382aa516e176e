#pragma once
// The load manager's indicators (loading mark, saving mark, full-screen overlay) are animation
// objects. The manager reaches them only through this interface, the calls it makes of an
// animation object, so that it does not depend on the animation layer; the animation object's
// adapter implements it. Main thread only.
#include <cstdint>
#include <memory>

namespace Tavrin {

// Segment types of an animation's timeline that the overlay reacts to.
constexpr int kSegmentTypeHold = 4;
constexpr int kSegmentTypeEnd = 8;

class clsLoadIndicator {
 public:
  virtual ~clsLoadIndicator() = default;
  // Requests the animation file (queued on the load manager) and stores the motion; the players
  // come with attachPlayers once the file is loaded.
  virtual void setup(int bank, int file, int dataId, int motion) = 0;
  virtual void attachPlayers() = 0;
  // Places the object in screen coordinates: the camera position is not added.
  virtual void setScreenPosition(float x, float y, float depth) = 0;
  virtual int getMotion() const = 0;
  // A motion other than the current one restarts at frame 0; the same one keeps the frame.
  virtual void setMotion(int motion) = 0;
  virtual float getFrame() const = 0;
  virtual void setFrame(float frame) = 0;
  // Type of the timeline segment at the current frame; 0 when none.
  virtual int getSegmentType() const = 0;
  // Lets the object advance this frame and applies its running colour fade.
  virtual void advance() = 0;
  // Tint of every player (red in the lowest byte, alpha in the highest).
  virtual void setColor(std::uint32_t color) = 0;
  // Tints every player from the current player's tint to color over frames advances; frames 0
  // tints at once and stops a running fade.
  virtual void fadeColor(std::uint32_t color, int frames) = 0;
  // Sets the draw-this-frame flag: drawn in the next animation pass.
  virtual void markForDrawing() = 0;
  // Gives the players back; the object can be set up again.
  virtual void release() = 0;
  // Plays the current motion again from its first frame: every save shows the saving mark from
  // its start, so the save's timing follows the mark each time, not only the first.
  virtual void restart() {}
};

// The indicator the game uses: the animation object that g_frameworkHooks.createLoadIndicator
// makes, or without it a stand-in that keeps the motion and counts one frame per advance (so that
// the saving mark's timing works) and draws nothing.
std::unique_ptr<clsLoadIndicator> createLoadIndicator();

}  // namespace Tavrin
