/*
 * Turns the console's DAW keys, knobs and mode switches into packets for the DAW bridge, events
 * for the screen and commands for the panels, and turns the DAW's lamp reports back into panel
 * lamps. Outgoing buttons and levels are addressed by strip, which MapChannelToBucket turns into a
 * bridge port. The DAW and NDAW flags live in the console input and are read afresh by each
 * action. SetDawMode changes them and starts a settling time that ServiceTimers must be called to
 * finish. The meter and panel modes are remembered here so that they can be sent again.
 */
#include "deskengine/engine/DawKeys.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/EventMessage.h"
#include "deskengine/base/EngineCodes.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/DawBridgeOutlet.h"
#include "deskengine/engine/SelectionEvents.h"
#include "deskengine/engine/EngineSections.h"
#include "deskengine/engine/SelectionLinks.h"
#include "deskengine/engine/SelectionModes.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/base/EngineLog.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr PanelAddress kJog{8, enJogBoard};

// The text is cut at 255 characters. The arguments are not checked against the format, so their
// types must match it.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Function keys 95-111 as DAW keys: the DAW button, its unit and whether it needs DAW mode.
enum class Unit : std::uint8_t { None, D, E, All };
struct FunctionKey {
    std::int8_t button = -1;
    Unit unit = Unit::None;
    bool dawOnly = false;
};
// The index is the key less 95: key 103 is entry 8, button 18, taken in DAW mode only. Button -1
// leaves the key to others. Unit D addresses all units under HUI and E the strip at the bridge's
// fader offset; without HUI both address unit zero.
constexpr std::array<FunctionKey, 17> kFunctionKeys{{
    {10, Unit::D, true},     // 95
    {-1, Unit::None, false}, // 96
    {11, Unit::D, true},     // 97
    {-1, Unit::None, false}, // 98
    {13, Unit::All, false},  // 99
    {4, Unit::E, true},      // 100
    {12, Unit::All, false},  // 101
    {5, Unit::E, true},      // 102
    {18, Unit::E, true},     // 103
    {6, Unit::E, true},      // 104
    {14, Unit::All, false},  // 105
    {7, Unit::E, true},      // 106
    {15, Unit::D, false},    // 107
    {8, Unit::E, true},      // 108
    {16, Unit::E, false},    // 109
    {9, Unit::All, false},   // 110
    {17, Unit::E, false},    // 111
}};

}  // namespace

CDawKeys::CDawKeys(CConsoleInput& input, CConsoleInput::Links links, SelectionLinks& parts, CEngineSections& sections,
                   DawBridgeOutlet& outlet, CSelectionModes& modes, CSelectionEvents& events)
    : m_Input(input), m_Links(std::move(links)), m_Parts(parts), m_Sections(sections), m_Outlet(outlet), m_pModes(&modes), m_pEvents(&events) {}

// Without a mix setup the mode reads as 0, which none of the knob cases below takes.
int CDawKeys::SelMode() const { return m_Links.mixSetup != nullptr ? m_Links.mixSetup->selectionMode : 0; }

void CDawKeys::SendEvent(int code, std::span<const std::uint8_t> data) {
    // The encoded bytes live only until this call returns, so a receiver that needs them later
    // must copy them.
    if (m_Links.toScreen) m_Links.toScreen(EventMessage::withBytes(code, data).encode().span());
}

// Finds the bucket whose group of 8 strips holds the strip: strip 19 belongs to the bucket set to
// group 2 (strips 16 to 23). The two broadcast units pass through unchanged, so callers can use
// them like a strip. If two buckets had the same group, the lower one would win. alternate chooses
// the second assignment of groups to buckets.
int CDawKeys::MapChannelToBucket(int strip, bool alternate) const {
    if (strip == kAllUnits || strip == kUnitZero) return strip;
    if (strip < 0) return kNoBucket;
    for (int bucket = 0; bucket < kBuckets; ++bucket) {
        const int group = m_Parts.DawBucketGroup(bucket, alternate);
        if (group >= 0 && strip >= group * 8 && strip < group * 8 + 8) return bucket;
    }
    return kNoBucket;
}

