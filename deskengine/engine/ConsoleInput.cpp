/*
 * Turns the console's button, fader and init-state messages into changes of the mix setup record,
 * panel commands, DAW messages and automation tags, and leaves the larger actions to
 * ConsoleInputActions. A button goes through OnConsoleButton, which keeps the held-button sets and
 * runs an entry of the panel's table; a fader message goes through OnFaderIn, which picks a
 * destination for each position. Both routes share two arrays: m_FaderSwap holds a strip's swap
 * and m_TouchSwap decides which section its faders write. Deadlines set on the way are served by
 * ServiceTimers, and NextTimerDue tells when it has to be called next.
 */
#include "deskengine/engine/ConsoleInput.h"

#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/FrontPanelUpdate.h"
#include "deskengine/engine/GenericReplies.h"
#include "deskengine/engine/SnapshotStore.h"

#include "deskengine/engine/ConsoleCommands.h"

#include <algorithm>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/DeskRecords.h"
#include "common/wire/EventMessage.h"
#include "common/wire/StoreMessage.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacData.h"
#include "deskengine/links/PendingUpdate.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/AssignDlgUpdate.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {


constexpr int kNoSection = -1;

// Knob switches of the Channel/BP and Rev/Aux panels: button -> (section, parameter).
struct KnobPair {
    // Buttons without a row in the table keep this value, and OnKnobSwitchButton leaves at once
    // for them.
    std::int8_t section = kNoSection;
    std::int8_t parameter = 0;
};
// Built from rows of button, section and parameter: row {9, 3, 0} ties button 9 to section 3,
// parameter 0, the value StepFourWaySelector steps. The array is as long as the highest button
// plus one.
constexpr std::array<KnobPair, 29> kKnobSwitches = [] {
    std::array<KnobPair, 29> table{};
    const int rows[][3] = {{1, 0, 2},  {7, 1, 2},  {9, 3, 0},  {10, 2, 0}, {11, 2, 7}, {12, 2, 1}, {13, 2, 6},
                           {14, 3, 1}, {15, 3, 2}, {16, 3, 3}, {17, 3, 4}, {18, 3, 5}, {20, 2, 8}, {21, 3, 3},
                           {22, 3, 5}, {23, 3, 1}, {24, 2, 1}, {25, 2, 6}, {28, 3, 8}};
    for (const auto& row : rows)
        table[static_cast<std::size_t>(row[0])] = {static_cast<std::int8_t>(row[1]), static_cast<std::int8_t>(row[2])};
    return table;
}();

// Rev/Aux fader steps: step i (1-48) covers positions up to kRevSteps[i - 1].
constexpr std::array<int, 48> kRevSteps{1,    2,    4,    7,    13,   23,   41,   73,   103,  130,  163,  183,
                                        205,  230,  258,  290,  325,  365,  410,  460,  516,  579,  649,  728,
                                        817,  917,  1029, 1154, 1295, 1453, 1539, 1631, 1727, 1830, 1938, 2053,
                                        2175, 2303, 2440, 2584, 2738, 2900, 3072, 3254, 3446, 3651, 3867, 4095};

// Init-state switch bits of a Channel/BP panel, bits 4-14: (section, parameter).
constexpr std::array<KnobPair, 15> kChannelInitBits{{{3, 0}, {3, 0}, {3, 0}, {3, 0}, {2, 7}, {2, 0}, {2, 1}, {2, 6},
                                                    {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {0, 2}, {1, 2}}};
// Init-state switch bits 0-6 of a Rev/Aux panel.
constexpr std::array<KnobPair, 7> kRevInitBits{{{0, 2}, {3, 3}, {3, 5}, {3, 1}, {2, 1}, {2, 6}, {3, 8}}};

// Plug-in parameter numbers of the large faders of paths 64-72, section 0.
constexpr std::array<int, 9> kEightTrackPluginLevel{50, 55, 60, 65, 70, 75, 80, 85, 90};

// Path 72 is not among them, although the Rev/Aux table and the plug-in level table cover it.
bool IsEightTrackPath(int path) { return path >= 64 && path <= 71; }

// A deadline has passed once the clock is beyond it; kNone never passes, kAtOnce always.
bool Passed(std::uint64_t deadline, std::uint64_t now) {
    // The comparison is strict: a deadline of 1000 passes at 1001. NextTimerDue adds 1 to match,
    // and the two must change together.
    return deadline != CConsoleInput::kNone && (deadline == CConsoleInput::kAtOnce || now > deadline);
}

// The lower bound is -32767, so -32768 does not come out even though the type could hold it.
std::int16_t Clamp16(int value) { return static_cast<std::int16_t>(std::clamp(value, -32767, 32767)); }

}  // namespace

// --- the switch tables ------------------------------------------------------------------------

struct ButtonTables {
    using Press = CConsoleInput::Press;
    using Action = CConsoleInput::Action;

    static void DawKey(CConsoleInput& e, const Press& p, int code) { e.m_Actions.SendDawButton(p.path, code, p.pressed); }
    static void GlobalKey(CConsoleInput& e, int code, int state) {
        e.m_Actions.SendDawButton(CConsoleInput::kGlobalDawChannel, code, state);
    }
    static bool DawConsole(const CConsoleInput& e) { return e.m_nConsoleType == 1; }
    // On a console that is not a DAW console, keyboard keys 5 to 11 act only when this holds, and
    // do nothing otherwise.
    static bool AutomationReady(const CConsoleInput& e) { return e.m_bAutomationLink && !e.m_bAutomationLock; }
    // Blocks the automation use of the gang and status buttons on paths 64-71 while the groups are
    // suspended; other paths are not affected.
    static bool EightTrackSuspended(const CConsoleInput& e, int path) {
        return IsEightTrackPath(path) && e.m_Links.mixSetup->eightTrackGroupsSuspend != 0;
    }

