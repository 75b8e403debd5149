/*
 * Keeps gangs as linked rows in the mix setup record and passes a leader's level change on to its
 * members as an offset. A leader's row holds its first member at the leader's own index and each
 * next member at the previous member's index, while gangIndex gives the way back from member to
 * leader, so changes of membership touch both. Parameter 3 of a member carries the offset, which
 * Sum works out from the leader's values, and nested gangs hand it down by recursion. Joining and
 * leaving rebalance parameters 0 and 3, and the results go to MixEngine as record events. Changed
 * rows are flagged in m_GangDirty, which SendGangMaps reads to choose the rows it reports and then
 * resets.
 */
#include "deskengine/engine/GangStore.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/wire/AutomationTags.h"
#include "deskengine/engine/AutomationHost.h"
#include "deskengine/engine/MixEngineOutlet.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/base/EngineLog.h"

namespace korvane {

namespace {

// The bounds must themselves fit 16 bits. Callers add their int16 values as int, so a sum such as
// 30000 + 10000 reaches the clamp intact and does not wrap first.
std::int16_t Clamp(int value, int low, int high) { return static_cast<std::int16_t>(std::clamp(value, low, high)); }

bool InRows(int element) { return element >= 0 && element < CGangStore::kRows; }

// Two bytes per value, so three elements make a block of six. The -1 that ends a list goes out as
// 0xFFFF.
ByteArray Int16Block(std::span<const std::int16_t> values) {
    ByteArray block(values.size() * 2);
    for (std::size_t i = 0; i < values.size(); ++i) block.putU16(i * 2, static_cast<std::uint16_t>(values[i]));
    return block;
}

// Pairs of first element and count. Entry 0 covers the strip range and the others have count 0, so
// they match no element.
std::array<std::pair<int, int>, CGangStore::kPartitions> DefaultPartitions() {
    std::array<std::pair<int, int>, CGangStore::kPartitions> table{};
    table.fill({MixSetupRecord::kStripCount, 0});
    table[0] = {0, MixSetupRecord::kStripCount};
    return table;
}

}  // namespace

CGangStore::CGangStore(MixSetupRecord& record, CAutomationHost& host, CMixEngineOutlet& mixEngine)
    : m_MixSetup(record), m_Host(host), m_MixEngine(mixEngine), m_Partitions(DefaultPartitions()) {}

// --- queries ----------------------------------------------------------------------------------

int CGangStore::LeaderOf(int element) const {
    // A stored leader outside the rows counts as no leader, so callers can use any result other
    // than -1 as a row index.
    if (!InRows(element)) return -1;
    const std::int32_t leader = m_MixSetup.gangIndex[static_cast<std::size_t>(element)];
    return InRows(leader) ? leader : -1;
}

bool CGangStore::HasMembers(int leader) const {
    if (!InRows(leader)) return false;
    // The leader's own slot is the head of the list; -1 there means an empty gang.
    return InRows(m_MixSetup.gangMaps[static_cast<std::size_t>(leader)][static_cast<std::size_t>(leader)]);
}

// Returns a copy of the direct members in row order, so a caller may change the row while it walks
// the result. With row[7] = 12, row[12] = 9 and row[9] = -1, leader 7 gives 12, 9.
std::vector<int> CGangStore::Members(int leader) const {
    std::vector<int> members;
    if (!HasMembers(leader)) return members;
    const MixSetupRecord::GangMap& row = m_MixSetup.gangMaps[static_cast<std::size_t>(leader)];
    // A row that loops or names an element twice ends at the first repeat.
    std::array<bool, kRows> seen{};
    for (int m = row[static_cast<std::size_t>(leader)]; InRows(m) && m != leader && !seen[static_cast<std::size_t>(m)];
         m = row[static_cast<std::size_t>(m)]) {
        seen[static_cast<std::size_t>(m)] = true;
        members.push_back(m);
    }
    return members;
}

bool CGangStore::IsMember(int leader, int element) const {
    const std::vector<int> members = Members(leader);
    return std::ranges::find(members, element) != members.end();
}

// Whether element stands somewhere above start. Start itself is not tested first, and the step
// limit ends the walk if the index holds a loop.
bool CGangStore::IsInChainOf(int element, int start) const {
    int leader = LeaderOf(start);
    for (int steps = 0; leader != -1 && steps < kRows; ++steps) {
        if (leader == element) return true;
        leader = LeaderOf(leader);
    }
    return false;
}

// Climbs to the outermost leader and counts the levels. An element in no gang is its own top at
// depth 0; a member of a member of the top has depth 2.
void CGangStore::FindTop(int element, int& top, int& depth) const {
    top = element;
    depth = 0;
    if (!InRows(element)) return;
    for (int leader = LeaderOf(element); leader != -1 && depth < kRows; leader = LeaderOf(leader)) {
        top = leader;
        ++depth;
    }
}

// The first partition that holds the element decides, so the order of the entries matters where
// they overlap. An element outside all of them may be ganged.
bool CGangStore::IsGangable(int element) const {
    for (int entry = 0; entry < kPartitions; ++entry) {
        const auto [first, count] = m_Partitions[static_cast<std::size_t>(entry)];
        if (element >= first && element < first + count)
            return entry <= 5 || entry == 9 || entry == 12;
    }
    return true;
}

// Levels of gangs below the leader: 0 without members, 1 with plain members, 2 when one of them
// leads a gang itself. The depth limit also stops the recursion if rows refer to each other in a
// circle.
int CGangStore::Height(int leader, int depth) const {
    if (depth > kMaxDepth || !HasMembers(leader)) return 0;
    int height = 0;
    for (int m : Members(leader)) height = std::max(height, 1 + Height(m, depth + 1));
    return height;
}

bool CGangStore::HasStrip(int element) const {
    return element >= 0 && element < kElements && StripOf(element) < MixSetupRecord::kStripCount;
}

// Indexes without a check, so the element must have passed HasStrip.
std::int16_t& CGangStore::Value(int element, int parameter) {
    return m_MixSetup.mixValues[static_cast<std::size_t>(StripOf(element))][static_cast<std::size_t>(SectionOf(element))]
                                 [static_cast<std::size_t>(parameter)];
}

// How far the leader has moved from the reference in parameter 6. With parameters 0, 1 and 3 at
// -500, 0 and 0 and a reference of -300, the members get an offset of -200.
int CGangStore::Sum(int element) { return Value(element, 0) + Value(element, 1) + Value(element, 3) - Value(element, 6); }

void CGangStore::SendRecordEvent(int element, int parameter, int value) {
    m_MixEngine.SendTag(AutomationTags::encode(RecordTag::record_event,
                                                 {StripOf(element), SectionOf(element), parameter, value, 0}));
}

// The list form sent to MixEngine: the leader, then its members. A gang without members gives
// leader, -1, so the list has at least two entries.
std::vector<std::int16_t> CGangStore::GangList(int leader) const {
    std::vector<std::int16_t> list{static_cast<std::int16_t>(leader)};
    for (int m : Members(leader)) list.push_back(static_cast<std::int16_t>(m));
    if (list.size() == 1) list.push_back(-1);
    return list;
}

// --- changes of a row -------------------------------------------------------------------------

void CGangStore::Unchain(int leader, int element) {
    // Takes the element out of the row alone; the caller must update gangIndex. The first member's
    // predecessor is the leader's slot, which makes the next member the new head.
    MixSetupRecord::GangMap& row = m_MixSetup.gangMaps[static_cast<std::size_t>(leader)];
    const std::vector<int> members = Members(leader);
    const auto at = std::ranges::find(members, element);
    if (at == members.end()) return;
    const std::int16_t next = row[static_cast<std::size_t>(element)];
    const int previous = at == members.begin() ? leader : *(at - 1);
    row[static_cast<std::size_t>(previous)] = next;
    row[static_cast<std::size_t>(element)] = -1;
}

// The element must not be in the row yet, since writing its slot to -1 would cut off whatever
// followed it there.
void CGangStore::Append(int leader, int element) {
    MixSetupRecord::GangMap& row = m_MixSetup.gangMaps[static_cast<std::size_t>(leader)];
    const std::vector<int> members = Members(leader);
    const int last = members.empty() ? leader : members.back();
    row[static_cast<std::size_t>(last)] = static_cast<std::int16_t>(element);
    row[static_cast<std::size_t>(element)] = -1;
}

// Element a leaves gang g if it is in its row, else it joins. Each refusal comes before the first
// change, so a refused call leaves the rows and values as they were.
void CGangStore::ToggleMember(int a, int g) {
    if (!HasStrip(a) || !HasStrip(g) || a == g) return;
    int top = -1;
    int depth = 0;
    FindTop(g, top, depth);
    const auto [first12, count12] = m_Partitions[12];
    // An element of partition 12 may be a member but cannot lead a gang.
    if (!IsGangable(g) || (count12 > 0 && g >= first12 && g < first12 + count12)) return;
    const bool member = IsMember(g, a);
    if (!member) {
        if (depth >= kMaxDepth || !IsGangable(a)) return;
        // Taking in an element that already leads g, directly or from further up, would close a
        // circle.
        if (IsInChainOf(a, g)) {
            LogValue("submissive;", a);
            return;
        }
        int topOfA = -1;
        int depthOfA = 0;
        FindTop(a, topOfA, depthOfA);
        // The gang a brings along counts too. With g at depth 1 and a of height 2, a lands at
        // depth 2 and its lowest members at depth 4, which passes if 1 + 2 is below kMaxDepth.
        if (depth + Height(topOfA) >= kMaxDepth) return;
    }
    const int leaderOfA = LeaderOf(a);
    // An element has one leader at a time, so a member of another gang must leave that one first.
    if (leaderOfA != -1 && leaderOfA != g) return;
    auto& index = m_MixSetup.gangIndex;
    if (member) {
        if (leaderOfA == g) {
            Unchain(g, a);
            index[static_cast<std::size_t>(a)] = -1;
            m_GangDirty[static_cast<std::size_t>(g)] = 1;
        }
        // Without running automation the offset is folded into parameter 0, so the strip keeps its
        // level: -800 with an offset of -200 becomes -1000 with offset 0. With automation running
        // the offset is just dropped.
        if (!m_Host.IsAutoRunning()) {
            Value(a, 0) = Clamp(Value(a, 0) + Value(a, 3), -32767, 32767);
            SendRecordEvent(a, 0, Value(a, 0));
        }
        Value(a, 3) = 0;
    } else {
        // The first member fixes the reference, so Sum(g) starts at 0 and joining moves nothing.
        // The reference stops at 800: a leader at 1000 keeps a Sum of 200.
        if (!HasMembers(g)) {
            Value(g, 6) = Clamp(Value(g, 0) + Value(g, 1) + Value(g, 3), -32767, 800);
            SendRecordEvent(g, 6, Value(g, 6));
        }
        if (leaderOfA != g) {
            Append(g, a);
            index[static_cast<std::size_t>(a)] = g;
            m_GangDirty[static_cast<std::size_t>(g)] = 1;
        }
        if (m_Host.IsAutoRunning()) {
            Value(a, 3) = 0;
        } else {
            // The offset is taken back out of parameter 0, so the two still add up to the old
            // level. With v = -200, a strip at -1000 becomes -800 plus -200.
            const int v = Sum(g);
            Value(a, 3) = Clamp(v, -32767, 32767);
            Value(a, 0) = Clamp(Value(a, 0) - v, -32767, 32767);
            SendRecordEvent(a, 0, Value(a, 0));
        }
    }
    // The flag stays set after this single report, so the next SendGangMaps sends the row again.
    // If the last member has just left, both refreshes return at once.
    if (m_GangDirty[static_cast<std::size_t>(g)] != 0) {
        SendGangMap(g);
        RefreshGang(StripOf(g), SectionOf(g), false, false);
        RefreshGang(StripOf(g), SectionOf(g), true, false);
    }
}

// --- passing a leader's state on ----------------------------------------------------------------

void CGangStore::PropagateGang(int g, int depth, bool markCut, bool showMembers) {
    if (depth > kMaxDepth || !HasStrip(g) || !HasMembers(g)) return;
    // Worked out once per gang. A nested leader's new parameter 3 is part of its own Sum, so the
    // recursion below must come after the member is updated to carry the total offset down.
    const int v = Sum(g);
    for (int m : Members(g)) {
        if (!HasStrip(m)) continue;
        const int strip = StripOf(m);
        const int section = SectionOf(m);
        if (showMembers) {
            m_Host.MarkPathChanged(strip, section);
        } else if (markCut) {
            m_Host.MarkChanged17(strip);
        } else {
            // A member that is held, by touch or latch, in the same automation state as its leader
            // keeps its level under the hand; the others follow the leader.
            const bool held = m_Host.IsFaderTouched(strip, section) || m_Host.IsTouchLatched(strip, section);
            const bool sameState =
                m_Host.GetPathAutoState(strip, section) == m_Host.GetPathAutoState(StripOf(g), SectionOf(g));
            if (!held || !sameState)
                SetMemberOffset(m, v);
            else
                ApplyMove(m, v);
        }
        // showMembers reaches the direct members alone. Deeper gangs are handled by markCut, or
        // get their offsets when that is false.
        if (HasMembers(m)) PropagateGang(m, depth + 1, markCut, false);
    }
}

void CGangStore::RefreshGang(int path, int section, bool markCut, bool showMembers) {
    const int element = ElementOf(path, section);
    if (element >= kElements || !HasMembers(element)) return;
    PropagateGang(element, 0, markCut, showMembers);
}

void CGangStore::SetMemberOffset(int m, int v) {
    if (!HasStrip(m)) return;
    // Overwrites the offset and does not add to it, so passing the same v twice changes nothing
    // more.
    Value(m, 3) = Clamp(v, -32768, 32767);
    m_Host.MarkChanged(SectionOf(m) == 0 ? 3 : 4, StripOf(m));
}

void CGangStore::ApplyMove(int m, int v) {
    if (!HasStrip(m)) return;
    const int strip = StripOf(m);
    const int section = SectionOf(m);
    const int state = m_Host.GetPathAutoState(strip, section);
    // With a null answer neither parameter changes, so the member keeps its old offset as well.
    if (m_MixEngine.LastReadModeAskAgain(strip, section, state == 2 || state == 3 ? 1 : 0).null) return;
    // Keeps the sum of parameters 0 and 3. With -400 and -100 and a new v of -250, both become
    // -250, still -500 together. Parameter 0 must be written first, as it needs the old offset.
    Value(m, 0) = Clamp(Value(m, 0) + Value(m, 3) - v, -32768, 32767);
    Value(m, 3) = Clamp(v, -32768, 32767);
    SendRecordEvent(m, 0, Value(m, 0));
    Value(m, 8) = Value(m, 0);
    m_Host.GetPathState(strip, section);
    m_Host.MarkPathChanged(strip, 0);
}

// --- clearing ---------------------------------------------------------------------------------

void CGangStore::ClearGang(int g) {
    // Dissolves the direct gang only; a member that leads its own gang keeps it. Each strip's
    // offset is folded into parameter 0, so -600 with -150 is sent as -750.
    if (!HasMembers(g)) return;
    for (int m : Members(g)) {
        // Done before the strip check, so members without a strip are released too.
        m_MixSetup.gangIndex[static_cast<std::size_t>(m)] = -1;
        if (!HasStrip(m)) continue;
        Value(m, 0) = Clamp(Value(m, 0) + Value(m, 3), -8192, 8192);
        Value(m, 3) = 0;
        SendRecordEvent(m, 0, Value(m, 0));
        const int strip = StripOf(m);
        m_Host.MarkChanged(SectionOf(m) == 0 ? 3 : 4, strip);
        m_Host.MarkChanged17(strip);
        m_Host.MarkChanged(SectionOf(m) == 0 ? 19 : 18, strip);
    }
    m_MixSetup.gangMaps[static_cast<std::size_t>(g)].fill(-1);
    // Lets SendGangMaps report the emptied row, which it would otherwise pass over.
    m_GangDirty[static_cast<std::size_t>(g)] = 1;
}

// -1 clears every gang and also releases the hold.
void CGangStore::ClearGangOrAll(int g) {
    if (g != -1) {
        ClearGang(g);
        return;
    }
    m_bHold = false;
    for (int i = 0; i < kRows; ++i) {
        if (!HasMembers(i)) continue;
        ClearGang(i);
        m_GangDirty[static_cast<std::size_t>(i)] = 1;
        LogValue("GMC4;", i);
    }
    // Also drops index entries that no row backs, which ClearGang cannot reach through the
    // members.
    m_MixSetup.gangIndex.fill(-1);
    for (int set : {17, 21, 19, 18}) m_Host.MarkAllChanged(set);
}

void CGangStore::ClearGangs(std::span<const std::int16_t> leaders) {
    // A -1 among the leaders clears all gangs, not just the listed ones.
    for (std::int16_t leader : leaders) ClearGangOrAll(leader);
}

void CGangStore::Coalesce(int g, bool sendTrim, bool withList, bool clear) {
    if ((g != -1 && !InRows(g))) return;
    const auto send123 = [&](const std::vector<std::int16_t>& list) {
            m_MixEngine.SendTag(AutomationTags::encode(RecordTag::autom_coalesce_this_gang,
                                                     {static_cast<std::int32_t>(list.size()), Int16Block(list),
                                                      withList ? 1 : 0, sendTrim ? 1 : 0}));
    };
    if (withList) {
        // Sent before the clearing below, because GangList reads the row that clearing empties.
        send123(g == -1 ? std::vector<std::int16_t>{-1, -1} : GangList(g));
        if (clear) {
            ClearGangOrAll(g);
        } else if (sendTrim && HasStrip(g)) {
            // Takes the present level as the new reference, which brings Sum(g) back to 0 unless
            // the limit of 800 cuts in.
            Value(g, 6) = Clamp(Value(g, 0) + Value(g, 1) + Value(g, 3), -32767, 800);
            SendRecordEvent(g, 6, Value(g, 6));
        }
    } else if (clear) {
        send123({static_cast<std::int16_t>(g), -1});
        ClearGangOrAll(g);
    }
}

// --- reports to MixEngine ---------------------------------------------------------------------

void CGangStore::SendGangMaps(std::uint8_t sendAll) {
    LogValue("Gang_maps_requested;", sendAll);
    const auto send121 = [this](int leader, const std::vector<std::int16_t>& list) {
            m_MixEngine.SendTag(AutomationTags::encode(RecordTag::autom_to_pc_gang_map_from_assignments,
                                                     {leader, static_cast<std::int32_t>(list.size()), Int16Block(list)}));
    };
    for (int a = 0; a < kElements; ++a) {
        std::uint8_t& dirty = m_GangDirty[static_cast<std::size_t>(a)];
        // A nonzero sendAll adds unchanged gangs that have members. An empty row is reported, as a
        // lone -1, only when it is flagged.
        if (dirty == 0 && sendAll == 0) continue;
        if (HasMembers(a))
            send121(a, GangList(a));
        else if (dirty != 0)
            send121(a, {-1});
        dirty = 0;
    }
    // Sent after the last row, even when no row had to be reported.
    send121(-1, {0});
}

void CGangStore::SendGangMap(int g) {
    if (!InRows(g)) return;
    const std::vector<std::int16_t> list = GangList(g);
    m_MixEngine.SendTag(AutomationTags::encode(RecordTag::autom_to_pc_single_gang_data,
                                                 {g, static_cast<std::int32_t>(list.size()), Int16Block(list)}));
}

bool CGangStore::SetGangMapFromPc(int g, std::span<const std::int16_t> list) {
    TraceLine("autom_from_pc_set_gang_map\n");
    EngineEventLog().LogInformation("autom_from_pc_set_gang_map");
    const auto refuse = [g](const char* why) {
        EngineEventLog().LogWarning(fmt::sprintf("Gang map %d from MixEngine refused: %s", g, why));
        return false;
    };
    // The whole list is checked before anything is written, so a refused map leaves the present
    // gang intact. A list with just the leader passes and empties the gang.
    if (!InRows(g)) return refuse("leader outside 0-499");
    if (list.empty() || list.size() > static_cast<std::size_t>(kRows)) return refuse("count outside 1-500");
    if (list[0] != g) return refuse("the list does not begin with the leader");
    std::array<bool, kRows> seen{};
    int top = -1;
    int depth = 0;
    FindTop(g, top, depth);
    for (std::size_t i = 1; i < list.size(); ++i) {
        const int m = list[i];
        if (!InRows(m)) return refuse("member outside 0-499");
        if (m == g || seen[static_cast<std::size_t>(m)]) return refuse("an element named twice");
        if (IsInChainOf(m, g)) return refuse("a member leads the leader");
        // The member's own gang comes with it: under a leader at depth 1, a member of height 2
        // reaches 1 + 1 + 2 = 4 levels.
        if (depth + 1 + Height(m) > kMaxDepth) return refuse("gangs nested deeper than four levels");
        seen[static_cast<std::size_t>(m)] = true;
    }
    auto& index = m_MixSetup.gangIndex;
    // Members the new list leaves out are in no gang any more; a member taken from another
    // gang leaves that gang's row, so no element is listed twice.
    for (int old : Members(g)) {
        if (!seen[static_cast<std::size_t>(old)]) index[static_cast<std::size_t>(old)] = -1;
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
        const int m = list[i];
        const int other = LeaderOf(m);
        if (other != -1 && other != g) {
            Unchain(other, m);
            m_GangDirty[static_cast<std::size_t>(other)] = 1;
        }
    }
    MixSetupRecord::GangMap row;
    row.fill(-1);
    for (std::size_t i = 1; i < list.size(); ++i) {
        // Each entry points to the one after it, so the list 7, 12, 9 gives row[7] = 12 and
        // row[12] = 9, and row[9] keeps the -1 from the fill.
        row[static_cast<std::size_t>(list[i - 1])] = list[i];
        index[static_cast<std::size_t>(list[i])] = g;
        m_GangDirty[static_cast<std::size_t>(list[i])] = 1;
    }
    m_MixSetup.gangMaps[static_cast<std::size_t>(g)] = row;
    LogValue("GMC1;", g);
    return true;
}

void CGangStore::ResendAllGangs() {
    m_bHold = false;
    // The tags go out before ClearGangOrAll, because afterwards HasMembers would find no gang to
    // name.
    for (int i = 0; i < kElements; ++i) {
        if (!HasMembers(i)) continue;
        const std::int16_t cleared[] = {2, -1};
        m_MixEngine.SendTag(AutomationTags::encode(RecordTag::autom_to_pc_single_gang_data, {i, 2, Int16Block(cleared)}));
    }
    ClearGangOrAll(-1);
}

void CGangStore::RebuildIndex() {
    MixSetupRecord& record = m_MixSetup;
    // The rows are the source here: offsets and index are wiped and derived again from them. If an
    // element stands in two rows, the higher-numbered leader gets it.
    for (auto& strip : record.mixValues) {
        strip[0][3] = 0;
        strip[1][3] = 0;
    }
    record.gangIndex.fill(-1);
    for (int leader = 0; leader < kRows; ++leader) {
        for (int m : Members(leader)) record.gangIndex[static_cast<std::size_t>(m)] = leader;
    }
    for (int i = 0; i < kElements; ++i) {
        if (!HasMembers(i)) continue;
        // A nested leader with a lower number than its own leader is first passed on with offset
        // 0. The later pass from above recurses through it and replaces that with the full offset.
        PropagateGang(i, 0, false, false);
        if (HasStrip(i)) m_Host.MarkChanged(SectionOf(i) == 0 ? 3 : 4, StripOf(i));
    }
}

}  // namespace korvane
