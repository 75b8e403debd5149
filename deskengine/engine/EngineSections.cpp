/*
 * Builds the EQ, dynamics and reverb/aux section links over one mix setup record, then the section
 * keys that drive them, and serves as the keys' host. What the keys ask of the host is passed on
 * to a callback, an engine flag, the automation parts or the plug-in link. Each of these targets
 * is optional: without it a command does nothing and a question gets a fixed answer, except that
 * SetF1 falls back to the monitor panel. The links must be made before the keys, which are handed
 * plain pointers to them.
 */
#include "deskengine/engine/EngineSections.h"

#include "deskengine/links/PluginLink.h"

#include "deskengine/engine/AutomationKeys.h"
#include "deskengine/engine/EngineAutomation.h"
#include "deskengine/engine/KeyModes.h"
#include "deskengine/engine/PathLinkTable.h"

#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"

namespace korvane {

// Callbacks made here capture this, so the object must stay at the address it was built at for as
// long as its links and keys live. Everything below reads m_Links, because the argument has been
// moved from.
CEngineSections::CEngineSections(Links links) : m_Links(std::move(links)) {
    SectionLinkParts parts;
    parts.mixSetup = m_Links.mixSetup;
    parts.panelMap = m_Links.panelMap;
    parts.markChanged = m_Links.markChanged;
    // Goes through the member function, which tests the callback at each call, so an empty one
    // simply does nothing.
    parts.refreshBypassLamp = [this] { RefreshBypassLamp(); };
    m_pEq = std::make_unique<CEqLink>(parts);
    m_pDyn = std::make_unique<CDynLink>(parts);
    m_pRev = std::make_unique<CRevLink>(
        parts,
        [this](int flag) {
            if (m_Links.setPendingUpdate) m_Links.setPendingUpdate(flag);
        },
        m_Links.eightTrackEnable);
    CSectionKeys::Links keys;
    keys.mixSetup = m_Links.mixSetup;
    keys.panelMap = m_Links.panelMap;
    // The keys get plain pointers, so both links must exist by now and outlive them. m_pKeys is
    // declared after the links in the class and is therefore destroyed first.
    keys.eq = m_pEq.get();
    keys.dyn = m_pDyn.get();
    keys.host = this;
    keys.toConsole = m_Links.toConsole;
    keys.toScreen = m_Links.toScreen;
    // Captures parts by value, since the local is gone once the constructor returns. A change
    // marked by a key thus takes the same route as the one the section links are given.
    keys.markChanged = [parts](int changeSet, int strip) { parts.Mark(changeSet, strip); };
    keys.localSelectStrip = m_Links.localSelectStrip;
    keys.setLocalSelectStrip = m_Links.setLocalSelectStrip;
    m_pKeys = std::make_unique<CSectionKeys>(std::move(keys));
}

// The two routes exclude each other: with a callback set, nothing is sent to the panel from here.
// On the direct route control and state are cut to one byte, so 257 would go out as 1.
void CEngineSections::SetF1(int control, int state) {
    if (m_Links.setF1) {
        m_Links.setF1(control, state);
        return;
    }
    if (m_Links.toConsole == nullptr) return;
    SendPanelLed(*m_Links.toConsole, PanelId::Monitor, enMonitor, static_cast<std::uint8_t>(control),
                 static_cast<std::uint8_t>(state));
}

void CEngineSections::RefreshBypassLamp() {
    if (m_Links.refreshBypassLamp) m_Links.refreshBypassLamp();
}

void CEngineSections::ShowLinkChain(int strip) {
    if (m_Links.showLinkChain) m_Links.showLinkChain(strip);
}

std::int32_t CEngineSections::SelectedStrip() const { return m_Links.selectedStrip ? m_Links.selectedStrip() : -1; }

void CEngineSections::SetSelectedStrip(std::int32_t strip) {
    if (m_Links.setSelectedStrip) m_Links.setSelectedStrip(strip);
}

void CEngineSections::SetSectionStrip(std::int32_t strip) {
    if (m_Links.setSectionStrip) m_Links.setSectionStrip(strip);
}

void CEngineSections::SetWindowTitle(const std::string& title) {
    if (m_Links.setWindowTitle) m_Links.setWindowTitle(title);
}

std::string CEngineSections::StripName(int strip) const { return FormatStripName(strip, true); }

// The flag lives outside this class and is written through the pointer given in Links, so it must
// outlive this object.
void CEngineSections::SetEqAccel(bool on) {
    if (m_Links.eqAccel != nullptr) *m_Links.eqAccel = on;
}

void CEngineSections::SetDynAccel(bool on) {
    if (m_Links.dynAccel != nullptr) *m_Links.dynAccel = on;
}


// --- key modes and links keys -------------------------------------------------------------------

int CEngineSections::EqLinksKey(int key, int state) {
    // A 0 can come from the key handler or from there being no automation parts; the caller cannot
    // tell which.
    return Automation() != nullptr ? Automation()->Keys().EqLinksKey(key, state) : 0;
}
int CEngineSections::Eq4LinksKey(int key, int state) {
    return Automation() != nullptr ? Automation()->Keys().Eq4LinksKey(key, state) : 0;
}
int CEngineSections::DynLinksKey(int key, int state) {
    return Automation() != nullptr ? Automation()->Keys().DynLinksKey(key, state) : 0;
}
int CEngineSections::LinksModeFlag(int kind) const {
    return Automation() != nullptr ? Automation()->KeyModes().Flag(kind) : 0;
}
void CEngineSections::SetKeyMode(int kind, int current) {
    if (CEngineAutomation* automation = Automation()) automation->KeyModes().SetKeyMode(kind, static_cast<std::uint8_t>(current));
}
// SetKeyMode is called only when the mode's flag is set, but the interrogate flags are cleared in
// either case, so flags left over from a mode that is already off go too.
void CEngineSections::EndLinksMode(int kind) {
    CEngineAutomation* automation = Automation();
    if (automation == nullptr) return;
    CKeyModes& modes = automation->KeyModes();
    if (modes.Flag(kind) != 0) modes.SetKeyMode(kind, 1);
    ClearInterrogateFlags(kind);
}
void CEngineSections::ClearInterrogateFlags(int kind) {
    if (CEngineAutomation* automation = Automation()) automation->Keys().ClearInterrogateFlags(kind);
}
void CEngineSections::ResetPathLinkTable(int ring) {
    // kRingB 1, kRingC 2, kRingD 3; the engine keeps its tables as A, B, D, C.
    static constexpr int kTableOfRing[] = {0, 1, 3, 2};
    // The range test comes before the array is indexed. Rings 0 and 1 keep their number, while
    // ring 2 resets table 3 and ring 3 resets table 2; any other ring is ignored.
    if (CEngineAutomation* automation = Automation(); automation != nullptr && ring >= 0 && ring <= 3) automation->PathLinks(kTableOfRing[ring]).Reset();
}

bool CEngineSections::IsPluginChannel(int strip) const {
    return m_Links.pluginLink != nullptr && m_Links.pluginLink->IsPluginChannel(strip);
}
bool CEngineSections::IsPluginSectionControl() const {
    return m_Links.pluginLink != nullptr && m_Links.pluginLink->IsKnobForwarding();
}
// Without a plug-in link the mode reads 4, not 0, so callers must not take 0 to mean that no link
// is joined.
int CEngineSections::PluginDynSectionMode() const { return m_Links.pluginLink != nullptr ? m_Links.pluginLink->DynSectionMode() : 4; }
void CEngineSections::SetPluginDynSectionMode(int mode) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SetDynSectionMode(mode);
}
void CEngineSections::CyclePluginSectionMode(bool eq) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->CycleSectionMode(eq);
}
void CEngineSections::SendPluginSectionMode(int strip, int mode) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SendSectionMode(strip, mode);
}
void CEngineSections::SetPluginTouch(int strip, int control, bool on) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SetTouch(strip, control, on);
}
void CEngineSections::SyncEqParameters(const EqChannelMessage& before) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SyncEqParameters(before);
}
void CEngineSections::SyncEq4BandParameters(const Eq4BandMessage& before) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SyncEq4BandParameters(before);
}
void CEngineSections::SyncDynamicsParameters(const DynChannelMessage& before) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->SyncDynamicsParameters(before);
}
void CEngineSections::OnPluginChannelControl(int strip) {
    if (m_Links.pluginLink != nullptr) m_Links.pluginLink->OnChannelControl(strip, false);
}

}  // namespace korvane
