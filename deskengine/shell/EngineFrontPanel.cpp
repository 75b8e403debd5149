/*
 * Lets the front panel act on the engine's parts and shared state from its own thread. Engine-side
 * calls lock, find the part they need through Find() or MixSetup(), and then change it or copy a
 * value out; without the parts they fall back to a neutral result. Console-side calls take the
 * lock only to fetch the link pointer, then write through Guarded() with the lock free. Some calls
 * lock again while they already hold the lock, so CEngineLock has to allow re-entry on the same
 * thread. A few settings and configuration calls do not use the engine lock at all.
 */
#include "deskengine/shell/EngineFrontPanel.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/SocketComms.h"
#include "common/panels/ConsolePanelMap.h"
#include "common/registry/ConsoleConfig.h"
#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineMdacLink.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/engine/EngineLock.h"
#include "deskengine/engine/EngineParts.h"
#include "deskengine/engine/EngineSends.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/MixSetupStore.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/EngineLog.h"
#include "common/timecode/TCode.h"
#include "common/wire/AutomationTags.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/EngineTimers.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/links/TimecodeReceiver.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// ToEngine picks the console input's handler by these three message types and ignores other types.
constexpr std::uint8_t kButtonMessage = 0x67;
constexpr std::uint8_t kDawKnobMessage = 0x69;
constexpr std::uint8_t kCommandsMessage = 0x73;
// MarkBankChanged walks the change sets 0 to 42 with this count.
constexpr int kChangeSets = 43;

// Ends a device error at the front panel: it is logged and the call returns normally, so callers
// are not told that a send failed. Other exceptions pass through.
template <typename Call>
void Guarded(Call&& call) {
    try {
        call();
    } catch (const CGenericCommunicationsDeviceError& error) {
        LogIfTracing(std::string("Front panel: not sent: ") + error.what());
    }
}

// Callers test this before a path is cast to an unsigned index, where -1 would turn into a huge
// number. kPaths itself is already outside.
bool ValidPath(int path) { return path >= 0 && path < CFrontPanelEngine::kPaths; }

}  // namespace

// Takes the getter as a member pointer, so that the null check on the parts stands in one place
// for every part type. Call it with the engine lock held and use the result only under that same
// hold, as the parts belong to the engine.
template <typename Part>
Part* CEngineFrontPanel::Find(Part& (CEngineParts::*get)()) const {
    CEngineParts* parts = m_FindParts();
    return parts != nullptr ? &(parts->*get)() : nullptr;
}

// Points at the engine's live record, not at a copy, so the same locking rule as for Find()
// applies.
MixSetupRecord* CEngineFrontPanel::MixSetup() const {
    CEngineParts* parts = m_FindParts();
    return parts != nullptr ? &parts->MixSetup() : nullptr;
}

// Feeds a message into the console input as if the console had sent it. Messages shorter than 4
// bytes are dropped before they are parsed.
void CEngineFrontPanel::ToEngine(std::span<const std::uint8_t> message) {
    std::unique_lock lock(m_Lock);
    CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    if (input == nullptr || message.size() < 4) return;
    const ConsoleMessage console = ConsoleMessage::FromBytes(message);
    switch (console.Type()) {
    case kButtonMessage: input->OnConsoleButton(console); break;
    case kDawKnobMessage: input->OnDawKnob(console); break;
    case kCommandsMessage: input->OnCommandsMessage(console); break;
    default: break;
    }
}

// Packs the eight positions into 16 bytes, low byte first, as OnFaderIn takes them. A position of
// 0x03FF at index 1 becomes packed[2] = 0xFF and packed[3] = 0x03.
void CEngineFrontPanel::FaderIn(int panelId, int panelType, std::uint8_t mask,
                                const std::array<std::uint16_t, 8>& positions) {
    std::array<std::uint8_t, 16> packed{};
    for (std::size_t i = 0; i < positions.size(); ++i) {
        packed[2 * i] = static_cast<std::uint8_t>(positions[i] & 0xFF);
        packed[2 * i + 1] = static_cast<std::uint8_t>(positions[i] >> 8);
    }
    // The packing above needs no engine state, so the lock is taken only for the hand-over.
    std::unique_lock lock(m_Lock);
    if (CConsoleInput* input = Find(&CEngineParts::ConsoleInput)) input->OnFaderIn(panelId, panelType, mask, packed);
}

