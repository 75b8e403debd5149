// The converter configurator's routing boxes without a window: the channel rules at the normal
// and the high FireWire rates, the clicks refused for want of channels, the monitor's room and
// its D-EXT return, and the streams a board without one may not take.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "deskscreen/pages/settings/ConverterRoutingState.h"

namespace {

using namespace korvane;
using S = ConverterRoutingState;

// The boxes as letters: upper case ticked, lower case not, '-' for one that may not be changed
// (after its letter), in the order given.
std::string Boxes(const S& state, const std::vector<S::Box>& boxes) {
    std::string out;
    for (S::Box b : boxes) {
        const char letter = static_cast<char>('a' + (b % 26));
        out += state.Checked(b) ? static_cast<char>(letter - 'a' + 'A') : letter;
        out += state.Enabled(b) ? "" : "-";
    }
    return out;
}

const std::vector<S::Box> kChannel = {S::ToDawDirect, S::ToDawDline,  S::ToDawDmon,
                                                    S::DlineFromDaw, S::DlineFromAes, S::DmonFromDaw,
                                                    S::DmonFromAes,  S::AesTxDirect,  S::AesTxDline,
                                                    S::AesTxDmon};

S Ticked(std::initializer_list<S::Box> boxes) {
    S state;
    state.EnableSection(false);
    for (S::Box b : boxes) state.Click(b, true);
    return state;
}

TEST(ConverterRoutingStateTest, TheChannelRulesHoldEachGroupToWhatTheSystemCarries) {
    // Letters: a-c to the DAW (direct, DLINE, DMON), d-e DLINE from DAW / AES, f-g DMON from
    // DAW / AES, h-j transmitters from direct, DLINE, DMON.
    struct Case {
        const char* name;
        std::initializer_list<S::Box> ticked;
        bool detected, oneToDaw;
        const char* boxes;
    };
    const Case cases[] = {
        {"not detected: the defaults, fixed", {S::ToDawDirect, S::DlineFromDaw}, false, false,
         "a-b-c-d-E-f-G-H-i-j-"},
        {"two to the DAW close the third", {S::ToDawDirect, S::ToDawDmon}, true, false, "Ab-Cdefghij"},
        {"one to the DAW at the high rates", {S::ToDawDline}, true, true, "a-Bc-defghij"},
        {"an input's two sources exclude each other", {S::DlineFromAes, S::DmonFromDaw}, true, false,
         "abcd-EFg-hij"},
        {"direct to the transmitters clears the others", {S::AesTxDline, S::AesTxDmon, S::AesTxDirect}, true,
         false, "abcdefgHi-j-"},
        {"high rates: DMON from the DAW takes the return", {S::DmonFromDaw}, true, true, "abcd-eFg-hi-j"},
        {"high rates: DLINE from the DAW takes the return", {S::DlineFromDaw}, true, true, "abcDe-f-ghij-"},
        {"high rates: one transmitter source", {S::AesTxDline}, true, true, "abcdefgh-Ij-"},
    };
    for (const Case& c : cases) {
        S state = Ticked(c.ticked);
        state.ApplyChannelRules(c.detected, c.oneToDaw);
        EXPECT_EQ(Boxes(state, kChannel), c.boxes) << c.name;
    }
}

TEST(ConverterRoutingStateTest, TheBoxesReadAndWriteOneBoardsRouting) {
    S state;
    ConverterBoardRouting in;
    in.toDaw = ConverterBoardRouting::ToDawCode({true, false, true});
    in.aesTx = 3;
    in.dlineIn = 0;
    in.dmonIn = 0;
    in.dlineSrc = 0b0101;
    in.dmonSrc = 0b1000;
    state.ShowBoard(in);
    EXPECT_EQ(Boxes(state, kChannel), "AbCDefGhiJ");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(state.Checked(static_cast<S::Box>(S::SrcDline1 + i)), ((in.dlineSrc >> i) & 1) != 0) << i;
        EXPECT_EQ(state.Checked(static_cast<S::Box>(S::SrcDmon1 + i)), ((in.dmonSrc >> i) & 1) != 0) << i;
    }
    ConverterBoardRouting out;
    state.TakeBoard(out);
    EXPECT_EQ(out.toDaw, in.toDaw);
    EXPECT_EQ(out.aesTx, 3);
    EXPECT_EQ(out.dlineIn, 0);
    EXPECT_EQ(out.dmonIn, 0);
    // Neither source of an input gives code 3; no transmitter source 0.
    state.Click(S::DlineFromDaw, false);
    state.Click(S::DmonFromAes, false);
    state.Click(S::AesTxDmon, false);
    state.TakeBoard(out);
    EXPECT_EQ(out.dlineIn, 3);
    EXPECT_EQ(out.dmonIn, 3);
    EXPECT_EQ(out.aesTx, 0);
}

