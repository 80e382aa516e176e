#pragma once
// Reports of the two optional memory pools (large and small). This program never sets them up,
// so their ranges are empty and every figure is 0.
#include "source/Core/Memory/LinkBlockHeap.h"

namespace Dovk::Core::Memory {

void getLargeHeapInfo(SHeapInfo& out);
void getSmallHeapInfo(SHeapInfo& out);
std::uint64_t getLargeHeapSize();
std::uint64_t getSmallHeapSize();
bool isPoolPointer(const void* pointer);
void printHeapRanges();
void printHeapInfo();

}  // namespace Dovk::Core::Memory
