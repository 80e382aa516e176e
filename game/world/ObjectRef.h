#pragma once
// A reference to a stage object that may outlive it. Whoever keeps an object past the call that
// handed it over (an action waiting for its delay, a web holding its catch, a crane its load, a
// character what it carries) keeps it as a clsObjectRef, never as a plain pointer: the objects of
// a stage go at times their holders do not see (a spawner deletes a removed child a few updates
// later and frees them all when it is rebuilt, a respawn builds a new gimmick in the old one's
// memory, a stage exit or the end of a memory scene frees the whole map).
//
// A reference reads as null from the moment its object is released or destroyed, whoever does it;
// a new object built at the same address is not the old one, and a reference to the old one stays
// null. A reference made to an object already released reads null too, until the object is
// initialised anew (a character kept from one stage to the next): only references made after that
// see it again. Each holder decides what a gone object means for it. A plain pointer taken from get() is
// good for the call that took it, as long as that call does not free objects.
//
// Each object keeps a small shared token while somebody refers to it; a reference holds the
// token weakly beside the pointer. Whatever else a stage holds across frames and has a clsObjectLife
// (a particle group, the contents of a physics world) is held the same way. Main thread only, like
// the objects themselves.
#include <cstddef>
#include <memory>

namespace Tavrin {

// The life token of an object, made on first demand; the reference side of it.
class clsObjectLife {
 public:
  clsObjectLife() = default;
  clsObjectLife(const clsObjectLife&) = delete;
  clsObjectLife& operator=(const clsObjectLife&) = delete;
  ~clsObjectLife() { end(); }

  // An expired token once the life has ended.
  std::weak_ptr<const int> token() const {
    if (ended_) return {};
    if (!token_) token_ = std::make_shared<const int>(0);
    return token_;
  }
  // Every reference made so far, and every one made until begin, reads null.
  void end() {
    token_.reset();
    ended_ = true;
  }
  // The object lives again: references made from now on see it (those made before stay null).
  void begin() { ended_ = false; }

 private:
  mutable std::shared_ptr<const int> token_;
  bool ended_ = false;
};

template <class T>
class clsObjectRef {
 public:
  clsObjectRef() = default;
  clsObjectRef(std::nullptr_t) {}             // NOLINT: reads like the pointer it stands for
  clsObjectRef(T* object) { reset(object); }  // NOLINT

  clsObjectRef& operator=(T* object) {
    reset(object);
    return *this;
  }
  clsObjectRef& operator=(std::nullptr_t) {
    clear();
    return *this;
  }

  void reset(T* object) {
    if (object == nullptr) {
      clear();
      return;
    }
    object_ = object;
    life_ = object->life().token();
  }
  // Refers to nothing; needs no complete type.
  void clear() {
    object_ = nullptr;
    life_.reset();
  }

  // The object, or null once it has been released or destroyed (or when none was set). The
  // reference reads like the pointer it stands for, in comparisons and tests too.
  T* get() const { return life_.expired() ? nullptr : object_; }
  operator T*() const { return get(); }  // NOLINT
  T* operator->() const { return get(); }
  // Whether an object was set and is gone since.
  bool isGone() const { return object_ != nullptr && life_.expired(); }

 private:
  T* object_ = nullptr;
  std::weak_ptr<const int> life_;
};

}  // namespace Tavrin
