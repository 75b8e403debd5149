#pragma once
// DeskEngine's DAW-bridge server on 5500, or DeskScreen's on 5502 (or the preamp servers 5509-5511),
// as a bridge meets it: serves one client, keeps every packet the bridge sends with its arrival
// index and time (decoded as a BridgePacket from a bridge, or the reason it was refused), sends
// packets to the bridge on cue, or listens and never accepts. The mirror of bridge/BridgeClient.
//
// A thread of its own takes the packets as they come; the waits are on real time whatever clock
// a test installs, since what they wait for crosses a socket. Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/wire/BridgePacket.h"
#include "common/devices/SocketComms.h"
#include "platform/net/TcpServer.h"
#include "platform/system/Clock.h"

namespace korvane::testkit {

class DeskServerDouble {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr int kEngineBasePort = 5500;
    static constexpr int kScreenBasePort = 5502;

    enum class Mode {
        Serve,        // accepts the bridge and records what it sends
        NeverAccept,  // listens, so a connection attempt waits in the backlog, but never serves it
    };

    struct Packet {
        std::size_t index = 0;
        std::uint64_t timeMs = 0;  // real uptime at arrival
        std::vector<std::uint8_t> bytes;
        std::optional<BridgePacket> packet;
        std::string refusal;
    };
    using Match = std::function<bool(const Packet&)>;

    explicit DeskServerDouble(int basePort = kEngineBasePort, Mode mode = Mode::Serve);
    ~DeskServerDouble();
    DeskServerDouble(const DeskServerDouble&) = delete;
    DeskServerDouble& operator=(const DeskServerDouble&) = delete;

    int basePort() const { return m_nBasePort; }
    bool listening() const;
    // True once a bridge is connected (Serve only), waiting up to within.
    bool waitForClient(Millis within) const;

    // One frame with these bytes; false when no bridge is connected.
    bool send(std::span<const std::uint8_t> payload);
    // A console event [routing][code][value][extra].
    bool sendEvent(std::uint8_t routing, std::uint8_t code, std::uint8_t value, std::uint8_t extra = 0xFF);

    std::vector<Packet> received() const;
    std::size_t receivedCount() const;
    std::optional<Packet> waitFor(const Match& match, Millis within, std::size_t from = 0) const;
    std::optional<Packet> waitForBytes(std::span<const std::uint8_t> bytes, Millis within, std::size_t from = 0) const;

private:
    void Pump();

    const int m_nBasePort;
    mutable platform::RealClock m_RealClock;
    std::unique_ptr<CSocketComms> m_pServer;
    std::unique_ptr<platform::TcpServer> m_pSilent;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    std::deque<Packet> m_Log;
    std::size_t m_nNextIndex = 0;
    bool m_bStop = false;
    std::thread m_Pump;
};

}  // namespace korvane::testkit
