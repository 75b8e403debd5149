#pragma once
// The serial ports present on this computer, for the screens that offer a choice of port.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial/SerialPortList.h"

namespace korvane {

// Fills the two lists side by side, in COM-number order: each present port's number and its
// description (empty when none is known). A port counts when its name is "COM" in any case
// followed by a number 1-255 (the suite root's dev/ entries and the system's serial devices,
// see platform::SerialPortList). Both lists are emptied first; false, with them empty, when
// the ports cannot be listed.
bool EnumerateComPortsSetupApi(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions);
// The same over other folders (tests give a fake tree).
bool EnumerateComPortsSetupApi(std::vector<std::uint32_t>& ports, std::vector<std::string>& descriptions,
                               const platform::SerialPortFolders& folders);

}  // namespace korvane
