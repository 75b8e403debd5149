// NuendoLink's differences from LogicLink, one row each: the same input to both variants' ports
// and what each makes of it.

#include "bridges/mcu/McuVariant.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bridges/mcu/McuPort.h"
#include "bridges/mcu/McuReceiveRule.h"
#include "bridges/mcu/McuReporter.h"
#include "bridges/mcu/McuSurface.h"
#include "bridges/mcu/McuWriter.h"
#include "common/base/FastSingleLock.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One variant's surface with its writer and reporter; Run gives a row's observation as text.
struct Port {
    Port(const CMcuVariant& variant, int consoleType) : surface(variant, 0, consoleType), writer(surface), reporter(surface) {
        CMcuSequence first;
        writer.Pass(first);  // the stop key every port starts with
    }
    void Event(std::uint8_t code, std::uint8_t value) { surface.ApplyConsoleEvent(code, value, 0xFF); }
    void Daw(Bytes message) { surface.DecodeDawMessage(message); }
    // Runs one writer pass into a new sequence, so the text holds only what has come up since the
    // previous pass. Waits appear between the messages, as in "90 29 7F, 300 ms, 90 29 00".
    std::string Written() {
        CMcuSequence sequence;
        writer.Pass(sequence);
        return sequence.Describe();
    }
    // Lists the codes sent to the engine, each followed by a space; packets for the screen are
    // left out. The call uses up the pending reports, so a second one shows only newer changes.
    std::string ReportCodes() {
        reporter.Pass();
        std::string codes;
        reporter.SendReports([&](CMcuReporter::Destination to, std::span<const std::uint8_t> packet) {
            if (to == CMcuReporter::Destination::Engine) codes += std::to_string(packet[1]) + " ";
        });
        return codes;
    }
    // The writer and the reporter are both built from the surface, so it has to be declared, and
    // thereby constructed, before them.
    CMcuSurface surface;
    CMcuWriter writer;
    CMcuReporter reporter;
};

// One difference: the action to run on a port, and the text it must return for each variant.
// Turning every observation into text lets sequences, codes and flags share one comparison.
struct Row {
    const char* difference;
    int consoleType;
    std::function<std::string(Port&)> observe;
    std::string logic;
    std::string nuendo;
};

