#pragma once
// A scripted stand-in for the panels on one simulated COM port: it decodes every frame the PC
// sends, keeps it, and answers with whatever the script returns for it (each reply framed,
// its length byte filled in). A test on a manual clock hands the clock over: the double then
// moves it on when it stops, and, when asked, while it stays silent, so a read that waits for
// an answer that never comes times out at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "deskengine/panellink/ConsoleFrame.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "platform/system/Clock.h"
#include "testkit/fixtures/SimulatedSerialPeer.h"

namespace korvane::testsupport {

class PanelDouble {
public:
    using Script = std::function<std::vector<ByteVector>(const ConsoleMessage& request)>;

    PanelDouble(int comNumber, Script script, platform::ManualClock* clock = nullptr, bool moveTimeWhileSilent = false)
        : m_Peer(comNumber),
          m_Script(std::move(script)),
          m_pClock(clock),
          m_bMoveTimeWhileSilent(moveTimeWhileSilent),
          m_Thread([this] { Run(); }) {}

    ~PanelDouble() {
        m_bStop = true;
        if (m_pClock != nullptr) m_pClock->advance(std::chrono::hours(1));  // ends the double's read
        m_Thread.join();
    }

    testkit::SimulatedSerialPeer& Peer() { return m_Peer; }
    void SetScript(Script script) {
        std::lock_guard guard(m_Mutex);
        m_Script = std::move(script);
    }

    std::vector<ConsoleMessage> Requests() const {
        std::lock_guard guard(m_Mutex);
        return m_Requests;
    }
    std::vector<PanelAddress> Polls() const {
        std::vector<PanelAddress> polls;
        for (const ConsoleMessage& request : Requests()) {
            if (request.Type() == ConsoleMessageType::Poll) polls.push_back(request.Address());
        }
        return polls;
    }
    // Waits (real time) until the double holds at least count requests.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] { return m_Requests.size() >= count; });
    }
    void ClearRequests() {
        std::lock_guard guard(m_Mutex);
        m_Requests.clear();
    }

    // The wire form of a reply message: its length byte set, framed.
    static ByteVector Frame(ByteVector message) {
        if (!message.empty()) message[0] = static_cast<std::uint8_t>(message.size());
        ConsoleFrame::Buffer frame;
        const std::size_t size = ConsoleFrame::Encode(message, frame);
        return ByteVector(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(size));
    }

private:
    void Run() {
        ConsoleFrame::Decoder decoder;
        ByteVector buffer(4096);
        bool silent = false;
        while (!m_bStop) {
            if (silent && m_bMoveTimeWhileSilent) {
                // Time moves only while the double has nothing to say and the PC sends nothing.
                if (m_Peer.available() == 0) {
                    m_pClock->advance(std::chrono::milliseconds(1));
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                    continue;
                }
            }
            const platform::SerialTransfer got = m_Peer.read(buffer, std::chrono::milliseconds(20));
            for (std::size_t i = 0; i < got.count; ++i) {
                if (decoder.Feed(buffer[i]) != ConsoleFrame::Decoder::Result::Complete) continue;
                const ConsoleMessage request = decoder.Message();
                std::vector<ByteVector> replies;
                {
                    std::lock_guard guard(m_Mutex);
                    m_Requests.push_back(request);
                    replies = m_Script ? m_Script(request) : std::vector<ByteVector>{};
                }
                m_Changed.notify_all();
                silent = replies.empty();
                ByteVector wire;
                for (const ByteVector& reply : replies) {
                    const ByteVector framed = reply.empty() ? ByteVector{} : Frame(reply);
                    wire.insert(wire.end(), framed.begin(), framed.end());
                }
                if (!wire.empty()) m_Peer.write(wire, std::chrono::seconds(10));
            }
        }
    }

    testkit::SimulatedSerialPeer m_Peer;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    Script m_Script;
    std::vector<ConsoleMessage> m_Requests;
    platform::ManualClock* m_pClock;
    bool m_bMoveTimeWhileSilent;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

// Hand-overs a link makes, kept in order.
class KeptMessagesSink : public ConsoleMessageSink {
public:
    void HandOver(const std::uint8_t* message, int length, const std::atomic<bool>&) override {
        std::lock_guard guard(m_Mutex);
        m_Messages.emplace_back(message, message + length);
        m_Changed.notify_all();
    }
    bool IsEngineBehind() const override { return m_bEngineBehind; }
    void SetEngineBehind(bool behind) { m_bEngineBehind = behind; }
    std::vector<ByteVector> Messages() const {
        std::lock_guard guard(m_Mutex);
        return m_Messages;
    }
    bool WaitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        std::unique_lock lock(m_Mutex);
        return m_Changed.wait_for(lock, timeout, [&] { return m_Messages.size() >= count; });
    }

private:
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::vector<ByteVector> m_Messages;
    std::atomic<bool> m_bEngineBehind{false};
};

}  // namespace korvane::testsupport