TEST(ConverterRoutingStateTest, AClickThatNeedsChannelsThereAreNotIsTurnedBack) {
    struct Case {
        const char* name;
        S::Box box;
        std::initializer_list<S::Box> already;
        bool nowOn;
        int channels;
        bool taken;
    };
    const Case cases[] = {
        {"to the DAW with 7 free", S::ToDawDirect, {}, true, 7, false},
        {"to the DAW with 8 free", S::ToDawDirect, {}, true, 8, true},
        {"to the DAW unticked with none free", S::ToDawDline, {S::ToDawDline}, false, 0, true},
        {"a new DLINE return with 7", S::DlineFromDaw, {}, true, 7, false},
        {"the DLINE return already open for the transmitters", S::DlineFromDaw, {S::AesTxDline}, true, 0, true},
        {"a new DMON return to the transmitters", S::AesTxDmon, {}, true, 4, false},
        {"the DMON return already open for the channels", S::AesTxDmon, {S::DmonFromDaw}, true, 0, true},
        {"an AES receiver source takes no channels", S::DlineFromAes, {}, true, 0, true},
        {"direct to the transmitters takes no channels", S::AesTxDirect, {}, true, 0, true},
    };
    for (const Case& c : cases) {
        S state = Ticked(c.already);
        const bool toDaw = c.box <= S::ToDawDmon;
        const bool taken = toDaw ? state.TakeToDawClick(c.box, c.nowOn, c.channels)
                                 : state.TakeInputClick(c.box, c.nowOn, c.channels);
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(state.Checked(c.box), c.nowOn && c.taken) << c.name;
    }
}

TEST(ConverterRoutingStateTest, TheMonitorsSourcesOpenOnlyWhileTheirChannelsAreFree) {
    using R = ConverterCardConfig;
    const std::vector<S::Box> kMonitor = {S::Mon8T, S::MonAux, S::MonMix, S::MonAesToDaw,
                                                        S::MonDextFromDaw, S::MonDextFromAes, S::MonDextInput};
    // Not detected: the defaults are shown and stored, and only the D-EXT input may change.
    {
        S state;
        state.EnableSection(true);
        ConverterCardConfig monitor;
        monitor.W0 = 0x3e00u | (1u << 15);  // bits 9-13 and the D-EXT input
        state.ShowMonitor(monitor, false);
        EXPECT_EQ(monitor.W0, (1u << 14) | (1u << 15));
        EXPECT_EQ(Boxes(state, kMonitor), "s-t-u-v-w-X-Y");
    }
    struct Case {
        const char* name;
        std::uint32_t w0;
        bool madi;
        int family, used;
        const char* boxes;
        std::uint32_t w0After;
    };
    const Case cases[] = {
        // 48 kHz FireWire: two streams of 16 for the monitor, 8T on (8 used): 24 free in them.
        {"room for everything", 1u << 9, false, 0, 8, "Stuvwxy", 1u << 9},
        // 96 kHz: streams of 8, 8T and AUX on fill both.
        {"the monitor's streams full", (1u << 9) | (1u << 10), false, 2, 16, "STu-v-w-xy", (1u << 9) | (1u << 10)},
        // 192 kHz over FireWire: 44 channels, 40 used elsewhere: 4 free, the mix (4) but not 8T.
        {"four left over FireWire", 0, false, 2, 40, "s-t-uv-w-xy", 0},
        // MADI port of 64 with 60 used: the D-EXT return still may come from the DAW.
        {"MADI keeps the D-EXT return", 0, true, 0, 60, "s-t-uv-wxy", 0},
        {"D-EXT from the DAW drops the AES one", (1u << 13) | (1u << 14), false, 0, 6, "stuvWx-y", 1u << 13},
        {"D-EXT from the AES receiver drops the DAW one", 1u << 14, false, 0, 0, "stuvw-Xy", 1u << 14},
    };
    for (const Case& c : cases) {
        S state;
        state.EnableSection(true);
        ConverterCardConfig monitor;
        monitor.W0 = c.w0;
        state.ShowMonitor(monitor, true);
        state.ApplyMonitorRoom(monitor, c.madi, c.family, c.used);
        EXPECT_EQ(Boxes(state, kMonitor), c.boxes) << c.name;
        EXPECT_EQ(monitor.W0, c.w0After) << c.name;
        EXPECT_EQ(R::Bit(monitor.W0, 13) && R::Bit(monitor.W0, 14), false) << c.name;
    }
}

