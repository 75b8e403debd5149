#include "common/GenericError.h"

namespace korvane {

CGenericError::~CGenericError() = default;

}  // namespace korvane