// Has two routes: without apply the 16 bits are stored one by one in the console input, and with
// apply they travel as a made-up button message through SendButtonStates.
void CEngineFrontPanel::SetMasterFunctionBits(std::uint16_t bits, bool apply) {
    std::unique_lock lock(m_Lock);
    CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    if (input == nullptr) return;
    if (!apply) {
        for (int k = 0; k < 16; ++k) input->SetMasterFunctionBit(k, ((bits >> k) & 1) != 0);
        return;
    }
    // Only bytes 6 and 7 carry the bits, low byte first, and the rest stays zero. Bits 0x0102 give
    // buffer[6] = 0x02 and buffer[7] = 0x01.
    std::vector<std::uint8_t> buffer(64, 0);
    buffer[6] = static_cast<std::uint8_t>(bits & 0xFF);
    buffer[7] = static_cast<std::uint8_t>(bits >> 8);
    input->SendButtonStates(ConsoleMessage::FromBytes(buffer));
}

// Gathers the single bits back into one word with the same numbering as the setter: bits 0 and 9
// set give 0x0201. Zero is also the answer without a console input.
std::uint16_t CEngineFrontPanel::GetMasterFunctionBits() const {
    std::unique_lock lock(m_Lock);
    CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    if (input == nullptr) return 0;
    std::uint16_t bits = 0;
    for (int k = 0; k < 16; ++k)
        if (input->MasterFunctionBits().GetBit(k)) bits = static_cast<std::uint16_t>(bits | (1U << k));
    return bits;
}

// The lock ends with this call, so the caller writes to the returned link without holding up the
// engine's threads.
CGenericCommunicationsDevice* CEngineFrontPanel::ConsoleLink() const {
    std::unique_lock lock(m_Lock);
    return m_State.links.toConsole;
}

void CEngineFrontPanel::ToConsole(std::span<const std::uint8_t> message) {
    CGenericCommunicationsDevice* link = ConsoleLink();
    if (link == nullptr || message.empty()) return;
    // The span is read-only, so SendMessage gets a buffer of its own, which lives until the write
    // is done.
    std::vector<std::uint8_t> copy(message.begin(), message.end());
    Guarded([&] { SendMessage(*link, copy.data(), static_cast<int>(copy.size())); });
}

// The three numbers are cut to one byte each, so values outside 0 to 255 do not arrive unchanged.
void CEngineFrontPanel::GenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    CGenericCommunicationsDevice* link = ConsoleLink();
    if (link == nullptr) return;
    Guarded([&] {
        korvane::SendGenericCommand(*link, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                                    static_cast<std::uint8_t>(command), data);
    });
}

void CEngineFrontPanel::MonitorCommand(int command, std::span<const std::uint8_t> data) {
    CGenericCommunicationsDevice* link = ConsoleLink();
    if (link == nullptr) return;
    Guarded([&] { korvane::SendMonitorCommand(*link, static_cast<std::uint8_t>(command), data); });
}

// Unlike the console writes, the screen send runs with the engine lock held to its end.
void CEngineFrontPanel::ToScreen(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(m_Lock);
    m_Sends.SendToScreen(bytes);
}

// Answers 8 while the parts are missing, so a caller has to cope with 8 even when no bank was set.
int CEngineFrontPanel::GetBank() const {
    std::unique_lock lock(m_Lock);
    return Find(&CEngineParts::MdacLink) != nullptr ? Find(&CEngineParts::MdacLink)->FrontPanelBank() : 8;
}

void CEngineFrontPanel::SetBank(int bank) {
    std::unique_lock lock(m_Lock);
    if (Find(&CEngineParts::MdacLink) != nullptr) Find(&CEngineParts::MdacLink)->SetFrontPanelBank(bank);
}

// Marks the bank in every change set, where MarkChanged marks one path in one set and
// MarkAllChanged a whole set.
void CEngineFrontPanel::MarkBankChanged(int bank) {
    std::unique_lock lock(m_Lock);
    if (Find(&CEngineParts::MdacData) == nullptr) return;
    for (int set = 0; set < kChangeSets; ++set) Find(&CEngineParts::MdacData)->MarkBankChanged(set, bank);
}

void CEngineFrontPanel::MarkChanged(int changeSet, int path) {
    std::unique_lock lock(m_Lock);
    if (Find(&CEngineParts::MdacData) != nullptr) Find(&CEngineParts::MdacData)->MarkChanged(changeSet, path);
}

