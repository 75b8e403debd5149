#include "common/devices/Tag.h"

namespace korvane {

CTag::~CTag() = default;

}  // namespace korvane
