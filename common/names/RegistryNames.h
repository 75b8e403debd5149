#pragma once
// The registry key paths and value names that several programs share. One program writes a
// setting and others read it, so each name (and, where readers must agree, its default) is
// defined once here. The hive is the registry object's choice, not the constant's. Key paths
// carry no leading backslash; the two screen-location keys end with one, as the window name is
// appended to them.

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

// --- key paths ------------------------------------------------------------------------------

inline constexpr std::string_view SuiteRegistryKey = "Software\\ZETVELK\\Korvane";
inline constexpr std::string_view PluginRegistryKey = "Software\\ZETVELK\\Korvane\\Plugin";
inline constexpr std::string_view ConsoleConfigKey = "Software\\Zet Velk Bravik\\Main";
inline constexpr std::string_view StandardDisplayLocationKey =
    "SOFTWARE\\ZETVELK\\Zet Velk Bravik\\Screen location\\Standard Display\\";
inline constexpr std::string_view LargeDisplayLocationKey =
    "SOFTWARE\\ZETVELK\\Zet Velk Bravik\\Screen location\\Large Display\\";
// HKCU: a non-zero "NoDelay" (default 1) makes the TCP links send small writes at once.
inline constexpr std::string_view TcpIpSettingsKey = "Software\\ZETVELK\\Zet Velk Bravik\\TCPIP";
inline constexpr std::string_view NoDelayValueName = "NoDelay";
inline constexpr std::string_view ServerConfigurationKey = "SOFTWARE\\ZETVELK\\ZULSERVER\\Configuration";
inline constexpr std::string_view PreDubZonesKey = "SOFTWARE\\Zet Velk\\PreDub ZonesB3";
inline constexpr std::string_view ServerPrefsKey = "Software\\ZetSettings\\ZULServer";
inline constexpr std::string_view ServerPreferenceAreaKey = "Software\\ZetSettings\\ZULServer\\PrefereceArea";
inline constexpr std::string_view McsKey = "Software\\ZETVELK\\Zet Velk Bravik\\MCS";
inline constexpr std::string_view DeskDefaultValuesKey = "SOFTWARE\\Zet Velk\\Desk Default Values";
inline constexpr std::string_view IoManagerKey = "SOFTWARE\\Zet Velk\\IO Manager";
inline constexpr std::string_view MeterDesignerKey = "SOFTWARE\\Zet Velk\\Meter Designer";
inline constexpr std::string_view SnapShotsKey = "SOFTWARE\\Zet Velk\\SnapShots";
// The computer that serves the suite's TCP links.
inline constexpr std::string_view EchoServerKey = "SOFTWARE\\Zet Velk\\TCP IP";

// --- screen location (window name appended to the key) ----------------------------------------

inline constexpr std::string_view ScreenLocationTopValueName = "Top";
inline constexpr std::string_view ScreenLocationLeftValueName = "Left";
inline constexpr std::string_view ScreenLocationMonitorValueName = "Monitor";
inline constexpr std::string_view ScreenLocationBottomValueName = "Bottom";
inline constexpr std::string_view ScreenLocationRightValueName = "Right";

// --- pre-dub zones (PreDubZonesKey) --------------------------------------------------------------

inline constexpr int PreDubZoneCount = 3;
inline constexpr std::array<std::string_view, PreDubZoneCount> PreDubZoneEnabledValueNames{
    "PreDub Zone 1 enabled", "PreDub Zone 2 enabled", "PreDub Zone 3 enabled"};
inline constexpr std::string_view PreDubZoneWidthValueName = "PreDub Zone Width";
inline constexpr int PreDubZoneWidthDefault = 8;
inline constexpr int PreDubZoneWidthMax = 8;

// The width of zone 0..2 is stored under the base name, a blank and the zone's number 1..3.
inline std::string PreDubZoneWidthValueNameFor(int zone) {
    if (zone < 0 || zone >= PreDubZoneCount) throw std::out_of_range("pre-dub zone " + std::to_string(zone));
    return std::string(PreDubZoneWidthValueName) + " " + std::to_string(zone + 1);
}

// --- values shared between programs (SuiteRegistryKey unless said) ---------------------------

// HKLM, number: which DAW bridge runs.
inline constexpr std::string_view DawTypeValueName = "DAWType";
inline constexpr int DawTypeDefault = 0;
// The bridge each value selects: DawBridgeProcess (ProcessNames.h).

// HKLM, numbers: the network MIDI channel and bank of each of the six DAW bridge ports. Port 1
// carries no number in its names; ports 2 to 6 do.
inline constexpr int HuiMidiPortCount = 6;
inline constexpr std::string_view HuiMidiChanValueName = "HuiMidiChan";
inline constexpr std::string_view HuiMidiBucketValueName = "HuiMidiBucket";
inline constexpr int HuiMidiChanDefault = -1;
inline constexpr std::string_view HuiMidiChanMtcValueName = "HuiMidiChanMTC";
inline constexpr std::string_view HuiMidiChanQ290ValueName = "HuiMidiChanQ290";

