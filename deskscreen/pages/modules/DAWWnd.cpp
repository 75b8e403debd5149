/*
 * Takes the bridge's records one at a time, checks their indexes, stores what the page keeps and
 * calls the screen class's display operations when the shown port or channel is concerned. Much of
 * the state is kept for ports that are not shown, so that SelectPort can replay their knob
 * positions and parameter texts from the state block. The select, record-arm and automation values
 * are held once for the page, not per port. The Send methods go the other way and leave the page's
 * state alone.
 */
#include "deskscreen/pages/modules/DAWWnd.h"

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "deskscreen/pages/PageSink.h"

namespace korvane {

namespace {

// Tests plain ASCII white space only, so the bytes of longer UTF-8 characters never match.
// std::isspace would be undefined for them where char is signed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool Send(CPageSink& socket, const EventMessage& message) {
    return socket.Send(message.encode().span());
}

}  // namespace

CDAWWnd::CDAWWnd(CPageSink& console) : m_ConsoleSocket(console), m_nDawType(GetDAWType()) {}

CDAWWnd::~CDAWWnd() = default;

int CDAWWnd::GetDAWType() {
    int type = DawTypeDefault;
    CLocalMachineRegistryObject().ReadInt(SuiteRegistryKey, DawTypeValueName, type, DawTypeDefault);
    return type == 1 || type == 2 ? type : 0;
}

