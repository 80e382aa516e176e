#pragma once
// The convention every engine manager follows: a static s_singleton pointer with static create
// and release that log "Create Singleton [name] " / "Release Singleton [name] " and report misuse
// as an assertion without stopping.
#include <new>
#include <utility>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Core {

struct SourcePlace {
  const char* file;
  int line;
  const char* function;
};
#define DOVK_HERE (::Dovk::Core::SourcePlace{__FILE__, __LINE__, __PRETTY_FUNCTION__})

template <class T, class... Args>
void createSingleton(T*& slot, const char* className, SourcePlace place, Args&&... args) {
  if (slot != nullptr) reportAssertion(place.file, place.line, place.function, "s_singleton==NULL");
  debugPrintf("Create Singleton [%s] \n", className);
  constexpr std::uint32_t alignment = alignof(T) < 16 ? 16 : alignof(T);
  void* memory = cv::memory::alloc(sizeof(T), alignment);
  if (memory != nullptr) slot = new (memory) T(std::forward<Args>(args)...);
}

template <class T>
void releaseSingleton(T*& slot, const char* className, SourcePlace place) {
  if (slot == nullptr) {
    reportAssertion(place.file, place.line, place.function, "s_singleton!=NULL");
    debugPrintf("Release Singleton [%s] \n", className);
    return;
  }
  T* object = slot;
  object->~T();
  cv::memory::free(object);
  slot = nullptr;
  debugPrintf("Release Singleton [%s] \n", className);
}

}  // namespace Dovk::Core
