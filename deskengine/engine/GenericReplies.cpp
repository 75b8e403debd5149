/*
 * Takes the console's replies to generic commands and turns them into engine state, console
 * commands and screen events. OnGenericCommandReply is the entry: it bounds the data by both the
 * declared length and the bytes present, refuses data too short for its command, and then switches
 * on the command byte. The handlers behind it rely on those checks and on the id range test in
 * their case, and they do not repeat them all. Rev/aux flags and insert orders are remembered
 * between replies, so their handlers react to changes as well as to the latest report. Links are
 * tested before use, and an absent one skips the work that needs it.
 */
#include "deskengine/engine/GenericReplies.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/links/PluginLink.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/printf.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/RevLink.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/links/PreampTables.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// The change set under which OnCutSwitch marks a path in the MDAC data.
constexpr int kCutChangeSet = 17;
// The four paths that have rev/aux flags. m_RevAuxFlags is indexed by path minus the first of
// them, so OnRevAuxFlags must not be given a path outside this range.
constexpr int kFirstRevAuxPath = 64;
constexpr int kLastRevAuxPath = 67;
constexpr int kMonitorFaderPanel = 9;
// The two kinds of preamp report OnPreampKey acts on; other kinds are ignored.
constexpr std::uint8_t kPreampEncoder = 1;
constexpr std::uint8_t kPreampKey = 2;
// Where the gain sits in a slot's state: A when the slot's byte 0 is nonzero, B when it is zero.
constexpr int kPreampGainA = 1;
constexpr int kPreampGainB = 7;
// Control numbers of the preamp link records. Each goes with one packed byte: mode with ModeByte,
// status with StatusByte, gain with GainByte.
constexpr std::uint8_t kPreampModeControl = 0x11;
constexpr std::uint8_t kPreampStatusControl = 0x13;
constexpr std::uint8_t kPreampGainControl = 0x41;

// Bytes each command's data must hold: data length byte and the message alike.
int RequiredData(int command, int panelId) {
    switch (command) {
        // One pass/fail byte, then a 16-bit minimum and a 16-bit maximum for each fader: 33 bytes
        // for 8 faders, 37 for 9. LogCalibration reads exactly this far without checking again.
        case 3: return 1 + 4 * (panelId < 8 ? 8 : 9);
        case 6: case 18: case 33: case 53: case 57: return 1;
        case 25: case 28: case 40: return 2;
        case 36: return 10;
        // Commands without a minimum pass with no data at all, unknown ones included, so those
        // reach the switch's default and are reported there. A handler for such a command must
        // cope with empty data itself.
        default: return 0;
    }
}

}  // namespace

CGenericReplies::CGenericReplies(Links links) : m_Links(std::move(links)) {}

// The count goes up for every dropped reply, while the log line is written only when tracing is
// on.
void CGenericReplies::Drop(const ConsoleMessage& message, const char* why) {
    ++m_nDropped;
    LogIfTracing(fmt::sprintf("Generic reply dropped (%s): Cmd:%d Ch:%d P:%d len:%d\n", why, message.ByteAt(4),
                              message.ByteAt(2), message.ByteAt(3), message.ByteAt(5)));
}

