/*
 * Turns select keys into a selection mode, a selected strip and a linked section, and reports the
 * result to the screen and the panels. The four selections share one pattern: choosing the
 * selected strip again in its own mode deselects it, otherwise the mode is entered before the new
 * strip is stored. ShowLinkChain leaves display flags behind, which GetPathSelState later consults
 * when it works out how a strip's select state shows. The DAW bank refresh and the update after a
 * store load push whole groups of state out again, and the remaining queries read the mix setup
 * record without changing it.
 */
#include "deskengine/engine/SelectionEvents.h"

#include <algorithm>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/EventMessage.h"
#include "deskengine/engine/DawKeys.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/PathLinkTable.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionLinks.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

constexpr int kElementBase = MixSetupRecord::kMonitorElementBase;
constexpr int kStripCount = MixSetupRecord::kStripCount;
// Banks 12 and above lie beyond the panel map.
constexpr int kSelectableBanks = 12;
// The DAW view's answer for a strip the DAW has selected (Mackie Control bridges).
constexpr int kDawSelected = 170;

}  // namespace

// The modes and the DAW keys are kept as pointers to the caller's objects, so both must outlive
// this one. The pointers and callbacks inside the links may be empty, and the methods below test
// them before use.
CSelectionEvents::CSelectionEvents(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts,
                                   CEngineSections& sections, CSelectionModes& modes, CDawKeys& daw)
    : m_Input(input), m_Links(std::move(links)), m_Parts(parts), m_Sections(sections), m_pModes(&modes), m_pDaw(&daw) {}

bool CSelectionEvents::Covered(int strip, int panelType) const {
    return m_Links.panelMap != nullptr && strip >= 0 && m_Links.panelMap->IsChannelPanelPresent(strip, panelType);
}

// Takes a strip number divided by 8, so strip 70 is asked as bank 8. A bank past the panel map
// counts as having no panel, so callers need no upper check. They must still refuse negative
// strips themselves, because -1 / 8 is 0 and would be taken for the first bank.
bool CSelectionEvents::BankHas(int bank, int panelType) const {
    return m_Links.panelMap != nullptr && bank >= 0 && bank < kSelectableBanks &&
           m_Links.panelMap->IsPanelPresent(bank, panelType);
}

// Counts full banks: 60 channel strips give 7, and the last four strips are left out.
int CSelectionEvents::ChannelBanks() const {
    if (m_Links.panelMap == nullptr) return 0;
    return std::clamp(m_Links.panelMap->GetChannelCount(), 0, MixSetupRecord::kChannelStripCount) / 8;
}

void CSelectionEvents::SendToScreen(std::span<const std::uint8_t> bytes) {
    if (m_Links.toScreen) m_Links.toScreen(bytes);
}

void CSelectionEvents::SendEvent(int code, std::span<const std::uint8_t> data) {
    SendToScreen(EventMessage::withBytes(code, data).encode().span());
}

void CSelectionEvents::SendEqRecordFor(int strip) {
    if (strip < 0 || strip >= 96) return;
    // The EQ panel is tried first, so a bank that reports both types gets the plain EQ record. A
    // bank with neither sends nothing.
    if (BankHas(strip / 8, enEQ)) {
        const auto record = m_Sections.Eq().GetStateRecord(strip).encode();
        SendToScreen(record);
    } else if (BankHas(strip / 8, enEq4Band)) {
        const auto record = m_Sections.Eq().GetEq4StateRecord(strip).encode();
        SendToScreen(record);
    }
}

// --- selections -----------------------------------------------------------------------------------

void CSelectionEvents::OnEqSelect(int path) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || m_pModes == nullptr || path < 0) return;
    // Both the mode and the strip must match for a deselect. The same strip pressed while another
    // mode is on is a new selection and goes on below.
    if (mix->selectionMode == 1 && path == m_pModes->SelectedStrip()) {
        TraceLine("EQ DE-SEL");
        m_pModes->Deselect();
        return;
    }
    // This test comes before any state is touched, so a press on a bank without an EQ or four-band
    // panel leaves the current selection as it was.
    const int bank = path / 8;
    if (!BankHas(bank, enEQ) && !BankHas(bank, enEq4Band)) return;
    TraceLine("New EQ SEL = " + std::to_string(path));
    // The mode change comes first and the strip is stored after it, so the new path stands
    // whatever the mode change does to the selection.
    if (mix->selectionMode != 1) m_pModes->SetSelMode(1, false, false);
    m_pModes->SetSelectedStrip(path);
    m_Sections.Eq().LinkChannel(path);
    // The record is taken for the strip the EQ section reports after linking, so LinkChannel must
    // have run before this.
    SendEqRecordFor(m_Sections.Eq().GetStrip());
    // Must follow LinkChannel, because in mode 1 the section's strip decides which link table is
    // shown.
    ShowLinkChain(path);
}

