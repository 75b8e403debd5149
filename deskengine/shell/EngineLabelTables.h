#pragma once
// DeskEngine's own fixed texts: the front panel's selection-button captions, the keypad test
// dialog's two caption sets, the automation-rate names and the names its log lines and dialogs
// give snapshot part types, processing-order slots and channel-board processors. Each is
// indexed by a small code that may come from the console; a code beyond a table reads as the
// empty text and find() tells it apart (NameTable).

#include "common/names/NameTable.h"

namespace korvane {

// Controls 1038 to 1049 of the front panel, in control order.
inline constexpr auto SelectButtonCaptions =
    MakeNameTable("1", "2", "3", "4", "5", "6", "7", "8", "Ch", "Mn", "L", "R");
static_assert(SelectButtonCaptions.size() == 12);

// The keypad test dialog's 25 keys, five rows of five: index = row * 5 + column.
inline constexpr auto KeypadCaptions = MakeNameTable(
    "<", "\\/", "^", ">", "Tab",         //
    "Ctrl", "7", "8", "9", "*",          //
    "Alt", "4", "5", "6", "=",           //
    "#", "1", "2", "3", "Return",        //
    "Txt", "Shift", "0", ".", "Enter");
static_assert(KeypadCaptions.size() == 25);

// The same keys while the text indicator is on.
inline constexpr auto KeypadTextCaptions = MakeNameTable(
    "<", "\\/", "^", ">", "Tab",             //
    "EXT", "7", "abc", "def", "/",           //
    "TFT", "ghi", "jkl", "mno", "DEL",       //
    "DAW", "pqrs", "tuv", "wxyz", "Return",  //
    "Txt", "Shift", "Space", ".", "Enter");
static_assert(KeypadTextCaptions.size() == 25);

// Automation-rate values 0 to 4.
inline constexpr auto AutomationRateNames = MakeNameTable("enNoAutomationRate", "enAutomationRate",
                                                          "enMixAutomationRate", "enAutomationRecallRate",
                                                          "enRecallRate");
static_assert(AutomationRateNames.size() == 5);

// Snapshot transfer part types 0 to 7; each name starts with its code plus one.
inline constexpr auto SnapshotPartNames =
    MakeNameTable("1 enSS_State", "2 enSS_Pots", "3 enSS_Settings", "4 enSS_Levels", "5 enSS_MonPanel_Board_States",
                  "6 enSS_MAX", "7 enSS_SendChanged", "8 enSS_Done");
static_assert(SnapshotPartNames.size() == 8);

// Slot codes of a channel's processing order; slot 0 shows as "0", not as an empty slot.
inline constexpr auto ProcessOrderSlotNames = MakeNameTable("0", "DYN", "EQ", "INS1", "INS2");
static_assert(ProcessOrderSlotNames.size() == 5);

// The processor a channel board or channel mezzanine board reports.
inline constexpr auto ChannelDeviceNames = MakeNameTable(
    "Original", "PIC32MZ2048EFG144", "PIC32MZ1024EFK144", "PIC32MZ1024EFG144", "PIC32MZ1024EFE144",
    "PIC32MZ1024EFM144", "PIC32MZ2048EFG100", "PIC32MZ1024EFH100", "PIC32MZ1024EFK100", "PIC32MZ2048EFG064",
    "PIC32MZ1024EFK064", "PIC32MZ1024EFF064", "PIC32MZ2048EFH100");
static_assert(ChannelDeviceNames.size() == 13);

}  // namespace korvane
