// korvane-fuzz-seeds <repository>: writes the seed inputs of every fuzz target into its corpus
// folder (<dir>/<sub>/fuzz/corpus/<target>/seed-*), made with the suite's own encoders, so the
// fuzzers start from well-formed messages of every kind. Reproducers of faults sit beside them
// as repro-* files and are never written here.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bridges/preamp/PreampLine.h"
#include "bridges/preamp/PreampSerialLink.h"
#include "common/devices/PpcRecord.h"
#include "common/wire/AutomationTags.h"
#include "common/wire/BridgePacket.h"
#include "common/wire/DeskMessage.h"
#include "common/wire/FsLinkMessages.h"
#include "common/wire/PreampPackets.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/SerialTimecodeReply.h"
#include "deskengine/panellink/ConsoleFrame.h"
#include "mixengine/engine/fuzz/PcAnswerTags.h"
#include "platform/registry/RegistryDatabase.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/Clock.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/daw/PreampControlMessages.h"
#include "testkit/preamp/PreampUnitSimulator.h"
#include "testkit/timecode/LtcReaderBox.h"

namespace {

using namespace korvane;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Set once from the command line, before main calls the first seed function. Write and
// DeskDescriptions build their paths from it, and while it is empty those paths would be relative
// to the current folder.
fs::path g_Repository;
// Counts calls of Write, not distinct files: two seeds written under one name in one folder count
// as two although the second replaces the first.
int g_nWritten = 0;

// Puts one seed under the repository, making its folder first where it is missing. The file is
// opened truncating, so a second run replaces seeds of the same name and leaves everything else
// alone; a seed that is renamed here therefore stays behind under its old name. The "seed-" prefix
// is what keeps repro-* files out of reach. Names must be unique within a folder, and empty bytes
// give an empty file.
void Write(const char* folder, const std::string& name, const Bytes& bytes) {
    const fs::path directory = g_Repository / folder;
    fs::create_directories(directory);
    std::ofstream out(directory / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++g_nWritten;
}

// Copies the viewed bytes, so the result may outlive the temporary an encoder returned.
Bytes Of(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }
// Concatenates the parts in list order into a new vector, which is why callers can write x =
// Join({x, more}): the old x is copied into the list before the assignment. A braced part is a
// list of byte values, so {200} is the one byte 200, while Bytes(70, 'd') in parentheses is
// seventy bytes. Braces also refuse narrowing, hence the casts on every value that is not a
// constant.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}
// Takes the characters alone, without a terminating zero; callers add {0} where a format wants
// one.
Bytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// Default-constructs each alternative of the DeskRecord variant by its index and encodes it. An
// alternative added to the variant is picked up by every caller without a change here, as long as
// it can be default-constructed. The results come in the order of the variant's alternatives.
template <std::size_t... I>
std::vector<ByteArray> EveryDeskRecord(std::index_sequence<I...>) {
    std::vector<ByteArray> records;
    (records.push_back(DeskMessage::encode(DeskRecord(std::in_place_index<I>))), ...);
    return records;
}

// Names each seed after the record's first byte, the type number. Two alternatives encoding to the
// same first byte would share a file name, and the later one would win.
void DeskMessages() {
    for (const ByteArray& record : EveryDeskRecord(std::make_index_sequence<std::variant_size_v<DeskRecord>>()))
        Write("common/wire/fuzz/corpus/DeskMessage", "type" + std::to_string(record[0]), Of(record));
}

void ScreenLinkSequences() {
    // [u16 length][payload] pieces: every record once, then a burst of lamp messages.
    Bytes all;
    // Each piece is written alone and also appended to the running stream, so the target gets both
    // a single message and a long run of different ones.
    for (const ByteArray& record : EveryDeskRecord(std::make_index_sequence<std::variant_size_v<DeskRecord>>())) {
        // The length goes out low byte first and counts the payload only, not its own two bytes: a
        // record of 300 bytes is preceded by 0x2C, 0x01.
        const Bytes piece = Join({{static_cast<std::uint8_t>(record.size()), static_cast<std::uint8_t>(record.size() >> 8)},
                                  Of(record)});
        Write("deskengine/links/fuzz/corpus/ScreenLink", "type" + std::to_string(record[0]), piece);
        all = Join({all, piece});
    }
    Write("deskengine/links/fuzz/corpus/ScreenLink", "every-type", all);
    Bytes lamps;
    // Each round adds five bytes, the length 3 as 3, 0 and then the payload 3, i, 1, so the twenty
    // rounds give 100 bytes that differ only in i.
    for (int i = 0; i < 20; ++i) lamps = Join({lamps, {3, 0, 3, static_cast<std::uint8_t>(i), 1}});
    Write("deskengine/links/fuzz/corpus/ScreenLink", "lamps", lamps);
}

// Encodes a tag with the emptiest arguments its layout allows, by walking the layout's items and
// making one argument for each item after the tag number. Callers need a tag that has a layout,
// because both the format and the block rules are read from it.
ByteArray ZeroArgsOf(const AutomationTag& tag) {
    std::vector<TagArg> args;
    const std::string items = TagMessage::items(tag.format);
    std::vector<ByteArray> blocks;
    // At most one block is made for each item, so this reserve covers them all and blocks never
    // reallocates. Arguments that refer to an element of blocks stay valid until encode has run.
    blocks.reserve(items.size());
    // Index into tag.blocks, which has entries for the 'p' items only. It moves separately from i:
    // with the items number, value, p, value, p, the block at i = 2 uses rule 0 and the one at i =
    // 4 uses rule 1.
    std::size_t block = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i == 0) continue;  // the tag number: encode puts it in
        if (items[i] == 'p') {
            const TagBlockSize& rule = tag.blocks[block++];
            // A fixed block must have its full declared size. A block of any other kind is left
            // empty, which agrees with a count argument that is also 0.
            blocks.emplace_back(rule.kind == TagBlockSize::Kind::Fixed ? rule.bytes : 0);
            args.emplace_back(blocks.back());
        } else {
            // Numbers, counts included, are 0, so no count promises bytes that the blocks do not
            // hold.
            args.emplace_back(0);
        }
    }
    return AutomationTags::encode(tag, args);
}

// Writes one seed per tag with a layout. The leading byte tells the target the direction, 1 for
// replay and 0 for anything else, and the file name repeats it because a number alone does not say
// which table it belongs to.
void AutomationTagMessages() {
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (!tag.hasLayout()) continue;
        const bool replay = tag.direction == TagDirection::Replay;
        Write("common/wire/fuzz/corpus/AutomationTags",
              std::string(replay ? "replay" : "record") + std::to_string(tag.number),
              Join({{static_cast<std::uint8_t>(replay ? 1 : 0)}, Of(ZeroArgsOf(tag))}));
    }
    // With zero arguments the text of replay_debug has no characters, so this seed adds one whose
    // count 5 matches the five letters.
    Write("common/wire/fuzz/corpus/AutomationTags", "replay4-text",
          Join({{1}, Of(AutomationTags::encode(ReplayTag::replay_debug, {5, ByteArray{'h', 'e', 'l', 'l', 'o'}}))}));
}

// RECORD tags for MixEngine's handlers, each with its fields: every tag of the catalogue with
// zeros, and a console's set-up of six paths in partitions with their flags.
void RecordHandlersSeeds() {
    // Both seeds are whole streams in one file, so a handler meets each tag with the state the
    // earlier tags left behind.
    const char* folder = "mixengine/engine/fuzz/corpus/RecordHandlers";
    Bytes zeros;
    for (const AutomationTag& tag : AutomationTags::all())
        if (tag.hasLayout() && tag.direction == TagDirection::Record) zeros = Join({zeros, Of(ZeroArgsOf(tag))});
    Write(folder, "every-tag-zero", zeros);
    // One byte for each of the six paths; its length has to equal the 6 passed in front of it to
    // autom_paths_allocated.
    const ByteArray allocated(6);
    ByteArray map;
    // Fourteen pairs of 32-bit numbers, 112 bytes in all. The first pair is 0, 6 and the other
    // thirteen are 6, 0: read as start and count, section 0 holds all six paths and the others are
    // empty.
    for (int section = 0; section < 14; ++section) map.i32(section == 0 ? 0 : 6).i32(section == 0 ? 6 : 0);
    ByteArray partitions;
    // Three numbers, matching the count 3 given to autom_path_in_partition.
    for (const std::int32_t p : {2, 1, 0}) partitions.i32(p);
    const ByteArray flags{1, 0, 1};
    // The allocation goes first, because the tags after it speak of paths and partitions. The
    // numbers 0 and 5 that follow are the first and the last of six.
    Write(folder, "six-paths",
          Join({Of(AutomationTags::encode(RecordTag::autom_paths_allocated, {6, allocated, map, ByteArray(22000), 1})),
                Of(AutomationTags::encode(RecordTag::autom_path_in_partition, {0, 3, partitions})),
                Of(AutomationTags::encode(RecordTag::autom_single_path_in_partition, {5, 2})),
                Of(AutomationTags::encode(RecordTag::autom_enable_flags, {1, flags})),
                Of(AutomationTags::encode(RecordTag::auto_takeover_time, {2, 40}))}));
}

