/*
 * Holds the section's destructor, the one member defined outside the class.
 */
#include "common/base/FastCriticalSection.h"

namespace korvane {

CFastCriticalSection::~CFastCriticalSection() = default;

}  // namespace korvane
