#pragma once
// The serial ports present now, as the port tester lists them: two parallel lists, the COM
// numbers and the description the system gives each port. The source is the platform's port
// list (the suite root's dev/COMn entries and the system's serial devices); only a name of
// "COM" (any letter case) followed by decimal digits counts as a port.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/SerialPortList.h"

namespace korvane {

// The COM number a port name gives: "COM3" and "com7" give 3 and 7; a bare "COM", "COM3A",
// "LPT1", or a number no port can have (0, above 255) give none.
std::optional<std::uint32_t> ComPortNumberOf(std::string_view portName);

// Where the present ports come from: the platform's port list in the program.
using ComPortSource = std::function<std::vector<platform::SerialPortInfo>()>;

// Empties both lists, then fills them with the ports the source lists, in its order. True when
// the enumeration ran, also when it found no port; false, with both lists empty, when the
// source could not list the ports.
bool EnumerateComPortInterfaces(std::vector<std::uint32_t>& portNumbers, std::vector<std::string>& portNames,
                                const ComPortSource& source);

}  // namespace korvane