void CGenericReplies::OnGenericCommandReply(const ConsoleMessage& message) {
    // The header is six bytes, the last being the data length. Without this test the subtraction
    // that gives the held bytes could go negative.
    if (message.size() < 6) {
        Drop(message, "no command");
        return;
    }
    const int id = message.ByteAt(2);
    const int panelType = message.ByteAt(3);
    const int command = message.ByteAt(4);
    const int declared = message.ByteAt(5);
    const int held = static_cast<int>(message.size()) - 6;
    // What the reply's data holds: its length byte, never beyond the message's bytes.
    const int dataLength = std::min(declared, held);
    // Read before the length check below, so a case may use it only if RequiredData asks for at
    // least one byte for its command.
    const std::uint8_t byte1 = message.ByteAt(6);

    if (command != 25 && command != 36 && command != 44 && IsConsoleTraceOn()) {
        if (panelType >= 15) {
            LogIfTracing(fmt::sprintf("Error CC Gen Command:%d Ch:%d P:%s, len:%d byte1:%d\n", command, id,
                                      fmt::sprintf("Error Panel:%d", panelType), declared, byte1));
        } else {
            TraceLine(fmt::sprintf("CC Gen Command:%d Ch:%d P:%s, len:%d byte1:%d\n", command, id,
                                   PanelTypeName(panelType), declared, byte1));
        }
    }
    // The id doubles as the panel id here, which decides between the 8 and 9 fader sizes of
    // command 3.
    if (dataLength < RequiredData(command, id)) {
        Drop(message, "data shorter than its command");
        return;
    }
    const auto data = message.bytes().subspan(6, static_cast<std::size_t>(dataLength));

    switch (command) {
        case 3:
            LogCalibration(message);
            break;
        // Command 4 goes out as monitor command 10 and command 5 as 11, with the data passed on
        // unaltered, even when it is empty.
        case 4:
        case 5:
            if (IsConsoleTraceOn()) TraceLine(command == 4 ? "enKorRevToCues" : "enKorRev4ToMon");
            SendMonitor(command == 4 ? 10 : 11, data);
            break;
        case 6:
            // Other paths have no Rev/Aux flags.
            if (id >= kFirstRevAuxPath && id <= kLastRevAuxPath) OnRevAuxFlags(id, byte1);
            break;
        case 9:
            if (m_Links.events != nullptr) m_Links.events->RefreshDawBanks(false);
            break;
        // Accepted with nothing to do; listing them keeps them out of the unknown-command warning.
        case 14:
        case 29:
            break;
        case 18:
            if (m_Links.input != nullptr) m_Links.input->SetMasterFaderLaw(byte1 != 0);
            break;
        case 25:
            if (m_Links.input != nullptr) m_Links.input->OnFaderIn(kMonitorFaderPanel, 0, 1, data);
            break;
        case 28:
            if (id >= kChannels) {
                Drop(message, "channel out of range");
                break;
            }
            OnRoutingBits(id, data[0], data[1]);
            break;
        case 32:
            // Flips the meter mode between 0 and 1, and only while a DAW mode is active.
            if (m_Links.input != nullptr && m_Links.input->DawMode() != 0 && m_Links.dawKeys != nullptr)
                m_Links.dawKeys->SetDawMeterMode(m_Links.dawKeys->DawMeterMode() != 0 ? 0 : 1);
            break;
        case 33:
            if (id >= kPaths) {
                Drop(message, "path out of range");
                break;
            }
            if (m_Links.input != nullptr) m_Links.input->Actions().SetControlValue(id, 3, 0, byte1, true);
            break;
        case 36:
            if (id >= kChannels) {
                Drop(message, "channel out of range");
                break;
            }
            // The fixed-size subspan needs all ten bytes RequiredData asks for; lowering that
            // minimum would make it reach past the data.
            OnOrderReport(id, data[1], data.subspan<2, kOrderSlots>());
            break;
        case 40:
            OnPreampKey(id, data[0], data[1]);
            break;
        case 44:
            if (id >= kBanks) {
                Drop(message, "bank out of range");
                break;
            }
            OnDynamicsMeters(message, dataLength);
            break;
        case 53:
            if (id >= kPaths) {
                Drop(message, "path out of range");
                break;
            }
            OnCutSwitch(id, byte1);
            break;
        case 57:
            if (id >= kChannels) {
                Drop(message, "channel out of range");
                break;
            }
            OnOptionsPresent(id, byte1);
            break;
        // Traced and also written to the event log, so an unknown command leaves a warning even
        // when console tracing is off.
        default: {
            const std::string line = fmt::sprintf("Error Unknown CC Gen Command:%d Ch:%d P:%d, len:%d byte1:%d\n", command,
                                                  id, panelType, declared, byte1);
            TraceLine(line);
            EngineEventLog().LogWarning(line);
            break;
        }
    }
}

