#pragma once
// Named synchronisation objects of the platform layer. Names are only labels: two objects with
// the same name are still two objects. Every create function returns null on failure.
#include <cstdint>

namespace platform {

struct MutexHandle;
struct EventHandle;
struct SemaphoreHandle;

// A mutex the owning thread may take again; it is free once unlocked as often as locked.
MutexHandle* createMutex(const char* name);
void lockMutex(MutexHandle* mutex);
bool tryLockMutex(MutexHandle* mutex);
void unlockMutex(MutexHandle* mutex);
void closeMutex(MutexHandle* mutex);

// A manual-reset event stays set until reset; an auto-reset event lets one waiter through and
// clears itself.
EventHandle* createEvent(const char* name, bool manualReset, bool initiallySet);
void setEvent(EventHandle* event);
void resetEvent(EventHandle* event);
void waitEvent(EventHandle* event);
// Waits at most the given milliseconds; true when the event was set.
bool waitEventFor(EventHandle* event, std::uint32_t milliseconds);
void closeEvent(EventHandle* event);

// A counting semaphore that never counts above its maximum.
SemaphoreHandle* createSemaphore(const char* name, std::int32_t initialCount, std::int32_t maximumCount);
void waitSemaphore(SemaphoreHandle* semaphore);
// Takes one count when one is free at once; false otherwise.
bool tryWaitSemaphore(SemaphoreHandle* semaphore);
// Adds count; false (and no change) when that would pass the maximum.
bool releaseSemaphore(SemaphoreHandle* semaphore, std::int32_t count);
void closeSemaphore(SemaphoreHandle* semaphore);

// The label an object was created with.
const char* objectName(const MutexHandle* mutex);
const char* objectName(const EventHandle* event);
const char* objectName(const SemaphoreHandle* semaphore);

// Makes every following create call of this header fail while set (tests of the no-lock paths).
void failObjectCreationForTesting(bool fail);

}  // namespace platform
