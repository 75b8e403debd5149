/*
 * Turns each event from DeskScreen into engine state, console panel commands, preamplifier
 * messages or a pending update, and answers the screen where the event calls for it. OnEvent picks
 * the case by code: short ones are done in place, longer ones go to a method of their own. The
 * handler keeps no state but the engine reference, so settings live in the engine's mix setup and
 * preamplifier tables, which are changed through references. Panel commands to the selected
 * channel go through SendToSelectedBank, most others through SendToPanelIfPresent, which skips
 * panels the engine does not report as present.
 */
#include "deskengine/links/ScreenEventHandler.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/names/RegistryNames.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/ExtMonSources.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// The values are compared with the code received, so they cannot be renumbered on this side alone.
// The number inside a name such as ChannelCommand36 is not the event's code, which is 18 there.
enum Event : std::int32_t {
    TimecodeSource = 0,
    ExtMonToggle = 2,
    PrepareForExit = 5,
    Update12 = 6,
    RevLinkSwitch = 7,
    Update14 = 10,
    EqStateRequest = 11,
    DynStateRequest = 12,
    DawMode = 13,
    Update15 = 14,
    NDawMode = 15,
    Update16 = 17,
    ChannelCommand36 = 18,
    FirstOrdSwitch = 20,
    SecondOrdSwitch = 21,
    PreampPassThrough = 22,
    PreampAssignment = 23,
    PreampSlotState = 24,
    Update17 = 25,
    PreampRefresh = 26,
    FaderCommand42 = 27,
    GateCompressorToggle = 31,
    ExitPending = 34,
    AesCommand45 = 35,
    AesCommand46 = 36,
    AesCommand47 = 37,
    Update18 = 39,
    EightTrackGroups = 40,
    DawKeyOption = 43,
    DirectFaderMdac = 44,
    PluginText = 48,
};

constexpr int kAesPanelIds = 5;

constexpr int kTimecodeLtc = 2;
constexpr int kTimecodeMtc = 3;
constexpr int kTimecodePlugin = 4;

// The second byte of the assignment message on the preamplifier socket. It equals the event's own
// code but belongs to another message, so the two are kept apart.
constexpr std::uint8_t kPreampAssignCode = 23;

constexpr std::uint32_t kPluginTextPauseMs = 10;

}  // namespace

void CScreenEventHandler::OnEvent(const EventMessage& event) {
    const auto& d = event.data;  // event byte 12 + n is d[n]
    switch (event.code) {
        case TimecodeSource: OnTimecodeSource(event.value()); break;
        case ExtMonToggle: OnExtMonToggle(d[0]); break;
        case PrepareForExit:
            // Exit pending stays set when the save fails; event 34 with a first byte other than 1
            // clears it.
            m_Engine.SetExitPending(true);
            m_Engine.SetSelMode(0, 0, 0);
            // No answer for a mix that is not on the disk: nothing says "saved" that was not.
            if (m_Engine.SaveCurrentMixSetup()) Answer(PrepareForExit);
            break;
        case Update12: m_Engine.SetPendingUpdate(kUpdateAutoTalkback); break;
        case RevLinkSwitch: m_Engine.SetRevLinkSwitch(d[0] != 0); break;
        case Update14: m_Engine.SetPendingUpdate(kUpdateLockCrm); break;
        case EqStateRequest: m_Engine.ReplyEqState(d[0], d[1]); break;
        case DynStateRequest: m_Engine.ReplyDynState(d[0], d[1]); break;
        case DawMode: m_Engine.SetDawMode(d[0] != 0); break;
        case Update15: m_Engine.SetPendingUpdate(kUpdateDLine); break;
        case NDawMode: m_Engine.SetNDawMode(d[0] != 0); break;
        case Update16: m_Engine.SetPendingUpdate(kUpdateTalkbackEnable); break;
        case ChannelCommand36:
            // With argument 10 the nine bytes d[1] to d[9] follow the channel's bit; with another
            // argument the bit goes out alone.
            SendToSelectedBank(PanelCommand::SelectedBank,
                               event.argument == 10 ? std::span<const std::uint8_t>(d).subspan(1, 9)
                                                    : std::span<const std::uint8_t>());
            break;
        case FirstOrdSwitch: OnOrdSwitch(event, 0); break;
        case SecondOrdSwitch: OnOrdSwitch(event, 1); break;
        case PreampPassThrough: m_Engine.GetPreampSocket().Send(std::span<const std::uint8_t>(d).first(4)); break;
        case PreampAssignment: OnPreampAssignment(event); break;
        case PreampSlotState: OnPreampSlot(event); break;
        case Update17: m_Engine.SetPendingUpdate(kUpdateFncControl); break;
        case PreampRefresh: OnPreampRefresh(d[0] != 0); break;
        case FaderCommand42: {
            // Only 1 counts as on here: a 2 is sent as 0, unlike the ORD switches, where anything
            // above 0 is on.
            const std::uint8_t on[] = {static_cast<std::uint8_t>(d[0] == 1)};
            SendToEachBank(enFaders, PanelCommand::Fader, on);
            // The master panel gets the command without the presence check that the channel banks
            // go through.
            m_Engine.SendGenericCommand(PanelId::Master, enFaders, PanelCommand::Fader, on);
            break;
        }
        case GateCompressorToggle:
            m_Engine.ToggleGateCompressor();
            // The record is fetched after the toggle, so the screen is shown the new state.
            m_Engine.GetScreenSocket().Send(m_Engine.GetDynStateRecord(-1).encode());
            break;
        case ExitPending:
            m_Engine.SetExitPending(d[0] == 1);
            if (d[0] == 1) Answer(ExitPending);
            break;
        case AesCommand45:
            // Here d[0] is the data and goes to each present panel with id 0 to 4. In the next two
            // commands d[0] is the panel id and the data starts at d[1].
            for (int id = 0; id < kAesPanelIds; ++id)
                SendToPanelIfPresent(id, enAesFirewire, PanelCommand::AesCommand45, std::span<const std::uint8_t>(d).first(1));
            MarkAesPanelUsed();
            break;
        case AesCommand46:
            SendToPanelIfPresent(d[0], enAesFirewire, PanelCommand::AesCommand46, std::span<const std::uint8_t>(d).subspan(1, 1));
            if (m_Engine.IsConsoleTraceOn()) {
                char text[64];
                std::snprintf(text, sizeof text, "*** bid   id:%d, val:%d", d[0], d[1]);
                m_Engine.Trace(text);
            }
            MarkAesPanelUsed();
            break;
        case AesCommand47:
            // d[1] sets the length and is itself the first byte sent: 4 gives 19 bytes, d[1] to
            // d[19], other values give 15, d[1] to d[15].
            SendToPanelIfPresent(d[0], enAesFirewire, PanelCommand::AesCommand47,
                                 std::span<const std::uint8_t>(d).subspan(1, d[1] == 4 ? 19 : 15));
            MarkAesPanelUsed();
            break;
        case Update18: m_Engine.SetPendingUpdate(kUpdateExternalTalkback); break;
        case EightTrackGroups: m_Engine.Set8TGroups(std::span<const std::uint8_t>(d).first<4>()); break;
        case DawKeyOption: m_Engine.SetDawKeyOption(d[0] == 1); break;
        case DirectFaderMdac: {
            // The event carries no value of its own: the setting is read from the registry each
            // time, and must reach the engine before the update is marked pending.
            int value = 0;
            CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, DirectFaderMdacValueName, value, 0);
            m_Engine.SetDirectFaderMdac(value != 0);
            m_Engine.SetPendingUpdate(kUpdateDirectFader);
            break;
        }
        case PluginText: OnPluginText(event); break;
        default: break;
    }
}

