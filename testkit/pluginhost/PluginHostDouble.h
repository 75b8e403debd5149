#pragma once
// The DAW plug-in host as DeskEngine's plug-in link meets it: listens on the host port of the
// suite (KCP::kHostPort moved by the port offset), takes one console at a time, records every
// message the console sends (desk usage, parameter values, touches, knob moves, commands) and
// sends the host's blocks: parameter values, touches, command blocks (sub-commands) and channel
// maps, valid or not, and raw bodies for what no host should send.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/TcpServer.h"

namespace korvane::testkit {

class PluginHostDouble {
public:
    // One message the console sent.
    struct Received {
        std::uint32_t code = 0;  // KCP::PluginFrame::Code
        std::int32_t channel = 0;
        std::int32_t parameter = 0;  // parameter, or the command number of the command messages
        float value = 0.0f;
        std::int32_t intValue = 0;   // touched (0/1), the knob move's value or the command's value
        std::uint8_t control = 0;    // the knob move's control
        std::vector<std::uint8_t> data;  // the desk usage record or a command's data block
        std::string describe() const;
    };

    // The 168 bytes of a channel map as the host sends it.
    struct ChannelMap {
        std::array<std::uint64_t, 2> mask{};
        std::array<std::uint8_t, 65> span{};
        std::array<std::uint8_t, 65> first{};
        // Every channel its own group of one, none given to the host.
        static ChannelMap Single();
        // Gives channels first..first+count-1 to the host as one group.
        ChannelMap& Group(int first, int count);
        std::array<std::uint8_t, 168> Encode() const;
    };

    explicit PluginHostDouble(int basePort = 5520);
    ~PluginHostDouble();
    PluginHostDouble(const PluginHostDouble&) = delete;
    PluginHostDouble& operator=(const PluginHostDouble&) = delete;

    bool Connected() const { return m_bConnected.load(); }
    int ConnectionCount() const { return m_nConnections.load(); }
    std::vector<Received> ReceivedMessages() const;
    std::size_t ReceivedCount() const;
    // The first message from index from on that matches, within the time-out.
    std::optional<Received> WaitFor(const std::function<bool(const Received&)>& match,
                                    std::chrono::milliseconds within, std::size_t from = 0) const;

    bool SendValue(int channel, int parameter, float value);
    bool SendTouch(int channel, int parameter, std::uint8_t state);
    // A command block: sub-command, the text-length field, the data.
    bool SendCommand(int channel, int subCommand, std::int32_t textLength, std::span<const std::uint8_t> data);
    bool SendChannelMap(const ChannelMap& map);
    bool SendChannelMapBytes(std::span<const std::uint8_t, 168> bytes);
    // A body as it stands, framed.
    bool SendRawBody(std::span<const std::uint8_t> body);
    // Ends the console's connection (the host went); the next console is accepted.
    void DropConnection();
    // While held the host reads nothing (a host that has stopped): what the console sends waits
    // in the connection's buffers and then in the console's. Released, it reads on.
    void HoldReading(bool hold);

private:
    void Serve();
    bool Send(std::span<const std::uint8_t> body);
    void Record(std::span<const std::uint8_t> body);

    platform::TcpServer m_Server;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_nConnections{0};
    mutable std::mutex m_Lock;
    std::condition_variable m_Released;
    bool m_bHold = false;
    std::unique_ptr<platform::TcpSocket> m_pPeer;
    std::vector<Received> m_Received;
    std::thread m_Thread;
};

}  // namespace korvane::testkit
