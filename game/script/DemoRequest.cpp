#include "game/script/DemoRequest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "game/world/Object.h"

namespace Tavrin {

namespace {

// Objects by reference number - 1. Requests are made a few times per stage (openings, misses,
// script reservations), so a linear search is cheap and the table stays small. An entry reads
// null once its object is gone and is never given to another object: a request kept past its
// object finds nothing rather than whatever was built at the same address.
std::vector<clsObjectRef<clsObject>>& objectTable() {
  static std::vector<clsObjectRef<clsObject>> table;
  return table;
}

}  // namespace

stcDemoObjectRef& stcDemoObjectRef::operator=(clsObject* object) {
  if (object == nullptr) {
    ref = 0;
    return *this;
  }
  std::vector<clsObjectRef<clsObject>>& table = objectTable();
  const auto found = std::find_if(table.begin(), table.end(),
                                  [object](const clsObjectRef<clsObject>& entry) { return entry.get() == object; });
  if (found != table.end()) {
    ref = static_cast<std::uint32_t>(found - table.begin()) + 1;
  } else {
    table.push_back(object);
    ref = static_cast<std::uint32_t>(table.size());
  }
  return *this;
}

clsObject* stcDemoObjectRef::get() const {
  const std::vector<clsObjectRef<clsObject>>& table = objectTable();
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
