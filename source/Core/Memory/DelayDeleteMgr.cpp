/*
 * Keeps a list of borrowed pointers and, on each sweep, drops the objects whose update answers
 * false.
 */
#include "source/Core/Memory/DelayDeleteMgr.h"

#include "source/Core/Singleton.h"

namespace Dovk::Core::Memory {

CDelayDeleteMgr* CDelayDeleteMgr::s_singleton = nullptr;

void CDelayDeleteMgr::create() { createSingleton(s_singleton, "CDelayDeleteMgr", DOVK_HERE); }
void CDelayDeleteMgr::release() { releaseSingleton(s_singleton, "CDelayDeleteMgr", DOVK_HERE); }

CDelayDeleteMgr::CDelayDeleteMgr() { m_objects.reserve(128); }

void CDelayDeleteMgr::sweep() {
  std::size_t i = 0;
  while (i < m_objects.size()) {
    if (m_objects[i]->update()) {
      ++i;
    } else {
      // The next object slides into place i, so i stays put and no object is skipped.
      m_objects.erase(m_objects.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace Dovk::Core::Memory
