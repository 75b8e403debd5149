/*
 * Turns the messages of the console side into tags for the PC client. Most methods run the same
 * way: check any count against its limit, look up the request handle the client left in the event
 * engine, stop if it is 0, and send the fields under that handle. Some also keep state whether or
 * not a handle is set: the routing table, the gang tables, the snapshot scope, the fader
 * allocation and the partition count. The gang methods share a flag in the pass state, so the
 * order in which their messages arrive decides which of them still take effect.
 */
#include "mixengine/engine/PcAnswers.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "common/base/DebugPrint.h"
#include "common/devices/StarCommand.h"
#include "common/wire/ByteArray.h"
#include "common/wire/ByteReader.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/FramePass.h"
#include "mixengine/events/ControlModes.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/engine/tag_autom_to_pc_io_cards_present.h"
#include "mixengine/engine/tag_autom_to_pc_io_route.h"
#include "mixengine/engine/tag_autom_to_pc_rack_types.h"

namespace korvane {

namespace {

using Span = std::span<const std::uint8_t>;

// Narrows the 64-bit field to its low 32 bits without a range check, so a value that matters
// beyond that range has to be tested on message.number() first, as the count checks below do.
std::int32_t Number(const TagMessage& message, std::size_t field) {
    return static_cast<std::int32_t>(message.number(field));
}

// Keeps the low 8 bits only: 255 stays 255, 256 becomes 0 and -1 becomes 255.
std::uint8_t Byte(const TagMessage& message, std::size_t field) {
    return static_cast<std::uint8_t>(message.number(field));
}

// Exactly 1 counts as set; 2 or -1 gives 0, unlike a plain test for non-zero.
std::uint8_t IsOne(std::int64_t value) { return value == 1 ? 1 : 0; }

}  // namespace

// The gang tables and gangOfPath start at -1 because 0 is a valid path and gang number, so zeroed
// memory would read as real links. The routing table starts at zero, the same state IoRouting
// clears it to.
CPcAnswers::CPcAnswers(CEventEngine& events, const CControlModes& modes, Host& host)
    : gangChains(static_cast<std::size_t>(kGangs) * kPaths, -1),
      gangMembers(static_cast<std::size_t>(kGangs) * kPaths, -1),
      m_Events(events),
      m_Modes(modes),
      m_Host(host),
      m_Routing(static_cast<std::size_t>(kPaths) * kPathRoutingBytes, 0) {
    gangOfPath.fill(-1);
}

// Returns nothing so that a handler can leave with "return Refuse(...)". It only counts and
// traces; a handler has to call it before it changes any state, since nothing is undone here.
void CPcAnswers::Refuse(const TagMessage& message, const char* why, long long value) {
    m_Host.NoteRefusedTag();
    StatusTrace("RECORD tag %d refused: %s %lld\n", message.tag(), why, value);
}

// The tables hold one row of kPaths entries per gang, so gang 2 starts at entry 2 * kPaths. The
// gang is not checked here: callers pass 0..kGangs-1 and deal with -1 beforehand.
std::int16_t* CPcAnswers::GangRow(std::vector<std::int16_t>& table, int gang) {
    return table.data() + static_cast<std::ptrdiff_t>(gang) * kPaths;
}

// ---- I/O cards, routes and rack types --------------------------------------------------------

void CPcAnswers::IoRoute(const TagMessage& message) {
    // Passes on a single route as it comes. The table that IoRouting builds is neither read nor
    // updated here.
    RECORD::tag_autom_to_pc_io_route route;
    route.Assign(message);
    const std::int32_t handle = m_Events.PcHandles().ioRouting;
    if (handle == 0) return;
    m_Events.PcSender().Send(TopcTag::ACS_io_route,
                             {handle, route.path, route.slot, route.value, route.entry, route.flag});
}

void CPcAnswers::IoRouting(const TagMessage& message) {
    // The table is rebuilt from nothing each time, so a route that is absent from the new block
    // reads as zero instead of keeping its earlier value.
    std::fill(m_Routing.begin(), m_Routing.end(), std::uint8_t{0});
    const ByteArray& block = message.block(2);
    // The bound lets whole records through only; bytes left over at the end that are shorter than
    // a record are ignored.
    for (std::size_t offset = 0; offset + RECORD::tag_autom_to_pc_io_route::kRecordBytes <= block.size();
         offset += RECORD::tag_autom_to_pc_io_route::kRecordBytes) {
        RECORD::tag_autom_to_pc_io_route route;
        // A record that can't be read is passed over. The offset still moves on by a full record,
        // so the next one is read from its proper start.
        if (!route.Assign(block.span().subspan(offset, RECORD::tag_autom_to_pc_io_route::kRecordBytes))) continue;
        // Routes of paths or slots outside the table are left out; the others stay in step.
        if (route.path < 0 || route.path >= kPaths || route.slot >= kRouteSlots) continue;
        // Byte position by path, then slot, then entry. Path 0, slot 1, entry 2 lands at
        // (kRouteEntries + 2) * kRouteEntryBytes; path 1 adds kPathRoutingBytes to that.
        const std::size_t at = static_cast<std::size_t>(route.path) * kPathRoutingBytes +
                               (static_cast<std::size_t>(route.slot) * kRouteEntries + route.entry) * kRouteEntryBytes;
        ByteArray entry;
        // One entry is the 32-bit value, the flag byte and three zero bytes, 8 bytes together.
        // kRouteEntryBytes has to agree with this layout or neighbouring entries would overlap.
        entry.i32(route.value).u8(route.flag).u8(0).u8(0).u8(0);
        std::copy(entry.begin(), entry.end(), m_Routing.begin() + static_cast<std::ptrdiff_t>(at));
    }
    DebugPrint(">> io routing\n");
    const std::int32_t handle = m_Events.PcHandles().ioRouting;
    if (handle != 0) {
        // Only the paths in use are sent. The clamp keeps a negative count from turning into a
        // huge unsigned size, and a count above kPaths from asking for more than the table holds.
        const auto paths = static_cast<std::size_t>(std::clamp(m_Events.Paths().pathCount, 0, kPaths));
        m_Events.PcSender().Send(TopcTag::ACS_io_routing,
                                 {handle, static_cast<std::int32_t>(paths),
                                  Span(m_Routing).first(paths * kPathRoutingBytes)});
    }
    DebugPrint("<< io routing\n");
}

void CPcAnswers::IoCardsPresent(const TagMessage& message) {
    RECORD::tag_autom_to_pc_io_cards_present cards;
    // The refusal comes before the handle test, so a count that does not fit is noted even when no
    // client is waiting for the cards.
    if (!cards.Assign(message)) return Refuse(message, "card count", cards.largestCount);
    DebugPrint(">> Cards found\n");
    const std::int32_t handle = m_Events.PcHandles().ioRouting;
    if (handle == 0) return;
    const auto n = static_cast<std::size_t>(cards.count);
    // The words go through a ByteArray one at a time to get their wire form; the flags, records
    // and details are bytes already and are sliced straight from the record.
    ByteArray words;
    for (std::size_t i = 0; i < n; ++i) words.i32(cards.words[i]);
    // The count is repeated in front of each of the four lists. With 2 cards the tag carries 2
    // flags, 2 * kRecordBytes, 2 * kDetailBytes and 2 words, each after its own 2, then the
    // trailer.
    m_Events.PcSender().Send(TopcTag::ACS_cards_present,
                             {handle, cards.count, Span(cards.flags).first(n), cards.count,
                              Span(cards.records).first(n * RECORD::tag_autom_to_pc_io_cards_present::kRecordBytes),
                              cards.count,
                              Span(cards.details).first(n * RECORD::tag_autom_to_pc_io_cards_present::kDetailBytes),
                              cards.count, words, cards.trailer});
}

void CPcAnswers::RackTypes(const TagMessage& message) {
    RECORD::tag_autom_to_pc_rack_types racks;
    // The value traced is the raw field 1, not racks.count, so the trace shows what arrived even
    // though the record was not accepted.
    if (!racks.Assign(message)) return Refuse(message, "rack count", message.number(1));
    const std::int32_t handle = m_Events.PcHandles().rackTypes;
    if (handle == 0) return;
    m_Events.PcSender().Send(TopcTag::ACS_rack_types,
                             {handle, racks.count, Span(racks.types).first(static_cast<std::size_t>(racks.count)),
                              racks.trailer});
}

// ---- Answers for the PC client ---------------------------------------------------------------

void CPcAnswers::RouteParameters(const TagMessage& message) {
    // The path is tested in 64 bits before it becomes an index into pathRoute, which holds one
    // handle per path. A path out of range is dropped without being counted as refused.
    const std::int64_t path = message.number(1);
    if (path < 0 || path >= kPaths) return;
    const std::int32_t handle = m_Events.PcHandles().pathRoute[static_cast<std::size_t>(path)];
    if (handle == 0) return;
    ByteReader reader(message.block(3).span());
    ByteArray widened;
    // The block holds 16-bit values while the tag wants 32-bit ones, so 8 bytes become 16 with the
    // sign kept. Values missing from a short block are sent as 0.
    for (int i = 0; i < 4; ++i) widened.i32(reader.i16().value_or(0));
    m_Events.PcSender().Send(TopcTag::ACS_path_route, {handle, static_cast<std::int32_t>(path), Number(message, 2), widened});
}

void CPcAnswers::ButtonState(const TagMessage& message) {
    // There is no test of the handle here: the key state goes out even when the handle is 0.
    // MeterCount, CurrentPartitions and SnapshotOldScope do the same.
    m_Events.PcSender().Send(TopcTag::ACS_solvenna_key, {m_Events.PcHandles().solvennaKey, Number(message, 1),
                                                         IsOne(message.number(2)), Number(message, 3)});
}

void CPcAnswers::MeterCount(const TagMessage& message) {
    m_Events.PcSender().Send(TopcTag::ACS_meterdes_n_meters,
                             {m_Events.PcHandles().meterDesign, Byte(message, 1)});
}

void CPcAnswers::CurrentPartitions(const TagMessage& message) {
    const ByteArray& second = message.block(2);
    ByteReader reader(second.span());
    std::int32_t inUse = 0;
    // The six words are three pairs, and a partition counts as in use when the second word of its
    // pair is not zero. Words 5, 0, 7, 1, 0, 2 give 2: the pairs (7, 1) and (0, 2) count, (5, 0)
    // does not. Missing words read as 0.
    for (int word = 0; word < 6; ++word) {
        const std::int32_t value = reader.i32().value_or(0);
        if (word % 2 == 1 && value != 0) ++inUse;
    }
    partitionCount = inUse;
    m_Events.PcSender().Send(TopcTag::ACS_current_partitions,
                             {m_Events.PcHandles().partitions, message.block(1), second, Number(message, 3)});
}

void CPcAnswers::NonPlayTimecode(const TagMessage& message) {
    CEventEngine& events = m_Events;
    PassState& pass = events.Pass();
    if (!pass.forwardNonPlayTimecode) return;
    // The offset is added in 64 bits and the result clamped, so a time near the end of the 32-bit
    // range stops at the limit instead of wrapping to the opposite sign.
    const std::int64_t sum = message.number(1) + std::int64_t{pass.frameOffset};
    const auto time = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
    const std::int32_t handle = events.PcHandles().time;
    // A time is forwarded only when it is more than kTimeStep away from the last one sent.
    // lastForwardedTime moves only on a send, so small steps add up and are reported once their
    // total passes the limit. The difference is taken in 64 bits because two 32-bit times can lie
    // further apart than 32 bits hold.
    if (handle != 0 && std::llabs(std::int64_t{time} - pass.lastForwardedTime) > kTimeStep) {
        pass.lastForwardedTime = time;
        m_Events.PcSender().SendTime(handle, time, message.number(2) == 1);
    }
    // Separate from the forwarding above and done even without a time handle. While the engine is
    // stopped and no new mix mark is set, a time other than the current frame becomes the locate
    // target; later messages replace a target that is still pending.
    if (time != events.Run().currentFrame && !events.Run().running && !events.Run().newMixMark) {
        pass.locateTarget = time;
        pass.locatePending = true;
    }
}

void CPcAnswers::LayerAccess(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().layerAccess;
    if (handle == 0) return;
    m_Events.PcSender().Send(TopcTag::ACS_layer_access,
                             {handle, Number(message, 1), Number(message, 2), Number(message, 3)});
}

void CPcAnswers::SnapshotCreate(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().snapshot;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_snapshot_create, {handle, Number(message, 1)});
}

