/*
 * Takes the DAW bridge's packets off the socket, decodes them and writes what they report into the
 * engine's DAW strip records, marking each change for the panels where the current DAW view calls
 * for it. Service drives it: it first advances a pending bridge restart, then hands each packet to
 * Handle, which branches on the report code and passes the longer cases to the On... methods. The
 * port's bucket gives the first channel, and Strip turns that and the lamp's index into a record.
 * The selected channel and the V-pot mode, both set by packets, steer later packets and
 * ApplyDawFader, which sends the other way, to the DAW and the screen.
 */
#include "deskengine/links/DawBridgeLink.h"

#include "platform/process/Thread.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/wire/BridgePacket.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"
#include "deskengine/links/DawBridgeEngine.h"
#include "deskengine/links/DawBridgeOutlet.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "platform/system/Clock.h"
#include "platform/system/NoCase.h"

namespace korvane {

namespace {

// The master control of the DAW key lamps 4-18; index 5 (the section lamp) is no key.
constexpr std::array<int, 15> kKeyControls{100, 102, 104, 106, 108, 110, 95, 97, 101, 99, 105, 107, 109, 111, 103};

// Change kinds of the MDAC change sets this link marks.
enum Kind : int {
    FaderKind = 0,
    MuteKind = 1,
    VpotKind = 2,
    MeterKind = 5,
    NameKind = 6,
    SoloKind = 16,
    // Also marks record-ready and automation changes of single strips when the surface mode is not
    // 1, in V-pot modes 7 and 8.
    SelectKind = 19,
    AutoModeKind = 40,
    RecordArmKind = 41,
};

bool EqualsIgnoringCase(std::u16string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast below keeps only the low byte, so a wide character must be refused first:
        // 0x0156 would become 0x56, 'V', and match a word that starts with v.
        if (text[i] >= 0x80) return false;
        if (platform::asciiLower(static_cast<char>(text[i])) != platform::asciiLower(word[i])) return false;
    }
    return true;
}

// Case counts here, unlike in EqualsIgnoringCase. The word is widened byte by byte, so it must be
// plain ASCII.
bool Contains(std::u16string_view text, std::string_view word) {
    const std::u16string wide(word.begin(), word.end());
    return text.find(wide) != std::u16string_view::npos;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Keeps the low eight bits: 255 stays 255, and -1 becomes 255 too.
std::uint8_t U8(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

CDawBridgeLink::CDawBridgeLink(CSocketComms* socket, DawBridgeOutlet& outlet, DawBridgeEngine& view,
                               std::int32_t dawType)
    : m_pDawBridgeSocket(socket), m_Outlet(outlet), m_View(view) {
    // A type other than Logic or Nuendo becomes Hui. This must come before the next line, because
    // IsMackie reads m_nDawType.
    m_nDawType = dawType == Logic || dawType == Nuendo ? dawType : Hui;
    m_nFaderIgnoreMs = IsMackie() ? kMackieFaderIgnoreMs : kHuiFaderIgnoreMs;
    const int first = FirstChannel(0);
    // Port 0's first strip starts out selected: bucket 2 gives channel 16. A port not in use (-8)
    // or bucket 9 (72) falls back to channel 0.
    m_nSelectedChannel = first < 0 || first > 71 ? 0 : first;
    m_DawSelect[static_cast<std::size_t>(m_nSelectedChannel)] = 1;
}

int CDawBridgeLink::KeyCodeToControl(int index) {
    if (index < 0 || index >= static_cast<int>(kKeyControls.size())) return 110;
    return kKeyControls[static_cast<std::size_t>(index)];
}

// Returns -8 rather than -1 for a port not in use, so that adding a strip offset of 0 to 7 still
// gives a negative channel (-8 + 7 = -1). Bucket 9 passes the check below and gives 72, which
// Strip then refuses because it lies above kLastFirstChannel.
int CDawBridgeLink::FirstChannel(int port) const {
    const CHuiMidiSettings& settings = m_View.GetHuiMidiSettings();
    if (port < 0 || port >= CHuiMidiSettings::kPortCount) return -8;
    const std::int32_t bucket = settings.GetPortBucket(port);
    // A bucket far beyond the strips is as good as none.
    if (bucket < 0 || bucket > kStrips / 8) return -8;
    return bucket * 8;
}

// Gives null when the port has no usable bucket or the channel lies outside the records, so
// callers must test the result before writing. The handlers here use the record's state slots as
// follows: 0 mute, 1 record ready, 2 automation, 3 solo, 6 and 7 meters, 8 V-pot ring, 9 parameter
// mode.
DawStripRecord* CDawBridgeLink::Strip(int first, int offset) {
    const int channel = first + offset;
    if (first < 0 || first > kLastFirstChannel || channel < 0 || channel >= kStrips) return nullptr;
    return &m_View.GetDawState().strips[static_cast<std::size_t>(channel)];
}

// A channel without a flag is ignored. There are 73 flags for 76 strips, so channels 73 to 75 have
// none.
void CDawBridgeLink::SelectFlag(int channel, bool on) {
    if (channel >= 0 && channel < kSelectFlags) m_DawSelect[static_cast<std::size_t>(channel)] = on ? 1 : 0;
}

// Despite its name, MapChannelToBucket is used here for the port it returns. A result of
// kPortCount or more becomes kNoPort, which still fits the single byte that ApplyDawFader sends to
// the screen.
int CDawBridgeLink::SelectedPort() const {
    if (m_nSelectedChannel == BridgePacket::kEveryPort || m_nSelectedChannel == BridgePacket::kPortZero)
        return m_nSelectedChannel;
    const std::uint8_t port = m_View.GetHuiMidiSettings().MapChannelToBucket(m_nSelectedChannel, false);
    return port < CHuiMidiSettings::kPortCount ? port : kNoPort;
}

// --- service -------------------------------------------------------------------------------------

bool CDawBridgeLink::Service() {
    // Comes before the socket test so that a restart moves on even while the bridge port is not
    // open.
    ServiceRestart(platform::uptimeMs());
    if (m_pDawBridgeSocket == nullptr) return false;
    int taken = 0;
    // The limit gives control back to the main loop when packets arrive faster than they are
    // handled; the rest wait for the next pass. Each packet gets its own time stamp.
    while (taken < kMaxPacketsPerPass && m_pDawBridgeSocket->GetPacketCount() > 0) {
        const std::unique_ptr<CDataPacket> packet = m_pDawBridgeSocket->TakePacket(true);
        ++taken;
        Handle(packet->Bytes(), platform::uptimeMs());
    }
    return taken > 0;
}

void CDawBridgeLink::Handle(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) {
    const WireResult<BridgePacket> decoded = BridgePacket::decodeFromBridge(bytes);
    if (!decoded) {
        m_Refused.Report(decoded.error().text, nowMs);
        return;
    }
    const BridgePacket& packet = *decoded;
    // Set only once the packet has decoded, so refused packets do not count as a sign of life from
    // the bridge.
    m_View.GetHuiMidiSettings().SetLastBridgePacketTime(nowMs);
    const int port = packet.port();
    const int code = packet.code();
    const int value = packet.value();
    const int first = FirstChannel(port);
    // True while a DAW fader or DAW channel view is on. In most branches the record is written
    // either way and this decides only whether the panels are told, so the state is already right
    // when the view opens.
    const bool dawPort = m_View.IsDawFader(-1) || m_View.IsDawChannel(-1);
    DawState& daw = m_View.GetDawState();

    if (code == ReportCode::kStarted) {
        OnBankKey(first);
    } else if (code == ReportCode::kInsertStrip) {
        // In V-pot mode 3 the value counts from port 0's first channel: with bucket 1, value 3
        // selects channel 11 and marks bank 1. The value 255 selects nothing.
        if (m_nVpotMode == 3 && port == 0 && value != 255) {
            const int channel = std::max(FirstChannel(0), 0) + value;
            if (channel < kStrips) {
                m_nSelectedChannel = channel;
                SelectFlag(channel, true);
                m_View.MarkBankChanged(SelectKind, channel / 8);
            }
        }
    } else if (code == ReportCode::kAssignMode) {
        // The link keeps one V-pot mode for all ports, so with the Mackie bridges only port 0 may
        // set it.
        if (IsMackie() && port != 0) return;
        m_nVpotMode = U8(value);
        m_View.MarkBankChanged(SelectKind, m_nSelectedChannel / 8);
        // Only these modes are kept as the parameter mode. It is stored beside each later V-pot
        // ring value, so another mode leaves the last of these in force.
        if (value == 1 || value == 2 || value == 9 || value == 254) m_nParamMode = U8(value);
        if (IsHui()) {
            MarkDawBanks(dawPort);
            m_View.MarkBankChanged(SelectKind, m_nSelectedChannel / 8);
        }
    } else if (code == ReportCode::kSubMode) {
        if (!IsMackie() || port != 0) return;
        m_nCode135 = value;
        MarkDawBanks(dawPort);
        m_View.MarkBankChanged(SelectKind, m_nSelectedChannel / 8);
    } else if (code == ReportCode::kBankNavigation) {
        // Known, and kept by nothing: no part of the engine reads the Mackie bridges' bank value.
    } else if (ReportCode::kKeyLamps.holds(code)) {
        if (IsMackie() && port != 0) return;
        OnDawKey(code, value, dawPort);
    } else if (ReportCode::kMuteLamps.holds(code)) {
        const int index = ReportCode::kMuteLamps.index(code);
        if (DawStripRecord* strip = Strip(first, index)) {
            strip->state[0] = value != 0 ? 1 : 0;
            if (dawPort) m_View.MarkChanged(MuteKind, first + index);
        }
    } else if (ReportCode::kSoloLamps.holds(code)) {
        const int index = ReportCode::kSoloLamps.index(code);
        if (DawStripRecord* strip = Strip(first, index)) {
            strip->state[3] = value != 0 ? 1 : 0;
            if (dawPort) m_View.MarkChanged(SoloKind, first + index);
        }
    } else if (ReportCode::kFaderLevels.holds(code)) {
        const int index = ReportCode::kFaderLevels.index(code);
        const int channel = first + index;
        if (DawStripRecord* strip = Strip(first, index)) {
            const std::int16_t position = packet.level();
            if (m_View.IsConsoleTraceOn()) m_View.Trace(fmt::sprintf("Hui Fader:%d Pos:%d", channel, position));
            strip->SetFaderPosition(position);
            // The position is stored at once, but the panels are not told while the console's own
            // move of this fader is recent, or the DAW's echo would pull against the hand. With
            // the Mackie limit of 80, a report 80 ms after the move is not marked and one at 81 ms
            // is.
            if (m_View.MsSinceConsoleFaderMove(channel) > static_cast<std::uint32_t>(m_nFaderIgnoreMs) && dawPort)
                m_View.MarkChanged(FaderKind, channel);
        }
    } else if (ReportCode::kStripNames.holds(code)) {
        const int index = ReportCode::kStripNames.index(code);
        if (DawStripRecord* strip = Strip(first, index)) {
            std::u16string text = packet.text();
            if (EqualsIgnoringCase(text, "Volu")) text = u"vol";
            SetStripName(*strip, text);
            if (dawPort) m_View.MarkChanged(NameKind, first + index);
        }
    } else if (ReportCode::kVpotRings.holds(code)) {
        // Ring values are taken from the Mackie bridges only; the HUI bridge's are dropped.
        if (!IsMackie()) return;
        const int index = ReportCode::kVpotRings.index(code);
        if (DawStripRecord* strip = Strip(first, index)) {
            strip->state[8] = U8(value);
            strip->state[9] = m_nParamMode;
            if (m_View.IsDawFader(-1)) m_View.MarkChanged(VpotKind, first + index);
        }
    } else if (ReportCode::kParameterTexts.holds(code)) {
        OnParameterText(code, first, packet, dawPort);
    } else if (ReportCode::kDisplayLines.holds(code) || code == ReportCode::kTimecode ||
               code == ReportCode::kInsertName) {
        // Display lines, timecode and insert names: the console shows its own.
    } else if (ReportCode::kMeters.holds(code)) {
        // Meters are gated by the surface mode instead of dawPort, and a refused level is not
        // stored either.
        if (!SurfaceAdmitsPair(first)) return;
        const int index = ReportCode::kMeters.index(code);
        if (DawStripRecord* strip = Strip(first, index)) {
            // The value picks the slot and the extra byte is the level. The Mackie bridges use
            // slot 6 only, so slot 7 is held at zero for them.
            if (value != 0) strip->state[7] = packet.extra();
            else strip->state[6] = packet.extra();
            if (IsMackie()) strip->state[7] = 0;
            m_View.MarkChanged(MeterKind, first + index);
        }
    } else if (code == ReportCode::kLinkStatus || code == ReportCode::kClosing) {
        // The byte is kept even when the port has no bucket; only the marking below needs a valid
        // first channel. Closing puts kNoChannel in place of the last status.
        daw.portBytes[static_cast<std::size_t>(port)] =
            code == ReportCode::kLinkStatus ? U8(value) : DawState::kNoChannel;
        if (first >= 0 && (m_View.IsDawFader(first) || m_View.IsDawChannel(first)))
            m_View.MarkBankChanged(NameKind, first / 8);
        if (code == ReportCode::kLinkStatus && m_View.IsConsoleTraceOn())
            m_View.Trace(fmt::sprintf("HUI CHAN: Port:%d Chan:%d\n", port, value));
    } else {
        OnOtherCode(code, value, first, dawPort);
    }
}

void CDawBridgeLink::MarkDawBanks(bool dawPort) {
    if (!dawPort) return;
    const CHuiMidiSettings& settings = m_View.GetHuiMidiSettings();
    // Banks 0 to 8 start at channels 0 to 64, the same range that Strip accepts. A bank that no
    // port shows is left unmarked.
    for (int bank = 0; bank <= 8; ++bank)
        if (settings.MapChannelToBucket(bank * 8, false) < CHuiMidiSettings::kPortCount)
            m_View.MarkBankChanged(SelectKind, bank);
}

// Answers a started bridge by asking the DAW to send its state again. The argument first was
// worked out in Handle before the channel table is read again here, while the selected channel is
// taken from port 0's bucket after those reads.
void CDawBridgeLink::OnBankKey(int first) {
    CHuiMidiSettings& settings = m_View.GetHuiMidiSettings();
    const bool dawOn = m_View.IsDawMode() || m_View.IsNDawMode();
    if (m_View.SurfaceMode() != 1) {
        m_View.SendDawButton(BridgePacket::kEveryPort, ConsoleCode::kResynchronise, dawOn ? 1 : 0);
        return;
    }
    if (dawOn) {
        settings.ReadHuiMidiChannels(true);
        m_View.SendDawButton(BridgePacket::kEveryPort, ConsoleCode::kResynchronise, 1);
    } else {
        // The order matters: the release goes to every port under the table read with true, then
        // the table is read with false and only the two banks at the DAW fader base are asked to
        // resynchronise. With base 16 those are channels 16 and 24.
        settings.ReadHuiMidiChannels(true);
        m_View.SendDawButton(BridgePacket::kEveryPort, ConsoleCode::kResynchronise, 0);
        settings.ReadHuiMidiChannels(false);
        const int base = m_View.DawFaderBase();
        m_View.SendDawButton(base, ConsoleCode::kResynchronise, 1);
        m_View.SendDawButton(base + 8, ConsoleCode::kResynchronise, 1);
        // The packet's port's eight channels show their names again.
        for (int i = 0; i < 8 && first >= 0 && first + i < kStrips; ++i) m_View.MarkChanged(NameKind, first + i);
    }
    const int portZero = FirstChannel(0);
    m_nSelectedChannel = portZero < 0 || portZero > 71 ? 0 : portZero;
    settings.ReadHuiMidiChannels(dawOn);
}

void CDawBridgeLink::OnDawKey(int code, int value, bool dawPort) {
    if (!dawPort || code < ReportCode::kSendLamps.first || code == ReportCode::kSectionLamp) return;
    // The first send lamp is index 0 and gives control 100, the one held back just below in
    // selection modes 1 and 2.
    const int control = KeyCodeToControl(code - ReportCode::kSendLamps.first);
    const int selectionMode = m_View.SelectionMode();
    if (control == 100 && (selectionMode == 1 || selectionMode == 2)) {
        m_View.LogMessage("HUIIncomming: Won't Mess with F1 When changing to EQ/DYN Whilst in DAW");
        return;
    }
    // Noted before the plug-in lamp test, so the flag follows the DAW whether or not the master
    // bit is set.
    if (IsMackie() && control == 108) m_bLogicKey108 = value != 0;
    if (code == ReportCode::kPluginModeLamp && !m_View.IsDawMode()) return;
    m_View.SetMasterBit(control, value != 0 ? 1 : 0);
}

// Decides whether a port's meters are wanted. In surface mode 1 the two banks from the DAW fader
// base pass: base 16 is bank 2, so ports starting at 16 or 24 pass. Other ports need the DAW fader
// view and the DAW mode switch. The test for a negative first keeps unused ports out of the bank
// comparison.
bool CDawBridgeLink::SurfaceAdmitsPair(int first) const {
    switch (m_View.SurfaceMode()) {
    case 0:
        return m_View.IsDawMode() && m_View.IsDawModeSwitchOn();
    case 1: {
        const int baseBank = m_View.DawFaderBase() / 8;
        const int bank = first / 8;
        if (first >= 0 && (bank == baseBank || bank == baseBank + 1)) return true;
        return m_View.IsDawFader(-1) && m_View.IsDawModeSwitchOn();
    }
    default:
        return false;
    }
}

void CDawBridgeLink::OnOtherCode(int code, int value, int first, bool dawPort) {
    // These two calls get every code not handled in Handle before the lamps do; a true result ends
    // the handling here.
    if (m_View.OnHuiAutoTB(U8(code), U8(value))) return;
    if (m_View.OnHuiSpecialKey(U8(code), U8(value))) return;
    if (ReportCode::kSelectLamps.holds(code)) {
        if (!IsMackie() || Strip(first, ReportCode::kSelectLamps.index(code)) == nullptr) return;
        const int channel = first + ReportCode::kSelectLamps.index(code);
        // Sent without the key, because the DAW itself reported this selection and pressing its
        // select key again would send the report back to it. A lamp going out clears the flag but
        // leaves the selected channel as it is.
        if (value != 0) ApplyDawFader(channel, false);
        SelectFlag(channel, value != 0);
        m_View.MarkBankChanged(SelectKind, channel / 8);
    } else if (ReportCode::kRecordReadyLamps.holds(code)) {
        DawStripRecord* strip = Strip(first, ReportCode::kRecordReadyLamps.index(code));
        if (strip == nullptr) return;
        const int channel = first + ReportCode::kRecordReadyLamps.index(code);
        strip->state[1] = value != 0 ? 1 : 0;
        // In surface mode 1 record ready has a change kind of its own. Otherwise it is marked as a
        // select change, and only while V-pot mode 7 is on; the record holds the value in both
        // cases.
        if (m_View.SurfaceMode() == 1) {
            if (dawPort) m_View.MarkChanged(RecordArmKind, channel);
        } else if (m_View.IsDawFader(-1) && m_nVpotMode == 7) {
            m_View.MarkChanged(SelectKind, channel);
        }
    } else if (ReportCode::kAutomationLamps.holds(code)) {
        DawStripRecord* strip = Strip(first, ReportCode::kAutomationLamps.index(code));
        if (strip == nullptr) return;
        const int channel = first + ReportCode::kAutomationLamps.index(code);
        if (m_View.SurfaceMode() == 1) {
            // The Mackie bridges' value is kept whole here, while the HUI bridge's is reduced to
            // on or off. Outside surface mode 1 both are reduced.
            strip->state[2] = IsMackie() ? U8(value) : U8(value != 0 ? 1 : 0);
            if (dawPort) m_View.MarkChanged(AutoModeKind, channel);
        } else {
            strip->state[2] = value != 0 ? 1 : 0;
            if (IsHui() && m_View.IsDawFader(-1) && m_nVpotMode == 8) m_View.MarkChanged(SelectKind, channel);
        }
    } else {
        m_View.Trace(fmt::sprintf("Unknown HUI Control: %x\n", code));
    }
}

// --- parameter texts and names -----------------------------------------------------------------------

bool CDawBridgeLink::IsVowel(char16_t c) {
    switch (c) {
    case u'a': case u'e': case u'i': case u'o': case u'u':
    case u'A': case u'E': case u'I': case u'O': case u'U':
        return true;
    default:
        return false;
    }
}

std::string CDawBridgeLink::WideToBlankedNarrow(std::u16string_view text) {
    std::string narrow(text.size(), ' ');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<char>(text[i] & 0xFF);
        narrow[i] = byte == '\0' ? ' ' : byte;
    }
    return narrow;
}

void CDawBridgeLink::SetStripName(DawStripRecord& record, std::u16string_view text) {
    // Clearing first keeps the tail of a longer old name from showing behind a shorter new one. A
    // name that fills the array has no NUL after it.
    record.name.fill(0);
    const std::size_t count = std::min(text.size(), record.name.size());
    std::copy_n(text.begin(), count, record.name.begin());
}

// Keeps the first character and the consonants, up to four, then puts a number at the end of the
// field in place of the last ones: "Track12" gives "Trck", then "Tr12". A blank field gives an
// empty name, which clears the strip's name, while none leaves it alone.
std::optional<std::u16string> CDawBridgeLink::ShortenName(std::u16string_view input, bool nuendo, bool dropNandE) {
    std::array<char16_t, 7> field{};
    std::copy_n(input.begin(), std::min(input.size(), field.size()), field.begin());
    // Trailing blanks become NULs.
    for (int i = 6; i >= 0 && (field[static_cast<std::size_t>(i)] == u' ' || field[static_cast<std::size_t>(i)] == 0);
         --i)
        field[static_cast<std::size_t>(i)] = 0;
    std::u16string text(field.begin(), std::find(field.begin(), field.end(), char16_t{0}));
    if (EqualsIgnoringCase(text, "Volume")) return std::nullopt;
    if (nuendo) std::erase(text, u' ');
    // A short field is the name as it is: nothing was dropped, so its digits are all there.
    if (text.size() < 4) return text;
    std::u16string name;
    const auto dropped = [&](char16_t c) { return dropNandE && (c == u'n' || c == u'e'); };
    int qualified = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (dropped(c) || (i > 0 && IsVowel(c))) continue;
        ++qualified;
        if (name.size() < 4) name.push_back(c);
    }
    // Too few consonants to fill four places, so leading characters are kept as they are, vowels
    // included. "Guitar" has three (G, t, r), so kept is 3 and "Gui" gains the t to become "Guit".
    // "Piano" has two, so kept is 4 and it becomes "Pian".
    if (qualified < 4) {
        const std::size_t kept = std::min<std::size_t>(static_cast<std::size_t>(6 - qualified), text.size());
        name.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(kept, 4)));
        for (std::size_t i = kept; i < text.size() && name.size() < 4; ++i)
            if (!IsVowel(text[i])) name.push_back(text[i]);
    }
    // A trailing number of the field stays readable: its last digits (at most two) end the name.
    int digits = 0;
    // Counts back from the seventh character. A field that ends earlier has a NUL there, which
    // stops the count at once, so its number gets no special place.
    for (int i = 6; i >= 0; --i) {
        const char16_t c = field[static_cast<std::size_t>(i)];
        if (IsDigit(c)) ++digits;
        else if (c != u' ') break;
    }
    const int n = std::min(digits, 2);
    if (n > 0 && IsDigit(field[6])) {
        // Makes room so that name and digits together stay within four: one digit leaves three
        // characters, two digits leave two.
        name.resize(std::min<std::size_t>(name.size(), static_cast<std::size_t>(4 - n)));
        name.append(field.begin() + (7 - n), field.end());
    }
    return name;
}

