/*
 * Gathers desk state from the engine's parts and hands it out in the form the MDAC refresh reads.
 * Most queries go straight through to the console input, selection, sections, plug-in link or
 * fader automation, some with a range check or a change of format on the way. The link keeps
 * little itself: the front panel's touch marks, a window title waiting to be taken, and the DAW
 * port bytes and strips. The title has its own mutex because the window's thread takes it; the
 * other methods lock nothing themselves.
 */
#include "deskengine/engine/EngineMdacLink.h"

#include "deskengine/links/PluginLink.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/devices/SocketComms.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/FaderAutomation.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/EngineState.h"
#include "deskengine/engine/SelectionParts.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/base/EngineLog.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

// Nothing is called on the parts here. The console input and the selection events are looked up
// through their owners at each use, by Input() and Events().
CEngineMdacLink::CEngineMdacLink(const EngineState& engine, MixSetupRecord& mixSetup,
                                 const CHuiMidiSettings& huiMidi, CConsoleInputParts& input, CEngineSections& sections,
                                 CSelectionParts& selection, CPluginLink& pluginLink, CEngineAutomation& automation)
    : m_Engine(engine), m_MixSetup(mixSetup), m_HuiMidi(huiMidi), m_Input(input), m_Sections(sections),
      m_Selection(selection), m_PluginLink(pluginLink), m_Automation(automation) {}

std::uint32_t CEngineMdacLink::SerialDelay() const {
    // Bytes 12-15 of the link timing message: read from "SerialDelay" at the start, then
    // whatever the front panel sets (under the engine lock, which the refresh holds too).
    const auto& m = m_Engine.console.linkTimingMessage;
    // The lowest byte comes first: 2C 01 00 00 gives 0x12C, which is 300. Each byte is widened to
    // unsigned before its shift, since a top byte of 0x80 or more would otherwise be shifted into
    // the sign bit of an int.
    const auto delay = static_cast<std::int32_t>(static_cast<std::uint32_t>(m[12]) | static_cast<std::uint32_t>(m[13]) << 8 |
                                                 static_cast<std::uint32_t>(m[14]) << 16 |
                                                 static_cast<std::uint32_t>(m[15]) << 24);
    // A negative delay counts as none: FF FF FF FF reads as -1 and gives 0, where a plain cast
    // would give 4294967295.
    return static_cast<std::uint32_t>(std::max(delay, 0));
}

CConsoleInput& CEngineMdacLink::Input() const { return m_Input.Input(); }
CSelectionEvents& CEngineMdacLink::Events() const { return m_Selection.Events(); }

// Hands out the record itself, writable even through a const link, so a caller's change is seen by
// everyone who reads it afterwards.
MixSetupRecord& CEngineMdacLink::GetMixSetup() const { return m_MixSetup; }

int CEngineMdacLink::ConsoleType() const { return Input().ConsoleType(); }
int CEngineMdacLink::FirstDawFader() const { return Input().FirstDawFader(); }
int CEngineMdacLink::DawType() const { return Input().DawType(); }
bool CEngineMdacLink::DirectFaderMdac() const { return m_Engine.desk.directFaderMdac; }
bool CEngineMdacLink::ShowPluginChannel() const { return m_Engine.desk.showPluginChannel; }
bool CEngineMdacLink::IsPluginChannel(int strip) const {
    return m_PluginLink.IsPluginChannel(strip);
}
int CEngineMdacLink::PluginLookup(int strip) const {
    return m_PluginLink.GetCurrentMap().Lookup(strip);
}

// The registry is read at each call, so a changed setting shows at the next one. The result of
// ReadInt is not looked at; value starts as def, which is what the caller gets if the read leaves
// it alone.
int CEngineMdacLink::ReadUserSetting(std::string_view name, int def) const {
    int value = def;
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

int CEngineMdacLink::ReadMachineSetting(std::string_view name, int def) const {
    int value = def;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, name, value, def);
    return value;
}

bool CEngineMdacLink::IsNewComputer() const { return GetEngineSettings().nNewComputer.load() != 0; }

