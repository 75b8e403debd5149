#pragma once
// What the simulated boot loaders know of the console's boards, by the device code a board
// reports (0-38): the family a request may name it by, whether a PIC32 runs it, how its boot
// loader takes an image, the version this software's image of it carries, and the PIC32 parts.
// Kept apart from the engine's own tables, so that each checks the other.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::testkit {

inline constexpr int kDeviceCount = 39;

// The code a request may name a board by besides its own; -1 for the boot-mode code 0.
inline constexpr std::array<int, kDeviceCount> kDeviceFamily = {
    -1, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 9,  16, 17, 10, 12,
    13, 14, 11, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 2,  2,  32, 3,  32, 4};

inline constexpr std::array<bool, kDeviceCount> kPic32Device = {
    false, false, false, false, false, false, false, false, false, false, false, false, false,
    false, false, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  true,
    true,  false, true,  true,  true,  true,  true,  true,  true,  true,  true,  true,  false};

// The version the image of this software for each device carries: what a board reports once
// it has restarted after a download of that image.
inline constexpr std::array<std::uint8_t, kDeviceCount> kImageVersion = {
    0, 40, 55, 29, 13, 7, 9, 13, 4, 23, 7, 15, 5, 2, 6, 27, 18, 1, 20, 6,
    3, 7,  16, 2,  17, 7, 2, 9, 3, 5,  3, 3, 7, 1, 1, 1,  1,  1, 2};

inline constexpr std::array<std::string_view, 13> kPic32PartNames = {
    "Original",          "PIC32MZ2048EFG144", "PIC32MZ1024EFK144", "PIC32MZ1024EFG144", "PIC32MZ1024EFE144",
    "PIC32MZ1024EFM144", "PIC32MZ2048EFG100", "PIC32MZ1024EFH100", "PIC32MZ1024EFK100", "PIC32MZ2048EFG064",
    "PIC32MZ1024EFK064", "PIC32MZ1024EFF064", "PIC32MZ2048EFH100"};

// How a board's boot loader takes its image.
enum class BootLayout {
    Pic,    // HEX records with a 24-bit address (an 8-bit PIC)
    Pic32,  // HEX records with a 32-bit address, the count padded to whole words
    Block,  // a binary image in blocks of at most 52 bytes (converter boards and FPGAs)
};

constexpr bool IsBlockDevice(int device) {
    return device == 24 || device == 25 || device == 28 || device == 29 || device == 31;
}

constexpr BootLayout LayoutOf(int device) {
    if (IsBlockDevice(device)) return BootLayout::Block;
    if (device >= 0 && device < kDeviceCount && kPic32Device[static_cast<std::size_t>(device)])
        return BootLayout::Pic32;
    return BootLayout::Pic;
}

constexpr int FamilyOf(int device) {
    return device >= 0 && device < kDeviceCount ? kDeviceFamily[static_cast<std::size_t>(device)] : -1;
}

constexpr std::uint8_t ImageVersionOf(int device) {
    return device >= 0 && device < kDeviceCount ? kImageVersion[static_cast<std::size_t>(device)] : 0;
}

// The part a board of the device carries unless the desk says otherwise: the channel, mezzanine
// and reverb boards named after their part carry it, every other board the part "Original" (0).
constexpr int DefaultPartOf(int device) {
    if (device == 34 || device == 35 || device == 36) return 4;
    if (device == 37) return 9;
    return 0;
}

// The flash a PIC32 part's boot loader writes: from 0x1D000000 up to 1 MB (the 1024 parts) or
// 2 MB (the others). The part "Original" (0) takes whatever it is sent.
inline constexpr std::uint32_t kFlashStart = 0x1D000000;
constexpr std::uint32_t FlashEndOf(int part) {
    const std::string_view name = part >= 0 && part < static_cast<int>(kPic32PartNames.size())
                                      ? kPic32PartNames[static_cast<std::size_t>(part)]
                                      : std::string_view{};
    return name.find("PIC32MZ1024") != std::string_view::npos ? 0x1D100000 : 0x1D200000;
}

// A meter board of the oldest kind, which reports one of these versions and whose boot loader
// cannot be entered.
constexpr bool IsOldMeter(int device, int version) { return device == 4 && (version == 1 || version == 204); }

}  // namespace korvane::testkit