// Logic sends a text that tells the kind of send parameter, and another with the names; Nuendo's
// names count only in V-pot modes 2 and 254. The names come either as a known parameter title,
// spread over the eight strips, or as eight fields that are shortened one by one.
void CDawBridgeLink::OnParameterText(int code, int first, const BridgePacket& packet, bool dawPort) {
    if (first < 0 || first > kLastFirstChannel) return;
    const std::u16string text = packet.text();
    const bool logic = m_nDawType == Logic;
    const bool nuendo = m_nDawType == Nuendo;
    // This text only sets the kind and names no strip. Kind 4 later makes ShortenName drop the
    // small letters n and e. A text that matches nothing keeps the kind from before.
    if (code == ReportCode::kParameterTexts.at(2) && logic) {
        if (text.find(u'S') != std::u16string::npos && !text.empty() && text[0] >= u'1' && text[0] <= u'8') {
            m_nSendParamKind = 3;
        } else if (text == u"SE.") {
            m_nSendParamKind = 4;
        } else if (text == u"Pn") {
            m_nSendParamKind = 1;
        } else if (text == u"Pn.") {
            m_nSendParamKind = 2;
        }
        return;
    }
    bool labelMode = false;
    if (code == ReportCode::kParameterTexts.at(0) && logic) {
        // The two phrases are matched exactly, including the small p in the first and the blanks
        // around the second.
        labelMode = Contains(text, "Pan/Surround parameter: Pan") || Contains(text, " Parameter: Send ");
    } else if (!(code == ReportCode::kParameterTexts.at(1) && nuendo && (m_nVpotMode == 2 || m_nVpotMode == 254))) {
        return;
    }
    if (labelMode) {
        // Each label is 32 characters long, four for each of the eight strips: the destination
        // label reads "Send", " Par", "amet", "er: ", "Dest" and so on. A new label must keep that
        // length, or the slices below run out of text.
        std::string label;
        if (Contains(text, "Pan/Surround parameter: Pan")) label = "Pan/Surround Parameter: Pan     ";
        else if (Contains(text, "Destination")) label = "Send Parameter: Destination     ";
        else if (Contains(text, "Position")) label = "Send Parameter: Position        ";
        else if (Contains(text, "Mute")) label = "Send Parameter: Mute            ";
        else label = "Send Parameter: Send Level      ";
        const std::string narrow = WideToBlankedNarrow(std::u16string(label.begin(), label.end()));
        for (int i = 0; i < 8; ++i) {
            DawStripRecord* strip = Strip(first, i);
            if (strip == nullptr) continue;
            const std::string slice = narrow.substr(static_cast<std::size_t>(4 * i), 4);
            SetStripName(*strip, std::u16string(slice.begin(), slice.end()));
            if (dawPort) m_View.MarkChanged(NameKind, first + i);
        }
        return;
    }
    // Eight fields of seven characters; what the text does not hold reads as NULs.
    std::u16string fields = text;
    // Without the padding, substr would throw for a text that ends before a field starts, such as
    // the eighth field at 49.
    fields.resize(56, 0);
    for (int i = 0; i < 8; ++i) {
        DawStripRecord* strip = Strip(first, i);
        if (strip == nullptr) continue;
        const auto name = ShortenName(std::u16string_view(fields).substr(static_cast<std::size_t>(7 * i), 7), nuendo,
                                      m_nSendParamKind == 4);
        if (!name) continue;
        SetStripName(*strip, *name);
        if (dawPort) m_View.MarkChanged(NameKind, first + i);
    }
}

