#pragma once
// The serial ports present now, as the port tester lists them: two parallel lists, the COM
// numbers and the description the system gives each port. The source is the platform's port
// list (the suite root's dev/COMn entries and the system's serial devices); only a name of
// "COM" (any letter case) followed by decimal digits counts as a port.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/SerialPortList.h"

namespace korvane {

// The COM number a port name gives: "COM3" and "com7" give 3 and 7; a bare "COM", "COM3A",
// "LPT1", or a number no port can have (0, above 255) give none.
std::optional<std::uint32_t> ComPortNumberOf(std::string_view portName);

// Empties both lists, then fills them with the present ports in the order the system lists
// them. True when the enumeration ran, also when it found no port.
bool EnumerateComPortInterfaces(std::vector<std::uint32_t>& portNumbers, std::vector<std::string>& portNames);
// The same over a given port list (tests, or a caller that already has one).
bool EnumerateComPortInterfaces(std::vector<std::uint32_t>& portNumbers, std::vector<std::string>& portNames,
                                const std::vector<platform::SerialPortInfo>& present);

}  // namespace korvane
