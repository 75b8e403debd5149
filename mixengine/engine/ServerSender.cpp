/*
 * Builds and sends one save of the automation as a series of numbered blocks through the event
 * engine's PC sender. SendAutomationToServer sets the order: data version, events, mode tables,
 * start values, path map, extra base and, when the PC supplied it, the gang membership. Whole
 * blocks funnel through SendTable, while small changes to the mode tables go out as one message
 * per path, found by comparing with the shadow copies kept between calls. The run flags and
 * request state it resets at the end decide what the next call sends.
 */
#include "mixengine/engine/ServerSender.h"

#include <algorithm>
#include <cstring>

#include "common/base/DebugPrint.h"
#include "common/wire/ByteArray.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/PendingConsoleWork.h"
#include "mixengine/events/ControlModes.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr int kWords = CEventEngine::kProcesses;
// Indexes into m_Shadows, so the order and the count of eight must match that array. Ends has a
// second entry because its extra words are compared separately, one word a path.
enum Shadow { kShadowEnds, kShadowEndsExtra, kShadowBits, kShadowArmed, kShadowMode, kShadowTouchNotMode, kShadowMeta,
              kShadowTouch, kShadowCount };

template <class T, std::size_t N>
std::span<const T> View(const std::array<T, N>& a) { return {a.data(), a.size()}; }

}  // namespace

// The bitmap holds 512 bits, so the table may cover at most 512 paths, and wordsPerPath must not
// be zero.
void CServerSender::CompareWithShadow(std::span<const std::uint32_t> table, std::span<std::uint32_t> shadow,
                                      int wordsPerPath, std::array<std::uint8_t, 64>& bitmap, int& changed) {
    bitmap.fill(0);
    changed = 0;
    // Words past the shorter of the two spans are neither compared nor copied.
    const std::size_t words = std::min(table.size(), shadow.size());
    for (std::size_t i = 0; i < words; ++i) {
        if (table[i] == shadow[i]) continue;
        ++changed;
        // With five words a path, a difference at word 12 belongs to path 2 and sets bit 2 of byte
        // 0, adding 4 to it. Further differing words of that path set the same bit again but still
        // raise the count.
        const std::size_t path = i / static_cast<std::size_t>(wordsPerPath);
        bitmap[path / 8] = static_cast<std::uint8_t>(bitmap[path / 8] | (1u << (path % 8)));
    }
    std::copy_n(table.begin(), words, shadow.begin());
}

// The block buffer is asked for on each send rather than kept, because the host returns null while
// its loop is not running.
void CServerSender::SendTable(std::span<const std::uint8_t> bytes, std::int32_t id, std::int32_t recordSize) {
    m_Events.PcSender().SendLargeTable(m_Events.PcHandles().localFiling, bytes, id, recordSize, m_Host.BlockBuffer());
}

// The shadow is brought up to date before anything is sent, whichever form the send then takes.
// The table must hold wordsPerPath words for each path the bitmap can mark.
void CServerSender::SendTableDifferences(std::span<const std::uint32_t> table, std::span<std::uint32_t> shadow,
                                         int wordsPerPath, std::int32_t id) {
    std::array<std::uint8_t, 64> bitmap{};
    int changed = 0;
    CompareWithShadow(table, shadow, wordsPerPath, bitmap, changed);
    if (changed == 0) return;
    // The limit counts words, not paths: three changed words in one path add 3 yet cost a single
    // record. Exactly 100 still go as records; 101 send the whole table.
    if (changed > kDifferenceLimit) {
        SendWords(table, id, wordsPerPath == 1 ? 16 : 80);
        return;
    }
    const TopcTag tag = wordsPerPath == 1 ? TopcTag::ACS_rte_mode_change : TopcTag::ACS_ctrl_mode_change;
    for (int path = 0; path < kPaths; ++path) {
        if ((bitmap[static_cast<std::size_t>(path / 8)] & (1u << (path % 8))) == 0) continue;
        const auto record = table.subspan(static_cast<std::size_t>(path * wordsPerPath), static_cast<std::size_t>(wordsPerPath));
        m_Events.PcSender().Send(tag, {m_Events.PcHandles().localFiling, id, path,
                                       std::span<const std::uint8_t>(
                                           reinterpret_cast<const std::uint8_t*>(record.data()), record.size_bytes())});
    }
}

