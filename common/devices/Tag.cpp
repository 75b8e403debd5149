#include "common/Tag.h"

namespace korvane {

CTag::~CTag() = default;

}  // namespace korvane
