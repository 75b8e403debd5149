/*
 * Ties a set of link switches to its device through a pointer that the device itself holds.
 */
#include "common/devices/ConsoleLinkSwitches.h"

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

ConsoleLinkSwitches::ConsoleLinkSwitches(CGenericCommunicationsDevice& device) { device.m_pLinkSwitches = this; }

ConsoleLinkSwitches* ConsoleLinkSwitches::Of(CGenericCommunicationsDevice& device) { return device.m_pLinkSwitches; }

}  // namespace korvane
