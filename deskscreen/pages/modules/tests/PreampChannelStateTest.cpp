// The preamplifier channel record and its parameter bytes: encoding, the kind-4 report's
// decoding and the parameters each operator change sends.

#include <gtest/gtest.h>

#include <vector>

#include "deskscreen/pages/modules/PreampChannelState.h"

namespace {

using namespace korvane;
using F = PreampChannelState;

// Pins down how a preamplifier channel's settings turn into wire bytes and back. Expected records
// come from a helper that sets named fields on a default record, so a field left out is expected
// at its default. The checks encode records into mic, status and line bytes, decode a report
// covering four channels, and list which parameters a change sends and in what order. The tests
// share no state.
PreampChannelState State(std::initializer_list<std::pair<F::Field, std::uint8_t>> fields) {
    PreampChannelState s;
    for (const auto& [field, value] : fields) s.bytes[field] = value;
    return s;
}

// A gain step travels as step + 3 in the low four bits, with the switches above it: step 10 gives
// 13 (0x0D), and 48V, phase and pad add 0x70, making 0x7D. In the status byte the mic input is
// 0x20, so 0x03 becomes 0x23.
TEST(PreampChannelStateTest, EncodesTheThreeParameterBytes) {
    const struct {
        const char* name;
        PreampChannelState state;
        // The order is mic, status, line, matching parameters 17, 19 and 65.
        std::uint8_t mic, status, line;
    } cases[] = {
        {"mic at step 0, all off", State({{F::Input, 1}}), 0x03, 0x23, 0x03},
        {"line at step 4 with INS and phase", State({{F::LineGain, 4}, {F::LineInsert, 1}, {F::LinePhase, 1}}), 0x03,
         0x03, 0x67},
        {"mic switches", State({{F::Input, 1}, {F::MicGain, 10}, {F::Phantom, 1}, {F::MicPhase, 1}, {F::Pad, 1}}),
         0x7D, 0x23, 0x03},
        {"Lo Z and INS on the status byte", State({{F::Input, 1}, {F::LoZ, 1}, {F::MicInsert, 1}}), 0x03, 0x6B, 0x03},
        // Bit 4 and the low bits a unit reported are kept but never sent.
        {"reported status bits are not sent", State({{F::StatusBit4, 1}, {F::StatusLow, 7}}), 0x03, 0x03, 0x03},
        {"a step out of range is sent as 0", State({{F::Input, 1}, {F::MicGain, 12}, {F::LineGain, 9}}), 0x03, 0x23,
         0x03},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.state.MicByte(), c.mic) << c.name;
        EXPECT_EQ(c.state.StatusByte(), c.status) << c.name;
        EXPECT_EQ(c.state.LineByte(), c.line) << c.name;
        EXPECT_EQ(c.state.ParameterByte(17), c.mic) << c.name;
        EXPECT_EQ(c.state.ParameterByte(19), c.status) << c.name;
        EXPECT_EQ(c.state.ParameterByte(65), c.line) << c.name;
    }
}

// A report holds three bytes per channel, mic at 3c and line at 3c + 2, and then the status bytes
// at 12 + c. Channel 3 thus reads offsets 9, 11 and 15.
TEST(PreampChannelStateTest, DecodesAReportPerChannel) {
    // channel 0: mic byte 0x02 (below the offset), channel 1: 0x0F (step 12, out of range),
    // channel 2: 0x4D (step 10, 48V), channel 3: line byte 0x67; status bytes 0x7F, 0, 0x23, 0x03.
    const std::vector<std::uint8_t> report = {0x02, 0x7F, 0x03, 0x0F, 0x7F, 0x03, 0x4D, 0x7F, 0x09,
                                              0x03, 0x7F, 0x67, 0x7F, 0x00, 0x23, 0x03};
    const auto states = PreampChannelState::DecodeSwitchStates(report);
    EXPECT_EQ(states[0].bytes[F::MicGain], 0);
    EXPECT_EQ(states[0], State({{F::Input, 1}, {F::MicInsert, 1}, {F::LoZ, 1}, {F::StatusBit4, 1}, {F::StatusLow, 7}}))
        << "status 0x7F: mic input, INS, Lo Z, bit 4 and low bits 7";
    EXPECT_EQ(states[1].bytes[F::MicGain], 0) << "12 is out of range";
    // 0x4D is 0x40 for 48V plus 13, and 13 - 3 gives step 10.
    EXPECT_EQ(states[2], State({{F::Input, 1}, {F::MicGain, 10}, {F::Phantom, 1}, {F::StatusLow, 3}}));
    EXPECT_EQ(states[2].bytes[F::LineGain], 0) << "line byte 9: step 6 is out of range";
    EXPECT_EQ(states[3], State({{F::LineGain, 4}, {F::LineInsert, 1}, {F::LinePhase, 1}, {F::StatusLow, 3}}));
    // What a unit reports comes back out as the same bytes (bit 4 and the low bits aside).
    EXPECT_EQ(states[3].LineByte(), 0x67);
    EXPECT_EQ(states[2].MicByte(), 0x4D);
}

TEST(PreampChannelStateTest, AShortReportDecodesToNothing) {
    // One byte less than the report above, so only channel 3's status is cut off, yet channels 0
    // to 2 must stay at their defaults too.
    const std::vector<std::uint8_t> shortReport(15, 0x7F);
    for (const auto& s : PreampChannelState::DecodeSwitchStates(shortReport)) EXPECT_EQ(s, PreampChannelState{});
}

TEST(PreampChannelStateTest, ParametersSentPerChange) {
    using C = F::Change;
    // Each record is the state after the change. A toggle sends the status byte (19) first and
    // then the byte of the input now in use, 17 for mic or 65 for line.
    const PreampChannelState mic = State({{F::Input, 1}});
    const PreampChannelState line;
    const struct {
        const char* name;
        const PreampChannelState& state;
        C change;
        std::vector<std::uint8_t> sent;
    } cases[] = {
        {"now mic", mic, C::InputToggled, {19, 17}},   {"now line", line, C::InputToggled, {19, 65}},
        {"48V on mic", mic, C::Phantom, {17}},          {"-20 on mic", mic, C::Pad, {17}},
        {"phase on mic", mic, C::Phase, {17}},          {"Lo Z on mic", mic, C::LoZ, {19}},
        {"INS on mic", mic, C::Insert, {19}},           {"phase on line", line, C::Phase, {65}},
        {"INS on line", line, C::Insert, {65}},         {"48V on line", line, C::Phantom, {}},
        {"-20 on line", line, C::Pad, {}},              {"Lo Z on line", line, C::LoZ, {}},
        {"mic gain", mic, C::MicGain, {17}},            {"line gain", line, C::LineGain, {65}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.state.ParametersAfter(c.change), c.sent) << c.name;
}

}  // namespace
