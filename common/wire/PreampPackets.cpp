/*
 * Converts the preamplifier links' packets between structs and bytes. Channel settings pack into a
 * mic, a line and a status byte; a settings block gathers those of four channels and adds a
 * checksum; a status record can carry such a block as its data. Encoding throws on a gain or
 * status value too large for its field, while reading settings bytes replaces a bad gain with 0.
 * The packet decoders return an error for a wrong length or a unit or channel out of range, and
 * leave the meaning of the other bytes to the reader.
 */
#include "common/wire/PreampPackets.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace korvane {

namespace {

constexpr std::uint8_t kSeparator = 0x7F;

std::uint8_t bit(bool on, int position) { return static_cast<std::uint8_t>(on ? 1u << position : 0u); }

bool has(std::uint8_t byte, int position) { return (byte >> position) & 1; }

// The low nibble of a mic or line byte: mic gains 0..10 become 3..13 and line gains 0..4 become
// 3..7, so the bits from 4 up stay free for switches.
std::uint8_t gainField(std::uint8_t gain, std::uint8_t maximum, const char* which) {
    if (gain > maximum)
        throw std::invalid_argument(std::string("PreampChannelSettings: ") + which + " gain " + std::to_string(gain) +
                                    " above " + std::to_string(maximum));
    return static_cast<std::uint8_t>(gain + 3);
}

std::uint8_t gainStep(std::uint8_t byte, std::uint8_t maximum) {
    // Worked out as int, so a nibble below 3 goes negative and fails the range test instead of
    // wrapping. Byte 0x5D has nibble 13, which is step 10 for a mic; for a line it is above 4 and
    // gives 0.
    const int field = (byte & 0x0F) - 3;
    return field >= 0 && field <= maximum ? static_cast<std::uint8_t>(field) : 0;
}

// The four-byte packets share one check: exact length, unit 0..15, channel 0..3.
std::optional<WireError> checkUnitPacket(std::span<const std::uint8_t> bytes, const char* name, std::size_t channelAt) {
    // A short packet gets a fault of its own, apart from one that is too long.
    if (bytes.size() != 4)
        return WireError{bytes.size() < 4 ? WireFault::TooShort : WireFault::WrongLength,
                         std::string(name) + ": " + std::to_string(bytes.size()) + " bytes, not 4"};
    if (bytes[0] >= kPreampUnits)
        return WireError{WireFault::OutOfRange, std::string(name) + ": unit " + std::to_string(bytes[0]) + " outside 0..15"};
    // Control packets hold the channel in byte 2, state and change packets in byte 1, hence the
    // offset parameter.
    const std::uint8_t channel = bytes[channelAt];
    if (channel >= kPreampChannels)
        return WireError{WireFault::OutOfRange,
                         std::string(name) + ": channel " + std::to_string(channel) + " outside 0..3"};
    return std::nullopt;
}

std::string unitText(const char* name, std::uint8_t unit, std::uint8_t channel) {
    // Leaves the brace open; the caller adds its own fields and closes it.
    return std::string(name) + "{unit " + std::to_string(unit) + " channel " + std::to_string(channel);
}

}  // namespace

// --- PreampChannelSettings

std::uint8_t PreampChannelSettings::micByte() const {
    // Gain 10 with the first and third switches on gives 0x0D | 0x10 | 0x40 = 0x5D.
    return static_cast<std::uint8_t>(gainField(micGain, 10, "mic") | bit(micSwitches[0], 4) | bit(micSwitches[1], 5) |
                                     bit(micSwitches[2], 6));
}

std::uint8_t PreampChannelSettings::lineByte() const {
    // The switches start at bit 5 here, not at bit 4 as in the mic byte. Gain 4 with the first
    // switch on gives 0x07 | 0x20 = 0x27.
    return static_cast<std::uint8_t>(gainField(lineGain, 4, "line") | bit(lineSwitches[0], 5) | bit(lineSwitches[1], 6));
}

std::uint8_t PreampChannelSettings::statusByte() const {
    // A larger value would spill into bit 3 and read as the first status switch.
    if (statusValue > 7) throw std::invalid_argument("PreampChannelSettings: status value above 7");
    // The mic flag sits between the second and third switches, at bit 5. The default value 3 with
    // mic set gives 0x23.
    return static_cast<std::uint8_t>(statusValue | bit(statusSwitches[0], 3) | bit(statusSwitches[1], 4) | bit(mic, 5) |
                                     bit(statusSwitches[2], 6));
}

PreampChannelSettings PreampChannelSettings::fromBytes(std::uint8_t micByte, std::uint8_t lineByte,
                                                       std::uint8_t statusByte) {
    // Takes the three bytes apart by the positions used in packing. Gains and status value come
    // out within their ranges whatever the input, so packing the result again does not throw; bit
    // 7 of each byte is dropped.
    PreampChannelSettings s;
    s.mic = has(statusByte, 5);
    s.micGain = gainStep(micByte, 10);
    s.micSwitches = {has(micByte, 4), has(micByte, 5), has(micByte, 6)};
    s.lineGain = gainStep(lineByte, 4);
    s.lineSwitches = {has(lineByte, 5), has(lineByte, 6)};
    s.statusSwitches = {has(statusByte, 3), has(statusByte, 4), has(statusByte, 6)};
    s.statusValue = static_cast<std::uint8_t>(statusByte & 0x07);
    return s;
}

// --- PreampSettingsBlock

std::uint8_t PreampSettingsBlock::checksum(std::span<const std::uint8_t> first18) {
    unsigned sum = 0;
    // Modulo 128 drops the top bit of each byte, so the result also fits in seven bits. A span
    // longer than 18 bytes is summed only up to the 18th.
    for (std::size_t i = 0; i < first18.size() && i < 18; ++i) sum += first18[i] % 128u;
    return static_cast<std::uint8_t>(sum % 128u);
}

