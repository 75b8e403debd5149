/*
 * Switches the desk between selection modes and carries out the navigation keys within them. The
 * current mode lives in the mix setup record; the selected strip, the strip the sections stand on,
 * the previous mode and the lamp bits are kept here. SetSelMode runs the old mode's exit actions
 * and the new mode's entry actions while the record still holds the old mode, then settles the
 * mode, links the sections to their strip and brings lamps, screen, panels and DAW keys into line.
 * OnMasterNavKey takes the keys that step strips or work the external monitor page. Most lamp and
 * strip changes are only marked here, and the periodic refresh sends them.
 */
#include "deskengine/engine/SelectionModes.h"

#include <algorithm>
#include <string>

#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/base/ExtMonSources.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionLinks.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

constexpr int kStripCount = MixSetupRecord::kStripCount;

// Lamps the master rows keep that the select keys own.
bool IsSelectKeyLamp(int control) { return control == 94 || control == 96 || control == 98 || control == 110; }

}  // namespace

// Only references and addresses are stored and nothing is called on the parts here, so they need
// not be ready yet, but they must outlive this object.
CSelectionModes::CSelectionModes(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts,
                                 CEngineSections& sections, CDawKeys& daw, CSelectionEvents& events)
    : m_Input(input), m_Links(std::move(links)), m_Parts(parts), m_Sections(sections), m_pDaw(&daw), m_pEvents(&events) {}

// The index counts from button 43, so index 0 is button 43 (mode 6), index 51 is button 94 (mode
// 1) and index 67 is button 110 (mode 3). A button without a mode gives -1.
int CSelectionModes::ModeForMonitorButton(int index) {
    switch (index + 43) {
    case 43: return 6;
    case 44: return 7;
    case 94: return 1;
    case 96: return 2;
    case 98: return 4;
    case 110: return 3;
    default: return -1;
    }
}

// Without a mix setup record the mode reads as 0, so the lamp methods can run before a record is
// there.
int CSelectionModes::GetSelMode() const { return m_Links.mixSetup != nullptr ? m_Links.mixSetup->selectionMode : 0; }

bool CSelectionModes::PanelTypePresent(int panelType) const {
    return m_Links.panelMap != nullptr && m_Links.panelMap->FindPanelOfType(panelType).has_value();
}

// A negative strip, the value for no strip, counts as not covered, so callers may pass it on
// unchecked.
bool CSelectionModes::CoveredBy(int strip, int panelType) const {
    return m_Links.panelMap != nullptr && strip >= 0 && m_Links.panelMap->IsChannelPanelPresent(strip, panelType);
}

void CSelectionModes::SendToScreen(std::span<const std::uint8_t> bytes) {
    if (m_Links.toScreen) m_Links.toScreen(bytes);
}

void CSelectionModes::SendModeRecord(int mode) {
    PageMessage record;
    record.page = mode;
    SendToScreen(record.encode().span());
}

void CSelectionModes::SendEvent(int code, std::span<const std::uint8_t> data) {
    SendToScreen(EventMessage::withBytes(code, data).encode().span());
}

void CSelectionModes::SendExtMonRecord() {
    if (m_Links.mixSetup != nullptr) SendToScreen(m_Links.mixSetup->extMonRecord);
}

// Packs the four routing bytes with the lowest first: bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. The
// last byte is widened to unsigned before the shift, as its top bit would otherwise land in the
// sign bit of an int.
void CSelectionModes::SendRevAuxRecord(int position) {
    if (position < 0 || position >= kStripCount || m_Links.mixSetup == nullptr) return;
    const auto& routing = m_Links.mixSetup->routing[static_cast<std::size_t>(position)];
    RoutingSelectMessage record;
    record.channel = position;
    record.value = static_cast<std::int32_t>(routing[0] | routing[1] << 8 | routing[2] << 16 |
                                             static_cast<std::uint32_t>(routing[3]) << 24);
    SendToScreen(record.encode().span());
}

// A strip that both panel types cover gets the EQ record, since that test comes first; a strip
// that neither covers sends nothing. OnNavRelease and SetSelMode rank the two panels the same way.
void CSelectionModes::SendEqRecordFor(int strip) {
    if (CoveredBy(strip, enEQ)) {
        const auto record = m_Sections.Eq().GetStateRecord(strip).encode();
        SendToScreen(record);
    } else if (CoveredBy(strip, enEq4Band)) {
        const auto record = m_Sections.Eq().GetEq4StateRecord(strip).encode();
        SendToScreen(record);
    }
}

