#pragma once
// The snapshot store: moves the panels' analogue settings (switches, selectors, pots, levels)
// between the console and the snapshot area of the mix setup record. A save asks every present
// panel for its parts and writes the record as a store file; a load takes a store file and writes
// its parts back to the panels, each checked by the checksum the panel answers; while the
// console is idle the record's copy is kept current by background requests; a recall shows the
// stored pots of one strip on the screen while the operator turns the real ones to match.
//
// Every wait is a deadline on the 64-bit suite clock, served by Service; nothing here sleeps. A
// missing answer is asked again once (save) or waited for once more (load) and then the part is
// given up and reported in the event log; a checksum that fails twice is given up the same way;
// a recall without an answer ends after three time-outs and tells the screen. Replies are
// checked before use: a path above 68, a part type other than 0-4 or 6, a length above 57 or
// beyond the message's bytes are refused.
//
// Runs on the "MainAss" thread: the decoder hands it the 0x77 and 0x79 messages, the screen
// link's handler the filing page's StoreMessages, and the mix reset calls in from the same loop.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "deskengine/engine/SnapshotStoreHost.h"
#include "deskengine/links/ScreenFilingHandler.h"

namespace korvane {

class ConsoleMessage;

class CSnapshotStore : public ScreenFilingHandler {
public:
    enum Mode : std::int32_t { enSSIdle = 0, enSSSave = 1, enSSLoad = 2, enSSSaving = 3, enSSRecallMode = 4 };
    static constexpr int kPathCount = 69;        // 0-63 channels, 64-67 Rev/Aux strips, 68 the monitor panel
    static constexpr int kMonitorPath = 68;
    static constexpr int kSentChangedPart = 6;   // stored as part 0
    static constexpr int kDonePart = 7;          // the end marker to the monitor panel
    static constexpr int kPotsPart = 1;
    static constexpr std::size_t kDataBytes = 57;
    static constexpr std::size_t kLargestWrite = 56;
    static constexpr std::uint32_t kFastTimeoutMs = 200;
    static constexpr std::uint32_t kLocalTimeoutMs = 7500;
    static constexpr std::uint32_t kHostTimeoutMs = 1500;
    // The panels settle after a load before the engine sends them everything again.
    static constexpr std::uint32_t kLoadSettleMs = 10000;
    // How often the loop looks whether a store being written is done.
    static constexpr std::uint32_t kWriteLookMs = 10;

    // Reads "FastSS" (HKLM) and the engine's "NewComputer" setting for the time-out.
    explicit CSnapshotStore(SnapshotStoreHost& host);

    // Time-outs, the end of a load and background polling; once per pass of the main loop.
    void Service();
    // When Service next has something to do: a time-out, the end of a load's settling or the
    // next background poll (0: at once). The idle main loop sleeps until then.
    std::uint64_t NextDue() const;

    // ScreenFilingHandler: the filing page's load (the store's file is loaded as LoadSnapshotFile
    // does, keeping the console's store block) or save (SaveSnapshot); a record of any other
    // action is passed over.
    void OnStoreMessage(const StoreMessage& message) override;

    // Reads the console's snapshot and saves it as that store. A name the suite root cannot map
    // (outside its folders, or too long for the file system) is refused at once as RefuseSave
    // does, before any panel is asked, and nothing changes. The store file is written off the
    // loop's thread (mode enSSSaving meanwhile, in which no reply is taken); Service tells the
    // screen when it is written (kDefaultSaved for the default file, else kEnded and the "saved"
    // event), or refuses it as RefuseSave does when it could not be, in place of the success. A
    // request that comes meanwhile takes over at once; a second save is written after the first,
    // and each is told in turn.
    void SaveSnapshot(std::string_view fileName);
    // A save of that store that cannot be taken (a name outside the suite's folders, a file that
    // cannot be written): logged, and DeskScreen gets a StoreMessage of status kRefused with the
    // cause, so that it ends its wait at once.
    void RefuseSave(std::string_view fileName, const std::string& cause);
    // Loads a store and writes its snapshot to the console; false (and nothing changed) when the
    // file does not exist or lies outside the suite root, else whether the store was taken. A
    // refused load (but for an empty name) is logged and DeskScreen gets a StoreMessage of
    // status kRefused with the cause, so that it can tell the operator at once; with
    // quietWhenMissing (the start-up's load, whose file a console's first start has not saved
    // yet) a file that is not there is only logged.
    bool LoadSnapshotFile(std::string_view fileName, bool takeStoreBlock, bool quietWhenMissing = false);
    // Enters recall for a path 0-68, or leaves it (path -1 or on false).
    void SelectPath(int path, bool on);
    // The 0x77 handler: true when the data was taken.
    bool OnSnapshotData(const ConsoleMessage& message);
    // The 0x79 handler.
    void OnSingleRecall(const ConsoleMessage& message);

