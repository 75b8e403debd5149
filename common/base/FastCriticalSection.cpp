#include "common/FastCriticalSection.h"

namespace korvane {

CFastCriticalSection::~CFastCriticalSection() = default;

}  // namespace korvane
