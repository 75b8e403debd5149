// The console side's answers for the PC client through the engine thread, over both transports:
// each goes to the PC sender with the handle of its kind and its layout, is read whole and
// dropped while nobody asked, and what the engine keeps of it is kept.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/wire/ByteArray.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/engine/AutomationEngine.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/RecordHandlers.h"
#include "mixengine/events/SharedBlockBuffer.h"
#include "mixengine/events/tests/PcCapture.h"
#include "mixengine/events/tests/TraceLines.h"
#include "testkit/automation/AutomationDouble.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::AutomationDouble;
using Bytes = std::vector<std::uint8_t>;
using Message = enginetest::PcCapture::Message;

// Each test block gets a fill value of its own, so a swapped, cut or misplaced block shows up as a
// difference in the bytes compared.
ByteArray Fill(std::size_t size, std::uint8_t value) {
    ByteArray bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes.putU8(i, value);
    return bytes;
}

// Appends two bytes a value to an empty array, so the result is as long as the list and can serve
// both as a block to send and as the block expected back.
ByteArray Int16s(std::initializer_list<std::int16_t> values) {
    ByteArray bytes;
    for (std::int16_t value : values) bytes.i16(value);
    return bytes;
}

ByteArray Int32s(std::initializer_list<std::int32_t> values) {
    ByteArray bytes;
    for (std::int32_t value : values) bytes.i32(value);
    return bytes;
}

// Builds the expected body with the sender's own layout table and cuts off the first byte, the tag
// number, because the capture keeps that apart. Expectations made this way check handles, values
// and order but share any mistake in the table itself. The cases spelled out as raw bytes check
// the layout independently.
Bytes Body(TopcTag tag, std::initializer_list<TagArg> args) {
    const ByteArray message = CPcSender::Pack(tag, args);
    return Bytes(message.begin() + 1, message.end());
}

// Reads four bytes, lowest first, so FE FF FF FF gives -2. The caller must make sure that at + 3
// lies inside the body, for nothing here checks it. The top byte is widened to unsigned before the
// shift, so a set high bit does not overflow a signed int.
std::int32_t I32(const Bytes& bytes, std::size_t at) {
    return static_cast<std::int32_t>(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                                     (static_cast<std::uint32_t>(bytes[at + 3]) << 24));
}

// Handles 100 + n, one per kind, so a wrong kind shows.
void SetHandles(PcRequestHandles& h) {
    h.time = 101, h.mixPath = 102, h.ioRouting = 103, h.solvennaKey = 104, h.meterDesign = 105;
    h.partitions = 106, h.layerAccess = 107, h.snapshot = 108, h.stemContents = 109, h.functionKey = 110;
    h.channelMap = 111, h.gangs = 112, h.calibration = 113, h.deskSetup = 114, h.diagnostic = 115;
    h.recall = 116, h.recallSolo = 117, h.trim = 118, h.micLine = 119, h.flashUp = 120, h.faderAlloc = 121;
    h.stemMixer = 122, h.scorePanel = 123, h.rackTypes = 124, h.localFiling = 125, h.advancedAuto = 126;
    // With the window closed the trim answers are not forwarded even though their handle is set,
    // as KeptTablesAndQuietCases shows.
    h.trimWindowOpen = true;
    // Route handles are kept per path, so this one serves path 3 alone. The route parameters case
    // therefore has to name path 3 to get handle 127.
    h.pathRoute[3] = 127;
    h.surround = 128;
}

// Runs a real engine against a double of the console side. A test calls Begin, sends console tags
// through m_Desk, calls Finish, and only then reads the engine's state and what the capture kept.
// The test parameter is the transport, so each TEST_P body must hold for both.
class PcAnswersTest : public ::testing::TestWithParam<AutomationDouble::Transport> {
protected:
    // The double goes first, while the engine at the other end of its link still exists. The
    // members then go in reverse order, so the capture, which refers to the engine's sender, goes
    // before the engine.
    ~PcAnswersTest() override { m_Desk.reset(); }

