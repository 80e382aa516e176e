/*
 * A debug page that steps through the textures in use and shows one with its details. update only
 * moves m_position and toggles the filter, with no range check; draw brings the position into
 * range, finds that texture in the used list and retains it in m_shown, so it stays held between
 * frames. Giving it back through releaseShownTexture needs the texture manager to be alive.
 */
#include "source/Gra/GraTexInfoMenu.h"

#include "source/Gra/GraTexMgr.h"

namespace Dovk::Gra {

CGraTexInfoMenu* CGraTexInfoMenu::s_instance = nullptr;

CGraTexInfoMenu::CGraTexInfoMenu() {
  m_poolEnd = m_pool + kTextPool;
  s_instance = this;
}

CGraTexInfoMenu::~CGraTexInfoMenu() {
  if (s_instance == this) s_instance = nullptr;
  releaseShownTexture();
}

void CGraTexInfoMenu::releaseShownTexture() {
  if (s_instance == nullptr || s_instance->m_shown == nullptr) return;
  // Without the manager the pool is gone and with it the texture.
  if (CGraTexMgr::s_singleton != nullptr) CGraTexWin::release(s_instance->m_shown);
  s_instance->m_shown = nullptr;
}

bool CGraTexInfoMenu::update(Core::Debug::SDeveInput* input) {
  if (input == nullptr) return false;
  const std::uint8_t* b = input->buttons;
  if (b[16] != 0) m_position -= 1;
  if (b[17] != 0) m_position += 1;
  if (b[18] != 0) m_position -= 10;
  if (b[19] != 0) m_position += 10;
  if (b[23] != 0) m_createdOnly = !m_createdOnly;
  // Neither another page nor the game sees the input.
  for (std::uint8_t& button : input->buttons) button = 0;
  input->consumed = true;
  return false;
}

void CGraTexInfoMenu::draw() {
  CGraTexMgr* manager = CGraTexMgr::s_singleton;
  if (manager == nullptr) return;
  CGraTexWin* const head = manager->usedHead();
  auto passes = [this](const CGraTexWin* texture) { return !m_createdOnly || texture->created_ != 0; };
  // The used list ends at its head object, which is not in the pool.
  std::int32_t count = 0;
  // Counted anew on each draw, since textures come and go and the filter may have changed since
  // the position was set.
  for (CGraTexWin* t = head; manager->inPool(t); t = t->next_) count += passes(t) ? 1 : 0;
  if (count == 0) {
    m_position = 0;
    releaseShownTexture();
    return;
  }
  // A position out of range jumps to the other end, not by the remainder: with 30 textures, 5 less
  // 10 gives -5 and selects 29, not 25.
  if (m_position < 0) m_position = count - 1;
  if (m_position >= count) m_position = 0;
  CGraTexWin* selected = nullptr;
  std::int32_t index = 0;
  for (CGraTexWin* t = head; manager->inPool(t); t = t->next_) {
    if (!passes(t)) continue;
    if (index++ == m_position) {
      selected = t;
      break;
    }
  }
  // selected is set by now: count is above 0, the position is below it, and both loops apply the
  // same filter.
  CGraTexWin::assignRetainedHandle(m_shown, selected);

  Core::Debug::SDeveDrawItem item;
  item.x = 0;
  item.y = 50;
  item.texture = &m_shown;
  item.outline = m_outline;
  m_drawItems.push_back(item);
  print(0, 0, 0xff00ffffu, "GraTex Info(%03d/%03d) %dx%d fast:%d name:%s addr:0x%08x [useGraTex (%4d/%4d)] bpp:%d",
        m_position, count, selected->width_, selected->height_, -1, selected->name_,
        static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(selected->pMem_)), manager->inUse(),
        manager->highWater(), selected->bitsPerPixel_);
  print(0, 30, 0xff00ffffu, "Squware:Ranged/All Switch");
}

}  // namespace Dovk::Gra
