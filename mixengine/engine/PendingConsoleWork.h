#pragma once
// The pending console work: tag handlers never write to the console side or the PC client in the
// middle of a frame; they note what must go out here and the last step of every frame pass sends
// it. The every-pass work runs on every pass (touch resets, and for the PC client the clock, the mix
// statistics, the mix path and the safety nets); the noted work only while the pending-work flag is set,
// item by item in a fixed order, each item cleared (a queue emptied) once sent. What goes to the
// PC client goes to the engine's PC sender. Engine thread only.

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/TagMessage.h"
#include "mixengine/events/EventEngine.h"
#include "mixengine/events/PassState.h"

namespace korvane {

class CConsoleLink;
class CFramePass;

class CPendingConsoleWork {
public:
    static constexpr std::int32_t kStoreLimit = 1500000;
    static constexpr std::int32_t kStatsStep = 15000;
    static constexpr std::int32_t kClockStep = 20;
    static constexpr std::size_t kRunQueue = 10;
    static constexpr std::size_t kIoRouteQueue = 499;
    static constexpr int kFaderDirKinds = 3;
    static constexpr int kFaderDirEntries = 120;
    static constexpr int kSurroundSlots = 96;
    static constexpr int kGangs = 500;
    static constexpr int kLinkPointerBytes = 1000;
    static constexpr int kLinkFaders = 264;
    static constexpr int kLinkNoticeMs = 3500;
    static constexpr std::size_t kMaxGenericRecords = 100;
    static constexpr std::size_t kMaxGenericLength = 4096;

    struct RouteRequest {
        std::int32_t path = 0;
        bool on = true;
    };
    struct IoRoute {
        std::int16_t route = 0;
        std::uint8_t a = 0;
        std::int32_t b = 0;
        std::uint8_t c = 0;
    };
    struct SetValue {
        int path, process, control, value;
    };
    struct HandleItem {
        bool flag = false;
        std::int32_t handle = 0, previous = 0;
    };
    struct GenericRecord {
        std::int32_t kind = 0;
        std::vector<std::uint8_t> data;
    };
    struct SurroundSlot {
        bool pending = false;
        std::uint8_t setting = 0;
        std::array<std::uint8_t, 8> config{};
        std::int16_t value = 0;
    };

    CPendingConsoleWork(CEventEngine& events, CConsoleLink& link, CFramePass& pass);

    // The every-pass work, then the noted work while work is pending.
    void RunPendingConsoleWork();
    // A tag handler left work behind.
    void Note() { pendingWork = true; }
    // Queues a generic record (row 80); false when the queue is full or the record too long.
    bool QueueGenericRecord(std::int32_t kind, std::span<const std::uint8_t> data);
    // Queues a run state (row 1); the oldest goes when ten wait.
    void QueueRunState(std::uint8_t state);
    // The link tables of a mix that came (by pass load or from the PC client) go to the console
    // side: each asked for is copied as it stands now (rows 31 to 33).
    void NoteLinkTables(const PassState& pass, bool controls, bool routes, bool pointers);
    // A map block that came with a mix goes to the console side as every gang at once (row 42
    // with gang 500): gang g is the link list that starts at path g in its successor row. The
    // block is 500 rows of 500 entries; a shorter block sends nothing.
    void NoteGangMaps(std::span<const std::int16_t> block);
    // The automation went to the PC client: the next pass asks the console side for its link
    // tables (row 30) and its gang maps, with state 1 when the PC's own gang membership came
    // (pcGangMaps), else 2.
    void AskForLinkAndGangTables(bool pcGangMaps) {
        gangRequestState = pcGangMaps ? 1 : 2;
        linkRequest = 1;
        Note();
    }

    bool pendingWork = false;

    // The every-pass work (the request handles are the engine's pcHandles; the timecode switch is the
    // pass state's forwardNonPlayTimecode).
    std::int32_t lastReportedFrame = 0;
    bool lastReportedRunning = false;
    std::int32_t lastStatsLength = 0, lastStatsFree = kStoreLimit;
    std::string mixPath;
    std::array<std::int32_t, 2> mixNumbers{}, lastMixNumbers{-1, -1};
    bool forceMixPath = false;
    bool forceSafetyNets = false;