void CSelectionEvents::OnDynSelect(int path) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || m_pModes == nullptr || path < 0) return;
    if (mix->selectionMode == 2 && path == m_pModes->SelectedStrip()) {
        TraceLine("EQ DE-SEL");
        m_pModes->Deselect();
        return;
    }
    // As with EQ, an uncovered bank is refused before the mode, the strip or the section changes.
    if (!BankHas(path / 8, enDynamics)) return;
    TraceLine("New DYN SEL = " + std::to_string(path));
    if (mix->selectionMode != 2) m_pModes->SetSelMode(2, false, false);
    m_pModes->SetSelectedStrip(path);
    m_Sections.Dyn().LinkChannel(path);
    // The section is asked for its strip after linking, and a record goes out only when the answer
    // lies in the 12 banks of 8, 0-95.
    const int strip = m_Sections.Dyn().GetStrip();
    if (strip >= 0 && strip < 96) {
        const auto record = m_Sections.Dyn().GetStateRecord(strip).encode();
        SendToScreen(record);
    }
    ShowLinkChain(path);
}

void CSelectionEvents::SelectRoutingPath(int path, int position) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || m_pModes == nullptr || path < 0 || position < 0 || position >= kStripCount) return;
    // Two numbers are in play: path is the selected strip, position is what the routing section is
    // linked to. A deselect needs both to match, so the same path with another position moves the
    // section without leaving mode 7.
    if (mix->selectionMode == 7 && path == m_pModes->SelectedStrip() && m_Sections.Rev().GetPosition() == position) {
        TraceLine("DE-SEL");
        m_pModes->Deselect();
        return;
    }
    TraceLine("New SEL = " + std::to_string(position));
    if (mix->selectionMode != 7) {
        m_pModes->SetSelMode(7, false, false);
    } else if (!m_Parts.IsRoutingQueryPending()) {
        // Reached when mode 7 was already on and no routing query is waiting. The channel banks
        // are then marked for a routing check, except those whose reported value is 0xFF. Entering
        // the mode takes the other branch and marks nothing here.
        for (int bank = 0; bank < 8; ++bank)
            if (BankHas(bank, enChannelBP) && m_pModes->RoutingReported(bank) != 0xFF)
                m_Parts.MarkBankChanged(ChangeKind::RoutingCheck, bank);
    }
    m_pModes->SetSelectedStrip(path);
    m_Sections.Rev().LinkChannel(position);
    m_pModes->SendRevAuxRecord(position);
}

void CSelectionEvents::SelectOrdPath(int path) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || m_pModes == nullptr || path < 0 || path >= kStripCount) return;
    if (mix->selectionMode == 12 && path == m_pModes->SelectedStrip()) {
        TraceLine("DE-SEL");
        m_pModes->Deselect();
        return;
    }
    TraceLine("New SEL = " + std::to_string(path));
    // The section strip is set before the mode changes, while the selected strip is set after it.
    // Keep this order, since SetSelMode runs between the two and sees the new section strip with
    // the old selection.
    m_pModes->SetSectionStrip(path);
    if (mix->selectionMode != 12) m_pModes->SetSelMode(12, false, false);
    // Marks the strip the modes still report as selected, before the next line overwrites it. The
    // new path is marked further down, so both the strip that loses the selection and the one that
    // gains it are refreshed.
    m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, m_pModes->SelectedStrip());
    m_pModes->SetSelectedStrip(path);
    const int bank = path / 8;
    // The two sections follow the selection only where the bank carries their panel; elsewhere
    // they stay on the strip they had.
    if (BankHas(bank, enDynamics)) m_Sections.Dyn().LinkChannel(path);
    if (BankHas(bank, enEQ) || BankHas(bank, enEq4Band)) m_Sections.Eq().LinkChannelIfPanel(path);
    m_Parts.MarkChanged(ChangeKind::ChannelSelectStates, path);
    if (m_Links.toConsole != nullptr) {
        // One bit names the strip within its bank: path 13 goes to bank 1 with bit 5 set, the
        // value 32.
        const std::uint8_t request[] = {static_cast<std::uint8_t>(1 << (path % 8))};
        SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(bank), enChannelBP, PanelCommand::SelectedBank, request);
    }
}