// FROMPC requests for MixEngine's handlers: every request of the catalogue with zeros, and a
// client's tables of automation data (one of them empty) with a value set between them.
void FromPcRequestsSeeds() {
    const char* folder = "mixengine/engine/fuzz/corpus/FromPcRequests";
    Bytes zeros;
    for (const AutomationTag& tag : AutomationTags::pcTags())
        if (tag.hasLayout() && tag.direction == TagDirection::FromPc) zeros = Join({zeros, Of(ZeroArgsOf(tag))});
    Write(folder, "every-request-zero", zeros);
    // Sends a whole table in one message: its size appears twice, around the 0 and the 1, and the
    // complete block follows. An empty table keeps the same form with both sizes 0.
    const auto chunk = [](std::int32_t type, const ByteArray& data) {
        return Of(AutomationTags::encode(FromPcTag::ACS_recv_auto_data,
                                         {1, type, static_cast<std::int32_t>(data.size()), 0, 1,
                                          static_cast<std::int32_t>(data.size()), data}));
    };
    ByteArray table(1000);
    // The values count up and start over every 256 bytes, so byte 256 is 0 again and byte 999 is
    // 231.
    for (std::size_t i = 0; i < table.size(); ++i) table.putU8(i, static_cast<std::uint8_t>(i));
    // The tables have types 9, 2 and 0, and only the first holds data. The value is set after type
    // 2 and before type 0, while the table data sent earlier is already in place.
    Write(folder, "tables",
          Join({chunk(9, table), chunk(2, ByteArray{}),
                Of(AutomationTags::encode(FromPcTag::ACS_set_value,
                                          {1, std::int16_t{3}, std::uint8_t{1}, std::uint8_t{2}, std::int16_t{9}})),
                chunk(0, ByteArray{})}));
}

// The PC client's FROMPC stream as the PC reader reads it: every request of the catalogue with
// zeros, each followed by a number beyond the table (its byte alone), and a chunk of automation
// data that stops inside its block.
void FromPcStreamSeeds() {
    const char* folder = "mixengine/engine/fuzz/corpus/FromPcStream";
    Bytes requests;
    // The lone 200 after each request makes the reader deal with an unknown number and then find
    // the start of the next request, over and over in the same stream.
    for (const AutomationTag& tag : AutomationTags::pcTags())
        if (tag.hasLayout() && tag.direction == TagDirection::FromPc) requests = Join({requests, Of(ZeroArgsOf(tag)), {200}});
    Write(folder, "every-request-and-beyond-the-table", requests);
    ByteArray table(300);
    // Steps of three, cut to a byte: byte 85 is 255 and byte 86 is 2.
    for (std::size_t i = 0; i < table.size(); ++i) table.putU8(i, static_cast<std::uint8_t>(i * 3));
    const Bytes chunk = Of(AutomationTags::encode(FromPcTag::ACS_recv_auto_data,
                                                  {1, 9, static_cast<std::int32_t>(table.size()), 0, 1,
                                                   static_cast<std::int32_t>(table.size()), table}));
    // The block is the last argument, so dropping 100 bytes leaves 200 of its 300 while the sizes
    // in front still say 300. The reader has to wait for bytes that do not come.
    Write(folder, "chunk-cut-in-its-block", Bytes(chunk.begin(), chunk.end() - 100));
}

