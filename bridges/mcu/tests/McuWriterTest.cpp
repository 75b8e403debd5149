/*
 * Feeds console events into a CMcuSurface, runs writer passes by hand and compares what each pass
 * yields, written out as hex MIDI bytes and waits. An event only changes the surface's state; the
 * bytes come from the next pass, so events given before one pass are judged together. What the DAW
 * reports, through DecodeDawMessage or straight into DawImage, decides whether a later fader or
 * mute setting still has to go out. The first pass sends start keys of its own, so most tests run
 * one before their own events.
 */
#include "bridges/mcu/McuWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "bridges/mcu/McuFaderLaw.h"
#include "bridges/mcu/McuSurface.h"
#include "common/base/FastSingleLock.h"

namespace korvane {
namespace {

// A surface with its writer, driven as the apply and writer threads drive them.
struct Surface {
    // By default this is the Logic variant on port 0 with console type 0, so tests name only what
    // they vary.
    explicit Surface(const CMcuVariant& variant = CMcuVariant::Logic(), int consoleType = 0, int port = 0)
        : surface(variant, port, consoleType), writer(surface) {}

    // Most events need only a code and a value; a fader level is 16 bits wide and puts its high
    // byte in extra.
    void Event(std::uint8_t code, std::uint8_t value, std::uint8_t extra = 0xFF) {
        surface.ApplyConsoleEvent(code, value, extra);
    }
    CMcuSequence Pass() {
        CMcuSequence sequence;
        writer.Pass(sequence);
        return sequence;
    }
    // Section active, the first pass (pan key and stop) sent.
    void Activate() {
        Event(184, 1);
        {
            // The image is changed under the main lock, and the braces release it before the pass
            // runs.
            CFastSingleLock main(surface.MainLock());
            surface.ConsoleImage.ImageMode = CMcuStateSnapshot::kPan;
        }
        // The result is thrown away, so the first Describe of a test shows only that test's
        // events.
        Pass();
    }
    std::string Describe() { return Pass().Describe(); }