// --- link chains ------------------------------------------------------------------------------------

std::vector<int> CSelectionEvents::LinkChain(std::span<const std::int16_t> ring, int path) {
    // Returns the strips linked with path in ascending order, path included, or an empty list when
    // it is not linked. With entries 135 to 140 and 140 back to 135, path 3 starts at element 135
    // and gives 3 and 8.
    std::vector<int> chain;
    const int start = path + kElementBase;
    // An element outside the table reads as -1, the same as an entry without a successor, so a bad
    // link ends the walk instead of reading past the span.
    const auto entry = [&](int element) {
        return element >= 0 && static_cast<std::size_t>(element) < ring.size() ? ring[static_cast<std::size_t>(element)]
                                                                                 : -1;
    };
    // An element that points to itself counts as unlinked. ShowLinkChain relies on the empty
    // result to clear its display flag.
    if (path < 0 || entry(start) == start || entry(start) < 0) return chain;
    chain.push_back(path);
    // A ring that never comes back to its start ends after as many steps as the table has entries.
    int element = entry(start);
    for (std::size_t steps = 0; element >= 0 && element != start && steps < ring.size(); ++steps) {
        // Elements below the base are strip numbers already; the others have the base taken off,
        // so both kinds come out as strips.
        chain.push_back(element < kElementBase ? element : element - kElementBase);
        element = entry(element);
    }
    std::sort(chain.begin(), chain.end());
    return chain;
}

void CSelectionEvents::ShowLinkChain(int path) {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || m_pModes == nullptr) return;
    // Modes 1 and 2 have a chain to show. In any other mode the method leaves without touching
    // flags, marks or the screen.
    const int mode = mix->selectionMode;
    std::vector<int> chain;
    int code = 0;
    if (mode == 1) {
        // The strip the EQ section is on chooses the table, ring B for the EQ panel and ring D for
        // the four-band panel, while path is where the walk starts.
        const int s = m_Sections.Eq().GetStrip();
        if (s < 0 || s > 95) return;
        const bool eq = BankHas(s / 8, enEQ);
        const bool four = !eq && BankHas(s / 8, enEq4Band);
        if (eq)
            chain = LinkChain(mix->linkRingsB, path);
        else if (four)
            chain = LinkChain(mix->linkRingsD, path);
        // Only the flag of the panel type found is written. LinkDisplaySelState reads these flags
        // later to decide whether the select states show the links.
        if (eq)
            m_LinkDisplayFlags[CSelectionModes::kEqSection] = chain.empty() ? 0 : 1;
        else if (four)
            m_LinkDisplayFlags[CSelectionModes::kEq4Section] = chain.empty() ? 0 : 1;
        code = 11;
    } else if (mode == 2) {
        chain = LinkChain(mix->linkRingsC, path);
        m_LinkDisplayFlags[CSelectionModes::kDynSection] = chain.empty() ? 0 : 1;
        code = 12;
    } else {
        return;
    }
    // The marks come after the flags are set, so a refresh that answers them already sees the new
    // chain.
    m_Parts.MarkAllChanged(ChangeKind::FaderSelectStates);
    m_Parts.MarkAllChanged(ChangeKind::ChannelSelectStates);
    // The data is the byte 6, the number of strips and then the strips: the chain 3 and 8 goes out
    // as 6, 2, 3, 8. An empty chain is sent too, as 6, 0, so the screen also learns that nothing
    // is linked.
    std::vector<std::uint8_t> data{6, static_cast<std::uint8_t>(chain.size())};
    for (int strip : chain) data.push_back(static_cast<std::uint8_t>(strip));
    EventMessage event = EventMessage::withBytes(code, data);
    event.argument = 66;
    SendToScreen(event.encode().span());
}

// --- panels and DAW banks ---------------------------------------------------------------------------

