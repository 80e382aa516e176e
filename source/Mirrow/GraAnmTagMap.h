#pragma once
// A map from layer tags to values kept in one sorted array. The per-layer results are cleared and
// rebuilt by every player every frame on the workers: clear keeps the array's storage, so once a
// player has seen its layers, rebuilding them allocates nothing (a node map would allocate and
// free a node per layer and frame). Lookups read like std::map's: find, count, operator[].
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "source/Mirrow/MirrowFormat.h"

namespace Dovk::Mirrow {

template <class V>
class CAnmTagMap {
 public:
  using value_type = std::pair<AnmTag, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  // Forgets the entries and keeps the storage.
  void clear() { items_.clear(); }

  iterator find(AnmTag tag) {
    const iterator at = lowerBound(tag);
    return at != items_.end() && at->first == tag ? at : items_.end();
  }
  const_iterator find(AnmTag tag) const { return const_cast<CAnmTagMap*>(this)->find(tag); }
  std::size_t count(AnmTag tag) const { return find(tag) != end() ? 1 : 0; }
  // The tag's value, entered value-initialised when missing.
  V& operator[](AnmTag tag) {
    iterator at = lowerBound(tag);
    if (at == items_.end() || at->first != tag) at = items_.insert(at, value_type{tag, V{}});
    return at->second;
  }

 private:
  iterator lowerBound(AnmTag tag) {
    return std::lower_bound(items_.begin(), items_.end(), tag,
                            [](const value_type& item, AnmTag key) { return item.first < key; });
  }
  std::vector<value_type> items_;
};

}  // namespace Dovk::Mirrow