bool CDawKeys::IsDawBankGroup(int group, bool alternate) const {
    // The group is tested by its first strip, group 3 by strip 24. The comparison needs kNoBucket
    // to be no smaller than kBuckets.
    return MapChannelToBucket(group * 8, alternate) < kBuckets;
}

// --- DAW keys ---------------------------------------------------------------------------------

void CDawKeys::SendDawButton(int unit, int button, int state) {
    // The plug-in is asked first; a button it takes never reaches the DAW.
    if (m_Parts.PluginTakesDawButton(unit, button, state)) return;
    const int routing = MapChannelToBucket(unit, false);
    if (routing == kNoBucket) return;
    const ByteArray packet = BridgePacket::consoleEvent(static_cast<std::uint8_t>(routing),
                                                        static_cast<std::uint8_t>(button),
                                                        static_cast<std::uint8_t>(state));
    // Only the bridge's ports and the two broadcast units go out.
    if (!BridgePacket::decodeToBridge(packet.span())) return;
    m_Outlet.SendPacket(packet.span());
}

void CDawKeys::SendDawValue(int strip, int code, std::int16_t value) {
    // A level is not offered to the plug-in, unlike a button; a strip outside the buckets is
    // dropped here too.
    const int routing = MapChannelToBucket(strip, false);
    if (routing == kNoBucket) return;
    const ByteArray packet =
        BridgePacket::consoleLevel(static_cast<std::uint8_t>(routing), static_cast<std::uint8_t>(code), value);
    m_Outlet.SendPacket(packet.span());
}

bool CDawKeys::SendDawAllButton(std::uint8_t value, std::uint8_t state) {
    // With 255 nothing is sent, and false tells the caller so.
    if (value == 255) return false;
    SendDawButton(kAllUnits, value, state);
    return true;
}

// Gives the fader offset one half bank (4 strips) further. In a bank of group 2, up from 16 gives
// 20 and down from 20 gives 16; beyond those the step goes to the near half of the next used bank.
// An offset outside the used banks stays within its own group of 8, a negative one counting as
// group 0.
int CDawKeys::StepDawView(int offset, bool up) const {
    int bank = -1;
    for (int bucket = 0; bucket < kBuckets && bank < 0; ++bucket) {
        const int group = m_Parts.DawBucketGroup(bucket, false);
        if (group >= 0 && offset >= group * 8 && offset < group * 8 + 8) bank = bucket;
    }
    const int ownGroup = (offset < 0 ? 0 : offset) / 8;
    if (bank < 0) return up ? ownGroup * 8 : ownGroup * 8 + 4;
    const int group = m_Parts.DawBucketGroup(bank, false);
    const bool upper = offset % 8 >= 4;
    if (!up && upper) return group * 8;
    if (up && !upper) return group * 8 + 4;
    // The neighbouring used bank, searched cyclically, the bank itself last.
    for (int step = 1; step <= kBuckets; ++step) {
        // The second modulo keeps the index in range when stepping down: from bank 0 the remainder
        // -1 becomes kBuckets - 1. The last step comes back to the bank itself, so with a single
        // used bank the view moves to its other half.
        const int candidate = ((bank + (up ? step : -step)) % kBuckets + kBuckets) % kBuckets;
        const int other = m_Parts.DawBucketGroup(candidate, false);
        if (other >= 0) return up ? other * 8 : other * 8 + 4;
    }
    return offset;
}