// The name ends at its first zero byte, or at the end of the array when it fills the whole field
// and has no terminator.
void CSelectionModes::ShowStripTitle(int strip) {
    if (m_Links.mixSetup == nullptr || strip < 0 || strip >= kStripCount) return;
    const auto& name = m_Links.mixSetup->channelNames[static_cast<std::size_t>(strip)];
    std::string title(name.data(), std::find(name.begin(), name.end(), '\0'));
    m_Parts.SetWindowTitle(title);
}

// --- lamps ------------------------------------------------------------------------------------

void CSelectionModes::SetF1(int control, int state) {
    // Section and master lamps are only stored as bits here, with a master flag raised (2 or 0) to
    // have them sent later. A control outside both ranges has no stored bit and goes straight to
    // the monitor panel, provided that it fits the one byte of the command.
    if (control >= kFirstSectionLamp && control <= kLastSectionLamp) {
        m_SectionLampBits.SetBit(control - kFirstSectionLamp, state != 0);
        m_Parts.RaiseMasterFlag(2);
    } else if (control >= kFirstMasterLamp && control <= kLastMasterLamp) {
        m_MasterLampBits.SetBit(control - kFirstMasterLamp, state != 0);
        m_Parts.RaiseMasterFlag(0);
        if (control == 100) TraceIfTracing(state != 0 ? "F1 ON" : "**F1 OFF");
    } else if (m_Links.toConsole != nullptr && control >= 0 && control <= 255) {
        SendPanelLed(*m_Links.toConsole, PanelId::Monitor, enMonitor, static_cast<std::uint8_t>(control),
                     static_cast<std::uint8_t>(state));
    }
}

// Writes the lamp into every master row as well as into the live bits. SetF1 alone leaves the rows
// as they are, so use this one when the state has to hold in all rows.
void CSelectionModes::SetMasterBit(int control, int state) {
    if (control >= kFirstMasterLamp && control <= kLastMasterLamp)
        for (auto& row : m_MasterRows) row[static_cast<std::size_t>(control - kFirstMasterLamp)] = state != 0 ? 1 : 0;
    SetF1(control, state);
}

// Puts out the master lamps in rows and bits alike, but passes over 94, 96, 98 and 110, which show
// the selection mode and the DAW mode and are set by RefreshModeLamps.
void CSelectionModes::ClearFunctionLamps() {
    for (int control = kFirstMasterLamp; control <= kLastMasterLamp; ++control) {
        if (IsSelectKeyLamp(control)) continue;
        for (auto& row : m_MasterRows) row[static_cast<std::size_t>(control - kFirstMasterLamp)] = 0;
        m_MasterLampBits.SetBit(control - kFirstMasterLamp, false);
        m_Parts.RaiseMasterFlag(0);
        if (control == 100) TraceIfTracing("**F1 OFF");
    }
}

// Derives the lamps from the record's mode, so it must run after the mode is settled. Lamp 110
// follows the DAW mode and not selection mode 3: it stays lit while, say, the EQ is selected with
// the DAW mode on.
void CSelectionModes::RefreshModeLamps() {
    const int mode = GetSelMode();
    SetF1(44, mode == 7);
    SetF1(94, mode == 1);
    SetF1(96, mode == 2);
    SetF1(98, mode == 4);
    SetF1(110, m_Input.DawMode() != 0);
    SetF1(43, mode == 6);
    RefreshBypassLamp();
    const DawBridgeView bridge = m_Parts.GetDawBridgeView();
    // Only the Mackie Control bridges drive this lamp; with the HUI bridge or without a DAW mode
    // it is dark whatever state was last reported.
    SetF1(108, m_Input.DawMode() != 0 && !bridge.IsHui() && bridge.lamp108);
    m_Parts.PostFrontPanelUpdate(FrontPanelUpdate::kDawMode, m_Input.DawMode());
    m_Parts.PostFrontPanelUpdate(FrontPanelUpdate::kSelMode, mode);
}

