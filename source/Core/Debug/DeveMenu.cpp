/*
 * Collects the texts of developer pages into one list per frame. The manager's update starts a new
 * frame on its pages and lets the active ones run; collectDrawItems then has the visible ones draw
 * and joins their items. Items carry bare text pointers, and for text pages these lead into the
 * page's own pool, so the joined list is good only until the next update rewinds that pool.
 */
#include "source/Core/Debug/DeveMenu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "source/Core/Singleton.h"

namespace Dovk::Core::Debug {

namespace {
char* alignUp4(char* pointer, char* start) {
  const auto offset = static_cast<std::size_t>(pointer - start);
  // Rounds the offset from the pool's start up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  return start + ((offset + 3) & ~std::size_t{3});
}
}  // namespace

void CDeveMenu::addDrawItem(int x, int y, std::int32_t size, std::uint32_t colour, const char* text) {
  SDeveDrawItem item;
  // Only the pointer is stored, so the text must stay alive until the item has been drawn.
  item.text = text;
  item.x = static_cast<std::int16_t>(x);
  item.y = static_cast<std::int16_t>(y);
  item.size = size;
  item.colour = colour;
  item.outline = m_outline;
  m_drawItems.push_back(item);
}

const char* CDeveMenu::copyText(const char* text) {
  if (m_poolWrite == nullptr || text == nullptr) return nullptr;
  const std::size_t needed = std::strlen(text) + 1;
  // The text and its terminator must fit with one byte to spare.
  if (m_poolWrite >= m_poolEnd || needed >= static_cast<std::size_t>(m_poolEnd - m_poolWrite)) {
    // Marking the pool full makes later copies fail too, even short ones that would have fitted,
    // until the write position is reset.
    m_poolWrite = m_poolEnd;
    return nullptr;
  }
  char* copy = m_poolWrite;
  std::memcpy(copy, text, needed);
  m_poolWrite = copy + needed;
  // Pads to a 4-byte address: a remainder of 1 adds 3, a remainder of 0 adds nothing. The padding
  // can step past an end that is not itself aligned, hence the clamp that follows.
  m_poolWrite = m_poolWrite + ((4 - reinterpret_cast<std::uintptr_t>(m_poolWrite) % 4) % 4);
  if (m_poolWrite > m_poolEnd) m_poolWrite = m_poolEnd;
  return copy;
}

CDeveTextMenu::CDeveTextMenu() {
  m_poolWrite = m_pool;
  m_poolEnd = m_pool + kPoolSize;
}

void CDeveTextMenu::beginFrame() {
  m_outline = false;
  // The items go together with the pool, because their texts are about to be overwritten.
  m_drawItems.clear();
  m_poolWrite = m_pool;
}

void CDeveTextMenu::print(int x, int y, std::uint32_t colour, const char* format, ...) {
  const char* text = nullptr;
  if (m_poolWrite < m_poolEnd) {
    const auto room = static_cast<std::size_t>(m_poolEnd - m_poolWrite);
    std::va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(m_poolWrite, room, format, arguments);
    va_end(arguments);
    if (length >= 0) {
      text = m_poolWrite;
      // The returned length may exceed what was stored. With 10 bytes of room and a 20-character
      // text, used is 10: the cut text is still shown, and the pool is then full for later prints.
      const std::size_t used =
          static_cast<std::size_t>(length) + 1 < room ? static_cast<std::size_t>(length) + 1 : room;
      m_poolWrite = alignUp4(m_poolWrite + used, m_pool);
      if (m_poolWrite > m_poolEnd) m_poolWrite = m_poolEnd;
    }
  }
  addDrawItem(x, y, m_textSize, colour, text);
}

CDeveMenuMgr* CDeveMenuMgr::s_singleton = nullptr;

void CDeveMenuMgr::create() { createSingleton(s_singleton, "CDeveMenuMgr", DOVK_HERE); }
void CDeveMenuMgr::release() { releaseSingleton(s_singleton, "CDeveMenuMgr", DOVK_HERE); }

// The first entry is a null page, so loops over m_pages must skip null before using an entry.
CDeveMenuMgr::CDeveMenuMgr() { m_pages.push_back(nullptr); }

CDeveMenuMgr::~CDeveMenuMgr() {
  for (CDeveMenu* page : m_pages) delete page;
}

void CDeveMenuMgr::update(SDeveInput* input) {
  SDeveInput empty;
  if (input == nullptr) input = &empty;
  for (CDeveMenu* page : m_pages) {
    if (page == nullptr) continue;
    // Hidden pages are reset as well, so a page shown again later does not bring back items from
    // an old frame.
    page->beginFrame();
    if (page == m_currentPage || page->state() == CDeveMenu::STATE_RUNNING || page->state() == CDeveMenu::STATE_SHOWN) {
      page->update(input);
    }
  }
}

void CDeveMenuMgr::collectDrawItems() {
  m_drawItems.clear();
  for (CDeveMenu* page : m_pages) {
    if (page == nullptr) continue;
    // A page that is merely running gets updates but is not drawn unless it is the current one.
    if (page != m_currentPage && page->state() != CDeveMenu::STATE_SHOWN) continue;
    page->draw();
    m_drawItems.insert(m_drawItems.end(), page->drawItems().begin(), page->drawItems().end());
  }
}

}  // namespace Dovk::Core::Debug
