/*
 * Builds the engine's messages to the console panels and sends them on the device the caller
 * passes. Writers that take data of variable size first check the total length against the 64-byte
 * limit, so a refused request is neither traced nor sent. The trace line comes next, while tracing
 * is on, and then the message itself: four header bytes from the constructor, followed by the
 * fields in wire order, so the order of the Append calls is the format. No state is kept between
 * calls; the helpers at the top serve the length checks, the entry blocks and the trace text.
 */
#include "deskengine/panellink/ConsoleCommandWriters.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <fmt/printf.h>

#include "common/names/EnumNames.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
namespace Type = ConsoleMessageType;

constexpr std::uint8_t kMeters = enMeters;

std::string Bits(std::uint8_t byte) { return FormatBits(byte, true); }
// Returns a temporary string. The trace calls take c_str() of it inside the sprintf call itself,
// which is sound because the temporary lives until that whole expression ends; a pointer stored
// for later would dangle.
std::string P(std::uint8_t panelType) { return PanelTypeName(panelType); }

std::string LedName(std::uint8_t state) {
    // A state that the table does not know still shows up in the trace, as its number: 200 without
    // a name becomes "?200".
    if (const auto name = LedStateNames.find(state)) return std::string(*name);
    return "?" + std::to_string(state);
}

// Byte i of a caller's block, 0 where the block ends: trace lines name fields that a short
// block does not have.
std::uint8_t At(Bytes bytes, std::size_t i) { return i < bytes.size() ? bytes[i] : 0; }

// Refuses a message longer than a console message, before anything is built.
void Require(CGenericCommunicationsDevice& device, long long length) {
    // Both ends are checked on a signed 64-bit length, so callers can add header and data sizes
    // without wrapping. Exactly 64 passes and 65 is refused.
    if (length < 0 || length > static_cast<long long>(ConsoleMessage::kMaxLength)) {
        device.ThrowError(Error::DataTooLargeError);
    }
}

// Turns a caller's pointer and entry count into a checked byte span. The header argument is the
// number of message bytes that precede the entries. The span only refers to the caller's memory,
// which has to stay valid until the message is built.
Bytes Entries(CGenericCommunicationsDevice& device, const std::uint8_t* entries, int count, int size, int header) {
    // A negative count needs its own test, because Require sees only the sum: -1 entries of 4
    // bytes after a 5-byte header gives 1, which would pass as a length.
    if (count < 0) device.ThrowError(Error::DataTooLargeError);
    // Widening count before the multiplication keeps a huge value from overflowing int and
    // slipping under the limit.
    Require(device, header + static_cast<long long>(count) * size);
    // A null pointer is accepted with a count of 0 and yields an empty block, so the message then
    // ends after its header fields.
    if (count > 0 && entries == nullptr) device.ThrowError(Error::GenericLinkError);
    return {entries, static_cast<std::size_t>(count) * static_cast<std::size_t>(size)};
}

// The ordinary way out for the writers here; only the two firmware writers bypass it and call
// SendMessageTaken.
bool Send(CGenericCommunicationsDevice& device, ConsoleMessage& message) { return SendMessage(device, message); }

void TraceGenericCommand(std::uint8_t id, std::uint8_t type, std::uint8_t command, Bytes data) {
    // These two commands are left out of the trace altogether, though SendGenericCommand still
    // sends them.
    if (command == 13 || command == 32) return;
    if (command == 25) {
        // The position arrives low byte first and is signed: bytes 0x34 0x12 give 0x1234, and 0xFF
        // 0xFF give -1. Missing bytes count as 0.
        const auto position = static_cast<std::int16_t>(At(data, 0) | At(data, 1) << 8);
        TraceLine(fmt::sprintf("Mix Fader Write Pos:%d\n", position));
        return;
    }
    const int length = static_cast<int>(data.size());
    if (length < 2) {
        // No byte can be -99, so that value in the trace means the command carried no data, as
        // opposed to a first byte of 0.
        const int first = data.empty() ? -99 : data[0];
        TraceLine(fmt::sprintf("gen_command: ID:%d P:%s Com:%d Len:%d byte1:%d\n", id, P(type).c_str(), command, length,
                         first));
        return;
    }
    // Only the first 20 bytes are listed, while Len still gives the real length: 30 data bytes
    // print as "Len:30, b0-19".
    const int shown = std::min(length, 20);
    std::string text =
        fmt::sprintf("gen_command: ID:%d, P:%s, Com:%d, Len:%d, b0-%d: ", id, P(type).c_str(), command, length, shown - 1);
    for (int i = 0; i < shown; ++i) text += fmt::sprintf("%d ", data[static_cast<std::size_t>(i)]);
    TraceLine(text + "\n");
}

}  // namespace