// Shows the flag of the strip the active section stands on, and goes dark in modes other than 1
// and 2, without a record or with a strip out of range.
void CSelectionModes::RefreshBypassLamp() {
    int state = 0;
    const MixSetupRecord* mix = m_Links.mixSetup;
    const int mode = GetSelMode();
    if (mix != nullptr && mode == 1) {
        const int strip = m_Sections.Eq().GetStrip();
        if (strip >= 0 && strip < kStripCount) state = mix->eqFlags[static_cast<std::size_t>(strip)];
    } else if (mix != nullptr && mode == 2) {
        const int strip = m_Sections.Dyn().GetStrip();
        if (strip >= 0 && strip < kStripCount) {
            const auto index = static_cast<std::size_t>(strip);
            // The dynamics section's own mode picks between the two flag sets, but for a plug-in
            // channel the plug-in link's section mode decides instead.
            bool useB = m_Sections.Dyn().GetMode() == 1;
            if (m_Parts.IsPluginChannel(strip)) useB = m_Parts.PluginSectionMode() == 5;
            state = useB ? mix->dynFlagsB[index] : mix->dynFlagsA[index];
        }
    }
    SetF1(100, state);
}

// --- SetSelMode ---------------------------------------------------------------------------------

void CSelectionModes::ExitMode(int mode) {
    switch (mode) {
    case 1: {
        // The strip is read first and then handed to the dynamics section, so that both sections
        // stand on the same strip after the EQ is left. Mode 2 does the same in the other
        // direction.
        const int eq = m_Sections.Eq().GetStrip();
        m_nSelectedStrip = -1;
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, eq);
        RefreshBypassLamp();
        if (PanelTypePresent(enDynamics)) m_Sections.Dyn().LinkChannel(eq);
        if (AnyEqPresent()) m_nSectionStrip = eq;
        break;
    }
    case 2: {
        const int dyn = m_Sections.Dyn().GetStrip();
        m_nSelectedStrip = -1;
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, dyn);
        RefreshBypassLamp();
        if (AnyEqPresent()) m_Sections.Eq().LinkChannelIfPanel(dyn);
        if (PanelTypePresent(enDynamics)) m_nSectionStrip = dyn;
        break;
    }
    case 5:
    case 10:
        if (m_pEvents != nullptr) m_pEvents->SendChannelPanelValue(0);
        break;
    case 7: {
        // The old selection has to be marked before it is cleared, or its select button would not
        // be refreshed.
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_nSelectedStrip);
        m_nSelectedStrip = -1;
        m_Parts.RaiseMasterFlag(1);
        int position = m_Sections.Rev().GetPosition();
        // Positions 72 to 76 are marked as the strip eight lower, for example 74 as 66.
        if (position >= 72 && position <= 76) position -= 8;
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, position);
        break;
    }
    case 12:
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_nSectionStrip);
        m_nSelectedStrip = -1;
        if (CoveredBy(m_nSectionStrip, enDynamics)) m_Sections.Dyn().LinkChannel(m_nSectionStrip);
        if (CoveredBy(m_nSectionStrip, enEQ) || CoveredBy(m_nSectionStrip, enEq4Band))
            m_Sections.Eq().LinkChannelIfPanel(m_nSectionStrip);
        break;
    default:
        break;
    }
}