void CPcAnswers::SnapshotOldScope(const TagMessage& message) {
    // Sends the scope block of the message itself, not the copy that SnapshotScope keeps.
    m_Events.PcSender().Send(TopcTag::ACS_snapshot_scope, {m_Events.PcHandles().snapshot, message.block(1)});
}

void CPcAnswers::SnapshotOk(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().snapshot;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_snapshot_ok, {handle, Number(message, 1)});
}

void CPcAnswers::RamFree(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().snapshot;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_snapshot_stats_are, {handle, Number(message, 1), Number(message, 2)});
}

void CPcAnswers::SnapshotMode(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().snapshot;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_snapshot_mode, {handle, Number(message, 1)});
}

// Stores both blocks for later use and sends nothing. Each copy runs for the length of its block,
// so the arrays have to be at least as large as the blocks; a shorter block would leave the old
// bytes at the end of its array.
void CPcAnswers::SnapshotScope(const TagMessage& message) {
    const ByteArray& scope = message.block(1);
    const ByteArray& extra = message.block(2);
    std::copy(scope.begin(), scope.end(), snapshotScope.begin());
    std::copy(extra.begin(), extra.end(), snapshotScopeExtra.begin());
}

void CPcAnswers::StemContents(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().stemContents;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_stem_contents, {handle, message.block(1)});
}