    // The noted work, in the order it is sent (rows 1, 31 and 32 are kept privately).
    std::vector<RouteRequest> routeRequests;  // 2
    HandleItem keyAccess, functionKeys;  // 3, 4
    bool scribble = false;  // 5
    bool frameRateFlag = false;  // 6
    std::array<std::int32_t, 3> frameRate{};
    std::uint8_t frameRateByte = 0;
    bool ioRoutingFlag = false;  // 7
    std::uint8_t ioAttach = 0;
    std::vector<IoRoute> ioRoutes;  // 8
    bool retrieveMeters = false, clearMeters = false;  // 9, 10
    bool meterDesignsFlag = false;  // 11
    std::uint8_t meterDesignCount = 0;
    std::vector<std::uint8_t> meterDesigns = std::vector<std::uint8_t>(5120), meterDesigns2 = std::vector<std::uint8_t>(3840);
    bool partitionsUpdate = false;  // 12
    std::array<std::uint8_t, 24> partitionBlock{};
    std::array<std::uint8_t, 12> partitionBlock2{};
    bool masterPositions = false;  // 13
    std::vector<SetValue> setValues;  // 14
    HandleItem layerAccess;  // 15
    std::int32_t snapshotToActivate = -1;  // 16
    std::int32_t scopeRequest = -1;  // 17
    std::int32_t snapshotInfoNumber = -1, snapshotInfo = 0;  // 18
    bool snapshotClear = false;  // 19
    bool snapshotPathMap = false;  // 20
    std::int32_t snapshotSelection = -1;  // 22
    bool snapshotStats = false;  // 23
    bool resetRouting = false;  // 24
    std::array<std::int32_t, 2> resetRoutingValues{};
    bool resetRoutingScreen = false;  // 25
    std::int32_t snapshotToDelete = -1;  // 26
    bool stemFlag = false;  // 27
    std::int32_t stem = 0;
    std::deque<std::pair<std::int16_t, std::int16_t>> surroundPairs;  // 28
    bool fmdiFlag = false;  // 29
    std::uint8_t fmdiMode = 0;
    int linkRequest = 0;  // 30
    int gangRequestState = 0;
    bool linkPtrFlag = false;  // 33
    std::array<std::int16_t, kLinkPointerBytes / 2> linkPointerMap{};
    bool meterPartitionsFlag = false;  // 34
    std::array<std::uint8_t, 12> meterPartitions{};
    bool calibFlag = false;  // 35
    std::int32_t calibRequest = 0;
    bool diagnosticFlag = false;  // 36
    std::array<std::uint8_t, 20> diagnosticRequest{};
    bool deskSizeFlag = false;  // 37
    std::array<std::int32_t, 4> deskSize{};
    bool aliveRequest = false;  // 38
    bool chanMapFlag = false;  // 39
    bool gangClearFlag = false;  // 40
    std::vector<std::int16_t> gangsToClear;
    bool gangCoalesce = false;  // 41 (the request stays set; it goes out once)
    std::int16_t lastGang = 0;
    std::array<std::uint8_t, 3> gangCoalesceBytes{};
    bool gangMapFlag = false;  // 42
    std::int32_t gangIndex = -1;
    std::vector<std::uint16_t> gangMembers;
    std::vector<std::vector<std::uint16_t>> gangs = std::vector<std::vector<std::uint16_t>>(kGangs);
    bool attachGangs = false;  // 43
    bool requestDeskSetup = false;  // 44
    bool snapshotToDesk = false;  // 45
    std::int32_t snapshotToDeskNumber = 0;
    std::vector<std::uint8_t> snapshotData;
    std::uint8_t deskModeChange = 255;  // 46
    bool rackTypes = false;  // 48
    bool activateRecall = false, deactivateRecall = false, unattachedRecall = false, attachedRecall = false;  // 49-52
    std::uint8_t recallNumber = 255;
    bool deskSetupFlag = false;  // 53
    std::uint8_t deskSetupByte = 0;
    std::array<std::int32_t, 2> deskSetupValues{};
    std::vector<std::uint8_t> deskSetup;
    bool trimFlag = false;  // 54
    std::vector<std::int32_t> trimPaths;
    std::array<std::int16_t, 2> trimValues{};
    bool twStateFlag = false;  // 55
    std::array<std::uint8_t, 2> twState{};
    std::int16_t twSelectPath = -1;  // 56
    std::int16_t twSelectValue = 0;
    std::uint8_t twSelectByte = 0;
    std::int32_t twSelection = -1;  // 57
    std::vector<std::pair<std::int16_t, std::int16_t>> twSelectedPaths;
    bool faderDirFlag = false;  // 58
    std::array<std::array<std::pair<std::uint8_t, std::int16_t>, kFaderDirEntries>, kFaderDirKinds> faderDir{};
    bool micLineStates = false;  // 59
    std::int32_t flashValue = -1;  // 60
    bool deskDesignFlag = false;  // 61
    std::array<std::uint8_t, 528> deskDesign{};
    bool surroundConfigFlag = false;  // 62
    std::array<SurroundSlot, kSurroundSlots> surroundSlots{};
    bool placementsFlag = false;  // 63
    std::array<std::int32_t, 5> placements{};
    std::array<std::uint8_t, 12> placementBlock{};
    bool faderAllocFlag = false;  // 64
    std::array<std::uint8_t, 12> allocA{};
    std::array<std::uint8_t, 16> allocB{};
    std::array<std::uint8_t, 8> allocC{}, allocD{};
    std::array<std::uint8_t, 12> allocE{};
    // Rows 65 to 79: generic commands.
    bool stemMixerRequest = false, scorePanelRequest = false;
    bool scoreSolo = false;
    std::array<std::int32_t, 3> scoreSoloValues{};
    bool scoreRouting = false;
    std::array<std::int32_t, 6> scoreRoutingValues{};
    bool stemRouting = false;
    std::array<std::int32_t, 5> stemRoutingValues{};
    bool scorePresentChanged = false, scorePresent = false;
    bool stemPresentChanged = false, stemPresent = false;
    bool filingSwitched = false;
    std::uint8_t filingByte = 0;
    bool safetyReceived = false;
    std::uint8_t safetyByte = 0;
    bool faderAllocToDesk = false;
    bool faderLevelUpdate = false;  // 75
    bool block400 = false;  // 76
    std::array<std::int32_t, 100> block400Values{};
    bool command15 = false;  // 77
    bool command16 = false;  // 78
    std::int32_t command16Value = 0;
    bool command11 = false;  // 79
    std::array<std::uint8_t, 2> command11Bytes{};
    std::deque<GenericRecord> genericRecords;  // 80

private:
    void PartA();
    void PartB();
    bool Trace(const char* text) const;
    void ToPc(TopcTag tag, std::initializer_list<TagArg> args) const;
    void SendHandleItem(HandleItem& item, ReplayTag tag, const char* trace);
    void SendGeneric(int code, std::initializer_list<std::int32_t> values);
    void SendGangs();

