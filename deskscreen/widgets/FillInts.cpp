/*
 * Fills ints from a byte count: 10 bytes fill two.
 */
#include "deskscreen/widgets/FillInts.h"

namespace korvane {

void FillInts(int* array, unsigned size, int value) {
    for (unsigned i = 0; i < size / 4; ++i) array[i] = value;
}

}  // namespace korvane