// False leaves the key for someone else. True is returned for releases as well as presses, so that
// both halves of a keystroke are taken by the same part.
bool CDawKeys::OnDawFunctionKey(int key, int state) {
    if (key < 95 || key > 111) return false;
    const FunctionKey entry = kFunctionKeys[static_cast<std::size_t>(key - 95)];
    if (entry.button < 0) return false;
    if (entry.dawOnly && m_Input.DawMode() == 0) return false;
    if (key == 99 && m_Input.NDawMode() != 0 && m_bNDawKeyFlag) return false;
    const DawBridgeView bridge = m_Parts.GetDawBridgeView();
    const bool hui = bridge.IsHui();

    const bool directView = hui ? bridge.view == 6 : bridge.direct != 0;
    const bool stepping = !directView && (bridge.view == 1 || bridge.view == 2 || bridge.view == 9);
    // In the stepping views these two keys move the fader offset instead of sending their buttons
    // 16 and 17, so this has to come before the switch. The release does nothing but is still
    // taken.
    if ((key == 109 || key == 111) && stepping) {
        if (state != 0) m_Parts.ApplyDawFader(StepDawView(bridge.faderOffset, key == 111), hui);
        return true;
    }

    const int button = entry.button;
    switch (entry.unit) {
    case Unit::D:
        SendDawButton(hui ? kAllUnits : kUnitZero, button, state);
        break;
    case Unit::E:
        SendDawButton(hui ? bridge.faderOffset : kUnitZero, button, state);
        break;
    case Unit::All:
        // On console type 1 with both modes off the button goes just to the two banks from the
        // first DAW fader: if that is 24, to strips 24 and 32. Button 9 (key 110) is exempt and
        // goes to all units.
        if (m_Input.ConsoleType() == 1 && m_Input.DawMode() == 0 && m_Input.NDawMode() == 0 && button != 9) {
            SendDawButton(m_Input.FirstDawFader(), button, state);
            SendDawButton(m_Input.FirstDawFader() + 8, button, state);
        } else {
            SendDawButton(kAllUnits, button, state);
        }
        break;
    case Unit::None:
        return false;
    }
    return true;
}

// --- DAW knobs ----------------------------------------------------------------------------------

int CDawKeys::KnobCount(int speed, double exponent) {
    // Speeds below 2 are returned as they are; above that the count grows by the exponent, rounded
    // down plus one. With an exponent of 2, speed 3 would give 10.
    if (speed < 2) return speed;
    return static_cast<int>(std::pow(static_cast<double>(speed), exponent)) + 1;
}

void CDawKeys::SendDawRepeated(int unit, int button, int value, int count) {
    // The button goes out once even for a count of 0.
    SendDawButton(unit, button, value);
    if (count >= 2)
        for (int i = 0; i < count; ++i) SendDawButton(unit, button, value);
}

bool CDawKeys::TakenByPlugin(int strip, int knob, int value, int count) {
    // The plug-in is tied to the dynamics section's strip. An equaliser knob is therefore offered
    // to it only while both sections are on the same strip.
    return strip == m_Sections.Dyn().GetStrip() && m_Parts.PluginTakesKnob(strip, knob, value, count);
}