bool SendGenericCommand(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                        std::uint8_t command, Bytes data) {
    // The 6 is the four header bytes plus the command and the count byte, which leaves room for 58
    // data bytes. This bound is also what lets the size fit the one-byte count below.
    Require(device, 6 + static_cast<long long>(data.size()));
    if (IsConsoleTraceOn()) TraceGenericCommand(panelId, panelType, command, data);
    ConsoleMessage message(Type::GenericCommand, panelId, panelType);
    message.Append(command);
    message.Append(static_cast<std::uint8_t>(data.size()));
    message.Append(data);
    return Send(device, message);
}

bool SendGenericCommandNoData(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                              std::uint8_t command) {
    // The empty span still produces a count byte, so the message is 6 bytes long with a count of
    // 0.
    return SendGenericCommand(device, panelId, panelType, command, {});
}

bool SendGenericCommandByte(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                            std::uint8_t command, std::uint8_t data) {
    // The span points at this function's own parameter, which stays alive until the nested call
    // returns.
    return SendGenericCommand(device, panelId, panelType, command, Bytes(&data, 1));
}

bool SendMonitorCommand(CGenericCommunicationsDevice& device, std::uint8_t command, Bytes data) {
    Require(device, 6 + static_cast<long long>(data.size()));
    if (IsConsoleTraceOn()) {
        // Shows at most the first three data bytes, and a 0 may stand for a byte the message does
        // not have.
        TraceLine(fmt::sprintf("monitor_command:%d, b0:%d\n b1:%d b2:%d", command, At(data, 0), At(data, 1), At(data, 2)));
    }
    ConsoleMessage message(Type::MonitorCommand, PanelId::Monitor, enMonitor);
    message.Append(command);
    message.Append(static_cast<std::uint8_t>(data.size()));
    message.Append(data);
    return Send(device, message);
}

bool SendButtonStates(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                      std::uint8_t button, std::uint8_t bits, Bytes data) {
    // Here the 6 covers the header, the button and the bits. No count byte is written, so the
    // number of states follows only from the message length.
    Require(device, 6 + static_cast<long long>(data.size()));
    if (IsConsoleTraceOn()) {
        // Missing states print as "-" rather than through At, because 0 would look like a real LED
        // state.
        const auto name = [&](std::size_t i) { return i < data.size() ? LedName(data[i]) : std::string("-"); };
        // With all eight bits set the trace lists eight states; for any other mask it names just
        // the first, although all the data is sent.
        if (bits == 255) {
            TraceLine(fmt::sprintf("CD button states ID:%d p:%s bits:%d Button:%d  data[0..7]:%s %s %s %s %s %s %s %s  "
                             "Count:%d\n",
                             panelId, P(panelType).c_str(), bits, button, name(0).c_str(), name(1).c_str(),
                             name(2).c_str(), name(3).c_str(), name(4).c_str(), name(5).c_str(), name(6).c_str(),
                             name(7).c_str(), static_cast<int>(data.size())));
        } else {
            TraceLine(fmt::sprintf("CD button states ID:%d p:%s bits:%d Button:%d data[0]:%s  Count:%d\n", panelId,
                             P(panelType).c_str(), bits, button, name(0).c_str(), static_cast<int>(data.size())));
        }
    }
    ConsoleMessage message(Type::ButtonStates, panelId, panelType);
    message.Append(button);
    message.Append(bits);
    message.Append(data);
    return Send(device, message);
}

bool SendDawMode(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType, std::uint8_t on,
                 std::uint8_t dawNumber) {
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("SET CD DAW MODE On:%d, NDAW:%d, ID:%d Panel:%s\n", on, dawNumber, panelId,
                         P(panelType).c_str()));
    }
    ConsoleMessage message(Type::DawMode, panelId, panelType);
    message.Append(on);
    message.Append(dawNumber);
    return Send(device, message);
}

bool SendPanelLed(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                  std::uint8_t lamp, std::uint8_t state) {
    // The length is fixed at 6 bytes, so there is nothing to check, and no trace line is written
    // here even while tracing is on.
    ConsoleMessage message(Type::Lamp, panelId, panelType);
    message.Append(lamp);
    message.Append(state);
    return Send(device, message);
}

bool SendFaderPositions(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                        std::uint8_t kind, std::uint8_t bits, std::span<const std::int16_t> positions) {
    // Each position takes two bytes, so 29 fit exactly (6 + 58 = 64) and 30 are refused.
    Require(device, 6 + 2 * static_cast<long long>(positions.size()));
    if (IsConsoleTraceOn()) {
        std::string text = fmt::sprintf("CD Fader ID:%d P:%s, Type:%d bits:%d Count:%d", panelId, P(panelType).c_str(), kind,
                                  bits, static_cast<int>(positions.size()));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            text += fmt::sprintf("Pos(%d):%d", static_cast<int>(i), positions[i]);
        }
        TraceLine(text + "\n");
    }
    ConsoleMessage message(Type::FaderPositions, panelId, panelType);
    // The parameters come in the opposite order, kind before bits. Both are plain bytes, so
    // swapping these two lines would compile and silently change the message.
    message.Append(bits);
    message.Append(kind);
    for (const std::int16_t position : positions) message.AppendInt16(position);
    return Send(device, message);
}