std::array<std::uint8_t, PreampSettingsBlock::kBytes> PreampSettingsBlock::bytes() const {
    std::array<std::uint8_t, kBytes> out{};
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // Channel 3 fills bytes 9 to 11, just before the status bytes at 12. A setting out of its
        // range throws from here, and no block is returned.
        out[3 * c] = channels[c].micByte();
        out[3 * c + 1] = kSeparator;
        out[3 * c + 2] = channels[c].lineByte();
        out[12 + c] = channels[c].statusByte();
    }
    out[16] = further[0];
    out[17] = further[1];
    // Last, because it covers the 18 bytes written above. A block of default channels sums to 36
    // for the settings and 4 * 127 = 508 for the separators: 544 modulo 128 is 32.
    out[18] = checksum(std::span(out).first(18));
    return out;
}

PreampSettingsBlock PreampSettingsBlock::fromBytes(std::span<const std::uint8_t, kBytes> bytes) {
    PreampSettingsBlock block;
    for (std::size_t c = 0; c < block.channels.size(); ++c)
        block.channels[c] = PreampChannelSettings::fromBytes(bytes[3 * c], bytes[3 * c + 2], bytes[12 + c]);
    block.further = {bytes[16], bytes[17]};
    return block;
}

// --- PreampControlPacket

ByteArray PreampControlPacket::encode() const { return ByteArray{unit, code, channel, value}; }

WireResult<PreampControlPacket> PreampControlPacket::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkUnitPacket(bytes, "PreampControlPacket", 2)) return *error;
    return PreampControlPacket{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string PreampControlPacket::describe() const {
    return "PreampControlPacket{unit " + std::to_string(unit) + " code 0x" + hexBytes(std::span(&code, 1)) +
           " channel " + std::to_string(channel) + " value " + std::to_string(value) + "}";
}

// --- PreampStatusRecord

PreampStatusRecord PreampStatusRecord::presence(std::uint8_t unit, bool found) {
    PreampStatusRecord r{unit, Presence, {}};
    // Exactly 1 for a found unit, since found() compares with 1 and not with non-zero.
    r.data[0] = found ? 1 : 0;
    return r;
}

PreampStatusRecord PreampStatusRecord::meters(std::uint8_t unit, std::array<std::uint8_t, 4> levels,
                                              std::uint8_t checksum) {
    PreampStatusRecord r{unit, Meters, {}};
    std::copy(levels.begin(), levels.end(), r.data.begin());
    // Right behind the four levels; the remaining 14 data bytes stay zero.
    r.data[4] = checksum;
    return r;
}

PreampStatusRecord PreampStatusRecord::settings(std::uint8_t unit, const PreampSettingsBlock& block) {
    return PreampStatusRecord{unit, Settings, block.bytes()};
}

// Does not look at kind: the caller makes sure that it is Settings, else meter or presence data
// would be read as settings.
PreampSettingsBlock PreampStatusRecord::settingsBlock() const { return PreampSettingsBlock::fromBytes(data); }

ByteArray PreampStatusRecord::encode() const {
    ByteArray out;
    out.u8(unit).u8(kind).bytes(data);
    return out;
}

WireResult<PreampStatusRecord> PreampStatusRecord::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != kLength)
        return WireError{bytes.size() < kLength ? WireFault::TooShort : WireFault::WrongLength,
                         "PreampStatusRecord: " + std::to_string(bytes.size()) + " bytes, not 21"};
    if (bytes[0] >= kPreampUnits)
        return WireError{WireFault::OutOfRange, "PreampStatusRecord: unit " + std::to_string(bytes[0]) + " outside 0..15"};
    PreampStatusRecord r{bytes[0], bytes[1], {}};
    // The length check above makes this exactly 19 bytes, the size of data.
    std::copy(bytes.begin() + 2, bytes.end(), r.data.begin());
    return r;
}

std::string PreampStatusRecord::describe() const {
    const std::string head = "PreampStatusRecord{unit " + std::to_string(unit);
    // kind is a plain byte and decode lets unknown values through, so the default branch can be
    // reached and prints the number.
    switch (kind) {
        case Presence: return head + (found() ? " found}" : " lost}");
        case Meters: return head + " meters " + hexBytes(std::span(data).first(4)) + "}";
        case Settings: return head + " settings " + hexBytes(data) + "}";
        default: return head + " kind " + std::to_string(kind) + "}";
    }
}

// --- PreampStatePacket

ByteArray PreampStatePacket::encode() const { return ByteArray{unit, channel, flags, gainStep}; }

WireResult<PreampStatePacket> PreampStatePacket::decode(std::span<const std::uint8_t> bytes) {
    // Only unit and channel are checked; flags and gain step pass as received.
    if (auto error = checkUnitPacket(bytes, "PreampStatePacket", 1)) return *error;
    return PreampStatePacket{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string PreampStatePacket::describe() const {
    return unitText("PreampStatePacket", unit, channel) + " flags 0x" + hexBytes(std::span(&flags, 1)) + " gain " +
           std::to_string(gainStep) + "}";
}

// --- PreampChangePacket

ByteArray PreampChangePacket::encode() const { return ByteArray{unit, channel, kind, value}; }

WireResult<PreampChangePacket> PreampChangePacket::decode(std::span<const std::uint8_t> bytes) {
    if (auto error = checkUnitPacket(bytes, "PreampChangePacket", 1)) return *error;
    return PreampChangePacket{bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::string PreampChangePacket::describe() const {
    return unitText("PreampChangePacket", unit, channel) + " kind " + std::to_string(kind) + " value " +
           std::to_string(value) + "}";
}

}  // namespace korvane