    // Handles are set before the engine thread starts: it alone reads them afterwards.
    void Begin(bool withHandles, const std::function<void(CEventEngine&)>& prepare = nullptr) {
        // The flags are global and are set before Start, so the engine thread begins with the link
        // settings of this test and not those of an earlier one.
        EngineFlags& flags = Flags();
        flags.EngineOffline = false;
        flags.AutomationLinkEnabled = true;
        // The engine's choice of transport and the double's option below both come from the test
        // parameter. They have to agree, or the two sides would wait for each other on different
        // links.
        flags.AutomationLinkSharedMemory = GetParam() == AutomationDouble::Transport::SharedMemory;
        if (withHandles) SetHandles(m_Engine.Events().PcHandles());
        // Runs after SetHandles, so a test can take back one of the settings made there, as the
        // closed trim window does.
        if (prepare) prepare(m_Engine.Events());
        AutomationDouble::Options options;
        options.transport = GetParam();
        m_Engine.Start();
        m_Desk = std::make_unique<AutomationDouble>(options);
        // A failed ASSERT in this helper leaves only Begin, not the test that called it, so later
        // failures in the same test may just be the result of a link that never came up.
        ASSERT_TRUE(m_Desk->attach());
        ASSERT_TRUE(m_Desk->answerConnect());
        // Six paths are allocated. The routing answers depend on that number: they report a path
        // count of 6 and carry 6 * 168 bytes of table.
        m_Desk->send(RecordTag::autom_paths_allocated,
                     {6, Fill(6, 1), PathMap{}.ToBytes(), Fill(22000, 0xFF), std::uint8_t{1}});
    }

    // What reached the PC client but the frame pass's own mix path report (its handle is set
    // too, and Finish runs a frame).
    std::vector<Message> Sent() const {
        // Works on a copy, so the capture keeps the mix path reports and Sent can be called again
        // and again, also while the engine is still running.
        std::vector<Message> answers = m_Pc.Messages();
        std::erase_if(answers, [](const Message& m) { return m.tag == static_cast<std::uint8_t>(TopcTag::ACS_mix_path); });
        return answers;
    }

    // Every tag sent so far handled, the engine stopped: its state may be read.
    void Finish() {
        // The frame travels behind everything sent before it on the same link, so its completion
        // shows that those tags were read. It also runs a frame pass, which carries out a locate
        // that is still pending. Tests that look at locatePending or currentFrame rely on this.
        ASSERT_TRUE(m_Desk->runFrame(0).has_value());
        ASSERT_TRUE(m_Engine.Stop());
    }

    // Declared first so that it outlives the engine, the capture and the double, which all work
    // within the surroundings it sets up.
    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    CAutomationEngine m_Engine{{}};
    // The PC client takes each piece of a large table from the block buffer.
    std::vector<std::int16_t> m_Taken;
    // Looks for tag 14 with bit 0x8000 in its second word, which says that the piece lies in the
    // block buffer and not in the message. The word at offset 20 is its length in bytes, halved
    // here for 16-bit entries. The copy must be finished before the sync is set, since that hands
    // the buffer back. Each piece replaces the one before, which is enough because the one large
    // table tested here goes in a single piece. m_Taken is declared before the capture so that it
    // exists whenever this runs.
    enginetest::PcCapture m_Pc{m_Engine.PcSender(), [this](const Message& m) {
                                   if (m.tag != 14 || (I32(m.body, 4) & 0x8000) == 0) return;
                                   CSharedBlockBuffer& buffer = *m_Engine.BlockBuffer();
                                   const auto* data = reinterpret_cast<const std::int16_t*>(buffer.Data());
                                   m_Taken.assign(data, data + I32(m.body, 20) / 2);
                                   buffer.Sync()->set();
                               }};
    std::unique_ptr<AutomationDouble> m_Desk;
};

// One console tag and the PC messages it must lead to, in order. The expected list can hold more
// than one message, as with the desk setup, which is followed by a notice.
struct Answer {
    const char* what;
    // The senders hold their blocks by value, so the table can be returned and used after the
    // local arrays in Answers are gone.
    std::function<void(AutomationDouble&)> send;
    std::vector<Message> expected;  // with every handle set
    bool always = false;            // also sent (with handle 0) while nobody asked
};

