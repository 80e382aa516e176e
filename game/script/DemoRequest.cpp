#include "game/script/DemoRequest.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Tavrin {

namespace {

// Object addresses by reference number - 1. Requests are made a few times per stage (openings,
// misses, script reservations), so a linear search is cheap and the table stays small.
std::vector<clsObject*>& objectTable() {
  static std::vector<clsObject*> table;
  return table;
}

}  // namespace

stcDemoObjectRef& stcDemoObjectRef::operator=(clsObject* object) {
  if (object == nullptr) {
    ref = 0;
    return *this;
  }
  std::vector<clsObject*>& table = objectTable();
  const auto found = std::find(table.begin(), table.end(), object);
  if (found != table.end()) {
    ref = static_cast<std::uint32_t>(found - table.begin()) + 1;
  } else {
    table.push_back(object);
    ref = static_cast<std::uint32_t>(table.size());
  }
  return *this;
}

clsObject* stcDemoObjectRef::get() const {
  const std::vector<clsObject*>& table = objectTable();
  if (ref == 0 || ref > table.size()) return nullptr;
  return table[ref - 1];
}

bool demoRequestWord(const stcDemoRequest& request, int word, std::int32_t& out) {
  if (word < 0 || word >= static_cast<int>(sizeof(stcDemoRequest) / 4)) return false;
  std::memcpy(&out, reinterpret_cast<const unsigned char*>(&request) + word * 4, 4);
  return true;
}

void clearDemoRequest(stcDemoRequest& request) { request = stcDemoRequest{}; }

void clearDemoRequestRefs(stcDemoRequest& request) {
  request.objectA = nullptr;
  request.objectB = nullptr;
}

}  // namespace Tavrin