// The record still holds the old mode here, so current is the mode being left, or the requested
// one itself when its key is pressed a second time.
void CSelectionModes::EnterMode(int requested, bool fromScreen) {
    const int current = GetSelMode();
    switch (requested) {
    case 5:
    case 10:
        if (m_pEvents != nullptr) m_pEvents->SendChannelPanelValue(1);
        break;
    case 7:
        // A second press of this mode's key is about to switch it off, so the entry actions are
        // skipped.
        if (current == 7) break;
        // The reverb/aux link keeps its position while other modes run and reads the live
        // record's routing table: the mode takes up the strip it was on.
        m_Parts.RaiseMasterFlag(1);
        m_nSelectedStrip = m_Sections.Rev().GetPosition();
        // While the routing check of the mix reset is still running it asks the channels itself.
        if (!m_Parts.IsRoutingQueryPending()) {
            for (int group = 0; group < 8; ++group) {
                // A group is marked for the routing check only while its reported byte is short of
                // 0xFF and its channel panel is present.
                if (m_RoutingReported[static_cast<std::size_t>(group)] != 0xFF &&
                    m_Links.panelMap != nullptr && m_Links.panelMap->IsPanelPresent(group, enChannelBP))
                    m_Parts.MarkBankChanged(ChangeKind::RoutingCheck, group);
            }
        }
        break;
    case 12:
        // Only a request from the screen moves the selection to the section strip; otherwise the
        // selected strip stays as it was.
        if (!fromScreen) break;
        // Marked once before and once after the change, so that both the strip losing the
        // selection and the one gaining it are refreshed.
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_nSelectedStrip);
        m_nSelectedStrip = m_nSectionStrip;
        m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_nSelectedStrip);
        // The range keeps the bank and the shift valid when no strip is selected (-1). Strip 19
        // goes to bank 2 with lamp byte 1 << 3 = 8.
        if (m_nSelectedStrip >= 0 && m_nSelectedStrip < 96) {
            const std::uint8_t lamp[] = {static_cast<std::uint8_t>(1 << (m_nSelectedStrip % 8))};
            if (m_Links.toConsole != nullptr)
                SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(m_nSelectedStrip / 8), enChannelBP, PanelCommand::SelectedBank,
                                   lamp);
        }
        break;
    default:
        break;
    }
}

// Called with the mode that was finally settled, which need not be the one requested. The plug-in
// link hears of the section first; then both sections are linked to the strip of the active one,
// and the screen gets that strip's record and its link chain.
void CSelectionModes::EnterSection(int mode) {
    if (mode == 1) {
        m_Parts.PluginSetActiveSection(1, m_nPreviousMode);
        const int eq = m_Sections.Eq().GetStrip();
        m_Sections.Eq().LinkChannel(eq);
        m_Sections.Dyn().LinkChannel(eq);
        if (AnyEqPresent()) m_nSectionStrip = eq;
        m_nSelectedStrip = eq;
        SendEqRecordFor(eq);
        if (m_pEvents != nullptr) m_pEvents->ShowLinkChain(eq);
    } else if (mode == 2) {
        m_Parts.PluginSetActiveSection(2, m_nPreviousMode);
        const int dyn = m_Sections.Dyn().GetStrip();
        m_Sections.Dyn().LinkChannel(dyn);
        m_Sections.Eq().LinkChannelIfPanel(dyn);
        if (PanelTypePresent(enDynamics)) m_nSectionStrip = dyn;
        m_nSelectedStrip = dyn;
        const auto record = m_Sections.Dyn().GetStateRecord(dyn).encode();
        SendToScreen(record);
        if (m_pEvents != nullptr) m_pEvents->ShowLinkChain(dyn);
    } else {
        m_Parts.PluginSetActiveSection(mode, m_nPreviousMode);
    }
}

void CSelectionModes::LeaveSectionLinks(Section section) {
    // The key mode's toggle switches the links mode on and off; leaving the section only switches it off.
    m_Parts.LeaveLinksMode(section);
    // All strips are marked only if an interrogate flag was really set, which spares a full
    // refresh of the select buttons on an ordinary change of mode.
    if (ClearInterrogate(section)) {
        m_Parts.MarkAllChanged(ChangeKind::FaderSelectStates);
        m_Parts.MarkAllChanged(ChangeKind::ChannelSelectStates);
    }
}

// The first flag is cleared in all sections before one is set, so at most one section has it on.
// The second flag is left alone; ClearInterrogate resets both.
void CSelectionModes::Interrogate(Section section, bool on) {
    for (auto& flags : m_InterrogateFlags) flags[0] = 0;
    m_InterrogateFlags[static_cast<std::size_t>(section)][0] = on ? 1 : 0;
}

bool CSelectionModes::ClearInterrogate(Section section) {
    auto& flags = m_InterrogateFlags[static_cast<std::size_t>(section)];
    if (flags[0] == 0 && flags[1] == 0) return false;
    flags = {0, 0};
    return true;
}

// The strip is cleared after the call because SetSelMode may select one again: with the external
// monitor page open over mode 1, a request for 0 closes the page, stays in mode 1 and selects the
// EQ's strip.
void CSelectionModes::Deselect() {
    SetSelMode(0, false, false);
    m_nSelectedStrip = -1;
}