// A path out of range sends nothing. The values of all paths lie end to end, so a path's block
// starts at its number times the block's length.
void CServerSender::SendDeskSnapshot(CPcSender& pc, const CPcAnswers* answers, std::int32_t handle, int path,
                                     const CEventEngine::ValueTable& values) {
    if (path < 0 || path >= kPaths) return;
    const auto p = static_cast<std::size_t>(path);
    ByteArray standard, extra;
    const std::size_t first = p * CEventEngine::kProcesses * CEventEngine::kSlots;
    for (std::size_t i = 0; i < CEventEngine::kProcesses * CEventEngine::kSlots; ++i) standard.i16(values.standard[first + i]);
    for (std::size_t i = 0; i < CEventEngine::kExtraControls; ++i) extra.i16(values.extra[p * CEventEngine::kExtraControls + i]);
    // Without answers both scope entries go out as zeros, which keeps the message the same size.
    std::array<std::uint8_t, 20> scope{};
    std::array<std::uint8_t, 4> scopeExtra{};
    if (answers != nullptr) {
        std::copy_n(answers->snapshotScope.begin() + static_cast<std::ptrdiff_t>(p * 20), 20, scope.begin());
        std::copy_n(answers->snapshotScopeExtra.begin() + static_cast<std::ptrdiff_t>(p * 4), 4, scopeExtra.begin());
    }
    pc.Send(TopcTag::ACS_desk_snapshot, {handle, path, standard, std::span<const std::uint8_t>(scope), extra,
                                         std::span<const std::uint8_t>(scopeExtra)});
}

// Sends the half-open range from..to: 40 to 100 gives 60 events, numbers 40 to 99. A negative
// start counts as 0, and an empty range sends nothing.
void CServerSender::SendEvents(CEventEngine::Buffer buffer, std::int32_t from, std::int32_t to) {
    const AutoEvent* events = m_Events.Events(buffer);
    from = std::max(from, 0);
    if (events == nullptr || to <= from) return;
    SendTable({reinterpret_cast<const std::uint8_t*>(events + from), static_cast<std::size_t>(to - from) * sizeof(AutoEvent)},
              kEvents, 64);
}

