/*
 * Translates between the DAW's controller messages and one flat array of parameter bytes. An
 * incoming message goes through Store, which has Locate turn status and controller into an entry
 * and a byte index, then checks the value before Set writes it. StatusFor and ControllerFor go the
 * other way, from a table position to a message.
 */
#include "bridges/preamp/PreampParameterTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

namespace korvane {

std::optional<CPreampParameterTable::Address> CPreampParameterTable::Locate(std::uint8_t status,
                                                                          std::uint8_t controller) {
    if (status < 0xB0 || status > 0xB7 || controller > 0x7F) return std::nullopt;
    const std::uint8_t parameter = controller % 16;
    const auto* found = std::find(kParameterNumbers.begin(), kParameterNumbers.end(), parameter);
    if (found == kParameterNumbers.end()) return std::nullopt;
    Address address;
    // Status 0xB1 with controller 89 gives 8 + 4 + 1 = entry 13, which is unit 3 channel 1, and
    // parameter 9, which is byte 6. The highest result is 56 + 4 + 3 = 63, so a located entry fits
    // the table.
    address.entry = (status - 0xB0) * 8 + (controller >= 64 ? 4 : 0) + (controller / 16) % 4;
    address.byteIndex = static_cast<int>(found - kParameterNumbers.begin());
    return address;
}

std::uint8_t CPreampParameterTable::StatusFor(int unit) { return static_cast<std::uint8_t>(0xB0 + unit / 2); }

std::uint8_t CPreampParameterTable::ControllerFor(int unit, int channel, int byteIndex) {
    // The caller keeps channel within 0-3: 4 on an even unit would name channel 0 of the next odd
    // one.
    return static_cast<std::uint8_t>((unit % 2 != 0 ? 64 : 0) + channel * 16 +
                                     kParameterNumbers.at(static_cast<std::size_t>(byteIndex)));
}

bool CPreampParameterTable::Store(std::uint8_t status, std::uint8_t controller, std::uint8_t value) {
    const auto address = Locate(status, controller);
    if (!address) return false;
    if (address->byteIndex == kInputByte && value > kMaxInputValue) return false;
    Set(address->entry, address->byteIndex, value);
    return true;
}

std::uint8_t CPreampParameterTable::Get(int entry, int byteIndex) const {
    // Each index is checked by itself, since byte 7 of entry 0 would otherwise quietly name byte 0
    // of entry 1.
    if (entry < 0 || entry >= kEntries || byteIndex < 0 || byteIndex >= kBytesPerEntry)
        throw std::out_of_range("preamp parameter " + std::to_string(entry) + "/" + std::to_string(byteIndex));
    return m_Bytes[static_cast<std::size_t>(entry * kBytesPerEntry + byteIndex)];
}

void CPreampParameterTable::Set(int entry, int byteIndex, std::uint8_t value) {
    if (entry < 0 || entry >= kEntries || byteIndex < 0 || byteIndex >= kBytesPerEntry)
        throw std::out_of_range("preamp parameter " + std::to_string(entry) + "/" + std::to_string(byteIndex));
    m_Bytes[static_cast<std::size_t>(entry * kBytesPerEntry + byteIndex)] = value;
}

std::string CPreampParameterTable::DescribeEntry(int entry) const {
    std::string text = fmt::format("unit {} ch {}:", entry / kChannels, entry % kChannels);
    for (int k = 0; k < kBytesPerEntry; ++k) fmt::format_to(std::back_inserter(text), " {:02X}", Get(entry, k));
    return text;
}

}  // namespace korvane