void CSelectionEvents::SendChannelPanelValue(std::int32_t value) {
    if (m_Links.toConsole == nullptr) return;
    // The value goes out low byte first: 258 becomes 2, 1, 0, 0. Through the unsigned type a
    // negative value splits into its two's complement bytes, so -2 becomes 254, 255, 255, 255.
    const auto raw = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(raw), static_cast<std::uint8_t>(raw >> 8),
                                  static_cast<std::uint8_t>(raw >> 16), static_cast<std::uint8_t>(raw >> 24)};
    for (int id = 0; id < ChannelBanks(); ++id)
        SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(id), enChannelBP, PanelCommand::ChannelPanelValue, bytes);
    SendGenericCommand(*m_Links.toConsole, PanelId::Master, enRevAux, PanelCommand::ChannelPanelValue, bytes);
}

bool CSelectionEvents::IsDawBank(int bank) const { return m_pDaw != nullptr && m_pDaw->IsDawBankGroup(bank, false); }

bool CSelectionEvents::IsOrdinaryBank(int bank) const {
    // On console type 0 every bank is ordinary, and on types other than 0 and 1 none is. Type 1
    // excludes the two banks that begin at the first DAW fader: with that fader at 48, banks 6 and
    // 7.
    if (m_Input.ConsoleType() == 0) return true;
    if (m_Input.ConsoleType() != 1) return false;
    const int first = m_Input.FirstDawFader() / 8;
    return bank != first && bank != first + 1;
}