// Key 186 is sent with state 0 in modes 1, 2 and 4 and with 1 in the others. Console type 1 with
// the DAW mode off gets it twice, for its first DAW strip and the one eight further on; otherwise
// it goes once, to unit 253.
void CSelectionModes::SendSectionKey(int mode) {
    const int state = (mode == 1 || mode == 2 || mode == 4) ? 0 : 1;
    if (m_pDaw == nullptr) return;
    if (m_Input.ConsoleType() == 1 && m_Input.DawMode() == 0) {
        m_pDaw->SendDawButton(m_Input.FirstDawFader(), 186, state);
        m_pDaw->SendDawButton(m_Input.FirstDawFader() + 8, 186, state);
    } else {
        m_pDaw->SendDawButton(253, 186, state);
    }
}

// Returns true when the request was carried through, even if it ended in another mode than asked
// for. It returns false without a record, for a section without a panel, and for numbers that only
// run the exit actions.
bool CSelectionModes::SetSelMode(int mode, bool fromScreen, bool quiet) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr) return false;
    const bool pageOpen = mix->extMonPageOpen() != 0;
    // Both values are taken before the page is closed below. Asking for the mode that lies under
    // the open page only uncovers it: exit and entry are skipped and the mode is not toggled off.
    const bool samePage = pageOpen && mode == mix->selectionMode;

    // Checks by the requested mode.
    if (mode == 3 && m_Input.DawMode() == 0) {
        // The DAW mode is about to be switched on, so a bridge that is closed or waiting for a
        // restart is restarted first.
        const DawBridgeView bridge = m_Parts.GetDawBridgeView();
        if (!bridge.socketOpen || bridge.restartRequested) m_Parts.RestartBridge();
    }
    if ((mode == 1 && !AnyEqPresent()) || (mode == 2 && !PanelTypePresent(enDynamics))) {
        if (fromScreen) mix->selectionMode = 0;
        return false;
    }

    if (!samePage) {
        ExitMode(mix->selectionMode);
        // Kept because the record is overwritten below, while the plug-in link and the clean-up
        // after modes 1 and 2 still need to know which mode was left.
        m_nPreviousMode = mix->selectionMode;
        // 11 and -1 run the exit actions only; so does a number outside the table.
        if (mode < 0 || mode > 13 || mode == 11) return false;
        EnterMode(mode, fromScreen);
    }

    if (pageOpen) {
        mix->setExtMonPageOpen(0);
        SendExtMonRecord();
        m_Parts.RaiseMasterFlag(10);
        m_Parts.RaiseMasterFlag(1);
    }

    const int current = mix->selectionMode;
    // Where a mode falls back to when it is switched off: the DAW selection if the DAW mode is on,
    // else no selection.
    const auto reselect = [&] {
        if (m_Input.DawMode() != 0) {
            mix->selectionMode = 3;
            SendModeRecord(3);
        } else {
            mix->selectionMode = 0;
        }
    };
    if (samePage) {
        SendModeRecord(current);
    } else if (mode == 3) {
        // Key 3 toggles the DAW mode when it is off or already the selection. If it is on beneath
        // another selection, such as the EQ, the key only returns to mode 3 and leaves the DAW
        // mode on.
        if (m_Input.DawMode() == 0 || current == 3) {
            if (m_pDaw != nullptr) m_pDaw->SetDawMode(0, m_Input.DawMode() == 0 ? 1 : 0);
        } else {
            mix->selectionMode = 3;
            SendModeRecord(3);
        }
    } else if (mode == 0) {
        // With the page open, a request for 0 has done its work by closing it, so the mode beneath
        // is kept and sent again.
        if (pageOpen)
            SendModeRecord(current);
        else if (current == 3 && m_pDaw != nullptr)
            m_pDaw->SetDawMode(0, 0);
        else
            reselect();
    } else if (mode == current) {
        reselect();
    } else {
        mix->selectionMode = mode;
    }
    // Read again because the branches above may have changed the mode; all that follows must go by
    // the result and not by the request.
    const int now = mix->selectionMode;

    EnterSection(now);
    RefreshModeLamps();

    if (now != 1 && m_nPreviousMode == 1) {
        SetF1(102, 0);
        SetF1(104, 0);
        // The four-band section is meant only if the EQ's strip has a four-band panel and no EQ
        // panel; a strip with neither counts as EQ.
        const Section section = CoveredBy(m_Sections.Eq().GetStrip(), enEQ) || !CoveredBy(m_Sections.Eq().GetStrip(), enEq4Band)
                                    ? kEqSection
                                    : kEq4Section;
        LeaveSectionLinks(section);
        const std::uint8_t data[] = {3, 0};  // its links mode is off now
        SendEvent(11, data);
    }
    if (now != 2 && m_nPreviousMode == 2) {
        SetF1(102, 0);
        SetF1(104, 0);
        LeaveSectionLinks(kDynSection);
        const std::uint8_t data[] = {3, 0};
        SendEvent(12, data);
    }

    if (!quiet && m_Links.toConsole != nullptr) {
        // Mode 5 sends 2, mode 10 sends 3 and all others 0. The quiet argument holds back this
        // command alone; the rest of the change runs as usual.
        const std::uint8_t value[] = {static_cast<std::uint8_t>(now == 5 ? 2 : now == 10 ? 3 : 0)};
        SendMonitorCommand(*m_Links.toConsole, MonitorCommand::SelectionStep, value);
    }
    // A request from the screen gets no mode record here, but reselect sends its own for mode 3,
    // so the screen learns of a fallback it did not ask for.
    if (!fromScreen) SendModeRecord(now);
    if (now == 2 && m_Links.toConsole != nullptr && m_Links.panelMap != nullptr) {
        // One bank is eight channels: 48 channels address panels 0 to 5, and those without a
        // dynamics panel are passed over.
        const int banks = m_Links.panelMap->GetChannelCount() / 8;
        for (int id = 0; id < banks && id < CConsolePanelMap::kPanelIds; ++id)
            if (m_Links.panelMap->IsPanelPresent(id, enDynamics))
                SendGenericCommandNoData(*m_Links.toConsole, static_cast<std::uint8_t>(id), enDynamics, PanelCommand::DynamicsReset);
    }
    SendSectionKey(now);
    return true;
}