// The casts give the iterators a signed offset. The caller must keep from + count within the
// array, as nothing here checks it.
std::string Chars(const CMcuStateSnapshot& image, std::size_t from, std::size_t count) {
    return std::string(image.TimecodeChars.begin() + static_cast<std::ptrdiff_t>(from),
                       image.TimecodeChars.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(McuVariant, NuendoLinksDifferencesRowByRow) {
    // Switches the section on and discards what the writer and the reporter make of that, so a row
    // sees only the effect of its own events.
    const auto active = [](Port& p) { p.Event(184, 1); p.Written(); p.ReportCodes(); };
    // The expected texts stand in the order Logic, Nuendo. For rewind, Logic sends press and
    // release together on value 1 and nothing on value 0, while Nuendo sends the press on 1 and
    // the release on 0, so its key stays held in between.
    const Row rows[] = {
        {"start keys", 0, [](Port& p) { return CMcuPort::StartSequence(p.surface.Variant).Messages()[4].hex(); },
         "90 2A 7F", "90 2D 7F"},
        {"query serial", 0, [](Port& p) { return CMcuWriter::HostQuery(p.surface.Variant, 1).hex(18).substr(18, 20); },
         "00 00 56 65 6C 6B 32", "56 65 6C 6B 20 23 32"},
        {"reply rule: LCD text answers", 0,
         [](Port& p) {
             // The text is "connected/number of messages". Both variants pass the LCD message on,
             // hence the 1 after the slash, but only Nuendo also takes it as a sign that the host
             // has answered.
             CMcuReceiveRule rule(p.surface.Variant);
             std::vector<ByteArray> messages;
             rule.Split(Bytes{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'A', 0xF7}, messages);
             return std::to_string(rule.HostConnected.load()) + "/" + std::to_string(messages.size());
         },
         "0/1", "1/1"},
        {"send key", 0, [&](Port& p) { active(p); p.Event(10, 1); return p.Written(); }, "90 29 7F, 300 ms, 90 29 00",
         "90 2D 7F, 300 ms, 90 2D 00"},
        {"rewind pressed", 0, [&](Port& p) { active(p); p.Event(92, 1); return p.Written(); }, "90 5B 7F, 90 5B 00", "90 5B 7F"},
        {"rewind released", 0, [&](Port& p) { active(p); p.Event(92, 1); p.Written(); p.Event(92, 0); return p.Written(); },
         "", "90 5B 00"},
        {"code 156", 0, [&](Port& p) { active(p); p.Event(156, 1); return p.Written(); },
         "90 54 7F, 50 ms, 90 5B 7F, 50 ms, 90 5B 00, 50 ms, 90 54 00, 50 ms", "90 58 7F, 50 ms, 90 58 00"},
        {"shifted code 148 on type 1", 1, [&](Port& p) { active(p); p.Event(155, 1); p.Event(148, 1); return p.Written(); },
         "", "90 53 7F, 50 ms, 90 54 7F, 50 ms, 90 54 00, 50 ms, 90 53 00, 50 ms"},
        {"cursor up", 0, [&](Port& p) {
             active(p);
             {
                 // The image is changed under the main lock, and the inner braces release the lock
                 // before Event and Written run on the same surface.
                 CFastSingleLock main(p.surface.MainLock());
                 p.surface.ConsoleImage.ImageMode = CMcuStateSnapshot::kPan;
             }
             p.Event(4, 1);
             return p.Written();
         },
         "90 60 7F, 90 60 00", "90 62 7F, 90 62 00"},
        {"timecode on channel 1", 0,
         [](Port& p) { p.Daw({0x90, 0x71, 0x7F}); p.Daw({0xB0, 0x45, 0x33}); return Chars(p.surface.DawImage, 0, 14); },
         "   01:00:03:00", "   00:00:00:00"},
        {"timecode on channel 16", 0,
         [](Port& p) { p.Daw({0x90, 0x71, 0x7F}); p.Daw({0xBF, 0x45, 0x33}); return Chars(p.surface.DawImage, 0, 14); },
         "   01:00:00:00", "   00:03:00:00"},
        {"SMPTE lamp text", 0, [](Port& p) { p.Daw({0x90, 0x71, 0x7F}); return Chars(p.surface.DawImage, 0, 14); },
         "   01:00:00:00", "   00:00:00:00"},
        {"assignment text", 0,
         [](Port& p) { p.Daw({0xB0, 0x4B, 0x10}); p.Daw({0xB0, 0x4A, 0x4E}); return p.surface.DawImage.DisplayLines[2]; },
         "Pn.", "PN"},
        {"touch lamp", 0, [](Port& p) { p.Daw({0x90, 0x4E, 0x7F}); return std::to_string(p.surface.DawImage.StripLamps[0][1]); },
         "8", "0"},
        {"strip names", 0,
         [&](Port& p) {
             // Activation comes first, as names are reported only while the section is on. "Kick"
             // at offset 0 is strip 0's name, which would go out as code 76.
             active(p);
             p.Daw({0xF0, 0x00, 0x00, 0x66, 0x14, 0x12, 0x00, 'K', 'i', 'c', 'k', 0xF7});
             const std::string codes = p.ReportCodes();
             return std::string(codes.find("76 ") != std::string::npos ? "named" : "unnamed");
         },
         "named", "unnamed"},
        {"mode number of no image on type 1", 1,
         [&](Port& p) {
             p.Event(184, 1);
             std::vector<std::uint8_t> queue;
             // Takes away what event 184 has queued, so that the next take holds what
             // ReportAssignMode adds. Byte 2 of that is the mode number, and at() throws on a
             // shorter queue instead of reading past its end.
             p.surface.TakeReportQueue(queue);
             p.surface.ReportAssignMode();
             p.surface.TakeReportQueue(queue);
             return std::to_string(queue.at(2));
         },
         "0", "254"},
    };
    // Each row gets two new ports with the same console type, so no state carries over between
    // rows and the variant is the only thing that differs.
    for (const Row& row : rows) {
        Port logic(CMcuVariant::Logic(), row.consoleType);
        Port nuendo(CMcuVariant::Nuendo(), row.consoleType);
        EXPECT_EQ(row.observe(logic), row.logic) << row.difference << " (LogicLink)";
        EXPECT_EQ(row.observe(nuendo), row.nuendo) << row.difference << " (NuendoLink)";
    }
}

}  // namespace
}  // namespace korvane