    // What only the work itself keeps. The every-pass work's last reported mix marker and
    // mode, punch points and safety nets, and the paths' statistics.
    std::array<std::uint8_t, 2000> pathStatistics{};
    int lastMixMarker = 0, lastMixMode = 0;
    std::int32_t lastPunchIn = 0, lastPunchOut = 0;
    std::array<bool, 3> lastSafetyNets{};
    // Row 1: the queued run states (QueueRunState) and the last one sent.
    std::deque<std::uint8_t> runStates;
    bool runChanged = false;
    std::uint8_t lastRunState = 0;
    // Rows 31 and 32: the link tables NoteLinkTables copied.
    bool linkCtrlFlag = false;
    std::vector<std::array<std::uint8_t, 20>> linkCtrlMaps = std::vector<std::array<std::uint8_t, 20>>(CEventEngine::kPaths);
    bool linkRteFlag = false;
    std::vector<std::array<std::uint8_t, 4>> linkRteMaps = std::vector<std::array<std::uint8_t, 4>>(CEventEngine::kPaths);
    // Row 41: the gang coalesce request stays set; it goes out once.
    bool gangCoalesceSent = false;

    CEventEngine& m_Events;
    CConsoleLink& m_Link;
    CFramePass& m_Pass;
};

}  // namespace korvane