    // Must stay above the writer: members are constructed in declaration order, and the writer's
    // constructor is handed the surface.
    CMcuSurface surface;
    CMcuWriter writer;
};

TEST(McuWriter, TheFirstPassPressesPanThenStop) {
    Surface s;
    {
        CFastSingleLock main(s.surface.MainLock());
        s.surface.ConsoleImage.ModeChanged = 1;
        s.surface.ConsoleImage.ImageMode = CMcuStateSnapshot::kPan;
    }
    // A key is a note-on with 7F for the press and 00 for the release. Pan is held for 300 ms,
    // stop is released at once, and the empty second pass shows that both go out once.
    EXPECT_EQ(s.Describe(), "90 2A 7F, 300 ms, 90 2A 00, 90 5D 7F, 90 5D 00");
    EXPECT_EQ(s.Describe(), "");
}

// Each row runs on its own surface, with all its events given before a single pass. Rows that
// share a code across the two variants show where the mapping differs: code 10 becomes key 29 for
// Logic and 2D for Nuendo, and code 4 becomes 60 or 62.
TEST(McuWriter, ConsoleKeysBecomeMackieSequences) {
    struct Case {
        const char* name;
        bool nuendo;
        std::vector<std::array<std::uint8_t, 2>> events;  // (code, value), all before one pass
        const char* sequence;
    };
    // Relative controls carry their direction in the data byte: 01 is one click right and 41 one
    // click left. For the jog wheel the console's top bit gives the direction: 131 (hex 83) goes
    // right, 3 goes left, and 128 has nothing below the top bit and sends nothing. Codes 13, 15
    // and 17 send nothing themselves but change what a later key or V-pot means; 17 shifts
    // controller 10 to 14. Marker keys are pressed inside a held 54, with 50 ms between the steps.
    const Case cases[] = {
        {"mute acts on release", false, {{20, 1}}, ""},
        {"mute released", false, {{22, 1}, {22, 0}}, "90 12 7F, 10 ms, 90 12 00"},
        {"solo acts on press", false, {{36, 1}}, "90 08 7F, 10 ms, 90 08 00"},
        {"touch", false, {{176, 1}}, "90 69 7F"},
        {"select strip 3", false, {{31, 1}}, "90 1B 7F, 90 1B 00"},
        {"Logic send key", false, {{10, 1}}, "90 29 7F, 300 ms, 90 29 00"},
        {"Nuendo send key", true, {{10, 1}}, "90 2D 7F, 300 ms, 90 2D 00"},
        {"Logic plug-in key", false, {{18, 1}}, "90 2B 7F, 300 ms, 90 2B 00"},
        {"V-pot right", false, {{97, 3}}, "B0 10 01"},
        {"V-pot clicks before a pass collapse", false, {{97, 3}, {97, 3}, {97, 3}}, "B0 10 01"},
        {"V-pot left on strip 6", false, {{110, 2}}, "B0 15 41"},
        {"V-pot push", false, {{98, 1}}, "90 21 7F, 100 ms, 90 21 00"},
        {"upper half", false, {{17, 1}, {97, 3}}, "B0 14 01"},
        {"bank navigation then left", false, {{13, 1}, {16, 1}}, "90 30 7F, 90 30 00"},
        {"bank by bank then left", false, {{15, 1}, {13, 1}, {16, 1}}, "90 2E 7F, 90 2E 00"},
        {"Logic rewind on press", false, {{92, 1}, {92, 0}}, "90 5B 7F, 90 5B 00"},
        {"Nuendo rewind held", true, {{92, 1}}, "90 5B 7F"},
        {"Logic play", false, {{95, 1}}, "90 5E 7F, 90 5E 00"},
        {"Logic cursor up", false, {{4, 1}}, "90 60 7F, 90 60 00"},
        {"Nuendo cursor up is left", true, {{4, 1}}, "90 62 7F, 90 62 00"},
        {"Nuendo cursor left", true, {{6, 1}}, "90 28 7F, 90 28 00"},
        {"flip", false, {{8, 1}}, "90 32 7F, 90 32 00"},
        {"next marker", false, {{158, 1}}, "90 54 7F, 50 ms, 90 5C 7F, 50 ms, 90 5C 00, 50 ms, 90 54 00, 50 ms"},
        {"marker alternative", false, {{157, 1}, {158, 1}},
         "90 54 7F, 50 ms, 90 25 7F, 50 ms, 90 25 00, 50 ms, 90 54 00, 50 ms"},
        {"Nuendo 157 is a key", true, {{157, 1}}, "90 59 7F, 50 ms, 90 59 00"},
        {"Logic scrub", false, {{159, 1}}, "90 65 7F, 50 ms, 90 65 00"},
        {"Logic cycle held", false, {{161, 1}}, "90 56 7F"},
        {"Nuendo cycle key", true, {{161, 1}}, "90 56 7F, 50 ms, 90 56 00"},
        {"SMPTE/beats", false, {{114, 1}}, "90 35 7F, 100 ms, 90 35 00"},
        {"jog right", false, {{162, 131}}, "B0 3C 01"},
        {"jog left", false, {{162, 3}}, "B0 3C 41"},
        {"jog at rest", false, {{162, 128}}, ""},
    };
    for (const Case& c : cases) {
        Surface s(c.nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic());
        // A new surface for each row keeps latched choices, such as the upper half set by code 17,
        // out of the next one.
        s.Activate();
        for (const auto& [code, value] : c.events) s.Event(code, value);
        EXPECT_EQ(s.Describe(), c.sequence) << c.name;
    }
}

// Press and release are given to separate passes here, so the key stays down in the DAW for as
// long as the console holds it.
TEST(McuWriter, NuendoRewindGoesUpOnTheConsoleRelease) {
    Surface s(CMcuVariant::Nuendo());
    s.Activate();
    s.Event(92, 1);
    EXPECT_EQ(s.Describe(), "90 5B 7F");
    s.Event(92, 0);
    EXPECT_EQ(s.Describe(), "90 5B 00");
}

// An untouched fader gets a touch press and release around its bend. Once event 177 reports a real
// touch, the press goes out with the next move and no release follows, so the third move is a bare
// bend. The bend is 14 bits, low seven first: 19 61 is 97 * 128 + 25 = 12441.
TEST(McuWriter, FaderLevelsGoOutAsPitchBendInsideATouch) {
    Surface s;
    s.Activate();
    const auto zero = static_cast<std::int16_t>(0);
    s.Event(70, static_cast<std::uint8_t>(zero & 0xFF), static_cast<std::uint8_t>(zero >> 8));
    EXPECT_EQ(s.Describe(), "90 6A 7F, E2 19 61, 90 6A 00");
    // A touched fader stays touched around the move.
    s.Event(177, 1);
    const std::int16_t up = 12 * 80;
    s.Event(70, static_cast<std::uint8_t>(up & 0xFF), static_cast<std::uint8_t>(up >> 8));
    EXPECT_EQ(s.Describe(), "90 6A 7F, E2 7B 7F");
    const std::int16_t down = -80 * 80;
    // The level -6400 is E700 in 16 bits, so the low byte is 00 and extra is E7; going through
    // uint16 makes the shift work on those bits without a sign.
    s.Event(70, static_cast<std::uint8_t>(down & 0xFF), static_cast<std::uint8_t>(static_cast<std::uint16_t>(down) >> 8));
    EXPECT_EQ(s.Describe(), "E2 00 00");
}

// The console's fader level on strip 2 (code 70); the pitch bend it becomes (E2 lsb msb).
void MoveStrip2(Surface& s, std::int16_t level) {
    s.Event(70, static_cast<std::uint8_t>(level & 0xFF), static_cast<std::uint8_t>(static_cast<std::uint16_t>(level) >> 8));
}
// The expected bend comes from the conversion itself, so the tests using it check when a bend is
// sent; the exact bytes are pinned in the test above.
std::array<std::uint8_t, 3> Strip2Bend(std::int16_t level) {
    const McuFaderPosition p = ConsoleLevelToPitchBend(level);
    return {0xE2, p.lsb, p.msb};
}
// Formatting through a CMcuSequence gives the expected text the same layout as the writer's own
// output.
std::string Described(std::span<const std::uint8_t> bytes) {
    CMcuSequence one;
    one.Message(ByteArray(bytes));
    return one.Describe();
}

TEST(McuWriter, AConsoleMoveGoesOutWheneverTheDawsFaderIsElsewhere) {
    // The console's level, and where the DAW moves the fader in between.
    struct Case {
        const char* name;
        std::int16_t level;
        std::array<std::uint8_t, 3> dawMove;
    };
    // Each DAW position differs from the bend of its level, or the repeated move would rightly
    // send nothing. At the top, the console's 16379 stands against the DAW's 0.
    const Case cases[] = {
        {"the bottom", -80 * 80, {0xE2, 0x40, 0x40}},
        {"0 dB", 0, {0xE2, 0x00, 0x30}},
        {"the top", 12 * 80, {0xE2, 0x00, 0x00}},
    };
    for (const bool nuendo : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nuendo ? "NuendoLink, " : "LogicLink, ") + c.name);
            Surface s(nuendo ? CMcuVariant::Nuendo() : CMcuVariant::Logic());
            s.Activate();
            // With the fader held, the touch press appears only in the first expectation and later
            // ones are bare bends.
            s.Event(177, 1);  // touched throughout
            // Where the DAW's fader stands when its surface comes on.
            s.surface.DecodeDawMessage(std::array<std::uint8_t, 3>{0xE2, 0x10, 0x20});
            const auto bend = Strip2Bend(c.level);
            MoveStrip2(s, c.level);
            EXPECT_EQ(s.Describe(), "90 6A 7F, " + Described(bend));
            // The DAW moves the fader; a pass for something else leaves the DAW's move alone.
            s.surface.DecodeDawMessage(c.dawMove);
            // An unrelated solo key forces a pass while the two faders disagree; the disagreement
            // alone must not send a bend, only a new console event may.
            s.Event(36, 1);
            EXPECT_EQ(s.Describe(), "90 08 7F, 10 ms, 90 08 00");
            // The console's fader back where it was: the DAW hears it again.
            MoveStrip2(s, c.level);
            EXPECT_EQ(s.Describe(), Described(bend));
            // The DAW says the position back, as a servo loop does: nothing more goes.
            s.surface.DecodeDawMessage(bend);
            MoveStrip2(s, c.level);
            EXPECT_EQ(s.Describe(), "");
        }
    }
}