// Writes more than timecode: after the MIDI and LTC seeds for the engine and the port tester come
// the ones for ReplayTags, ReplayReply and NamesRecords. Look here when one of those corpora needs
// a change.
void TimecodeSeeds() {
    // MIDI timecode: two rounds of quarter frames at each rate, then a full position.
    for (int bits = 0; bits < 4; ++bits) {
        Bytes run;
        // A complete position takes eight quarter frames, so the second round gives the reader a
        // full set after it has already assembled one.
        for (int round = 0; round < 2; ++round) {
            // The low nibbles of the eight pieces, units before tens: 4, 1 is frame 0x14 = 20,
            // then second 3, minute 2, hour 1. The last piece also carries the rate in bits 1 and
            // 2, so bits = 3 makes it 6.
            const int values[8] = {4, 1, 3, 0, 2, 0, 1, bits << 1};
            for (int piece = 0; piece < 8; ++piece)
                run = Join({run, {2, 0xF1, static_cast<std::uint8_t>(piece << 4 | values[piece])}});
        }
        // The leading 12 counts the bytes from 0xF0 through 0xF7. This message is the same in all
        // four seeds; only the quarter frames before it change with the rate.
        run = Join({run, {12, 0xF0, 0x7F, 0x7F, 0x01, 0x01, 0, 0, 0x61, 2, 3, 36, 0xF7}});
        Write("deskengine/links/fuzz/corpus/MtcDatagram", "rate" + std::to_string(bits), run);
    }
    // Two messages that start properly and stop early: 0xF1 alone, without the data byte it needs,
    // and ten bytes from 0xF0 that have no closing 0xF7. The lengths 1 and 10 themselves are
    // right.
    Write("deskengine/links/fuzz/corpus/MtcDatagram", "bare-and-short", {1, 0xF1, 10, 0xF0, 0, 0, 0, 0, 0, 0, 1, 2, 3});
    // LTC: a second of 25 fps replies, then one with a bad sum and a drop-frame status.
    Bytes ltc;
    // Thirty replies, so the run crosses a second: frame 24 is second 3, frame 24, then frame 25
    // is second 4, frame 0, and the last is second 4, frame 4.
    for (int frame = 0; frame < 30; ++frame) {
        const SerialTimecodeReply reply = SerialTimecodeReply::Make(1, 2, 3 + frame / 25, frame % 25, 0);
        ltc = Join({ltc, Of(reply.bytes)});
    }
    // The first five bytes of the bad reply add up to 10, but the sum says 9. The reply after it
    // is well formed, so a reader that drops the bad one still has something to read.
    ltc = Join({ltc, {1, 2, 3, 4, 0, 9, 0}, Of(SerialTimecodeReply::Make(0, 1, 0, 2, 1).bytes)});
    Write("deskengine/links/fuzz/corpus/LtcReply", "frames", ltc);
    // The port tester's reading of the same box: the box's own replies (one with status bits), a bad
    // sum, and nibbles above 9 whose sum holds.
    Write("porttester/ports/fuzz/corpus/TesterLtcReply", "replies",
          Join({Of(testkit::LtcReaderBox::Reply(1, 30, 20, 10, 0)), Of(testkit::LtcReaderBox::Reply(23, 59, 59, 24, 0x81)),
                {0x10, 0x20, 0x30, 0x01, 0x00, 0x62, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x04}}));
    // Replay frames: every replay tag with a layout, zero arguments, then tag 2; and the capped ones.
    Bytes frame;
    // Tag 2 is held back here and written once behind all the others, as a bare number. Tag 255 is
    // left out altogether.
    for (const AutomationTag& tag : AutomationTags::all())
        if (tag.direction == TagDirection::Replay && tag.hasLayout() && tag.number != 2 && tag.number != 255)
            frame = Join({frame, Of(ZeroArgsOf(tag))});
    Write("deskengine/links/fuzz/corpus/ReplayTags", "every-tag", Join({frame, {2}}));
    // The counts 120 and 5000 equal the sizes of their blocks, so the messages themselves are well
    // formed and only their length is unusual.
    Write("deskengine/links/fuzz/corpus/ReplayTags", "capped",
          Join({Of(AutomationTags::encode(ReplayTag::replay_debug, {120, ByteArray(120)})),
                Of(AutomationTags::encode(ReplayTag::replay_generic_record, {1, 5000, ByteArray(5000)})),
                Of(AutomationTags::encode(ReplayTag::autom_from_pc_set_trim_select, {3, 1, 1})), {2}}));
    // Answers outside a frame: each question's answer, a long text, a number without a layout.
    Write("deskengine/links/fuzz/corpus/ReplayReply", "answers",
          Join({Of(AutomationTags::encode(ReplayTag::autom_curr_meta_mode, {3})),
                Of(AutomationTags::encode(ReplayTag::autom_curr_mode, {6, 1})),
                Of(AutomationTags::encode(ReplayTag::autom_done, {1})),
                Of(AutomationTags::encode(ReplayTag::replay_usage, {1, 3})),
                Of(AutomationTags::encode(ReplayTag::autom_vdu, {300, ByteArray(300)})), {200}}));
    // Names records: kind 23 with two strips (the second beyond the record), kind 24 with one.
    Bytes names{0};
    // Each strip adds 25 bytes, its number and 24 letters. The letters run from 'a' to 'x' and
    // never wrap, because 24 is less than 26, and the file is 51 bytes long.
    for (const std::uint8_t strip : {std::uint8_t{5}, std::uint8_t{80}}) {
        names.push_back(strip);
        for (int i = 0; i < 24; ++i) names.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    Write("deskengine/engine/fuzz/corpus/NamesRecords", "two-strips", names);
    // The first byte is 1 here and 0 in the seed above, which is how the target tells the two
    // kinds of record apart.
    Bytes single{1, 70};
    for (int i = 0; i < 24; ++i) single.push_back(static_cast<std::uint8_t>('N'));
    Write("deskengine/engine/fuzz/corpus/NamesRecords", "one-strip", single);
}

// The first byte gives the direction of the packet: 0 for those made by the console encoders,
// named "to-", and 1 for the rest, named "from-".
void BridgePackets() {
    const char* folder = "common/wire/fuzz/corpus/BridgePacket";
    Write(folder, "to-event", Join({{0}, Of(BridgePacket::consoleEvent(2, 10, 1))}));
    Write(folder, "to-level", Join({{0}, Of(BridgePacket::consoleLevel(253, 70, -1200))}));
    Write(folder, "from-key", Join({{1}, Of(BridgePacket::key(1, 12, 1))}));
    Write(folder, "from-pair", Join({{1}, Of(BridgePacket::pair(5, 40, 3, 4))}));
    Write(folder, "from-level", Join({{1}, Of(BridgePacket::level(0, 70, 512))}));
    Write(folder, "from-text", Join({{1}, Of(BridgePacket::text(3, 76, "Kick"))}));
    // Ninety-nine characters against the four of "Kick", for the reader's handling of long text.
    Write(folder, "from-long-text", Join({{1}, Of(BridgePacket::text(0, 121, std::string(99, 'x')))}));
}

// The DAW bridge link: [config][length][packet]...; length 255 selects a channel.
void DawBridgeLinkSeeds() {
    const char* folder = "deskengine/links/fuzz/corpus/DawBridgeLink";
    // Puts a one-byte length before each packet. A packet has to stay below 255 bytes, since that
    // value in the length position means a channel selection instead.
    const auto packets = [](std::initializer_list<ByteArray> list) {
        Bytes all;
        for (const ByteArray& packet : list) {
            all.push_back(static_cast<std::uint8_t>(packet.span().size()));
            all.insert(all.end(), packet.span().begin(), packet.span().end());
        }
        return all;
    };
    // HUI in DAW mode with the DAW page's switch: strip switches, faders, names, meters, V-pot modes.
    Write(folder, "hui-strips",
          Join({{0x14}, packets({BridgePacket::key(0, 20, 1), BridgePacket::key(1, 37, 1), BridgePacket::level(0, 70, -400),
                                 BridgePacket::text(1, 76, "Volu"), BridgePacket::pair(0, 139, 1, 9),
                                 BridgePacket::key(0, 134, 3), BridgePacket::key(0, 133, 5), BridgePacket::key(4, 185, 12),
                                 BridgePacket::key(0, 4, 1), BridgePacket::key(0, 184, 1)}),
                {255, 13, 1}}));
    // Logic: send kinds, label and strip-name texts, channel selects, V-pots.
    Write(folder, "logic-texts",
          Join({{0x05}, packets({BridgePacket::text(0, 118, "SE."), BridgePacket::text(0, 116, "Bnchmrk Guitars Track 7"),
                                 BridgePacket::text(4, 116, "Pan/Surround parameter: Pan"), BridgePacket::key(0, 135, 7),
                                 BridgePacket::key(0, 46, 1), BridgePacket::key(0, 98, 3), BridgePacket::key(0, 8, 1)}),
                {255, 70, 1}}));
    // Nuendo on the DAW console type: strip names and the bank key.
    Write(folder, "nuendo-names",
          Join({{0x26}, packets({BridgePacket::key(0, 134, 2), BridgePacket::text(1, 117, "Vox 12 Volume Bass   "),
                                 BridgePacket::key(1, 60, 4), BridgePacket::key(1, 52, 1), BridgePacket::key(0, 184, 1)})}));
}

// The first byte, 0 to 3, picks which of four packet types the target decodes. Type 1 has two
// seeds because a status record carries either a presence or a settings block.
void PreampPacketsSeeds() {
    const char* folder = "common/wire/fuzz/corpus/PreampPackets";
    Write(folder, "control", Join({{0}, Of(PreampControlPacket{2, PreampControlPacket::kStatusByte, 1, 0x23}.encode())}));
    Write(folder, "presence", Join({{1}, Of(PreampStatusRecord::presence(7, true).encode())}));
    Write(folder, "settings", Join({{1}, Of(PreampStatusRecord::settings(3, PreampSettingsBlock{}).encode())}));
    Write(folder, "state", Join({{2}, Of(PreampStatePacket{3, 0, PreampStatePacket::kMicInput, 14}.encode())}));
    Write(folder, "change", Join({{3}, Of(PreampChangePacket{3, 1, PreampChangePacket::kGainKind, 6}.encode())}));
}

// A DAW's preamp-control datagrams as PreampHuiLink's port reads them.
void PreampControlSeeds() {
    using testkit::PreampControlMessages;
    const char* folder = "bridges/preamp/fuzz/corpus/PreampControl";
    Bytes queries;
    // One query for each of the eight groups, joined so that the target reads them one after
    // another.
    for (std::uint8_t group = 0; group < 8; ++group) queries = Join({queries, Of(PreampControlMessages::presenceQuery(group))});
    Write(folder, "presence-queries", queries);
    Bytes requests;
    for (std::uint8_t group : {0, 3, 7})
        for (std::uint8_t high = 0; high < 8; ++high)
            requests = Join({requests, Of(PreampControlMessages::request(group, high))});
    Write(folder, "requests", requests);
    // Sixteen pairs of unit and channel, each with the whole parameter list. The units include
    // both ends, 0 and 15. Parameter 9 gets the value 10, where the other parameters get 1.
    Bytes parameters;
    for (std::uint8_t unit : {0, 1, 6, 15})
        for (std::uint8_t channel = 0; channel < 4; ++channel)
            for (std::uint8_t p : PreampControlMessages::kParameters)
                parameters = Join({parameters, Of(PreampControlMessages::parameter(unit, channel, p,
                                                                                   static_cast<std::uint8_t>(p == 9 ? 10 : 1)))});
    Write(folder, "every-parameter", parameters);
    // Keeps a request and a parameter change together in one input, which the seeds above keep
    // apart.
    Write(folder, "request-then-gain",
          Join({Of(PreampControlMessages::request(0, 1)), Of(PreampControlMessages::parameter(2, 0, 9, 10))}));
    // Outside the table: a switch value above 2, a controller on MIDI channel 9, a pressure message.
    Write(folder, "outside-the-table", Join({Of(PreampControlMessages::parameter(0, 3, 0, 3)), {0xB8, 0x00, 0x01},
                                             {0xA3, 0x10, 0x20}}));
}

// What the preamp units answer PreampLink's serial link, recorded from the unit simulator: the
// bytes in the order the link reads them, one a read. The fuzz target hands out a byte on every
// read, so the recording ends at the first read the units leave unanswered.
class RecordedUnitsLine final : public CPreampLine {
public:
    // Holds the simulator by reference, so the simulator has to outlive the link that owns this
    // line.
    explicit RecordedUnitsLine(testkit::PreampUnitSimulator& units) : m_Units(units) {}
    // Nothing is really transmitted, so the transmitter is empty at once and WaitTransmitEmpty has
    // nothing to wait for.
    bool ArmTransmitEmpty() override { return true; }
    // Hands the link's bytes to the simulator, which answers within the call. An answer whose
    // delay reaches kFirstByteWait is dropped, as the link would have given up on it by then; the
    // others are queued whole, without any time passing.
    void Write(std::span<const std::uint8_t> bytes) override {
        for (const auto& answer : m_Units.OnBytes(bytes))
            if (answer.delayMs < static_cast<std::uint32_t>(kFirstByteWait.count()))
                m_Pending.insert(m_Pending.end(), answer.bytes.begin(), answer.bytes.end());
    }
    void WaitTransmitEmpty() override {}
    // Gives out one byte at a time however large the buffer is, and notes it, so that the
    // recording has exactly the order and number of bytes the link took.
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        // Once silent, the line stays silent, even if later writes queue more answers. An empty
        // buffer returns 0 without counting as an unanswered read.
        if (m_bSilent || buffer.empty()) return 0;
        // The first read that finds nothing ends the recording for good. Going on would leave a
        // gap that the target, which has a byte for every read, could not reproduce.
        if (m_Pending.empty()) {
            m_bSilent = true;
            return 0;
        }
        buffer[0] = m_Pending.front();
        m_Pending.pop_front();
        m_Read.push_back(buffer[0]);
        return 1;
    }
    // As in the fuzz target, what waits stays.
    void Purge() override {}
    bool Silent() const { return m_bSilent; }
    const Bytes& ReadBytes() const { return m_Read; }

private:
    testkit::PreampUnitSimulator& m_Units;
    // Answers not yet read, oldest first. Purge leaves them here, so they can still be read after
    // it.
    std::deque<std::uint8_t> m_Pending;
    // Every byte handed out so far, in order; this becomes the content of the seed.
    Bytes m_Read;
    bool m_bSilent = false;
};