void CDawKeys::OnDawKnob(const ConsoleMessage& message) {
    // [length][0x69][panel ID][panel type][knob][step]; a shorter message is not a knob.
    if (message.size() < 6) return;
    const int panelId = message[2];
    const int panelType = message[3];
    const int knob = message[4];
    // The step byte holds two numbers: 0x31 is value 1 in the low half and speed 3 in the high
    // half.
    const int value = message[5] & 0x0F;
    const int speed = message[5] >> 4;
    const int mode = SelMode();
    const bool centre = panelId == PanelId::Monitor && panelType == enMonitor;
    // The steeper exponent applies to the monitor panel's knobs alone; channel panel knobs use the
    // ordinary one.
    const bool accelerated = centre && m_Parts.IsKnobAccelerated(mode);
    const int count = KnobCount(speed, accelerated ? kAcceleratedExponent : kKnobExponent);
    if (IsConsoleTraceOn())
        TraceLine(Format("DAW Knob Ch:%d P:%d Nob:%d  Val:%d x:%d\n", panelId, panelType, knob, value, count));
    const DawBridgeView bridge = m_Parts.GetDawBridgeView();

    if (centre) {
        switch (mode) {
        case 1: {
            const int strip = m_Sections.Eq().GetStrip();
            if (TakenByPlugin(strip, knob, value, count)) return;
            // The panel fitted at the strip decides which record is reported. The EQ panel wins if
            // both are present, and with neither the step is applied but nothing is reported.
            const bool eq = m_Links.panelMap != nullptr && strip >= 0 && m_Links.panelMap->IsChannelPanelPresent(strip, enEQ);
            const bool four =
                m_Links.panelMap != nullptr && strip >= 0 && m_Links.panelMap->IsChannelPanelPresent(strip, enEq4Band);
            // The record as it was, so that the plug-in host hears of what the step changed.
            const auto before = eq ? m_Sections.Eq().GetStateRecord(strip).encode() : four ? m_Sections.Eq().GetEq4StateRecord(strip).encode()
                                                                          : ByteArray();
            // A step the section refuses changes nothing, so neither the screen nor the plug-in is
            // told.
            if (!m_Sections.Eq().OnKnob(knob, value, count)) return;
            if (eq) {
                const auto record = m_Sections.Eq().GetStateRecord(strip).encode();
                if (m_Links.toScreen) m_Links.toScreen(record);
                m_Parts.PluginSyncSection(before);
            } else if (four) {
                // For knobs 0 to 3 a value of 0 or 1 is also kept as a switch state. The screen
                // hears of it only when it differs from the last one reported: knob 2 turning from
                // 0 to 1 sends the pair 10, 1, and further steps with value 1 send nothing.
                if (knob >= 0 && knob <= 3 && value <= 1) {
                    const auto index = static_cast<std::size_t>(knob);
                    m_Eq4KnobSwitches[index] = static_cast<std::uint8_t>(value);
                    if (m_Eq4KnobSwitches[index] != m_Eq4KnobReported[index]) {
                        m_Eq4KnobReported[index] = m_Eq4KnobSwitches[index];
                        const std::uint8_t data[] = {static_cast<std::uint8_t>(knob + 8), m_Eq4KnobSwitches[index]};
                        SendEvent(11, data);
                    }
                }
                const auto record = m_Sections.Eq().GetEq4StateRecord(strip).encode();
                if (m_Links.toScreen) m_Links.toScreen(record);
                m_Parts.PluginSyncSection(before);
            }
            return;
        }
        case 2: {
            const int strip = m_Sections.Dyn().GetStrip();
            if (TakenByPlugin(strip, knob, value, count)) return;
            // Encoded before OnKnob, because the plug-in link needs the state from before the
            // step.
            const auto before = m_Sections.Dyn().GetStateRecord(strip).encode();
            if (!m_Sections.Dyn().OnKnob(knob, value, count)) return;
            const auto record = m_Sections.Dyn().GetStateRecord(strip).encode();
            if (m_Links.toScreen) m_Links.toScreen(record);
            m_Parts.PluginSyncSection(before);
            return;
        }
        case 3: {
            // Under HUI in view 3 the knobs address unit zero, otherwise the strip at the fader
            // offset. Knob 2 goes out as button 99.
            const int unit = bridge.IsHui() && bridge.IsView3() ? kUnitZero : bridge.faderOffset;
            SendDawRepeated(unit, knob + 97, value, count);
            return;
        }
        case 4: {
            const std::uint8_t data[] = {static_cast<std::uint8_t>(knob), static_cast<std::uint8_t>(value),
                                         static_cast<std::uint8_t>(count)};
            SendEvent(30, data);
            return;
        }
        default:
            return;
        }
    }
    // A channel panel's ID serves as its strip number here: strip 19 sends button 108, its place 3
    // in the bank added to 105. Under HUI these knobs are ignored.
    if (panelType == enChannelBP && mode == 3 && !bridge.IsHui()) {
        const int strip = panelId;
        SendDawRepeated(strip, strip % 8 + 105, value, count);
    }
}