// A port's bank of eight console channels when its "HuiMidiBucket" value is missing: bank 8 for
// the first port, none (-1) for the others. DeskEngine and the DAW bridges both read with it.
constexpr int HuiMidiBucketDefault(int port) { return port == 0 ? 8 : -1; }

inline std::string HuiMidiPortValueName(std::string_view base, int port) {
    if (port < 1 || port > HuiMidiPortCount) throw std::out_of_range("DAW bridge port " + std::to_string(port));
    return port == 1 ? std::string(base) : std::string(base) + std::to_string(port);
}
inline std::string HuiMidiChanValueNameFor(int port) { return HuiMidiPortValueName(HuiMidiChanValueName, port); }
inline std::string HuiMidiBucketValueNameFor(int port) {
    return HuiMidiPortValueName(HuiMidiBucketValueName, port);
}

// HKCU, number (low byte): the operator's console type setting.
inline constexpr std::string_view ConsoleTypeSettingsValueName = "ConsoleType_Settings";
inline constexpr int ConsoleTypeSettingsDefault = 0;

// HKCU, number: the first console fader of the DAW fader range, always the first of a block of
// eight; a fader number typed outside 1..56 gives the default.
inline constexpr std::string_view FirstDawFaderValueName = "KorvaneBlack_FirstDAWFader";
inline constexpr int FirstDawFaderDefault = 9;
constexpr int FirstDawFaderOfBlock(int typedFader) {
    if (typedFader < 1 || typedFader > 56) return FirstDawFaderDefault;
    return (typedFader - 1) / 8 * 8 + 1;
}

// HKLM (or another computer's), number.
inline constexpr std::string_view JogBoardPresentValueName = "JogBoardPresent";
// HKLM, number: 0 when the console's computer board runs the embedded system.
inline constexpr std::string_view NewComputerValueName = "NewComputer";
// HKLM, text: where the embedded console host is reached ("NewComputer" 0); default
// EmbeddedHostDefaultAddress (IoNames.h).
inline constexpr std::string_view EmbeddedHostAddressValueName = "EmbeddedHostAddress";
// HKCU, numbers: serial ports of USB adapters.
inline constexpr std::string_view MicQ290UsbComPortValueName = "MicQ290USBCOMPort";
inline constexpr std::string_view FireWireUsbComPortValueName = "FireWireUSBCOMPort";
// HKLM, numbers (low byte used): the 1-based console channel at which converter card 0..3 starts,
// and where its slave card starts; 0 or missing means the card is not placed. DeskScreen's board
// mapping writes them; the panel map, the firmware window and DeskScreen's reports read them.
inline std::string CardStartChannelValueName(int card) {
    return "Start Channel for CardId " + std::string(card >= 0 && card < 10 ? "0" : "") + std::to_string(card);
}
inline std::string SlaveCardStartChannelValueName(int card) {
    return "Start Channel for Slave CardId " + std::string(card >= 0 && card < 10 ? "0" : "") + std::to_string(card);
}
// HKLM, number: 1 while the console is in production testing of its converter cards. DeskScreen's
// converter configurator and DeskEngine's front panel write it; the firmware scan and the muxer
// read it.
inline constexpr std::string_view FwProductionTestingValueName = "FWProductionTesting";
// HKCU, numbers: the offset added to the COM numbers of the panel links (and the serial
// timecode reader's) when positive, and whether that offset has been reset once (0 = it has).
inline constexpr std::string_view ComPortOffsetValueName = "ComPort";
inline constexpr std::string_view NewComPort1ValueName = "NewComPort1";
// HKCU under PluginRegistryKey: flag and text.
inline constexpr std::string_view PluginEnabledValueName = "PluginEnabled";
inline constexpr std::string_view DawIpValueName = "DAWIP";

// HKCU, number (low byte): automatic talkback. Each click turns 1 into 0 and anything else
// (a stored 2 included) into 1.
inline constexpr std::string_view AutoTalkbackValueName = "AutoTB_Settings";
constexpr int NextAutoTalkbackSetting(int stored) { return stored == 1 ? 0 : 1; }

// HKLM (or another computer's) under EchoServerKey, text.
inline constexpr std::string_view EchoServerValueName = "Echo Server";
inline constexpr std::string_view EchoServerDefault = "localhost";

// HKCU, number: ask to update the "As Was" snapshot when the software ends.
inline constexpr std::string_view AsWasSnapshotValueName = "AsWasSnapshot";
inline constexpr int AsWasSnapshotDefault = 1;

// HKCU, text: the full path of the store mirrored to the custom store copy; the last store loaded.
inline constexpr std::string_view CustomStoreValueName = "Custom Store";
inline constexpr std::string_view LastStoreValueName = "Last Store";

// --- names in the console's boot tree, read by MixEngine's console boot and file server --------

inline constexpr std::string_view BootConfigurationName = "Configuration";
inline constexpr std::string_view BootCurrentMsuName = "Current msu";
inline constexpr std::string_view BootMrdFadersName = "MRD FADERS";
inline constexpr std::string_view BootEngineeringName = "Engineering";
inline constexpr std::string_view BootSystemSoftwareName = "System software";
inline constexpr std::string_view BootReportsDumpName = "Reports dump";

}  // namespace korvane
