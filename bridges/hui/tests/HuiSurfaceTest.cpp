/*
 * Puts console events into a CHuiSurface and checks the state it keeps, the entries it queues for
 * the console and the threads it asks to wake. ConsoleImage holds what the console wants and
 * DawImage what the DAW shows; a wish that differs from SentImage is still to be sent. Entries
 * stay queued until popped and requests stay raised until cleared, so tests empty them before the
 * event they study. The long table near the end adds a CHuiWriter, to follow an event as far as
 * the MIDI it causes.
 */
#include "bridges/hui/HuiSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "bridges/hui/HuiFaderLaw.h"
#include "bridges/hui/HuiWriter.h"

namespace korvane {
namespace {

using Entry = std::vector<std::uint8_t>;  // [code][n][n bytes]

// Faders use both bytes, as 0xE0, 0xFC for -800; the other events here leave extra at 0xFF.
struct Event {
    std::uint8_t code;
    std::uint8_t value;
    std::uint8_t extra = 0xFF;
};

// Returns the wakes of the last event alone. What earlier events asked for is lost, so the event
// under test must come last.
CHuiSurface::Wakes Apply(CHuiSurface& s, std::initializer_list<Event> events) {
    CHuiSurface::Wakes last;
    for (const auto& e : events) last = s.ApplyConsoleEvent(e.code, e.value, e.extra);
    return last;
}

// Reading empties the queue, so a later call returns just what was queued in between.
std::vector<Entry> TakeEntries(CHuiSurface& s) {
    std::vector<Entry> entries;
    while (auto entry = s.PopReportEntry()) entries.push_back(*entry);
    return entries;
}

// The whole entry must match, length byte included: {134, 1, 0} does not match code 134 with
// another value.
bool HasEntry(const std::vector<Entry>& entries, const Entry& wanted) {
    for (const auto& e : entries)
        if (e == wanted) return true;
    return false;
}

// One entry per report as code=bytes; the mode lamps' block (the only entries with the state
// lamps' codes 1 and 2 at its head) as lamps(the lit codes).
std::string DescribeEntries(const std::vector<Entry>& entries, int consoleType) {
    // Console type 1 has three mode lamps fewer. With a wrong size the block would swallow the
    // reports after it, or leave some of its own lamps printed singly.
    const std::size_t block = consoleType == 1 ? 14 : 17;
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!out.empty()) out += ' ';
        // With too few entries left there is no full block, and they are printed one by one.
        if (entries[i][0] == 1 && i + block <= entries.size()) {
            out += "lamps(";
            std::string lit;
            for (std::size_t j = i; j < i + block; ++j) {
                // A lamp entry is code, 1, value, so index 2 tells lit from dark. Lit codes keep
                // the order of the queue and are not sorted, as in lamps(9 15 13).
                if (entries[j][2] == 0) continue;
                if (!lit.empty()) lit += ' ';
                lit += std::to_string(entries[j][0]);
            }
            out += lit + ")";
            // One less than the block, because the loop's own increment makes the last step.
            i += block - 1;
            continue;
        }
        out += std::to_string(entries[i][0]) + "=";
        // Data starts after the code and the length: {97, 1, 255} becomes 97=255 and {139, 2, 1,
        // 7} becomes 139=1/7.
        for (std::size_t j = 2; j < entries[i].size(); ++j) {
            if (j > 2) out += '/';
            out += std::to_string(entries[i][j]);
        }
    }
    return out;
}

std::string DescribeRefreshes(const CHuiSurface& s) {
    // Indexed by the surface's refresh constants, so the names must keep their order and reach up
    // to kRefreshCount. A constant added there needs a name here, or the loop reads past the
    // array.
    static const char* const kNames[] = {"vpots", "faders", "strip-lamps", "status", "meters", "mutes"};
    std::string out;
    for (int k = 0; k < CHuiSurface::kRefreshCount; ++k) {
        if (!s.RefreshRequests[k]) continue;
        if (!out.empty()) out += ' ';
        out += kNames[k];
    }
    return out;
}

// No wake at all gives an empty string, which the table rows use for an event that passes
// unnoticed.
std::string DescribeWakes(CHuiSurface::Wakes wakes) {
    if (wakes.writer && wakes.reporter) return "writer reporter";
    return wakes.writer ? "writer" : wakes.reporter ? "reporter" : "";
}