bool SendRouting(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                 std::uint8_t bits, const std::uint8_t* entries, int count) {
    // The panel type decides the entry size and with it the limit: 29 entries of 2 bytes for
    // Meters (5 + 58 = 63), otherwise 14 of 4 bytes (5 + 56 = 61).
    const Bytes block = Entries(device, entries, count, panelType == kMeters ? 2 : 4, 5);
    if (IsConsoleTraceOn()) {
        // The labels fit one 4-byte entry. For a Meters panel the last two values are the second
        // entry's bytes, or 0 when there is only one.
        TraceLine(fmt::sprintf("CD routing ch:%d bits:%d   ch8t: %s   mix: %s   mon8t:%s   LCR:%s   Count:%d\n", panelId,
                         bits, Bits(At(block, 0)).c_str(), Bits(At(block, 1)).c_str(), Bits(At(block, 2)).c_str(),
                         Bits(At(block, 3)).c_str(), count));
    }
    ConsoleMessage message(Type::Routing, panelId, panelType);
    message.Append(bits);
    message.Append(block);
    return Send(device, message);
}

bool SendMasterFunctions(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                         std::uint8_t bits, const std::uint8_t* entries, int count) {
    // Room for 29 entries; the trace shows the first one and the count.
    const Bytes block = Entries(device, entries, count, 2, 5);
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD Master Functions ID:%d P:%s, bits:%d b1:%s  b2:%s Count:%d\n", panelId,
                         P(panelType).c_str(), bits, Bits(At(block, 0)).c_str(), Bits(At(block, 1)).c_str(), count));
    }
    ConsoleMessage message(Type::MasterFunctions, panelId, panelType);
    message.Append(bits);
    message.Append(block);
    return Send(device, message);
}

bool SendDynUpdate(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                   const std::uint8_t* entries, int count) {
    // At 10 bytes an entry, five fit (5 + 50 = 55) and a sixth is refused.
    const Bytes block = Entries(device, entries, count, 10, 5);
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD DYN_update_command ID:%d P:%s, bits:%d b1:%d b2:%d b3:%d b4:%d b5:%d b6:%d b7:%d b8:%d "
                         "b9:%d b10:%d  Count:%d\n",
                         panelId, P(enDynamics).c_str(), bits, At(block, 0), At(block, 1), At(block, 2), At(block, 3),
                         At(block, 4), At(block, 5), At(block, 6), At(block, 7), At(block, 8), At(block, 9), count));
    }
    ConsoleMessage message(Type::DynUpdate, panelId, enDynamics);
    message.Append(bits);
    message.Append(block);
    return Send(device, message);
}

bool SendEqUpdate(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                  const std::uint8_t* entries, int count) {
    // Eight 7-byte entries fit (5 + 56 = 61). The entry size must match the panel type set below,
    // since SendEq4Update uses the same message type with longer entries.
    const Bytes block = Entries(device, entries, count, 7, 5);
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD eq_update_command ID:%d P:%s, bits:%d b1:%d  b2:%d b3:%d  b4:%d b5:%d  b6:%d b7:%d  "
                         "Count:%d\n",
                         panelId, P(enEQ).c_str(), bits, At(block, 0), At(block, 1), At(block, 2), At(block, 3),
                         At(block, 4), At(block, 5), At(block, 6), count));
    }
    ConsoleMessage message(Type::EqUpdate, panelId, enEQ);
    message.Append(bits);
    message.Append(block);
    return Send(device, message);
}

bool SendEq4Update(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                   const std::uint8_t* entries, int count) {
    // Four 12-byte entries fit (5 + 48 = 53). Only the panel type in the header tells this layout
    // from the one of SendEqUpdate.
    const Bytes block = Entries(device, entries, count, 12, 5);
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD eq4_update_command ID:%d P:%s, bits:%d, LoL:%d M1L:%d M2L:%d HiL:%d LoF:%d M1F:%d "
                         "M2F:%d HiF:%d HPF:%d HPb:%d LoPk:%d HiPk:%d, Count:%d\n",
                         panelId, P(enEq4Band).c_str(), bits, At(block, 0), At(block, 1), At(block, 2), At(block, 3),
                         At(block, 4), At(block, 5), At(block, 6), At(block, 7), At(block, 8), At(block, 9),
                         At(block, 10), At(block, 11), count));
    }
    ConsoleMessage message(Type::EqUpdate, panelId, enEq4Band);
    message.Append(bits);
    message.Append(block);
    return Send(device, message);
}