std::size_t CDAWWnd::TextLength(std::string_view text) {
    // Counts the bytes that do not have the form 10xxxxxx, which continue a character. The two
    // bytes 0xC3 0xA9 count as one: 0xC3 is counted, and 0xA9 masked with 0xC0 gives 0x80 and is
    // not.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string CDAWWnd::Trimmed(std::string_view text) {
    std::size_t first = 0;
    // One past the last byte kept. The second loop stops at first, so a text of white space alone
    // gives an empty string; " PAN: " gives first 1 and last 5, thus "PAN:".
    std::size_t last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

void CDAWWnd::SetKnobHolder(CGlobalKnobsNLeds* holder) {
    // Setting the same holder again borrows nothing anew; a different one, null included, is
    // stored before Refresh so that Refresh sees it.
    if (holder == m_pHolder) return;
    m_pHolder = holder;
    Refresh();
}

void CDAWWnd::SelectPort(int port) {
    if (!IsPort(port)) return;
    // Set before the replay below, because SetParameterText shows a text only when its port is the
    // shown one.
    m_nShownPort = port;
    DawState& s = *m_pState;
    for (int k = 0; k < DawState::kKnobs; ++k) {
        MoveKnob(false, k, s.vpots[DawState::AuxTable][port][k]);
        MoveKnob(true, k, s.vpots[DawState::PanTable][port][k]);
    }
    for (int k = 0; k < DawState::kParameters; ++k) {
        // SetParameterText writes this same slot, so it is given a copy and not a view into the
        // slot.
        const std::string kept = s.parameterTexts[port][k];
        SetParameterText(port, k, kept);
    }
    SetPortViewMode(port, s.viewModes[port], true);
    RedrawPage();
}

bool CDAWWnd::SetPortViewMode(int port, int mode, bool allPorts) {
    if (!IsPort(port)) return false;
    DawState& s = *m_pState;
    const auto m = static_cast<std::uint8_t>(mode);
    // For DAW types 1 and 2, port 0 takes its mode whether shown or not and only redraws:
    // ApplyViewMode is not called, and the result is false.
    if ((m_nDawType == 1 || m_nDawType == 2) && port == 0) {
        s.viewModes[0] = m;
        RedrawPage();
        return false;
    }
    // A mode for a port that is not shown is dropped here, even when it is meant for all ports.
    if (port != m_nShownPort || m == s.viewModes[port]) return false;
    ApplyViewMode(m);
    // Only a mode the bridge names for all ports is kept: the page's own first layout at its
    // creation stores none, so the bridge's first mode, whatever it is, lays the page out again.
    if (allPorts) s.viewModes.fill(m);
    RedrawPage();
    return true;
}

void CDAWWnd::SetFlipState(int port, bool on) {
    if (port != 0) return;
    m_bFlip = on;
    if (m_nDawType == 1 || m_nDawType == 2) RedrawPage();
}

void CDAWWnd::SetParameterText(int port, int index, std::string_view text) {
    // Trimmed first, so the two exact comparisons below work on padded text. "PANR:" and "PAN:" in
    // text 0 switch the right pan mode; any other text leaves it as it was.
    const std::string trimmed = Trimmed(text);
    if (port == m_nShownPort && index >= 0 && index < DawState::kParameters) {
        ShowParameterLabel(index, trimmed);
        if (index == 0 && trimmed == "PANR:") SetPanRightMode(true);
        if (index == 0 && trimmed == "PAN:") SetPanRightMode(false);
    }
    // The length limit covers only what is kept: a text of 100 characters is shown on the shown
    // port but not stored.
    if (IsPort(port) && index >= 0 && index < DawState::kParameters && TextLength(trimmed) <= kMaxText)
        m_pState->parameterTexts[port][index] = trimmed;
}

void CDAWWnd::SetPortLine(int port, int line, std::string_view text) {
    if (m_nDawType == 0 && port == m_nShownPort) RedrawPage();
    if (IsPort(port) && line >= 0 && line < DawState::kLines && TextLength(text) <= kMaxText)
        m_pState->portLines[port][line] = std::string(text);
}

void CDAWWnd::SetPortTitle(int port, std::string_view text) {
    // The state block has one title, that of the shown port, so titles for other ports are
    // dropped.
    if (port != m_nShownPort) return;
    ShowTitle(std::string(text));
    if (TextLength(text) <= kMaxText) m_pState->titleText = std::string(text);
}

void CDAWWnd::SetVPotValue(int port, int knob, int value) {
    // Values 1-254 become frames 0-253; 0 and 255 change nothing.
    if (!IsPort(port) || knob < 0 || knob >= DawState::kKnobs || value <= 0 || value >= 255) return;
    DawState& s = *m_pState;
    const int frame = value - 1;
    if (port == m_nShownPort) {
        const int shownMode = s.viewModes[m_nShownPort];
        if (shownMode == 1) MoveKnob(false, knob, frame);
        if (shownMode == 2) MoveKnob(true, knob, frame);
    }
    // The port's view mode picks the table. Value 12 in mode 2 becomes frame 11 in the pan table,
    // and the pan knob moves if the port is shown. In a mode other than 1 or 2 the frame is stored
    // and no knob moves; the initial mode 255 uses the default table.
    s.vpots[DawState::TableOfMode(s.viewModes[port])][port][knob] = static_cast<std::uint8_t>(frame);
}

void CDAWWnd::SetPortIndicatorA(int port, int on) {
    if (!IsPort(port)) return;
    // Kept for every valid port, but only the shown port's value reaches the indicator.
    m_pState->indicatorA[port] = on;
    if (port == m_nShownPort) LightIndicator(BypassIndicator, on != 0);
}

void CDAWWnd::SetPortIndicatorB(int port, int on) {
    if (!IsPort(port)) return;
    m_pState->indicatorB[port] = on;
    if (port == m_nShownPort) LightIndicator(CompareIndicator, on != 0);
}

void CDAWWnd::SetPortByte(int port, int value) {
    if (!IsPort(port)) return;
    m_pState->connection[port] = static_cast<std::uint8_t>(value);
    if (port == m_nShownPort) RedrawPage();
}

void CDAWWnd::SetAutomationModes(int port, int, int bits) {
    if (!IsPort(port)) return;
    // The strip is not used: the low eight bits of the latest record from any valid port stand for
    // the whole page.
    m_nAutomationModes = bits & 0xFF;
    if (IsShownForRecords()) RedrawPage();
}

void CDAWWnd::SetChannelRecArm(int port, int channel, int value) {
    if (!IsPort(port) || channel < 0 || channel >= kChannels) return;
    // The table is indexed by channel alone; the port is only checked for its range.
    m_RecArm[static_cast<std::size_t>(channel)] = value;
    if (IsShownForRecords() && channel == m_nShownChannel) RedrawPage();
}

void CDAWWnd::SetChannelSelect(int port, int channel, bool on) {
    if (!IsPort(port) || channel < 0 || channel >= kChannels) return;
    m_Select[static_cast<std::size_t>(channel)] = on ? 1 : 0;
    // While the page is not shown the table still follows the records, but m_nShownChannel keeps
    // its old value until RecomputeShownChannel runs again.
    if (!IsShownForRecords()) return;
    RecomputeShownChannel();
    RedrawPage();
}

// The highest selected channel wins: with 3 and 40 selected, 40 is shown. With none selected it is
// kNoChannel, which lies outside the tables.
void CDAWWnd::RecomputeShownChannel() {
    m_nShownChannel = kNoChannel;
    for (int c = kChannels - 1; c >= 0; --c) {
        if (m_Select[static_cast<std::size_t>(c)] != 0) {
            m_nShownChannel = c;
            break;
        }
    }
}

void CDAWWnd::SetActivePort(int port, int half) {
    m_nActivePort = port;
    m_nActiveHalf = half;
    if (IsShownForRecords()) RedrawPage();
}

int CDAWWnd::GetRecArm(int channel) const {
    // The bounds also cover kNoChannel, so the shown channel can be passed in directly and gives 0
    // when none is selected.
    return channel >= 0 && channel < kChannels ? m_RecArm[static_cast<std::size_t>(channel)] : 0;
}

bool CDAWWnd::GetSelect(int channel) const {
    return channel >= 0 && channel < kChannels && m_Select[static_cast<std::size_t>(channel)] != 0;
}

bool CDAWWnd::SendNameValue() const {
    EventMessage m = EventMessage::dawPage(true);
    // SendNameValue and SendBarsBeats differ both in the flag given to dawPage and in the code, so
    // keep the two in step when changing either.
    m.code = kNameValueCode;
    return Send(m_ConsoleSocket, m);
}

bool CDAWWnd::SendBarsBeats() const {
    EventMessage m = EventMessage::dawPage(false);
    m.code = kBarsBeatsCode;
    return Send(m_ConsoleSocket, m);
}

bool CDAWWnd::SendMetersCheck(bool on) const {
    // The check's state is not stored here; the caller passes it in and gets the socket's result
    // back.
    return Send(m_ConsoleSocket, EventMessage::withValue(kMetersEvent, on ? 1 : 0));
}

bool CDAWWnd::SendVPotSelectCheck(bool on) const {
    return Send(m_ConsoleSocket, EventMessage::withValue(kVPotSelectEvent, on ? 1 : 0));
}

}  // namespace korvane