// The link needs somewhere to send its records, but only the bytes it reads matter for a seed, so
// they are thrown away.
class DroppedRecords final : public CPreampRecordSink {
public:
    void SendRecord(To, std::span<const std::uint8_t>) override {}
};

// Runs a real CPreampSerialLink against simulated units and returns what it read. setUp adds the
// units and their faults before the link exists. passes is an upper limit: polling also stops
// after the pass in which a read went unanswered.
Bytes UnitsConversation(const std::function<void(testkit::PreampUnitSimulator&)>& setUp, int passes) {
    platform::ManualClock clock;
    // The clock is shared by the whole process. A manual one that nobody advances keeps real time
    // out of the conversation, so a slow machine records the same bytes as a fast one.
    platform::Clock::install(&clock);
    Bytes read;
    {
        testkit::PreampUnitSimulator units;
        setUp(units);
        DroppedRecords records;
        auto line = std::make_unique<RecordedUnitsLine>(units);
        // Taken before the line is moved into the link. The pointer is good for as long as the
        // link lives, which is why the bytes are copied out inside this block.
        const RecordedUnitsLine* recorded = line.get();
        CPreampSerialLink link(records, std::move(line), false);
        for (int pass = 0; pass < passes && !recorded->Silent(); ++pass) link.PollPass();
        read = recorded->ReadBytes();
    }
    // Comes after the inner block, so the link and the simulator are gone before the clock they
    // ran on is taken away, and before clock itself goes out of scope.
    platform::Clock::install(nullptr);
    return read;
}

void PreampSerialRepliesSeeds() {
    using testkit::PreampUnitSimulator;
    const char* folder = "bridges/preamp/fuzz/corpus/PreampSerialReplies";
    const auto block = PreampUnitSimulator::MakeBlock(0x35, 0x64, 0x2B);
    // Unit 0 alone: found, its settings fetched, its levels, until the walk asks unit 1.
    Write(folder, "unit0", UnitsConversation([&](PreampUnitSimulator& units) { units.AddUnit(0, block, {10, 20, 30, 40}); }, 20));
    // Makes a set-up for unit 0 with the given faults. The returned function keeps its own copies
    // of block and faults, because the parameter no longer exists when UnitsConversation calls it.
    // Since block and levels are those of the plain "unit0" seed, the seeds differ only through
    // the fault.
    const auto withFaults = [&](PreampUnitSimulator::Faults faults) {
        return [block, faults](PreampUnitSimulator& units) {
            units.AddUnit(0, block, {10, 20, 30, 40});
            units.SetFaults(0, faults);
        };
    };
    PreampUnitSimulator::Faults stray;
    stray.strayBeforeBlock = {0x81, 0x01, 0x7F, 0x02, 0x03};
    Write(folder, "unit0-stray-bytes", UnitsConversation(withFaults(stray), 20));
    PreampUnitSimulator::Faults badLevels;
    badLevels.badLevelChecksums = 2;
    Write(folder, "unit0-wrong-level-checksum", UnitsConversation(withFaults(badLevels), 20));
    PreampUnitSimulator::Faults badBlock;
    badBlock.badBlockChecksums = 1;
    Write(folder, "unit0-wrong-block-checksum", UnitsConversation(withFaults(badBlock), 20));
    Write(folder, "unit0-asks-again", UnitsConversation([&](PreampUnitSimulator& units) {
        units.AddUnit(0, block, {10, 20, 30, 40});
        units.SetNextPollCode(0, 0x46);
    }, 20));
    // Every unit on the line, so that every poll of the walk is answered.
    Write(folder, "every-unit", UnitsConversation([&](PreampUnitSimulator& units) {
        // Gives the units different contents: the first byte of the block runs from 3 to 13 and
        // starts over at unit 11, and the first two levels follow the unit number, so unit 5 has
        // 5, 10, 100, 126.
        for (int unit = 0; unit < PreampUnitSimulator::kUnits; ++unit) {
            const auto u = static_cast<std::uint8_t>(unit);
            units.AddUnit(unit, PreampUnitSimulator::MakeBlock(static_cast<std::uint8_t>(0x03 + u % 11), 0x64, 0x2B),
                          {u, static_cast<std::uint8_t>(u * 2), 100, 126});
        }
        // Three of the units get the faults used above, one kind each. Unit 0 and those from 4 on
        // answer properly, so the link meets good replies before and after the bad ones.
        units.SetFaults(1, stray);
        units.SetFaults(2, badLevels);
        units.SetFaults(3, badBlock);
    }, 40));
}

void FsLinkMessagesSeeds() {
    const char* folder = "common/wire/fuzz/corpus/FsLinkMessages";
    // The looked-up layout is dereferenced unchecked, so number has to be in the request table.
    // That is why 99 goes into the streams as a bare byte and not through this helper.
    const auto request = [](std::uint8_t number, std::initializer_list<TagArg> args) {
        return Of(FsLinkMessages::pack(*FsLinkMessages::request(number), args));
    };
    const Bytes block{1, 2, 3};
    Write(folder, "requests",
          Join({{0}, request(31, {1, 2}), request(43, {9, 1}), request(56, {0x42, 7}), request(58, {}),
                request(63, {1, 2, 3, std::span<const std::uint8_t>(block)}), {99}, request(65, {})}));
    Bytes cut = Join({{0}, request(31, {1, 2})});
    // Three bytes less than a complete request 31, so its number is there but its arguments run
    // out.
    cut.erase(cut.end() - 3, cut.end());
    Write(folder, "cut-short", cut);
    // Request 63 with its count replaced by four 0xFF bytes, which is -1 as a signed number and
    // 4294967295 as an unsigned one. A 65 stands where the block would begin.
    Write(folder, "bad-count", {0, 63, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 65});
    // The text is 27 characters long with its trailing space, and the 27 passed to answer 21 below
    // is written by hand. Change both together.
    const std::string build = "Build:51, Built on 15/5/23 ";
    const Bytes text(build.begin(), build.end());
    Write(folder, "answers",
          Join({{1}, Of(FsLinkMessages::pack(*FsLinkMessages::answer(4), {1, 1, 1, 1})),
                Of(FsLinkMessages::pack(*FsLinkMessages::answer(20), {0})),
                Of(FsLinkMessages::pack(*FsLinkMessages::answer(21), {27, std::span<const std::uint8_t>(text)})),
                Of(FsLinkMessages::pack(*FsLinkMessages::answer(24), {}))}));
}

// The FS_LINK requests as blocks the peer writes to DeskEngine's handler ([length][bytes] each).
void StatusLinkRequestsSeeds() {
    const char* folder = "deskengine/links/fuzz/corpus/StatusLinkRequests";
    const auto request = [](std::uint8_t number, std::initializer_list<TagArg> args) {
        return Of(FsLinkMessages::pack(*FsLinkMessages::request(number), args));
    };
    // The length is a single byte, so a block can hold at most 255 bytes.
    const auto block = [](const Bytes& bytes) { return Join({{static_cast<std::uint8_t>(bytes.size())}, bytes}); };
    const Bytes data{1, 2, 3};
    const Bytes all = Join({request(31, {1, 2}), request(43, {9, 1}), request(56, {108, 1}), request(58, {}),
                            request(63, {1, 2, 3, std::span<const std::uint8_t>(data)}), {99}, request(65, {})});
    Write(folder, "one-block", block(all));
    Bytes split;
    // The same bytes as "one-block" cut every five bytes without regard to where a request ends,
    // so the handler has to put requests together across blocks. std::min keeps the last piece
    // within the data when fewer than five bytes are left.
    for (std::size_t at = 0; at < all.size(); at += 5)
        split = Join({split, block(Bytes(all.begin() + static_cast<std::ptrdiff_t>(at),
                                         all.begin() + static_cast<std::ptrdiff_t>(std::min(at + 5, all.size()))))});
    Write(folder, "five-byte-blocks", split);
    Write(folder, "options", Join({block(Join({request(56, {109, 2}), request(56, {74, 1})})), block(request(56, {15, 3}))}));
    // The build request sits in a block of its own, so it is clearly separated from the request
    // with the impossible count.
    Write(folder, "bad-count-then-build", Join({block({63, 1, 2, 0xFF, 0xFF, 0xFF, 0xFF}), block(request(58, {}))}));
}