// Logs each fader's distance from the reference reading at both ends of its travel. All the
// minimums come first, then all the maximums: with 8 faders the minimums start at byte 7 and the
// maximums at byte 23.
void CGenericReplies::LogCalibration(const ConsoleMessage& message) {
    const int id = message.ByteAt(2);
    const bool low = id < 8;
    const int faders = low ? 8 : 9;
    const int minReference = low ? 595 : 550;
    const int maxReference = low ? 3765 : 3604;
    // Readings are low byte first: 0x53 then 0x02 gives 595, an error of 0 against the low panels'
    // minimum reference.
    const auto value = [&](std::size_t at) { return message.ByteAt(at) | message.ByteAt(at + 1) << 8; };
    const std::string rule = "******************************************************\n";
    TraceLine(rule);
    TraceLine(fmt::sprintf("FADER CALIBRATION %s: Cmd:%d ID:%d P:%s, len:%d\n", message.ByteAt(6) != 0 ? "FAIL" : "PASS",
                           message.ByteAt(4), id, PanelTypeName(message.ByteAt(3)), message.ByteAt(5)));
    std::string line = "nMin[fdr] Error at -40dB:";
    for (int k = 0; k < faders; ++k)
        line += fmt::sprintf("   %d,", value(7 + 2 * static_cast<std::size_t>(k)) - minReference);
    line += "\nnMax[fdr] Error at +5dB:";
    for (int k = 0; k < faders; ++k)
        line += fmt::sprintf("   %d,", value(7 + 2 * static_cast<std::size_t>(faders + k)) - maxReference);
    line += "\n";
    TraceLine(line);
    TraceLine(rule);
}

void CGenericReplies::SendMonitor(int command, std::span<const std::uint8_t> data) {
    if (m_Links.toConsole == nullptr) return;
    try {
        SendMonitorCommand(*m_Links.toConsole, static_cast<std::uint8_t>(command), data);
    } catch (const CGenericCommunicationsDeviceError&) {
        // A refused write leaves the console as it was; the next report sends it again.
    }
}

void CGenericReplies::SendEvent(int code, std::span<const std::uint8_t> data) {
    if (!m_Links.toScreen) return;
    m_Links.toScreen(EventMessage::withBytes(code, data).encode().span());
}

// Keeps the flags of each path and acts on the combination of all four. With path 64 at 0x01, a
// report of 0x04 for path 65 gives combined bits 0x05; only bit 2 changed, so the monitor command
// is not sent, but the override is set and the update is made pending.
void CGenericReplies::OnRevAuxFlags(int path, std::uint8_t flags) {
    std::uint8_t& stored = m_RevAuxFlags[static_cast<std::size_t>(path - kFirstRevAuxPath)];
    // A repeated report ends here, so it causes no console or MDAC traffic.
    if (stored == flags) return;
    const std::uint8_t changed = stored ^ flags;
    stored = flags;
    std::uint8_t bits = 0;
    // ORed over the four paths, so a flag cleared on one path stays set while another still has
    // it.
    for (std::uint8_t f : m_RevAuxFlags) bits |= f & 0x07;
    // Only a change in the two lowest flags triggers the command, though the byte sent carries all
    // three.
    if ((changed & 0x03) != 0) SendMonitor(12, std::span(&bits, 1));
    if ((changed & 0x07) != 0) {
        if (m_Links.mdacState != nullptr) m_Links.mdacState->SetRevAuxOverride(bits != 0);
        if (m_Links.mdacData != nullptr) m_Links.mdacData->SetPending(kUpdateRevAux);
    }
}

