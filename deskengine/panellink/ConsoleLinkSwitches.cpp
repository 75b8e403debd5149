/*
 * Finds a device's link switches by dynamic cast; null means it has none.
 */
#include "deskengine/ConsoleLinkSwitches.h"

#include "common/GenericCommunicationsDevice.h"

namespace korvane {

ConsoleLinkSwitches* ConsoleLinkSwitches::Of(CGenericCommunicationsDevice& device) {
    return dynamic_cast<ConsoleLinkSwitches*>(&device);
}

}  // namespace korvane