void CPcAnswers::FmdiMode(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().ioRouting;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_fmdi_mode, {handle, Byte(message, 1)});
}

void CPcAnswers::OutputDebug(const TagMessage& message) {
    const std::int64_t n = message.number(1);
    if (n > kMaxDebugText) return Refuse(message, "debug text of", n);
    // Plain debug text goes out with 0 in the handle field; DiagnosticText uses the same tag with
    // its own handle there.
    m_Events.PcSender().Send(TopcTag::ACS_output_debug, {0, 0, static_cast<std::int32_t>(n), message.block(2)});
}

void CPcAnswers::FunctionKey(const TagMessage& message) {
    const std::int64_t n = message.number(2);
    // The size limit is applied before the handle is looked up, so an oversized message is counted
    // as refused whether or not a client listens.
    if (n > kMaxFunctionKeyBytes) return Refuse(message, "function key bytes", n);
    const std::int32_t handle = m_Events.PcHandles().functionKey;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_function_key,
                                 {handle, Number(message, 1), static_cast<std::int32_t>(n), message.block(3)});
}

void CPcAnswers::ChannelMap(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().channelMap;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_channel_map, {handle, message.block(1)});
}

void CPcAnswers::ChannelMapUpdate(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().channelMap;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_channel_map_update,
                                 {handle, Number(message, 1), Number(message, 2),
                                  static_cast<std::int16_t>(message.number(3))});
}