// The table behind two tests: one expects each message with its handle, the other expects only the
// entries marked always. The order of the entries is the order of sending, and the first test
// compares the whole stream with it, so a new entry needs no change in the tests but must give its
// complete output.
std::vector<Answer> Answers() {
    // The negative values show that widening to 32 bits keeps the sign: -2 must arrive as FE FF FF
    // FF and not as FE FF 00 00.
    const ByteArray block8 = Int16s({1, -2, 3, -4});
    const ByteArray scope32 = Fill(32, 3), stem108 = Fill(108, 4), map1280 = Fill(1280, 5), calib = Fill(4000, 6);
    const ByteArray recall126 = Fill(126, 7), mic4 = ByteArray{1, 2, 3, 4}, mic480 = Fill(480, 8);
    const ByteArray partitionsA = Fill(24, 1), partitionsB = Int32s({9, 1, 0, 0, 7, 2});
    const ByteArray text = ByteArray{'h', 'i'};
    // Five blocks with different fills, and mostly different lengths, so an exchange of two of
    // them in the forwarded message is noticed.
    const ByteArray alloc[] = {Fill(12, 1), Fill(16, 2), Fill(8, 3), Fill(8, 4), Fill(12, 5)};
    const auto saved = Bytes{'S', 'a', 'v', 'e', 'd', ' ', 'd', 'e', 's', 'k', ' ', 's', 't', 'a', 't', 'e'};
    // The notice is a debug text with handle 0 and a length of 16, the number of characters in the
    // text above. It carries handle 0 even when all handles are set.
    const auto debugSaved = [saved](std::int32_t) {
        Bytes body = Body(TopcTag::ACS_output_debug, {0, 0, 16, std::span<const std::uint8_t>(saved)});
        return Message{23, body};
    };
    // Several answers do not go out as they came in. The button state's 2 becomes 0, a loaded
    // snapshot 0 becomes a result of 255 under the mix path handle, and the trim's 32-bit 1
    // shrinks to 16 bits. The stem mixer's two bytes are padded with zeros to 2048, giving a body
    // of 4 + 2048 bytes. The io route gains two zero bytes at its end and the rack types one.
    // These are the places where a plain copy of the console's fields would fail.
    return {
        {"route parameters widened", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_rte_parms, {3, 77, block8}); },
         {{7, Bytes{127, 0, 0, 0, 3, 0, 0, 0, 77, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF}}}},
        {"button state", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_button_state, {9, std::uint8_t{2}, 5}); },
         {{13, Body(TopcTag::ACS_solvenna_key, {104, 9, std::uint8_t{0}, 5})}}, true},
        {"meter count", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_n_meters, {std::uint8_t{12}}); },
         {{30, Body(TopcTag::ACS_meterdes_n_meters, {105, std::uint8_t{12}})}}, true},
        {"current partitions", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_current_partitions, {partitionsA, partitionsB, 4}); },
         {{31, Body(TopcTag::ACS_current_partitions, {106, partitionsA, partitionsB, 4})}}, true},
        {"layer access", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_layer_access, {1, 2, 3}); },
         {{32, Body(TopcTag::ACS_layer_access, {107, 1, 2, 3})}}},
        {"snapshot create", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_snapshot_create, {41}); },
         {{33, Body(TopcTag::ACS_snapshot_create, {108, 41})}}},
        {"old scope", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_snapshot_old_scope, {scope32}); },
         {{25, Body(TopcTag::ACS_snapshot_scope, {108, scope32})}}, true},
        {"snapshot ok", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_snapshot_ok, {42}); },
         {{35, Body(TopcTag::ACS_snapshot_ok, {108, 42})}}},
        {"ram free", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_ram_free_is, {43, 44}); },
         {{34, Body(TopcTag::ACS_snapshot_stats_are, {108, 43, 44})}}},
        {"snapshot mode", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_snapshot_mode, {45}); },
         {{37, Body(TopcTag::ACS_snapshot_mode, {108, 45})}}},
        {"stem contents", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_stem_contents, {stem108}); },
         {{38, Body(TopcTag::ACS_stem_contents, {109, stem108})}}},
        {"fmdi mode", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_fmdi_mode, {std::uint8_t{2}}); },
         {{40, Body(TopcTag::ACS_fmdi_mode, {103, std::uint8_t{2}})}}},
        {"debug text", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_output_debug, {2, text}); },
         {{23, Body(TopcTag::ACS_output_debug, {0, 0, 2, text})}}, true},
        {"function key", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_function_key, {6, 2, text}); },
         {{44, Body(TopcTag::ACS_function_key, {110, 6, 2, text})}}},
        {"channel map", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_channel_map, {map1280}); },
         {{50, Body(TopcTag::ACS_channel_map, {111, map1280})}}},
        {"channel map update", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_channel_map_update, {1, 2, std::int16_t{-3}}); },
         {{51, Body(TopcTag::ACS_channel_map_update, {111, 1, 2, std::int16_t{-3}})}}},
        {"calibration", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_calib_data, {1, 2, calib}); },
         {{46, Body(TopcTag::ACS_calib_data, {113, 1, 2, calib})}}},
        {"desk setup and its notice", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_v_request_desk_setup, {7, 2, text}); },
         {{54, Body(TopcTag::ACS_v_desk_setup, {114, 7, 2, text})}, debugSaved(0)}, true},
        {"send this snapshot", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_send_this_snapshot, {8, 2, text}); },
         {{55, Body(TopcTag::ACS_send_this_snapshot, {108, 8, 2, text})}}},
        {"snapshot loaded", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_snapshot_was_loaded, {0}); },
         {{0, Body(TopcTag::ACS_result, {102, std::uint8_t{255}})}}, true},
        {"diagnostic state", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_tq_diagnostic_state, {std::uint8_t{1}}); },
         {{56, Body(TopcTag::ACS_tq_diagnostic_state, {115, std::uint8_t{1}})}}},
        {"diagnostic text", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_tq_diagnostic_text, {2, text}); },
         {{23, Body(TopcTag::ACS_output_debug, {115, 0, 2, text})}}},
        {"recall solo", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_recallK7_solo, {std::uint8_t{1}}); },
         {{60, Body(TopcTag::ACS_solo_button_recallK7, {117, std::uint8_t{1}})}}},
        {"single recall", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_single_recall_data, {std::uint8_t{1}, std::uint8_t{2}, std::int16_t{3}}); },
         {{59, Body(TopcTag::ACS_single_recallK7_data, {116, std::uint8_t{1}, std::uint8_t{2}, std::int16_t{3}})}}},
        {"channel recall", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_channel_recall_data, {std::uint8_t{4}, recall126}); },
         {{58, Body(TopcTag::ACS_complete_recallK7_data, {116, std::uint8_t{4}, recall126})}}},
        {"trim selected", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_select_trim_state, {std::int16_t{5}, 1, std::uint8_t{1}}); },
         {{62, Body(TopcTag::acs_console_trim_selected, {118, std::int16_t{5}, std::int16_t{1}, std::uint8_t{1}})}}},
        {"all trims selected", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_all_select_trim_state, {2, Int16s({4, 5})}); },
         {{63, Body(TopcTag::acs_console_trim_all_selected, {118, 2, Int16s({4, 5})})}}},
        {"mic line", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_send_mic_line_states, {std::int16_t{2}, mic4}); },
         {{65, Body(TopcTag::acs_mic_line_parms, {119, std::int16_t{2}, mic4})}}},
        {"full mic line", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_send_full_mic_line_states, {mic480}); },
         {{64, Body(TopcTag::acs_full_mic_line_parms, {119, mic480})}}},
        {"flash up", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_flash_up_response, {1, 2, 3}); },
         {{66, Body(TopcTag::acs_flash_up_response, {120, 1, 2, 3})}}},
        {"surround", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_surroundK7_response, {1, 2}); },
         {{67, Body(TopcTag::acs_surroundK7_response, {128, 1, 2})}}},
        {"fader allocation", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_fader_alloc_and_LS, {alloc[0], alloc[1], alloc[2], alloc[3], alloc[4]}); },
         {{69, Body(TopcTag::acs_set_fader_alloc_and_LS_out, {121, alloc[0], alloc[1], alloc[2], alloc[3], alloc[4]})}}},
        {"stem mixer zero-filled", [=](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_stem_mixer_data, {2, text}); },
         {{70, [] { Bytes b{122, 0, 0, 0, 'h', 'i'}; b.resize(4 + 2048, 0); return b; }()}}},
        {"score panel", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_score_panel_data, {std::uint8_t{9}, std::int16_t{2}, Int16s({-1, 7})}); },
         {{71, Body(TopcTag::acs_topc_set_score_panel_data, {123, std::uint8_t{9}, std::int16_t{2}, Int16s({-1, 7})})}}},
        {"io route", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_io_route, {std::int16_t{4}, std::uint8_t{6}, 0x0A0B0C0D}); },
         {{22, Bytes{103, 0, 0, 0, 4, 0, 6, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0}}}},
        {"rack types", [](AutomationDouble& d) { d.send(RecordTag::autom_to_pc_rack_types, {2, ByteArray{7, 8}}); },
         {{57, Bytes{124, 0, 0, 0, 2, 0, 0, 0, 7, 8, 0}}}},
        {"no cards", [](AutomationDouble& d) {
             // Counts of zero with empty blocks are a valid report. The answer is then the handle,
             // four zero counts and the closing zero byte, 4 + 16 + 1 = 21 bytes.
             d.send(RecordTag::autom_to_pc_io_cards_present, {0, ByteArray{}, 0, ByteArray{}, 0, ByteArray{}, 0, ByteArray{}});
         },
         {{20, Bytes{103, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}}},
    };
}