void CEngineFrontPanel::MarkAllChanged(int changeSet) {
    std::unique_lock lock(m_Lock);
    if (Find(&CEngineParts::MdacData) != nullptr) Find(&CEngineParts::MdacData)->MarkAllChanged(changeSet);
}

void CEngineFrontPanel::SetFrontPanelTouch(int path, bool touched) {
    std::unique_lock lock(m_Lock);
    CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    if (!ValidPath(path) || Find(&CEngineParts::MdacLink) == nullptr) return;
    // With touch swap on for the path, the touch goes to section 1, otherwise to section 0.
    const int section = input != nullptr && input->IsTouchSwap(path) ? 1 : 0;
    Find(&CEngineParts::MdacLink)->SetFrontPanelTouch(path, section, touched);
}

// Clamped so that callers can use the count as a bound for 64 channels: a map that reports 80
// gives 64, and a negative count gives 0.
int CEngineFrontPanel::ChannelCount() const {
    std::unique_lock lock(m_Lock);
    return m_State.links.panelMap != nullptr ? std::clamp(m_State.links.panelMap->GetChannelCount(), 0, 64) : 0;
}

// Comes from the console configuration and not from the parts, so it needs neither the lock nor a
// started engine.
int CEngineFrontPanel::FaderCount() const { return GetConsoleConfiguration().NumberOfFaders; }

bool CEngineFrontPanel::IsPanelPresent(int panelId, int panelType) const {
    std::unique_lock lock(m_Lock);
    return m_State.links.panelMap != nullptr && m_State.links.panelMap->IsPanelPresent(panelId, panelType);
}

void CEngineFrontPanel::ToggleExtMonSum() {
    std::unique_lock lock(m_Lock);
    MixSetupRecord* mix = MixSetup();
    if (mix == nullptr) return;
    // Switching the sum off clears the sources and lights the remembered one again, only when it
    // names a source: a stray byte in a loaded record writes nothing outside the sources.
    CExtMonSources sources(mix->extMonRecord);
    // Source 0 is the sum, and it is set to the opposite of what is lit now.
    sources.SetSource(0, sources.IsLit(0) ? 0 : 1);
    if (Find(&CEngineParts::MdacData) != nullptr) {
        Find(&CEngineParts::MdacData)->SetPending(CConsoleCommands::kExtMonStateUpdate);
        Find(&CEngineParts::MdacData)->SetPending(CConsoleCommands::kExtMonSourcesUpdate);
    }
    // Sent after the toggle, so that the screen receives the record in its new state.
    m_Sends.SendToScreen(mix->extMonRecord);
}

std::int32_t CEngineFrontPanel::GetTrimSum(int path) const {
    std::unique_lock lock(m_Lock);
    CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    return input != nullptr ? input->GetTrimSum(path) : 0;
}

// Only stores the level in the mix record. No change mark and no message goes out from here.
void CEngineFrontPanel::SetFaderLevel(int path, std::int16_t level) {
    std::unique_lock lock(m_Lock);
    if (MixSetup() == nullptr || !ValidPath(path)) return;
    MixSetup()->mixValues[static_cast<std::size_t>(path)][0][0] = level;
}

// Reads the four values back out of the stored message, at bytes 4, 8, 12 and 16, low byte first.
// Bytes 0x2C, 0x01, 0, 0 give 300.
CFrontPanelEngine::LinkTiming CEngineFrontPanel::GetLinkTiming() const {
    std::unique_lock lock(m_Lock);
    const auto& m = m_State.linkTimingMessage;
    const auto at = [&m](std::size_t i) {
        // Each byte is widened to unsigned before the shift, so that a high top byte does not get
        // shifted into the sign bit of an int.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(m[i]) | static_cast<std::uint32_t>(m[i + 1]) << 8 |
                                         static_cast<std::uint32_t>(m[i + 2]) << 16 |
                                         static_cast<std::uint32_t>(m[i + 3]) << 24);
    };
    return {at(4), at(8), at(12), at(16)};
}