void CPcAnswers::GangMapFromAssignments(const TagMessage& message) {
    const std::int64_t gang = message.number(1), n = message.number(2);
    // Gang -1 is not a gang but a request to send the whole chain table; other values have to be
    // valid rows. All checks, including the one on each member, run before any row changes, so a
    // bad list leaves the table as it was.
    if (n < 0 || n > kMaxGangList) return Refuse(message, "gang list of", n);
    if (gang != -1 && (gang < 0 || gang >= kGangs)) return Refuse(message, "gang", gang);
    std::vector<std::int16_t> list(static_cast<std::size_t>(n));
    ByteReader reader(message.block(3).span());
    for (std::int16_t& path : list) {
        // A block shorter than the stated count yields -1 here, and the range test below then
        // refuses the whole message. The test also guards the use of the members as indexes into
        // the row.
        path = reader.i16().value_or(-1);
        if (path < 0 || path >= kPaths) return Refuse(message, "gang member", path);
    }
    CEventEngine& events = m_Events;
    // Once SingleGangData has received its gang -1 message, this older source of gang data is
    // ignored, both for storing rows and for sending the table.
    if (events.Pass().gangMapsReceived) return;
    if (gang == -1) {
        // The table goes out as raw memory, two bytes for each 16-bit entry, which is why the
        // entry count is doubled.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(gangChains.data());
        events.PcSender().SendLargeTable(events.PcHandles().localFiling, Span(bytes, gangChains.size() * 2), 102, 1,
                                         m_Host.BlockBuffer());
        return;
    }
    std::int16_t* row = GangRow(gangChains, static_cast<int>(gang));
    std::fill(row, row + kPaths, std::int16_t{-1});
    // Each member points to the next one and the last keeps -1. The list 4, 9, 2 gives row[4] = 9
    // and row[9] = 2, while row[2] stays -1. An empty or one-member list leaves the row all -1;
    // comparing i + 1 instead of size() - 1 avoids unsigned wrap on the empty list.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) row[list[i]] = list[i + 1];
}

