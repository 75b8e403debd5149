#pragma once
// The embedded console host of a "NewComputer" 0 console, as far as DeskEngine's start-up meets
// it. The double listens on the host's port 5507 for the engine's two announcement records
// (socket-link frames: a 16-bit little-endian length and the payload), then connects to the
// engine's port 5506 and answers the link-manager requests that arrive there: the panel count,
// each panel's identity and link, and the first-boot state. Console messages on 5506 are one
// length byte and the message. Everything the engine sends is kept for the test to read.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

class EmbeddedHostDouble {
public:
    static constexpr int kHostPort = 5507;
    static constexpr int kEnginePort = 5506;
    static constexpr std::uint8_t kRequestType = 0x16;
    static constexpr std::uint8_t kReplyType = 0x76;

    // One panel as the host reports it: the panel's identity reply and the link that serves it.
    struct Panel {
        std::uint8_t id = 0;
        std::uint8_t type = 0;
        std::uint8_t mode = 1;  // 1 master, 2-5 slave
        std::int32_t link = 0;
        std::array<std::uint8_t, 8> identity() const;
    };

    struct Options {
        std::vector<Panel> panels;
        bool firstBoot = false;
        // When clear the double takes the requests and never answers them.
        bool answerRequests = true;
        // When clear the double takes the announcement and never connects to the engine.
        bool attachToEngine = true;
        // When set the double takes the announcement and connects to the engine only once
        // releaseAttach() is called (so a test can knock on the engine's port first).
        bool holdAttach = false;
    };

    // Starts listening at once (in the current suite root and port offset).
    explicit EmbeddedHostDouble(Options options);
    ~EmbeddedHostDouble();
    EmbeddedHostDouble(const EmbeddedHostDouble&) = delete;
    EmbeddedHostDouble& operator=(const EmbeddedHostDouble&) = delete;

    // The payloads of the frames the engine sent to 5507, in order.
    std::vector<std::vector<std::uint8_t>> records() const;
    // The console messages the engine sent on 5506, in order, each without its length byte.
    std::vector<std::vector<std::uint8_t>> consoleMessages() const;
    bool attached() const;

    // Each waits on the real clock for at least count items (or the attachment).
    bool waitForRecords(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForConsoleMessages(std::size_t count, std::chrono::milliseconds timeout) const;
    bool waitForAttached(std::chrono::milliseconds timeout) const;

    // One console message to the engine: [length][message]; false without a connection.
    bool sendToEngine(std::span<const std::uint8_t> message);
    // Lets a double made with holdAttach connect to the engine.
    void releaseAttach();

private:
    void Run();
    bool ReadRecords(platform::TcpSocket& socket);
    bool ConnectToEngine();
    void Serve();
    void Answer(std::span<const std::uint8_t> request);
    void Note(std::vector<std::vector<std::uint8_t>>& list, std::vector<std::uint8_t> item);

    Options m_options;
    platform::TcpServer m_server;
    std::shared_ptr<platform::TcpSocket> m_hostConnection;
    std::shared_ptr<platform::TcpSocket> m_engineConnection;
    std::mutex m_writeMutex;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::vector<std::uint8_t>> m_records;
    std::vector<std::vector<std::uint8_t>> m_messages;
    bool m_attached = false;
    bool m_attachReleased = false;

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace korvane::testkit