// PreampHuiLink's slot changes through DeskEngine's handler: every unit online, the screen
// wanting slot states, one packet of each kind past the quiet time and a few refused ones.
void PreampChangesSeeds() {
    const char* folder = "deskengine/links/fuzz/corpus/PreampChanges";
    Bytes state;
    // Two bytes for each of the 64 slots, alternating 0, 3 and 1, 3. With the three bytes added on
    // the next line this makes a head of 131 bytes, which every seed here starts with.
    for (int slot = 0; slot < 64; ++slot) state = Join({state, {static_cast<std::uint8_t>(slot % 2), 3}});
    state = Join({state, {0xFF, 0xFF, 1}});
    Bytes packets;
    // Each packet is preceded by 200, the time that passes before it, and by its length 4. The
    // remainders keep the unit within 0 to 15 and the channel within 0 to 3 whatever the kind, so
    // these packets vary in kind and value without leaving the range.
    for (std::uint8_t kind = PreampChangePacket::kInputKind; kind <= PreampChangePacket::kGainKind; ++kind)
        for (const std::uint8_t value : {0, 1, 2, 9})
            packets = Join({packets, {200, 4}, Of(PreampChangePacket{static_cast<std::uint8_t>(kind % 16),
                                                                     static_cast<std::uint8_t>(kind % 4), kind, value}
                                                      .encode())});
    Write(folder, "each-kind", Join({state, packets}));
    // Each packet is wrong in one place only: three bytes long, unit 16, channel 4, kind 12, and
    // five bytes long.
    Write(folder, "refused", Join({state, {0, 3, 1, 2, 11}, {0, 4, 16, 0, 11, 5}, {0, 4, 1, 4, 11, 5}, {0, 4, 1, 0, 12, 5},
                                   {0, 5, 1, 0, 11, 5, 0}}));
    // One packet three times over, after waits of 0, 125 and 1. Only the time differs, so what the
    // handler does differently comes from its quiet time.
    Write(folder, "echo-quiet", Join({state, {0, 4, 2, 1, 11, 8}, {125, 4, 2, 1, 11, 8}, {1, 4, 2, 1, 11, 8}}));
}

// Frames are a length of two bytes, low byte first, and the payload. "empty-frame" has length 0
// followed by a normal frame. "too-long" announces 0x8000 = 32768 bytes and has three; "cut"
// announces ten and has three. The last two start with a good frame, so the fault comes when the
// reader is already running.
void SocketLinkStreams() {
    const char* folder = "common/wire/fuzz/corpus/SocketLink";
    Write(folder, "frames", {3, 0, 3, 1, 1, 4, 0, 7, 0xA1, 0xB2, 0xC3, 1, 0, 0x1A});
    Write(folder, "empty-frame", {0, 0, 2, 0, 0x10, 0x20});
    Write(folder, "too-long", {2, 0, 1, 2, 0x00, 0x80, 9, 9, 9});
    Write(folder, "cut", {2, 0, 1, 2, 10, 0, 1, 2, 3});
}

void PpcRecords() {
    Bytes all;
    for (int type = 0; type <= 13; ++type) {
        // Index and value depend on the type, so the records differ beyond their type: type 13 has
        // index 1 and value 39.
        PpcRecord record = PpcRecord::OfType(type);
        record.index = static_cast<std::int16_t>(type % 4);
        record.value = static_cast<std::int16_t>(type * 3);
        const auto bytes = record.Encode();
        Write("common/devices/fuzz/corpus/PpcRecord", "type" + std::to_string(type), Of(bytes));
        all = Join({all, Of(bytes)});
    }
    Write("common/devices/fuzz/corpus/PpcRecord", "every-type", all);
}

void SuiteRootPaths() {
    const char* folder = "platform/system/fuzz/corpus/SuiteRootPaths";
    int n = 0;
    // Drive letters in both cases, both slashes, a host share, a drive without a path, and ".."
    // steps that climb higher than the path is deep. The files are numbered by position, so a path
    // inserted in the middle renames all that follow; add new ones at the end.
    for (const char* path : {"C:\\Korvane\\Setups\\Default.mix", "c:/KORVANE/setups/", "\\Korvane\\..\\..\\..\\etc",
                             "\\\\host\\share\\file", "D:..\\..\\x", "C:\\.\\a\\.\\..\\b", "Z:", "\\"})
        Write(folder, "path" + std::to_string(++n), Text(path));
}

// Encode fills a buffer of fixed size and returns how much it used; only that part is copied, as
// the rest is not part of the frame.
Bytes Framed(const Bytes& message) {
    ConsoleFrame::Buffer frame;
    const std::size_t size = ConsoleFrame::Encode(message, frame);
    return Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
}

void ConsoleFrames() {
    // The first byte of a message is its own length, itself included: 8 here and 6 in the button
    // message. Keep it in step when adding bytes.
    const Bytes readId = {8, 0x66, 9, 7, 1, 0x0F, 0, 0};
    const Bytes button = {6, 0x67, 0, 1, 12, 1};
    // Holds 0xC7 to 0xCB in a row, the values around the 0xC8 that opens the broken-off frame in
    // "restart".
    const Bytes escapes = {8, 0x0D, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0x00};
    // Sixty-four bytes of 0xCA, one of the values in escapes, with the first then replaced by the
    // length 64.
    Bytes longest(64, 0xCA);
    longest[0] = 64;
    const char* frames = "deskengine/panellink/fuzz/corpus/ConsoleFrame";
    Write(frames, "read-id", Framed(readId));
    // Two stray bytes lie between the first and second frames, so the reader has to skip to the
    // next start.
    Write(frames, "stream", Join({Framed(button), {0x00, 0x11}, Framed(escapes), Framed(readId)}));
    Write(frames, "longest", Framed(longest));
    // The first four bytes break off before a complete frame begins, so the reader has to let go
    // of what it has collected and start again.
    Write(frames, "restart", Join({{0xC8, 5, 1, 2}, Framed(button)}));

    // Byte 0: bit 0 framed, bits 1-2 the reader (message, READ_ID, reply of a type, generic),
    // high nibble the reply type's low nibble (0x6A: 0xA).
    const char* io = "deskengine/panellink/fuzz/corpus/ConsoleMessageIo";
    // The first byte 0x03 is binary 011: bit 0 says framed and bits 1-2 hold 1, the READ_ID
    // reader. In the same way 0xA5 below is framed, reader 2, type nibble 0xA, and 0x07 is framed,
    // reader 3.
    Write(io, "framed-read-id", Join({{0x03}, Framed(readId), Framed(button)}));
    Write(io, "framed-reply-6A", Join({{0xA5}, Framed({9, 0x6A, 3, 0, 1, 2, 3, 4, 5})}));
    Write(io, "framed-messages", Join({{0x01}, Framed(button), Framed(escapes)}));
    // Without frames each message is preceded by a length byte, although the message starts with
    // its own length too, so the button message goes out as 6, 6, 0x67 and so on.
    Write(io, "unframed-messages", Join({{0x00}, {6}, button, {8}, readId}));
    Write(io, "unframed-read-id", Join({{0x02}, {8}, readId}));
    Write(io, "framed-generic", Join({{0x07}, Framed({7, 0x74, 9, 7, 16, 1, 1})}));
}

void MixSetups() {
    // [flags][u32 version][u32 cut][u32 offset][length][bytes]...
    const auto u32 = [](std::uint32_t v) {
        // Low byte first: 544901, used by "version3-short", becomes 0x85, 0x50, 0x08, 0x00.
        return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 24)};
    };
    const char* folder = "deskengine/engine/fuzz/corpus/MixSetup";
    Write(folder, "default", Join({{1}, u32(8), u32(0)}));
    // Ring A: elements 0 -> 1 -> 2 -> 0; gang row 3 leading 4 and 5.
    Write(folder, "links", Join({{1}, u32(8), u32(0), u32(29359), {6, 1, 0, 2, 0, 0, 0},
                                 u32(42359 + 3 * 1000 + 2 * 3), {6, 4, 0, 5, 0, 0xFF, 0xFF}}));
    // Changes four bytes at the offset where "links" puts ring A. Element 0 still points to 1, but
    // element 1 now points to 0x1007 = 4103, and nothing here leads back to 0.
    Write(folder, "broken-ring", Join({{1}, u32(8), u32(0), u32(29359), {4, 1, 0, 7, 0x10}}));
    Write(folder, "version3-short", Join({{3}, u32(3), u32(544901)}));
    Write(folder, "version6", Join({{0}, u32(6), u32(0)}));
}