TEST(ConverterRoutingStateTest, ABoardWithoutAStreamTakesNoNewRoutingWhenAllEightAreUsed) {
    using Routing = ConverterBoardRouting;
    ConverterCardConfig used;  // both boards send to the DAW
    for (bool slave : {false, true}) {
        Routing r = Routing::Read(used, slave);
        r.toDaw = 4;
        r.Write(used, slave);
    }
    ConverterCardConfig idle;  // neither board uses the DAW
    for (bool slave : {false, true}) {
        Routing r = Routing::Read(idle, slave);
        r.toDaw = 0;
        r.aesTx = 2;
        r.dlineIn = 1;
        r.dmonIn = 0;
        r.Write(idle, slave);
    }
    S state;
    for (int card = 0; card < 4; ++card) state.CountStreams(card, used, 0);
    EXPECT_EQ(state.UsedStreams(), 8);
    state.CountStreams(1, idle, 0);
    EXPECT_EQ(state.Streams(2), 0);
    EXPECT_EQ(state.Streams(3), 0);
    ConverterCardConfig monitor;
    monitor.W0 = (1u << 9) | (1u << 10) | (1u << 11);  // 20 channels
    state.CountStreams(4, monitor, 0);
    EXPECT_EQ(state.Streams(8), 2) << "20 channels in streams of 16";
    state.CountStreams(4, monitor, 1);
    EXPECT_EQ(state.Streams(8), 2);
    monitor.W0 = 1u << 9;
    state.CountStreams(4, monitor, 2);
    EXPECT_EQ(state.Streams(8), 1) << "8 channels in one stream of 8";
    EXPECT_EQ(state.UsedStreams(), 7);

    state.CountStreams(1, used, 0);  // eight again, with the monitor's one
    ASSERT_EQ(state.UsedStreams(), 9);
    struct Case {
        const char* name;
        int present, slot;
        bool monitorShown, held;
    };
    const Case cases[] = {
        {"eight boards: streams never run out", 8, 8, true, false},
        {"nine, the shown board has one", 9, 2, false, false},
    };
    for (const Case& c : cases) {
        S s = state;
        s.EnableSection(c.monitorShown);
        s.HoldWithoutStream(c.present, c.slot, c.monitorShown);
        EXPECT_TRUE(s.Enabled(c.monitorShown ? S::Mon8T : S::ToDawDirect)) << c.name;
    }
    // A board with no stream, nine present: its routing to or from the DAW is held, the rest not.
    state.CountStreams(1, idle, 0);
    state.CountStreams(0, used, 0);
    monitor.W0 = (1u << 9) | (1u << 10) | (1u << 11);
    state.CountStreams(4, monitor, 0);  // 6 + 2 = 8
    ASSERT_EQ(state.UsedStreams(), 8);
    state.EnableSection(false);
    state.HoldWithoutStream(9, 3, false);
    EXPECT_EQ(Boxes(state, kChannel), "a-b-c-d-ef-ghi-j-");
    state.EnableSection(true);
    state.HoldWithoutStream(9, 8, true);
    EXPECT_TRUE(state.Enabled(S::Mon8T)) << "the monitor has its streams";
}

}  // namespace