// Splits the channel into a bank and a bit within it: channel 19 is bank 2, bit 0x08. Bit 0 of hw
// sets the channel's eight-track enable and bit 1 its small fader law; hwt is only traced and
// passed on to the screen.
void CGenericReplies::OnRoutingBits(int channel, std::uint8_t hw, std::uint8_t hwt) {
    const int bank = channel / 8;
    const auto bit = static_cast<std::uint8_t>(1u << (channel % 8));
    // Changes this channel's bit alone and leaves the other seven channels of the bank as they
    // are.
    const auto assign = [bit](std::uint8_t& bits, bool on) {
        bits = static_cast<std::uint8_t>(on ? bits | bit : bits & ~bit);
    };
    if (IsConsoleTraceOn())
        TraceLine(fmt::sprintf(
            "#######  New Routing Channel Hardware Bits >>>   Ch: %d,  HW: %d,  HWT: %d  ///// W81: %d /////",
            channel + 1, hw & 1, hwt, hw & 2));
    if (m_Links.modes != nullptr) m_Links.modes->MarkRoutingReported(bank, bit);
    if (m_Links.eightTrackEnable != nullptr)
        assign((*m_Links.eightTrackEnable)[static_cast<std::size_t>(bank)], (hw & 1) != 0);
    if (m_Links.input != nullptr) m_Links.input->SetSmallFaderLaw(channel, (hw & 2) != 0);
    if (m_Links.revLink != nullptr) m_Links.revLink->Update8TFlag();
    const std::uint8_t event[] = {static_cast<std::uint8_t>(channel), hw, hwt};
    SendEvent(8, event);
}

// True only while the order page is selected and the section's strip is this channel, so reports
// for other channels do not overwrite what the page displays.
bool CGenericReplies::OrdPageShows(int channel) const {
    if (m_Links.mixSetup == nullptr || m_Links.mixSetup->selectionMode != kOrdPageMode) return false;
    return m_Links.modes != nullptr && m_Links.modes->SectionStrip() == channel;
}

// Follows an insert order through a hold, flag 0x10. Say the stored order is A and the hold starts
// with a report of B: A is saved and B becomes the pending order. During the hold, another B
// stores A, while a report of C stores C. A release reporting B brings back A, and one reporting C
// keeps C.
void CGenericReplies::OnOrderReport(int channel, std::uint8_t flags, std::span<const std::uint8_t, kOrderSlots> order) {
    const auto c = static_cast<std::size_t>(channel);
    std::array<std::uint8_t, kOrderSlots> reported{};
    std::ranges::copy(order, reported.begin());
    const auto show = [&](const std::array<std::uint8_t, kOrderSlots>& used) {
        if (!OrdPageShows(channel)) return;
        std::array<std::uint8_t, 10> event{static_cast<std::uint8_t>(channel), flags};
        std::ranges::copy(used, event.begin() + 2);
        SendEvent(18, event);
    };
    if (m_Links.mixSetup == nullptr) return;
    auto& insertOrder = m_Links.mixSetup->insertOrder[c];
    const auto changed = [&] {
        if (m_Links.input != nullptr) m_Links.input->MarkMixChanged();
    };
    // With flag 0x01 clear the report is stored as it is, and the hold state and saved orders are
    // not touched.
    if ((flags & 0x01) == 0) {
        show(reported);
        insertOrder = reported;
        changed();
        return;
    }
    const std::uint8_t held = (flags & 0x10) != 0 ? 1 : 0;
    std::array<std::uint8_t, kOrderSlots> used = reported;
    // The hold starts or ends with this report. Neither transition writes insertOrder; reports
    // that leave the hold as it was do that below.
    if (held != m_OrderHeld[c]) {
        if (held != 0) {
            // Must be taken at the start of the hold, because later reports during it may
            // overwrite insertOrder.
            m_SavedOrder[c] = insertOrder;
            m_PendingOrder[c] = reported;
            m_OrderHeld[c] = 1;
        } else {
            // The edit ends: a changed order stays, an unchanged one goes back to what it was.
            used = reported != m_PendingOrder[c] ? reported : m_SavedOrder[c];
            // The console gets the resulting order addressed by bank and channel bit: channel 10
            // goes to bank 1 with bit 0x04.
            std::array<std::uint8_t, 10> back{static_cast<std::uint8_t>(1u << (channel % 8)), 0};
            std::ranges::copy(used, back.begin() + 2);
            if (m_Links.toConsole != nullptr) {
                // A refused write is swallowed, so the hold still ends and the order is still
                // shown.
                try {
                    SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(channel / 8), enChannelBP, PanelCommand::SelectedBank, back);
                } catch (const CGenericCommunicationsDeviceError&) {
                }
            }
            m_OrderHeld[c] = 0;
        }
    } else {
        if (held != 0)
            insertOrder = reported == m_PendingOrder[c] ? m_SavedOrder[c] : reported;
        else
            insertOrder = reported;
        changed();
    }
    show(used);
}