    // Faders panel (type 0).
    static constexpr std::array<Action, 30> kFaders = [] {
        // Entries left unset stay null and Run passes over them, so an unlisted button does
        // nothing.
        std::array<Action, 30> t{};
        t[0] = [](CConsoleInput& e, const Press& p) {
            // The code is a base plus the strip's place in its bank of eight: path 10 has x = 2
            // and sends 38.
            if (DawConsole(e) && p.dawStrip) DawKey(e, p, 36 + p.x);
        };
        t[1] = [](CConsoleInput& e, const Press& p) {
            if (DawConsole(e) && p.dawStrip) DawKey(e, p, 20 + p.x);
        };
        t[2] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnFaderTouch(p.message); };
        t[5] = [](CConsoleInput& e, const Press& p) {
            // A DAW strip has its gang button in any case; other strips need the automation link
            // and groups that are not suspended.
            if (p.dawStrip || (e.m_bAutomationLink && !EightTrackSuspended(e, p.path))) e.m_Actions.OnGangButton(p.message);
        };
        t[6] = [](CConsoleInput& e, const Press& p) {
            // On a DAW console the button belongs to the DAW strips, and a strip that is none gets
            // nothing from it: the automation use is tried on other console types only.
            if (DawConsole(e)) {
                if (p.dawStrip) DawKey(e, p, 52 + p.x);
            } else if (e.m_bAutomationLink && !EightTrackSuspended(e, p.path)) {
                e.m_Actions.OnFaderStatusButton(p.message);
            }
        };
        t[29] = [](CConsoleInput& e, const Press& p) {
            if (!DawConsole(e) || !p.dawStrip) return;
            // DAW type 0 has a code of its own for each strip. Other types share code 60 on the
            // global channel, which names no strip, so the path is passed to ApplyDawFader first.
            // Both happen on press and release alike.
            if (e.m_nDawType == 0) {
                DawKey(e, p, 60 + p.x);
            } else {
                e.m_Actions.ApplyDawFader(p.path, true);
                GlobalKey(e, 60, p.pressed);
            }
        };
        return t;
    }();

    static void MuteOrKnobTouch(CConsoleInput& e, const Press& p, int section) {
        // With the automation link the whole message goes to the mute handling and section is not
        // used. Without it only plug-in channels react, with a touch of parameter 2 in the given
        // section.
        if (e.m_bAutomationLink)
            e.m_Actions.OnMuteButton(p.message);
        else if (e.m_Actions.IsPluginChannel(p.path))
            e.m_Actions.SetKnobTouch(p.path, section, 2, p.pressed);
    }
    static void Knob(CConsoleInput& e, const Press& p) { e.OnKnobSwitchButton(p.path, p.button, p.pressed); }

    // Channel/BP panel (type 1).
    static constexpr std::array<Action, 28> kChannel = [] {
        std::array<Action, 28> t{};
        t[0] = t[8] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnSoloButton(p.message); };
        t[1] = t[7] = [](CConsoleInput& e, const Press& p) {
            // The DAW key follows the swap: button 1 carries it on a normal strip, button 7 on a
            // swapped one. The other button of the pair goes on to the mute handling, button 1 for
            // section 0 and button 7 for section 1.
            const int dawButton = e.m_FaderSwap[static_cast<std::size_t>(p.path)] != 0 ? 7 : 1;
            if (p.button == dawButton && p.dawStrip) {
                DawKey(e, p, 20 + p.x);
                return;
            }
            MuteOrKnobTouch(e, p, p.button == 1 ? 0 : 1);
        };
        t[2] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnFaderTouch(p.message); };
        t[3] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnSelButton(p.message); };
        t[4] = [](CConsoleInput& e, const Press& p) { e.m_Actions.On8TSelButton(p.message); };
        for (int b : {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20}) t[static_cast<std::size_t>(b)] = Knob;
        t[19] = [](CConsoleInput& e, const Press& p) {
            // Only the press counts, because ButtonFaderSwap toggles: acting on the release too
            // would swap the strip straight back.
            if (p.pressed) e.ButtonFaderSwap(p.path, true);
        };
        t[27] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnLocalSelButton(p.message); };
        return t;
    }();

    // Rev/Aux panel (type 6), paths 64-72.
    static constexpr std::array<Action, 29> kRevAux = [] {
        std::array<Action, 29> t{};
        t[0] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnSoloButton(p.message); };
        t[1] = [](CConsoleInput& e, const Press& p) {
            // Path 72 is kept from the DAW key whatever dawStrip says, and goes to the mute
            // handling.
            if (p.dawStrip && p.path < 72)
                DawKey(e, p, 20 + p.x);
            else
                MuteOrKnobTouch(e, p, 0);
        };
        t[3] = [](CConsoleInput& e, const Press& p) { e.m_Actions.OnSelButton(p.message); };
        t[26] = [](CConsoleInput& e, const Press& p) { e.m_Actions.On8TSelButton(p.message); };
        for (int b : {21, 22, 23, 24, 28}) t[static_cast<std::size_t>(b)] = Knob;
        t[25] = [](CConsoleInput& e, const Press& p) {
            // Button 25 works as a knob switch on path 70 alone; on the panel's other paths it
            // does nothing.
            if (p.path == 70) Knob(e, p);
        };
        return t;
    }();

    // Drops a delayed talkback key that ServiceTimers has yet to send, so that it does not arrive
    // after the key sent now.
    static void TalkbackDelayOff(CConsoleInput& e) { e.m_dwAutoTBDelayTime = CConsoleInput::kNone; }
    static void Keyboard0(CConsoleInput& e, const Press& p) {
        TalkbackDelayOff(e);
        GlobalKey(e, 92, p.pressed);
    }
    static void Keyboard1(CConsoleInput& e, const Press& p) {
        TalkbackDelayOff(e);
        GlobalKey(e, 93, p.pressed);
    }
    static void Keyboard2(CConsoleInput& e, const Press& p) {
        TalkbackDelayOff(e);
        if (e.m_bTalkbackOn) e.m_Actions.AutoTalkbackOff();
        GlobalKey(e, 94, p.pressed);
    }
    static void Keyboard4(CConsoleInput& e, const Press& p) {
        // For DAW types 1 and 2 the key takes the talkback route, which may open talkback and hold
        // the key back; other types get it directly.
        if (e.m_nDawType == 1 || e.m_nDawType == 2)
            e.AutomaticTalkback(96, p.pressed);
        else
            GlobalKey(e, 96, p.pressed);
    }
    static void KeyToScreen(CConsoleInput& e, const Press& p) {
        KeyMessage key;
        key.key = static_cast<std::uint8_t>(p.button);
        key.state = p.pressed ? 1 : 0;
        e.SendToScreen(key.encode().span());
    }

    // Keyboard panel (type 8), buttons 0-13; buttons above 13 go to DeskScreen as keys.
    static constexpr std::array<Action, 14> kKeyboard = [] {
        std::array<Action, 14> t{};
        t[0] = Keyboard0;
        t[1] = Keyboard1;
        t[2] = Keyboard2;
        t[3] = [](CConsoleInput& e, const Press& p) { e.AutomaticTalkback(95, p.pressed); };
        t[4] = Keyboard4;
        t[5] = [](CConsoleInput& e, const Press& p) {
            if (DawConsole(e))
                GlobalKey(e, 148, p.pressed);
            else if (AutomationReady(e))
                e.m_Actions.OnAutomationRunKey(p.pressed);
        };
        t[6] = t[7] = t[8] = t[9] = [](CConsoleInput& e, const Press& p) {
            // Buttons 6 to 9 become DAW codes 149 to 152.
            if (DawConsole(e))
                GlobalKey(e, 149 + p.button - 6, p.pressed);
            else if (AutomationReady(e))
                e.m_Actions.OnAutomationMaster(p.button, p.pressed);
        };
        t[10] = [](CConsoleInput& e, const Press& p) {
            if (DawConsole(e))
                GlobalKey(e, 153, p.pressed);
            else if (AutomationReady(e))
                e.RecordToEnd();
        };
        t[11] = [](CConsoleInput& e, const Press& p) {
            if (DawConsole(e)) {
                if (!p.pressed) return;
                // With key 12 held the mode is switched on and latched; without it the mode
                // toggles. The held set knows about key 12 because OnConsoleButton stores the bit
                // at its press and takes it out at its release.
                if (e.IsKeyboardButtonHeld(12)) {
                    e.m_bNDawLatch = true;
                    e.m_Actions.SetDawMode(1, 1);
                } else {
                    e.m_Actions.SetDawMode(1, e.m_bNDawMode == 0 ? 1 : 0);
                }
            } else if (AutomationReady(e)) {
                e.m_Actions.OnAutoMixStep(11, p.pressed);
            }
        };
        t[12] = [](CConsoleInput& e, const Press& p) {
            // Code 155 goes out whatever the console type; only the lamp and shift handling after
            // it depends on the type.
            GlobalKey(e, 155, p.pressed);
            const std::uint8_t state = p.pressed ? 1 : 0;
            if (DawConsole(e)) {
                e.SendKeyboardLamp(12, state);
                e.m_KeyboardLamps[12] = state;
            } else if (AutomationReady(e)) {
                e.m_bShiftPressed = p.pressed;
                if (e.m_Actions.KeyModeShowsSelects()) {
                    e.m_Actions.MarkAllChanged(ChangeKind::FaderSelectStates);
                    e.m_Actions.MarkAllChanged(ChangeKind::ChannelSelectStates);
                }
                e.SendKeyboardLamp(12, state);
                e.m_KeyboardLamps[12] = state;
                // RecordToEnd and button 13 read this flag, so it is what makes key 12 a shift for
                // them. On a DAW console it is not set here.
                e.m_bAutoShift = p.pressed;
                e.m_Actions.RefreshMasterLamps();
            }
        };
        t[13] = [](CConsoleInput& e, const Press& p) {
            // Without the link or the shift, button 13 is an ordinary key for the screen, like the
            // buttons above it.
            if (!e.m_bAutomationLink || !e.m_bAutoShift) {
                KeyToScreen(e, p);
                return;
            }
            MixSetupRecord& mix = *e.m_Links.mixSetup;
            // The shifted key is used up here even when it changes nothing: on its release, with
            // the groups not enabled, or on a DAW strip.
            if (p.dawStrip || mix.eightTrackGroupsEnable == 0 || !p.pressed) return;
            // Only the suspend state turns. Flags of 0 ask for neither a restore of the saved
            // levels nor a reset of links and gangs.
            e.Set8TGroups(mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend == 0 ? 1 : 0, 0, 0);
            // Read after Set8TGroups has written the record, so the screen gets the new suspend
            // state and not the old one.
            const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
            EventMessage event = EventMessage::withBytes(40, groups);
            e.SendToScreen(event.encode().span());
        };
        return t;
    }();

    // Jog Board (type 14), no held set.
    static constexpr std::array<Action, 12> kJog = [] {
        std::array<Action, 12> t{};
        // Buttons 0 to 3 become codes 156 to 159.
        t[0] = t[1] = t[2] = t[3] = [](CConsoleInput& e, const Press& p) { GlobalKey(e, 156 + p.button, p.pressed); };
        t[4] = Keyboard0;
        t[5] = Keyboard1;
        t[6] = Keyboard2;
        t[7] = [](CConsoleInput& e, const Press& p) { e.AutomaticTalkback(95, p.pressed); };
        t[8] = Keyboard4;
        t[9] = [](CConsoleInput& e, const Press& p) { GlobalKey(e, 161, p.pressed); };
        // The raw byte goes out here and not the pressed flag, so a value above 1 reaches the DAW
        // as it came.
        t[11] = [](CConsoleInput& e, const Press& p) { GlobalKey(e, 162, p.message.ByteAt(5)); };
        return t;
    }();

    // Monitor panel (type 7): the switches left after the ordered checks.
    static constexpr std::array<Action, 43> kMonitor = [] {
        std::array<Action, 43> t{};
        t[1] = [](CConsoleInput& e, const Press& p) {
            if (e.m_bAutomationLink) {
                // A copy is readdressed to path 72 of the Rev/Aux panel, so that the mute handling
                // takes the key as that strip's own. The message itself must stay as it came,
                // since it is passed by const reference.
                ConsoleMessage readdressed = p.message;
                readdressed[2] = 72;
                readdressed[3] = enRevAux;
                e.m_Actions.OnMuteButton(readdressed);
            } else if (e.m_Actions.IsPluginChannel(72)) {
                e.m_Actions.SetKnobTouch(72, 0, 2, p.pressed);
            }
        };
        t[36] = [](CConsoleInput& e, const Press& p) {
            if (p.pressed) e.SendGenericCommand(PanelId::Master, enRevAux, PanelCommand::RevAuxQuery, {});
        };
        t[41] = [](CConsoleInput& e, const Press& p) {
            if (p.pressed) e.SendStoreRequest(StoreMessage::kLoadAsked);
        };
        t[42] = [](CConsoleInput& e, const Press& p) {
            if (p.pressed) e.SendStoreRequest(StoreMessage::kSaveAsked);
        };
        return t;
    }();

    template <std::size_t N>
    static void Run(const std::array<Action, N>& table, CConsoleInput& e, const Press& p) {
        // The button number comes straight from a message byte and can exceed the table, so both
        // the bounds and the null entry are tested before the call.
        if (p.button >= 0 && static_cast<std::size_t>(p.button) < N && table[static_cast<std::size_t>(p.button)] != nullptr)
            table[static_cast<std::size_t>(p.button)](e, p);
    }
};