void CSelectionEvents::RefreshDawBanks(bool sendDawMode) {
    if (m_pDaw == nullptr) return;
    CDawKeys& daw = *m_pDaw;
    const bool dawConsole = m_Input.ConsoleType() == 1;
    const bool dawOn = m_Input.DawMode() != 0;
    const bool ndawOn = m_Input.NDawMode() != 0;
    daw.ForgetDawModeSettle();
    // Bank 8 is the master section, so this loop runs one further than the channel-bank loops
    // below.
    for (int bank = 0; bank <= 8; ++bank) {
        m_Parts.MarkBankChanged(ChangeKind::FaderSelectStates, bank);
        // With either DAW mode on, value sets 0-2 are marked for DAW banks alone. With both off,
        // banks that are not ordinary get the same marks, and ordinary banks have their path
        // values marked and their data refreshed.
        if (dawOn || ndawOn) {
            if (IsDawBank(bank))
                for (int set : {0, 1, 2}) m_Parts.MarkBankChanged(set, bank);
        } else if (!IsOrdinaryBank(bank)) {
            for (int set : {0, 1, 2}) m_Parts.MarkBankChanged(set, bank);
        } else {
            m_Parts.MarkBankChanged(ChangeKind::PathValues0, bank);
            m_Parts.DataMdac(bank);
            const int id = bank;
            // The DAW mode goes to the panel type that serves the bank, the rev/aux panel for bank
            // 8, and only if the panel map reports it present.
            const int type = bank == 8 ? enRevAux : enChannelBP;
            if (sendDawMode && m_Links.toConsole != nullptr && m_Links.panelMap != nullptr &&
                m_Links.panelMap->IsPanelPresent(id, type))
                SendDawMode(*m_Links.toConsole, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type),
                            m_Input.DawMode(), m_Input.NDawMode());
        }
        if (dawConsole) {
            m_Parts.MarkBankChanged(ChangeKind::DawLamps, bank);
            m_Parts.MarkBankChanged(ChangeKind::DawSelectLamps, bank);
            if (bank < 8) m_Parts.MarkBankChanged(ChangeKind::DawChannelLamps, bank);
        }
        if (IsDawBank(bank))
            for (int set : {6, 17, 16, 6}) m_Parts.MarkBankChanged(set, bank);
    }
    // This follows NDawMode alone; DawMode does not affect it. The same value goes to the front
    // panel, the key lamp, the input's own lamp state, the DAW and the screen, so that they agree.
    const std::uint8_t n = ndawOn ? 1 : 0;
    if (dawConsole) {
        m_Parts.PostFrontPanelUpdate(FrontPanelUpdate::KeyboardLamp(11), n);
        if (m_Links.toConsole != nullptr) SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, 11, n);
        m_Input.SetKeyboardLampState(11, n);
    }
    daw.SendDawButton(CDawKeys::kUnitZero, 154, n);
    const std::uint8_t state[] = {n};
    SendEvent(38, state);
    if (!dawConsole && IsDawBank(8) && m_Links.toConsole != nullptr)
        SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, 39, m_Input.DawMode());
    if (dawConsole) {
        // The ReadHuiMidiChannels calls and the resynchronise sends alternate, so their order
        // matters. With both modes off, all units get 0 after the first call, and the two groups
        // from the first DAW fader get 1 after the second. With a mode on, all units get 1.
        if (!dawOn && !ndawOn) {
            m_Parts.ReadHuiMidiChannels(true);
            daw.SendDawButton(CDawKeys::kAllUnits, ConsoleCode::kResynchronise, 0);
            m_Parts.ReadHuiMidiChannels(false);
            daw.SendDawButton(m_Input.FirstDawFader(), ConsoleCode::kResynchronise, 1);
            daw.SendDawButton(m_Input.FirstDawFader() + 8, ConsoleCode::kResynchronise, 1);
        } else {
            m_Parts.ReadHuiMidiChannels(true);
            daw.SendDawButton(CDawKeys::kAllUnits, ConsoleCode::kResynchronise, 1);
        }
        // A negative group counts as 0, so the view starts at strip 0 then; group 2 starts it at
        // strip 16.
        m_Parts.SetDawViewStart(8 * std::max(m_Parts.DawBucketGroup(0, false), 0));
        m_Parts.ReadHuiMidiChannels(dawOn || ndawOn);
    } else {
        daw.SendDawButton(CDawKeys::kAllUnits, ConsoleCode::kResynchronise, dawOn || ndawOn ? 1 : 0);
    }
    // When NDawMode is on with its latch set, the DAW is given the desk's current levels for banks
    // that are both DAW and ordinary.
    if (ndawOn && m_Input.IsNDawLatch() && m_Links.mixSetup != nullptr) {
        for (int bank = 0; bank < 8; ++bank) {
            if (!IsDawBank(bank) || !IsOrdinaryBank(bank)) continue;
            for (int k = 0; k < 8; ++k) {
                const int s = bank * 8 + k;
                const auto index = static_cast<std::size_t>(s);
                const std::int16_t level = m_Links.mixSetup->mixValues[index][0][0];
                // The level is stored in the DAW state as well as sent, so the local copy matches
                // what the DAW was told. The touch code after it is sent with 0.
                if (m_Links.dawState != nullptr) m_Links.dawState->strips[index].SetFaderPosition(level);
                daw.SendDawValue(s, ConsoleCode::kFaderLevels.at(k), level);
                m_Input.ClearDawFaderTime(s);
                daw.SendDawButton(s, ConsoleCode::kFaderTouches.at(k), 0);
                // The switch value is inverted on the way out: a stored 0 is sent as mute 1, and
                // anything else as 0.
                if (m_Input.IsAutomationLink())
                    daw.SendDawButton(s, ConsoleCode::kSetMutes.at(k),
                                      m_Links.mixSetup->mixValues[index][0][2] == 0 ? 1 : 0);
            }
            if (!m_Input.IsAutomationLink() && m_Links.toConsole != nullptr)
                SendGenericCommandNoData(*m_Links.toConsole, static_cast<std::uint8_t>(bank), enChannelBP, PanelCommand::DawBankReset);
        }
    }
    if (m_Input.IsAutomationLink()) {
        // Bit 0 tells whether strip 64 is a DAW fader and bit 1 whether NDawMode is on, so both
        // together send 3.
        const std::uint8_t dawState[] = {
            static_cast<std::uint8_t>((m_Input.IsDawFader(64) ? 1 : 0) + (ndawOn ? 2 : 0))};
        SendEvent(16, dawState);
    }
    // Cleared after the levels have gone out, so a later refresh does not send them again unless
    // the latch is set anew.
    m_Input.ClearNDawLatch();
    // Flag 20 is raised at most once per change of NDawMode, and only if some bank is both DAW and
    // ordinary. The remembered state moves on either way.
    if (m_Parts.IsDirectFaderMdac() && m_bLastNDawMdac != ndawOn) {
        m_bLastNDawMdac = ndawOn;
        for (int bank = 0; bank < 8; ++bank) {
            if (IsDawBank(bank) && IsOrdinaryBank(bank)) {
                m_Parts.RaiseMasterFlag(20);
                break;
            }
        }
    }
    daw.ResendMeterAndPanelModes();
}

