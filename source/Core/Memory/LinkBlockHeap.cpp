#include "source/Core/Memory/LinkBlockHeap.h"

#include <algorithm>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/FreeListThreadSafe.h"

namespace Dovk::Core::Memory {

namespace {

using Node = CLinkBlockHeapHeader;
static_assert(sizeof(Node) <= 32);

Node* newNode() { return static_cast<Node*>(smallNodePool().alloc()); }
void deleteNode(Node* node) { smallNodePool().free(node); }

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uint8_t* bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// The 4 bytes before a block handed out hold its node's index in the node pool.
void storeNodeIndex(void* handedOut, std::uint32_t index) { std::memcpy(bytes(handedOut) - 4, &index, 4); }
std::uint32_t loadNodeIndex(const void* handedOut) {
  std::uint32_t index;
  std::memcpy(&index, static_cast<const std::uint8_t*>(handedOut) - 4, 4);
  return index;
}

}  // namespace

SmallNodePool& smallNodePool() {
  static SmallNodePool pool;
  return pool;
}

CLinkBlockHeap::CLinkBlockHeap() : m_mutex("CLinkBlockHeap") {}

CLinkBlockHeap::~CLinkBlockHeap() { dropNodes(); }

void CLinkBlockHeap::dropNodes() {
  // m_freeTop lives in the heap itself. The lists are walked through the nodes alone: the range
  // may already be gone.
  for (Node* list : {m_freeTop.next, m_inUse}) {
    for (Node* node = list; node != nullptr;) {
      Node* next = node->next;
      node->id = 0;  // a pointer of the old range freed later must not find a block in use here
      deleteNode(node);
      node = next;
    }
  }
  m_freeTop.next = nullptr;
  m_inUse = nullptr;
}

void CLinkBlockHeap::unlinkInUse(Node* node) {
  Node* previous = node->previousInUse == SmallNodePool::kNoIndex
                       ? nullptr
                       : static_cast<Node*>(smallNodePool().nodeAt(node->previousInUse));
  if (previous != nullptr) {
    previous->next = node->next;
  } else {
    m_inUse = node->next;
  }
  if (node->next != nullptr) node->next->previousInUse = node->previousInUse;
  node->next = nullptr;
}

void CLinkBlockHeap::init(void* top, std::uint32_t size) {
  CMutexLock lock(&m_mutex);
  // A heap set up again gives every node of its old range back to the pool.
  dropNodes();
  const std::uintptr_t begin = (address(top) + 3) & ~std::uintptr_t{3};
  const std::uintptr_t end = (address(top) + size) & ~std::uintptr_t{3};
  m_pTop = reinterpret_cast<std::uint8_t*>(begin);
  m_pEnd = reinterpret_cast<std::uint8_t*>(end > begin ? end : begin);
  m_freeTop.p = m_pTop;
  m_freeTop.size = static_cast<std::uint32_t>(m_pEnd - m_pTop);
  m_freeTop.id = CLinkBlockHeapHeader::ID_FREE;
  m_freeTop.next = nullptr;
  m_blocksInUse = 0;
  m_bytesInUse = 0;
}

bool CLinkBlockHeap::contains(const void* pointer) const {
  return address(m_pTop) <= address(pointer) && address(pointer) < address(m_pEnd);
}

void* CLinkBlockHeap::alloc(std::uint32_t size, std::uint32_t alignment) {
  CMutexLock lock(&m_mutex);
  // The address is rounded down with a mask, which only keeps it inside its block for a power of
  // two: other alignments take the next one up.
  std::uint64_t align = 4;
  while (align < alignment) align <<= 1;
  // A block of no bytes would be handed out at its own end, for the top block the end of the
  // range, which neither free nor contains would then take for this heap's: it gets one byte.
  if (size == 0) size = 1;
  const std::uint64_t needed = (static_cast<std::uint64_t>(size) + align - 1) / align * align;
  const std::uint64_t block = needed + align;  // room for the node index before the block

  Node* best = nullptr;
  for (Node* f = &m_freeTop; f != nullptr; f = f->next) {
    if (f->size >= block && (best == nullptr || f->size < best->size)) best = f;
  }
  DOVK_ASSERT_TEXT(best != nullptr, "pFree != NULL");
  if (best == nullptr) return nullptr;

  Node* node = newNode();
  if (node == nullptr) return nullptr;
  const std::uintptr_t freeEnd = address(best->p) + best->size;
  node->p = reinterpret_cast<void*>(freeEnd - block);
  node->size = static_cast<std::uint32_t>(block);
  node->id = CLinkBlockHeapHeader::ID_MLC;
  void* handedOut = reinterpret_cast<void*>((freeEnd - needed) & ~static_cast<std::uintptr_t>(align - 1));
  node->handedOutOffset = static_cast<std::uint32_t>(address(handedOut) - address(node->p));
  const std::uint32_t index = smallNodePool().indexOf(node);
  storeNodeIndex(handedOut, index);
  node->next = m_inUse;
  node->previousInUse = SmallNodePool::kNoIndex;
  if (m_inUse != nullptr) m_inUse->previousInUse = index;
  m_inUse = node;

  best->size -= static_cast<std::uint32_t>(block);
  if (best->size == 0 && best != &m_freeTop) {
    Node* previous = &m_freeTop;
    while (previous->next != best) previous = previous->next;
    previous->next = best->next;
    deleteNode(best);
  }
  ++m_blocksInUse;
  m_bytesInUse += block;
  return handedOut;
}

void CLinkBlockHeap::absorbNext(Node* block) {
  Node* next = block->next;
  if (next != nullptr && address(block->p) + block->size == address(next->p)) {
    block->size += next->size;
    block->next = next->next;
    deleteNode(next);
  }
}

void CLinkBlockHeap::free(void* pointer) {
  if (pointer == nullptr) return;
  CMutexLock lock(&m_mutex);
  if (!contains(pointer) || address(pointer) < address(m_pTop) + 4) {
    DOVK_ASSERT_TEXT(false, "m_pTop<=pMem->p && pMem->p<m_pEnd");
    return;
  }
  auto* node = static_cast<Node*>(smallNodePool().nodeAt(loadNodeIndex(pointer)));
  DOVK_ASSERT_TEXT(node != nullptr, "pMem!=NULL");
  if (node == nullptr) return;
  const bool inRange = address(m_pTop) <= address(node->p) && address(node->p) < address(m_pEnd);
  DOVK_ASSERT_TEXT(inRange, "m_pTop<=pMem->p && pMem->p<m_pEnd");
  if (!inRange) return;
  // A pointer freed twice may name a node that another block has taken since: that node's block
  // does not hold the pointer.
  const bool ownBlock =
      node->id == CLinkBlockHeapHeader::ID_MLC && address(node->p) + node->handedOutOffset == address(pointer);
  DOVK_ASSERT_TEXT(ownBlock, "pMem->id == CLinkBlockHeapHeader::ID_MLC");
  if (!ownBlock) return;
  unlinkInUse(node);

  m_bytesInUse -= node->size;
  --m_blocksInUse;
  node->id = CLinkBlockHeapHeader::ID_FREE;

  if (address(node->p) < address(m_freeTop.p)) {
    if (address(node->p) + node->size == address(m_freeTop.p)) {
      m_freeTop.p = node->p;
      m_freeTop.size += node->size;
      deleteNode(node);
    } else {
      // m_freeTop must describe the lowest free block: trade places with the freed block.
      std::swap(m_freeTop.p, node->p);
      std::swap(m_freeTop.size, node->size);
      node->next = m_freeTop.next;
      m_freeTop.next = node;
      if (node->size == 0) {  // only m_freeTop may describe an empty block
        m_freeTop.next = node->next;
        deleteNode(node);
      }
    }
    absorbNext(&m_freeTop);
    return;
  }

  Node* f = &m_freeTop;
  while (f->next != nullptr && address(f->next->p) < address(node->p)) {
    DOVK_ASSERT_TEXT(f->next->next == nullptr || address(f->next->p) < address(f->next->next->p),
                     "pFreeNext==NULL || (pFreeNext!=NULL && pFree->p < pFreeNext->p)");
    f = f->next;
  }
  Node* merged = nullptr;
  if (f == &m_freeTop && m_freeTop.size == 0 && m_freeTop.p == node->p) {
    m_freeTop.size = node->size;
    deleteNode(node);
    merged = &m_freeTop;
  } else if (address(f->p) + f->size == address(node->p)) {
    f->size += node->size;
    deleteNode(node);
    merged = f;
  } else {
    node->next = f->next;
    f->next = node;
    merged = node;
  }
  absorbNext(merged);
}

bool CLinkBlockHeap::getInfo(SHeapInfo& out) {
  CMutexLock lock(&m_mutex);
  std::uint64_t count = 0, total = 0, largest = 0;
  for (const Node* f = &m_freeTop; f != nullptr; f = f->next) {
    ++count;
    total += f->size;
    largest = std::max<std::uint64_t>(largest, f->size);
  }
  m_lowestFreeTotal = std::min(m_lowestFreeTotal, total);
  m_highestFreeBlocks = std::max(m_highestFreeBlocks, count);
  m_lowestLargestFree = std::min(m_lowestLargestFree, largest);
  out = {m_lowestLargestFree, m_lowestFreeTotal, m_highestFreeBlocks, largest, total, count};
  return true;
}

}  // namespace Dovk::Core::Memory
