#pragma once
// The remote keys client on the computer next to the console, as the launcher meets it on TCP
// 1911: it accepts one connection at a time and keeps every token it receives (each frame's
// text up to its 0 byte). It can refuse connections (nothing listens), drop the connection
// after a number of tokens, and send frames of its own to the launcher.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

class RemoteKeysClientDouble {
public:
    static constexpr int kPort = 1911;

    struct Options {
        // Close the connection once this many frames have come.
        std::optional<std::size_t> dropAfter;
    };

    // Listens at once (in the current suite root and port offset).
    explicit RemoteKeysClientDouble(Options options = {});
    ~RemoteKeysClientDouble();
    RemoteKeysClientDouble(const RemoteKeysClientDouble&) = delete;
    RemoteKeysClientDouble& operator=(const RemoteKeysClientDouble&) = delete;

    // The frames' payloads as they came (with their 0 byte), and the same as texts.
    std::vector<std::vector<std::uint8_t>> frames() const;
    std::vector<std::string> tokens() const;
    bool waitForTokens(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connections() const;
    // Sends one frame (a 16-bit little-endian length and the payload) on the connection the
    // launcher made; false when there is none or the write fails.
    bool send(std::span<const std::uint8_t> payload);
    // True once the connection the launcher made has ended.
    bool waitForDisconnect(std::chrono::milliseconds timeout) const;

private:
    void Run();
    void Serve(platform::TcpSocket& socket);

    Options m_options;
    platform::TcpServer m_server;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::vector<std::uint8_t>> m_frames;
    std::size_t m_connections = 0;
    bool m_connected = false;
    std::shared_ptr<platform::TcpSocket> m_connection;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace korvane::testkit