void DeskDescriptions() {
    const char* folder = "testkit/console/fuzz/corpus/DeskDescription";
    // Takes the desk file from the repository as it is at this moment, so this seed changes when
    // the file does and the program has to be run again. A file that cannot be opened reads as
    // empty text.
    std::ifstream in(g_Repository / "testkit/desks/default.desk");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Write(folder, "default", Text(text));
    // Shows numbers in three notations, plain, hexadecimal and binary (0b101), and options on both
    // link and panel lines.
    Write(folder, "options", Text("link 2 baud=115200\npanel id=9 type=Monitor mode=1 firstboot=no\n"
                                  "link 3 com=7\npanel id=0 type=Dynamics dynpoll=no present=0x0F master=2 slave=0b101\n"));
}

// Byte 0 chooses the handler (bit 0: the engine's console input, bit 1: automation on, bits 2-7:
// plug-in strips); then the engine's unframed link: a length byte and the message, as the panels
// send them.
void ConsoleMessages() {
    using testkit::PanelAddress;
    using testkit::PanelMessage;
    const char* folder = "deskengine/engine/fuzz/corpus/ConsoleMessageDecoder";
    const auto wire = [](std::initializer_list<PanelMessage> messages) {
        Bytes all;
        for (const PanelMessage& m : messages) all = Join({all, {static_cast<std::uint8_t>(m.bytes().size())}, m.bytes()});
        return all;
    };
    // A fader message carries one position for each bit set in its mask: 0x81 has two bits set and
    // takes this pair, while 0x04 and 0x01 take the single value below.
    const std::uint16_t two[] = {3135, 4095};
    const std::uint16_t one[] = {1800};
    const std::uint8_t init[] = {0, 0, 0x3F, 0x0C, 0x15, 0x80, 0, 0};
    const std::uint8_t firewire[] = {1, 2, 3, 4, 5, 6, 7};
    Bytes statistics(31, 0);
    statistics[0] = 7;
    statistics[4] = 2;
    // One stream for the next three seeds, which differ only in the handler byte put before it.
    const Bytes every = wire({
        PanelMessage::readIdReply({9, 7}, 1, 0x0F, 0, 0),
        PanelMessage::button(12, 1, 9, true), PanelMessage::button(12, 1, 9, false),
        PanelMessage::button(66, 0, 2, true), PanelMessage::button(3, 6, 1, true), PanelMessage::button(9, 7, 43, true),
        PanelMessage::button(10, 8, 12, true), PanelMessage::button(8, 14, 5, true),
        PanelMessage::fader({1, 0}, 0x81, two), PanelMessage::fader({2, 1}, 0x04, one),
        PanelMessage::fader({3, 6}, 0x01, one), PanelMessage::fader({10, 0}, 0x01, one),
        PanelMessage::make(0x69, {0, 1}, std::array<std::uint8_t, 2>{3, 1}),
        PanelMessage::make(0x71, {2, 1}, std::array<std::uint8_t, 2>{5, 1}),
        PanelMessage::make(0x72, {2, 1}, std::array<std::uint8_t, 6>{'h', 'e', 'l', 'l', 'o', '\n'}),
        PanelMessage::make(0x73, {9, 7}, std::array<std::uint8_t, 4>{1, 2, 0xFF, 0x7F}),
        PanelMessage::genericReply({5, 1}, 57, std::array<std::uint8_t, 1>{3}),
        PanelMessage::genericReply({1, 0}, 3, std::array<std::uint8_t, 3>{0, 0x10, 0x02}),
        PanelMessage::make(0x76, {4, 0}, statistics),
        PanelMessage::make(0x77, {2, 1}, std::array<std::uint8_t, 3>{0, 0, 0}),
        PanelMessage::make(0x79, {2, 1}, std::array<std::uint8_t, 1>{0}),
        PanelMessage::make(0x7A, {2, 1}, init), PanelMessage::make(0x7A, {9, 7}, init),
        PanelMessage::make(0x7A, {4, 6}, init),
        PanelMessage::make(0x7B, {4, 11}, firewire),
        PanelMessage::make(0x6A, {1, 0}), PanelMessage::endOfStream({1, 0}),
    });
    Write(folder, "every-type", Join({{0x00}, every}));
    Write(folder, "every-type-input", Join({{0x01}, every}));
    // 0xFF sets every bit, so this run has the console input, automation and all six strip bits on
    // at once.
    Write(folder, "every-type-automation", Join({{0xFF}, every}));
    Write(folder, "revaux-beyond", Join({{0x00}, wire({PanelMessage::button(9, 6, 1, true), PanelMessage::button(0, 1, 1, true)})}));
}

// console-sim's command lines.
// The remembered external-monitor source, then messages as a length byte and the message.
void ConsoleCommandsSeeds() {
    const char* folder = "deskengine/engine/fuzz/corpus/ConsoleCommands";
    // Takes the message with a 0 in its first place and writes the real length there, then puts
    // the same length in front once more. {0, 0x73, 9, 7, 9, 0, 3} comes out as 7, 7, 0x73, 9, 7,
    // 9, 0, 3.
    const auto message = [](Bytes m) {
        m[0] = static_cast<std::uint8_t>(m.size());
        Bytes out{static_cast<std::uint8_t>(m.size())};
        out.insert(out.end(), m.begin(), m.end());
        return out;
    };
    Bytes trims{0, 0x73, 9, 7, 1, 0};
    for (int i = 0; i < 24; ++i) trims.push_back(static_cast<std::uint8_t>(i));
    // The first two messages are each sent twice unchanged, so the second one arrives when the
    // handler already has those values.
    Write(folder, "every-sub-type",
          Join({{12}, message({0, 0x73, 9, 7, 0, 0, 1, 2, 3}), message({0, 0x73, 9, 7, 0, 0, 1, 2, 3}), message(trims),
                message(trims), message({0, 0x73, 9, 7, 2, 2, 7, 9}), message({0, 0x73, 9, 7, 0, 2, 23, 1}),
                message({0, 0x73, 9, 7, 7, 0, 0x21, 0x80}), message({0, 0x73, 9, 7, 8, 0, 1, 2, 3, 4}),
                message({0, 0x73, 9, 7, 9, 0, 3}), message({0, 0x73, 9, 7, 17, 0, 0x06})}));
    // Goes one step past values used above: 24 where the other seed has 23, and 8 where it has 7.
    // The last message has 0 in place of 0x06, and the remembered source is 200 in place of 12.
    Write(folder, "out-of-range", Join({{200}, message({0, 0x73, 9, 7, 0, 2, 24, 1}), message({0, 0x73, 9, 7, 2, 2, 8, 1}),
                                        message({0, 0x73, 9, 7, 17, 0, 0})}));
}

void ConsoleSimCommands() {
    const char* folder = "testkit/console/fuzz/corpus/ConsoleSimCommand";
    const char* lines[] = {"press 8 0 2 5",  "release 3 1 7 33",     "fader 1 0 7 4095",
                           "touch 2 5 on",   "init 9 7 0 0x0c3f 0xFFFFFFFF", "calibrate 1 0 0 1 2 3 4 5 6 7 8",
                           "show 9 7",       "fader 8 0 9 100",
                           "reply 9 7 32",   "reply 0 1 53 ch=5 1",  "knob 9 7 2 3 4",
                           "pot 9 7 255 0 200"};
    int n = 0;
    // One command per file and no newline. The number comes from the place in the list, so new
    // lines belong at the end.
    for (const char* line : lines) Write(folder, "line" + std::to_string(++n), Text(line));
}

