#pragma once
// The vocabulary every firmware exchange shares: the device codes boards report (byte 6 of the
// boot loaders' messages) with their per-device tables, the boot-loader commands carried in a
// download-start message, the status bytes and reply tags, and the result codes of every firmware
// operation (the index of PanelUpdateResultTexts). Tables are indexed by a device code and looked
// up with bounds: a code outside a table reads as "no family", "no image version", not a PIC32.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "common/names/NameTable.h"

namespace korvane {

// Codes 0-38; the names are BoardNames, the image names BoardImageNames (common/names/PanelNames.h).
enum FirmwareDevice : std::int32_t {
    enFwBootMode = 0,
    enFwMonitor = 1,
    enFwChannel = 2,
    enFwReverb = 3,
    enFwMeters = 4,
    enFwMonboard1 = 5,
    enFwMonboard2 = 6,
    enFwMonboard3 = 7,
    enFwMonboard4 = 8,
    enFwChannelBackplane = 9,
    enFwMasterFaders = 10,
    enFwRevAuxBackplane = 11,
    enFwKeyPad = 12,
    enFwEQ = 13,
    enFwDynamics = 14,
    enFwBackplane32 = 15,
    enFwChannelFaders = 16,
    enFwMonitor32 = 17,
    enFwMasterFaders32 = 18,
    enFwKeypad32 = 19,
    enFwEQ32 = 20,
    enFwDynamics32 = 21,
    enFwRevAuxBackplane32 = 22,
    enFwExtMon16 = 23,
    enFwAesFireWire = 24,
    enFwAesFireWireFpga = 25,
    enFwEq4Band = 26,
    enFwMadiMezzanine = 27,
    enFwMadiMezzanineFpga = 28,
    enFwMetersFpga = 29,
    enFwJogBoard = 30,
    enFwJogBoardFpga = 31,
    enFwChannelMezzanine = 32,
    enFwSimpleChannel = 33,
    enFwChannel32MZ1EFE144 = 34,
    enFwChannelMezz32MZ1EFE144 = 35,
    enFwReverb32MZ1EFE144 = 36,
    enFwChannelMezz32MZ2EFG064 = 37,
    enFwMeters47Q10 = 38,
};

inline constexpr int kFirmwareDeviceCount = 39;

// The generic device a board's code belongs to: a request for device 2 is answered by any
// channel board (2, 33, 34). -1 for the boot mode.
inline constexpr std::array<std::int8_t, kFirmwareDeviceCount> DeviceFamily = {
    -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 9,  16, 17, 10, 12,
    13, 14, 11, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 2,  2,  32, 3,  32, 4};

// The firmware version this software's image of each device carries.
inline constexpr std::array<std::uint8_t, kFirmwareDeviceCount> CurrentFirmwareVersions = {
    0,  40, 55, 29, 13, 7, 9, 13, 4, 23, 7, 15, 5, 2, 6, 27, 18, 1, 20, 6,
    3,  7,  16, 2,  17, 7, 2, 9,  3, 5,  3, 3,  7, 1, 1, 1,  1,  1, 2};

// The boards with a PIC32 controller (downloaded by UpdateFirmware32).
inline constexpr std::array<std::int32_t, 22> Pic32Devices = {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                                              28, 29, 30, 31, 32, 33, 34, 35, 36, 37};
// The newer meter boards with another PIC (their own image, downloaded like a PIC).
inline constexpr std::array<std::int32_t, 1> AltPicDevices = {38};

// By the part index of a PIC32 board.
inline constexpr auto Pic32PartNames = MakeNameTable(
    "Original", "PIC32MZ2048EFG144", "PIC32MZ1024EFK144", "PIC32MZ1024EFG144", "PIC32MZ1024EFE144",
    "PIC32MZ1024EFM144", "PIC32MZ2048EFG100", "PIC32MZ1024EFH100", "PIC32MZ1024EFK100", "PIC32MZ2048EFG064",
    "PIC32MZ1024EFK064", "PIC32MZ1024EFF064", "PIC32MZ2048EFH100");
static_assert(Pic32PartNames.size() == 13);

// Result codes of every firmware operation: the index of PanelUpdateResultTexts.
enum PanelUpdateResult : int {
    enUpdateFailed = 0,
    enUpdateSuccessful = 1,
    enUpdateBootModeError = 2,
    enUpdateNoResponse = 3,
    enUpdateBackplaneResetFailed = 4,
    enUpdatePanelNotFound = 5,
    enUpdatePending = 6,
    enUpdateMetersCannotUpdate = 7,
    enUpdateFileMissing = 8,
    enUpdateUpToDate = 9,
};

// Boot-loader commands: bytes 4 and 5 of a download-start message (0x04).
struct BootLoaderCommand {
    std::uint8_t byte1;
    std::uint8_t byte2;
};
inline constexpr BootLoaderCommand enBL_ReadID{0x55, 0x00};     // identity, status, version (0x6A)
inline constexpr BootLoaderCommand enBL_OpCode{0xAA, 0x00};     // leave the application for the boot loader
inline constexpr BootLoaderCommand enBL_ErasePIC{0xAA, 0x58};   // erase the program memory (0x6A, 0x59)
inline constexpr BootLoaderCommand enBL_ReadAgain{0x5B, 0x5B};  // the muxer only reads the next reply
inline constexpr BootLoaderCommand enBL_DownloadStart{0x00, 0x00};  // a converter download (0x6A)

// Status byte 2 (byte 5 of a reply).
inline constexpr std::uint8_t kStatusBootLoader = 0x56;   // "V": the boot loader runs
inline constexpr std::uint8_t kStatusApplication = 0x57;  // "W": the application runs
inline constexpr std::uint8_t kStatusErased = 0x59;       // "Y": the program memory is erased

// Reply tags (byte 1 of a reply).
inline constexpr std::uint8_t cc_download_start = 0x6A;
inline constexpr std::uint8_t cc_block_ack = 0x6B;
inline constexpr std::uint8_t cc_block_checksum_error = 0x6D;

constexpr bool InTable(std::int32_t device) { return device >= 0 && device < kFirmwareDeviceCount; }

constexpr std::int32_t FamilyOf(std::int32_t device) {
    return InTable(device) ? DeviceFamily[static_cast<std::size_t>(device)] : -1;
}

// The version of this software's image of the device; 0 outside the table.
constexpr std::int32_t CurrentVersionOf(std::int32_t device) {
    return InTable(device) ? CurrentFirmwareVersions[static_cast<std::size_t>(device)] : 0;
}

constexpr bool IsPic32Device(std::int32_t device) {
    return std::find(Pic32Devices.begin(), Pic32Devices.end(), device) != Pic32Devices.end();
}

constexpr bool IsAltPicDevice(std::int32_t device) {
    return std::find(AltPicDevices.begin(), AltPicDevices.end(), device) != AltPicDevices.end();
}

// The mezzanine boards of a channel card.
constexpr bool IsMezzanineDevice(std::int32_t device) { return device == 32 || device == 35 || device == 37; }

// The part index (Pic32PartNames) of an answering board: a channel request (2 or 34) answered by
// device 34 is part 4; a mezzanine request (32, 35, 37) answered by 35 is part 4, by 37 part 9;
// 0 otherwise.
constexpr int PartIndexOf(std::int32_t requested, std::int32_t reported) {
    if (requested == 2 || requested == 34) return reported == 34 ? 4 : 0;
    if (IsMezzanineDevice(requested)) return reported == 35 ? 4 : reported == 37 ? 9 : 0;
    return 0;
}

}  // namespace korvane