// --- construction and helpers -----------------------------------------------------------------

CConsoleInput::CConsoleInput(Links links, ConsoleInputActions& actions)
    : m_Links(std::move(links)), m_Actions(actions), m_PathButtons(kPathCount, ChannelBits(kPathButtonBits)) {}

void CConsoleInput::SendToScreen(std::span<const std::uint8_t> bytes) {
    if (m_Links.toScreen) m_Links.toScreen(bytes);
}

void CConsoleInput::SendTag(const ByteArray& message) {
    if (m_Links.toMixEngine) m_Links.toMixEngine(message);
}

// Without a console link the command is dropped quietly, so callers need not test for one.
void CConsoleInput::SendGenericCommand(int panelId, int panelType, int command, std::span<const std::uint8_t> data) {
    if (m_Links.toConsole == nullptr) return;
    // The namespace is needed: the plain name would find this member function and not the free one
    // that writes to the console.
    korvane::SendGenericCommand(*m_Links.toConsole, static_cast<std::uint8_t>(panelId),
                                static_cast<std::uint8_t>(panelType), static_cast<std::uint8_t>(command), data);
}

void CConsoleInput::SendKeyboardLamp(int lamp, int state) {
    if (m_Links.toConsole == nullptr) return;
    SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

bool CConsoleInput::PanelPresent(int panelId, int panelType) const {
    return m_Links.panelMap != nullptr && m_Links.panelMap->IsPanelPresent(panelId, panelType);
}

int CConsoleInput::ChannelStripCount() const {
    if (m_Links.panelMap == nullptr) return 0;
    // The reported count is held to the strips the record has tables for. No panel map means no
    // strips, and SendButtonStates then applies nothing to them.
    return std::clamp(m_Links.panelMap->GetChannelCount(), 0, MixSetupRecord::kChannelStripCount);
}

std::int16_t& CConsoleInput::MixValue(int path, int section, int parameter) {
    // Nothing is range-checked here, so path, section and parameter must be settled before the
    // call.
    return m_Links.mixSetup->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                      [static_cast<std::size_t>(parameter)];
}

std::int16_t CConsoleInput::MixValue(int path, int section, int parameter) const {
    return m_Links.mixSetup->mixValues[static_cast<std::size_t>(path)][static_cast<std::size_t>(section)]
                                      [static_cast<std::size_t>(parameter)];
}

ChannelBits* CConsoleInput::HeldSet(int panelType, int path) {
    switch (panelType) {
    case enFaders:
    case enChannelBP:
    case enRevAux:
        // Three panel types share one set per path, so the same button number on the faders panel
        // and the Channel/BP panel of one path is one bit. The path must lie within the table.
        return &m_PathButtons[static_cast<std::size_t>(path)];
    case enMonitor:
        return &m_MonitorButtons;
    case enKeyboard:
        return &m_KeyboardButtons;
    default:
        // Null means that no held state is kept for the panel, as for the jog board;
        // OnConsoleButton still runs its handlers.
        return nullptr;
    }
}

bool CConsoleInput::IsPathButtonHeld(int path, int button) const {
    // Numbers outside the tables answer false, so a caller may ask about any path and button.
    return path >= 0 && path < kPathCount && button >= 0 && button < kPathButtonBits &&
           m_PathButtons[static_cast<std::size_t>(path)].GetBit(button);
}
bool CConsoleInput::IsMonitorButtonHeld(int button) const {
    return button >= 0 && button < kMonitorButtonBits && m_MonitorButtons.GetBit(button);
}
bool CConsoleInput::IsKeyboardButtonHeld(int button) const {
    return button >= 0 && button < kKeyboardButtonBits && m_KeyboardButtons.GetBit(button);
}

std::span<const std::uint8_t> CConsoleInput::GetInitStates(int path) const {
    // A path outside the table gives an empty span. One inside gives its kept bytes whether or not
    // a message has come; IsInitReceived tells the two apart.
    if (path < 0 || path >= kInitStatePaths) return {};
    return m_InitStates[static_cast<std::size_t>(path)];
}
bool CConsoleInput::IsInitReceived(int path) const {
    return path >= 0 && path < kInitStatePaths && m_InitReceived[static_cast<std::size_t>(path)] != 0;
}

void CConsoleInput::ShowSwapInRefresh(int path, bool swapped) {
    // A swapped channel strip has its monitor path on the large fader: the refresh shows its
    // monitor name, sends its solo as button 8 and its routing from the monitor path's bus byte.
    if (m_Links.mdacState == nullptr || path < 0 || path >= MixSetupRecord::kChannelStripCount) return;
    MdacEngineState& refresh = *m_Links.mdacState;
    refresh.monitorPath[static_cast<std::size_t>(path)] = swapped ? 1 : 0;
    // One bit per strip, eight strips to a byte: path 13 is bit 5 of byte 1. The other seven
    // strips of the byte keep their bits.
    const auto bit = static_cast<std::uint8_t>(1u << (path % 8));
    std::uint8_t& select = refresh.routingSelect[static_cast<std::size_t>(path / 8)];
    select = static_cast<std::uint8_t>(swapped ? select | bit : select & ~bit);
    // Solo and routing are both shown according to the swap, so both are marked once the new state
    // is stored.
    m_Actions.MarkChanged(ChangeKind::SoloStates, path);
    m_Actions.MarkChanged(ChangeKind::RoutingLevels, path);
}

void CConsoleInput::ClearSwapsAndTouches() {
    // The refresh is put right before the array is cleared, because the array is what tells which
    // strips were swapped.
    for (int path = 0; path < MixSetupRecord::kChannelStripCount; ++path)
        if (m_FaderSwap[static_cast<std::size_t>(path)] != 0) ShowSwapInRefresh(path, false);
    m_FaderSwap.fill(0);
    m_TouchSwap.fill(0);
    for (auto& touched : m_FaderTouched) touched = {0, 0};
    for (auto& latched : m_TouchLatched) latched = {0, 0};
}

void CConsoleInput::ResetForDesk(std::uint64_t now) {
    // Fader swaps, touches and the held-button sets keep their state through this reset; the first
    // two have ClearSwapsAndTouches.
    m_bFireWireDebug = false;
    m_bDawMode = 0;
    m_bNDawMode = 0;
    m_bNDawLatch = false;
    m_nLocalSelPath = -1;
    m_nSelHeldPath = -1;
    m_bToggledLocalSel = false;
    m_dwAutoTBTimer = kNone;
    m_dwAutoTBDelayTime = kNone;
    m_bAutoTBDelayFirst = false;
    m_bTalkbackOn = false;
    m_DawKeyLamps = 0;
    m_bAutoShift = false;
    m_bRecordToEndShift = false;
    // Due from the start: the first timer pass puts lamp 10 out.
    m_qwRecordToEndDue = kAtOnce;
    m_KeyboardLamps.fill(0);
    m_LampFlash.fill(0);
    // The flash period counts from the reset, so the first phase change comes a whole period
    // later.
    m_qwFlashTick = now;
    m_bFlashPhase = false;
    m_n8TSelHeldPath = -1;
    m_bKnobTouchEnabled = true;
    m_bDeskModeEnabled = true;
}

void CConsoleInput::OnCommandsMessage(const ConsoleMessage& message) {
    if (m_Links.commands != nullptr) m_Links.commands->OnCommandsMessage(message);
}

void CConsoleInput::SendDawFader(int path, int code, int level) {
    const auto value = static_cast<std::int16_t>(level);
    // The strip remembers the position before it is sent; a path outside the DAW table is sent
    // without being remembered.
    if (m_Links.dawState != nullptr && path >= 0 && path < DawState::kStrips)
        m_Links.dawState->strips[static_cast<std::size_t>(path)].SetFaderPosition(value);
    m_Actions.SendDawValue(path, code, value);
}

// --- the button handler -----------------------------------------------------------------------

void CConsoleInput::OnConsoleButton(const ConsoleMessage& message) {
    // Bytes 2 to 5 are the path, the panel type, the button and the state, where anything but 0 is
    // a press.
    if (message.size() < 6) return;
    const int path = message[2];
    const int type = message[3];
    const int button = message[4];
    const bool pressed = message[5] != 0;
    const std::string line = fmt::sprintf("Ch:%d P:%d B:%d P:%d\n", path, type, button, pressed ? 1 : 0);
    TraceLine(line);
    EngineEventLog().LogInformation(line);
    // Must come before the held sets and the handlers, which index tables with the path unchecked.
    // It applies to every panel type, the keyboard included.
    if (path >= kPathCount) {
        EngineEventLog().LogError(fmt::sprintf("Channel out of Range Error Ch:%d P:%d B:%d P:%d\n", path, type, button,
                                         pressed ? 1 : 0));
        return;
    }
    const Press press{message, path, button, pressed, path % 8, IsDawStrip(path)};

    ChannelBits* held = HeldSet(type, path);
    // A button number beyond the set is still handled, but not remembered as held.
    const bool hasBit = held != nullptr && button < held->GetBitCount();
    // The bit goes in before the handler on a press and comes out after it on a release, so a
    // handler that asks for its own button finds it held both times.
    if (hasBit && pressed) held->SetBit(button, true);
    switch (type) {
    case enFaders:
        ButtonTables::Run(ButtonTables::kFaders, *this, press);
        break;
    case enChannelBP:
        ButtonTables::Run(ButtonTables::kChannel, *this, press);
        break;
    case enRevAux:
        // The checked range is that of the Rev/Aux strips; a message of this type with another
        // path runs no handler.
        if (path >= 64 && path <= 72) ButtonTables::Run(ButtonTables::kRevAux, *this, press);
        break;
    case enMonitor:
        OnMonitorButton(press);
        break;
    case enKeyboard:
        if (button <= 13)
            ButtonTables::Run(ButtonTables::kKeyboard, *this, press);
        else
            ButtonTables::KeyToScreen(*this, press);
        break;
    case enJogBoard:
        ButtonTables::Run(ButtonTables::kJog, *this, press);
        break;
    default:
        TraceLine("Unknown Button Panel");
        break;
    }
    if (hasBit && !pressed) held->SetBit(button, false);
}

void CConsoleInput::OnMonitorButton(const Press& p) {
    // An ordered chain: the first handler to take the button ends it, and what is left reaches the
    // kMonitor table. Order matters where a button has two meanings: 110 toggles the DAW mode with
    // key 12 held, and selects mode 3 without it.
    if (m_Actions.OnEqSectionKey(p.button, p.pressed) || m_Actions.OnDynSectionKey(p.button, p.pressed) ||
        m_Actions.OnSelectionStepKey(p.button, p.pressed))
        return;
    // While m_bDawMode is set, button 103 is not taken here and goes on to the handlers further
    // down.
    if (p.button == 103 && m_bDawMode == 0) {
        m_Actions.SetKnobMoves(-1, 8, p.pressed ? 1 : 0);
        return;
    }
    const bool shift = IsKeyboardButtonHeld(12);
    if (shift && p.button == 110) {
        if (p.pressed) m_Actions.SetDawMode(1, m_bNDawMode == 0 ? 1 : 0);
        return;
    }
    // Shifted, 110 toggles the mode and 101 switches it on and latches it, the same two actions
    // that keyboard key 11 gives without and with key 12.
    if (shift && p.button == 101) {
        if (p.pressed) {
            m_bNDawLatch = true;
            m_Actions.SetDawMode(1, 1);
        }
        return;
    }
    static constexpr std::array<std::pair<int, int>, 6> kModeButtons{{{43, 6}, {44, 7}, {94, 1}, {96, 2}, {98, 4}, {110, 3}}};
    for (const auto& [button, mode] : kModeButtons) {
        if (p.button == button) {
            // Only the press selects the mode, but the release returns here as well, so that no
            // later handler sees half a button stroke.
            if (p.pressed) m_Actions.SetSelMode(mode);
            return;
        }
    }
    if (m_Actions.OnDawFunctionKey(p.button, p.pressed) || m_Actions.OnMasterNavKey(p.button, p.pressed)) return;
    ButtonTables::Run(ButtonTables::kMonitor, *this, p);
}

void CConsoleInput::OnKnobSwitchButton(int path, int button, bool pressed) {
    // The button is not checked here and must lie between 0 and 28.
    const KnobPair pair = kKnobSwitches[static_cast<std::size_t>(button)];
    if (pair.section == kNoSection) return;
    // Button 20 is section 2, parameter 8, the value IsPathInDawMode reads. Its release therefore
    // ends in ClearPathTouch, which brings the touch swap into line with the value as it then
    // stands.
    if (button == 20) {
        if (!IsKnobTouchPath(path) || !m_bKnobTouchEnabled) return;
        if (m_bAutomationLink)
            m_Actions.OnKnobSwitch(path, pair.section, pair.parameter, pressed, 0, -1);
        else
            m_Actions.SetKnobTouch(path, pair.section, pair.parameter, pressed);
        if (!pressed) ClearPathTouch(path);
        return;
    }
    // Without the link button 9 is the exception: it sends no touch, and a press on a plug-in
    // channel steps the selector.
    if (m_bAutomationLink) {
        m_Actions.OnKnobSwitch(path, pair.section, pair.parameter, pressed, 0, -1);
    } else if (button != 9) {
        m_Actions.SetKnobTouch(path, pair.section, pair.parameter, pressed);
    } else if (pressed && m_Actions.IsPluginChannel(path)) {
        StepFourWaySelector(path);
    }
}

void CConsoleInput::StepFourWaySelector(int path) {
    if (path >= MixSetupRecord::kChannelStripCount) return;
    const int span = m_Actions.PluginStripSpan(path);
    int value = MixValue(path, 3, 0);
    for (int i = path; i < path + span; ++i) {
        if (i >= MixSetupRecord::kChannelStripCount) break;
        ++value;
        if (value > 3) value = 0;
        // Position 3 needs a fitted card group for the strip's bank of eight; without one the step
        // goes from 2 straight to 0.
        if (value == 3 && !m_Actions.IsCardGroupFitted(i / 8)) value = 0;
        MixValue(i, 3, 0) = static_cast<std::int16_t>(value);
        m_Actions.MarkChanged(ChangeKind::FourWaySelector, i);
    }
}

void CConsoleInput::AutomaticTalkback(int key, bool pressed) {
    // Two keys come this way, 95 and 96. Which one it was has to be remembered for a delayed send,
    // since the key is not at hand when the timer runs out.
    const bool first = key == 95;
    const int tb = m_Actions.ReadAutoTalkbackSetting(AutoTalkbackValueName);
    // While bit 3 of the DAW key lamps is lit, talkback is not opened and no delay applies: the
    // key goes straight out.
    const bool dawLit = (m_DawKeyLamps & 0x08) != 0;
    // Talkback opens for setting 1 only, while the delay below applies to any setting other than
    // 0.
    if (pressed && tb == 1 && !m_bTalkbackOn && !dawLit) {
        // ServiceTimers calls AutoTalkbackOff once this deadline is past, so talkback does not
        // depend on a release.
        m_dwAutoTBTimer = platform::uptimeMs() + kAutoTalkbackMs;
        m_bTalkbackOn = true;
        const std::uint8_t on[] = {1, 1, 1};
        SendGenericCommand(PanelId::Monitor, enMonitor, PanelCommand::Talkback, on);
    }
    int delay = m_Actions.ReadAutoTalkbackSetting("AutoTBDelay");
    // The setting counts tenths of a second: 15 means 1500 ms. A value outside 0-20 is taken as no
    // delay.
    if (delay > 20 || delay < 0) delay = 0;
    if (tb != 0 && !dawLit && delay != 0) {
        // A second press while the delay runs neither restarts it nor changes the remembered key.
        // The release ends here too, because ServiceTimers sends press and release together.
        if (pressed && m_dwAutoTBDelayTime == kNone) {
            m_bAutoTBDelayFirst = first;
            m_dwAutoTBDelayTime = platform::uptimeMs() + static_cast<std::uint64_t>(delay) * 100;
        }
        return;
    }
    // Sending directly also drops a delay still under way, so that the key is not sent a second
    // time by the timer.
    m_dwAutoTBDelayTime = kNone;
    m_Actions.SendDawButton(kGlobalDawChannel, key, pressed);
}

void CConsoleInput::RecordToEnd() {
    const AutomationTag& tag = AutomationTags::get(RecordTag::record_to_end);
    // The shifted form differs in the tag's second value and in the lamp state kept here, 3 and
    // not 2; the panel's lamp is lit the same way in both.
    if (m_bAutoShift) {
        SendTag(AutomationTags::encode(tag, {0, 1, 0, 0}));
        m_bRecordToEndShift = true;
        SendKeyboardLamp(10, 1);
        m_KeyboardLamps[10] = 3;
    } else {
        SendTag(AutomationTags::encode(tag, {0, 0, 0, 0}));
        SendKeyboardLamp(10, 1);
        m_KeyboardLamps[10] = 2;
    }
    // ServiceTimers puts lamp 10 out after this time. A repeated call moves the deadline on, so
    // the lamp stays lit from the last one.
    m_qwRecordToEndDue = platform::uptimeMs() + kRecordToEndLampMs;
}

void CConsoleInput::SendStoreRequest(int action) {
    StoreMessage store;
    store.action = action;
    // No path: DeskScreen asks the operator for the name.
    SendToScreen(store.encode().span());
}

void CConsoleInput::ButtonFaderSwap(int path, bool force) {
    if (path < 0 || path >= kPathCount) return;
    const auto index = static_cast<std::size_t>(path);
    // The stored swap turns before any of the checks below, so the refresh and later calls see the
    // new state even when the rest is not done.
    m_FaderSwap[index] = m_FaderSwap[index] != 0 ? 0 : 1;
    const int state = m_FaderSwap[index];
    ShowSwapInRefresh(path, state != 0);
    const bool plugin = m_Actions.IsPluginChannel(path);
    if (!m_bAutomationLink && !plugin) return;
    m_Actions.MarkChanged(ChangeKind::StripNames, path);
    // In DAW mode the touch swap takes over the new state, which makes the faders trade sections.
    // Otherwise it is cleared, and each fader keeps its own section although the strip is marked
    // as swapped.
    if (IsPathInDawMode(path)) {
        LogMessage(fmt::sprintf("%s %d %s %d", "Button_fader_swap Path:", path, " State:", state));
        m_TouchSwap[index] = static_cast<std::uint8_t>(state);
        m_Actions.MarkChanged(ChangeKind::MdacSection0, path);
        m_Actions.MarkChanged(ChangeKind::MdacSection1, path);
    } else {
        m_TouchSwap[index] = 0;
    }
    m_Actions.SetKnobMoves(path, 9, state);
    // SendButtonStates calls without force because it sends the states of a whole bank itself
    // afterwards. Plug-in channels get their single message here in either case.
    if (!force && !plugin) return;
    // Paths 64-75 have their switch on panel ID 8 or 9 like any other strip: ID path / 8.
    if (m_Links.toConsole == nullptr) return;
    // 14 stands for swapped and 13 for not swapped. The mask picks the strip on its panel: path 10
    // is panel 1, mask 0x04.
    const std::uint8_t data[] = {static_cast<std::uint8_t>(state != 0 ? 14 : 13)};
    korvane::SendButtonStates(*m_Links.toConsole, static_cast<std::uint8_t>(path / 8), enChannelBP, 19,
                              static_cast<std::uint8_t>(1 << (path % 8)), data);
}

// --- faders -----------------------------------------------------------------------------------

int CConsoleInput::FaderLawFor(int panelId, int panelType, int fader) const {
    // Tested before the panel type, so large and small faders on panels 8 and 9 alike follow the
    // master fader law.
    if (panelId == 8 || panelId == 9) return m_bMasterFaderLaw ? 18 : 17;
    if (panelType == enFaders) return 16;
    // Small faders have one law bit each, eight to a panel's byte. A panel ID outside the table
    // counts as all bits 0, which gives law 6.
    const std::uint8_t bits = panelId >= 0 && panelId < 12 ? m_SmallFaderLaw[static_cast<std::size_t>(panelId)] : 0;
    return (bits >> fader & 1) != 0 ? 8 : 6;
}

void CConsoleInput::OnFaderMessage(const ConsoleMessage& message) {
    // The six bytes are needed for the subspan. With exactly six the positions are empty, and
    // OnFaderIn stops at the first fader the mask names.
    if (message.size() < 6) return;
    OnFaderIn(message[2], message[3], message[4], message.bytes().subspan(6));
}

void CConsoleInput::OnFaderIn(int panelId, int panelType, std::uint8_t mask, std::span<const std::uint8_t> positions) {
    // A Rev/Aux panel starts at path 64 whatever its ID; other panels have eight paths per ID, so
    // fader 2 of panel 3 is path 26.
    const int base = panelType == enRevAux ? 64 : panelId * 8;
    std::size_t next = 0;
    for (int k = 0; k < 8; ++k) {
        // Positions are packed: only faders named in the mask have one. With mask 0x05 the first
        // two bytes belong to fader 0 and the next two to fader 2.
        if ((mask >> k & 1) == 0) continue;
        if (next + 2 > positions.size()) return;  // the mask names more faders than the message carries
        // Low byte first: bytes 0x34 and 0x02 make 0x0234.
        const int position = positions[next] | positions[next + 1] << 8;
        // Moved on before any check on the path, so that a fader passed over still uses up its two
        // bytes and the next one reads its own.
        next += 2;
        const int path = base + k;
        if (panelType == enFaders || panelType == enChannelBP) {
            // Panels 10 and 11 would give paths 80-95: no strip of the engine's tables.
            if (path >= kPathCount) continue;
            const int law = FaderLawFor(panelId, panelType, k);
            const int level = FaderToDb(position, law);
            // The trace prints the level and the level divided by 80: -800 shows as -10.00.
            if (IsConsoleTraceOn()) {
                const std::string line =
                    fmt::sprintf("Fader In (%d): lut:%d  PosIn:%d  PosdB:%d (%.2f)  Time:%d\n", path + 1, law, position,
                                 level, level / 80.0, static_cast<int>(platform::tickCount()));
                TraceLine(line);
                EngineEventLog().LogInformation(line);
            }
            // DAW strips come first, ahead of plug-in channels and automation. Their level goes to
            // the DAW with the time of the move, and reaches the mix record only on a DAW channel
            // of panels 0-7.
            if (panelType == enFaders && IsDawStrip(path)) {
                SendDawFader(path, ConsoleCode::kFaderLevels.at(k), level);
                m_dwDawFaderTime[static_cast<std::size_t>(path)] = platform::tickCount();
                if (IsDawChannel(path) && panelId < 8) MixValue(path, 0, 0) = static_cast<std::int16_t>(level);
                continue;
            }
            if (m_Actions.IsPluginChannel(path)) {
                if (panelType == enChannelBP) continue;
                // The large fader writes section 1 only while value (2, 8) is 1 and the touch swap
                // is set; otherwise it writes section 0. The small fader of a plug-in channel has
                // been passed over above.
                int section = MixValue(path, 2, 8) == 1 ? GetFaderSection(path, enFaders) : 0;
                if (section < 0) continue;
                MixValue(path, section, 0) = static_cast<std::int16_t>(level);
                // Not every stored value has a plug-in parameter. On paths 64-72, section 0 takes
                // its number from the table and section 1 has one only on even paths up to 70,
                // such as 102 for path 66. Other strips use 36 and 38. With none, the level is
                // stored and nothing is sent.
                int parameter = -1;
                if (path >= 64 && path <= 72) {
                    if (section == 0)
                        parameter = kEightTrackPluginLevel[static_cast<std::size_t>(path - 64)];
                    else if ((path - 64) % 2 == 0 && path <= 70)
                        parameter = 100 + (path - 64);
                } else {
                    parameter = section == 0 ? 36 : 38;
                }
                if (parameter >= 0) m_Actions.SetPluginParameter(path, parameter);
                continue;
            }
            if (m_bAutomationLink) {
                const int section = GetFaderSection(path, panelType);
                if (section < 0) continue;
                // While the groups are suspended, a move on paths 64-71 goes into the saved copy
                // and leaves the live mix value alone. Apply8TGroups writes that copy back when a
                // restore is asked for.
                if (IsEightTrackPath(path) && m_Links.mixSetup->eightTrackGroupsSuspend != 0)
                    m_Links.mixSetup->eightTrackMix[static_cast<std::size_t>(path - 64)].level =
                        static_cast<std::int16_t>(level);
                else
                    m_Actions.MovePathValue(path, section, level, panelType);
                continue;
            }
            // With neither a plug-in channel nor the link, only the large faders are recorded, in
            // section 0.
            if (panelType == enFaders) MixValue(path, 0, 0) = static_cast<std::int16_t>(level);
        } else if (panelType == enRevAux) {
            if (!m_Actions.IsPluginChannel(path) || position > 4095) continue;
            // Finds the first limit not below the position: 5 finds 7, the fourth entry, and so
            // gives step 4. Position 7 is still step 4, and 8 is step 5.
            const auto found = std::lower_bound(kRevSteps.begin(), kRevSteps.end(), position);
            if (found == kRevSteps.end()) continue;
            const int step = static_cast<int>(found - kRevSteps.begin()) + 1;
            // A movement within one step changes nothing, so it is neither stored nor sent to the
            // plug-in.
            if (step == MixValue(path, 1, 0)) continue;
            if (IsConsoleTraceOn()) {
                const std::string line =
                    fmt::sprintf("Rev (%d) In (%d): Time:%d\n", path + 1, step, static_cast<int>(platform::tickCount()));
                TraceLine(line);
                EngineEventLog().LogInformation(line);
            }
            MixValue(path, 1, 0) = static_cast<std::int16_t>(step);
            if ((path - 64) % 2 == 0 && path <= 70) m_Actions.SetPluginParameter(path, 100 + (path - 64));
        }
    }
}

void CConsoleInput::SendButtonStates(const ConsoleMessage& message) {
    for (int i = 0; i < m_MasterFunctionBits.GetByteCount(); ++i) {
        const std::uint8_t byte = message.ByteAt(static_cast<std::size_t>(6 + i));
        for (int b = 0; b < 8; ++b) m_MasterFunctionBits.SetBit(i * 8 + b, (byte >> b & 1) != 0);
    }
    // The first call sets bit 15 itself, so that the master functions are marked for all paths at
    // the end whatever the message asks.
    if (m_bFirstMasterApply) m_MasterFunctionBits.SetBit(15, true);
    const auto bit = [this](int n) { return m_MasterFunctionBits.GetBit(n); };
    const bool swap = bit(3);
    const bool applySwap = bit(13);
    // The lowest of bits 0-2 that is set decides, and bits 0 and 1 give values 1 and 0, not their
    // own numbers. With none set the selector is 3.
    const int selector = bit(0) ? 1 : bit(1) ? 0 : bit(2) ? 2 : 3;
    const bool applySelector = bit(12);
    const bool automation = m_bAutomationLink;
    // applySwap was read before this, so the swap still takes place in this call while the stored
    // bits no longer ask for it.
    if (automation) m_MasterFunctionBits.SetBit(13, false);
    const int strips = ChannelStripCount();
    for (int i = 0; i < strips; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // Called only for a strip whose state differs, because ButtonFaderSwap toggles and would
        // turn a matching strip the wrong way.
        if (applySwap && (m_FaderSwap[index] != 0) != swap) ButtonFaderSwap(i, false);
        if (!applySelector || !(automation || m_Actions.IsPluginChannel(i))) continue;
        if (automation) {
            // A strip already at the wanted position is passed over, so no tag goes out for it.
            if (MixValue(i, 3, 0) == selector) continue;
            MixValue(i, 3, 0) = static_cast<std::int16_t>(selector);
            // The change is handed on as a press and a release of the selector, with the record
            // event for MixEngine sent between the two.
            m_Actions.OnKnobSwitch(i, 3, 0, true, 1, selector);
            SendTag(AutomationTags::encode(AutomationTags::get(RecordTag::record_event), {i, 3, 0, selector, 1}));
            m_Actions.OnKnobSwitch(i, 3, 0, false, 1, selector);
        } else {
            MixValue(i, 3, 0) = static_cast<std::int16_t>(selector);
            m_Actions.MarkChanged(ChangeKind::FourWaySelector, i);
        }
    }
    if (applySwap && m_Links.toConsole != nullptr) {
        for (int bank = 0; bank < strips / 8; ++bank) {
            std::array<std::uint8_t, 8> data{};
            std::size_t count = 0;
            std::uint8_t mask = 0;
            for (int k = 0; k < 8; ++k) {
                const int strip = bank * 8 + k;
                if (!automation && !m_Actions.IsPluginChannel(strip)) continue;
                // One byte for each strip named in the mask, with no gap for strips left out: if
                // only strips 0 and 3 of a bank qualify, data[1] belongs to strip 3 and the mask
                // is 0x09.
                data[count++] = m_FaderSwap[static_cast<std::size_t>(strip)] != 0 ? 14 : 13;
                mask = static_cast<std::uint8_t>(mask | 1 << k);
                m_Actions.MarkChanged(ChangeKind::MdacSection0, strip);
                m_Actions.MarkChanged(ChangeKind::MdacSection1, strip);
            }
            // Happens without the link when the bank has no plug-in channel.
            if (count == 0) continue;
            if (IsConsoleTraceOn())
                TraceLine(fmt::sprintf("CD button states ID:%d p:%s bits:%d Button:%d data[0]:%d  Count:%d\n", bank,
                                 PanelTypeName(enChannelBP).c_str(), mask, 19, data[0], static_cast<int>(count)));
            korvane::SendButtonStates(*m_Links.toConsole, static_cast<std::uint8_t>(bank), enChannelBP, 19, mask,
                                      std::span<const std::uint8_t>(data.data(), count));
        }
    }
    // applySwap stands in for bit 13, which has been cleared above when the link is on.
    if (bit(12) || applySwap || bit(14) || bit(15)) {
        for (int path = 0; path < kPathCount; ++path) m_Actions.MarkChanged(ChangeKind::MasterFunctions, path);
    }
    m_bFirstMasterApply = false;
}

// --- strip queries ----------------------------------------------------------------------------

bool CConsoleInput::IsDawFader(int path) const {
    // Path -1 asks for the mode as a whole and not for a strip.
    if (path == -1) return m_bDawMode != 0;
    if (path == 253 || path == 254) return false;
    if (m_nConsoleType == 1) {
        // On this console type two whole banks are DAW faders even with the DAW mode off: a first
        // DAW fader of 16 gives paths 16 to 31. Beyond them the DAW mode and its bucket decide, as
        // on other types.
        const int firstBank = m_nFirstDawFader / 8;
        const int bank = path / 8;
        if (bank == firstBank || bank == firstBank + 1) return true;
        return m_bDawMode != 0 && m_Actions.IsDawBucketPath(path);
    }
    return m_bDawMode != 0 && m_Actions.IsDawBucketPath(path);
}

bool CConsoleInput::IsDawChannel(int path) const {
    // Goes by the other mode flag, m_bNDawMode, and knows no fixed banks, so a strip can be a DAW
    // fader without being a DAW channel.
    if (path == -1) return m_bNDawMode != 0;
    if (path == 253 || path == 254) return false;
    return m_bNDawMode != 0 && m_Actions.IsDawBucketPath(path);
}

// While the filing flag is set every path qualifies; without it only plug-in channels do.
bool CConsoleInput::IsKnobTouchPath(int path) const { return m_bAutomationFiling || m_Actions.IsPluginChannel(path); }

bool CConsoleInput::IsPathInDawMode(int path) const {
    // The range test comes first because MixValue indexes the record with the path as it is.
    return path >= 0 && path < kPathCount && IsKnobTouchPath(path) && m_bKnobTouchEnabled &&
           MixValue(path, 2, 8) > 0;
}

int CConsoleInput::GetFaderSection(int path, int panelType) const {
    // A path outside the table counts as not swapped. On a swapped one the two panels trade: the
    // large fader gets section 1 and the small one section 0.
    const bool swapped = path >= 0 && path < kAutomationPaths && m_TouchSwap[static_cast<std::size_t>(path)] != 0;
    if (panelType == enFaders) return swapped ? 1 : 0;
    if (panelType == enChannelBP) return swapped ? 0 : 1;
    TraceLine("INVALID Fader PROC!!!!!!!!!!!!!!!!!");
    EngineEventLog().LogInformation("INVALID Fader PROC!!!!!!!!!!!!!!!!!");
    // OnFaderIn takes a negative section as no fader and passes over the position.
    return -1;
}

int CConsoleInput::GetTrimSum(int path) const {
    if (path < 0 || path >= kPathCount) return 0;
    const int section = m_TouchSwap[static_cast<std::size_t>(path)] != 0 ? 1 : 0;
    // Adds parameters 1 and 3 to the level in the section the large fader now moves, held to 16
    // bits. OnInitStates takes the same two parameters off again when it turns a small fader's
    // position into a level.
    return Clamp16(MixValue(path, section, 0) + MixValue(path, section, 1) + MixValue(path, section, 3));
}

std::vector<int> CConsoleInput::HeldButtons(int path) const {
    std::vector<int> held;
    if (path < 0 || static_cast<std::size_t>(path) >= m_PathButtons.size()) return held;
    // The buttons are tried in rising order, so the list comes out sorted.
    for (int button = 0; button <= 32; ++button)
        if (m_PathButtons[static_cast<std::size_t>(path)].GetBit(button)) held.push_back(button);
    return held;
}

void CConsoleInput::ClearPathTouch(int path) {
    if (path < 0 || path >= kPathCount) return;
    const auto index = static_cast<std::size_t>(path);
    // A strip that left the DAW mode while touch-swapped is swapped back by the toggle, forced so
    // that its button state is sent to the panel too.
    if (m_TouchSwap[index] != 0 && !IsPathInDawMode(path)) ButtonFaderSwap(path, true);
    m_TouchSwap[index] = 0;
    // Still in DAW mode, the touch swap is rebuilt from the fader swap. A strip that was swapped
    // before the mode came on gets its traded sections here.
    if (IsKnobTouchPath(path) && m_bKnobTouchEnabled && m_FaderSwap[index] != 0 && IsPathInDawMode(path))
        m_TouchSwap[index] = 1;
    // Paths 64 to 72 are left out of the DAW-mode lamps, but their two MDAC sections are marked
    // below like the others.
    if (path < 64 || path > 72) m_Actions.MarkChanged(ChangeKind::DawModeLamps, path);
    m_Actions.MarkChanged(ChangeKind::MdacSection0, path);
    m_Actions.MarkChanged(ChangeKind::MdacSection1, path);
}

// --- init states ------------------------------------------------------------------------------

void CConsoleInput::OnInitStates(const ConsoleMessage& message) {
    // Ten bytes are the least that holds the fader position (bytes 6-7) and the first sixteen
    // switch bits (bytes 8-9).
    if (message.size() < 10) return;
    const int path = message[2];
    const int type = message[3];
    // The monitor's states come as path 72; any other path above 64 has no place in the tables.
    if (path >= kInitStatePaths && !(path == 72 && type == enRevAux)) return;
    if (path < kInitStatePaths) {
        auto& kept = m_InitStates[static_cast<std::size_t>(path)];
        // Cleared first, so that a shorter message is followed by zeros and not by the tail of the
        // one before.
        kept.fill(0);
        std::copy_n(message.bytes().begin(), std::min<std::size_t>(message.size(), kInitStateBytes), kept.begin());
        m_InitReceived[static_cast<std::size_t>(path)] = 1;
    }
    // The plug-in side gets the record with or without the automation link; everything after the
    // next line needs the link.
    m_Actions.OnPluginControlRecord(message.bytes());
    if (!m_bAutomationLink) return;
    // Byte 8 gives bits 0-7, byte 9 bits 8-15 and the lowest bit of byte 10 bit 16.
    const std::uint32_t bits =
        message.ByteAt(8) | static_cast<std::uint32_t>(message.ByteAt(9)) << 8 |
        static_cast<std::uint32_t>(message.ByteAt(10) & 1) << 16;
    // Bit 15 is the swap as the panel reports it. It must be stored before ClearPathTouch, at the
    // end of the Channel/BP branch, rebuilds the touch swap from it.
    if (path < 64) m_FaderSwap[static_cast<std::size_t>(path)] = static_cast<std::uint8_t>(message.ByteAt(9) >> 7 & 1);
    const auto on = [bits](int n) { return static_cast<int>(bits >> n & 1); };
    const AutomationTag& recordEvent = AutomationTags::get(RecordTag::record_event);

    if (type == enChannelBP && path < 64) {
        if (IsPathInDawMode(path)) {
            const auto position = static_cast<std::int16_t>(message.ByteAt(6) | message.ByteAt(7) << 8);
            const int law = (m_SmallFaderLaw[static_cast<std::size_t>(path / 8)] >> (path % 8) & 1) != 0 ? 8 : 6;
            // The position stands for the sum, so parameters 3 and 1 are taken off to get the
            // level itself: a fader at 400 with 80 and -40 stores 360.
            const int level = Clamp16(FaderToDb(position, law) - MixValue(path, 1, 3) - MixValue(path, 1, 1));
            // A level that already matches is neither stored nor sent, so an unmoved fader causes
            // no record event.
            if (level != MixValue(path, 1, 0)) {
                MixValue(path, 1, 0) = static_cast<std::int16_t>(level);
                SendTag(AutomationTags::encode(recordEvent, {path, 1, 0, level, 1}));
            }
        }
        // Bits 0-3 are the positions of one selector: the lowest set bit wins, and with none set
        // the selector keeps its value.
        for (int n = 0; n < 4; ++n) {
            if (on(n) != 0) {
                m_Actions.SetControlValue(path, 3, 0, n);
                break;
            }
        }
        // From here on each bit is a switch of its own, set to 0 or 1: bit 7 sets section 2,
        // parameter 6. The table's first four entries only fill the places of the selector bits.
        for (int n = 4; n <= 14; ++n) {
            const KnobPair pair = kChannelInitBits[static_cast<std::size_t>(n)];
            m_Actions.SetControlValue(path, pair.section, pair.parameter, on(n));
        }
        ClearPathTouch(path);
    } else if (type == enRevAux) {
        if (path == 72) {
            const int state = message.ByteAt(8);
            // The reported state runs opposite to the stored value, so equal numbers mean a
            // mismatch: stored 0 with state 0 becomes 1 and is sent as a record event. Differing
            // numbers already agree.
            if (MixValue(72, 0, 2) == state) {
                const int value = state == 0 ? 1 : 0;
                MixValue(72, 0, 2) = static_cast<std::int16_t>(value);
                SendTag(AutomationTags::encode(recordEvent, {72, 0, 2, value, 1}));
            }
        } else {
            for (int n = 0; n < 7; ++n) {
                const KnobPair pair = kRevInitBits[static_cast<std::size_t>(n)];
                m_Actions.SetControlValue(path, pair.section, pair.parameter, on(n));
            }
        }
    }
}

// --- 8T groups and desk mode ------------------------------------------------------------------

void CConsoleInput::Set8TGroups(std::uint8_t enable, std::uint8_t suspend, std::uint8_t flags, std::uint8_t value) {
    if (IsConsoleTraceOn()) TraceLine(fmt::sprintf("8T Groups:  %d, %d", enable, suspend));
    MixSetupRecord& mix = *m_Links.mixSetup;
    // Kept before the new state overwrites it: Apply8TGroups saves the live levels only when the
    // groups go from off to on.
    m_nPrevious8TGroups = mix.eightTrackGroupsEnable;
    mix.eightTrackGroupsEnable = enable;
    mix.eightTrackGroupsSuspend = suspend;
    // Bit 0 of flags makes value the restore request, and bit 1 asks for the reset of links and
    // gangs. Both wait for Apply8TGroups, which serves them only with the groups off, and a
    // restore only for value 1.
    m_b8TRestore = (flags & 1) != 0 ? value : 0;
    m_b8TLinkReset = (flags & 2) != 0 ? 1 : 0;
    Send8TGroups(false);
    m_bMixChanged = true;
}

void CConsoleInput::Send8TGroups(bool withLevels) {
    const MixSetupRecord& mix = *m_Links.mixSetup;
    // Off or suspended, the mix side is applied at once. Otherwise the panel is told first, and
    // Apply8TGroups follows when the timer runs out.
    if (mix.eightTrackGroupsEnable == 0 || mix.eightTrackGroupsSuspend != 0) {
        Apply8TGroups(false);
    } else {
        SendGenericCommand(PanelId::Master, enRevAux, PanelCommand::RevAuxQuery, {});
        const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
        SendGenericCommand(PanelId::Master, enRevAux, PanelCommand::EightTrackGroups, groups);
        if (withLevels) {
            std::array<std::uint8_t, 17> levels{};
            // The lead byte is followed by two bytes per fader, low byte first: the positions of
            // fader 2 are in bytes 5 and 6.
            levels[0] = 15;
            // The Rev/Aux panel's faders follow the master fader law the console reported.
            const int law = m_bMasterFaderLaw ? 18 : 17;
            for (int i = 0; i < MixSetupRecord::kEightTrackCount; ++i) {
                // Keeps a saved level of -32768 out of the conversion, so it sees no value below
                // -32767.
                const int saved = std::max<int>(mix.eightTrackMix[static_cast<std::size_t>(i)].level, -32767);
                const int position = DbToFader(saved, law);
                levels[static_cast<std::size_t>(1 + 2 * i)] = static_cast<std::uint8_t>(position);
                levels[static_cast<std::size_t>(2 + 2 * i)] = static_cast<std::uint8_t>(position >> 8);
            }
            SendGenericCommand(PanelId::Master, enRevAux, PanelCommand::EightTrackLevels, levels);
        }
    }
    // Set last, because Apply8TGroups clears the timer. When it runs out, ServiceTimers applies
    // the groups once more with sendMeters on, which is when the panel gets its group command in
    // the off or suspended case.
    m_dw8TGroupsTimer = platform::uptimeMs() + k8TGroupsDelayMs;
}

void CConsoleInput::Apply8TGroups(bool sendMeters) {
    MixSetupRecord& mix = *m_Links.mixSetup;
    m_dw8TGroupsTimer = kNone;
    const bool groupOn = mix.eightTrackGroupsEnable != 0;
    const bool meters = groupOn && mix.eightTrackGroupsSuspend == 0;
    const AutomationTag& recordEvent = AutomationTags::get(RecordTag::record_event);
    if (groupOn) {
        // The copy is made once, on the change from off to on. Taking over the new state here
        // keeps a second call, such as the timer's, from overwriting the saved values.
        if (m_nPrevious8TGroups == 0) {
            m_nPrevious8TGroups = mix.eightTrackGroupsEnable;
            for (int i = 0; i < MixSetupRecord::kEightTrackCount; ++i) {
                EightTrackMix& saved = mix.eightTrackMix[static_cast<std::size_t>(i)];
                const auto& values = mix.mixValues[static_cast<std::size_t>(64 + i)][0];
                saved.level = values[0];
                saved.secondLevel = values[1];
                saved.onSwitch = values[2];
                // Parameters 3-6 and 8 are kept as well, so that the restore can put the whole
                // section back as it was.
                for (std::size_t a = 0; a < 4; ++a) saved.unusedA[a] = values[3 + a];
                saved.thirdLevel = values[7];
                saved.unusedB = values[8];
            }
        }
    } else {
        if (m_b8TRestore == 1) {
            // Cleared as it is served, since the timer calls this method again and would otherwise
            // restore a second time over changes made in between.
            m_b8TRestore = 0;
            for (int i = 0; i < MixSetupRecord::kEightTrackCount; ++i) {
                const EightTrackMix& saved = mix.eightTrackMix[static_cast<std::size_t>(i)];
                auto& values = mix.mixValues[static_cast<std::size_t>(64 + i)][0];
                values = {saved.level,      saved.secondLevel, saved.onSwitch,   saved.unusedA[0], saved.unusedA[1],
                          saved.unusedA[2], saved.unusedA[3],  saved.thirdLevel, saved.unusedB};
                // All nine values are restored in the record, but only parameters 0 and 2 go to
                // MixEngine as record events.
                SendTag(AutomationTags::encode(recordEvent, {64 + i, 0, 0, values[0], 1}));
                SendTag(AutomationTags::encode(recordEvent, {64 + i, 0, 2, values[2], 1}));
            }
        }
        if (m_b8TLinkReset != 0) {
            m_b8TLinkReset = 0;
            m_Actions.ResetLinksAndGangs();
            m_Actions.MarkAllChanged(ChangeKind::FaderSelectStates);
            m_Actions.MarkAllChanged(ChangeKind::ChannelSelectStates);
        }
    }
    m_Actions.MarkAllChanged(ChangeKind::FaderSelectStates);
    m_Actions.MarkAllChanged(ChangeKind::ChannelSelectStates);
    const std::uint8_t groups[] = {mix.eightTrackGroupsEnable, mix.eightTrackGroupsSuspend};
    if (meters) {
        m_Actions.SendMdacData();
    } else {
        m_Actions.MarkChanged(ChangeKind::PathValues0, 64);
        m_Actions.SendMdacData();
        // Only the timer's call sends this. Send8TGroups passes false and leaves the command to
        // the timer it sets afterwards.
        if (sendMeters) SendGenericCommand(PanelId::Master, enRevAux, PanelCommand::EightTrackGroups, groups);
    }
    m_Actions.MarkChanged(ChangeKind::PathValues0, 64);
    m_Actions.MarkChanged(ChangeKind::StripNames, 64);
    SendGenericCommand(PanelId::Keys, enKeyboard, PanelCommand::EightTrackGroups, groups);
    SendToScreen(EventMessage::withBytes(41, groups).encode().span());
    // Ungrouped, the selectors and the Rev/Aux buffer go out again as they stand.
    if (!groupOn) {
        m_Actions.RaisePendingUpdate(kUpdateSelectors);
        m_Actions.RaisePendingUpdate(kUpdateRevAux);
    }
}

void CConsoleInput::SendDeskMode() {
    if (!m_bDeskModeEnabled) return;
    std::uint8_t mode = 0;
    // Recall outranks filing, and filing outranks the plain link; with none of them the mode is 0.
    // In recall the link still decides between 3 and 4.
    if (m_bRecallMode)
        mode = m_bAutomationLink ? 3 : 4;
    else if (m_bAutomationFiling)
        mode = 2;
    else if (m_bAutomationLink)
        mode = 1;
    const std::uint8_t keyboard[] = {mode};
    SendGenericCommand(PanelId::Keys, enKeyboard, PanelCommand::DeskMode, keyboard);
    // The monitor shows the plug-in's mode while the plug-in host has the master strip.
    const std::uint8_t monitor[] = {m_Actions.IsPluginChannel(kPluginMasterStrip) ? std::uint8_t{2} : mode};
    SendGenericCommand(PanelId::Monitor, enMonitor, PanelCommand::DeskMode, monitor);
}

// --- engine timers ----------------------------------------------------------------------------

std::uint64_t CConsoleInput::NextTimerDue() const {
    // A deadline passes once the clock is beyond it.
    const auto after = [](std::uint64_t deadline) {
        // The two special values stay as they are, since Passed recognises them by value and not
        // by the clock.
        return deadline == kNone || deadline == kAtOnce ? deadline : deadline + 1;
    };
    // From a start: at kNone and beyond, never.
    const auto past = [](std::uint64_t start, std::uint64_t period) {
        // Compared by subtraction, so that a sum beyond kNone is not formed. The extra 1 matches
        // the strict tests in ServiceTimers: start 1000 and period 500 give 1501.
        return start >= kNone - period - 1 ? kNone : start + period + 1;
    };
    // The lamp flash is counted even while no lamp flashes, because ServiceTimers turns its phase
    // regardless.
    std::uint64_t due = std::min({after(m_dw8TGroupsTimer), after(m_dwAutoTBTimer), after(m_dwAutoTBDelayTime),
                                  after(m_qwRecordToEndDue), past(m_qwFlashTick, kLampFlashMs)});
    // The hold time counts only while a path is noted as held; -1 means none, and the old press
    // time is then ignored.
    if (m_n8TSelHeldPath != -1) due = std::min(due, past(m_qw8TSelPressTime, k8TSelectHoldMs));
    return due;
}

void CConsoleInput::ServiceTimers(std::uint64_t now) {
    if (Passed(m_dw8TGroupsTimer, now)) {
        if (IsConsoleTraceOn()) TraceLine("m_dw8TGroupsTimer\n");
        // Apply8TGroups puts its own timer to kNone; the deadlines below are cleared in this
        // method.
        Apply8TGroups(true);
    }
    if (Passed(m_dwAutoTBTimer, now)) {
        if (IsConsoleTraceOn()) TraceLine("m_dwAutoTBTimer\n");
        m_dwAutoTBTimer = kNone;
        m_Actions.AutoTalkbackOff();
    }
    if (Passed(m_dwAutoTBDelayTime, now)) {
        if (IsConsoleTraceOn()) TraceLine("m_dwAutoTBDelayTime\n");
        m_dwAutoTBDelayTime = kNone;
        // The key remembered when the delay began. Press and release go out together, as
        // AutomaticTalkback held both of them back.
        const int key = m_bAutoTBDelayFirst ? 95 : 96;
        m_Actions.SendDawButton(kGlobalDawChannel, key, true);
        m_Actions.SendDawButton(kGlobalDawChannel, key, false);
    }
    if (Passed(m_qwRecordToEndDue, now)) {
        // Lamp 10 is put out in three places that must agree: the front-panel update, the keyboard
        // panel and the kept lamp state.
        PostAssignDlgUpdate(FrontPanelUpdate::KeyboardLamp(10), 0);
        SendKeyboardLamp(10, 0);
        m_KeyboardLamps[10] = 0;
        m_qwRecordToEndDue = kNone;
    }
    if (now > m_qwFlashTick + kLampFlashMs) {
        // The next period counts from now and not from the old tick, so a late call turns the
        // phase once and does not catch up on missed ones.
        m_qwFlashTick = now;
        m_bFlashPhase = !m_bFlashPhase;
        for (int lamp = 0; lamp < kKeyboardLamps; ++lamp) {
            if (m_LampFlash[static_cast<std::size_t>(lamp)] == 0) continue;
            // Lamps 0 to 4 are sent to the keyboard panel alone; from 5 on a front-panel update is
            // posted as well.
            if (lamp >= 5) PostAssignDlgUpdate(FrontPanelUpdate::KeyboardLamp(lamp), m_bFlashPhase);
            SendKeyboardLamp(lamp, m_bFlashPhase);
        }
    }
    // Once the hold time is over, the path no longer counts as held, even if no release has come.
    if (m_n8TSelHeldPath != -1 && now > m_qw8TSelPressTime + k8TSelectHoldMs) m_n8TSelHeldPath = -1;
}

void CConsoleInput::OnSnapshotData(const ConsoleMessage& message) {
    if (m_Links.snapshotStore != nullptr) m_Links.snapshotStore->OnSnapshotData(message);
}

void CConsoleInput::OnSingleRecall(const ConsoleMessage& message) {
    if (m_Links.snapshotStore != nullptr) m_Links.snapshotStore->OnSingleRecall(message);
}

void CConsoleInput::OnGenericCommandReply(const ConsoleMessage& message) {
    if (m_Links.genericReplies != nullptr) m_Links.genericReplies->OnGenericCommandReply(message);
}

}  // namespace korvane
