#pragma once
// The enumerators' own names of a few console enumerations, for traces, the event log and
// DeskEngine's diagnostic lists: row i names the value i; a value outside a table reads as the
// empty text (NameTable).

#include "common/names/NameTable.h"

namespace korvane {

// The light states of a button-state message's data bytes (0..12), then the channel audio and
// input states (13..20).
inline constexpr auto LedStateNames = MakeNameTable(
    "enLedOff", "enLedOn", "enLedFlash", "enLedFlashFast", "enLedRed", "enLedRedFlash", "enLedRedFlashFast",
    "enLedRedDim", "enLedRedDimFlash", "enLedRedDimFlashFast", "enLedYellow", "enLedYellowFlash",
    "enLedYellowFlashFast", "enAudioOff", "enAudioOn", "enIPMic", "enIPLine", "enIPDaw", "enIPDLine",
    "enAudioOnlyOff", "enAudioOnlyOn");
static_assert(LedStateNames.size() == 21);

// The analogue controls of a channel strip.
inline constexpr auto ChannelControlNames = MakeNameTable(
    "enChan_IPTrim", "enChan_ChPan", "enChan_AUX56Pan", "enChan_AUX56Level", "enChan_AUX4Level", "enChan_AUX3Level",
    "enChan_AUX2Level", "enChan_AUX1Level", "enChan_DirOP", "enChan_MonLevel", "enChan_MonPan", "enChan_ChFader");
static_assert(ChannelControlNames.size() == 12);

// The monitor section's two cue mixes and the talkback trim.
inline constexpr auto CueMixControlNames = MakeNameTable(
    "enMon_CUE_MIX_1_EXT_1_4", "enMon_CUE_MIX_1_UTIL", "enMon_CUE_MIX_1_AUX_1_6", "enMon_CUE_MIX_1_TILT_EQ",
    "enMon_CUE_MIX_1_BAL", "enMon_CUE_MIX_1_LEVEL", "enMon_CUE_MIX_2_EXT_1_4", "enMon_CUE_MIX_2_UTIL",
    "enMon_CUE_MIX_2_AUX_1_6", "enMon_CUE_MIX_2_TILT_EQ", "enMon_CUE_MIX_2_BAL", "enMon_CUE_MIX_2_LEVEL",
    "enMon_TB_TRIM_POT");
static_assert(CueMixControlNames.size() == 13);

// The reverb and aux-return panel.
inline constexpr auto ReverbControlNames = MakeNameTable(
    "enRev_ToCueLevel", "enRev_Width", "enRev_PanBal", "enRev_AuxOddMST", "enRev_AuxEvenMST", "enRev_Aux56OddPan",
    "enRev_Aux56EvenPan", "enRev_Aux56OddLevel", "enRev_Aux56EvenLevel", "enRev_Aux12OddLevel",
    "enRev_Aux12EvenLevel", "enRev_8TOddPan", "enRev_8TEvenPan", "enRev_8TOddFader", "enRev_8TEvenFader");
static_assert(ReverbControlNames.size() == 15);

// The mode of the engine's snapshot and recall store.
inline constexpr auto SnapshotStateNames =
    MakeNameTable("enSSIdle", "enSSSave", "enSSLoad", "enSSSaving", "enSSRecallMode");
static_assert(SnapshotStateNames.size() == 5);

}  // namespace korvane
