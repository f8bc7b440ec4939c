#pragma once

// Counts the bytes the program holds on the heap through operator new, and
// the most it held since the last ResetHeapPeak (HeapCount.cpp replaces the
// global operator new and delete of the program that links it). Counting is
// on from the start; while it is off nothing is counted, so only differences
// over a stretch counted throughout are exact.

#include <cstddef>

namespace kvbench {

long long HeapInUse();
long long HeapPeak();
// The peak starts again from what is in use now.
void ResetHeapPeak();
void CountHeap(bool on);

} // namespace kvbench