// The console's DAW section on, with a mode selected, and the queue emptied.
void Activate(CHuiSurface& s, std::uint8_t modeKey = 0) {
    Apply(s, {{9, 1}, {9, 0}});
    // The release matters: in plug-in mode, key 18 acts as a shift while it is held down again, so
    // no mode key may be left pressed.
    if (modeKey) Apply(s, {{modeKey, 1}, {modeKey, 0}});
    // This empties the queue but not the requests or refresh marks raised on the way; tests that
    // check those reset them first.
    TakeEntries(s);
}

TEST(HuiSurface, SectionStatesFollowTheSectionKeys) {
    struct Case {
        const char* what;
        int consoleType;
        std::vector<Event> events;
        // 0 is off, 3 is on, 1 is the state set by key 1 and -1 is held.
        int state;
    };
    // The section comes on by key 9, which console type 1 ignores, or by resynchronise code 184,
    // which works on types 0 and 1. Code 186 with 0 puts -1 in place of 3, and with 1 it brings 3
    // back; on type 2 the hold has no effect.
    const Case cases[] = {
        {"on key", 0, {{9, 1}}, 3},
        {"state key 1", 0, {{9, 1}, {1, 1}}, 1},
        {"state key 2 then on again", 0, {{9, 1}, {2, 1}, {9, 1}}, 3},
        {"state keys need the section on", 0, {{1, 1}}, 0},
        {"resynchronise off", 0, {{9, 1}, {184, 0}}, 0},
        {"resynchronise on", 0, {{184, 1}}, 3},
        {"hold", 0, {{9, 1}, {186, 0}}, -1},
        {"hold and release", 0, {{9, 1}, {186, 0}, {186, 1}}, 3},
        {"on key while held stays held", 0, {{9, 1}, {186, 0}, {9, 0}}, -1},
        {"no hold on console type 2", 2, {{9, 1}, {186, 0}}, 3},
        {"type 1 ignores the on key", 1, {{9, 1}}, 0},
        {"type 1 ignores the state keys", 1, {{184, 1}, {1, 1}}, 3},
        {"type 1 resynchronises", 1, {{184, 1}, {184, 0}}, 0},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, c.consoleType, 0);
        for (const auto& e : c.events) s.ApplyConsoleEvent(e.code, e.value, e.extra);
        EXPECT_EQ(s.DawSectionState, c.state) << c.what;
    }
}

