/*
 * Turns console keys and screen requests for the EQ and dynamics sections into changes of the
 * linked strip's values, and steps the locally selected strip. A section key passes a
 * selection-mode check, acts on CEqLink or CDynLink and sends records or events to the screen; the
 * host's parameter sync is then given the state from before the key. A section key's result of 1
 * also makes the window title, the selected strip and the other section follow, which 0 and 2 do
 * not. Screen requests come in through the Reply methods, with rules of their own on selection
 * mode and plug-in channels.
 */
#include "deskengine/engine/SectionKeys.h"

#include <array>

#include "common/wire/EventMessage.h"
#include "deskengine/engine/DynLink.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/engine/EqLink.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/engine/SectionKeysHost.h"
#include "deskengine/engine/SectionLinkParts.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

constexpr int kEqMode = 1;
constexpr int kDynMode = 2;
constexpr int kLocalSelectMode = 12;
// Plug-in controls the bypass key touches.
constexpr int kEqBypassControl = 20;
constexpr int kEq4BypassControl = 12;
constexpr int kDynBypassControl4 = 25;
constexpr int kDynBypassControl5 = 35;
// Screen request kinds.
constexpr int kBypass = 0;
constexpr int kCopy = 1;
constexpr int kPaste = 2;
constexpr int kLinksMode = 3;
constexpr int kInterrogate = 4;
constexpr int kResetLinks = 5;
constexpr int kAcceleration = 7;
// Key codes in the section events.
constexpr std::uint8_t kCopyCode = 1;
constexpr std::uint8_t kPasteCode = 2;
constexpr std::uint8_t kLinksModeCode = 3;
constexpr std::uint8_t kInterrogateCode = 4;

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// Word 10 or 11 of the strip's four-band entry between 0 and 1, the entry stored through the EQ
// section.
void ToggleEq4Word(CEqLink& eq, int strip, std::size_t word) {
    if (!eq.HasEq4Panel(strip)) return;
    CEqLink::Entry4 entry = eq.GetEq4Entry(strip, true);
    entry[word] = entry[word] == 0 ? 1 : 0;
    // The bypass flag is passed back as it stands, so that storing the word does not change it.
    eq.SetEq4Values(entry, strip, eq.GetFlag(strip));
}

// A key of the EQ 4 Band panel that a function switch turns into a function of its own: with
// the switch on, the key sets one thing of the strip's four-band entry instead of its own work,
// and the strip's four-band record goes to the screen.
struct Eq4FunctionKey {
    int key;
    int functionSwitch;
    const char* trace;
    void (*set)(CEqLink& eq, int strip);  // on the press
    bool recordOnRelease;                 // the record goes on the release as well
    // What EqPanelKeys returns: 0 or 2 in the table below, not 1, so a function key does not make
    // the selection follow the strip.
    int result;
};

// Function 1 toggles word 10, function 2 bit 1 of word 9 (by the section's own switch), function
// 4 word 11.
constexpr Eq4FunctionKey kEq4FunctionKeys[] = {
    {CSectionKeys::kBypassKey, 1, "EQ4F1", [](CEqLink& eq, int strip) { ToggleEq4Word(eq, strip, 10); }, false, 0},
    {CSectionKeys::kCopyKey, 1, "EQ4F2", [](CEqLink& eq, int) { eq.Eq4Switch(9); }, false, 2},
    {CSectionKeys::kLinksModeKey, 4, "EQ4F4", [](CEqLink& eq, int strip) { ToggleEq4Word(eq, strip, 11); }, true, 2},
};

// What differs between the keys of the two EQ panels; the rest of every key is the same on both.
struct EqPanel {
    // The section's links operation, which the links-mode and interrogate keys go to.
    int (CSectionKeysHost::*linksKey)(int key, int state);
    // The plug-in control the bypass key touches while the plug-in owns the section.
    int bypassControl;
    // Interrogate on a plug-in channel: 0 leaves the key to the DAW keys, 2 takes it.
    int pluginInterrogateResult;
    std::span<const Eq4FunctionKey> functionKeys;
};

constexpr EqPanel kEqPanel{&CSectionKeysHost::EqLinksKey, kEqBypassControl, 0, {}};
constexpr EqPanel kEq4Panel{&CSectionKeysHost::Eq4LinksKey, kEq4BypassControl, 2, kEq4FunctionKeys};

}  // namespace

