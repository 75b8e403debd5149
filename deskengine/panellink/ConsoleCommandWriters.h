#pragma once
// The writers of engine-to-console messages. Each builds one message on the stack, traces it
// while console tracing is on, and sends it with SendMessage on the device given (normally the
// engine's to-console link; the muxer routes it on to the panel's serial link). Each returns
// SendMessage's result.
//
// Counts are the callers' business, within what a 64-byte message holds; a message that would
// be longer throws DataTooLargeError and nothing is written.

#include <cstdint>
#include <span>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

using Bytes = std::span<const std::uint8_t>;

// 0x0D: [4] command, [5] n, n data bytes.
bool SendGenericCommand(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                        std::uint8_t command, Bytes data);
bool SendGenericCommandNoData(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                              std::uint8_t command);
bool SendGenericCommandByte(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                            std::uint8_t command, std::uint8_t data);
// 0x0E to the monitor panel (9, 7): [4] command, [5] n, n data bytes.
bool SendMonitorCommand(CGenericCommunicationsDevice& device, std::uint8_t command, Bytes data);
// 0x1E: [4] button, [5] bits, the data bytes.
bool SendButtonStates(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                      std::uint8_t button, std::uint8_t bits, Bytes data);
// 0x0C: [4] on, [5] DAW number.
bool SendDawMode(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType, std::uint8_t on,
                 std::uint8_t dawNumber);
// 0x03: [4] lamp, [5] state.
bool SendPanelLed(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                  std::uint8_t lamp, std::uint8_t state);
// 0x02: [4] bits, [5] kind (bits first on the wire), then the 16-bit positions.
bool SendFaderPositions(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                        std::uint8_t kind, std::uint8_t bits, std::span<const std::int16_t> positions);
// 0x0F: [4] bits, then count entries of 2 bytes to a Meters panel, 4 bytes to any other.
bool SendRouting(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                 std::uint8_t bits, const std::uint8_t* entries, int count);
// 0x10: [4] bits, then count 2-byte entries.
bool SendMasterFunctions(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                         std::uint8_t bits, const std::uint8_t* entries, int count);
// 0x1B to a Dynamics panel: [4] bits, count 10-byte entries.
bool SendDynUpdate(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                   const std::uint8_t* entries, int count);
// 0x12 to an EQ panel: [4] bits, count 7-byte entries.
bool SendEqUpdate(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                  const std::uint8_t* entries, int count);
// 0x12 to an EQ 4 Band panel: [4] bits, count 12-byte entries.
bool SendEq4Update(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t bits,
                   const std::uint8_t* entries, int count);
// 0x20 to the ExtMon16 panel (8, 12): three state bytes.
bool SendExtMonStates(CGenericCommunicationsDevice& device, std::uint8_t state1, std::uint8_t state2,
                      std::uint8_t state3);
// 0x21: [4] kind, [5] value, the data bytes. Waits 50 ms first.
bool SendAudioCal(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                  std::uint8_t kind, std::uint8_t value, Bytes data);
// 0x17, 7 bytes: [4] path index, [5] kind, [6] 0.
bool SendSnapshotMisc(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                      std::uint8_t pathIndex, std::uint8_t kind);
// 0x17: [4] index, [5] kind, [6] n, n data bytes.
bool SendSnapshotWrite(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                       std::uint8_t index, std::uint8_t kind, Bytes data);
// The two firmware messages are the firmware exchanges' alone and are written with
// SendMessageTaken: on the to-console queue each returns once Q2Con has taken the message.
// 0x04, 9 bytes: [4] command byte 1, [5] command byte 2, [6] device code, [7] address mask, [8] 0.
bool SendFirmwareStart(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                       std::uint8_t command1, std::uint8_t command2, std::uint8_t deviceCode,
                       std::uint8_t addressMask);
// 0x06, 9 bytes: [4] command byte 1, [5] 0, [6] device code, [7] address mask, [8] 0.
bool SendFirmwareEnd(CGenericCommunicationsDevice& device, std::uint8_t panelId, std::uint8_t panelType,
                     std::uint8_t command1, std::uint8_t deviceCode, std::uint8_t addressMask);

// 0x16 to (255, 255), always 64 bytes: [4] sub-command, [5..63] the block (zeros without one).
inline constexpr std::size_t kMuxerBlockSize = 59;
bool SendMuxerCommand(CGenericCommunicationsDevice& device, std::uint8_t subCommand, const std::uint8_t* block);

}  // namespace korvane