void CPcAnswers::SingleGangData(const TagMessage& message) {
    const std::int64_t gang = message.number(1), n = message.number(2);
    if (n < 0 || n > kMaxGangList) return Refuse(message, "gang list of", n);
    if (gang != -1 && (gang < 0 || gang >= kGangs)) return Refuse(message, "gang", gang);
    const ByteArray& block = message.block(3);
    if (gang == -1) {
        std::fill(gangMembers.begin(), gangMembers.end(), std::int16_t{-1});
        // From here on GangMapFromAssignments does nothing. In this branch the members are cleared
        // as a whole, while the other branch rebuilds the row of one gang.
        m_Events.Pass().gangMapsReceived = true;
    } else {
        LinkList list;
        ByteReader reader(block.span());
        // The count was limited to kMaxGangList above, and that limit is what keeps the loop below
        // within list.paths.
        list.count = static_cast<std::int32_t>(n);
        for (std::int32_t i = 0; i < list.count; ++i) list.paths[static_cast<std::size_t>(i)] = reader.i16().value_or(-1);
        // The list starts at its first path; -1 marks an empty gang, for which there is no first
        // entry to read.
        list.start = list.count > 0 ? list.paths[0] : std::int16_t{-1};
        // Gets both the row of this gang and gangOfPath, the table shared by all gangs that leads
        // from a path back to its gang, so the two are handled in one step.
        BuildNextTable(std::span<std::int16_t, kPaths>(GangRow(gangMembers, static_cast<int>(gang)), kPaths), gangOfPath,
                       static_cast<std::int16_t>(gang), list);
    }
    const std::int32_t handle = m_Events.PcHandles().gangs;
    if (handle == 0) return;
    // The first path, two bytes, is left off and the count sent is one less to match. For n = 3
    // the tag carries 2 and the last two paths; for n = 0 it carries -1 and no paths. The test on
    // n keeps subspan from being called on an empty block.
    const Span rest = n > 0 ? block.span().subspan(2) : Span{};
    m_Events.PcSender().Send(TopcTag::ACS_single_gang_data,
                             {handle, static_cast<std::int16_t>(gang), static_cast<std::int16_t>(n - 1), rest});
}

void CPcAnswers::CalibrationData(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().calibration;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_calib_data,
                                 {handle, Number(message, 1), Number(message, 2), message.block(3)});
}

void CPcAnswers::DeskSetup(const TagMessage& message) {
    const PcRequestHandles& handles = m_Events.PcHandles();
    // Falls back to the mix path's handle when no desk setup request is set. The tag is sent in
    // either case, even if both are 0.
    const std::int32_t handle = handles.deskSetup != 0 ? handles.deskSetup : handles.mixPath;
    m_Events.PcSender().Send(TopcTag::ACS_v_desk_setup,
                             {handle, Number(message, 1), Number(message, 2), message.block(3)});
    static constexpr char kSaved[] = "Saved desk state";
    // 16 is the length of the text without its terminating zero; it appears both as the count
    // field and as the span length, so a change of text means changing both.
    m_Events.PcSender().Send(TopcTag::ACS_output_debug,
                             {0, 0, 16, Span(reinterpret_cast<const std::uint8_t*>(kSaved), 16)});
}

void CPcAnswers::SendThisSnapshot(const TagMessage& message) {
    const std::int64_t n = message.number(2);
    if (n > kMaxSnapshotBytes) return Refuse(message, "snapshot bytes", n);
    const std::int32_t handle = m_Events.PcHandles().snapshot;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_send_this_snapshot,
                                 {handle, Number(message, 1), static_cast<std::int32_t>(n), message.block(3)});
}

void CPcAnswers::SnapshotWasLoaded(const TagMessage& message) {
    // For -1 there is no answer at all. Any other value gives the same result byte, 255, under the
    // mix path's handle; the value itself is not passed on.
    if (message.number(1) == -1) return;
    TraceText("RESULT:autom_to_pc_snapshot_was_loaded");
    m_Events.PcSender().Send(TopcTag::ACS_result, {m_Events.PcHandles().mixPath, std::uint8_t{255}});
}

void CPcAnswers::DiagnosticState(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().diagnostic;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_tq_diagnostic_state, {handle, IsOne(message.number(1))});
}

void CPcAnswers::DiagnosticText(const TagMessage& message) {
    const std::int64_t n = message.number(1);
    if (n > kMaxDiagnosticText) return Refuse(message, "diagnostic text of", n);
    const std::int32_t handle = m_Events.PcHandles().diagnostic;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_output_debug, {handle, 0, static_cast<std::int32_t>(n), message.block(2)});
}