// A source other than these three leaves the locked mode as it was and sends no tag 140. The last
// call runs for every source, so choosing anything but the plug-in turns mode 4 off.
void CScreenEventHandler::OnTimecodeSource(std::int32_t source) {
    if (source == kTimecodeLtc) {
        m_Engine.SetTimecodeLockedMode(1);
        m_Engine.SendTag140(1);
    } else if (source == kTimecodeMtc || source == kTimecodePlugin) {
        m_Engine.SetTimecodeLockedMode(0);
        m_Engine.SendTag140(0);
    }
    m_Engine.SetPluginTimecodeMode4(source == kTimecodePlugin);
}

void CScreenEventHandler::OnExtMonToggle(int source) {
    // A reference into the mix setup: the toggle changes the stored record, and the same record
    // then goes back to the screen.
    auto& record = m_Engine.GetMixSetup().extMonRecord;
    CExtMonSources(record).Toggle(source);
    for (const int update : {kUpdateExtMonA, kUpdateExtMonB, kUpdateRouting}) m_Engine.SetPendingUpdate(update);
    m_Engine.GetScreenSocket().Send(record);
}

void CScreenEventHandler::OnOrdSwitch(const EventMessage& event, int which) {
    const int channel = m_Engine.GetSelectedChannel();
    auto& switches = m_Engine.GetMixSetup().channelPanelBytes;
    // Only the channel strips have ORD switches.
    if (channel < 0 || channel >= static_cast<int>(switches.size())) return;
    // Stored and sent as 0 or 1, whatever positive value came.
    const auto on = static_cast<std::uint8_t>(event.data[0] > 0);
    switches[static_cast<std::size_t>(channel)][static_cast<std::size_t>(which)] = on;
    const std::uint8_t after[] = {on};
    SendToSelectedBank(which == 0 ? PanelCommand::FirstOrd : PanelCommand::SecondOrd, after);
    m_Engine.SetMixSetupChanged();
}