// Sends the whole table back to back and compares the stream as one sequence, so it covers the
// order between different kinds of answer as well as their contents.
TEST_P(PcAnswersTest, AnswersGoToTheClientWithTheHandleOfTheirKind) {
    Begin(true);
    const std::vector<Answer> answers = Answers();
    for (const Answer& a : answers) a.send(*m_Desk);
    Finish();
    const std::vector<Message> sent = Sent();
    // Runs through all messages sent, across the entries, because one entry may account for two of
    // them.
    std::size_t at = 0;
    for (const Answer& a : answers)
        for (const Message& expected : a.expected) {
            // Must be an ASSERT: after a missing message the index would run past the end of the
            // list.
            ASSERT_LT(at, sent.size()) << a.what;
            EXPECT_EQ(sent[at].tag, expected.tag) << a.what;
            EXPECT_EQ(sent[at].body, expected.body) << a.what;
            ++at;
        }
    // Catches messages beyond the expected ones, which the loop above would never look at.
    EXPECT_EQ(at, sent.size());
    EXPECT_EQ(m_Engine.RefusedTags(), 0u);
}

// With no handle set an answer must still be taken off the link to its last byte. If its reader
// stopped early or went too far, the following frame would be misread and the run would fail at
// that answer, whose name is in the message.
TEST_P(PcAnswersTest, WhileNobodyAskedAnswersAreReadWholeAndDropped) {
    Begin(false);
    std::size_t always = 0;
    for (const Answer& a : Answers()) {
        a.send(*m_Desk);
        // The marker: the start frame right behind the answer is the next tag read.
        ASSERT_TRUE(m_Desk->runFrame(1).has_value()) << a.what;
        // Counts messages and not entries. Seven entries are marked, and the desk setup brings its
        // notice along, so 8 messages are expected.
        if (a.always) always += a.expected.size();
    }
    Finish();
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), always);
    for (const Message& m : sent) {
        // The handle is the first field in each of these layouts, so the first four bytes are
        // enough to check it.
        EXPECT_EQ(I32(m.body, 0), 0) << "tag " << int(m.tag) << " carries the empty handle";
    }
    EXPECT_EQ(m_Engine.LinkErrors(), 0u);
}

