#pragma once

namespace korvane {

// Stores value into size / 4 consecutive ints (size in bytes; nothing for a size under 4).
void FillInts(int* array, unsigned size, int value);

}  // namespace korvane
