#include "common/devices/ConsoleLinkSwitches.h"

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

ConsoleLinkSwitches* ConsoleLinkSwitches::Of(CGenericCommunicationsDevice& device) {
    return dynamic_cast<ConsoleLinkSwitches*>(&device);
}

}  // namespace korvane