// --- navigation keys ----------------------------------------------------------------------------

void CSelectionModes::StepRevAux(int direction) {
    // Positions run over the channels present and then from 64 to the last strip, with the gap
    // between them jumped. With 48 channels, a step up from 47 gives 64 and a step down from 64
    // gives 47. Both ends wrap round.
    const int count = m_Links.panelMap != nullptr
                          ? std::clamp(m_Links.panelMap->GetChannelCount(), 0, MixSetupRecord::kChannelStripCount)
                          : 0;
    const int position = m_Sections.Rev().GetPosition();
    if (m_nSelectedStrip != position) m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_nSelectedStrip);
    int next = position + direction;
    if (next < 0) {
        next = kStripCount - 1;
    } else if (next >= kStripCount) {
        next = 0;
    } else if (next >= count && next < 64) {
        next = direction > 0 ? 64 : std::max(count - 1, 0);
        // Without channels there is nothing below 64, so a step down from there wraps to the last
        // strip.
        if (direction < 0 && count == 0) next = kStripCount - 1;
    }
    m_Sections.Rev().LinkChannel(next);
    m_nSelectedStrip = next;
    SendRevAuxRecord(next);
    ShowStripTitle(next);
}

void CSelectionModes::OnNavRelease(int key) {
    // The record is used without a test, so the caller must have made sure that there is one, as
    // OnMasterNavKey does.
    MixSetupRecord* mix = m_Links.mixSetup;
    const int other = key == 45 ? 46 : 45;
    // The keys act on release so that the two together can form a chord. The first release, with
    // the other key still down, opens or closes the page and sets m_bNavChord; the second release
    // only clears it. Without that flag the second release would also step the strip or change the
    // page's side.
    if (m_Input.IsMonitorButtonHeld(other)) {
        mix->setExtMonPageOpen(mix->extMonPageOpen() != 0 ? 0 : 1);
        SendExtMonRecord();
        m_Parts.RaiseMasterFlag(1);
        m_Parts.RaiseMasterFlag(10);
        m_bNavChord = true;
        return;
    }
    if (m_bNavChord) {
        m_bNavChord = false;
        return;
    }
    const int direction = key == 45 ? -1 : 1;
    // While the page is open the two keys choose its side, 45 for side 0 and 46 for side 1, and do
    // not step.
    if (mix->extMonPageOpen() != 0) {
        mix->setExtMonPageSide(key == 46 ? 1 : 0);
        SendExtMonRecord();
        m_Parts.RaiseMasterFlag(1);
        m_Parts.RaiseMasterFlag(10);
        return;
    }
    const auto pluginFlag = [&](int strip) {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(m_Parts.IsPluginChannel(strip) ? 1 : 0)};
        SendEvent(46, data);
    };
    switch (mix->selectionMode) {
    case 7:
        StepRevAux(direction);
        break;
    case 1: {
        const int old = m_Sections.Eq().GetStrip();
        // Taken before the step, to be compared with the new strip. The EQ and the four-band EQ
        // have separate links modes, so a step from one kind of panel to the other must switch off
        // the links mode of the section left behind.
        const bool oldFour = CoveredBy(old, enEq4Band) && !CoveredBy(old, enEQ);
        m_Sections.Eq().Step(direction > 0 ? 1 : 0);
        const int eq = m_Sections.Eq().GetStrip();
        const bool newFour = CoveredBy(eq, enEq4Band) && !CoveredBy(eq, enEQ);
        if (oldFour != newFour) {
            const Section section = oldFour ? kEq4Section : kEqSection;
            LeaveSectionLinks(section);
            const std::uint8_t data[] = {3, 0};  // its links mode is off now
            SendEvent(11, data);
        }
        m_nSelectedStrip = eq;
        // The dynamics section follows the EQ's strip, as in EnterSection, so that a later change
        // to mode 2 opens on the same strip.
        m_Sections.Dyn().LinkChannel(eq);
        if (AnyEqPresent()) m_nSectionStrip = eq;
        SendEqRecordFor(eq);
        ShowStripTitle(eq);
        pluginFlag(eq);
        if (m_pEvents != nullptr) m_pEvents->ShowLinkChain(eq);
        break;
    }
    case 2: {
        m_Sections.Dyn().Step(direction > 0 ? 1 : 0);
        const int dyn = m_Sections.Dyn().GetStrip();
        m_nSelectedStrip = dyn;
        m_Sections.Eq().LinkChannelIfPanel(dyn);
        if (PanelTypePresent(enDynamics)) m_nSectionStrip = dyn;
        const auto record = m_Sections.Dyn().GetStateRecord(dyn).encode();
        SendToScreen(record);
        ShowStripTitle(dyn);
        if (m_pEvents != nullptr) m_pEvents->ShowLinkChain(dyn);
        pluginFlag(dyn);
        break;
    }
    default:
        break;
    }
}