// The host must be set: it is dereferenced here, through m_Links because links has been moved from
// by then, which needs m_Links declared before m_Host. The eq and dyn pointers are used without a
// null check too, while the record, the panel map, the console and the callbacks may be missing.
CSectionKeys::CSectionKeys(Links links)
    : m_Links(std::move(links)), m_Host(*m_Links.host) {}

std::int32_t CSectionKeys::SelectedStrip() const { return m_Host.SelectedStrip(); }

// With no record the mode reads as 0, which none of the modes tested here equals, so the section
// and select keys do nothing.
int CSectionKeys::SelectionMode() const { return m_Links.mixSetup != nullptr ? m_Links.mixSetup->selectionMode : 0; }

void CSectionKeys::SendEvent(int event, std::span<const std::uint8_t> bytes) {
    if (!m_Links.toScreen) return;
    const ByteArray message = EventMessage::withBytes(event, bytes).encode();
    m_Links.toScreen(message);
}

void CSectionKeys::SendRecord(const EqChannelMessage& record) {
    if (m_Links.toScreen) m_Links.toScreen(record.encode());
}
void CSectionKeys::SendRecord(const Eq4BandMessage& record) {
    if (m_Links.toScreen) m_Links.toScreen(record.encode());
}
void CSectionKeys::SendRecord(const DynChannelMessage& record) {
    if (m_Links.toScreen) m_Links.toScreen(record.encode());
}

// The EQ panel is asked first, so a strip sends at most one record; a strip with neither panel
// sends nothing.
void CSectionKeys::SendEqRecordOf(int strip) {
    if (m_Links.eq->HasEqPanel(strip))
        SendRecord(m_Links.eq->GetStateRecord(strip));
    else if (m_Links.eq->HasEq4Panel(strip))
        SendRecord(m_Links.eq->GetEq4StateRecord(strip));
}

void CSectionKeys::Mark(int changeSet, int strip) const {
    if (m_Links.markChanged) m_Links.markChanged(changeSet, strip);
}

// The sign test matters: -1 / 8 is 0 in C++, so a strip of -1 would otherwise pass the range check
// as bank 0. Without a panel map no strip has a panel.
bool CSectionKeys::HasPanel(int strip, int panelType) const {
    return m_Links.panelMap != nullptr && strip >= 0 && strip / 8 < CConsolePanelMap::kPanelIds &&
           m_Links.panelMap->IsChannelPanelPresent(strip, panelType);
}

// --- the EQ section's keys ------------------------------------------------------------------------

int CSectionKeys::OnEqSectionKey(int key, bool pressed) {
    if (SelectionMode() != kEqMode) return 0;
    CEqLink& eq = *m_Links.eq;
    int result = 0;
    if (key == kStepDownKey || key == kStepUpKey) {
        if (!pressed) return 0;
        // Read before the step, since Step moves the strip and the old panel type would be lost.
        const bool wasFourBand = eq.HasEq4Panel(eq.GetStrip());
        eq.Step(key == kStepUpKey ? 1 : 0);
        // Crossing between the two panel kinds ends the links mode of the kind left behind, and
        // the screen gets that mode's flag as it then stands. A step from an EQ strip to an EQ 4
        // Band strip ends kEqLinksMode.
        if (eq.HasEq4Panel(eq.GetStrip()) != wasFourBand) {
            const int kind = wasFourBand ? CSectionKeysHost::kEq4LinksMode : CSectionKeysHost::kEqLinksMode;
            m_Host.EndLinksMode(kind);
            const std::uint8_t bytes[] = {kLinksModeCode, Byte(m_Host.LinksModeFlag(kind))};
            SendEvent(kEqEvent, bytes);
        }
        result = 1;
    } else {
        const int strip = eq.GetStrip();
        if (eq.HasEqPanel(strip)) {
            // Taken before the key acts, because the sync is given the state the key started from.
            const EqChannelMessage before = eq.GetStateRecord(strip);
            result = EqPanelKeys(enEQ, key, pressed, strip);
            if (result < 0) return 0;
            if (!m_Host.IsPluginSectionControl()) m_Host.SyncEqParameters(before);
        } else if (eq.HasEq4Panel(strip)) {
            const Eq4BandMessage before = eq.GetEq4StateRecord(strip);
            result = EqPanelKeys(enEq4Band, key, pressed, strip);
            if (result < 0) return 0;
            if (!m_Host.IsPluginSectionControl()) m_Host.SyncEq4BandParameters(before);
        } else {
            return 0;
        }
    }
    if (result == 1) AfterEqKey(eq.GetStrip());
    return result;
}