// --- the selected DAW channel, the bridge program and the DAW page ----------------------------------

int CDawBridgeLink::ApplyDawFader(int channel, bool sendKey) {
    if (channel < 0 || channel >= kStrips) return 0;
    const bool hui = IsHui();
    const bool selectOnly = hui && m_nVpotMode == 6;
    const bool mode7 = hui && m_nVpotMode == 7;
    const bool mode8 = hui && m_nVpotMode == 8;
    // The selection stays put in HUI V-pot modes 7 and 8, and on a Mackie bridge in view 7 when
    // the key is sent. In those cases the select key goes out without moving the view.
    const bool selecting = !(hui && (mode7 || mode8)) && !(!hui && m_nCode135 == 7 && sendKey);
    const bool viewMode3 = hui && m_nVpotMode == 3;
    // In this mode the first enabled port limits the view: with bucket 2, channels from 24 up are
    // refused. This happens before anything is marked or sent, so a refusal changes nothing.
    if (viewMode3) {
        int bucket = 0;
        const CHuiMidiSettings& settings = m_View.GetHuiMidiSettings();
        for (int port = 0; port < CHuiMidiSettings::kPortCount; ++port) {
            if (settings.IsPortEnabled(port)) {
                bucket = std::max(settings.GetPortBucket(port), 0);
                break;
            }
        }
        if (channel >= bucket * 8 + 8) return 0;
    }
    // Marks the bank of the old selection before it is overwritten, so that the panels clear it
    // there; the new bank is marked below.
    m_View.MarkBankChanged(SelectKind, m_nSelectedChannel / 8);
    if (selecting && !selectOnly) {
        m_nSelectedChannel = channel;
        m_View.MarkBankChanged(SelectKind, channel / 8);
    }
    if (sendKey && !selectOnly) {
        // The Mackie bridges get a release first, so that the press after it counts as a new one.
        // The key is the channel's place in its bank: channel 13 uses key 5.
        if (!hui) m_View.SendDawButton(channel, ConsoleCode::kSelectKeys.at(channel % 8), 0);
        m_View.SendDawButton(channel, ConsoleCode::kSelectKeys.at(channel % 8), 1);
    }
    // Asked for only after the selection has been updated, so the screen hears the new channel's
    // port.
    const int port = SelectedPort();
    if (hui && !mode7 && !selectOnly && !mode8) m_View.SendToScreen(EventMessage::withValue(4, port).encode().span());
    if (!viewMode3 && !selectOnly && !mode7 && !mode8) {
        // The port's eight channels are split in halves: channel 13 is place 5, the upper half,
        // and channel 10 is place 2, the lower. The button is pressed and released on all ports.
        const bool upper = m_nSelectedChannel % 8 >= 4;
        int button = upper ? ConsoleCode::kUpKey : ConsoleCode::kDownKey;
        if (!hui && m_nVpotMode == 6) button = upper ? ConsoleCode::kUpperHalfKey : ConsoleCode::kLowerHalfKey;
        m_View.SendDawAllButton(button, 1);
        m_View.SendDawAllButton(button, 0);
    }
    if (!hui && m_View.IsDawMode()) {
        const std::uint8_t data[] = {U8(port), U8(m_nSelectedChannel % 8 > 3 ? 1 : 0)};
        m_View.SendToScreen(EventMessage::withBytes(19, data).encode().span());
    }
    return 1;
}

