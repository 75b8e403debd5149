#pragma once
// The engine's numbers by name: the change kinds of the MDAC change sets (what a mark asks the
// panel refresh to send again) and the command numbers of the generic (0x0D) and monitor (0x0E)
// panel commands the engine sends.

namespace korvane {

// The 43 change kinds (CMdacData), by what the refresh sends for a marked strip.
namespace ChangeKind {
inline constexpr int FaderPositions = 0;
inline constexpr int MuteStates = 1;
inline constexpr int VpotRings = 2;
// The MDAC (fader) data of a strip's first and second section; bank 9 carries the mix fader.
inline constexpr int MdacSection0 = 3;
inline constexpr int MdacSection1 = 4;
inline constexpr int Meters = 5;
inline constexpr int StripNames = 6;
inline constexpr int Routing = 7;
inline constexpr int RoutingLevels = 8;
inline constexpr int MasterFunctions = 9;
inline constexpr int Eq = 10;
inline constexpr int Eq4 = 11;
inline constexpr int Dynamics = 12;
inline constexpr int GangLamps = 13;
inline constexpr int RoutingCheck = 14;
inline constexpr int OptionsCheck = 15;
inline constexpr int SoloStates = 16;
// The lamps of a strip's path values: the first section's (button 1) and the second's (button 7).
inline constexpr int PathValues0 = 17;
inline constexpr int PathValues1 = 21;
// The select states on the Channel/BP panels (button 3) and on the Faders panels (button 5).
inline constexpr int ChannelSelectStates = 18;
inline constexpr int FaderSelectStates = 19;
inline constexpr int Flag40 = 20;
// Marked by none and never refreshed.
inline constexpr int Unrefreshed = 22;
// The mix-switch lamps, each named by the button of its button-state message; the four-way
// selector (button 9) shows its position, the DAW mode lamp (button 20) the strip's DAW mode.
inline constexpr int FourWaySelector = 23;
inline constexpr int MixSwitch10 = 24;
inline constexpr int MixSwitch11 = 25;
inline constexpr int MixSwitch12 = 26;
inline constexpr int MixSwitch13 = 27;
inline constexpr int MixSwitch14 = 28;
inline constexpr int MixSwitch15 = 29;
inline constexpr int MixSwitch16 = 30;
inline constexpr int MixSwitch17 = 31;
inline constexpr int MixSwitch18 = 32;
inline constexpr int DawModeLamps = 33;
// The Rev/Aux panel's mix-switch lamps (bank 8 only).
inline constexpr int RevAuxSwitch21 = 34;
inline constexpr int RevAuxSwitch22 = 35;
inline constexpr int RevAuxSwitch23 = 36;
inline constexpr int RevAuxSwitch24 = 37;
inline constexpr int RevAuxSwitch25 = 38;
inline constexpr int RevAuxSwitch28 = 39;
// The DAW console's lamps on the Faders panels.
inline constexpr int DawLamps = 40;
inline constexpr int DawSelectLamps = 41;
inline constexpr int DawChannelLamps = 42;
inline constexpr int Count = 43;

// The MDAC kind of a fader section (0 or 1).
constexpr int MdacOf(int section) { return MdacSection0 + section; }
}  // namespace ChangeKind

// Generic panel commands (0x0D): the command byte, by what it carries. A number's meaning is
// the panel type's it is sent to.
namespace PanelCommand {
inline constexpr int RevAuxBuffer = 0;
inline constexpr int RevAuxQuery = 1;
inline constexpr int Selectors = 2;
inline constexpr int RevAuxOverride = 4;
inline constexpr int FirmwareQuery = 7;
inline constexpr int BankOptions = 10;
inline constexpr int RecallSelect = 12;
inline constexpr int DeskMode = 13;
inline constexpr int ChannelPanelValue = 15;
inline constexpr int GangLamps = 17;
inline constexpr int DynamicsModes = 19;
inline constexpr int FilingLamp = 20;
inline constexpr int AutomationLock = 21;
inline constexpr int EqState = 22;
inline constexpr int DynamicsState = 23;
inline constexpr int Talkback = 24;
inline constexpr int MixFader = 25;
inline constexpr int VpotRings = 27;
inline constexpr int RoutingRequest = 28;
inline constexpr int LockCrm = 31;
inline constexpr int Meters = 32;
inline constexpr int DLine = 33;
inline constexpr int DawPanelMode = 34;
inline constexpr int TalkbackEnable = 35;
// The selected-bank lamp (the select lamp of a strip of the bank).
inline constexpr int SelectedBank = 36;
inline constexpr int FirstOrd = 37;
inline constexpr int SecondOrd = 38;
inline constexpr int FncControl = 39;
inline constexpr int PreampSelect = 40;
inline constexpr int PreampRack = 41;
inline constexpr int Fader = 42;
inline constexpr int MasterFaderState = 43;
inline constexpr int DynamicsReset = 44;
// The AES/FireWire panels' commands DeskScreen passes on (45 to every such panel, 46 and 47 to one).
inline constexpr int AesCommand45 = 45;
inline constexpr int AesCommand46 = 46;
inline constexpr int AesCommand47 = 47;
inline constexpr int DawConsole = 48;
inline constexpr int ExternalTalkback = 50;
inline constexpr int EightTrackGroups = 51;
inline constexpr int EightTrackLevels = 52;
inline constexpr int DawBankReset = 53;
inline constexpr int FaderTouch = 54;
inline constexpr int DirectFader = 56;
inline constexpr int OptionsRequest = 57;
inline constexpr int PluginMap = 58;
inline constexpr int PluginStrip = 59;
inline constexpr int FadersToMinimum = 62;
inline constexpr int FadersToMaximum = 63;
}  // namespace PanelCommand

// Monitor panel commands (0x0E): the command byte.
namespace MonitorCommand {
inline constexpr int Flags = 0;
inline constexpr int Levels = 1;
inline constexpr int Switches = 2;
inline constexpr int Routing = 5;
inline constexpr int MonitorBuffer1 = 6;
inline constexpr int SelectionStep = 9;
inline constexpr int TwoTrackLevels = 13;
inline constexpr int TwoTrackSwitches = 14;
inline constexpr int MonitorBuffer2 = 16;
}  // namespace MonitorCommand

}  // namespace korvane
