#pragma once
// The console's 15 serial links: which panels each serves is fixed by the wiring, so each has a
// name, a default COM port and a rate. Links 0 to 13 hang on the multi-port serial card, whose
// driver switches the line direction and whose CTS tells that a panel has data; link 14 (the
// converter link) is a USB adaptor without either.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/names/RegistryNames.h"

namespace korvane {

struct SerialLinkInfo {
    std::string_view name;  // 13 characters, padded with blanks
    int defaultCom;         // link 14 takes its COM number from the settings
    std::uint32_t baudRate;
    bool onSerialCard;  // vendor control and CTS-ready; the COM offset applies
};

inline constexpr int kSerialLinkCount = 15;
inline constexpr int enCOMFW = 14;

inline constexpr std::array<SerialLinkInfo, kSerialLinkCount> kSerialLinks{{
    {"Ch Left / Mtr", 11, 115200, true},
    {"Ch Right     ", 12, 115200, true},
    {"Mt/KP/8MpRvMf", 13, 115200, true},
    {"RevAuxSPI32  ", 14, 921600, true},
    {"Channel 1-8  ", 15, 921600, true},
    {"Channel 9-16 ", 16, 921600, true},
    {"Channel 17-24", 17, 921600, true},
    {"Channel 25-32", 18, 921600, true},
    {"Jog32        ", 3, 921600, true},
    {"MasterFads32 ", 4, 921600, true},
    {"Channel 33-40", 5, 921600, true},
    {"Channel 41-48", 6, 921600, true},
    {"Channel 49-56", 7, 921600, true},
    {"Channel 57-64", 8, 921600, true},
    {"FireWire     ", 1, 19200, false},
}};

// The table's name, or "SLink:<n>" for a number outside it.
inline std::string SerialLinkName(int link) {
    if (link >= 0 && link < kSerialLinkCount) return std::string(kSerialLinks[static_cast<std::size_t>(link)].name);
    return "SLink:" + std::to_string(link);
}

// Settings of the panel link, under HKCU "Software\ZETVELK\Korvane" unless said.
inline constexpr std::string_view ComPortTimeoutValueName = "ComPortTimeout";
inline constexpr int ComPortTimeoutDefault = 200;
// NewComPort1ValueName and ComPortOffsetValueName: common/names/RegistryNames.h.
inline constexpr std::string_view Fw115200ValueName = "FW_115200";
inline constexpr std::uint32_t Fw115200On = 170;
inline constexpr std::string_view RtsDelayValueName = "RTSDelay";
inline constexpr std::string_view PretendDeskValueName = "PretendDesk";
inline constexpr std::string_view IpMasterValueName = "IPMaster";
// FwProductionTestingValueName: common/names/RegistryNames.h.

}  // namespace korvane