void CSelectionEvents::UpdateAfterStoreLoad() {
    MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr) return;
    // A stored monitor fader position is replayed through the normal fader input, low byte first,
    // as if the fader had moved. It is then replaced by the no-position value, so the next call
    // does not replay it.
    if (mix->monitorFaderPos != MixSetupRecord::kNoMonitorFaderPos) {
        const auto position = static_cast<std::uint16_t>(mix->monitorFaderPos);
        const std::uint8_t bytes[] = {static_cast<std::uint8_t>(position), static_cast<std::uint8_t>(position >> 8)};
        m_Input.OnFaderIn(PanelId::Monitor, enFaders, 1, bytes);
        mix->monitorFaderPos = MixSetupRecord::kNoMonitorFaderPos;
    }
    m_Parts.RefreshEverything();
    for (int bank = 0; bank < 8 && m_Links.toConsole != nullptr; ++bank) {
        if (!BankHas(bank, enChannelBP)) continue;
        // The initialiser sets byte 0 to 255 and the rest to 0. The loop fills bytes 1-8 from the
        // bank's strips, so strip 19, the fourth of bank 2, lands in byte 4 and the leading 255
        // stays.
        std::array<std::uint8_t, 9> first{255};
        std::array<std::uint8_t, 9> second{255};
        for (int k = 0; k < 8; ++k) {
            const auto& bytes = mix->channelPanelBytes[static_cast<std::size_t>(bank * 8 + k)];
            first[static_cast<std::size_t>(k + 1)] = bytes[0];
            second[static_cast<std::size_t>(k + 1)] = bytes[1];
        }
        SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(bank), enChannelBP, PanelCommand::FirstOrd, first);
        SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(bank), enChannelBP, PanelCommand::SecondOrd, second);
    }
    if (m_Input.IsAutomationLink()) m_Input.Send8TGroups(true);
}

void CSelectionEvents::SetKeyboardLamps(std::uint8_t on) {
    m_Parts.SetAutoMode(on);
    for (int lamp = 0; lamp <= 4; ++lamp) {
        // The state is recorded before the send, so it holds even without a console or when the
        // write is refused. The try block sits inside the loop, so one refusal does not stop the
        // other lamps.
        m_Input.SetKeyboardLampState(lamp, on);
        if (m_Links.toConsole == nullptr) continue;
        try {
            SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp), on != 0 ? 1 : 0);
        } catch (const CGenericCommunicationsDeviceError&) {
            // A console link that refuses a write leaves the lamps to the next refresh.
        }
    }
}

// --- strip queries ------------------------------------------------------------------------------------

std::int32_t CSelectionEvents::GetPathSelState(int path, bool faderSel) const {
    const MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || path < 0 || path >= kStripCount || m_pModes == nullptr) return 0;
    // Fader-side elements are the strip numbers themselves and channel-side ones lie a base
    // higher: path 5 is element 5 or 137. The sources below are asked in order of precedence: DAW
    // strip, trim selection, key modes, link display, plain selection.
    const int e = faderSel ? path : path + kElementBase;
    if (faderSel && (m_Input.IsDawFader(path) || m_Input.IsDawChannel(path))) return DawStripSelState(path);
    if (const std::optional<bool> trimSelected = m_Parts.TrimSelection(path, faderSel ? 0 : 1))
        return *trimSelected ? 1 : 0;
    bool applies = false;
    // The applies flag separates a final answer of 0 from a source that has nothing to say, which
    // passes the question on.
    const std::int32_t keyModeState = KeyModeSelState(path, e, faderSel, applies);
    if (applies) return keyModeState;
    const std::int32_t displayState = LinkDisplaySelState(e, faderSel, applies);
    if (applies) return displayState;
    // The plain selection shows on the channel side only; the fader side gets 0 here.
    return !faderSel && path == m_pModes->SelectedStrip() ? 1 : 0;
}