// --- DAW and NDAW modes ---------------------------------------------------------------------------

void CDawKeys::SendDawModeMessage(int panelId, int panelType, int on, int ndaw) {
    // The writer traces the message.
    if (m_Links.toConsole == nullptr) return;
    korvane::SendDawMode(*m_Links.toConsole, static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(panelType),
                         static_cast<std::uint8_t>(on), static_cast<std::uint8_t>(ndaw));
}

// Kind 1 switches the NDAW mode, any other kind the DAW mode along with the selection mode. The
// panels are told at once, and the banks are refreshed again when the settling time is over.
void CDawKeys::SetDawMode(int kind, int on) {
    const std::uint8_t value = on != 0 ? 1 : 0;
    bool dawFlag = false;
    if (kind == 1) {
        // The refusal returns before any flag, panel or timer is touched.
        if (m_Parts.AutomationType() == 1) {
            const std::uint8_t refusal[] = {85};
            SendEvent(38, refusal);
            return;
        }
        // Leaving NDAW mode: the ordinary DAW banks' panels take their faders back. The live mix
        // setup is the console's fader state here, so no fader value differs from it to copy back.
        if (m_Input.NDawMode() != 0 && value == 0 && m_Input.IsAutomationLink() && m_Links.toConsole != nullptr) {
            for (int group = 0; group < 8; ++group) {
                if (!IsDawBankGroup(group, true)) continue;
                // On console type 1 the two groups from the first DAW fader are passed over: a
                // first fader of 24 leaves out groups 3 and 4.
                const int first = m_Input.FirstDawFader() / 8;
                const bool ordinary = m_Input.ConsoleType() == 0 ||
                                      (m_Input.ConsoleType() == 1 && group != first && group != first + 1);
                if (ordinary)
                    SendGenericCommandNoData(*m_Links.toConsole, static_cast<std::uint8_t>(group), enChannelBP, PanelCommand::DawBankReset);
            }
        }
        // Remembers that DAW mode is still on, so that switching NDAW mode off sends the panels
        // their DAW mode again instead of only refreshing the banks.
        dawFlag = m_Input.DawMode() != 0;
        m_Input.SetDawModeFlag(1, value);
    } else {
        m_Input.SetDawModeFlag(0, value);
        if (m_pModes != nullptr) m_pModes->ClearFunctionLamps();
        if (m_Links.mixSetup != nullptr) m_Links.mixSetup->selectionMode = value != 0 ? 3 : 0;
    }
    if (value == 0 && !dawFlag) {
        if (m_pEvents != nullptr) m_pEvents->RefreshDawBanks(false);
    } else {
        const int onValue = m_Parts.GetDawBridgeView().IsHui() ? 2 : 3;
        // IDs 0 to 7 are channel panels and ID 8 is the Rev/Aux panel. The NDAW flag sent with
        // them is the new one, as it was set above.
        for (int id = 0; id <= 8; ++id)
            if (IsDawBankGroup(id, false)) SendDawModeMessage(id, id < 8 ? enChannelBP : enRevAux, onValue, m_Input.NDawMode());
    }
    // Each change sets the deadline anew, so quick switching leads to one late refresh.
    m_qwDawModeDeadline = platform::Clock::instance().uptimeMs() + kDawModeSettleMs;
    if (SelMode() != 3 && m_pModes != nullptr) m_pModes->SetMasterBit(103, m_Parts.PluginOptionBit() & 1);
}