// The distance is measured from the last time sent, not from the last one received. After 10 has
// gone out, 14 is 4 frames on and is held back, while 15 is 5 frames on and goes. Measured from 14
// it would be only 1 frame on and would be lost.
TEST_P(PcAnswersTest, NonPlayTimecodeGoesOnPastFourFramesAndLocatesWhileStopped) {
    // The engine's reset at the loop's start leaves the PC client's offset at 0 (the offset
    // itself: TheNonPlayTimecodeCarriesThePcClientsOffset).
    Begin(true);
    m_Desk->send(RecordTag::autom_to_pc_non_play_tc, {10, std::uint8_t{1}});  // first
    m_Desk->send(RecordTag::autom_to_pc_non_play_tc, {14, std::uint8_t{0}});  // 4 frames on
    m_Desk->send(RecordTag::autom_to_pc_non_play_tc, {15, std::uint8_t{0}});  // 5 frames on
    Finish();
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, Body(TopcTag::ACS_time, {101, 10, std::uint8_t{1}}));
    EXPECT_EQ(sent[1].body, Body(TopcTag::ACS_time, {101, 15, std::uint8_t{0}}));
    // The target stays at 15 after the locate is done. Only the pending mark is taken back by the
    // frame that Finish runs, and that frame also moves currentFrame to 15.
    EXPECT_EQ(m_Engine.Events().Pass().locateTarget, 15);
    EXPECT_FALSE(m_Engine.Events().Pass().locatePending) << "the next frame made the locate";
    EXPECT_EQ(m_Engine.Events().Run().currentFrame, 15);
}

// The handler called directly, with the PC client's offset set as its request leaves it.
TEST(PcAnswersOffsetTest, TheNonPlayTimecodeCarriesThePcClientsOffset) {
    testkit::ScopedSuite suite;
    // This engine is never started, so there is no engine thread and the test may change its state
    // and call its handlers from here.
    CAutomationEngine engine{{}};
    enginetest::PcCapture pc(engine.PcSender());
    CEventEngine& events = engine.Events();
    events.PcHandles().time = 101;
    // The offset is added before the time is compared, sent or used as a target, so frame 10
    // counts as 110 throughout.
    events.Pass().frameOffset = 100;
    // The table the engine filled from its parts, as the program uses it.
    const CRecordHandlerTable& table = engine.Handlers();
    // Packs the tag as it would come over the link, a tag byte, a 32-bit frame and a flag byte,
    // and decodes it in the record direction, so the handler gets a message built by the real
    // decoder. The ASSERT leaves only this lambda.
    const auto send = [&](std::int32_t frame, std::uint8_t flag) {
        const ByteArray bytes = TagMessage::pack("%b%d%b", {84, frame, flag});
        const auto message = AutomationTags::decode(TagDirection::Record, bytes.span());
        ASSERT_TRUE(message);
        table.Handle(84, *message);
    };
    send(10, 1);  // 110: first
    send(14, 0);  // 114: 4 frames on
    send(15, 0);  // 115: 5 frames on
    const std::vector<Message> sent = pc.Messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, Body(TopcTag::ACS_time, {101, 110, std::uint8_t{1}}));
    EXPECT_EQ(sent[1].body, Body(TopcTag::ACS_time, {101, 115, std::uint8_t{0}}));
    // No frame pass runs in this test, so the locate is still waiting here, unlike in the test
    // over the link.
    EXPECT_TRUE(events.Pass().locatePending);
    EXPECT_EQ(events.Pass().locateTarget, 115);
}

