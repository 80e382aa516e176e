#pragma once
// The argument block of an event script and the request that starts an event: fourteen 32-bit
// words that scripts read by word number (GetArg), so the order and the widths are part of the
// script interface. A 64-bit address does not fit a word, so the two object words hold small
// references into a table of object addresses (stcDemoObjectRef); they read and write like plain
// object pointers. Main thread only.
#include <cstddef>
#include <cstdint>

namespace Tavrin {

class clsObject;

// A 32-bit stand-in for an object pointer inside a request. 0 is null; any other value names an
// address recorded in a table that only grows (an address is recorded once and keeps its
// number), so copying a request never copies anything but the number. A reference reads null
// once the object it was made from is gone.
struct stcDemoObjectRef {
  std::uint32_t ref = 0;

  stcDemoObjectRef() = default;
  stcDemoObjectRef(clsObject* object) { *this = object; }  // NOLINT: reads like the pointer it stands for
  stcDemoObjectRef& operator=(clsObject* object);
  operator clsObject*() const { return get(); }  // NOLINT
  clsObject* get() const;
};
static_assert(sizeof(stcDemoObjectRef) == 4);

struct stcDemoRequest {
  std::int32_t eventId;       // word 0: event record id, or 201000 for the miss event
  std::int32_t values[10];    // words 1-10: event arguments (the miss selector in values[0])
  stcDemoObjectRef objectA;   // word 11: first object handed to the script, or null
  stcDemoObjectRef objectB;   // word 12: second object, or null
  std::uint8_t stageOpening;  // word 13: 1 for an event started by the stage set-up
  std::uint8_t padding[3];    // always 0
};
static_assert(sizeof(stcDemoRequest) == 56);
static_assert(offsetof(stcDemoRequest, values) == 4);
static_assert(offsetof(stcDemoRequest, objectA) == 44);
static_assert(offsetof(stcDemoRequest, stageOpening) == 52);

// Word index of the block (0 to 13) as a signed 32-bit number; false for an index outside the
// block.
[[nodiscard]] bool demoRequestWord(const stcDemoRequest& request, int word, std::int32_t& out);

// Every word 0.
void clearDemoRequest(stcDemoRequest& request);
// The two object words null.
void clearDemoRequestRefs(stcDemoRequest& request);

}  // namespace Tavrin
