// A Mackie Control surface (LogicLink's or NuendoLink's) fed whatever a DAW and the console might
// send, in any order: datagrams through the receive rule into the decoders (and raw bytes
// straight into the LCD decoder), console events into the state machine. Holds the surface to
// what the console and the DAW can take: the rule reads nothing beyond a datagram and queues
// only whole messages, every bridge packet decodes as one from a bridge with its own port, every
// message to the DAW has a status byte first and 7-bit data after it, and the images keep their
// values in range.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bridges/mcu/McuReceiveRule.h"
#include "bridges/mcu/McuReporter.h"
#include "bridges/mcu/McuSequence.h"
#include "bridges/mcu/McuSurface.h"
#include "bridges/mcu/McuWriter.h"
#include "common/wire/BridgePacket.h"
#include "testkit/fixtures/FuzzCheck.h"

using namespace korvane;

namespace {

void CheckImage(const CMcuStateSnapshot& image) {
    for (int i = 0; i < CMcuStateSnapshot::kStrips; ++i) {
        FUZZ_CHECK(image.MeterLevel[i] <= 14, "meter of strip %d at %d", i, image.MeterLevel[i]);
        FUZZ_CHECK(image.VpotRing[i] <= 15 || image.VpotRing[i] == 255, "V-pot ring %d of strip %d", image.VpotRing[i], i);
        FUZZ_CHECK(image.FaderLsb[i] <= 127 && image.FaderMsb[i] <= 127, "fader of strip %d", i);
    }
    for (const auto& line : image.DisplayLines)
        FUZZ_CHECK(line.size() <= 60, "display line of %zu characters", line.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const int port = input.byte() % 6;
    const CMcuVariant& variant = (input.byte() & 1) ? CMcuVariant::Nuendo() : CMcuVariant::Logic();
    CMcuSurface surface(variant, port, input.byte() % 3);
    CMcuWriter writer(surface);
    CMcuReporter reporter(surface);
    CMcuReceiveRule rule(variant);
    const CMcuReporter::Sink sink = [&](CMcuReporter::Destination, std::span<const std::uint8_t> packet) {
        const auto decoded = BridgePacket::decodeFromBridge(packet);
        FUZZ_CHECK(decoded.ok(), "a packet of %zu bytes, code %d, that no desk program reads", packet.size(),
                   packet.size() > 1 ? packet[1] : -1);
        FUZZ_CHECK(packet[0] == port, "packet of port %d from port %d", packet[0], port);
    };
    std::vector<ByteArray> messages;
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        if (op % 3 == 0) {
            const auto datagram = input.piece();
            messages.clear();
            rule.Split(datagram, messages);
            std::size_t total = 0;
            for (const auto& message : messages) {
                FUZZ_CHECK(!message.empty() && message.size() <= CMcuReceiveRule::kMaxSysEx, "message of %zu bytes",
                           message.size());
                // The two-byte messages: channel pressure and an empty system exclusive (F0 F7).
                FUZZ_CHECK(message.size() != 2 || message[0] == 0xD0 || (message[0] == 0xF0 && message[1] == 0xF7),
                           "two-byte message %02X %02X", message[0], message[1]);
                total += message.size();
                surface.DecodeDawMessage(message.span());
            }
            FUZZ_CHECK(total <= datagram.size(), "%zu bytes queued of a datagram of %zu", total, datagram.size());
        } else if (op % 3 == 1) {
            surface.DecodeDawMessage(input.take(op % 240));
        } else {
            const std::uint8_t code = input.byte();
            const std::uint8_t value = input.byte();
            surface.ApplyConsoleEvent(code, value, input.byte());
        }
        CMcuSequence sequence;
        writer.Pass(sequence);
        for (const auto& step : sequence.Steps()) {
            if (step.kind != CMcuSequence::Kind::Message) continue;
            FUZZ_CHECK(step.bytes[0] >= 0x80, "status byte %02X", step.bytes[0]);
            // A SysEx ends with its F7; a channel message is data to its end.
            const std::size_t end = step.bytes[0] == 0xF0 ? step.bytes.size() - 1 : step.bytes.size();
            for (std::size_t i = 1; i < end; ++i)
                FUZZ_CHECK(step.bytes[i] <= 0x7F, "data byte %02X to the DAW", step.bytes[i]);
        }
        reporter.Pass();
        reporter.SendReports(sink);
        CheckImage(surface.DawImage);
        CheckImage(surface.ReportedImage);
    }
    return 0;
}
