#pragma once
// One panel link of the simulated console: the panels that hang on it, at the far end of the
// link's simulated COM port. The panels answer the engine's READ_ID, polls and first-boot
// question as the console's panels do, raise CTS while they have something to say (on the
// links whose panels do), log every frame the engine sends, and put injected faults into their
// answers.
//
// One thread per link, blocked on the line while the engine says nothing. Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "testkit/console/BootLoaderModel.h"
#include "testkit/console/ConverterModel.h"
#include "testkit/console/DeskDescription.h"
#include "testkit/console/PanelFault.h"
#include "testkit/console/PanelFrameDecoder.h"
#include "testkit/console/PanelMessage.h"
#include "testkit/console/PanelView.h"
#include "testkit/console/ReceivedMessage.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

namespace korvane::testkit {

class SimulatedPanelLink {
public:
    using Millis = std::chrono::milliseconds;

    struct Options {
        // Received frames the log keeps; the oldest go first (their indexes are not reused).
        std::size_t logLimit = 100'000;
    };

    // Serves the link on COMn of the suite root. Throws as SimulatedSerialPeer does when the
    // port is served already or is a device link.
    SimulatedPanelLink(const DeskLink& desk, int comNumber);
    SimulatedPanelLink(const DeskLink& desk, int comNumber, Options options);
    ~SimulatedPanelLink();
    SimulatedPanelLink(const SimulatedPanelLink&) = delete;
    SimulatedPanelLink& operator=(const SimulatedPanelLink&) = delete;

    int number() const { return m_number; }
    int comNumber() const { return m_peer.comNumber(); }
    std::uint32_t baud() const { return m_baud; }
    std::vector<PanelAddress> panels() const;
    bool hasPanel(PanelAddress panel) const;

    // The panel says the message when it is next polled, after what it had to say already.
    // Throws std::invalid_argument when the panel is not on this link.
    void queueEvent(PanelAddress panel, const PanelMessage& message);
    std::size_t pendingEvents(PanelAddress panel) const;
    // What the panel shows now. Throws std::invalid_argument when the panel is not on this link.
    PanelView view(PanelAddress panel) const;
    // Routing hardware bits a Channel/BP panel reports for its channels on its start command.
    void setRoutingBits(PanelAddress panel, std::uint8_t bits);
    // From now on the panel understands the engine only at this rate.
    void setPanelBaud(PanelAddress panel, std::uint32_t baud);
    // The status an AES/FireWire panel reports first on each poll from now on (0x7B: cSR, cSC,
    // Locked, FWConn, SlavePr, MADIPr, MADIConn); none until set. Throws std::invalid_argument for a panel that
    // is not on this link or is no AES/FireWire panel.
    using FireWireStatus = std::array<std::uint8_t, 7>;
    void setFireWireStatus(PanelAddress panel, const FireWireStatus& status);
    // The converter card the desk describes at that address; nullptr when there is none.
    ConverterModel* converter(PanelAddress panel);
    // The operator changes the panel's settings: one part of its snapshot memory (at most 57
    // bytes). Throws std::invalid_argument when the panel is not on this link.
    void setSnapshotPart(PanelAddress panel, int channel, int part, std::vector<std::uint8_t> data);
    // The operator turns a pot in recall: the pots part changes and the panel says a single recall
    // (0x79) on its next poll. Throws std::invalid_argument when the panel is not on this link.
    void turnPot(PanelAddress panel, int channel, int pot, std::uint8_t value);

    // The boot loaders of the link's boards: what each holds and its faults.
    BootLoaderModel& bootLoaders() { return m_bootLoaders; }
    const BootLoaderModel& bootLoaders() const { return m_bootLoaders; }

    void injectFault(const PanelFault& fault);
    void clearFaults();

    std::vector<ReceivedMessage> received() const;
    std::size_t receivedCount() const;
    // The polls the link has heard since it began, however many frames its log has let go.
    std::uint64_t pollsReceived() const;
    // The first logged frame from index `from` on that satisfies pred, waiting up to `timeout`
    // on the suite clock for it to come; nullopt at the time-out. pred runs under the link's
    // lock: it must not call the link.
    std::optional<ReceivedMessage> waitFor(const std::function<bool(const ReceivedMessage&)>& pred,
                                           Millis timeout, std::size_t from = 0) const;

    // The line as the engine's port left it: rate, RTS/DTR, direction control; and CTS.
    SerialPeerState lineState() const { return m_peer.state(); }

private:
    struct Panel {
        DeskPanel desk;
        std::uint32_t baud;
        std::deque<PanelMessage> events;
        PanelView view;
        std::uint8_t routingBits = 0;
        std::optional<FireWireStatus> fireWireStatus;
        std::unique_ptr<ConverterModel> converter;
    };
    // Takes what the engine shows on the panel into its view and queues the replies the panel
    // owes (start, options and order reports).
    void observe(Panel& panel, const PanelMessage& message);  // m_mutex held
    struct ActiveFault {
        PanelFault fault;
        unsigned left;
    };
    // A change of the line at a place in the data: bytes from `position` on come after it.
    struct LineChange {
        std::uint64_t position;
        std::optional<std::uint32_t> baud;  // a new rate; none: the line was opened or closed
    };

    void run();
    // The clock time at which the next late reply is due (far ahead while none waits). An
    // absolute time, so that a clock step between the reading and the wait is not lost.
    std::uint64_t nextDueMs() const;
    void sayLateReplies();
    void takeLineEvents();
    void receive(std::uint8_t byte);
    void onFrame(DecodedFrame frame);                          // m_mutex held
    std::vector<PanelMessage> answer(Panel& panel, const PanelMessage& message);  // m_mutex held
    static bool wantsAnswer(const PanelMessage& message);
    bool consumeSilence();                                     // m_mutex held
    bool consumeFault(PanelFault::Kind kind);                  // m_mutex held
    // A snapshot request or write: the panel answers with 0x77 on its next poll.
    void onSnapshot(Panel& panel, const PanelMessage& message);  // m_mutex held
    static std::uint8_t snapshotPath(PanelAddress self, int channel);
    std::vector<std::uint8_t> wire(std::vector<PanelMessage> frames);  // m_mutex held
    void updateCts();                                          // m_mutex held
    // CTS as the panels' queues now want it, when that is a change (noted as said).
    std::optional<bool> ctsToSay();                            // m_mutex held
    Panel* find(PanelAddress address);                         // m_mutex held
    const Panel* find(PanelAddress address) const;             // m_mutex held

    const int m_number;
    const std::uint32_t m_baud;
    const Options m_options;
    SimulatedSerialPeer m_peer;
    BootLoaderModel m_bootLoaders;

    // The link thread's own.
    PanelFrameDecoder m_decoder;
    std::uint64_t m_consumed = 0;  // bytes taken from the line since the link began
    std::uint32_t m_lineBaud = 0;
    std::deque<LineChange> m_changes;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    std::vector<Panel> m_panels;
    std::vector<ActiveFault> m_faults;
    // Snapshot answers held back by a late-answer fault, with the panel that owes them.
    std::vector<std::pair<PanelAddress, PanelMessage>> m_lateAnswers;
    // Boards' replies said late, by the clock's uptime when each is due.
    std::deque<std::pair<std::uint64_t, PanelMessage>> m_lateReplies;
    std::deque<ReceivedMessage> m_log;
    std::size_t m_nextIndex = 0;
    std::uint64_t m_polls = 0;
    bool m_cts = false;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace korvane::testkit
