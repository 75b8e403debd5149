/*
 * Keeps the preamplifier racks' channel records and shows them a pair of racks at a time, four
 * strips to a rack. Rack reports and engine events update the records and redraw the strips on
 * view; knob drags and switch clicks edit the same records, then send the affected parameter bytes
 * followed by the whole record. Drawing a present strip also resets its drag position, so incoming
 * state ends a drag before it redraws. Assignments give racks their channel numbers and are kept
 * in the registry.
 */
#include "deskscreen/pages/modules/Q290Wnd.h"

#include <algorithm>

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/wire/EventMessage.h"
#include "common/devices/SocketComms.h"

namespace korvane {

namespace {

std::string AssignValueName(int rack) { return fmt::sprintf(CQ290Wnd::kAssignValueFormat, rack); }

}  // namespace

CQ290Wnd::CQ290Wnd(CPageSink& console) : m_ConsoleSocket(console) {}

CQ290Wnd::~CQ290Wnd() = default;

// Spreads the five line steps over frame offsets 0 to 10; step 3, for example, shows offset 8.
UINT CQ290Wnd::LineFrame(int step) {
    static constexpr int kFrames[] = {0, 2, 5, 8, 10};
    return kFirstKnobFrame + static_cast<UINT>(kFrames[std::clamp(step, 0, 4)]);
}

// Each assignment stands for a block of four channels, so 3 gives "9-12".
std::string CQ290Wnd::AssignmentLabel(int assignment) {
    if (!IsAssigned(assignment)) return "None";
    return fmt::sprintf("%d-%d", 4 * assignment - 3, 4 * assignment);
}

// Both ranges work out at 12 pixels a step: a distance of 30 is step 2. The full mic distance of
// 132 computes to 11, which the last clamp brings back to 10.
int CQ290Wnd::StepOfDistance(bool mic, int distance) {
    const int cap = mic ? 132 : 60;
    const int steps = mic ? 11 : 5;
    const int d = std::clamp(distance, 0, cap);
    return std::clamp(d * steps / cap, 0, steps - 1);
}

// The factor lies just above 78/126, so level 126 truncates to 78 rather than 77.
int CQ290Wnd::MeterHeight(int level) {
    return static_cast<int>(std::min(std::max(level, 0), 126) * 0.61904764);
}

void CQ290Wnd::ReadAssignments() {
    CLocalMachineRegistryObject machine;
    for (int rack = 0; rack < kRacks; ++rack) {
        std::uint8_t value = 0;
        machine.ReadByte(SuiteRegistryKey, AssignValueName(rack), value, 0);
        m_Assign[static_cast<std::size_t>(rack)] = value;
        SetRackLabel(rack, AssignmentLabel(value));
    }
}

// Indexes without a check, so callers must have validated rack and channel; GetChannel clamps
// instead.
PreampChannelState& CQ290Wnd::Channel(int rack, int channel) {
    return m_Channels[static_cast<std::size_t>(rack)][static_cast<std::size_t>(channel)];
}

const PreampChannelState& CQ290Wnd::GetChannel(int rack, int channel) const {
    return m_Channels[static_cast<std::size_t>(std::clamp(rack, 0, kRacks - 1))]
                     [static_cast<std::size_t>(std::clamp(channel, 0, kChannels - 1))];
}

// A partial block does not count: 10 channels make 2 blocks, and a negative count makes none.
void CQ290Wnd::SetChannelCount(int channels) { m_nBlocks = std::max(0, channels) / 4; }

CQ290Wnd::StripView CQ290Wnd::ViewOf(int rack, int channel) const {
    StripView view;
    if (!IsPresent(rack) || channel < 0 || channel >= kChannels) return view;
    view.present = true;
    const PreampChannelState& state = GetChannel(rack, channel);
    const int assignment = GetAssignment(rack);
    // An assigned rack uses a different lit image, so a change of assignment has to redraw its
    // strips.
    const UINT on = IsAssigned(assignment) ? kSwitchOnAssigned : kSwitchOn;
    const auto image = [&](std::uint8_t byte) { return byte != 0 ? on : kSwitchOff; };
    const auto& b = state.bytes;
    if (state.IsMic()) {
        view.switches = {image(b[PreampChannelState::Phantom]), image(b[PreampChannelState::Pad]),
                         image(b[PreampChannelState::LoZ]),     image(b[PreampChannelState::Input]),
                         image(b[PreampChannelState::MicPhase]), image(b[PreampChannelState::MicInsert])};
        view.step = state.MicStep();
        view.knobFrame = MicFrame(view.step);
        view.gain = fmt::sprintf("%.2d", 20 + 5 * view.step);
    } else {
        // The places match the mic list above. The first three switches belong to the mic input
        // and the fourth is the input choice itself, so all four show off on line, whatever the
        // record holds.
        view.switches = {kSwitchOff, kSwitchOff, kSwitchOff, kSwitchOff, image(b[PreampChannelState::LinePhase]),
                         image(b[PreampChannelState::LineInsert])};
        view.step = state.LineStep();
        view.knobFrame = LineFrame(view.step);
        view.gain = fmt::sprintf("%.2d", 5 * view.step);
    }
    if (IsAssigned(assignment)) {
        view.numbered = true;
        // Assignment 3 covers channels 9-12, so its channel index 2 is numbered 11.
        view.channel = 4 * assignment - 3 + channel;
    }
    return view;
}

void CQ290Wnd::RedrawStrip(int rack, int channel) {
    if (rack < 0 || rack >= kRacks || channel < 0 || channel >= kChannels || !IsRackShown(rack)) return;
    const int strip = channel + 4 * (rack & 1);
    const StripView view = ViewOf(rack, channel);
    // Puts the drag position back on the record's step, so the next drag starts from what the
    // strip shows. An absent strip keeps its old position but is still drawn, with the empty view.
    if (view.present) {
        m_ShownStep[static_cast<std::size_t>(strip)] = view.step;
        m_Distance[static_cast<std::size_t>(strip)] = kPixelsPerStep * view.step;
    }
    ShowStrip(strip, view);
}

void CQ290Wnd::ShowRackPair(int rack) {
    if (rack < 0 || rack >= kRacks) return;
    m_nSelectedRack = rack;
    // Either rack of a pair brings up both: rack 5 shows racks 4 and 5.
    const int even = rack & ~1;
    ShowRackLabels(even, rack | 1);
    for (int s = 0; s < kStrips; ++s) ShowOffCover(s, !IsPresent(RackOfStrip(s)));
    for (int s = 0; s < kStrips; ++s) RedrawStrip(RackOfStrip(s), s & 3);
}

void CQ290Wnd::OnPreampPacket(int rack, int kind, std::span<const std::uint8_t> data) {
    if (rack < 0 || rack >= kRacks) return;
    const auto r = static_cast<std::size_t>(rack);
    switch (kind) {
        case 2: {
            if (data.empty()) return;
            const bool present = data[0] != 0;
            // A repeated presence report stops here, so it neither ends a drag nor redraws
            // anything.
            if (present == m_Present[r]) return;
            m_Present[r] = present;
            EndDrag();
            SetRackButton(rack, present);
            SetRackLabel(rack, AssignmentLabel(m_Assign[r]));
            if (!IsRackShown(rack)) return;
            for (int c = 0; c < kChannels; ++c) {
                const int strip = c + 4 * (rack & 1);
                ShowOffCover(strip, !present);
                // A rack that appears gets its meter covers set, and its strips are not redrawn
                // here. One that goes is redrawn at once, and ViewOf then returns the empty view.
                if (present) {
                    SetMeterCover(strip, kMeterFull);
                } else {
                    RedrawStrip(rack, c);
                }
            }
            return;
        }
        case 3: {
            // Levels for a rack off view are dropped, not stored.
            if (data.size() < 4 || !IsRackShown(rack)) return;
            for (int c = 0; c < kChannels; ++c)
                SetMeterCover(c + 4 * (rack & 1), MeterHeight(data[static_cast<std::size_t>(c)]));
            return;
        }
        case 4: {
            if (data.size() < 16) return;
            if (m_bAutoSelect) {
                EndDrag();
                // This draws the records as they were before the report; the loop below then
                // redraws this rack's strips with the new ones.
                if (!IsRackShown(rack)) ShowRackPair(rack);
                // Needed when the rack's pair is already on view and ShowRackPair, which also sets
                // the selection, was skipped.
                m_nSelectedRack = rack;
            }
            const auto states = PreampChannelState::DecodeSwitchStates(data);
            for (int c = 0; c < kChannels; ++c) {
                // Stored even when the rack is off view, so that ShowRackPair later draws current
                // values.
                Channel(rack, c) = states[static_cast<std::size_t>(c)];
                if (IsRackShown(rack)) {
                    EndDrag();
                    RedrawStrip(rack, c);
                }
            }
            return;
        }
        default: return;
    }
}

// Takes one channel's record, 14 bytes with the rack and channel in front, in the layout SendState
// writes. It sends nothing back, so applying an event does not echo it.
void CQ290Wnd::SetChannelState(std::span<const std::uint8_t> data) {
    if (data.size() < 2 + PreampChannelState::kBytes) return;
    const int rack = data[0];
    const int channel = data[1];
    if (rack >= kRacks || channel >= kChannels) return;
    if (m_bAutoSelect) {
        EndDrag();
        if (!IsRackShown(rack)) ShowRackPair(rack);
        m_nSelectedRack = rack;
    }
    std::copy_n(data.begin() + 2, PreampChannelState::kBytes, Channel(rack, channel).bytes.begin());
    if (IsRackShown(rack)) {
        EndDrag();
        RedrawStrip(rack, channel);
    }
}

void CQ290Wnd::BeginDrag(int strip, int x, int y) {
    if (strip < 0 || strip >= kStrips) return;
    // Stored one higher than the strip, because 0 means no drag.
    m_nDragStrip = strip + 1;
    m_nLastX = x;
    m_nLastY = y;
}

void CQ290Wnd::EndDrag() {
    m_nDragStrip = 0;
    m_nLastX = -1;
    m_nLastY = -1;
}

void CQ290Wnd::DragTo(int x, int y, bool keysOnlyLeft) {
    if (m_nDragStrip == 0 || !keysOnlyLeft || (m_nLastX == -1 && m_nLastY == -1)) return;
    const int strip = m_nDragStrip - 1;
    const int rack = RackOfStrip(strip);
    if (!IsPresent(rack)) return;
    const int channel = strip & 3;
    PreampChannelState& state = Channel(rack, channel);
    const bool mic = state.IsMic();
    const auto s = static_cast<std::size_t>(strip);
    // Moving up lowers y and raises the gain. A mic knob at distance 24 moved from y 100 to 85
    // reaches 39, which is step 3 or 35 dB. The clamp discards movement past either end, so
    // turning back takes effect at once.
    const int distance = std::clamp(m_nLastY + m_Distance[s] - y, 0, mic ? 132 : 60);
    const int step = StepOfDistance(mic, distance);
    ShowDragGain(strip, mic ? MicFrame(step) : LineFrame(step), fmt::sprintf("%.2d", mic ? 20 + 5 * step : 5 * step));
    // Saved before the step check below, so that moves too small to change the step add up over
    // several calls.
    m_Distance[s] = distance;
    m_nLastX = x;
    m_nLastY = y;
    // Events go out only when the step changes, not for every mouse move.
    if (step == m_ShownStep[s]) return;
    m_ShownStep[s] = step;
    // The record must hold the new step first, because SendParameter builds its byte from the
    // record.
    state.bytes[mic ? PreampChannelState::MicGain : PreampChannelState::LineGain] = static_cast<std::uint8_t>(step);
    SendParameter(rack, mic ? PreampChannelState::kMicParameter : PreampChannelState::kLineParameter, channel);
    SendState(rack, channel);
}

void CQ290Wnd::ClickSwitch(int strip, Switch which) {
    if (strip < 0 || strip >= kStrips) return;
    const int rack = RackOfStrip(strip);
    if (!IsPresent(rack)) return;
    const int channel = strip & 3;
    PreampChannelState& state = Channel(rack, channel);
    using F = PreampChannelState;
    auto toggle = [&](F::Field field) { state.bytes[field] = state.bytes[field] != 0 ? 0 : 1; };
    std::optional<F::Change> change;
    const bool mic = state.IsMic();
    switch (which) {
        case MicLine:
            toggle(F::Input);
            change = F::Change::InputToggled;
            break;
        case Phantom:
            // On line input the mic-only switches leave both the record and change untouched, so
            // no parameter is sent for them.
            if (mic) toggle(F::Phantom), change = F::Change::Phantom;
            break;
        case Pad:
            if (mic) toggle(F::Pad), change = F::Change::Pad;
            break;
        case LoZ:
            if (mic) toggle(F::LoZ), change = F::Change::LoZ;
            break;
        case Phase:
            toggle(mic ? F::MicPhase : F::LinePhase);
            change = F::Change::Phase;
            break;
        case Insert:
            toggle(mic ? F::MicInsert : F::LineInsert);
            change = F::Change::Insert;
            break;
    }
    if (change) {
        RedrawStrip(rack, channel);
        // state refers to the stored record, so after an input toggle the choice of parameters
        // follows the new input.
        for (const std::uint8_t parameter : state.ParametersAfter(*change)) SendParameter(rack, parameter, channel);
    }
    // The record goes out even when the click changed nothing.
    SendState(rack, channel);
}

void CQ290Wnd::ApplyAssignments(const std::array<std::uint8_t, kRacks>& assignments) {
    CLocalMachineRegistryObject machine;
    for (int rack = 0; rack < kRacks; ++rack) {
        const auto r = static_cast<std::size_t>(rack);
        m_Assign[r] = assignments[r];
        // An unassigned value is written as 0, while m_Assign and the event below keep the byte as
        // given.
        machine.WriteDword(SuiteRegistryKey, AssignValueName(rack), IsAssigned(m_Assign[r]) ? m_Assign[r] : 0);
        SetRackLabel(rack, AssignmentLabel(m_Assign[r]));
    }
    // Runs after all assignments are in place, since the lit images and channel numbers depend on
    // them.
    for (int rack = 0; rack < kRacks; ++rack)
        if (IsRackShown(rack) && IsPresent(rack))
            for (int c = 0; c < kChannels; ++c) RedrawStrip(rack, c);
    SendEvent(kAssignEvent, m_Assign);
}

void CQ290Wnd::ToggleProToolsPre() {
    m_bProToolsPre = !m_bProToolsPre;
    // The event carries the new state itself, not a request to flip.
    const std::int32_t value = m_bProToolsPre ? 1 : 0;
    m_ConsoleSocket.Send(EventMessage::withValue(kProToolsPreEvent, value).encode().span());
}

bool CQ290Wnd::SendEvent(std::int32_t code, std::span<const std::uint8_t> bytes) const {
    return m_ConsoleSocket.Send(EventMessage::withBytes(code, bytes).encode().span());
}

// The last byte is packed from the stored record, so any edit must reach the record before this
// call.
void CQ290Wnd::SendParameter(int rack, std::uint8_t parameter, int channel) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(rack), parameter, static_cast<std::uint8_t>(channel),
                                   Channel(rack, channel).ParameterByte(parameter)};
    SendEvent(kParameterEvent, bytes);
}

void CQ290Wnd::SendState(int rack, int channel) {
    std::array<std::uint8_t, 2 + PreampChannelState::kBytes> bytes{};
    bytes[0] = static_cast<std::uint8_t>(rack);
    bytes[1] = static_cast<std::uint8_t>(channel);
    const auto& state = Channel(rack, channel).bytes;
    std::copy(state.begin(), state.end(), bytes.begin() + 2);
    SendEvent(kStateEvent, bytes);
}

}  // namespace korvane