void CPcAnswers::RecallSolo(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().recallSolo;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::ACS_solo_button_recallK7, {handle, Byte(message, 1)});
}

void CPcAnswers::SingleRecallData(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().recall;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::ACS_single_recallK7_data,
                                 {handle, Byte(message, 1), Byte(message, 2), static_cast<std::int16_t>(message.number(3))});
}

void CPcAnswers::ChannelRecallData(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().recall;
    // The only one of the recall answers that traces a missing handle; SingleRecallData and
    // RecallSolo just send nothing.
    if (handle == 0) return TraceText("NULL recall handle");
    m_Events.PcSender().Send(TopcTag::ACS_complete_recallK7_data, {handle, Byte(message, 1), message.block(2)});
}

void CPcAnswers::SelectTrimState(const TagMessage& message) {
    const std::int64_t process = message.number(2);
    // Processes other than 0 and 1 are dropped quietly, without a trace or a refusal count.
    if (process != 0 && process != 1) return;
    const PcRequestHandles& handles = m_Events.PcHandles();
    // The window flag is tested apart from the handle: with the window closed nothing is sent even
    // if a handle is still set.
    if (!handles.trimWindowOpen) return TraceText("TW CLOSED NO select");
    if (handles.trim == 0) return;
    m_Events.PcSender().Send(TopcTag::acs_console_trim_selected,
                             {handles.trim, static_cast<std::int16_t>(message.number(1)),
                              static_cast<std::int16_t>(process), IsOne(message.number(3))});
}

void CPcAnswers::AllSelectTrimState(const TagMessage& message) {
    const std::int64_t n = message.number(1);
    // Checked ahead of the window flag, so a list that is too long counts as refused even while
    // the trim window is closed.
    if (n > kMaxTrimSelects) return Refuse(message, "trim selects", n);
    const PcRequestHandles& handles = m_Events.PcHandles();
    if (!handles.trimWindowOpen) return TraceText("Trim NOT open and NOT sending ALL select");
    if (handles.trim == 0) return;
    m_Events.PcSender().Send(TopcTag::acs_console_trim_all_selected,
                             {handles.trim, static_cast<std::int32_t>(n), message.block(2)});
}

void CPcAnswers::MicLineStates(const TagMessage& message) {
    TraceText("Path mic line parms");
    const std::int32_t handle = m_Events.PcHandles().micLine;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::acs_mic_line_parms,
                                 {handle, static_cast<std::int16_t>(message.number(1)), message.block(2)});
}

void CPcAnswers::FullMicLineStates(const TagMessage& message) {
    TraceText("Full mic line parms");
    const std::int32_t handle = m_Events.PcHandles().micLine;
    if (handle != 0) m_Events.PcSender().Send(TopcTag::acs_full_mic_line_parms, {handle, message.block(1)});
}

void CPcAnswers::FlashUpResponse(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().flashUp;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::acs_flash_up_response,
                                 {handle, Number(message, 1), Number(message, 2), Number(message, 3)});
}

void CPcAnswers::SurroundResponse(const TagMessage& message) {
    const std::int32_t handle = m_Events.PcHandles().surround;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::acs_surroundK7_response, {handle, Number(message, 1), Number(message, 2)});
}

void CPcAnswers::SurroundConfig(const TagMessage& message) {
    CEventEngine::SurroundConfig& surround = m_Events.Surround();
    const ByteArray& settings = message.block(1);
    const ByteArray& names = message.block(2);
    ByteReader assignments(message.block(3).span());
    // Each name takes one byte more in the block than is kept, so the name of group 2 starts at 2
    // * kNameBytes, and the extra byte of each is skipped.
    constexpr int kNameBytes = CEventEngine::kSurroundNameLength + 1;
    for (int group = 0; group < CEventEngine::kSurroundGroups; ++group) {
        const auto g = static_cast<std::size_t>(group);
        const std::int16_t assignment = assignments.i16().value_or(-1);
        auto& name = surround.names[g];
        // A negative or missing assignment marks the group as unused. Its name, setting and
        // assignment are reset together, so nothing of an earlier configuration stays behind, and
        // what the message holds for that group's name and setting is ignored.
        if (assignment < 0) {
            name.fill(' ');
            surround.settings[g] = 0;
            surround.assignments[g] = -1;
            continue;
        }
        surround.settings[g] = settings[g];
        for (int c = 0; c < CEventEngine::kSurroundNameLength; ++c)
            name[static_cast<std::size_t>(c)] = static_cast<char>(names[g * kNameBytes + static_cast<std::size_t>(c)]);
        surround.assignments[g] = assignment;
    }
    // Sent once after the loop, so the client gets the groups from one complete configuration and
    // not a mix of old and new.
    m_Events.SendSurroundGroups();
}

