#pragma once
// The embedded console host's shell monitor as the launcher meets it on TCP 5508: it accepts one
// connection at a time, reads frames (a 16-bit little-endian length and a HostShellCommand) and
// answers each command as the test chooses: done (status 1), failed (status 0), late (the reply
// is held until the test releases it), short (a frame cut before the record ends) or never.
// Every command is kept, decoded, with its raw frame.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/wire/HostShellCommand.h"
#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

class HostShellMonitorDouble {
public:
    static constexpr int kPort = 5508;
    static constexpr std::size_t kShortReplyLength = 8;

    enum class Answer { Done, Failed, Late, Short, Never };

    // Listens at once (in the current suite root and port offset).
    explicit HostShellMonitorDouble(Answer answer = Answer::Done);
    ~HostShellMonitorDouble();
    HostShellMonitorDouble(const HostShellMonitorDouble&) = delete;
    HostShellMonitorDouble& operator=(const HostShellMonitorDouble&) = delete;

    // How the next commands are answered.
    void setAnswer(Answer answer);
    // Sends the replies held back by Answer::Late (status 1); how many were sent.
    std::size_t releaseHeld();

    struct Received {
        std::vector<std::uint8_t> frame;            // the payload as it came
        std::optional<HostShellCommand> command;    // decoded; none for a short frame
    };
    std::vector<Received> received() const;
    // Waits on the real clock for at least count commands.
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t connections() const;

private:
    void Run();
    void Serve(platform::TcpSocket& socket);
    void Reply(platform::TcpSocket& socket, const std::vector<std::uint8_t>& frame, Answer answer);

    platform::TcpServer m_server;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Answer m_answer;
    std::vector<Received> m_received;
    std::vector<std::vector<std::uint8_t>> m_held;
    std::size_t m_connections = 0;
    std::shared_ptr<platform::TcpSocket> m_connection;
    std::mutex m_writeMutex;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace korvane::testkit