// Returns whether the key was used. Keys 45 and 46 act on release and the others on press; the
// opposite edge returns false, as does an unknown key or a missing record.
bool CSelectionModes::OnMasterNavKey(int key, int state) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr) return false;
    if (key == 45 || key == 46) {
        if (state != 0) return false;
        OnNavRelease(key);
        return true;
    }
    if (key >= 47 && key <= 54) {
        if (state == 0) return false;
        if (mix->extMonPageOpen() != 0) {
            CExtMonSources sources(mix->extMonRecord);
            // Key 47 gives source 3 and key 54 gives 10 on side 0; side 1 adds 8, for 11 to 18.
            sources.Toggle(key - 44 + 8 * (mix->extMonPageSide() != 0 ? 1 : 0));
            SendExtMonRecord();
            m_Parts.RaiseMasterFlag(1);
            m_Parts.RaiseMasterFlag(11);
        }
        if (mix->selectionMode == 7 && m_Sections.Rev().OnKey(key) != 0) SendRevAuxRecord(m_Sections.Rev().GetPosition());
        return true;
    }
    if (key == 55 || key == 56 || key == 120 || key == 121) {
        if (state == 0) return false;
        // Outside mode 7 these keys do nothing, but the press still counts as used.
        if (mix->selectionMode != 7) return true;
        if (key == 120 || key == 121) {
            // The side is set and reported to the screen before the key itself is passed on below.
            const int side = key == 121 ? 1 : 0;
            m_Sections.Rev().SetSide(side);
            SendToScreen(EventMessage::withValue(7, side).encode().span());
        }
        if (m_Sections.Rev().OnKey(key) != 0) SendRevAuxRecord(m_Sections.Rev().GetPosition());
        return true;
    }
    return false;
}

}  // namespace korvane