// The keys of a strip on the EQ or the EQ 4 Band panel; -1 for a key the section does not know.
int CSectionKeys::EqPanelKeys(int panelType, int key, bool pressed, int strip) {
    const EqPanel& panel = panelType == enEq4Band ? kEq4Panel : kEqPanel;
    CEqLink& eq = *m_Links.eq;
    const bool plugin = m_Host.IsPluginChannel(strip);
    const std::uint8_t state = pressed ? 1 : 0;
    // A plug-in that owns the section takes the bypass key, whatever function switch is on.
    if (key == kBypassKey && plugin && m_Host.IsPluginSectionControl()) {
        m_Host.SetPluginTouch(strip, panel.bypassControl, pressed);
        return 0;
    }
    for (const Eq4FunctionKey& function : panel.functionKeys) {
        // A key whose function switch is off goes on to its ordinary work below. With switch 1 on,
        // the bypass key toggles word 10 and returns 0, so the bypass flag stays and AfterEqKey
        // does not run.
        if (function.key != key || !m_Host.IsEq4FunctionSwitch(function.functionSwitch)) continue;
        LogMessage(function.trace);
        if (pressed) function.set(eq, strip);
        if (pressed || function.recordOnRelease) SendEqRecordOf(strip);
        return function.result;
    }
    switch (key) {
    case kInterrogateKey: {
        // On a plug-in channel the press cycles the plug-in's section mode and the links are left
        // alone; the release does nothing but return the same result, so both edges are answered
        // alike.
        if (plugin) {
            if (pressed) m_Host.CyclePluginSectionMode(true);
            return panel.pluginInterrogateResult;
        }
        LogMessage("Interogate EQ Links");
        (m_Host.*panel.linksKey)(key, state);
        m_Host.SetF1(kInterrogateKey, state);
        const std::uint8_t bytes[] = {kInterrogateCode, state};
        SendEvent(kEqEvent, bytes);
        return 2;
    }
    case kLinksModeKey:
        // The links operation runs on press and release and returns the mode's flag, which goes to
        // SetF1 and to the screen. A plug-in channel takes the key without doing anything.
        if (!plugin) {
            LogMessage("EQ Links Mode");
            const int flag = (m_Host.*panel.linksKey)(key, state);
            m_Host.SetF1(kLinksModeKey, flag);
            const std::uint8_t bytes[] = {kLinksModeCode, Byte(flag)};
            SendEvent(kEqEvent, bytes);
            if (flag == 0) m_Host.ShowLinkChain(strip);
        }
        return 2;
    case kPasteKey: {
        // The clipboard goes in on release, and the strip's record of its panel follows.
        LogMessage("Paste EQ");
        m_Host.SetF1(kPasteKey, state);
        if (!pressed) {
            eq.Paste();
            SendEqRecordOf(strip);
        }
        const std::uint8_t bytes[] = {kPasteCode, state};
        SendEvent(kEqEvent, bytes);
        return 2;
    }
    case kCopyKey: {
        LogMessage("Copy EQ");
        m_Host.SetF1(kCopyKey, state);
        // The copy is made on release; the event goes out on both edges, with the state byte
        // telling them apart and the last byte naming the source strip.
        if (!pressed) eq.Copy();
        const std::uint8_t bytes[] = {kCopyCode, state, Byte(strip)};
        SendEvent(kEqEvent, bytes);
        return 2;
    }
    case kBypassKey:
        // The flag flips on the press only, but the release returns 1 as well, so AfterEqKey runs
        // on both edges.
        if (pressed) {
            eq.ToggleFlag();
            SendEqRecordOf(strip);
        }
        return 1;
    default: return -1;
    }
}

// Brings the rest of the desk to the strip the EQ section is on: the dynamics section is linked to
// the same strip, while the section strip moves only when the strip has an EQ panel of either
// kind.
void CSectionKeys::AfterEqKey(int strip) {
    CEqLink& eq = *m_Links.eq;
    const std::string name = m_Host.StripName(strip);
    m_Host.SetWindowTitle(eq.GetFlag(strip) != 0 ? "ByPass" + name : name);
    m_Host.SetSelectedStrip(strip);
    m_Links.dyn->LinkChannel(strip);
    if (eq.HasAnyEqPanel(strip)) m_Host.SetSectionStrip(strip);
    SendEqRecordOf(strip);
    m_Host.ShowLinkChain(strip);
}

// --- the dynamics section's keys ------------------------------------------------------------------