bool SendExtMonStates(CGenericCommunicationsDevice& device, std::uint8_t state1, std::uint8_t state2,
                      std::uint8_t state3) {
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("write_cd_ext_mon_states data1:%s data1:%s data1:%s \n", Bits(state1).c_str(),
                         Bits(state2).c_str(), Bits(state3).c_str()));
    }
    // The destination is fixed, so callers supply nothing but the states, which follow the header
    // directly without a bits byte.
    ConsoleMessage message(Type::ExtMonStates, PanelId::Master, enExtMon16);
    message.Append(state1);
    message.Append(state2);
    message.Append(state3);
    return Send(device, message);
}

bool SendAudioCal(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                  std::uint8_t kind, std::uint8_t value, Bytes data) {
    // Blocks the calling thread before anything else, so even a call that is then refused for its
    // length costs the 50 ms.
    platform::sleepMs(50);
    Require(device, 6 + static_cast<long long>(data.size()));
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD AUDIO_CAL ID:%d P:%s, Type:%d bits:%s pos:%d  Count:%d\n", panelId, P(panelType).c_str(),
                         kind, Bits(value).c_str(), At(data, 0), static_cast<int>(data.size())));
    }
    ConsoleMessage message(Type::AudioCal, panelId, panelType);
    message.Append(kind);
    message.Append(value);
    message.Append(data);
    return Send(device, message);
}

bool SendSnapshotMisc(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                      std::uint8_t pathIndex, std::uint8_t kind) {
    ConsoleMessage message(Type::Snapshot, panelId, panelType);
    message.Append(pathIndex);
    message.Append(kind);
    // This is where SendSnapshotWrite puts its data count, so the message matches a snapshot write
    // with no data.
    message.Append(0);
    return Send(device, message);
}

bool SendSnapshotWrite(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                       std::uint8_t index, std::uint8_t kind, Bytes data) {
    // One byte more than the other data writers, for index, kind and count after the header, which
    // leaves 57 data bytes.
    Require(device, 7 + static_cast<long long>(data.size()));
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("CD write_snapshot ID:%d P:%s, Ndx:%d Type:%d Time:%d \n", panelId, P(panelType).c_str(),
                         index, kind, static_cast<int>(platform::tickCount())));
    }
    ConsoleMessage message(Type::Snapshot, panelId, panelType);
    message.Append(index);
    message.Append(kind);
    message.Append(static_cast<std::uint8_t>(data.size()));
    message.Append(data);
    return Send(device, message);
}

bool SendFirmwareStart(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                       std::uint8_t command1, std::uint8_t command2, std::uint8_t deviceCode,
                       std::uint8_t addressMask) {
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("cd_fw_download_start ID:%d P:%s, bf1:%d bf2:%d Type:%d, DevAdd:%d\n", panelId,
                         P(panelType).c_str(), command1, command2, deviceCode, addressMask));
    }
    ConsoleMessage message(Type::FirmwareStart, panelId, panelType);
    // The array fixes the wire order and ends in a constant 0, giving 4 + 5 = 9 bytes.
    const std::uint8_t fields[] = {command1, command2, deviceCode, addressMask, 0};
    message.Append(fields);
    return SendMessageTaken(device, message);
}

bool SendFirmwareEnd(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                     std::uint8_t command1, std::uint8_t deviceCode, std::uint8_t addressMask) {
    if (IsConsoleTraceOn()) {
        TraceLine(fmt::sprintf("cd_fw_download_end ID:%d P:%s, bf1:%d bf2:%d Type:%d, DevAdd:%d\n", panelId,
                         P(panelType).c_str(), command1, 0, deviceCode, addressMask));
    }
    ConsoleMessage message(Type::FirmwareEnd, panelId, panelType);
    // Keeps the layout of the start message, with 0 in the place of the second command byte; the
    // trace prints that same 0 as bf2.
    const std::uint8_t fields[] = {command1, 0, deviceCode, addressMask, 0};
    message.Append(fields);
    return SendMessageTaken(device, message);
}

bool SendMuxerCommand(CGenericCommunicationsDevice& device, std::uint8_t subCommand, const std::uint8_t* block) {
    ConsoleMessage message(Type::MuxerCommand, PanelId::All, enAllPanelTypes);
    message.Append(subCommand);
    if (block != nullptr) {
        // Reads 59 bytes whatever the caller holds, so a non-null block must be at least that
        // long. With header and sub-command that makes 4 + 1 + 59 = 64.
        message.Append(Bytes(block, kMuxerBlockSize));
    } else {
        // Without a block the message is stretched to the same full length, so its size does not
        // depend on the argument.
        message.resize(ConsoleMessage::kMaxLength);
    }
    return Send(device, message);
}

}  // namespace korvane