TEST(HuiSurface, TheOnKeyReportsModeNoneOnceAndThenOnlyAsksForTheNames) {
    CHuiSurface s(0, 0, 0);
    const auto wakes = Apply(s, {{9, 1}});
    EXPECT_TRUE(wakes.reporter);
    EXPECT_EQ(s.AssignMode, 0);
    // The comparison is exact: this press queues the mode number and no lamp block.
    EXPECT_EQ(TakeEntries(s), std::vector<Entry>{Entry({134, 1, 0})});
    EXPECT_EQ(s.DawImage.StripNameDirty, (std::array<int, 8>{1, 1, 1, 1, 1, 1, 1, 1}))
        << "the first press asks for the names too";

    // Cleared by hand, to show that the second press sets the flags again although the mode is
    // already none.
    s.DawImage.StripNameDirty.fill(0);
    const auto again = Apply(s, {{9, 1}});
    EXPECT_FALSE(again.reporter);
    EXPECT_TRUE(TakeEntries(s).empty());
    EXPECT_EQ(s.DawImage.StripNameDirty, (std::array<int, 8>{1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(HuiSurface, ModeKeysSelectTheModeAndReportIt) {
    struct Case {
        int consoleType;
        std::uint8_t key;
        int mode;
        int imageMode;
        int number;  // the console's assignment mode number
    };
    // The number reported is not the mode itself. Modes 1 to 3 report as 1 to 3, but 4 to 6 report
    // as 6 to 8, so key 13 gives mode 4 and the entry {134, 1, 6}. A number of -1 marks keys that
    // select no mode on console type 1, where the mode stays 0.
    const Case cases[] = {
        {0, 10, 1, 1, 1}, {0, 11, 2, 2, 2}, {0, 18, 3, 3, 3}, {0, 13, 4, 4, 6},
        {0, 14, 5, 5, 7}, {0, 12, 6, 6, 8}, {1, 12, 0, 0, -1}, {1, 14, 0, 0, -1},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, c.consoleType, 0);
        if (c.consoleType == 1) {
            // Key 9 would leave console type 1 off, and the mode keys would then be tried in the
            // wrong state.
            Apply(s, {{184, 1}});
        } else {
            Apply(s, {{9, 1}});
        }
        TakeEntries(s);
        const auto wakes = Apply(s, {{c.key, 1}});
        EXPECT_EQ(s.AssignMode, c.mode) << int(c.key);
        // Both images must follow the mode, since the image mode decides where the DAW's display
        // texts are stored.
        EXPECT_EQ(s.ConsoleImage.ImageMode, c.imageMode) << int(c.key);
        EXPECT_EQ(s.DawImage.ImageMode, c.imageMode) << int(c.key);
        EXPECT_TRUE(wakes.writer);
        const auto entries = TakeEntries(s);
        // For a row with -1 the cast gives 255, and the entry must then be absent.
        EXPECT_EQ(HasEntry(entries, {134, 1, static_cast<std::uint8_t>(c.number)}), c.number >= 0) << int(c.key);
        // The lamps follow: the mode key's own lamp lit.
        if (c.mode == 1) {
            EXPECT_TRUE(HasEntry(entries, {10, 1, 1}));
        }
        if (c.mode == 4) {
            EXPECT_TRUE(HasEntry(entries, {13, 1, 1}));
        }
    }
}

TEST(HuiSurface, PressingTheActiveSendsKeyChangesAndReportsNothing) {
    CHuiSurface s(0, 0, 0);
    Activate(s, 10);
    s.SendMuteToggleRequest = 0;
    // Key 10 already selected this mode in Activate, so the second press finds nothing to do. It
    // must neither fill the queue nor wake a thread.
    const auto wakes = Apply(s, {{10, 1}});
    EXPECT_FALSE(wakes.writer);
    EXPECT_FALSE(wakes.reporter);
    EXPECT_TRUE(TakeEntries(s).empty());
    EXPECT_EQ(s.AssignMode, 1);
}

TEST(HuiSurface, SendKeysToggleTheShownSendsMuteAndSelectOnRelease) {
    CHuiSurface s(0, 0, 0);
    Activate(s, 10);
    s.SendMuteToggleRequest = 0;
    // Makes send A the one shown, so that key 4 meets the shown send and key 5 a different one.
    s.DawImage.SelectedSend = 0;
    Apply(s, {{4, 1}});
    EXPECT_EQ(s.SendMuteToggleRequest, 1) << "send A is the DAW's: its key toggles send mute";
    s.SendMuteToggleRequest = 0;
    Apply(s, {{5, 1}});
    EXPECT_EQ(s.ConsoleImage.SelectedSend, 0) << "a new send is taken on release";
    // Key 5 does not belong to the shown send, so its press must leave the mute alone.
    EXPECT_EQ(s.SendMuteToggleRequest, 0);
    TakeEntries(s);
    const auto wakes = Apply(s, {{5, 0}});
    EXPECT_TRUE(wakes.writer);
    EXPECT_EQ(s.ConsoleImage.SelectedSend, 1);
    EXPECT_EQ(s.ConsoleImage.SendSelectRequest, 1);
    // A MIDI data byte ends at 127, so 255 cannot be mistaken for a ring the DAW sent. The console
    // gets the same 255 under code 97.
    EXPECT_EQ(s.DawImage.VselLamp[0], 255);
    EXPECT_TRUE(HasEntry(TakeEntries(s), {97, 1, 255}));
}

TEST(HuiSurface, MuteSetTogglesTheDawOnlyWhenItShowsTheOtherState) {
    CHuiSurface s(0, 0, 0);
    Activate(s);
    s.DawImage.StripMute[2] = 0x40;
    // Code 169 with 1 asks for strip index 2 (167 + 2) to be muted. The DAW's lamp is already lit
    // and a toggle would unmute it, so no toggle is raised; the mutes are marked to be reported
    // again instead.
    auto wakes = Apply(s, {{169, 1}});
    EXPECT_FALSE(wakes.writer);
    EXPECT_TRUE(wakes.reporter);
    EXPECT_EQ(s.RefreshRequests[CHuiSurface::kRefreshMutes], 1);
    EXPECT_EQ(s.ConsoleImage.StripMute[2], s.SentImage.StripMute[2]);

    wakes = Apply(s, {{169, 0}});
    EXPECT_TRUE(wakes.writer);
    // The difference between the wanted and the sent image is itself the pending toggle, so the
    // two are compared and no fixed value is expected.
    EXPECT_NE(s.ConsoleImage.StripMute[2], s.SentImage.StripMute[2]);
}

TEST(HuiSurface, StripKeysAndFadersWorkWhileOnOrHeld) {
    struct Case {
        const char* what;
        std::vector<Event> before;
        bool works;
    };
    // State 3 and held let the strip controls through. State 1 does not, although it is not off
    // either.
    const Case cases[] = {
        {"off", {}, false},
        {"on", {{9, 1}}, true},
        {"held", {{9, 1}, {186, 0}}, true},
        {"state 1", {{9, 1}, {1, 1}}, false},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, 0, 0);
        for (const auto& e : c.before) s.ApplyConsoleEvent(e.code, e.value, e.extra);
        // Codes 22, 38 and 70 are mute, solo and fader of strip index 2, counted from 20, 36 and
        // 68. Each key is pressed and released once, so it toggles once and ends at 1.
        Apply(s, {{22, 1}, {22, 0}, {38, 1}, {38, 0}, {70, 0xE0, 0xFC}});
        EXPECT_EQ(s.ConsoleImage.StripMute[2], c.works ? 1 : 0) << c.what << ": the mute acts on release";
        EXPECT_EQ(s.ConsoleImage.StripSolo[2], c.works ? 1 : 0) << c.what;
        int high = 0;
        int low = 0;
        // The expected position comes from the fader law function, so this checks strip, byte
        // order and state, not the law itself.
        HuiFaderFromLevel(-800, high, low);
        EXPECT_EQ(s.ConsoleImage.FaderHigh[2], c.works ? high : 0) << c.what;
        EXPECT_EQ(s.ConsoleImage.FaderLow[2], c.works ? low : 0) << c.what;
    }
}

TEST(HuiSurface, MemoryLocationStaysWithinItsRange) {
    struct Case {
        int start;
        bool shift;
        std::uint8_t code;
        int location;
    };
    // The range is 1 to 999. Shift makes the upward step 10, but a step past the end is not taken:
    // 988 goes to 998, while 998 + 10 = 1008 leaves 998 as it is. Shifted down goes straight to 1,
    // as from 500; unshifted, 5 goes to 4.
    const Case cases[] = {
        {998, true, 158, 998}, {988, true, 158, 998}, {998, false, 158, 999}, {999, false, 158, 999},
        {1, false, 156, 1},    {5, false, 156, 4},    {500, true, 156, 1},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, 0, 0);
        s.MemoryLocation = c.start;
        if (c.shift) Apply(s, {{155, 1}});
        const auto wakes = Apply(s, {{c.code, 1}});
        EXPECT_EQ(s.MemoryLocation, c.location) << c.start << (c.shift ? " shifted " : " ") << int(c.code);
        EXPECT_TRUE(wakes.writer);
        // The press is passed on even when the location was at its limit and did not move.
        EXPECT_EQ(s.PendingKeyPresses[c.code == 156 ? CHuiSurface::kMemoryDown : CHuiSurface::kMemoryUp], 1);
    }
}

TEST(HuiSurface, JogValuesGiveClippedSteps) {
    // The delta is the value minus 128, held between -15 and 15: 125 gives -3, and 100 gives -28,
    // clipped to -15.
    const std::pair<int, int> cases[] = {{128, 0}, {100, -15}, {200, 15}, {125, -3}, {131, 3}};
    for (const auto& [value, delta] : cases) {
        CHuiSurface s(0, 0, 0);
        const auto wakes = Apply(s, {{162, static_cast<std::uint8_t>(value)}});
        EXPECT_TRUE(wakes.writer) << value;
        EXPECT_EQ(s.JogDelta, delta) << value;
        // The centre value 128 wakes the writer too, but leaves no request behind.
        EXPECT_EQ(s.JogRequest, delta != 0 ? 1 : 0) << value;
    }
}

TEST(HuiSurface, WithTheHalfSelectHeldAFaderTouchChoosesTheVpotHalf) {
    CHuiSurface s(0, 0, 0);
    Activate(s, 10);
    Apply(s, {{183, 1}});
    // Code 180 is the touch of strip index 5 (175 + 5), which lies in the upper half. While 183 is
    // down it picks that half and is not stored as a touch. Code 181, used next, is strip index 6
    // and so the same half.
    auto wakes = Apply(s, {{180, 1}});
    EXPECT_EQ(s.SendsUpperHalf, 1);
    EXPECT_EQ(s.ConsoleImage.FaderTouch[5], 0);
    EXPECT_TRUE(wakes.reporter);
    wakes = Apply(s, {{181, 1}});
    EXPECT_FALSE(wakes.reporter) << "the same half again changes nothing";
    // Once 183 is up, the same code is an ordinary touch again.
    Apply(s, {{183, 0}, {180, 1}});
    EXPECT_EQ(s.ConsoleImage.FaderTouch[5], 1);
}

TEST(HuiSurface, TransportAndSingleKeysWorkInEveryStateAndShiftMakesThemKeys) {
    struct Case {
        int consoleType;
        bool shift;
        std::uint8_t code;
        int transport;
        int pending;  // -1 none
    };
    // No row switches the section on, as these keys work without it. A transport of -1 means no
    // request. Shift takes rewind, code 92, away from the transport and gives it a pending key of
    // its own, but it leaves code 95 alone. Code 148 is a key on console type 1 and sets nothing
    // on type 0.
    const Case cases[] = {
        {0, false, 94, 0, -1}, {0, false, 95, 1, -1}, {0, false, 92, 2, -1},
        {0, false, 93, 3, -1}, {0, false, 96, 5, -1}, {0, true, 92, -1, CHuiSurface::kRewindShifted},
        {0, true, 95, 1, -1},  {0, false, 161, -1, CHuiSurface::kKey161}, {0, true, 157, -1, CHuiSurface::kKey157Shifted},
        {1, false, 148, -1, CHuiSurface::kKey148}, {0, false, 148, -1, -1}, {1, true, 153, -1, CHuiSurface::kKey153Shifted},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, c.consoleType, 0);
        if (c.shift) Apply(s, {{155, 1}});
        Apply(s, {{c.code, 1}});
        EXPECT_EQ(s.ConsoleImage.TransportRequest, c.transport) << int(c.code);
        // The whole array is checked, so a press that raised a second key would fail. With pending
        // at -1 no index matches, and each count must be 0.
        for (int k = 0; k < CHuiSurface::kPendingKeyCount; ++k) {
            EXPECT_EQ(s.PendingKeyPresses[k], k == c.pending ? 1 : 0) << int(c.code) << " key " << k;
        }
    }
}