std::int32_t CSelectionEvents::DawStripSelState(int path) const {
    const DawBridgeView bridge = m_Parts.GetDawBridgeView();
    // This offset is the strip the DAW view starts from. A path beyond the DAW state has no strip
    // record, so the lamp views below give 0 for it.
    const int first = bridge.faderOffset;
    int v = 0;
    const DawStripRecord* strip = m_Links.dawState != nullptr && path < DawState::kStrips
                                      ? &m_Links.dawState->strips[static_cast<std::size_t>(path)]
                                      : nullptr;
    if (bridge.IsHui() && bridge.view == 3) {
        v = path == first ? 1 : 0;
    } else if ((bridge.IsHui() && bridge.view == 7) || (!bridge.IsHui() && bridge.mackieView == 7)) {
        // The DAW's record-arm lamp of the strip.
        v = strip != nullptr ? strip->state[1] : 0;
    } else if (bridge.IsHui() && bridge.view == 8) {
        // The DAW's automation lamp of the strip.
        v = strip != nullptr ? strip->state[2] : 0;
    } else if (bridge.view == 1 || bridge.view == 2 || bridge.view == 9) {
        // Without a DAW selection, the half bank of four that holds the offset is shown: an offset
        // of 10 lights strips 8-11.
        if (!bridge.IsHui() && bridge.IsDawSelected(path)) v = kDawSelected;
        else v = (path / 8 == first / 8 && (path % 8 >= 4) == (first % 8 >= 4)) ? 1 : 0;
    }
    // The console type chooses the code pair: 1 for shown and 2 for DAW-selected on type 1, 7 and
    // 8 on the others.
    const bool dawConsole = m_Input.ConsoleType() == 1;
    if (v == kDawSelected) return dawConsole ? 2 : 8;
    if (v != 0) return dawConsole ? 1 : 7;
    return 0;
}

std::int32_t CSelectionEvents::KeyModeSelState(int path, int e, bool faderSel, bool& applies) const {
    applies = false;
    const SelectionAutomationParts automation = m_Parts.AutomationParts();
    const CKeyModes* keys = automation.keyModes;
    if (keys == nullptr) return 0;
    const int section = faderSel ? 0 : 1;
    // The shown states of a gang or ring: the element itself (leads), a member of it.
    const int own = faderSel ? 5 : 2;
    // On the fader side a leader shows 5 and a member 4; on the channel side they show 2 and 1.
    const int member = faderSel ? 4 : 1;
    const CGangStore* gangs = automation.gangStore;
    const CPathLinkTable* tableA = automation.pathLinks[0];
    const bool shift = m_Input.IsShiftPressed();
    // Set ahead of the tests so that each return below, even one of 0, is final. It is cleared
    // again at the end when no key mode took the question.
    applies = true;
    if (keys->IsKeyMode2() && shift && gangs != nullptr) {
        // The whole gang map: leaders, members, and members that lead gangs of their own.
        const bool inGang = gangs->LeaderOf(e) != -1;
        // A leader that is itself in another gang shows one more than a plain leader: 3 on the
        // channel side, 6 on the fader side.
        if (gangs->HasMembers(e)) return inGang ? own + 1 : own;
        return inGang ? member : 0;
    }
    if (keys->IsKeyMode1() && shift && tableA != nullptr) return tableA->GetLinkState(path, section);
    if (keys->IsKeyMode2() && gangs != nullptr) {
        // Without shift, only the gang last touched is shown. Its element leads, its members
        // follow, and -1 means nothing has been touched yet.
        const int t = gangs->LastTouched();
        if (t == e) return own;
        if (t == -1) return 0;
        return gangs->IsMember(t, e) ? member : 0;
    }
    if (keys->IsKeyMode1() && tableA != nullptr) {
        const int t = tableA->LastTouched();
        if (t == e) return own;
        if (t == -1) return 0;
        return tableA->IsInRing(t, e) ? member : 0;
    }
    // The sections' interrogate flags and links modes: EQ (table B), four-band EQ (D), dynamics (C).
    static constexpr std::array<std::pair<CSelectionModes::Section, std::size_t>, 3> kSections{
        {{CSelectionModes::kEqSection, 1}, {CSelectionModes::kEq4Section, 2}, {CSelectionModes::kDynSection, 3}}};
    for (const auto& [sectionFlag, table] : kSections) {
        const CPathLinkTable* links = automation.pathLinks[table];
        if (links == nullptr) continue;
        // The interrogate flag comes before the links mode and shows the table's own state for the
        // strip. The first section with either one on decides, so EQ hides the four-band and
        // dynamics sections.
        if (m_pModes->InterrogateFlags(sectionFlag)[0] != 0)
            return links->GetLinkState(path, section);
        if (keys->Links()[static_cast<std::size_t>(sectionFlag)] != 0) {
            const int t = links->LastTouched();
            if (t == e) return 3;
            if (t == -1) return 0;
            return links->IsInRing(t, e) ? 1 : 0;
        }
    }
    applies = false;
    return 0;
}

