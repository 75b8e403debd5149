/*
 * Turns the port names a source reports into COM numbers and keeps the ports whose names parse.
 * EnumerateComPortInterfaces calls the source once, passes each name through ComPortNumberOf and
 * appends number and description together, so one index means the same port in both lists.
 */
#include "porttester/ports/ComPortDiscovery.h"

#include <cctype>

#include "platform/serial/SerialPort.h"

namespace korvane {

std::optional<std::uint32_t> ComPortNumberOf(std::string_view portName) {
    // Leaves the prefix loop three characters to read and at least one for the number.
    if (portName.size() <= 3) return std::nullopt;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != "COM"[i]) return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char c : portName.substr(3)) {
        if (c < '0' || c > '9') return std::nullopt;
        // "COM256" goes 2, 25, 256 and is refused at its last digit.
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked at every digit, so a long digit string never wraps into a small number.
        if (number > static_cast<std::uint32_t>(platform::SerialPort::kLastCom)) return std::nullopt;
    }
    if (number < static_cast<std::uint32_t>(platform::SerialPort::kFirstCom)) return std::nullopt;
    return number;
}

bool EnumerateComPortInterfaces(std::vector<std::uint32_t>& portNumbers, std::vector<std::string>& portNames,
                                const ComPortSource& source) {
    portNumbers.clear();
    portNames.clear();
    std::vector<platform::SerialPortInfo> present;
    try {
        present = source();
    } catch (const std::exception&) {
        // Both lists were emptied before the source ran, so no stale ports remain.
        return false;
    }
    for (const platform::SerialPortInfo& port : present) {
        const std::optional<std::uint32_t> number = ComPortNumberOf(port.name);
        if (!number) continue;
        portNumbers.push_back(*number);
        portNames.push_back(port.description);
    }
    return true;
}

}  // namespace korvane