// MixEngine's RECORD stream reader, the console-link bridge's streams and the automation
// double's REPLAY reader.
void MixEngineStreams() {
    const char* record = "mixengine/engine/fuzz/corpus/RecordReceiver";
    const char* replay = "testkit/automation/fuzz/corpus/AutomationDouble";
    Bytes records;
    Bytes replays;
    // Every tag is written alone and also added to the stream of its own side. Whatever is not a
    // replay tag goes to the record side.
    for (const AutomationTag& tag : AutomationTags::all()) {
        if (!tag.hasLayout()) continue;
        const Bytes message = Of(ZeroArgsOf(tag));
        const bool isReplay = tag.direction == TagDirection::Replay;
        Write(isReplay ? replay : record, "tag" + std::to_string(tag.number), message);
        (isReplay ? replays : records) = Join({isReplay ? replays : records, message});
    }
    Write(record, "every-tag", records);
    Write(replay, "every-tag", replays);
    const Bytes frame = Join({Of(AutomationTags::encode(RecordTag::record_startframe, {7})),
                              Of(AutomationTags::encode(RecordTag::record_event, {3, 0, 0, -100, 1}))});
    Write(record, "frame", frame);
    // Two bytes are missing from the record_event tag at the end; the record_startframe before it
    // is complete.
    Write(record, "cut-short", Bytes(frame.begin(), frame.end() - 2));
    // Tags split across the link's reads: a block that ends just short of a 4096-byte read, so
    // the frame's tags straddle it, and a block larger than a sender's 64 KiB pieces.
    const auto generic = [](std::int32_t count) {
        Bytes block(static_cast<std::size_t>(count));
        // Neighbouring bytes differ, so a block put together from several reads in the wrong order
        // does not look like the right one.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
        return Of(AutomationTags::encode(RecordTag::autom_generic_command, {1, 2, count, std::span<const std::uint8_t>(block)}));
    };
    Write(record, "split-at-a-read", Join({generic(4080), frame}));
    // 70000 bytes are 4464 more than 64 KiB, so the block needs a second piece and the frame comes
    // after it.
    Write(record, "split-past-64k", Join({generic(70000), frame}));
    Write(replay, "debug-text", Of(AutomationTags::encode(ReplayTag::replay_debug, {5, ByteArray{'h', 'e', 'l', 'l', 'o'}})));

    const char* bridge = "mixengine/links/fuzz/corpus/LinkBridge";
    // [0 data | 1 service] [count, read sizes] [stream]
    Bytes big(2000);
    // The 2000 bytes have the length 0x07D0, written by hand as 0xD0, 0x07, 0, 0 in "data-blocks".
    // Change both together.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    Write(bridge, "data-blocks", Join({{0, 0}, {5, 0, 0, 0}, Text("hello"), {0xD0, 0x07, 0, 0}, big}));
    // Three read sizes, 1, 3 and 200: the first read ends inside the four-byte length and the
    // second completes it. The stream then goes on with an empty block and a block of one byte.
    Write(bridge, "data-cut-reads", Join({{0, 3, 1, 3, 200}, {5, 0, 0, 0}, Text("hello"), {0, 0, 0, 0}, {1, 0, 0, 0, 9}}));
    // Announces 4294967295 bytes and supplies 2000, so the length must not be taken as an amount
    // that is there.
    Write(bridge, "data-huge-length", Join({{0, 0}, {0xFF, 0xFF, 0xFF, 0xFF}, big}));
    // In a service request the length counts the whole request with its own four bytes: 8 is the
    // length and a code, 16 adds two more numbers. In the data blocks above it counts only what
    // follows.
    Write(bridge, "service-requests",
          Join({{1, 0}, {8, 0, 0, 0, 0x10, 0x28, 0x22, 0}, {16, 0, 0, 0, 0x20, 0x28, 0x22, 0, 4, 0, 0, 0, 30, 0, 0, 0},
                {8, 0, 0, 0, 0x28, 0x28, 0x22, 0}}));
    // The same 16-byte request with 0xFFFFFFFF in place of 30, read in pieces that begin with 3
    // and 5 bytes, so the first read stops inside the length.
    Write(bridge, "service-long-timeout",
          Join({{1, 2, 3, 5}, {16, 0, 0, 0, 0x20, 0x28, 0x22, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}}));
}

// The console side's answers for the PC client: [paths allocated / 2] then the answer tags,
// each answer alone and all of them in a row.
void PcAnswersSeeds() {
    const char* folder = "mixengine/engine/fuzz/corpus/PcAnswers";
    // The 3 stands for six allocated paths. It is needed once per input, so the joined seed has it
    // only at the front.
    Bytes all{3};
    for (const int number : fuzz::kPcAnswerTags) {
        // The result is used without a check: each number in kPcAnswerTags has to be a record tag
        // that has a layout.
        const AutomationTag* tag = AutomationTags::find(TagDirection::Record, static_cast<std::uint8_t>(number));
        const Bytes message = Of(ZeroArgsOf(*tag));
        Write(folder, "tag" + std::to_string(number), Join({{3}, message}));
        all = Join({all, message});
    }
    Write(folder, "every-answer", all);
}

// Reads a whole file unchanged; one that cannot be opened gives no bytes.
Bytes FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Values under the settings records' keys: [which value][type][length][bytes] ... Numbers as
// REG_DWORD, as decimal texts, and in forms a number is not read from (other sizes and types).
void RegistrySettingsSeeds() {
    const char* folder = "common/registry/fuzz/corpus/RegistrySettings";
    // Each place number is stored in one byte, so this has to stay at 256 or below.
    constexpr int kPlaces = 180;
    Bytes dwords, texts, odd;
    for (int place = 0; place < kPlaces; ++place) {
        const auto at = static_cast<std::uint8_t>(place);
        // Type 4 is REG_DWORD, with four bytes, low byte first. Odd places also set the top bit,
        // so place 3 is 0x80000015, negative when read as signed, and place 2 is 14.
        dwords = Join({dwords, {at, 4, 4, static_cast<std::uint8_t>(place * 7), 0, 0, static_cast<std::uint8_t>(place & 1 ? 0x80 : 0)}});
        const std::string number = std::to_string(place * 13);
        // Type 1 is REG_SZ. The digits have no terminating zero, and the length counts just them:
        // place 179 is "2327", length 4.
        texts = Join({texts, {at, 1, static_cast<std::uint8_t>(number.size())}, Text(number)});
        // Types 4, 3 and 11 (REG_DWORD, REG_BINARY and REG_QWORD) in turn, each with three bytes,
        // which fits neither a 4-byte nor an 8-byte number.
        odd = Join({odd, {at, static_cast<std::uint8_t>(place % 3 == 0 ? 4 : place % 3 == 1 ? 3 : 11), 3, 1, 2, 3}});
    }
    Write(folder, "dwords", dwords);
    Write(folder, "texts", texts);
    Write(folder, "odd-types", odd);
    Write(folder, "nothing", {});
}

// The process table's /proc readers: [0 stat][command length, command][state][flags][start]
// [field count] then a raw line; [1 environment][name length, name][block]; [2 processor times].
void ProcFilesSeeds() {
    const char* folder = "platform/process/fuzz/corpus/ProcFiles";
    // The command name itself has spaces and brackets in it, so the fields start after the last
    // closing bracket and not after the first.
    const Bytes line = Text("4242 (Desk Engine) (x)) S 1 4242 4242 0 -1 4194560 120 0 0 0 3 1 0 0 20 0 4 0 9 1 2 3\n");
    Write(folder, "stat", Join({{0, 13}, Text("a) Z 1 (b c) "), {1, 0x40, 0x01, 0x40, 0, 0, 0, 0, 0, 10}, line}));
    Write(folder, "stat-short", Join({{0, 3}, Text("sh\n"), {4, 0, 0, 0, 0, 1, 0, 0, 0, 0}, Text("7 (sh) R")}));
    // KORVANE_ROOTS stands before KORVANE_ROOT to catch a lookup that compares only the beginning
    // of a name, and KORVANE_ROOT appears twice with different values. The last entry has neither
    // a value nor a closing zero.
    const Bytes block = Join({Text("HOME=/home/k"), {0}, Text("KORVANE_ROOTS=/other"), {0}, Text("KORVANE_ROOT=/srv/k"), {0},
                              Text("KORVANE_ROOT=/second"), {0}, Text("XDG_DATA_HOME=")});
    // The byte before the name is its length, 12 for KORVANE_ROOT and 13 for XDG_DATA_HOME in the
    // next seed.
    Write(folder, "environment", Join({{1, 12}, Text("KORVANE_ROOT"), block}));
    Write(folder, "environment-empty-value", Join({{1, 13}, Text("XDG_DATA_HOME"), block}));
    Write(folder, "cpu-times", Join({{2, 10}, Bytes(40, 7), Text("cpu  4705 356 584 3699 23 23 0 0 0 0\ncpu0 1 2 3 4\n")}));
}

// The port list's folders: [kind][name length, name][...] (see TtyClassFuzz.cpp).
void TtyClassSeeds() {
    const char* folder = "platform/serial/fuzz/corpus/TtyClass";
    // The length is one byte, so a name can have at most 255 characters.
    const auto named = [](std::uint8_t kind, std::string_view name) {
        return Join({{kind, static_cast<std::uint8_t>(name.size())}, Text(name)});
    };
    Write(folder, "uarts", Join({named(0, "ttyS0"), named(0, "ttyS1"), named(0, "ttyS2"), {3, 2}, Text("0\n"), named(0, "ttyS12")}));
    Write(folder, "usb", Join({named(1, "ttyUSB0"), named(1, "ttyACM3"), {4, 7, 1}, named(1, "ttyUSB1")}));
    Write(folder, "others", Join({named(2, "ttyS4"), {8}, Text("my drv!"), named(2, "ttyS5"), {70}, Bytes(70, 'd'),
                                  named(2, "tty..x"), {3}, Text("drv")}));
    Write(folder, "links", Join({named(0, "ttyS0"), {4, 1, 1}, {4, 3, 0}, {4, 0, 1}, {4, 255, 1}, named(1, "ttyUSB0"), {4, 9, 1}}));
}