// Rewrites the whole 20-byte message, head and values, in the layout that GetLinkTiming reads. It
// stores only; SendLinkTiming is the call that also writes to the console.
void CEngineFrontPanel::SetLinkTimingValues(const LinkTiming& timing) {
    std::unique_lock lock(m_Lock);
    auto& m = m_State.linkTimingMessage;
    const auto put = [&m](std::size_t i, std::int32_t value) {
        // Shifting the unsigned form keeps the bit pattern of negative values: 300 is stored as
        // 0x2C, 0x01, 0, 0, and -1 as four bytes of 0xFF, which read back as -1.
        for (std::size_t k = 0; k < 4; ++k) m[i + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
    };
    m[0] = 0;
    m[1] = 0x15;
    m[2] = 0xFF;
    m[3] = 0xFF;
    put(4, timing.rtsDelay);
    put(8, timing.comPortTimeout);
    put(12, timing.writeDelay);
    put(16, timing.blockSize);
}

void CEngineFrontPanel::SendLinkTiming(const LinkTiming& timing) {
    std::array<std::uint8_t, 20> message{};
    {
        std::unique_lock lock(m_Lock);
        // Takes the engine lock a second time on this thread. The outer hold keeps another thread
        // from changing the message between the store and the copy.
        SetLinkTimingValues(timing);
        message = m_State.linkTimingMessage;
    }
    // Stands outside the block, so the lock is free again while the local copy is written to the
    // link.
    ToConsole(message);
}

void CEngineFrontPanel::SetAutomationLock(bool on) {
    std::unique_lock lock(m_Lock);
    if (CConsoleInput* input = Find(&CEngineParts::ConsoleInput)) input->SetAutomationLock(on);
}

// The flag lies in the shared automation state and not in a part, so it can be set before the
// parts are made.
void CEngineFrontPanel::SetCalibrationDebug(bool on) {
    std::unique_lock lock(m_Lock);
    m_State.automation.calDebug = on ? 1 : 0;
}

void CEngineFrontPanel::SetFireWireDebug(bool on) {
    std::unique_lock lock(m_Lock);
    if (CConsoleInput* input = Find(&CEngineParts::ConsoleInput)) input->SetFireWireDebug(on);
}

void CEngineFrontPanel::SaveMixSetupInBackground() {
    std::unique_lock lock(m_Lock);
    if (CMixSetupStore* store = Find(&CEngineParts::MixSetupStore)) store->SaveCurrentMixSetup(true);
}

void CEngineFrontPanel::SetRecallLoopback(bool on) { GetEngineSettings().bRecallLoopback = on; }

// The casts make the flag bytes signed numbers for %d, so a byte of 0xFF shows as -1. The text
// ends with its own line break.
std::string CEngineFrontPanel::RunState() const {
    std::unique_lock lock(m_Lock);
    return fmt::sprintf("Run : Auto:%d Running:%d\n", static_cast<std::int8_t>(m_State.automation.mixEngineRun),
                        static_cast<std::int8_t>(m_State.automation.autoRunning));
}

// Goes through the selection events when they exist and sets the flag directly only without them.
// The result is read back from the state afterwards, so it reports the mode actually in force.
bool CEngineFrontPanel::ToggleAutomationMode() {
    std::unique_lock lock(m_Lock);
    const std::uint8_t on = m_State.automation.autoMode == 0 ? 1 : 0;
    if (CSelectionEvents* events = Find(&CEngineParts::SelectionEvents))
        events->SetKeyboardLamps(on);
    else
        m_State.automation.autoMode = on;
    return m_State.automation.autoMode != 0;
}

std::int32_t CEngineFrontPanel::GetLocateTime() const {
    std::unique_lock lock(m_Lock);
    return m_State.locateTime;
}

void CEngineFrontPanel::SetLocateTime(std::int32_t time) {
    std::unique_lock lock(m_Lock);
    m_State.locateTime = time;
}

// Gives the position of a full hour as a rounded number, worked out at the timecode rate in use.
std::int32_t CEngineFrontPanel::TimecodeHours(int hours) const {
    const int consoleType = GetConsoleConfiguration().BravikConsoleType;
    CTimecodeSettings settings;
    settings.ReadAll();
    {
        std::unique_lock lock(m_Lock);
        // The receiver's current rate replaces the one read from the settings. Only this lookup
        // needs the lock; reading the settings and the arithmetic stay outside it.
        if (m_State.links.timecode != nullptr) settings.m_nRate = m_State.links.timecode->GetRateCode();
    }
    CTCode time(settings, consoleType);
    time.SetTime(hours, 0, 0, 0);
    return static_cast<std::int32_t>(std::lround(time.GetExactValue()));
}

void CEngineFrontPanel::HoldDeskMode(std::uint32_t ms) {
    std::unique_lock lock(m_Lock);
    if (CEngineTimers* timers = Find(&CEngineParts::Timers))
        timers->PutOffDeskMode(platform::Clock::instance().uptimeMs() + ms);
}

// Sets the same mix value on 64 paths and reports only real changes: if 3 paths differ from the
// wanted value, 3 tags go out, and a repeated call sends none.
void CEngineFrontPanel::SetAllChannelsAutomation(bool on) {
    std::unique_lock lock(m_Lock);
    MixSetupRecord* mix = MixSetup();
    if (mix == nullptr) return;
    const auto value = static_cast<std::int16_t>(on ? 1 : 0);
    // The changed values go to MixEngine once the automation parts are made, as their own changes do.
    const bool automation = Find(&CEngineParts::Automation) != nullptr;
    for (int p = 0; p < 64; ++p) {
        std::int16_t& stored = mix->mixValues[static_cast<std::size_t>(p)][2][8];
        if (stored == value) continue;
        stored = value;
        // The tag names the same slot that was just stored, path p with indices 2 and 8, so that
        // MixEngine follows the record.
        if (automation) m_Sends.SendMixEngineTag(AutomationTags::encode(RecordTag::record_event, {p, 2, 8, value, 1}));
    }
}

// Collects a path's state from three sources under one hold of the lock, so the fields belong to
// the same moment. A source that is missing leaves its fields at their defaults, and an invalid
// path gives a view with defaults only.
CFrontPanelEngine::PathView CEngineFrontPanel::GetPathView(int path) const {
    PathView view;
    if (!ValidPath(path)) return view;
    std::unique_lock lock(m_Lock);
    const CEngineMdacLink* link = Find(&CEngineParts::MdacLink);
    const CConsoleInput* input = Find(&CEngineParts::ConsoleInput);
    const auto p = static_cast<std::size_t>(path);
    if (link != nullptr) {
        view.dawFader = link->IsDawFader(path);
        view.valueZero[0] = link->IsPathValueZero(path, 0, false);
        view.valueZero[1] = link->IsPathValueZero(path, 1, false);
        view.selState[0] = link->GetPathSelState(path, false);
        view.selState[1] = link->GetPathSelState(path, true);
        view.flag40 = link->IsPathFlag40(path);
        view.inDawMode = link->IsPathInDawMode(path);
        const DawStripRecord& strip = link->GetDawStrip(path);
        // The length comes from the view's array, so the strip's state must hold at least that
        // many entries.
        std::copy_n(strip.state.begin(), view.dawStrip.size(), view.dawStrip.begin());
        const std::array<char, 12> name = link->GetPathNameSlot(path);
        // Takes at most four characters of the slot and stops earlier at a zero: "ABCDEF" gives
        // "ABCD" and "AB" stays "AB". A slot without a terminator is therefore not overrun.
        view.name.assign(name.data(), strnlen(name.data(), 4));
    }
    if (input != nullptr) {
        view.touchSwap = input->IsTouchSwap(path);
        view.faderSwap = input->IsFaderSwap(path);
        // The touch the "MFaderTouch" choice shows is the one 64 paths on; paths whose partner
        // lies past the touch table have none.
        if (path + 64 < CConsoleInput::kPathCount) view.faderTouched = input->IsFaderTouched(path + 64, 0);
    }
    if (MixSetup() != nullptr) view.mixValues = MixSetup()->mixValues[p];
    return view;
}

// Packs 18 lamp bits into one word, lamp i at bit i: lamps 0 and 17 lit give 0x20001. Zero also
// stands for missing parts.
std::uint32_t CEngineFrontPanel::GetMasterLamps() const {
    std::unique_lock lock(m_Lock);
    const CSelectionModes* modes = Find(&CEngineParts::SelectionModes);
    if (modes == nullptr) return 0;
    std::uint32_t lamps = 0;
    for (int i = 0; i < 18; ++i)
        if (modes->MasterLampBits().GetBit(i)) lamps |= 1U << i;
    return lamps;
}

// The first value tells whether the page is open, the second its side. Both are 0 without a mix
// record.
std::array<std::int32_t, 2> CEngineFrontPanel::GetExtMonFlags() const {
    std::unique_lock lock(m_Lock);
    if (MixSetup() == nullptr) return {0, 0};
    return {MixSetup()->extMonPageOpen(), MixSetup()->extMonPageSide()};
}

}  // namespace korvane