bool CEngineMdacLink::IsDawFader(int path) const { return Input().IsDawFader(path); }
bool CEngineMdacLink::IsDawChannel(int path) const { return Input().IsDawChannel(path); }
bool CEngineMdacLink::IsPathInDawMode(int path) const { return Input().IsPathInDawMode(path); }

bool CEngineMdacLink::IsFaderTouched(int path, int section) const {
    // Section can only be 0 or 1. Anything out of range reads as untouched and never reaches the
    // input.
    if (path < 0 || path >= CConsoleInput::kPathCount || section < 0 || section > 1) return false;
    return Input().IsFaderTouched(path, section);
}

bool CEngineMdacLink::IsGangedPathSet(int path, int section) const {
    // Unlike the touch query, this passes path and section on unchecked.
    return m_Automation.Faders().IsGangedPathSet(path, section);
}

std::uint8_t CEngineMdacLink::FaderLawBits(int bank) const {
    if (bank < 0 || bank >= CConsoleInput::kSmallFaderLawBanks) return 0;
    return Input().SmallFaderLawBits(bank);
}

bool CEngineMdacLink::MasterFaderLaw() const { return Input().MasterFaderLaw(); }

std::uint16_t CEngineMdacLink::GetMasterFunctionBits() const {
    const auto bytes = Input().MasterFunctionBits().Bytes();
    // Byte 0 is the low half: bytes 34 and 12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

void CEngineMdacLink::ClearMasterFunctionBits(std::uint16_t bits) {
    // Only bits set in the mask are cleared, one call each, and the rest stay as they are: 0x0005
    // clears bits 0 and 2.
    for (int bit = 0; bit < 16; ++bit)
        if ((bits >> bit & 1) != 0) Input().SetMasterFunctionBit(bit, false);
}

int CEngineMdacLink::GetPathSelState(int path, bool faderSel) const {
    return Events().GetPathSelState(path, faderSel);
}

int CEngineMdacLink::IsPathFlag40(int path) const { return Events().IsPathFlag40(path); }

bool CEngineMdacLink::IsPathValueZero(int path, int section, bool eightTrack) const {
    return Events().IsPathValueZero(path, section, eightTrack);
}

// The name is a fixed field of 12 characters, not a C string: a full slot has no terminating zero,
// so a reader must stop at 12. A path without a slot gives twelve zeros.
std::array<char, 12> CEngineMdacLink::GetPathNameSlot(int path) const {
    std::array<char, 12> name{};
    const char* slot = Events().GetPathNameSlot(path);
    if (slot != nullptr) std::copy_n(slot, name.size(), name.begin());
    return name;
}

// Panel entries are returned by value, so the caller holds a snapshot that later changes to the
// section do not touch.
std::array<std::int16_t, 7> CEngineMdacLink::GetEqPanelEntry(int strip) const {
    return m_Sections.Eq().GetPanelEntry(strip);
}

std::array<std::int16_t, 12> CEngineMdacLink::GetEq4Entry(int strip) const {
    return m_Sections.Eq().GetEq4Entry(strip, false);
}

bool CEngineMdacLink::GetEqFlag(int strip) const {
    return m_Sections.Eq().GetFlag(strip) != 0;
}

std::array<std::uint8_t, 10> CEngineMdacLink::GetDynPanelEntry(int strip) const {
    return m_Sections.Dyn().GetPanelEntry(strip);
}

bool CEngineMdacLink::IsDynModeOne(int strip) const {
    return m_Sections.Dyn().IsModeOne(strip);
}

bool CEngineMdacLink::IsDynAnyFlagSet(int strip) const {
    return m_Sections.Dyn().IsAnyFlagSet(strip);
}

std::array<std::uint8_t, 4> CEngineMdacLink::GetPathLevelBytes(int strip) const {
    return m_Sections.Rev().GetPathLevelBytes(strip);
}

int CEngineMdacLink::GetRevLinkedChannel() const { return m_Sections.Rev().GetPosition(); }

// The first argument is ignored: the record depends only on the switch state and on what the
// section itself holds.
std::uint16_t CEngineMdacLink::BuildMdacRecord(int, bool on) const {
    return m_Sections.Rev().BuildMdacRecord(on);
}

void CEngineMdacLink::SetF1(int control, bool on) {
    m_Selection.Modes().SetF1(control, on ? 1 : 0);
}

// These marks are the link's own, set by SetFrontPanelTouch and separate from the touches the
// console input reports. The path limit comes from the table's size, and a place outside it reads
// as untouched.
bool CEngineMdacLink::IsFrontPanelTouch(int path, int section) const {
    if (path < 0 || path >= static_cast<int>(m_FrontPanelTouch.size()) || section < 0 || section > 1) return false;
    return m_FrontPanelTouch[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] != 0;
}

void CEngineMdacLink::SetFrontPanelTouch(int path, int section, bool touched) {
    // A mark outside the table is dropped, matching the query, which reads such a place as
    // untouched.
    if (path < 0 || path >= static_cast<int>(m_FrontPanelTouch.size()) || section < 0 || section > 1) return;
    m_FrontPanelTouch[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)] = touched ? 1 : 0;
}

