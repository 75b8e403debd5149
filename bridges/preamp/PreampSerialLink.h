#pragma once
// PreampLink's owner of the serial line to up to 16 Q290 preamplifier units (0-15). Two threads
// take turns on the line under the port lock:
//   dispatch  writes the command frames DeskEngine's control packets ask for (a bounded queue
//             the console link fills and never waits on), 50 ms apart, and waits for the line
//             to drain after each; commands for absent units are dropped
//   poll      polls one unit per pass, tracks which are present (10 missed polls in a row and a
//             unit is lost), their meter levels and their settings blocks, and reports each
//             finding as a PreampStatusRecord
// With n units present, each cycle polls the n in turn and then one number of a discovery walk
// over all 16. Command 0xAA pauses (value not 0) and resumes (0) the polling.
//
// Without a line both threads run and nothing reaches the line: commands are dropped, the poll
// thread sleeps until the link ends and no record is sent. While the polling is paused the poll
// thread sleeps until it is resumed.

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bridges/core/PreampPacketSink.h"
#include "bridges/core/QueueOverflow.h"
#include "bridges/preamp/PreampLine.h"
#include "bridges/preamp/PreampRecordSink.h"
#include "common/base/FastCriticalSection.h"
#include "common/wire/PreampPackets.h"
#include "platform/sync/Event.h"

namespace korvane {

class CPreampSerialLink final : public CPreampPacketSink {
public:
    static constexpr int kUnits = 16;
    static constexpr std::uint8_t kPresent = 10;  // PresenceCount after each answer
    static constexpr std::uint8_t kPauseCommand = PreampControlPacket::kPausePolling;
    static constexpr std::uint32_t kCommandPauseMs = 50;
    static constexpr std::uint32_t kAnswerPauseMs = 30;
    static constexpr std::uint32_t kPassPauseMs = 5;
    // Bytes read in search of a settings block before the search is given up.
    static constexpr std::size_t kBlockSearchLimit = 102;
    static constexpr int kMaxForwardSteps = 32;
    // Far above what DeskEngine asks for at once (every setting of 16 units is a few hundred).
    static constexpr std::size_t kMaxQueuedCommands = 4096;

    // Takes the line (null: runs without one). With startThreads, starts the dispatch thread,
    // then the poll thread; without, a test drives SendCommand and PollPass itself.
    CPreampSerialLink(CPreampRecordSink& records, std::unique_ptr<CPreampLine> line, bool startThreads = true);
    // Stops the poll thread, then the dispatch thread.
    ~CPreampSerialLink() override;
    CPreampSerialLink(const CPreampSerialLink&) = delete;
    CPreampSerialLink& operator=(const CPreampSerialLink&) = delete;

    // Appends a command [unit][code][channel][value] and wakes the dispatch thread, never
    // waiting for the line; beyond kMaxQueuedCommands waiting the command is dropped, counted
    // and logged once per spell.
    void EnqueueCommand(const std::array<std::uint8_t, 4>& command);
    void TakePreampPacket(const std::array<std::uint8_t, 4>& packet) override { EnqueueCommand(packet); }

    // Writes one command's frame (or sets the pause), paced by kCommandPauseMs.
    void SendCommand(std::uint8_t unit, std::uint8_t code, std::uint8_t channel, std::uint8_t value);
    // One pass of the poll thread, pause included.
    void PollPass();
    // Takes every queued command and sends it, as the dispatch thread does on a wake.
    void DrainCommands();

    bool HasLine() const { return m_pLine != nullptr; }
    int GetCurrentUnit() const { return m_nCurrentUnit; }
    std::uint8_t GetPresenceCount(int unit) const { return m_PresenceCount.at(static_cast<std::size_t>(unit)); }
    bool IsPollPaused() const { return m_bPollPaused; }
    int GetAnnouncedCount() const { return m_Poll.announcedCount; }
    std::uint64_t GetCommandsDropped() const { return m_CommandOverflow.Dropped(); }
    std::uint64_t GetCommandOverflowSpells() const { return m_CommandOverflow.Spells(); }
    bool IsSettingsWanted(int unit) const { return m_Poll.settingsWanted.at(static_cast<std::size_t>(unit)); }

private:
    // What the poll thread alone keeps; reset when it starts.
    struct PollState {
        std::array<bool, kUnits> announced{};
        std::array<bool, kUnits> settingsWanted{};
        int announcedCount = 0;
        int discoveryCursor = 0;
        int cycleCounter = 0;
    };

    void DispatchThread();
    void PollThread();
    // Port lock held for all of these.
    void ExchangeWithCurrentUnit();
    void NoAnswer(int unit);
    void Answered(int unit);
    void ReadLevels(int unit);
    void FetchSettings(int unit);
    void ChooseNextUnit();
    std::size_t ReadUpTo(std::span<std::uint8_t> buffer);
    std::optional<std::uint8_t> ReadByte();
    void SendRecord(const PreampStatusRecord& record);

    CPreampRecordSink& m_Records;
    std::unique_ptr<CPreampLine> m_pLine;

    std::mutex m_QueueLock;
    std::deque<std::array<std::uint8_t, 4>> m_Commands;
    CQueueOverflow m_CommandOverflow{"PreampLink's command queue", kMaxQueuedCommands};
    platform::Event m_DataEvent{platform::ResetMode::Auto};
    platform::Event m_DispatchStop{platform::ResetMode::Auto};
    platform::Event m_DispatchStopped{platform::ResetMode::Auto};
    std::atomic<bool> m_bDispatchRunning{false};

    CFastCriticalSection m_PortLock;
    std::atomic<bool> m_bPollRun{false};
    platform::Event m_PollStopped{platform::ResetMode::Auto};
    // Set by the resume command and by the stop: wakes a poll thread that has nothing to poll.
    platform::Event m_PollWake{platform::ResetMode::Auto};

    // Read by the dispatch thread outside the port lock, written by the poll thread.
    std::array<std::atomic<std::uint8_t>, kUnits> m_PresenceCount{};
    std::atomic<bool> m_bPollPaused{false};
    std::atomic<int> m_nCurrentUnit{0};
    std::array<std::array<std::uint8_t, 4>, kUnits> m_LastLevels{};
    PollState m_Poll;

    std::thread m_DispatchThread;
    std::thread m_PollThread;
};

}  // namespace korvane