CDawBridgeLink::~CDawBridgeLink() {
    // The thread uses this link and its outlet, so both must outlive it; destroying a thread that
    // is still joinable would also end the program.
    if (m_RestartThread.joinable()) m_RestartThread.join();
}

void CDawBridgeLink::RestartBridge() {
    if (m_RestartStep != RestartStep::None) return;  // under way: this one ends as that one does
    m_RestartStep = RestartStep::Restarting;
    m_bProgramRestarted = false;
    // The kills wait for the programs to be gone (up to 30 s each): never on the loop.
    m_RestartThread = std::thread([this, type = m_nDawType] {
        platform::Thread::setCurrentName("DawRestart");
        m_Outlet.RestartBridgeProgram(type);
        m_bProgramRestarted = true;
    });
}

void CDawBridgeLink::ServiceRestart(std::uint64_t nowMs) {
    switch (m_RestartStep) {
        case RestartStep::None: return;
        case RestartStep::Restarting:
            // Polled once per pass so the loop never waits for the kills. All messages and marks
            // are made here, on the loop's thread, not on the restart thread.
            if (!m_bProgramRestarted.load()) return;
            m_RestartThread.join();
            SendDisplayText("Rebooting DAW Control", kKeyboardDisplayId);
            m_bRestartPending = false;
            m_View.MarkBankChanged(NameKind, 8);
            // If the thread is found done at 10000, new requests are ignored until the first pass
            // at 12000 or later.
            m_qwStartedUntil = nowMs + kRestartPauseMs;
            m_RestartStep = RestartStep::Starting;
            return;
        case RestartStep::Starting:
            if (nowMs >= m_qwStartedUntil) m_RestartStep = RestartStep::None;
            return;
    }
}

void CDawBridgeLink::SendDawPageCommand(bool on) {
    // The key code alone tells opening from leaving; the value is 0 both ways.
    m_View.SendDawButton(BridgePacket::kPortZero, on ? ConsoleCode::kNameValueKey : ConsoleCode::kSmpteBeatsKey, 0);
}

void CDawBridgeLink::SendDisplayText(std::string_view text, int id) {
    // Four bytes of header and 32 of text. The resize below both pads and cuts the text, so the
    // copy fits exactly.
    std::array<std::uint8_t, 36> message{};
    const bool keyboard = id == kKeyboardDisplayId;
    BuildHeader(message.data(), ConsoleMessageType::DisplayText, U8(keyboard ? PanelId::Keys : id),
                U8(keyboard ? enKeyboard : 0));
    std::string narrow = WideToBlankedNarrow(std::u16string(text.begin(), text.end()));
    narrow.resize(32, ' ');
    std::copy(narrow.begin(), narrow.end(), message.begin() + 4);
    m_View.SendToConsole(message);
    // Compares the caller's ID, not the panel it was turned into, and the title gets the whole
    // text, not the 32 characters.
    if (id == m_View.TitleMirrorId()) m_View.SetWindowTitle(std::string(text));
}

}  // namespace korvane