void CEngineMdacLink::PostFrontPanelUpdate(int code, int value) { PostAssignDlgUpdate(code, value); }


void CEngineMdacLink::ShowWindowTitle(std::string_view title) {
    {
        // The lock covers only the text and its flag and is released before the post, so a window
        // thread that reacts at once does not have to wait for it.
        std::lock_guard lock(m_TitleMutex);
        if (m_bTitlePending && m_PendingTitle == title) return;  // the window has not taken the last one yet
        // A different title replaces one not yet taken, so only the latest is kept. Two posts may
        // then be queued for one text, and the second take finds nothing.
        m_PendingTitle = title;
        m_bTitlePending = true;
    }
    // The window belongs to its own thread: it is told, and takes the text there.
    EngineSettings& settings = GetEngineSettings();
    const platform::WindowHandle window = settings.hMainWindow.load();
    const std::uint32_t message = settings.nAssignDlgUpdate.load();
    // The message carries only the update code; the text stays here until TakeWindowTitle fetches
    // it.
    if (window != 0 && message != 0)
        platform::MessageBus::post(window, message, static_cast<std::uint64_t>(kWindowTitleUpdate), 0);
}

std::string CEngineMdacLink::TakeWindowTitle() {
    std::lock_guard lock(m_TitleMutex);
    // Empty means there is nothing new to show, as when an earlier take already got the latest
    // title.
    if (!m_bTitlePending) return {};
    // Clearing the flag lets the same title be announced again later, because ShowWindowTitle
    // skips a repeat only while it is pending.
    m_bTitlePending = false;
    return m_PendingTitle;
}

// The namespace is spelled out because the bare name would find this member first and call itself
// without end.
bool CEngineMdacLink::IsConsoleTraceOn() const { return korvane::IsConsoleTraceOn(); }
void CEngineMdacLink::Trace(std::string_view text) { TraceLine(text); }

// --- the DAW bridge link -------------------------------------------------------------------------

int CEngineMdacLink::MapChannelToBucket(int channel) const {
    return m_HuiMidi.MapChannelToBucket(channel, false);
}

bool CEngineMdacLink::IsDawBridgeConnected() const {
    // The socket pointer is null while the bridge's server socket does not exist, so it is tested
    // before IsOpen is called.
    return m_Engine.links.dawBridgeSocket != nullptr && m_Engine.links.dawBridgeSocket->IsOpen();
}

std::uint8_t CEngineMdacLink::DawBucketByte(int bucket) const {
    // A bucket outside the ports gives 0xFF instead of reading past the array.
    if (bucket < 0 || bucket >= DawState::kPorts) return 0xFF;
    return m_DawState.portBytes[static_cast<std::size_t>(bucket)];
}

const DawStripRecord& CEngineMdacLink::GetDawStrip(int strip) const {
    // The method returns a reference, so the answer for a strip out of range must outlive the
    // call: one static, default-made record serves all such strips. For a valid strip the
    // reference is to the live record and shows later changes.
    static const DawStripRecord kNoStrip;
    if (strip < 0 || strip >= DawState::kStrips) return kNoStrip;
    return m_DawState.strips[static_cast<std::size_t>(strip)];
}

}  // namespace korvane
