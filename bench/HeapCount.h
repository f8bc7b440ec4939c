#pragma once

// Counts the bytes the program holds on the heap through operator new, and
// the most it held since the last ResetHeapPeak (HeapCount.cpp replaces the
// global operator new and delete of the program that links it).

#include <cstddef>

namespace kvbench {

std::size_t HeapInUse();
std::size_t HeapPeak();
// The peak starts again from what is in use now.
void ResetHeapPeak();

} // namespace kvbench