TEST(HuiSurface, AnEventNobodyTakesSendsTheModeLamps) {
    CHuiSurface s(0, 0, 0);
    Activate(s, 11);
    const auto wakes = Apply(s, {{200, 1}});
    EXPECT_TRUE(wakes.reporter);
    const auto entries = TakeEntries(s);
    // The order is checked as well; this is the block that DescribeEntries folds into one word.
    // Lit are 9 for the section, 11 for pan mode and 16 for the lower V-pot half, whose
    // counterpart 17 is dark.
    const std::vector<Entry> lamps{{1, 1, 0},  {2, 1, 0},  {9, 1, 1},  {12, 1, 0}, {14, 1, 0}, {10, 1, 0},
                                   {11, 1, 1}, {18, 1, 0}, {15, 1, 0}, {17, 1, 0}, {16, 1, 1}, {13, 1, 0},
                                   {4, 1, 0},  {5, 1, 0},  {6, 1, 0},  {7, 1, 0},  {8, 1, 0}};
    EXPECT_EQ(entries, lamps);
}

TEST(HuiSurface, PluginKeysRaiseTheirRequests) {
    struct Case {
        std::uint8_t code;
        bool pluginShift;
        std::function<int(const CHuiStateSnapshot&)> request;
        int value;
    };
    // Key 18 pressed inside plug-in mode acts as a shift while it is down, which turns key 8 from
    // compare into bypass. Key 6 pages back and 7 forward. Key 30 is the select key of strip index
    // 2 (28 + 2), and 21 packs insert 2 with a raised request.
    const Case cases[] = {
        {4, false, [](auto& i) { return i.PluginWindowRequest; }, 1},
        {5, false, [](auto& i) { return i.PluginInsertTapRequest; }, 1},
        {6, false, [](auto& i) { return i.PluginPageRequest; }, -1},
        {7, false, [](auto& i) { return i.PluginPageRequest; }, 1},
        {8, false, [](auto& i) { return i.PluginCompareRequest; }, 1},
        {8, true, [](auto& i) { return i.PluginBypassRequest; }, 1},
        {30, false, [](auto& i) { return i.SelectedInsert * 10 + i.InsertSelectRequest; }, 21},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, 0, 0);
        Activate(s, 18);
        // Cleared after Activate, so that a raised request can come from the key under test alone.
        s.ConsoleImage.InsertSelectRequest = 0;
        if (c.pluginShift) Apply(s, {{18, 1}});
        const auto wakes = Apply(s, {{c.code, 1}});
        EXPECT_TRUE(wakes.writer) << int(c.code);
        EXPECT_EQ(c.request(s.ConsoleImage), c.value) << int(c.code);
    }
    // Insert selection from the strip keys belongs to port 0 alone.
    CHuiSurface other(1, 0, 0);
    Activate(other, 18);
    other.ConsoleImage.InsertSelectRequest = 0;
    // The same key raised a request on port 0 above.
    Apply(other, {{30, 1}});
    EXPECT_EQ(other.ConsoleImage.InsertSelectRequest, 0);
}