void CPcAnswers::FaderAllocation(const TagMessage& message) {
    const auto keep = [&](auto& into, std::size_t field) {
        const ByteArray& block = message.block(field);
        std::copy(block.begin(), block.end(), into.begin());
    };
    // The five blocks are stored before the handle is looked up, so the kept allocation follows
    // the console even when no client has asked for it.
    keep(faderAllocA, 1);
    keep(faderAllocB, 2);
    keep(faderAllocC, 3);
    keep(faderAllocD, 4);
    keep(faderAllocE, 5);
    const std::int32_t handle = m_Events.PcHandles().faderAlloc;
    if (handle == 0) return;
    TraceValue("Sending fader alloc to Zulserver", handle);
    m_Events.PcSender().Send(TopcTag::acs_set_fader_alloc_and_LS_out,
                             {handle, Span(faderAllocA), Span(faderAllocB), Span(faderAllocC), Span(faderAllocD),
                              Span(faderAllocE)});
}

void CPcAnswers::StemMixerData(const TagMessage& message) {
    const std::int64_t n = message.number(1);
    if (n > kStemMixerBytes) return Refuse(message, "stem mixer bytes", n);
    TraceText("acs_topc_set_stem_mixer_data TRYING");
    const std::int32_t handle = m_Events.PcHandles().stemMixer;
    if (handle == 0) return;
    // The tag has a fixed size: the data is copied into a zeroed array of kStemMixerBytes and all
    // of it is sent, so a shorter block is filled up with zeros. The count n serves only for the
    // check and is not sent.
    std::array<std::uint8_t, kStemMixerBytes> data{};
    const ByteArray& block = message.block(2);
    std::copy(block.begin(), block.end(), data.begin());
    m_Events.PcSender().Send(TopcTag::acs_topc_set_stem_mixer_data, {handle, Span(data)});
}

void CPcAnswers::ScorePanelData(const TagMessage& message) {
    const std::int64_t n = message.number(2);
    if (n > kMaxScorePanelValues) return Refuse(message, "score panel values", n);
    const std::int32_t handle = m_Events.PcHandles().scorePanel;
    if (handle != 0)
        m_Events.PcSender().Send(TopcTag::acs_topc_set_score_panel_data,
                                 {handle, Byte(message, 1), static_cast<std::int16_t>(n), message.block(3)});
}

void CPcAnswers::StarCommandData(const TagMessage& message) {
    // The host may have no star device; the command is then dropped without a trace.
    if (CStarCommand* star = m_Host.Star())
        star->SendCommandData(Number(message, 1), Number(message, 2), Number(message, 3), message.block(4).span());
}

// Unlike the other answers this takes no message: it reads the present state of the control modes
// and the frame pass for the three partitions.
void CPcAnswers::SendMasterTouchSummary() {
    const std::int32_t handle = m_Events.PcHandles().advancedAuto;
    if (handle == 0) return;
    std::array<std::uint8_t, 3> modes{}, active{}, states{};
    ByteArray framesA, framesB;
    const CControlModes& control = m_Modes;
    for (std::size_t p = 0; p < 3; ++p) {
        const CFramePass::Partition& partition = m_Host.FramePass().partitions[p];
        // Only the low byte of the mode and state is sent, so -1 arrives as 255.
        modes[p] = static_cast<std::uint8_t>(control.collectMode[p] & 0xFF);
        active[p] = control.collectActive[p] ? 1 : 0;
        states[p] = static_cast<std::uint8_t>(control.collectState[p] & 0xFF);
        framesA.i32(partition.takeoverFrameA);
        framesB.i32(partition.takeoverFrameB);
    }
    // Values are grouped by kind, not by partition: three modes, three active flags, three states,
    // then the three A frames and the three B frames, each group in partition order.
    m_Events.PcSender().Send(TopcTag::acs_topc_AdvancedAutoCommand,
                             {handle, Span(modes), Span(active), Span(states), framesA, framesB});
}

}  // namespace korvane
