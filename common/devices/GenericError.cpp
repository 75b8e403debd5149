/*
 * Gives the error base class its out-of-line virtual destructor.
 */
#include "common/devices/GenericError.h"

namespace korvane {

CGenericError::~CGenericError() = default;

}  // namespace korvane