TEST(HuiSurface, InPluginModeTheArrowKeysStepTheDawsSelectedInsert) {
    struct Case {
        int dawInsert;
        std::uint8_t key;
        int selected;
        int request;
    };
    // Key 17 steps up and 16 down, starting from the insert the DAW shows and not from the
    // console's last choice: 3 becomes 4 or 2. At the ends, 7 and 0, the console takes over the
    // DAW's number but raises no request.
    const Case cases[] = {{3, 17, 4, 1}, {3, 16, 2, 1}, {7, 17, 7, 0}, {0, 16, 0, 0}};
    for (const auto& c : cases) {
        CHuiSurface s(0, 0, 0);
        Activate(s, 18);
        s.ConsoleImage.InsertSelectRequest = 0;
        s.DawImage.SelectedInsert = c.dawInsert;
        Apply(s, {{c.key, 1}});
        EXPECT_EQ(s.ConsoleImage.SelectedInsert, c.selected) << c.dawInsert << " key " << int(c.key);
        EXPECT_EQ(s.ConsoleImage.InsertSelectRequest, c.request) << c.dawInsert << " key " << int(c.key);
    }
}

// Each range of console codes, from the state a case sets up: what goes to the DAW on the next
// writer pass, what the surface queues for the console, what it asks the report thread to
// report again, and whom it wakes.
TEST(HuiSurface, EachRangeOfConsoleCodesReachesTheDawAndTheConsole) {
    struct Case {
        const char* what;
        int consoleType;
        std::vector<Event> before;
        Event event;
        // Hex bytes of the messages, with the waits between them; an empty string means the writer
        // pass sent nothing.
        const char* midi;
        // Written as DescribeEntries does. "lamps()" is a block with no lamp lit, whereas an empty
        // string means that no block was queued.
        const char* console;
        const char* refresh;
        const char* wakes;
        bool metersAfter = true;  // whether a meter level still reaches the console afterwards
    };
    const std::vector<Event> on{{9, 1}, {9, 0}};
    const auto with = [&](std::initializer_list<Event> more) {
        // Appends to a copy, so the shared start sequence stays the same for the next row.
        std::vector<Event> events = on;
        events.insert(events.end(), more);
        return events;
    };
    const std::vector<Event> typeOneOn{{184, 1}};
    // To read a row: in record-ready mode {29, 1} is the select key of strip index 1 (28 + 1), so
    // the writer chooses zone 1 with B0 0F 01 and presses port 7 with B0 2F 47, 0x40 being the
    // pressed bit. The V-pot codes cover four strips at a time, so with the upper half chosen 97
    // turns strip index 4, which is controller 0x44.
    const Case cases[] = {
        {"resynchronise off in pan mode", 0, with({{11, 1}, {11, 0}}), {184, 0},
         "", "134=0 lamps()", "status", "reporter"},
        {"resynchronise on", 0, {}, {184, 1}, "", "lamps(9)", "status", "reporter"},
        {"fader touch with the section off", 0, {}, {177, 1}, "", "lamps()", "", "reporter"},
        {"send mute toggle", 0, {}, {240, 1}, "B0 0F 0C, B0 2F 44", "lamps()", "", "writer reporter"},
        {"send mute toggle released", 0, {}, {240, 0}, "", "lamps()", "", "reporter"},
        {"report the mutes", 0, on, {165, 1}, "", "", "mutes", "reporter"},
        {"meter reports on", 0, on, {147, 1}, "", "lamps(9)", "meters", "reporter"},
        {"meter reports on, type 1", 1, typeOneOn, {147, 1}, "", "lamps()", "meters", "reporter"},
        {"meter reports off", 0, on, {147, 0}, "", "lamps(9)", "", "reporter", false},
        {"meter reports off, type 1", 1, typeOneOn, {147, 0}, "", "lamps()", "meters", "reporter", false},
        {"hold", 0, on, {186, 0}, "", "lamps(9)", "", "reporter"},
        {"an unknown code while held", 0, with({{186, 0}}), {200, 1}, "", "", "", ""},
        {"hold released", 0, with({{186, 0}}), {186, 1}, "", "lamps(9)", "", "reporter"},
        {"record-ready mode, a select key", 0, with({{14, 1}, {14, 0}}), {29, 1},
         "B0 0F 01, B0 2F 47", "", "", "writer"},
        {"record-ready key, type 1", 1, typeOneOn, {53, 1}, "B0 0F 01, B0 2F 47", "", "", "writer"},
        {"record-ready key, type 0", 0, on, {53, 1}, "", "lamps(9)", "", "reporter"},
        {"automation key, type 1", 1, typeOneOn, {61, 1},
         "B0 0F 01, B0 2F 44, B0 0F 18, B0 2F 42, 100 ms, B0 0F 18, B0 2F 02, 100 ms, B0 0F 01, B0 2F 04", "", "",
         "writer"},
        {"V-pot push in pan mode", 0, with({{11, 1}, {11, 0}}), {98, 1},
         "B0 0F 0B, B0 2F 42", "97=255 98=255 99=255 100=255", "vpots", "writer reporter"},
        {"V-pot push in sends mode", 0, with({{10, 1}, {10, 0}}), {99, 1}, "B0 0F 02, B0 2F 45", "99=1", "", "writer"},
        {"V-pot turn in the upper half", 0, with({{10, 1}, {10, 0}, {17, 1}, {17, 0}}), {97, 3},
         "B0 44 41", "", "", "writer"},
        {"V-pot turn in bank scroll mode", 0, with({{13, 1}, {13, 0}}), {97, 3}, "", "", "", ""},
        {"up key in pan mode", 0, with({{11, 1}, {11, 0}}), {17, 1}, "", "lamps(9 11 17)", "vpots", "writer reporter"},
        {"scroll toggle outside bank scroll", 0, with({{11, 1}, {11, 0}}), {15, 1}, "", "", "", ""},
        {"scroll toggle in bank scroll", 0, with({{13, 1}, {13, 0}}), {15, 1}, "", "lamps(9 15 13)", "", "reporter"},
        {"pan key, type 1", 1, typeOneOn, {11, 1}, "B0 0F 0B, B0 2F 47, B0 0F 0B, B0 2F 42",
         "97=255 98=255 99=255 100=255 134=2 lamps(11 16)", "strip-lamps meters", "writer reporter"},
        {"compare key after the plug-in shift's release", 0, with({{18, 1}, {18, 0}, {18, 1}, {18, 0}}), {8, 1},
         "B0 0F 1C, B0 2F 47", "lamps(9 18)", "", "writer reporter"},
        {"a select key released in plug-in mode", 0, with({{18, 1}, {18, 0}}), {30, 0},
         "B0 0F 02, B0 2F 46, 25 ms, B0 0F 02, B0 2F 06, 25 ms, B0 0F 02, B0 2F 46, 25 ms, B0 0F 02, B0 2F 06",
         "lamps(9 18)", "", "writer reporter"},
        {"the DAW's send key released in sends mode", 0, with({{10, 1}, {10, 0}}), {4, 0},
         "B0 0F 0C, B0 2F 44", "lamps(9 10 16 4)", "", "writer reporter"},
        {"mute set while held", 0, with({{186, 0}}), {169, 1}, "B0 0F 02, B0 2F 42, 10 ms, B0 0F 02, B0 2F 02", "", "",
         "writer"},
        {"rewind with shift", 0, {{155, 1}}, {92, 1}, "B0 0F 0F, B0 2F 40, 10 ms, B0 0F 0F, B0 2F 00", "lamps()", "",
         "writer reporter"},
        {"a transport key released", 0, on, {94, 0}, "", "lamps(9)", "", "reporter"},
        {"a single key that sets nothing", 0, on, {154, 1}, "", "lamps(9)", "", "writer reporter"},
        {"pan key again", 0, with({{11, 1}, {11, 0}}), {11, 1}, "", "", "", ""},
        {"bank scroll key again", 0, with({{13, 1}, {13, 0}}), {13, 1}, "", "", "", ""},
        {"bank scroll key again, type 1", 1, {{184, 1}, {13, 1}, {13, 0}}, {13, 1},
         "", "97=255 98=255 99=255 100=255 134=0 lamps()", "strip-lamps meters", "writer reporter"},
        {"record-ready mode key again", 0, with({{14, 1}, {14, 0}}), {14, 1}, "", "", "", ""},
        {"automation mode key again", 0, with({{12, 1}, {12, 0}}), {12, 1}, "", "", "", ""},
        {"a mode key's release", 0, on, {10, 0}, "", "", "", ""},
        {"state key in sends mode", 0, with({{10, 1}, {10, 0}}), {1, 1},
         "", "97=255 98=255 99=255 100=255 lamps(1)", "", "writer reporter"},
    };
    for (const auto& c : cases) {
        CHuiSurface s(0, c.consoleType, 1);
        CHuiWriter writer(s);
        for (const auto& e : c.before) s.ApplyConsoleEvent(e.code, e.value, e.extra);
        // This pass sends what the setup events asked for, and its result is thrown away. Without
        // it, their messages would mix with those of the tested event; the queue and the refresh
        // marks are emptied for the same reason.
        CHuiSequence settled;
        writer.Pass(settled);
        TakeEntries(s);
        s.RefreshRequests.fill(0);

        const auto wakes = s.ApplyConsoleEvent(c.event.code, c.event.value, c.event.extra);
        CHuiSequence midi;
        writer.Pass(midi);
        // The waits are part of the expectation. Automation key 61 keeps port 4 of strip index 1
        // pressed while port 2 of zone 0x18 is pressed and released, with 100 ms before each
        // release; with a different order the DAW would not see the two keys held together.
        EXPECT_EQ(midi.Describe(), c.midi) << c.what;
        // This also drains the queue, so the check at the end sees the meter alone. A mode key
        // pressed again is quiet on console type 0, but bank scroll on type 1 goes back to mode
        // none, shown as 134=0.
        EXPECT_EQ(DescribeEntries(TakeEntries(s), c.consoleType), c.console) << c.what;
        EXPECT_EQ(DescribeRefreshes(s), c.refresh) << c.what;
        EXPECT_EQ(DescribeWakes(wakes), c.wakes) << c.what;
        // Side 1 at level 7 on strip index 0 must arrive as {139, 2, 1, 7}. It is queued even in
        // rows where the section is off, and is missing after code 147 with 0.
        s.ReportMeter(0, 1, 7);
        EXPECT_EQ(HasEntry(TakeEntries(s), {139, 2, 1, 7}), c.metersAfter) << c.what;
    }
}