TEST_P(PcAnswersTest, NonPlayTimecodeStaysStillWhileSwitchedOffOrANewMixLoads) {
    // The mark is set before the engine starts, since the engine thread owns the run state from
    // then on.
    Begin(true, [](CEventEngine& events) { events.Run().newMixMark = true; });
    m_Desk->send(RecordTag::autom_to_pc_non_play_tc, {50, std::uint8_t{0}});
    Finish();
    EXPECT_EQ(Sent().size(), 1u) << "the time goes on";
    EXPECT_FALSE(m_Engine.Events().Pass().locatePending) << "no locate while a new mix loads";
    // The frame run by Finish would have carried out a pending locate to 50, so a current frame of
    // 0 confirms that none was asked for.
    EXPECT_EQ(m_Engine.Events().Run().currentFrame, 0);
}

// The answer is a table of 168 bytes a path, made of 7 slots of 24 bytes. A route's value fills
// the first four bytes of its slot and the other 20 stay zero.
TEST_P(PcAnswersTest, TheRoutingTableHoldsEachRouteInEntryZeroOfItsSlot) {
    Begin(true);
    ByteArray routes;
    // Builds one route record of 8 bytes: the embedded tag byte, the path, the slot and the value.
    const auto route = [&](std::uint8_t tagByte, std::int16_t path, std::uint8_t slot, std::int32_t value) {
        routes.u8(tagByte).i16(path).u8(slot).i32(value);
    };
    // Lands at 2 * 168 + 6 * 24 = 480 in the table. Slot 6 is the last valid one, so together with
    // slot 7 below it tests both sides of the limit.
    route(78, 2, 6, 0x11223344);
    route(99, 500, 0, 5);  // path outside the table: left out
    route(78, 1, 7, 6);    // slot outside the table: left out
    route(0, 0, 1, -2);    // the embedded tag byte is not looked at
    m_Desk->send(RecordTag::autom_to_pc_io_routing, {4, routes});
    // An empty list sent after a filled one shows that each answer starts from zeros and does not
    // carry over routes from the previous one.
    m_Desk->send(RecordTag::autom_to_pc_io_routing, {0, ByteArray{}});
    Finish();
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    const Bytes& table = sent[0].body;
    ASSERT_EQ(table.size(), 8u + 6 * 168) << "the handle, the path count, 168 bytes a path";
    EXPECT_EQ(I32(table, 0), 103);
    EXPECT_EQ(I32(table, 4), 6);
    Bytes expected(6 * 168, 0);
    // Writes the value lowest byte first at the start of its slot. For path 0, slot 1 and -2 that
    // is FE FF FF FF at offset 24.
    const auto put = [&](int path, int slot, std::int32_t value) {
        const std::size_t at = static_cast<std::size_t>(path * 168 + slot * 24);
        for (int b = 0; b < 4; ++b) expected[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
    };
    put(2, 6, 0x11223344);
    put(0, 1, -2);
    EXPECT_EQ(Bytes(table.begin() + 8, table.end()), expected);
    EXPECT_EQ(sent[1].body, Body(TopcTag::ACS_io_routing, {103, 6, std::span<const std::uint8_t>(Bytes(6 * 168, 0))}))
        << "no routes: zeros for every allocated path";
}

TEST_P(PcAnswersTest, CardsAreForwardedAsReported) {
    Begin(true);
    // Two cards with 84 bytes of record, 28 bytes of details and one 32-bit word each. The counts
    // and blocks must come through unchanged, and only the zero byte at the end is added.
    const ByteArray records = Fill(2 * 84, 0x84), details = Fill(2 * 28, 0x28), words = Int32s({-1, 2});
    m_Desk->send(RecordTag::autom_to_pc_io_cards_present, {2, ByteArray{1, 0}, 2, records, 2, details, 2, words});
    Finish();
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body,
              Body(TopcTag::ACS_cards_present, {103, 2, ByteArray{1, 0}, 2, records, 2, details, 2, words, std::uint8_t{0}}));
}