int CSectionKeys::OnDynSectionKey(int key, bool pressed) {
    if (SelectionMode() != kDynMode) return 0;
    CDynLink& dyn = *m_Links.dyn;
    const int strip = dyn.GetStrip();
    // Taken before the switch, so that a bypass or paste cannot alter what the sync is given.
    const DynChannelMessage before = dyn.GetStateRecord(strip);
    const bool plugin = m_Host.IsPluginChannel(strip);
    const std::uint8_t state = pressed ? 1 : 0;
    int result = 0;
    switch (key) {
    case kInterrogateKey: {
        if (plugin) {
            if (pressed) {
                // Modes 4 and 5 alternate: 4 goes to 5, and 5 or anything else goes to 4.
                const int mode = m_Host.PluginDynSectionMode() == 4 ? 5 : 4;
                m_Host.SetPluginDynSectionMode(mode);
                m_Host.SendPluginSectionMode(strip, mode);
            }
            // Runs on press and release; the return skips the sync, as this path changes nothing
            // in the strip's dynamics entry.
            m_Host.RefreshBypassLamp();
            return 0;
        }
        LogMessage("Interogate DYN Links");
        m_Host.DynLinksKey(key, state);
        m_Host.SetF1(kInterrogateKey, state);
        const std::uint8_t bytes[] = {kInterrogateCode, state};
        SendEvent(kDynEvent, bytes);
        result = 2;
        break;
    }
    case kLinksModeKey:
        if (!plugin) {
            LogMessage("DYN Links Mode");
            const int flag = m_Host.DynLinksKey(key, state);
            m_Host.SetF1(kLinksModeKey, flag);
            const std::uint8_t bytes[] = {kLinksModeCode, Byte(flag)};
            SendEvent(kDynEvent, bytes);
            if (flag == 0) m_Host.ShowLinkChain(strip);
        }
        result = 2;
        break;
    case kPasteKey: {
        LogMessage("Paste DYN");
        m_Host.SetF1(kPasteKey, state);
        if (!pressed) {
            dyn.Paste();
            SendRecord(dyn.GetStateRecord(strip));
        }
        const std::uint8_t bytes[] = {kPasteCode, state};
        SendEvent(kDynEvent, bytes);
        result = 2;
        break;
    }
    case kCopyKey: {
        LogMessage("Copy DYN");
        m_Host.SetF1(kCopyKey, state);
        if (!pressed) dyn.Copy();
        const std::uint8_t bytes[] = {kCopyCode, state, Byte(strip)};
        SendEvent(kDynEvent, bytes);
        result = 2;
        break;
    }
    case kBypassKey:
        if (plugin && m_Host.IsPluginSectionControl()) {
            // The control follows the plug-in's section mode: 35 in mode 5, 25 otherwise.
            // Returning 0 leaves the strip's own flag and the selection untouched.
            m_Host.SetPluginTouch(strip, m_Host.PluginDynSectionMode() == 5 ? kDynBypassControl5 : kDynBypassControl4,
                                  pressed);
            return 0;
        }
        if (pressed) {
            dyn.ToggleActiveFlag();
            SendRecord(dyn.GetStateRecord(strip));
        }
        result = 1;
        break;
    case kStepDownKey:
    case kStepUpKey:
        if (!pressed) return 0;
        dyn.Step(key == kStepUpKey ? 1 : 0);
        result = 1;
        break;
    default: return 0;
    }
    if (!m_Host.IsPluginSectionControl()) m_Host.SyncDynamicsParameters(before);
    // The strip is read again because a step key has moved it; the title, the selection and the EQ
    // section go to the new one.
    if (result == 1) AfterDynKey(dyn.GetStrip());
    return result;
}

void CSectionKeys::AfterDynKey(int strip) {
    CDynLink& dyn = *m_Links.dyn;
    CEqLink& eq = *m_Links.eq;
    const std::string name = m_Host.StripName(strip);
    m_Host.SetWindowTitle(dyn.GetShownFlag(strip) != 0 ? "BYPASS:" + name : name);
    m_Host.SetSelectedStrip(strip);
    // On a strip without an EQ panel of either kind the EQ section keeps the strip it had.
    if (eq.HasAnyEqPanel(strip)) eq.LinkChannelIfPanel(strip);
    if (dyn.HasPanel(strip)) m_Host.SetSectionStrip(strip);
    SendRecord(dyn.GetStateRecord(strip));
    m_Host.ShowLinkChain(strip);
}

// --- local strip select ---------------------------------------------------------------------------