// When several flags are set, full wins over fast, and fast over replayFast; with none set the
// whole record buffer goes.
void CServerSender::SendAutomationToServer(bool full, bool fast, bool replayFast) {
    CEventEngine& e = m_Events;
    // fast alone does not open this gate: without full or replayFast, recording must be active.
    // Local filing must be on in every case.
    if ((!e.Run().recordActive && !full && !replayFast) || !e.Run().localFiling) return;
    CPcSender& pc = e.PcSender();
    const CEventStore& store = e.Store();
    pc.SendTime(e.PcHandles().time, e.Run().currentFrame, false);
    e.PostAutoKeepCounter(0);
    const std::uint64_t start = platform::uptimeMs();
    m_Modes.StopSweep(true);

    if (e.PcHandles().localFiling != 0) {
        const std::int32_t version = kDataVersion;
        SendTable({reinterpret_cast<const std::uint8_t*>(&version), 4}, kVersion, 4);
        if (full) {
            // SendEvents skips an empty range, so an empty pass is sent as one default event to
            // make sure an event block still goes out.
            if (store.replayLength > 0) {
                SendEvents(CEventEngine::Buffer::Replay, 0, store.replayLength);
            } else {
                const AutoEvent empty{};
                SendTable({reinterpret_cast<const std::uint8_t*>(&empty), sizeof empty}, kEvents, 64);
            }
        } else if (fast) {
            // A start of -1 means no fast save is marked, and then no events go. Otherwise the
            // range is announced first: start 40 and length 100 send 40, 99 and 100, then the
            // events.
            if (e.Run().fastSaveStart != -1) {
                pc.Send(TopcTag::ACS_fast_save_data,
                        {e.PcHandles().localFiling, e.Run().fastSaveStart, store.recordLength - 1, store.recordLength});
                SendEvents(CEventEngine::Buffer::Record, e.Run().fastSaveStart, store.recordLength);
            }
        } else if (!replayFast) {
            SendEvents(CEventEngine::Buffer::Record, 0, store.recordLength);
        } else if (e.Run().recordActiveAfterKeep && e.Run().fastSaveStart != -1) {
            // The same announcement as for fast, but measured and read from the replay buffer.
            pc.Send(TopcTag::ACS_fast_save_data,
                    {e.PcHandles().localFiling, e.Run().fastSaveStart, store.replayLength - 1, store.replayLength});
            SendEvents(CEventEngine::Buffer::Replay, e.Run().fastSaveStart, store.replayLength);
        }

        // Shadows are allocated on the first send that gets here, filled with zeros, so a first
        // comparison reports every nonzero word.
        for (auto& shadow : m_Shadows)
            if (shadow.empty()) shadow.assign(kPaths * kWords, 0);
        // Cut to one word a path; on later calls the size already fits and the contents stay.
        m_Shadows[kShadowEndsExtra].resize(kPaths);
        const bool wholeTables = full || m_Host.FullModeTables();
        struct Table {
            const CEventEngine::WordTable* words;
            std::int32_t id;
            int shadow;
        };
        const Table tables[] = {{&e.Tables().Ends, kEnds, kShadowEnds},
                                {&e.Tables().AutomationBits, kAutomationBits, kShadowBits},
                                {&e.Tables().Armed, kArmed, kShadowArmed},
                                {&e.Tables().Mode, kMode, kShadowMode},
                                {&e.Tables().TouchNotMode, kTouchNotMode, kShadowTouchNotMode},
                                {&e.Tables().Meta, kMeta, kShadowMeta},
                                {&e.Tables().Touch, kTouch, kShadowTouch}};
        if (wholeTables) {
            SendWords(View(e.Tables().Ends.standard), kEnds, 80);
            SendWords(View(e.Tables().Ends.extra), kEndsExtra, 16);
            // Ends is skipped because it went out just above, together with its extra words.
            for (const Table& t : tables)
                if (t.id != kEnds) SendWords(View(t.words->standard), t.id, 80);
            SendWords(View(e.Tables().IssValues.standard), kIssValues, 2);
        } else {
            for (const Table& t : tables) {
                SendTableDifferences(View(t.words->standard), m_Shadows[static_cast<std::size_t>(t.shadow)], kWords, t.id);
                if (t.id == kEnds)
                    SendTableDifferences(View(e.Tables().Ends.extra), m_Shadows[kShadowEndsExtra], 1, kEndsExtra);
            }
            // Must stay ahead of the count and of the reads of the start values, so that both see
            // the state it leaves.
            e.SyncStartState();
            const int flagged =
                static_cast<int>(std::count(e.Paths().startChanged.begin(), e.Paths().startChanged.end(), true));
            // Here the limit counts paths: 100 flagged paths go as snapshots, 101 send the whole
            // table.
            if (flagged > kDifferenceLimit) {
                SendWords(View(e.Tables().IssValues.standard), kIssValues, 2);
            } else {
                for (int path = 0; path < kPaths && flagged > 0; ++path)
                    if (e.Paths().startChanged[static_cast<std::size_t>(path)])
                        SendDeskSnapshot(pc, &m_Answers, e.PcHandles().localFiling, path, e.Tables().IssValues);
            }
        }
        // Kept in a named local so the bytes outlive the span passed to SendTable.
        const ByteArray map = e.Paths().pathMap.ToBytes();
        SendTable(map.span(), kPathMap, 4);
        SendTable({reinterpret_cast<const std::uint8_t*>(&e.Paths().extraBase), 4}, kExtraBase, 4);

        // Read once before the link and gang tables are asked for, so the request, the gang block
        // and the reset below all act on the same answer.
        const bool gangMapsFromPc = e.Pass().gangMapsReceived;
        PcRequestState& requests = e.PcRequests();
        m_Pending.AskForLinkAndGangTables(!full && (requests.mapBlockReceived || gangMapsFromPc));
        if (gangMapsFromPc) {
            const std::vector<std::int16_t>& gangs = m_Answers.gangMembers;
            SendTable({reinterpret_cast<const std::uint8_t*>(gangs.data()), gangs.size() * sizeof(std::int16_t)}, kGangs, 1);
        }
        // Clears the fast-save mark, so a later fast send carries no events until a new start is
        // set.
        e.Run().fastSaveStart = -1;
        e.PostRecordActiveAfterKeep(false);
        // Without gang maps from the PC this becomes true, so the next send that is not full
        // passes true to AskForLinkAndGangTables.
        requests.mapBlockReceived = !gangMapsFromPc;
    }
    // Done even when there is no filing handle, so the next call sees only the flags raised after
    // this one.
    e.Paths().startChanged.fill(false);
    // The time includes stopping the sweep. The event count printed is the record length, even
    // when the replay buffer was sent.
    const auto took = static_cast<int>(platform::uptimeMs() - start);
    DebugPrint("Sending automation to ZULSERVER took %d ms (%d events, fast %d)\n", took, store.recordLength, fast ? 1 : 0);
}

}  // namespace korvane
