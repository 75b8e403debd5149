/*
 * Checks a serial line's settings and prints them; SimulatedSerialPort::open validates before it
 * makes a socket and turns the exception into a failed open.
 */
#include "platform/serial/SerialSettings.h"

#include <stdexcept>

namespace korvane::platform {

void SerialSettings::validate() const {
    if (baudRate == 0 || baudRate > 4000000) {
        throw std::invalid_argument("serial rate out of range: " + std::to_string(baudRate));
    }
    if (dataBits < 5 || dataBits > 8) {
        throw std::invalid_argument("serial data bits out of range: " + std::to_string(dataBits));
    }
    // A cast can put any byte in the enum, such as 3, so the named values are compared.
    if (parity != Parity::None && parity != Parity::Odd && parity != Parity::Even) {
        throw std::invalid_argument("unknown serial parity");
    }
    if (stopBits != StopBits::One && stopBits != StopBits::Two) {
        throw std::invalid_argument("unknown serial stop bits");
    }
}

std::string SerialSettings::toString() const {
    const char parityLetter = parity == Parity::Odd ? 'O' : parity == Parity::Even ? 'E' : 'N';
    // The enumerators equal their digits: StopBits::Two prints 2, giving "9600 7E2".
    return std::to_string(baudRate) + ' ' + std::to_string(dataBits) + parityLetter +
           std::to_string(static_cast<int>(stopBits));
}

}  // namespace korvane::platform