void CDawKeys::ServiceTimers(std::uint64_t now) {
    // Zero means no refresh is due.
    if (m_qwDawModeDeadline == 0 || now <= m_qwDawModeDeadline) return;
    // Cleared before the refresh, so the refresh runs once and a deadline set while it runs is
    // kept.
    m_qwDawModeDeadline = 0;
    if (IsConsoleTraceOn()) TraceLine("DAW Timer\n");
    if (m_pEvents != nullptr) m_pEvents->RefreshDawBanks(true);
}

void CDawKeys::SetDawMeterMode(std::int32_t on) {
    // The request is kept even when DAW mode is off and the panels get 0, so that
    // ResendMeterAndPanelModes can apply it later.
    m_nDawMeterMode = on;
    const int value = on != 0 && m_Input.DawMode() != 0 ? 3 : 0;
    const bool hui = m_Parts.GetDawBridgeView().IsHui();
    if (m_Input.DawMode() != 0 && !hui) {
        const std::uint8_t data[] = {static_cast<std::uint8_t>(value)};
        SendEvent(13, data);
    }
    // Meters being switched on go by the ordinary bank assignment, all others by the alternate
    // one.
    for (int id = 0; id <= 8; ++id)
        if (IsDawBankGroup(id, value != 3)) SendDawModeMessage(id, enMeters, value, m_Input.NDawMode());
    // Panel 8 gets its own message when no ordinary bank holds it, with 1 in place of 3 for on.
    if (!IsDawBankGroup(8, false)) SendDawModeMessage(8, enMeters, value == 3 ? 1 : 0, m_Input.NDawMode());
    if (m_Input.ConsoleType() == 1) {
        if (m_Input.DawMode() != 0) SendDawButton(kAllUnits, 147, m_nDawMeterMode);
        // Sent after the broadcast, so these two banks end with their meters on even when the
        // broadcast switched all units off.
        SendDawButton(m_Input.FirstDawFader(), 147, 1);
        SendDawButton(m_Input.FirstDawFader() + 8, 147, 1);
    } else {
        SendDawButton(kAllUnits, 147, m_nDawMeterMode);
    }
}

// Both setters work out what to send from the current DAW mode and bridge, so the stored requests
// can simply be given again.
void CDawKeys::ResendMeterAndPanelModes() {
    SetDawMeterMode(m_nDawMeterMode);
    SetDawPanelMode(m_nDawPanelMode);
}

void CDawKeys::SetDawPanelMode(std::int32_t on) {
    // Stored before the console is looked at, so the request survives having no console channel.
    m_nDawPanelMode = on;
    const std::uint8_t flag = on != 0 && m_Input.DawMode() != 0 && !m_Parts.GetDawBridgeView().IsHui() ? 1 : 0;
    if (m_Links.toConsole == nullptr) return;
    for (int group = 0; group < 8; ++group)
        if (IsDawBankGroup(group, false))
            SendGenericCommandByte(*m_Links.toConsole, static_cast<std::uint8_t>(group), enChannelBP, PanelCommand::DawPanelMode, flag);
}

// --- the DAW's lamp reports and automatic talkback -------------------------------------------------

bool CDawKeys::JogPresent() const {
    return m_Links.panelMap != nullptr && m_Links.panelMap->IsPanelPresent(kJog.id, kJog.type);
}

void CDawKeys::SendJogLamp(int lamp, int state) {
    if (m_Links.toConsole == nullptr) return;
    SendPanelLed(*m_Links.toConsole, kJog.id, kJog.type, static_cast<std::uint8_t>(lamp),
                 static_cast<std::uint8_t>(state));
}

int CDawKeys::ReadAutoTalkback() const {
    int value = 0;
    // Read from the registry at each use, so a changed setting counts from the next key on. A
    // missing value gives 0, and the callers act on 1 alone.
    if (!CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, AutoTalkbackValueName, value, 0)) return 0;
    return value;
}