// A console move still waiting survives a DAW move that arrives before the pass. If the DAW
// reaches the wanted position by itself first, the waiting move has become needless and is
// dropped.
TEST(McuWriter, ADawMoveNeverRevertsAConsoleMoveNotSentYet) {
    Surface s;
    s.Activate();
    s.Event(177, 1);
    MoveStrip2(s, 0);  // not sent yet when the DAW's move comes
    s.surface.DecodeDawMessage(std::array<std::uint8_t, 3>{0xE2, 0x40, 0x40});
    EXPECT_EQ(s.Describe(), "90 6A 7F, " + Described(Strip2Bend(0)));
    // The DAW moves to the very level the console wants next: nothing to send.
    MoveStrip2(s, -800);
    s.surface.DecodeDawMessage(Strip2Bend(-800));
    EXPECT_EQ(s.Describe(), "");
    // Another strip's move, and a pitch bend that is no MIDI, leave strip 2 where the DAW is.
    s.surface.DecodeDawMessage(std::array<std::uint8_t, 3>{0xE3, 0x10, 0x10});
    // The data byte 80 has its top bit set, which MIDI data bytes cannot have, so the message must
    // not count as a move.
    s.surface.DecodeDawMessage(std::array<std::uint8_t, 3>{0xE2, 0x80, 0x10});
    MoveStrip2(s, 0);
    EXPECT_EQ(s.Describe(), Described(Strip2Bend(0)));
}