// Host names and addresses: [0 address | 1 machine name][four address bytes][text].
void HostNamesSeeds() {
    const char* folder = "platform/net/fuzz/corpus/HostNames";
    // These four bytes precede the text in both kinds of seed, so even the seed with the empty
    // text is five bytes long.
    const Bytes parts{0x0A, 0x00, 0x00, 0xC0};
    int n = 0;
    // Good addresses beside near misses: a part above 255, only three parts, a leading zero, a
    // trailing space and a hexadecimal part.
    for (const char* text : {"127.0.0.1", "LocalHost", "", "192.168.1.255", "256.1.1.1", "1.2.3", "01.2.3.4", "1.2.3.4 ",
                             "0x7f.1.1.1", "host.example"})
        Write(folder, "address" + std::to_string(++n), Join({{0}, parts, Text(text)}));
    n = 0;
    for (const char* text : {"\\\\.", "LOCALHOST", "\\\\other-machine", "."})
        Write(folder, "machine" + std::to_string(++n), Join({{1}, parts, Text(text)}));
}

// The link checks: [flags: bit 1 file server][the console's answer].
void LinkChecksSeeds() {
    const char* folder = "common/devices/fuzz/corpus/LinkChecks";
    Write(folder, "automation", {0, 47});
    Write(folder, "file-server", {2, 24});
    // The file-server bit is clear, so the 24 that answers the other check comes first, and the
    // automation answer 47 only after it.
    Write(folder, "wrong-answer", {0, 24, 47});
    Write(folder, "marker-byte", {0, 0xAA, 47});
    Write(folder, "nothing", {2});
}

// The settings database as the store finds it: one the store wrote, with keys, values of every
// type and a volatile key; the same cut short; another program's database with tables of the
// store's names but other columns; and an empty database.
void RegistryFileSeeds() {
    const char* folder = "platform/registry/fuzz/corpus/RegistryFile";
    // The process number keeps two runs at the same time out of each other's folder. remove_all
    // clears what an earlier run with the same number may have left.
    const fs::path scratch = fs::temp_directory_path() / ("korvane-seeds-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    const fs::path file = scratch / platform::RegistryStore::kFileName;
    {
        // The block ends the store's life before the file is opened directly and read, so the seed
        // is taken from a closed database.
        platform::RegistryStore store(file, scratch / "run");
        const auto key = store.createKey(platform::Hive::LocalMachine, "SOFTWARE\\ZETVELK\\ZULSERVER").key;
        key->setValue("Timeout", platform::RegistryValue::dword(213));
        key->setValue("Name", platform::RegistryValue::string("Korvane"));
        key->setValue("Path", platform::RegistryValue::string("C:\\Korvane", platform::ValueType::ExpandString));
        key->setValue("Bytes", platform::RegistryValue::binary(std::vector<std::uint8_t>{1, 2, 3, 0, 5}));
        // Needs more than 32 bits, so a reader that shortens the number changes it.
        key->setValue("Big", platform::RegistryValue::qword(0x123456789ULL));
        key->setValue("List", platform::RegistryValue::multiString({"one", "two"}));
        store.createKey(platform::Hive::CurrentUser, "Software\\Zet Velk Bravik\\Main");
        store.createKey(platform::Hive::CurrentUser, "Volatile", platform::KeyKind::Volatile);
    }
    {
        // The run's id is random: a fixed one keeps the seed the same from one writing to the next.
        platform::RegistryDatabase db(file);
        db.execute("UPDATE meta SET value = 'seed' WHERE name = 'run'");
    }
    const Bytes written = FileBytes(file);
    Write(folder, "store", written);
    // The first half of the file: the beginning is that of a real database, and the rest of what
    // it refers to is gone.
    Write(folder, "store-cut", Bytes(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(written.size() / 2)));
    // Starts again with an empty folder, so that the next database has nothing of the store's in
    // it.
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    {
        platform::RegistryDatabase db(file);
        db.execute("CREATE TABLE keys(id TEXT, other BLOB); CREATE TABLE key_values(x); INSERT INTO keys VALUES('a', x'00');");
    }
    Write(folder, "foreign", FileBytes(file));
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    { platform::RegistryDatabase db(file); db.execute("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('hello');"); }
    Write(folder, "other-tables", FileBytes(file));
    fs::remove_all(scratch);
    Write(folder, "empty", {});
}

// DeskScreen's dispatcher: [config][server][length, 16 bits][bytes] ...
void ScreenDispatchSeeds() {
    const char* folder = "deskscreen/core/fuzz/corpus/ScreenDispatch";
    // The length is worked out from the bytes given, so a packet is always whole; what can be
    // short is the record inside it.
    const auto packet = [](std::uint8_t server, const Bytes& bytes) {
        return Join({{server, static_cast<std::uint8_t>(bytes.size() & 0xFF), static_cast<std::uint8_t>(bytes.size() >> 8)},
                     bytes});
    };
    Bytes engine{0x07};
    for (const ByteArray& record : EveryDeskRecord(std::make_index_sequence<std::variant_size_v<DeskRecord>>()))
        engine = Join({engine, packet(0, Of(record))});
    Write(folder, "every-record", engine);
    PanelListMessage panels;
    // The two remainders repeat together after 60 entries, so the first 60 of the 96 are different
    // pairs and the last 36 repeat the beginning of the list.
    for (int i = 0; i < 96; ++i) panels.panels.push_back(PanelEntry{{0, 0x66, static_cast<std::uint8_t>(i % 12),
                                                                     static_cast<std::uint8_t>(i % 15), 1, 1, 0, 0},
                                                                    i % 15});
    Write(folder, "panel-list", Join({{0x00}, packet(0, Of(DeskMessage::encode(panels)))}));
    Write(folder, "events", Join({{0x18}, packet(0, Of(DeskMessage::encode(EventMessage::withText(50, "Status")))),
                                  packet(0, Of(DeskMessage::encode(EventMessage::withText(47, "a.rcl")))),
                                  packet(0, Of(DeskMessage::encode(EventMessage::withValue(46, 1))))}));
    Bytes daw{0x2B};
    // All of these go to server 1, the keys first and then the texts, under one configuration
    // byte.
    for (int code : {8, 20, 36, 44, 52, 60, 68, 84, 97, 131, 132, 134, 139, 185})
        daw = Join({daw, packet(1, Of(BridgePacket::key(0, static_cast<std::uint8_t>(code), 1)))});
    for (int code : {76, 116, 121, 129, 130})
        daw = Join({daw, packet(1, Of(BridgePacket::text(1, static_cast<std::uint8_t>(code), "Name")))});
    Write(folder, "daw-codes", daw);
    Write(folder, "preamp-and-monitor",
          Join({{0x00}, packet(2, Of(PreampStatusRecord::presence(3, true).encode())),
                packet(3, Of(DeskMessage::encode(MonitorSelectMessage{5})))}));
    // The packets have true lengths, but the records in them stop early, some after the type byte
    // alone, so it is the dispatcher's own length checks that are exercised.
    Write(folder, "short-records", Join({{0x03}, packet(0, {10, 0}), packet(0, {21, 1}), packet(0, {22, 5, 0, 0}),
                                         packet(0, {25}), packet(0, {26, 0, 0, 0, 50}), packet(0, {30})}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <repository>\n", argv[0]);
        return 2;
    }
    // Has to come before the calls below, which all write through it. They do not depend on one
    // another, so their order is free, but a new seed function writes nothing until it is called
    // here.
    g_Repository = argv[1];
    DeskMessages();
    ScreenLinkSequences();
    AutomationTagMessages();
    RecordHandlersSeeds();
    FromPcRequestsSeeds();
    FromPcStreamSeeds();
    TimecodeSeeds();
    BridgePackets();
    PreampPacketsSeeds();
    PreampControlSeeds();
    PreampSerialRepliesSeeds();
    DawBridgeLinkSeeds();
    FsLinkMessagesSeeds();
    StatusLinkRequestsSeeds();
    PreampChangesSeeds();
    SocketLinkStreams();
    PpcRecords();
    SuiteRootPaths();
    ConsoleFrames();
    MixSetups();
    DeskDescriptions();
    ConsoleMessages();
    ConsoleCommandsSeeds();
    ConsoleSimCommands();
    MixEngineStreams();
    PcAnswersSeeds();
    RegistryFileSeeds();
    RegistrySettingsSeeds();
    ProcFilesSeeds();
    TtyClassSeeds();
    HostNamesSeeds();
    LinkChecksSeeds();
    ScreenDispatchSeeds();
    std::printf("%d seeds written\n", g_nWritten);
    return 0;
}
