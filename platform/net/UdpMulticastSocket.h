#pragma once
// A member of one UDP multicast group on one port: it receives the group's datagrams and
// sends datagrams to the group. Traffic leaves and joins by one interface, given by its
// address (127.0.0.1 unless configured, so nothing leaves the computer), with a time-to-live
// of 1, so that even a configured interface carries it no further than its own network.
// Multicast loopback is on: programs on this computer hear each other, and this socket
// hears itself; Datagram::fromSelf tells its own datagrams apart by source address and port.
//
// Sends go out from a socket of their own on a port of their own, so a peer on this
// computer (another program, or another socket of this one) is never mistaken for self.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/net/SocketAddress.h"
#include "platform/net/SocketHandle.h"

namespace korvane::platform {

class UdpMulticastSocket {
public:
    static constexpr std::chrono::milliseconds kForever = SocketHandle::kForever;
    static constexpr std::string_view kDefaultGroup = "225.0.0.37";
    static constexpr std::string_view kDefaultInterface = "127.0.0.1";
    // The machine's owner chooses the one interface multicast leaves by in the Linux setting
    // "MulticastInterface"; nothing leaves the machine unless it is set.
    static constexpr std::string_view kSettingValue = "MulticastInterface";
    // The configured interface address, or kDefaultInterface when none is set.
    static std::string configuredInterface();
    static constexpr int kTimeToLive = 1;
    static constexpr std::size_t kMaxDatagram = 65507;

    // Which half of the set-up failed: joining the group for receiving, or the send socket.
    class SetupError : public std::system_error {
    public:
        enum class Stage { Receive, Send };
        SetupError(Stage stage, int error, const std::string& what)
            : std::system_error(error, std::generic_category(), what), m_stage(stage) {}
        Stage stage() const { return m_stage; }

    private:
        Stage m_stage;
    };

    struct Datagram {
        std::vector<std::uint8_t> bytes;
        SocketAddress source;
        bool fromSelf = false;  // sent by this socket and looped back
    };
    enum class ReceiveStatus { Received, TimedOut, Aborted, Closed };
    struct ReceiveResult {
        ReceiveStatus status = ReceiveStatus::Closed;
        Datagram datagram;  // set when Received
    };

    // Joins group on the suite port of basePort (SuiteRoot::port). interfaceAddress and group
    // are dotted addresses ("LocalHost" is 127.0.0.1); the interface is one address, never
    // 0.0.0.0. Throws SetupError when the socket cannot join or cannot send, and
    // std::invalid_argument for text that is no dotted address or a group that is not a
    // multicast address.
    explicit UdpMulticastSocket(int basePort, std::string_view interfaceAddress = kDefaultInterface,
                                std::string_view group = kDefaultGroup);
    // Joins the group of exactly this address and port; port 0 takes a free port (see
    // group()).
    explicit UdpMulticastSocket(const SocketAddress& group,
                                std::string_view interfaceAddress = kDefaultInterface);
    ~UdpMulticastSocket();
    UdpMulticastSocket(const UdpMulticastSocket&) = delete;
    UdpMulticastSocket& operator=(const UdpMulticastSocket&) = delete;

    // The group address and the port this socket receives on.
    SocketAddress group() const { return m_group; }
    // The address and port this socket's datagrams come from.
    SocketAddress sendAddress() const { return m_sendAddress; }

    // One datagram to the group; safe from any thread. False when the network refused it
    // (no route, no buffer space) or the socket is closed; the datagram is then lost.
    bool send(std::span<const std::uint8_t> bytes);

    // The next datagram, whole. abort() from any thread ends a waiting receive at once and
    // keeps ending them until resetAbort(); close() ends it too.
    ReceiveResult receive(std::chrono::milliseconds timeout);

    void abort();
    void resetAbort();
    // Leaves the group and releases both sockets.
    void close();
    bool isOpen() const;

private:
    void open(std::string_view interfaceAddress);

    SocketAddress m_group;
    SocketAddress m_sendAddress;
    SocketHandle m_receive;
    SocketHandle m_send;
};

}  // namespace korvane::platform