// The DAW's mute key toggles, so sending it when the lamp already matches would undo the wanted
// state. With the lamp lit, a request for mute on sends no key and only counts a refresh request,
// while mute off sends key 11.
TEST(McuWriter, SetMuteSendsOneKeyOnlyWhenTheDawDisagrees) {
    Surface s;
    s.Activate();
    {
        CFastSingleLock daw(s.surface.DawLock());
        s.surface.DawImage.StripLamps[1][CMcuStateSnapshot::kMuteLamp] = 127;
    }
    s.Event(168, 1);
    EXPECT_EQ(s.Describe(), "");
    EXPECT_EQ(s.surface.RefreshRequests[CMcuSurface::kRefreshMutes], 1);
    s.Event(168, 0);
    EXPECT_EQ(s.Describe(), "90 11 7F, 10 ms, 90 11 00");
}

// Event 184 is never given, so the section stays inactive. The last expectation also shows that
// the ignored keys are not saved up: only stop comes out.
TEST(McuWriter, KeysOutsideTheActiveSectionDoNothingButTransport) {
    Surface s;
    s.Pass();
    s.Event(22, 1);
    s.Event(22, 0);
    s.Event(97, 3);
    s.Event(10, 1);
    EXPECT_EQ(s.Describe(), "");
    s.Event(94, 1);
    EXPECT_EQ(s.Describe(), "90 5D 7F, 90 5D 00");
}

TEST(McuWriter, TheHostQueryCarriesTheVariantsSerial) {
    const ByteArray logic = CMcuWriter::HostQuery(CMcuVariant::Logic(), 0);
    ASSERT_EQ(logic.size(), 18u);
    // Thirteen bytes at two digits and a space each, less the final space, make 38 characters. The
    // four bytes between these and the closing F7 are not compared with fixed values.
    EXPECT_EQ(logic.hex().substr(0, 38), "F0 00 00 66 14 01 00 00 56 65 6C 6B 31");
    EXPECT_EQ(logic[17], 0xF7);
    const ByteArray nuendo = CMcuWriter::HostQuery(CMcuVariant::Nuendo(), 2);
    ASSERT_EQ(nuendo.size(), 18u);
    EXPECT_EQ(nuendo.hex().substr(0, 38), "F0 00 00 66 15 01 56 65 6C 6B 20 23 33");
    // Everything between F0 and F7 in a system exclusive message must stay below 80, or a receiver
    // would take it for a status byte.
    for (std::size_t i = 1; i < 17; ++i) EXPECT_LT(nuendo[i], 0x80) << i;

    Surface s;
    s.Pass();
    {
        CFastSingleLock main(s.surface.MainLock());
        // State 1 asks for the query; the pass that sends it moves the state to 2.
        s.surface.ConsoleImage.HostQueryState = 1;
    }
    const auto messages = s.Pass().Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], logic);
    EXPECT_EQ(s.surface.ConsoleImage.HostQueryState, 2);
}

// The same lamp bits choose different keys by variant: bits 1 give 4A for Logic and 4B for Nuendo,
// and no bits give 4D and 4A.
TEST(McuWriter, AutomationKeyFollowsTheReportedLamps) {
    struct Case {
        bool nuendo;
        int bits;
        std::uint8_t key;
    };
    const Case cases[] = {{false, 1, 0x4A}, {false, 4, 0x4E}, {false, 8, 0x4B}, {false, 2, 0x4A}, {false, 0, 0x4D},
                          {true, 3, 0x4A},  {true, 1, 0x4B},  {true, 2, 0x4B},  {true, 0, 0x4A}};
    for (const Case& c : cases) EXPECT_EQ(CMcuWriter::AutoModeKeyFor(c.nuendo, c.bits), c.key) << c.bits;

    Surface s(CMcuVariant::Logic(), 1);
    s.Pass();
    s.Event(60, 1);
    // The sequence leaves the key open: it holds a 250 ms wait and an automation-key step instead
    // of a note number.
    EXPECT_EQ(s.Describe(), "250 ms, automation key");
}

}  // namespace
}  // namespace korvane
