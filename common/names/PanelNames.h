#pragma once
// Names of the console's panels, panel groups and boards, the firmware image names and the texts
// that report a firmware update. Row i belongs to code i; a code outside a table reads as the
// empty text (NameTable).

#include <array>
#include <string_view>

#include "common/names/FolderNames.h"
#include "common/names/NameTable.h"

namespace korvane {

// By the panel type code, byte 3 of every console message.
inline constexpr auto PanelTypeNames = MakeNameTable(
    "Faders", "Channel/BP", "EQ", "Dynamics", "Meters", "Obsolete", "Rev/Aux", "Monitor", "Keyboard",
    "Monitor Board", "Test Jig", "AES/Firewire Panel", "ExtMon16 Panel", "EQ 4 Band", "Jog Board");
static_assert(PanelTypeNames.size() == 15);

// By the panel ID, byte 2 of every console message: the eight channel panels of eight strips,
// then the master, monitor, keyboard and test jig.
inline constexpr auto ChannelRangeNames = MakeNameTable("1-8", "9-16", "17-24", "25-32", "33-40", "41-48", "49-56",
                                                        "57-64", "Master", "Monitor", "Keys", "TestJig");
static_assert(ChannelRangeNames.size() == 12);

// By the firmware device code a board reports: the name shown to the operator and in traces.
inline constexpr auto BoardNames = MakeNameTable(
    "BOOTMODE", "Monitor", "Channel", "Reverb", "Meters", "Monboard 1", "Monboard 2", "Monboard 3", "Monboard 4",
    "Channel Backplane", "Master Faders", "Rev/Aux Backplane", "KeyPad", "EQ", "Dynamics", "Backplane 32",
    "Channel Faders", "Monitor 32", "Master Faders 32", "Keypad 32", "EQ 32", "Dynamics 32", "Rev/Aux Backplane 32",
    "Ext Mon16", "AES/FireWire", "AES/FireWire FPGA", "EQ (4 Band)", "MADI Mezzanine", "MADI Mezzanine FPGA",
    "Meters FPGA", "Jog Board", "Jog Board FPGA", "Channel Mezzanine", "Simple Channel", "Channel (32MZ1EFE144)",
    "Channel Mezz (32MZ1EFE144)", "Reverb (32MZ1EFE144)", "Channel Mezz (32MZ2EFG064)", "Meters (47Q10)");
static_assert(BoardNames.size() == 39);

// By the same device code: the base name of the board's image file in FirmwareFolder. Empty for
// the boot mode (0) and for the meter devices (4, 29, 38), whose images are named below.
inline constexpr auto BoardImageNames = MakeNameTable(
    "", "MonitorPanel", "Channel", "Reverb", "", "MonBoard1", "MonBoard2", "MonBoard3", "MonBoard4", "BackPlane",
    "MFAD_Faders", "MFAD_Comms", "MFAD_KeyPad", "EQ", "Dynamics", "BackPlane32", "ChannelFaders32", "MonitorPanel32",
    "MFAD_Faders32", "MFAD_KeyPad32", "EQ32", "Dynamics32", "MFAD_Comms32", "MonExt16IPOption32", "AESFireWire",
    "AESFireWire_FPGA", "EQ32_4Band", "MADI_Mezzanine", "MADI_Mezzanine_FPGA", "", "JogBoard32", "JogBoard32_FPGA",
    "ChannelMezzanine32", "SimpleChannel32", "Ch32_PIC32MZ1024EFE144", "ChMezz32_PIC32MZ1024EFE144",
    "Rev32_PIC32MZ1024EFE144", "ChMezz32_A493_PIC32MZ2048EFG064", "");
static_assert(BoardImageNames.size() == BoardNames.size());

// The meter boards' images, older generation and newer, chosen by panel ID (8 the master).
inline constexpr std::string_view MasterMeterImageName = "Master Meter 4620";
inline constexpr std::string_view ChannelMetersImageName = "Channel Meters 4620";
inline constexpr std::string_view MasterMetersQ10ImageName = "Master_Meters_PIC18F47Q10";
inline constexpr std::string_view ChannelMetersQ10ImageName = "Channel_Meters_PIC18F47Q10";

inline constexpr std::string_view HexFileExtension = ".hex";  // microcontroller images, Intel HEX
inline constexpr std::string_view BinFileExtension = ".bin";  // converter and jog-board images
inline constexpr std::string_view BitFileExtension = ".bit";  // FPGA bitstreams

inline constexpr std::string_view FirmwareFolder = "C:\\Korvane\\Hex Files\\";
static_assert(FirmwareFolder.starts_with(ProgramFolder) && FirmwareFolder.ends_with(PathSeparator) &&
              FirmwareFolder.substr(ProgramFolder.size()) == "Hex Files\\");

// By the result code of one firmware operation. Each text starts and ends with a blank.
inline constexpr auto PanelUpdateResultTexts = MakeNameTable(
    " Update FAILED! ", " Update Successful! ", " Update FAILED! Program/Boot Mode Error on panel(s)! ",
    " No Response from panel(s)! ", " BackPlane Reset Failed! Please re-power console. ", " Panel Not Found! ",
    " Panel update did not finish - still pending... ", " This version of meters cannot be updated! ",
    " Update firmware file missing! ", " Up To Date! ");
static_assert(PanelUpdateResultTexts.size() == 10);

// Defined with the tables; nothing in the suite reads them.
inline constexpr std::string_view DawSyncPanelName = "DAWSync Panel";
inline constexpr std::string_view ZspMzPanelName = "ZSP MZ";

}  // namespace korvane
