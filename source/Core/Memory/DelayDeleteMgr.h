#pragma once
// Objects asked once per frame whether they still need to stay listed. The object decides what
// its query does (release a reference after some frames, say); the manager never deletes it.
// Main thread only, no lock.
#include <vector>

namespace Dovk::Core::Memory {

class CDelayDeleteObject {
 public:
  virtual ~CDelayDeleteObject() = default;
  // True to stay listed, false to be dropped from the list.
  virtual bool update() = 0;
};

class CDelayDeleteMgr {
 public:
  static CDelayDeleteMgr* s_singleton;
  static void create();
  static void release();

  CDelayDeleteMgr();

  void add(CDelayDeleteObject* object) { m_objects.push_back(object); }
  // Queries every object in order; those answering false leave the list.
  void sweep();
  std::size_t count() const { return m_objects.size(); }

 private:
  std::vector<CDelayDeleteObject*> m_objects;
};

}  // namespace Dovk::Core::Memory
