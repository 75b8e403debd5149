#pragma once
// The console side's answers for the PC client (the RECORD tags whose names begin with
// autom_to_pc_): I/O cards, routes and rack types, and the answers to the PC client's requests
// that DeskEngine passed on. Each is read whole by the tag catalogue before its handler looks at
// it; the handler passes it on to the PC sender with the request handle of its kind (most only
// when a client asked), and keeps what the engine needs of it (snapshot scope, gang tables,
// surround groups, fader allocation, the partition count, a locate asked by non-play timecode).
// A count or block beyond what the tables hold refuses the whole tag with a trace.

#include <array>
#include <cstdint>
#include <vector>

#include "common/wire/TagMessage.h"

namespace korvane {

class CControlModes;
class CEventEngine;
class CFramePass;
class CSharedBlockBuffer;
class CStarCommand;

class CPcAnswers {
public:
    // What the answers use of the engine loop, which makes the frame pass, the PC client's block
    // buffer and the PPC command server after the answers (null while the loop is not running).
    class Host {
    public:
        // A tag refused whole, counted with the engine's refused tags.
        virtual void NoteRefusedTag() = 0;
        virtual CFramePass& FramePass() = 0;
        virtual CSharedBlockBuffer* BlockBuffer() = 0;
        virtual CStarCommand* Star() = 0;

    protected:
        ~Host() = default;
    };

    static constexpr int kPaths = 500;
    static constexpr int kGangs = 500;
    // The I/O routing table of one report: per path 7 slots of 3 entries of 8 bytes.
    static constexpr int kRouteSlots = 7;
    static constexpr int kRouteEntries = 3;
    static constexpr int kRouteEntryBytes = 8;
    static constexpr int kPathRoutingBytes = kRouteSlots * kRouteEntries * kRouteEntryBytes;
    // Block bounds of the tags that carry a count.
    static constexpr int kMaxDebugText = 1024;
    static constexpr int kMaxFunctionKeyBytes = 256;
    static constexpr int kMaxDiagnosticText = 256;
    static constexpr int kMaxTrimSelects = 528;
    static constexpr int kMaxGangList = 500;
    static constexpr int kStemMixerBytes = 2048;
    static constexpr int kMaxScorePanelValues = 2048;
    static constexpr int kMaxSnapshotBytes = 13200;
    // Non-play timecode is passed on once it has moved by more than this many frames.
    static constexpr int kTimeStep = 4;


    // What the PC client is sent goes through the event engine's PC sender; the master-touch
    // summary reads the control modes.
    CPcAnswers(CEventEngine& events, const CControlModes& modes, Host& host);

    // I/O cards, routes and rack types (RECORD 78, 79, 80, 131).
    void IoRoute(const TagMessage& message);
    void IoRouting(const TagMessage& message);
    void IoCardsPresent(const TagMessage& message);
    void RackTypes(const TagMessage& message);

    // Answers for the PC client.
    void RouteParameters(const TagMessage& message);        // 72
    void ButtonState(const TagMessage& message);            // 73
    void MeterCount(const TagMessage& message);             // 81
    void CurrentPartitions(const TagMessage& message);      // 82
    void NonPlayTimecode(const TagMessage& message);        // 84
    void LayerAccess(const TagMessage& message);            // 85
    void SnapshotCreate(const TagMessage& message);         // 88
    void SnapshotOldScope(const TagMessage& message);       // 89
    void SnapshotOk(const TagMessage& message);             // 90
    void RamFree(const TagMessage& message);                // 91
    void SnapshotMode(const TagMessage& message);           // 93
    void SnapshotScope(const TagMessage& message);          // 94
    void StemContents(const TagMessage& message);           // 96
    void FmdiMode(const TagMessage& message);               // 103
    void OutputDebug(const TagMessage& message);            // 108
    void FunctionKey(const TagMessage& message);            // 113
    void ChannelMap(const TagMessage& message);             // 118
    void ChannelMapUpdate(const TagMessage& message);       // 119
    void GangMapFromAssignments(const TagMessage& message); // 121
    void SingleGangData(const TagMessage& message);         // 124
    void CalibrationData(const TagMessage& message);        // 125
    void DeskSetup(const TagMessage& message);              // 126
    void SendThisSnapshot(const TagMessage& message);       // 127
    void SnapshotWasLoaded(const TagMessage& message);      // 128
    void DiagnosticState(const TagMessage& message);        // 129
    void DiagnosticText(const TagMessage& message);         // 130
    void RecallSolo(const TagMessage& message);             // 133
    void SingleRecallData(const TagMessage& message);       // 134
    void ChannelRecallData(const TagMessage& message);      // 135
    void SelectTrimState(const TagMessage& message);        // 142
    void AllSelectTrimState(const TagMessage& message);     // 143
    void MicLineStates(const TagMessage& message);          // 145
    void FullMicLineStates(const TagMessage& message);      // 146
    void FlashUpResponse(const TagMessage& message);        // 148
    void SurroundResponse(const TagMessage& message);       // 149
    void SurroundConfig(const TagMessage& message);         // 150
    void FaderAllocation(const TagMessage& message);        // 151
    void StemMixerData(const TagMessage& message);          // 152
    void ScorePanelData(const TagMessage& message);         // 153
    void StarCommandData(const TagMessage& message);        // 154

    // The master-touch summary for the advanced-automation client (TOPC 73): per partition the
    // collect mode's low byte and whether collect touch is active (the control modes'), the
    // collect state and the two takeover frames (the frame pass's).
    void SendMasterTouchSummary();

    // Kept for the engine.
    std::array<std::uint8_t, 10000> snapshotScope{};
    std::array<std::uint8_t, 2000> snapshotScopeExtra{};
    // Per gang 500 successors (-1 none): the console's chains and the PC's membership.
    std::vector<std::int16_t> gangChains;
    std::vector<std::int16_t> gangMembers;
    std::array<std::int16_t, kPaths> gangOfPath{};
    std::array<std::uint8_t, 12> faderAllocA{};
    std::array<std::uint8_t, 16> faderAllocB{};
    std::array<std::uint8_t, 8> faderAllocC{};
    std::array<std::uint8_t, 8> faderAllocD{};
    std::array<std::uint8_t, 12> faderAllocE{};
    // The partitions in use as the console last reported them; bounds the partitions the PC's
    // advanced automation updates.
    std::int32_t partitionCount = 0;

private:
    void Refuse(const TagMessage& message, const char* why, long long value);
    std::int16_t* GangRow(std::vector<std::int16_t>& table, int gang);

    CEventEngine& m_Events;
    const CControlModes& m_Modes;
    Host& m_Host;
    std::vector<std::uint8_t> m_Routing;
};

}  // namespace korvane