int CSectionKeys::OnSelectStepKey(int button, bool pressed) {
    if (SelectionMode() != kLocalSelectMode || (button != kStepDownKey && button != kStepUpKey) || !pressed) return 0;
    if (!m_Links.localSelectStrip || !m_Links.setLocalSelectStrip) return 0;
    int local = m_Links.localSelectStrip();
    // The step is given at most 64 strips, and none when there is no panel map.
    const int count = m_Links.panelMap != nullptr ? std::min(m_Links.panelMap->GetChannelCount(), 64) : 0;
    const int next = StepSectionStrip(local, button == kStepUpKey ? 1 : 0, count,
                                      [this](int strip) { return HasPanel(strip, enChannelBP); });
    // A negative result means there is no strip to step to: the strip stays, but its lamp and the
    // section links below are still renewed.
    if (next >= 0) {
        Mark(kSelectChangeSet, local);
        local = next;
        m_Links.setLocalSelectStrip(local);
        Mark(kSelectChangeSet, local);
    }
    if (local < 0 || local >= 64) return 1;
    // One bit within the strip's bank of eight: strip 13 gives bank 1 and lamp byte 0x20.
    const std::uint8_t lamp[] = {Byte(1 << (local % 8))};
    if (m_Links.toConsole != nullptr)
        SendGenericCommand(*m_Links.toConsole, Byte(local / 8), enChannelBP, PanelCommand::SelectedBank, lamp);
    if (HasPanel(local, enDynamics)) m_Links.dyn->LinkChannel(local);
    if (m_Links.eq->HasAnyEqPanel(local)) m_Links.eq->LinkChannelIfPanel(local);
    return 1;
}

// --- the screen's requests ------------------------------------------------------------------------

void CSectionKeys::ReplyDynState(int kind, int value) {
    CDynLink& dyn = *m_Links.dyn;
    const int strip = dyn.GetStrip();
    // The screen's bypass and acceleration requests work in any selection mode; the test for
    // dynamics mode comes after them.
    if (kind == kBypass) {
        const DynChannelMessage before = dyn.GetStateRecord(strip);
        dyn.ToggleActiveFlag();
        SendRecord(dyn.GetStateRecord(strip));
        m_Host.SyncDynamicsParameters(before);
        return;
    }
    if (kind == kAcceleration) {
        m_Host.SetDynAccel(value == 1);
        return;
    }
    if (SelectionMode() != kDynMode) return;
    switch (kind) {
    case kCopy: {
        dyn.Copy();
        // State 0 is what the console key sends on its release, when the copy is made, so the
        // screen gets the same event from either source.
        const std::uint8_t bytes[] = {kCopyCode, 0, Byte(strip)};
        SendEvent(kDynEvent, bytes);
        break;
    }
    case kPaste:
        dyn.Paste();
        SendRecord(dyn.GetStateRecord(strip));
        break;
    case kLinksMode: {
        // Only plug-in channels get past this test. There the console's links key does nothing, so
        // this request is what operates the links mode; it is passed on as a release.
        if (!m_Host.IsPluginChannel(strip)) break;
        const int flag = m_Host.DynLinksKey(kLinksModeKey, 0);
        m_Host.SetF1(kLinksModeKey, flag);
        const std::uint8_t bytes[] = {kLinksModeCode, Byte(flag)};
        SendEvent(kDynEvent, bytes);
        if (flag == 0) m_Host.ShowLinkChain(strip);
        break;
    }
    case kInterrogate:
        // On a plug-in channel the console key changes the plug-in's section mode instead, so the
        // links are interrogated from here. Any value above 0 counts as pressed.
        if (!m_Host.IsPluginChannel(strip)) break;
        m_Host.DynLinksKey(kInterrogateKey, value > 0 ? 1 : 0);
        m_Host.SetF1(kInterrogateKey, value > 0 ? 1 : 0);
        break;
    case kResetLinks:
        if (!m_Host.IsPluginChannel(strip)) break;
        m_Host.ResetPathLinkTable(CSectionKeysHost::kRingC);
        m_Host.ShowLinkChain(strip);
        break;
    default: break;
    }
}