// Returns whether the key belongs to one of the two lamp groups, even if no panel is there to show
// it.
bool CDawKeys::OnHuiSpecialKey(std::uint8_t key, std::uint8_t lampBits) {
    if (m_Input.ConsoleType() == 1 && key >= 148 && key <= 153) {
        // Whichever of the keys reported, all six lamps (5 to 10) are set from the bits.
        for (int bit = 0; bit < 6; ++bit) {
            const std::uint8_t state = (lampBits >> bit & 1) != 0 ? 1 : 0;
            if (m_Links.toConsole != nullptr)
                SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(5 + bit), state);
        }
        return true;
    }
    if (key >= 159 && key <= 161) {
        if (JogPresent()) {
            // Bit 0 goes before bit 1, while bit 2 drives lamp 9 on its own: 0x05 lights lamps 3
            // and 9. Under HUI, lamps 4 and 5 go out too when neither of the first two bits is
            // set.
            if ((lampBits & 1) != 0) {
                SendJogLamp(3, 1);
            } else if ((lampBits & 2) != 0) {
                SendJogLamp(10, 1);
            } else {
                SendJogLamp(3, 0);
                SendJogLamp(10, 0);
                if (m_Parts.GetDawBridgeView().IsHui()) {
                    SendJogLamp(4, 0);
                    SendJogLamp(5, 0);
                }
            }
            SendJogLamp(9, (lampBits >> 2) & 1);
        }
        return true;
    }
    return false;
}

bool CDawKeys::OnHuiAutoTB(std::uint8_t key, std::uint8_t lampBits) {
    if (key < 92 || key > 96) return false;
    // Only lamps that differ from the last report are written: going from 0x01 to 0x09 leaves
    // 0x08, so just lamp 3 is sent. Bits above the fifth are ignored.
    const std::uint8_t changedBits = static_cast<std::uint8_t>((lampBits ^ m_Input.DawKeyLamps()) & 0x1F);
    for (int bit = 0; bit < 5; ++bit) {
        if ((changedBits >> bit & 1) == 0) continue;
        const std::uint8_t state = (lampBits >> bit & 1) != 0 ? 1 : 0;
        if (m_Links.toConsole != nullptr)
            SendPanelLed(*m_Links.toConsole, PanelId::Keys, enKeyboard, static_cast<std::uint8_t>(bit), state);
        // The state is stored as the masked bit, not as 0 or 1: lamp 3 when lit is stored as 8.
        m_Input.SetKeyboardLampState(bit, static_cast<std::uint8_t>(lampBits & (1 << bit)));
        // The jog board repeats the five lamps as its lamps 4 to 8.
        if (JogPresent()) SendJogLamp(4 + bit, state);
    }
    // A change of bit 3, in either direction, moves the talkback with it. If talkback is already
    // on no command is sent, but the input is told in both cases.
    if (ReadAutoTalkback() == 1 && (changedBits & 0x08) != 0) {
        if (!m_Input.IsTalkbackOn() && m_Links.toConsole != nullptr) {
            const std::uint8_t data[] = {1, 1, static_cast<std::uint8_t>((lampBits >> 3) & 1)};
            SendGenericCommand(*m_Links.toConsole, PanelId::Monitor, enMonitor, PanelCommand::Talkback, data);
        }
        m_Input.StopAutoTalkback(true);
    }
    // Must stay last: the comparison above needs the previous report.
    m_Input.SetDawKeyLamps(lampBits);
    return true;
}

// The panel command goes out only when the setting is 1 and talkback is on, while the input's
// automatic talkback is stopped in any case.
void CDawKeys::AutoTalkbackOff() {
    if (ReadAutoTalkback() == 1 && m_Input.IsTalkbackOn() && m_Links.toConsole != nullptr) {
        const std::uint8_t data[] = {1, 1, 0};
        SendGenericCommand(*m_Links.toConsole, PanelId::Monitor, enMonitor, PanelCommand::Talkback, data);
    }
    m_Input.StopAutoTalkback(false);
}

}  // namespace korvane