// Two tables are kept from different tags: the chains of each gang, from the assignments, and the
// gang members, from the single gang data. The order of the sends matters, because the later ones
// clear or try to overwrite what the earlier ones left.
TEST_P(PcAnswersTest, GangMapsFromTheConsoleAndThePc) {
    Begin(true);
    // The list 5, 1, 4 becomes a chain in which each path's entry holds the next path: 5 leads to
    // 1, 1 leads to 4, and 4 ends with -1.
    m_Desk->send(RecordTag::autom_to_pc_gang_map_from_assignments, {std::int16_t{2}, std::int16_t{3}, Int16s({5, 1, 4})});
    m_Desk->send(RecordTag::autom_to_pc_gang_map_from_assignments, {std::int16_t{-1}, std::int16_t{0}, ByteArray{}});
    // The first entry of the list is not a member, so the three entries 9, 8, 6 make a gang of 8
    // and 6, and the answer to the PC client says 2.
    m_Desk->send(RecordTag::autom_to_pc_single_gang_data, {std::int16_t{7}, 3, Int16s({9, 8, 6})});
    m_Desk->send(RecordTag::autom_to_pc_single_gang_data, {std::int16_t{-1}, 2, Int16s({1, 2})});
    // Once the PC sent gang maps, the console's are read and ignored.
    m_Desk->send(RecordTag::autom_to_pc_gang_map_from_assignments, {std::int16_t{2}, std::int16_t{2}, Int16s({3, 4})});
    // The chain table goes out on the PC sender's own thread, and the answers after it follow it.
    ASSERT_TRUE(testkit::eventually([&] { return Sent().size() >= 3; }));
    Finish();
    const CPcAnswers& answers = m_Engine.PcAnswers();
    // Both gang tables are flat with 500 paths a gang, so gang 2, path 5 is entry 1005.
    const auto chain = [&](int gang, int path) { return answers.gangChains[static_cast<std::size_t>(gang * 500 + path)]; };
    // Path 3 doubles as the check that the last assignment was ignored: its list 3, 4 would have
    // made the entry of path 3 lead to 4.
    EXPECT_EQ((std::vector<int>{chain(2, 5), chain(2, 1), chain(2, 4), chain(2, 3)}), (std::vector<int>{1, 4, -1, -1}));
    EXPECT_TRUE(m_Engine.Events().Pass().gangMapsReceived);
    EXPECT_EQ(answers.gangMembers[7 * 500 + 9], -1) << "gang -1 cleared the membership table";
    // The clearing by gang -1 reaches the membership table only. The gang noted for each path
    // survives it, so paths 8 and 6 still name gang 7.
    EXPECT_EQ(answers.gangOfPath[8], 7);
    EXPECT_EQ(answers.gangOfPath[6], 7);
    EXPECT_EQ(answers.gangOfPath[9], -1) << "the first of the list is no member";

    const std::vector<Message> sent = Sent();
    // The chain table (500000 bytes) through the block buffer in one piece, then both gang answers.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].tag, 14);
    // The second word joins the table's number 102 with the bit for the block buffer. The length
    // 500000 is 500 gangs times 500 paths times 2 bytes, and it appears again as the length of
    // this piece because the table was not split.
    EXPECT_EQ((std::vector<std::int32_t>{I32(sent[0].body, 0), I32(sent[0].body, 4), I32(sent[0].body, 8),
                                         I32(sent[0].body, 12), I32(sent[0].body, 16), I32(sent[0].body, 20)}),
              (std::vector<std::int32_t>{125, 102 | 0x8000, 500000, 0, 1, 500000}));
    ASSERT_EQ(m_Taken.size(), 250000u);
    // The copy taken from the block buffer has the same layout as the kept table, so the chain of
    // gang 2 is found at the same index.
    EXPECT_EQ(m_Taken[2 * 500 + 5], 1);
    EXPECT_EQ(m_Taken[2 * 500 + 4], -1);
    EXPECT_EQ(sent[1].body, Body(TopcTag::ACS_single_gang_data, {112, std::int16_t{7}, std::int16_t{2}, Int16s({8, 6})}));
    EXPECT_EQ(sent[2].body, Body(TopcTag::ACS_single_gang_data, {112, std::int16_t{-1}, std::int16_t{1}, Int16s({2})}))
        << "gang -1 sends n - 1 and the list from its second entry";
}