std::int32_t CSelectionEvents::LinkDisplaySelState(int e, bool faderSel, bool& applies) const {
    // The first link-display flag that is set, EQ first; an element it does not link falls through.
    static constexpr std::array<std::pair<CSelectionModes::Section, std::size_t>, 3> kSections{
        {{CSelectionModes::kEqSection, 1}, {CSelectionModes::kEq4Section, 2}, {CSelectionModes::kDynSection, 3}}};
    applies = false;
    for (const auto& [sectionFlag, table] : kSections) {
        if (m_LinkDisplayFlags[static_cast<std::size_t>(sectionFlag)] == 0) continue;
        const CPathLinkTable* links = m_Parts.AutomationParts().pathLinks[table];
        if (links == nullptr || !links->IsLinked(e)) return 0;
        applies = true;
        // The flag has already claimed the answer here, so with no strip selected the state is 0
        // and the plain selection is not asked.
        const int selected = m_pModes->SelectedStrip();
        if (selected < 0) return 0;
        // The selected strip is moved to the same side as e before comparing, as fader and channel
        // elements are separate. The strip itself gives 1 and the others in its ring 2.
        const int x = faderSel ? selected : selected + kElementBase;
        if (x == e) return 1;
        return links->IsInRing(x, e) ? 2 : 0;
    }
    return 0;
}

std::int32_t CSelectionEvents::IsPathFlag40(int path) const {
    // The held button wins: a plug-in channel whose button 6 is held gives 1, not 10.
    if (m_Input.IsPathButtonHeld(path, 6)) return 1;
    if (m_Parts.IsPluginChannel(path) && m_Parts.ShowsPluginChannel()) return 10;
    return 0;
}

bool CSelectionEvents::IsPathValueZero(int path, int section, bool eightTrack) const {
    const MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || path < 0) return false;
    if (eightTrack) {
        // Takes either a strip number or a bare eight-track index: the first eight-track strip and
        // index 0 both name entry 0.
        const int index = path >= MixSetupRecord::kFirstEightTrackStrip ? path - MixSetupRecord::kFirstEightTrackStrip : path;
        if (index >= MixSetupRecord::kEightTrackCount) return false;
        return mix->eightTrackMix[static_cast<std::size_t>(index)].onSwitch == 0;
    }
    if (path >= kStripCount || section < 0 || section >= MixSetupRecord::kSectionCount) return false;
    if (mix->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)][2] == 0) return true;
    // While the gangs are held, the strip's own value alone counts and its leaders are not
    // searched.
    if (const CGangStore* gangs = m_Parts.AutomationParts().gangStore; gangs != nullptr && gangs->IsHeld()) return false;
    const int e = section == 0 ? path : section == 1 ? path + kElementBase : 0;
    const auto leaderOf = [&](int element) {
        return element >= 0 && element < MixSetupRecord::kGangRows ? mix->gangIndex[static_cast<std::size_t>(element)] : -1;
    };
    // Follows the leaders upwards, since a leader can have one of its own. If 5 is led by 3 and 3
    // by 10, a zero at 10 makes strip 5 count as zero too.
    int leader = leaderOf(e);
    // A chain that loops without coming back to e ends after as many steps as there are rows.
    for (int steps = 0; leader >= 0 && leader != e && steps < MixSetupRecord::kGangRows; ++steps) {
        const int strip = leader < kElementBase ? leader : leader - kElementBase;
        const int leaderSection = leader < kElementBase ? 0 : 1;
        if (strip < kStripCount &&
            mix->mixValues[static_cast<std::size_t>(strip)][static_cast<std::size_t>(leaderSection)][2] == 0)
            return true;
        leader = leaderOf(leader);
    }
    return false;
}

const char* CSelectionEvents::GetPathNameSlot(int path) const {
    const MixSetupRecord* mix = m_Links.mixSetup;
    if (mix == nullptr || path < 0 || path >= kStripCount) return nullptr;
    const auto index = static_cast<std::size_t>(path);
    // The monitor name is used for a swapped strip with the automation link on or a plug-in
    // channel; otherwise the channel name. The result points into the mix setup record, so it must
    // not outlive that record.
    if (m_Input.IsFaderSwap(path) && (m_Input.IsAutomationLink() || m_Parts.IsPluginChannel(path)))
        return mix->monitorNames[index].data();
    return mix->channelNames[index].data();
}

}  // namespace korvane