void CSectionKeys::ReplyEqState(int kind, int value) {
    CEqLink& eq = *m_Links.eq;
    const int strip = eq.GetStrip();
    if (kind == kBypass) {
        if (eq.HasEqPanel(strip)) {
            const EqChannelMessage before = eq.GetStateRecord(strip);
            // The flag is stored as the opposite of what it is now: any nonzero flag goes to 0,
            // and 0 goes to 1.
            eq.StoreFlag(strip, eq.GetFlag(strip) != 0 ? 0 : 1);
            SendRecord(eq.GetStateRecord(strip));
            m_Host.SyncEqParameters(before);
        } else if (eq.HasEq4Panel(strip)) {
            const Eq4BandMessage before = eq.GetEq4StateRecord(strip);
            eq.StoreFlag(strip, eq.GetFlag(strip) != 0 ? 0 : 1);
            SendRecord(eq.GetEq4StateRecord(strip));
            m_Host.SyncEq4BandParameters(before);
        }
        return;
    }
    if (kind == kAcceleration) {
        m_Host.SetEqAccel(value == 1);
        return;
    }
    // Copy and paste need EQ mode. In another mode they drop through to the kind test below and
    // end there, while the links requests go on in any mode.
    if (SelectionMode() == kEqMode) {
        if (kind == kCopy) {
            eq.Copy();
            const std::uint8_t bytes[] = {kCopyCode, 0, Byte(strip)};
            SendEvent(kEqEvent, bytes);
            return;
        }
        if (kind == kPaste) {
            eq.Paste();
            m_Host.OnPluginChannelControl(strip);
            SendEqRecordOf(strip);
            return;
        }
    }
    if (kind != kLinksMode && kind != kInterrogate && kind != kResetLinks) return;
    if (!m_Host.IsPluginChannel(strip)) return;
    const bool three = eq.HasEqPanel(strip);
    const bool four = !three && eq.HasEq4Panel(strip);
    // Handled before the panel test, so both EQ link tables are reset even when the strip has no
    // EQ panel.
    if (kind == kResetLinks) {
        m_Host.ResetPathLinkTable(CSectionKeysHost::kRingB);
        m_Host.ResetPathLinkTable(CSectionKeysHost::kRingD);
        m_Host.ShowLinkChain(strip);
        return;
    }
    if (!three && !four) return;
    const int linksKind = three ? CSectionKeysHost::kEqLinksMode : CSectionKeysHost::kEq4LinksMode;
    if (kind == kInterrogate) {
        const int state = value > 0 ? 1 : 0;
        if (three)
            m_Host.EqLinksKey(kInterrogateKey, state);
        else
            m_Host.Eq4LinksKey(kInterrogateKey, state);
        m_Host.SetF1(kInterrogateKey, state);
        return;
    }
    const int flag = m_Host.LinksModeFlag(linksKind);
    // SetKeyMode is given the flag's present value. Trim mode holds the call back only while the
    // links mode is off; a mode that is already on still gets it.
    if (flag != 0)
        m_Host.SetKeyMode(linksKind, flag);
    else if (!m_Host.IsTrimMode())
        m_Host.SetKeyMode(linksKind, flag);
    if (SelectionMode() != kEqMode) {
        if (m_Host.LinksModeFlag(linksKind) != 0) m_Host.SetKeyMode(linksKind, 1);
    } else {
        m_Host.ClearInterrogateFlags(linksKind);
    }
    // SetF1 covers the links modes of both EQ panels, so it gets 1 while either is on; the event
    // below carries only the mode of this strip's panel.
    const bool eitherOn = m_Host.LinksModeFlag(CSectionKeysHost::kEqLinksMode) != 0 ||
                          m_Host.LinksModeFlag(CSectionKeysHost::kEq4LinksMode) != 0;
    m_Host.SetF1(kLinksModeKey, eitherOn ? 1 : 0);
    const int now = m_Host.LinksModeFlag(linksKind);
    const std::uint8_t bytes[] = {kLinksModeCode, Byte(now)};
    SendEvent(kEqEvent, bytes);
    if (now == 0) m_Host.ShowLinkChain(strip);
}

void CSectionKeys::RefreshSectionRecord(int strip) {
    if (strip < 0 || strip >= kSectionStrips) return;
    const int mode = SelectionMode();
    if (mode == kEqMode) {
        CEqLink& eq = *m_Links.eq;
        // Storing the flag it already has leaves this strip's bypass as it was. Only the section
        // of the present selection mode is refreshed; in any other mode nothing is stored or sent.
        eq.StoreFlag(strip, eq.GetFlag(strip));
        SendEqRecordOf(strip);
    } else if (mode == kDynMode) {
        m_Links.dyn->Spread(strip);
        SendRecord(m_Links.dyn->GetStateRecord(strip));
    }
}

}  // namespace korvane