TEST_P(PcAnswersTest, KeptTablesAndQuietCases) {
    // Set up before the engine starts, so lines traced at any point of the run are collected.
    enginetest::TraceLines trace;
    Begin(true, [](CEventEngine& events) { events.PcHandles().trimWindowOpen = false; });
    // Room for 96 surround groups: one settings byte, nine name bytes and one 16-bit assignment
    // each, so the names take 96 * 9 = 864 bytes.
    ByteArray settings = Fill(96, 0), names = Fill(864, 0), assignments;
    const std::string name = "Surround1";
    settings.putU8(1, 5);
    // Offset 9 is where the name of group 1 starts. All nine characters are filled to show that
    // only the first eight are kept, so Surround1 is stored as Surround. The zeros of group 0 are
    // stored as spaces.
    for (std::size_t c = 0; c < 9; ++c) names.putU8(9 + c, static_cast<std::uint8_t>(name[c]));
    for (int group = 0; group < 96; ++group) assignments.i16(group == 1 ? 40 : -1);
    m_Desk->send(RecordTag::autom_to_pc_surround_config, {settings, names, assignments});
    m_Desk->send(RecordTag::autom_to_pc_snapshot_scope, {Fill(10000, 1), Fill(2000, 2)});
    m_Desk->send(RecordTag::autom_to_pc_current_partitions, {Fill(24, 0), Int32s({0, 1, 0, 0, 0, 3}), 0});
    // Snapshot 0 gives a result message in the table of answers, while -1 must give none.
    m_Desk->send(RecordTag::autom_to_pc_snapshot_was_loaded, {-1});
    m_Desk->send(RecordTag::autom_to_pc_select_trim_state, {std::int16_t{1}, 2, std::uint8_t{1}});
    m_Desk->send(RecordTag::autom_to_pc_select_trim_state, {std::int16_t{1}, 0, std::uint8_t{1}});
    m_Desk->send(RecordTag::autom_to_pc_all_select_trim_state, {1, Int16s({3})});
    // Path 600 has no entry among the route handles, so the answer has to be dropped before the
    // handle is looked up.
    m_Desk->send(RecordTag::autom_to_pc_rte_parms, {600, 1, Int16s({0, 0, 0, 0})});
    Finish();
    const CEventEngine& events = m_Engine.Events();
    EXPECT_EQ(std::string(events.Surround().names[1].begin(), events.Surround().names[1].end()), "Surround");
    EXPECT_EQ(std::string(events.Surround().names[0].begin(), events.Surround().names[0].end()), "        ");
    EXPECT_EQ(events.Surround().settings[1], 5);
    EXPECT_EQ(events.Surround().assignments[1], 40);
    EXPECT_EQ(m_Engine.PcAnswers().snapshotScope[9999], 1);
    EXPECT_EQ(m_Engine.PcAnswers().snapshotScopeExtra[0], 2);
    EXPECT_EQ(m_Engine.PcAnswers().partitionCount, 2) << "words 1 and 5 of the second block";
    std::vector<int> tags;
    for (const Message& m : Sent()) tags.push_back(m.tag);
    // Only the surround setup and the partitions reach the PC client, in the order they were sent.
    // The snapshot scopes are kept in the engine without a message.
    EXPECT_EQ(tags, (std::vector<int>{68, 31})) << "nothing for a snapshot of -1, a closed trim window or path 600";
    EXPECT_TRUE(trace.Contains("Sent surround groups; : 1"));
    EXPECT_TRUE(trace.Contains("TW CLOSED NO select"));
    EXPECT_TRUE(trace.Contains("Trim NOT open and NOT sending ALL select"));
}

TEST_P(PcAnswersTest, TheMasterTouchSummaryGoesToTheAdvancedAutomationClient) {
    Begin(true);
    // The engine is stopped first, so the test can fill the partition state and call the summary
    // itself without a second thread at work on either.
    Finish();
    CPcAnswers& answers = m_Engine.PcAnswers();
    // The state 0x101 must go out as 1, and the mode 0x102 further down as 2: each is cut to its
    // low byte in the summary.
    const std::array<std::int32_t, 3> states{2, 0, 0x101}, framesA{10, 20, 30}, framesB{-1, 0, 1};
    for (std::size_t p = 0; p < 3; ++p) {
        CFramePass::Partition& partition = m_Engine.FramePass().partitions[p];
        m_Engine.Modes().collectState[p] = states[p];
        partition.takeoverFrameA = framesA[p];
        partition.takeoverFrameB = framesB[p];
    }
    m_Engine.Modes().collectActive = {false, true, false};
    m_Engine.Modes().collectMode = {0x102, 1, 0};
    // Removes what the start of the engine sent, so the single message counted below is the
    // summary.
    m_Pc.Clear();
    answers.SendMasterTouchSummary();
    const std::vector<Message> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].tag, 73);
    EXPECT_EQ(sent[0].body, Body(TopcTag::acs_topc_AdvancedAutoCommand,
                                 {126, ByteArray{2, 1, 0}, ByteArray{0, 1, 0}, ByteArray{2, 0, 1},
                                  Int32s({10, 20, 30}), Int32s({-1, 0, 1})}));
}

INSTANTIATE_TEST_SUITE_P(Transports, PcAnswersTest,
                         ::testing::Values(AutomationDouble::Transport::SharedMemory, AutomationDouble::Transport::Tcp),
                         [](const auto& info) {
                             // The name becomes part of the test's name, where the test library
                             // accepts only letters, digits and underscores.
                             return info.param == AutomationDouble::Transport::Tcp ? "Tcp" : "SharedMemory";
                         });

}  // namespace
}  // namespace korvane
