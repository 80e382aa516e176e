/*
 * Hands out hit area nodes from one fixed block, threaded into a free list through their own next
 * pointers. initPool must run before nodes can be taken; from then on pops and pushes work at the
 * list's head. One mutex guards the pool pointer, the list and the counters, so players on several
 * workers can share it.
 */
#include "source/Mirrow/GraAnmHitArea.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "source/Core/Debug/DebugPrint.h"

namespace Dovk::Mirrow {

namespace {

struct SPool {
  alignas(128) CGraAnmHitArea nodes[CGraAnmHitArea::kPoolSize];
  CGraAnmHitArea* free = nullptr;
  std::uint32_t freeCount = 0;
  std::uint64_t pops = 0;
};
static_assert(sizeof(SPool::nodes) == 0x40000);

std::mutex g_poolMutex;
SPool* g_pool = nullptr;

}  // namespace

// Relinks every node, including any still handed out, so a repeated call needs all of them to be
// out of use.
void CGraAnmHitArea::initPool() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  if (g_pool == nullptr) g_pool = new SPool;
  g_pool->free = nullptr;
  // Counting down leaves nodes[0] at the head of the list.
  for (std::uint32_t i = kPoolSize; i-- > 0;) {
    CGraAnmHitArea& node = g_pool->nodes[i];
    std::memset(&node, 0, sizeof node);
    node.next = g_pool->free;
    g_pool->free = &node;
  }
  g_pool->freeCount = kPoolSize;
  g_pool->pops = 0;
}

// The nodes live inside the pool, so pointers to them dangle after this.
void CGraAnmHitArea::termPool() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  delete g_pool;
  g_pool = nullptr;
}

CGraAnmHitArea* CGraAnmHitArea::popHitArea() {
  CGraAnmHitArea* p = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_poolMutex);
    if (g_pool != nullptr && g_pool->free != nullptr) {
      p = g_pool->free;
      g_pool->free = p->next;
      --g_pool->freeCount;
      ++g_pool->pops;
    }
  }
  DOVK_ASSERT_TEXT(p != nullptr, "p!=NULL");
  // Cleared outside the lock: the node is already off the list, so no other thread can reach it.
  if (p != nullptr) std::memset(p, 0, sizeof *p);
  return p;
}

void CGraAnmHitArea::pushHitArea(CGraAnmHitArea* node) {
  if (node == nullptr) return;
  std::lock_guard<std::mutex> lock(g_poolMutex);
  if (g_pool == nullptr) return;
  node->prev = nullptr;
  node->next = g_pool->free;
  g_pool->free = node;
  ++g_pool->freeCount;
}

// Returns a null-terminated chain under a single lock. Each next is saved first because relinking
// overwrites it.
void CGraAnmHitArea::pushHitAreas(CGraAnmHitArea* first) {
  if (first == nullptr) return;
  std::lock_guard<std::mutex> lock(g_poolMutex);
  if (g_pool == nullptr) return;
  while (first != nullptr) {
    CGraAnmHitArea* next = first->next;
    first->prev = nullptr;
    first->next = g_pool->free;
    g_pool->free = first;
    ++g_pool->freeCount;
    first = next;
  }
}

std::uint32_t CGraAnmHitArea::freeCount() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  return g_pool != nullptr ? g_pool->freeCount : 0;
}

std::uint64_t CGraAnmHitArea::popCount() {
  std::lock_guard<std::mutex> lock(g_poolMutex);
  return g_pool != nullptr ? g_pool->pops : 0;
}

}  // namespace Dovk::Mirrow
