/*
 * Converts between the one-byte-a-field channel record and the packed parameter bytes, with
 * PreampChannelSettings doing the bit work. Outgoing bytes are built afresh from the record
 * through SettingsOf, and DecodeSwitchStates goes the other way for a rack's four channels.
 * ParametersAfter decides which of those bytes a change has to send.
 */
#include "deskscreen/pages/modules/PreampChannelState.h"

namespace korvane {

namespace {

bool On(std::uint8_t byte) { return byte != 0; }

std::uint8_t Flag(bool on) { return on ? 1 : 0; }

// The common/wire form of the record; the status value is what the screen sends.
PreampChannelSettings SettingsOf(const PreampChannelState& s) {
    using F = PreampChannelState;
    PreampChannelSettings w;
    // Input must be exactly 1 to mean mic, whereas any nonzero byte turns a switch on.
    w.mic = s.IsMic();
    w.micGain = static_cast<std::uint8_t>(s.MicStep());
    // The places in these switch arrays must match the indices DecodeSwitchStates reads, or
    // switches would trade meanings.
    w.micSwitches = {On(s.bytes[F::Pad]), On(s.bytes[F::MicPhase]), On(s.bytes[F::Phantom])};
    w.lineGain = static_cast<std::uint8_t>(s.LineStep());
    w.lineSwitches = {On(s.bytes[F::LinePhase]), On(s.bytes[F::LineInsert])};
    // StatusBit4 and StatusLow are filled by decoding but not copied here, so a reported value
    // does not return to the rack.
    w.statusSwitches = {On(s.bytes[F::LoZ]), false, On(s.bytes[F::MicInsert])};
    w.statusValue = 3;
    return w;
}

}  // namespace

std::uint8_t PreampChannelState::MicByte() const { return SettingsOf(*this).micByte(); }

std::uint8_t PreampChannelState::StatusByte() const { return SettingsOf(*this).statusByte(); }

std::uint8_t PreampChannelState::LineByte() const { return SettingsOf(*this).lineByte(); }

std::uint8_t PreampChannelState::ParameterByte(std::uint8_t parameter) const {
    switch (parameter) {
        case kMicParameter: return MicByte();
        case kStatusParameter: return StatusByte();
        case kLineParameter: return LineByte();
        default: return 0;
    }
}

std::array<PreampChannelState, 4> PreampChannelState::DecodeSwitchStates(std::span<const std::uint8_t> report) {
    std::array<PreampChannelState, 4> out{};
    // A short report gives four zeroed records, which read as line input at step 0, so a caller
    // that wants to keep its state must check the size first.
    if (report.size() < 16) return out;
    for (std::size_t c = 0; c < 4; ++c) {
        // Channel 2, for example, takes bytes 6, 8 and 14.
        const PreampChannelSettings w =
            PreampChannelSettings::fromBytes(report[3 * c], report[3 * c + 2], report[12 + c]);
        auto& b = out[c].bytes;
        b[Input] = Flag(w.mic);
        b[MicGain] = w.micGain;
        b[Phantom] = Flag(w.micSwitches[2]);
        b[MicPhase] = Flag(w.micSwitches[1]);
        b[Pad] = Flag(w.micSwitches[0]);
        b[MicInsert] = Flag(w.statusSwitches[2]);
        b[LoZ] = Flag(w.statusSwitches[0]);
        b[LineGain] = w.lineGain;
        b[LineInsert] = Flag(w.lineSwitches[1]);
        b[LinePhase] = Flag(w.lineSwitches[0]);
        b[StatusBit4] = Flag(w.statusSwitches[1]);
        b[StatusLow] = w.statusValue;
    }
    return out;
}

std::vector<std::uint8_t> PreampChannelState::ParametersAfter(Change change) const {
    switch (change) {
        // The state is already toggled, so a switch to mic sends the status byte and then the mic
        // byte.
        case Change::InputToggled: return {kStatusParameter, IsMic() ? kMicParameter : kLineParameter};
        case Change::Phantom:
        case Change::Pad: return IsMic() ? std::vector<std::uint8_t>{kMicParameter} : std::vector<std::uint8_t>{};
        case Change::Phase: return {IsMic() ? kMicParameter : kLineParameter};
        case Change::LoZ: return IsMic() ? std::vector<std::uint8_t>{kStatusParameter} : std::vector<std::uint8_t>{};
        // The mic insert travels in the status byte, but the line insert shares the line byte with
        // gain and phase.
        case Change::Insert: return {IsMic() ? kStatusParameter : kLineParameter};
        case Change::MicGain: return {kMicParameter};
        case Change::LineGain: return {kLineParameter};
    }
    return {};
}

}  // namespace korvane