// Applies a key press or encoder step to the slot's state in place, sends the matching link
// record, then reports the whole slot to the screen and through the preamp callbacks. The card key
// holds card and slot: key 6 is card 2, slot 2.
void CGenericReplies::OnPreampKey(int cardKey, int kind, std::uint8_t value) {
    if (m_Links.preamps == nullptr) return;
    CPreampTables& preamps = *m_Links.preamps;
    // Cards count from 1, so a unit whose assignment is 0 matches no key.
    const int card = cardKey / 4 + 1;
    const int slot = cardKey % 4;
    int unit = -1;
    for (int u = 0; u < CPreampTables::kUnits; ++u) {
        if (preamps.assignment[static_cast<std::size_t>(u)] == card) {
            unit = u;
            break;
        }
    }
    // A card assigned to no unit, or to one that is offline, is ignored before any state changes.
    if (unit < 0 || preamps.online[static_cast<std::size_t>(unit)] == 0) return;
    if (kind != kPreampKey && kind != kPreampEncoder) return;
    CPreampTables::SlotState& e = preamps.Slot(unit, slot);
    const bool modelA = e[0] != 0;
    const auto invert = [&e](int at) { e[static_cast<std::size_t>(at)] = e[static_cast<std::size_t>(at)] != 0 ? 0 : 1; };
    const auto record = [&](std::uint8_t control, std::uint8_t byte) {
        if (m_Links.sendPreampLinkRecord) m_Links.sendPreampLinkRecord(unit, control, slot, byte);
    };
    if (kind == kPreampKey) {
        if (modelA) {
            // Bit 0x02 takes precedence: the other key bits in the same report are then ignored,
            // and a status record goes out instead of a mode record.
            if ((value & 0x02) != 0) {
                invert(6);
                record(kPreampStatusControl, CPreampTables::StatusByte(e));
            } else {
                // These three bits are independent, so one report can flip several settings, and a
                // single mode record then carries them all.
                if ((value & 0x01) != 0) invert(2);
                if ((value & 0x04) != 0) invert(4);
                if ((value & 0x08) != 0) invert(3);
                record(kPreampModeControl, CPreampTables::ModeByte(e));
            }
        } else if ((value & 0x08) != 0) {
            invert(9);
            record(kPreampGainControl, CPreampTables::GainByte(e));
        }
    } else {
        const int at = modelA ? kPreampGainA : kPreampGainB;
        const int top = modelA ? 10 : 4;
        // Held as an int so that a step down from 0 gives -1 and clamps back to 0; in a byte it
        // would wrap to 255 and clamp to the top.
        int gain = e[static_cast<std::size_t>(at)];
        // The value 3 is a step up and any other value a step down. At either limit the gain stays
        // put, but the record is still sent.
        gain = value == 3 ? gain + 1 : gain - 1;
        e[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(std::clamp(gain, 0, top));
        if (modelA)
            record(kPreampModeControl, CPreampTables::ModeByte(e));
        else
            record(kPreampGainControl, CPreampTables::GainByte(e));
    }
    preamps.Previous(unit, slot) = e;
    // Unit and slot, leaving room for twelve bytes of slot state.
    std::array<std::uint8_t, 14> event{static_cast<std::uint8_t>(unit), static_cast<std::uint8_t>(slot)};
    std::ranges::copy(e, event.begin() + 2);
    SendEvent(22, event);
    if (m_Links.sendPreampSelect) m_Links.sendPreampSelect(unit, slot);
    if (m_Links.sendPreampState) m_Links.sendPreampState(unit, slot);
}

// Passes the readings to the screen as they arrived, then hands those of plug-in channels to the
// plug-in link. The length given must be the bounded one, since every read past the header relies
// on it.
void CGenericReplies::OnDynamicsMeters(const ConsoleMessage& message, int dataLength) {
    if (dataLength == 0) return;
    const int id = message.ByteAt(2);
    const std::uint8_t bits = message.ByteAt(6);
    std::array<std::uint8_t, 10> event{static_cast<std::uint8_t>(id), bits};
    // The first data byte is the channel mask, so one less than the length are readings. Places
    // without a reading stay zero in the event.
    const int values = std::min(dataLength - 1, 8);
    for (int k = 0; k < values; ++k) event[static_cast<std::size_t>(2 + k)] = message.ByteAt(7 + static_cast<std::size_t>(k));
    SendEvent(32, event);
    // The channels whose bit is set send their meters to the host when they are plug-in
    // channels. The panel packs the readings: one byte per set bit, in ascending bit order.
    CPluginLink* link = m_Links.pluginLink;
    if (link == nullptr || id < 0 || id > 7) return;
    int reading = 0;
    // Stops when the readings run out, even if more bits are set.
    for (int d = 0; d < 8 && reading < values; ++d) {
        if ((bits & (1u << d)) == 0) continue;
        const int channel = 8 * id + d;
        // The reading is taken before the plug-in test, so a channel that is skipped still uses up
        // its own. With id 2 and bits 0x25, the three readings belong to channels 16, 18 and 21.
        const std::uint8_t meter = message.ByteAt(7 + static_cast<std::size_t>(reading++));
        if (link->IsPluginChannel(channel)) link->SendCommand6(channel, meter);
    }
}

// With an automation link the switch sets the path's cut in the mix; without one it becomes a DAW
// button press, and paths that are not DAW channels are ignored.
void CGenericReplies::OnCutSwitch(int path, std::uint8_t state) {
    CConsoleInput* input = m_Links.input;
    if (input == nullptr) return;
    const bool on = state != 0;
    if (input->IsAutomationLink()) {
        if (input->NDawMode() != 0 || m_Links.mixSetup == nullptr) return;
        input->Actions().SetControlValue(path, 0, 2, on ? 1 : 0);
        // The value is read back after setting, and the path is marked changed only if the mix now
        // holds the requested state.
        const bool stored = m_Links.mixSetup->mixValues[static_cast<std::size_t>(path)][0][2] != 0;
        if (stored == on && m_Links.mdacData != nullptr) m_Links.mdacData->MarkChanged(kCutChangeSet, path);
        return;
    }
    if (!input->IsDawChannel(path)) return;
    if (m_Links.mdacState != nullptr) m_Links.mdacState->MarkResend(path);
    // Buttons 167 to 174 stand for the eight strips of a bank: path 10 presses 169.
    input->Actions().SendDawButton(path, 167 + path % 8, on ? 1 : 0);
}

void CGenericReplies::OnOptionsPresent(int channel, std::uint8_t options) {
    const int bank = channel / 8;
    const int strip = channel % 8;
    if (IsConsoleTraceOn())
        TraceLine(fmt::sprintf("### ### ###  Get Options Present >>>   nID: %d, Ch: %d  ||  EQ|DYN|FW: %d%d%d", bank, strip,
                               options & 1, options >> 1 & 1, options >> 2 & 1));
    // The strip is marked only when its report equals the options byte held for the whole bank; a
    // differing report is traced at most and leaves the state alone.
    if (m_Links.bankOptions != nullptr && m_Links.mdacState != nullptr &&
        (*m_Links.bankOptions)[static_cast<std::size_t>(bank)] == options)
        m_Links.mdacState->MarkOptionsPresent(bank, strip);
}

}  // namespace korvane