void CScreenEventHandler::OnPreampAssignment(const EventMessage& event) {
    // Every present channel bank is cleared first, so a rack that loses its unit does not keep the
    // old mark; the loop then sets only the racks in use.
    const std::uint8_t clear[] = {0xFF, 0x00};
    SendToEachBank(enChannelBP, PanelCommand::PreampRack, clear);
    CPreampTables& preamps = m_Engine.GetPreamps();
    for (int unit = 0; unit < CPreampTables::kUnits; ++unit) {
        const std::uint8_t v = event.data[static_cast<std::size_t>(unit)];
        preamps.assignment[static_cast<std::size_t>(unit)] = v;
        if (v != 0) {
            // Two racks share a panel, the odd one in the low four bits and the even one in the
            // high four. For v = 3 this is 0x0F on panel 1, for v = 4 it is 0xF0 on panel 1.
            const std::uint8_t rack[] = {static_cast<std::uint8_t>(v % 2 == 1 ? 0x0F : 0xF0), 1};
            SendToPanelIfPresent((v - 1) / 2, enChannelBP, PanelCommand::PreampRack, rack);
            for (int slot = 0; slot < CPreampTables::kSlots; ++slot) m_Engine.SendPreampSelect(unit, slot);
        }
        // Sent for v = 0 as well, so the preamplifier side also learns that a unit has no rack.
        const std::uint8_t assign[] = {static_cast<std::uint8_t>(unit), kPreampAssignCode, 0, v};
        m_Engine.GetPreampSocket().Send(assign);
    }
}

void CScreenEventHandler::OnPreampSlot(const EventMessage& event) {
    const int unit = event.data[0];
    const int slot = event.data[1];
    if (!CPreampTables::IsSlot(unit, slot)) return;
    CPreampTables& preamps = m_Engine.GetPreamps();
    auto& state = preamps.slotStates[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)];
    // The old state must be copied before the new bytes overwrite it, since state refers to the
    // table entry itself.
    preamps.previous[static_cast<std::size_t>(unit)][static_cast<std::size_t>(slot)] = state;
    std::copy(event.data.begin() + 2, event.data.begin() + 2 + CPreampTables::kSlotBytes, state.begin());
    m_Engine.SendPreampSelect(unit, slot);
    m_Engine.SendPreampState(unit, slot);
}

void CScreenEventHandler::OnPreampRefresh(bool on) {
    m_Engine.SetPreampRefresh(on);
    // Turning refresh off only stores the flag; turning it on sends the slot states of every
    // online unit again.
    if (!on) return;
    const CPreampTables& preamps = m_Engine.GetPreamps();
    for (int unit = 0; unit < CPreampTables::kUnits; ++unit) {
        if (preamps.online[static_cast<std::size_t>(unit)] == 0) continue;
        for (int slot = 0; slot < CPreampTables::kSlots; ++slot) m_Engine.SendPreampState(unit, slot);
    }
}

void CScreenEventHandler::OnPluginText(const EventMessage& event) {
    std::string text;
    for (std::size_t i = 0; i + 1 < event.data.size(); i += 2) {
        // Characters come as two bytes, low byte first, and only the low byte is kept: 0x41 0x00
        // becomes "A". The text ends at a zero pair or at the end of the data.
        const std::uint16_t unit = static_cast<std::uint16_t>(event.data[i] | event.data[i + 1] << 8);
        if (unit == 0) break;
        text.push_back(static_cast<char>(unit & 0xFF));
    }
    // Added explicitly so that the terminator counts in the string's length and goes along with
    // the text.
    text.push_back('\0');
    m_Engine.SendPluginTextCommand(text);
    // Sleeps on the calling thread, so each plug-in text event holds up the main loop for this
    // time.
    platform::Clock::instance().sleep(std::chrono::milliseconds(kPluginTextPauseMs));
}

void CScreenEventHandler::SendToSelectedBank(std::uint8_t command, std::span<const std::uint8_t> after) {
    const int channel = m_Engine.GetSelectedChannel();
    if (channel < 0 || channel >= kDeskChannels) return;
    // Channel 19 gives bit 3, the byte 0x08, on panel 2. The range check above keeps a negative
    // channel out of the shift and the division.
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(1u << (channel % 8))};
    data.insert(data.end(), after.begin(), after.end());
    m_Engine.SendGenericCommand(channel / 8, enChannelBP, command, data);
}

void CScreenEventHandler::SendToEachBank(int panelType, std::uint8_t command, std::span<const std::uint8_t> data) {
    // Whole banks of eight: 24 channels give panel ids 0, 1 and 2.
    const int banks = m_Engine.GetChannelCount() / 8;
    for (int bank = 0; bank < banks; ++bank) SendToPanelIfPresent(bank, panelType, command, data);
}

void CScreenEventHandler::SendToPanelIfPresent(int panelId, int panelType, std::uint8_t command,
                                             std::span<const std::uint8_t> data) {
    if (m_Engine.IsPanelPresent(panelId, panelType)) m_Engine.SendGenericCommand(panelId, panelType, command, data);
}

void CScreenEventHandler::Answer(std::int32_t code) {
    EventMessage answer;
    answer.code = code;
    m_Engine.GetScreenSocket().Send(answer.encode());
}

void CScreenEventHandler::MarkAesPanelUsed() { m_Engine.SetAesPanelTime(platform::tickCount()); }

}  // namespace korvane
