/*
 * Turns clicks, spin moves and encoder steps into changes of two kept records and sends the
 * changed record whole. The bank bit and the view decide which switch bit or level byte a control
 * stands for, so this is worked out at each call and not stored. Incoming records and the bank and
 * post setters change only the copy and the display; OnLabelClicked and OnSpinChanged do the
 * sending, so a record from the console is not echoed back to it.
 */
#include "deskscreen/pages/modules/2TMixerWnd.h"

#include <algorithm>

#include "common/devices/SocketComms.h"

namespace korvane {

C2TMixerWnd::C2TMixerWnd(CPageSink& console) : m_ConsoleSocket(console) {
    // GRP and post, the GRP bank's four switches on, until the engine's records come.
    m_Switches.switches = 0xF6;
    m_Switches.second = 0x00;
}

C2TMixerWnd::~C2TMixerWnd() = default;

std::int8_t C2TMixerWnd::Level(int byte) const {
    std::uint8_t value = 0;
    if (byte == 1) value = m_Levels.extra;
    else if (byte >= 2 && byte <= 5) value = m_Levels.groupLevels[static_cast<std::size_t>(byte - 2)];
    else if (byte >= 6 && byte <= 9) value = m_Levels.surroundLevels[static_cast<std::size_t>(byte - 6)];
    return static_cast<std::int8_t>(value);
}

void C2TMixerWnd::SetLevel(int byte, int value) {
    // The records hold unsigned bytes, so a negative level is kept as two's complement: -57 is
    // stored as 0xC7, and the cast in Level turns it back into -57.
    const auto stored = static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
    if (byte == 1) m_Levels.extra = stored;
    else if (byte >= 2 && byte <= 5) m_Levels.groupLevels[static_cast<std::size_t>(byte - 2)] = stored;
    else if (byte >= 6 && byte <= 9) m_Levels.surroundLevels[static_cast<std::size_t>(byte - 6)] = stored;
}

bool C2TMixerWnd::ChannelSwitch(int k) const {
    if (k < 1 || k > 4) return false;
    if (GetBank() == Surround) return (m_Switches.second & (1 << (k - 1))) != 0;
    // The GRP switches share their byte with the flags in the low bits, so switch 1 is 0x10 and
    // switch 4 is 0x80. The 5.1 switches start at bit 0 of the second byte.
    return (m_Switches.switches & (1 << (k + 3))) != 0;
}

// Byte 1 is the extra level, 2-5 the GRP levels and 6-9 the 5.1 levels. Spin2 gives 1 + 0 + 1 + 1
// = 3 in GRP and 1 + 4 + 1 + 1 = 7 in 5.1. In the basic view Spin4 stands for the extra level
// whatever the bank.
int C2TMixerWnd::LevelByteOf(UINT spin) const {
    const int bank = GetBank();
    switch (spin) {
        case Spin1:
        case Spin2:
        case Spin3: return 1 + 4 * bank + static_cast<int>(spin - Spin1) + 1;
        case Spin4:
            if (!m_bExtended) return 1;
            return bank == Surround ? 9 : 5;
        case ExtraSpin: return 1;
        default: return 0;
    }
}

void C2TMixerWnd::SpinRange(UINT spin, int& lower, int& upper) const {
    // Must agree with LevelByteOf: the narrow range belongs to bytes 1 and 9, the extra level and
    // the fourth 5.1 level. Spin4 in the extended GRP view is byte 5 and so has the wide range.
    const bool narrow = spin == ExtraSpin || (spin == Spin4 && (!m_bExtended || GetBank() == Surround));
    lower = narrow ? kNarrowLower : kWideLower;
    upper = narrow ? kNarrowUpper : kWideUpper;
}

int C2TMixerWnd::SpinPosition(UINT spin) const {
    const int byte = LevelByteOf(spin);
    return byte == 0 ? 0 : Level(byte);
}

// Gives these labels their basic view meaning and does not test the view. In the extended view
// Switch1 and Switch2 are channel switches, whose state comes from ChannelSwitch.
bool C2TMixerWnd::IsSelected(UINT label) const {
    switch (label) {
        case Switch1: return GetBank() == Surround;
        case Level1: return GetBank() == Group;
        case Switch2: return IsPost();
        case Level2: return !IsPost();
        default: return false;
    }
}

int C2TMixerWnd::ShowExtended(bool extended) {
    if (!extended) m_bOscillatorShown = m_bOscillator;
    if (extended == m_bExtended) return 0;
    // Set before Refresh, because the spins' level bytes and ranges depend on it.
    m_bExtended = extended;
    Refresh();
    return 1;
}

int C2TMixerWnd::SetGroupMode(int bank, int force) {
    const int wanted = bank != 0 ? Surround : Group;
    // With force set, the page is refreshed and 1 returned even when the bank stays. Nothing is
    // sent from here; that is left to the caller.
    if (force == 0 && GetBank() == wanted) return 0;
    m_Switches.switches = static_cast<std::uint8_t>((m_Switches.switches & ~kBankBit) | (wanted != 0 ? kBankBit : 0));
    Refresh();
    return 1;
}

int C2TMixerWnd::SetPostPre(int post, int force) {
    if (force == 0 && IsPost() == (post != 0)) return 0;
    m_Switches.switches = static_cast<std::uint8_t>((m_Switches.switches & ~kPostBit) | (post != 0 ? kPostBit : 0));
    Refresh();
    return 1;
}

void C2TMixerWnd::SetSwitchRecord(const TwoTrackSwitchMessage& record) {
    m_Switches = record;
    Refresh();
}

void C2TMixerWnd::SetLevelRecord(const TwoTrackLevelMessage& record) {
    m_Levels = record;
    Refresh();
}

void C2TMixerWnd::OnLabelClicked(UINT label) {
    // Flips the same bits that ChannelSwitch reads, so the two must change together.
    const auto toggleChannel = [this](int k) {
        if (GetBank() == Surround) m_Switches.second ^= static_cast<std::uint8_t>(1 << (k - 1));
        else m_Switches.switches ^= static_cast<std::uint8_t>(1 << (k + 3));
    };
    const auto toggleExtra = [this] { m_Switches.switches ^= kExtraBit; };
    if (m_bExtended) {
        if (label >= Switch1 && label <= Switch4) {
            toggleChannel(static_cast<int>(label - Switch1) + 1);
        } else if (label == ExtraSwitchLabel && GetBank() == Group) {
            toggleExtra();
        } else {
            // Leaves before the send below, so a click that changes nothing puts no record on the
            // wire. The basic view's early returns do the same.
            return;
        }
        Refresh();
    } else {
        switch (label) {
            case Switch1:
                if (GetBank() == Surround) return;
                SetGroupMode(Surround, 0);
                break;
            case Level1:
                if (GetBank() == Group) return;
                SetGroupMode(Group, 0);
                break;
            case Switch2:
                if (IsPost()) return;
                SetPostPre(1, 0);
                break;
            case Level2:
                if (!IsPost()) return;
                SetPostPre(0, 0);
                break;
            case Switch4:
                toggleExtra();
                Refresh();
                break;
            default: return;
        }
    }
    SendSwitches();
}

void C2TMixerWnd::OnSpinChanged(UINT spin, int position) {
    const int byte = LevelByteOf(spin);
    if (byte == 0) return;
    int lower = 0, upper = 0;
    SpinRange(spin, lower, upper);
    // The clamp also bounds the encoder steps from ApplyRemoteControl: a narrow level at -55
    // stepped down by 5 asks for -60 and is stored as -57. The record goes out even when the
    // clamped level is the same as before.
    SetLevel(byte, std::clamp(position, lower, upper));
    Refresh();
    SendLevels();
}

void C2TMixerWnd::ApplyRemoteControl(int column, int action, int amount) {
    if (!m_bExtended || column < 0 || column > 3) return;
    if (action == 1) {
        OnLabelClicked(Switch1 + static_cast<UINT>(column));
    } else if (action == 2 || action == 3) {
        const UINT spin = Spin1 + static_cast<UINT>(column);
        OnSpinChanged(spin, SpinPosition(spin) + (action == 2 ? -amount : amount));
    }
}

bool C2TMixerWnd::SendSwitches() {
    return m_ConsoleSocket.Send(m_Switches.encode().span());
}

bool C2TMixerWnd::SendLevels() {
    return m_ConsoleSocket.Send(m_Levels.encode().span());
}

}  // namespace korvane