TEST(HuiSurface, ResynchronisingConsoleTypeOneResetsTheSurface) {
    CHuiSurface s(0, 1, 0);
    // Builds up state to be reset: mode 4 from key 13, shift held by 155, and memory location 1 +
    // 10 = 11, since shift makes key 158 step by ten.
    Apply(s, {{184, 1}, {13, 1}, {155, 1}, {158, 1}});
    EXPECT_EQ(s.AssignMode, 4);
    EXPECT_EQ(s.MemoryLocation, 11);
    TakeEntries(s);
    // The section is already on, so this is a repeat. Key 155 has not been released, so ShiftHeld
    // can fall to 0 through the reset alone.
    const auto wakes = Apply(s, {{184, 1}});
    EXPECT_TRUE(wakes.writer);
    EXPECT_EQ(s.AssignMode, 0);
    EXPECT_EQ(s.ShiftHeld, 0);
    EXPECT_EQ(s.MemoryLocation, 1);
    // 255 lies outside the strip indexes 0 to 7, so no strip counts as touched after the reset.
    EXPECT_EQ(s.LastTouchedStrip, 255);
    EXPECT_EQ(s.RefreshRequests[CHuiSurface::kRefreshFadersAndNames], 1);
    EXPECT_TRUE(HasEntry(TakeEntries(s), {134, 1, 0}));
}

}  // namespace
}  // namespace korvane
