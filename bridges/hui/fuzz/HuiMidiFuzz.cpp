// A HUI surface fed whatever a DAW and the console might send, in any order: datagrams through
// the network MIDI splitter into the decoders (and raw bytes straight into the system exclusive
// decoder), console events into the state machine. Holds the surface to what the console and
// the DAW can take: every bridge packet it sends decodes as one from a bridge with its own port,
// every HUI message it writes has a status byte and data bytes of at most 127, and the images
// keep their values in range.

#include <cstddef>
#include <cstdint>

#include "bridges/core/NetMidiDatagram.h"
#include "bridges/hui/HuiReporter.h"
#include "bridges/hui/HuiSequence.h"
#include "bridges/hui/HuiSurface.h"
#include "bridges/hui/HuiWriter.h"
#include "common/wire/BridgePacket.h"
#include "testkit/fixtures/FuzzCheck.h"

using namespace korvane;

namespace {

void CheckImage(const CHuiStateSnapshot& image) {
    for (int i = 0; i < CHuiStateSnapshot::kStrips; ++i) {
        FUZZ_CHECK(image.MeterLeft[i] <= 10 && image.MeterRight[i] <= 10, "meter of strip %d above 10", i);
        FUZZ_CHECK(image.VselLamp[i] <= 15 || image.VselLamp[i] == 255, "V-pot ring %d of strip %d", image.VselLamp[i], i);
        FUZZ_CHECK(image.StripNames[i].size() <= 4, "strip name %d of %zu characters", i, image.StripNames[i].size());
    }
    FUZZ_CHECK(image.SelectedInsert >= 0 && image.SelectedInsert < 8, "selected insert %d", image.SelectedInsert);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InputReader input(data, size);
    const int port = input.byte() % 6;
    CHuiSurface surface(port, input.byte() % 3, input.byte() & 1);
    CHuiWriter writer(surface);
    CHuiReporter reporter(surface);
    CHuiSequence sequence;
    const CHuiReporter::Sink sink = [&](CHuiReporter::Destination, std::span<const std::uint8_t> packet) {
        const auto decoded = BridgePacket::decodeFromBridge(packet);
        FUZZ_CHECK(decoded.ok(), "a packet of %zu bytes, code %d, that no desk program reads", packet.size(),
                   packet.size() > 1 ? packet[1] : -1);
        FUZZ_CHECK(packet[0] == port, "packet of port %d from port %d", packet[0], port);
    };
    while (!input.empty()) {
        const std::uint8_t op = input.byte();
        if (op % 3 == 0) {
            const auto split = NetMidiDatagram::Parse(input.piece());
            for (const auto& message : split.messages) surface.DecodeDawMessage(message.span());
        } else if (op % 3 == 1) {
            surface.DecodeDawMessage(input.take(op % 24));
        } else {
            const std::uint8_t code = input.byte();
            const std::uint8_t value = input.byte();
            surface.ApplyConsoleEvent(code, value, input.byte());
        }
        sequence.Clear();
        writer.Pass(sequence);
        for (const auto& step : sequence.Steps()) {
            if (step.pauseMs) continue;
            FUZZ_CHECK(step.bytes[0] >= 0x80, "status byte %02X", step.bytes[0]);
            FUZZ_CHECK(step.bytes[1] <= 0x7F && step.bytes[2] <= 0x7F, "data bytes %02X %02X to the DAW", step.bytes[1],
                       step.bytes[2]);
        }
        reporter.Pass();
        reporter.SendReports(sink);
        CheckImage(surface.DawImage);
        CheckImage(surface.ReportedImage);
        FUZZ_CHECK(surface.MemoryLocation >= 1 && surface.MemoryLocation <= 999, "memory location %d", surface.MemoryLocation);
        FUZZ_CHECK(surface.JogDelta >= -15 && surface.JogDelta <= 15, "jog delta %d", surface.JogDelta);
    }
    return 0;
}
