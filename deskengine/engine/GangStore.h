#pragma once
// The gang store: gangs of fader sections, a leader with members that follow its moves while
// each keeps its own distance to the leader, kept in the mix setup record's gang maps (one row
// per leader, its members as a chain through the row) and the gang index (each element's
// leader). A member may lead a gang of its own, down to four levels below the top leader.
// MixEngine keeps a copy of every gang: the store reports gangs with tags 121 and 124 and takes
// gang maps, coalesce and clear requests from it.
//
// Element e below 132 is section 0 (large fader) of strip e; 132-263 section 1 of strip e - 132.
//
// Everything that comes from a file or from MixEngine is checked before use: a gang map from
// MixEngine whose leader or entries lie outside 0-499, that is longer than 500, names an element
// twice, names the leader or one of its leaders, or would nest deeper than four levels is refused
// and logged, and the gangs stay as they were. Every walk along a row or up a chain of leaders
// ends after as many steps as there are rows, so a table that loops never holds the engine.
//
// Runs on the "MainAss" thread only.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>


namespace korvane {

class CAutomationHost;
class CMixEngineOutlet;
struct MixSetupRecord;

class CGangStore {
public:
    static constexpr int kRows = 500;
    static constexpr int kElements = 264;   // the elements gangs are made of: 0-263
    static constexpr int kSection1Base = 132;
    static constexpr int kMaxDepth = 4;
    static constexpr int kPartitions = 14;

    // Over the gang rows of a record: the engine's live record, or one of a tool's or test's own;
    // host: what the store marks and reads of the paths' states; mixEngine: where its tags go and
    // its read-mode questions.
    CGangStore(MixSetupRecord& record, CAutomationHost& host, CMixEngineOutlet& mixEngine);

    // The engine's partition table (first path, path count), set at the mix reset.
    void SetPartitions(const std::array<std::pair<int, int>, kPartitions>& partitions) { m_Partitions = partitions; }

    bool IsMember(int leader, int element) const;
    // The element is the leader of start, or that leader's leader, and so on up to the top.
    bool IsInChainOf(int element, int start) const;
    bool IsGangable(int element) const;
    // The top leader of the element and the number of steps to it; -1 gives (-1, 0).
    void FindTop(int element, int& top, int& depth) const;
    // Whether the element leads a gang (its row has a first member).
    bool HasMembers(int leader) const;
    // The members of a leader in row order.
    std::vector<int> Members(int leader) const;
    int LeaderOf(int element) const;

    void ToggleMember(int element, int leader);
    void PropagateGang(int leader, int depth, bool markCut, bool showMembers);
    void RefreshGang(int path, int section, bool markCut, bool showMembers);
    void SetMemberOffset(int element, int value);
    void ApplyMove(int element, int value);
    void ClearGang(int leader);
    void ClearGangOrAll(int leader);
    void ClearGangs(std::span<const std::int16_t> leaders);
    void Coalesce(int leader, bool sendTrim, bool withList, bool clear);
    void SendGangMaps(std::uint8_t sendAll);
    void SendGangMap(int leader);
    // A gang map from MixEngine: list is the leader followed by its members in order. Returns
    // false (and changes nothing) for a list that cannot be taken.
    bool SetGangMapFromPc(int leader, std::span<const std::int16_t> list);
    void ResendAllGangs();

    // gangIndex from the gang maps, then every gang's state passed on to its members.
    void RebuildIndex();

    // The hold (the desk change that suspends the gangs): while it is on, moves of a leader go
    // into its parameter 6 and its members stay where they are. Clearing every gang ends it.
    bool IsHeld() const { return m_bHold; }
    void ToggleHold() { m_bHold = !m_bHold; }
    // The leader the gang key chose in key mode 2, whose gang the next gang keys join or leave;
    // -1 none.
    int SelectedGang() const { return m_nSelectedGang; }
    void SelectGang(int leader) { m_nSelectedGang = leader; }
    // The element whose fader was last touched in a gang; -1 none, as after every key-mode change.
    int LastTouched() const { return m_nLastTouched; }
    void NoteTouched(int element) { m_nLastTouched = element; }
    void ForgetLastTouched() { m_nLastTouched = -1; }

    static int ElementOf(int path, int section) {
        return section == 0 ? path : section == 1 ? path + kSection1Base : 0;
    }
    static int StripOf(int element) { return element < kSection1Base ? element : element - kSection1Base; }
    static int SectionOf(int element) { return element < kSection1Base ? 0 : 1; }

private:
    MixSetupRecord& m_MixSetup;
    std::int16_t& Value(int element, int parameter);
    bool HasStrip(int element) const;
    int Sum(int element);  // parameters 0 + 1 + 3 - 6
    void SendRecordEvent(int element, int parameter, int value);
    std::vector<std::int16_t> GangList(int leader) const;
    // The number of member levels below a leader (0 when it leads nothing).
    int Height(int leader, int depth = 0) const;
    void Unchain(int leader, int element);
    void Append(int leader, int element);

    CAutomationHost& m_Host;
    CMixEngineOutlet& m_MixEngine;
    std::array<std::pair<int, int>, kPartitions> m_Partitions{};
    bool m_bHold = false;
    // The rows whose gang changed since the gang maps last went to MixEngine.
    std::array<std::uint8_t, kRows> m_GangDirty{};
    std::int32_t m_nSelectedGang = -1;
    std::int32_t m_nLastTouched = -1;
};

}  // namespace korvane