    bool IsPathPresent(int path) const;
    struct PanelOfPath {
        int panelId;
        int channel;
        int panelType;
    };
    static PanelOfPath PathToPanel(int path);
    static int PartCount(int path) { return path == kMonitorPath ? 5 : 2; }
    static const char* ModeName(int mode);
    static const char* PartTypeName(int part);

    // --- state, for the engine and its tests
    std::int32_t GetMode() const { return m_nMode; }
    int GetPath() const { return m_nPath; }
    int GetPart() const { return m_nPart; }
    int GetRecallPath() const { return m_nRecallPath; }
    // The data of the last recall reply: the recall path's pot values (the recall test steps them).
    std::span<std::uint8_t> GetRecallBuffer() { return m_RecallBuffer; }
    std::uint32_t GetTimeoutMs() const { return m_dwTimeoutMs; }
    const std::string& GetStoreName() const { return m_StoreName; }
    bool IsLoadSettling() const { return m_qwLoadSettled.has_value(); }
    // Nothing moves between the panels and the record: no save, load or recall, and no load
    // settling.
    bool IsIdle() const { return m_nMode == enSSIdle && !m_qwLoadSettled; }
    // Snapshot pieces given up for want of an answer or a matching checksum, since the start.
    int GetGivenUpCount() const { return m_nGivenUp; }

private:
    void SetMode(std::int32_t mode);
    // Stores one part (part 6 becomes part 0) and its length byte; false when refused.
    bool SetPart(int path, int part, std::span<const std::uint8_t> data);
    // The save's next request: advance moves to the next part first.
    void Step(bool advance);
    void RequestPart(int path, int part);
    void SendRequest(int panelId, int panelType, int channel, int partType);
    void FinishSave();
    void LoadStep();
    bool WritePart(int path, int part);
    void SendRecallSelect(int path, bool open);
    void ServicePolling(std::uint64_t now);
    void SendSnapshotEvent(std::int32_t subCode, std::array<std::uint8_t, 4> bytes);
    void SendStoreStatus(StoreMessage::Status status);
    void SendStoreStatus(StoreMessage::Status status, std::string_view name);
    // The store saves that have ended, told to the screen in the order they were asked for.
    void ServiceWrites();
    // The load of that file is refused: the event log and DeskScreen are told why.
    void RefuseLoad(std::string_view fileName, const std::string& cause, bool tellScreen = true);
    // The StoreMessage of status kRefused with the cause in words, to DeskScreen.
    void SendRefusal(const std::string& cause);
    void SendRecallRecord();
    void GiveUp(const char* what, int path, int part);
    std::uint8_t StoredChecksum(int path, int part) const;

    SnapshotStoreHost& m_Host;
    std::int32_t m_nPath = -1;
    std::int32_t m_nPart = -1;
    std::int32_t m_nMode = enSSIdle;
    std::string m_StoreName;
    std::int32_t m_nSaveRetries = 0;
    std::optional<std::uint64_t> m_qwLastRequest;
    std::int32_t m_nRetries = 0;
    std::optional<std::uint64_t> m_qwLastWrite;
    // The part the load wrote last: only its answer counts.
    std::optional<std::pair<int, int>> m_Written;
    std::int32_t m_nRecallPath = -1;
    bool m_bRecallReplied = false;
    bool m_bFastSnapshot = false;
    std::vector<std::pair<int, int>> m_PollList;
    std::optional<std::uint64_t> m_qwLastPoll;
    std::int32_t m_nPollIndex = 0;
    std::array<std::uint8_t, kDataBytes + 1> m_RecallBuffer{};
    std::optional<std::uint64_t> m_qwLoadSettled;
    std::uint32_t m_dwTimeoutMs = kLocalTimeoutMs;
    int m_nGivenUp = 0;
    // The stores handed to the writer and not yet told, oldest first.
    std::deque<std::string> m_Writing;
};

}  // namespace korvane
