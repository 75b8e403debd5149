#pragma once
// A DAW's network MIDI driver as a bridge's surface port meets it: a member of group 225.0.0.37
// on port 21928 + the surface's MIDI channel (loopback only, like every test socket). It sends
// what a DAW sends (any bytes, several messages in one datagram too, the faults included),
// pings on cue or every period until told to stop, and records every datagram the surface sends
// with its time on the suite clock. Its own datagrams are never recorded.
//
// The dialect decides only which builders a test uses (HuiMessages for HUI,
// PreampControlMessages for preamp control, McuMessages for Mackie Control); the transport is the
// same for every dialect. In the Mackie Control dialect the simulator answers (or withholds the
// answer to) each host connection query and can keep its transport moving; a moving transport
// sends its position as a DAW does, a timecode digit every 100 ms on the suite clock. In the
// preamp-control dialect the simulator also reads what it received as bursts of seven
// controller messages, one channel's state each.

#include <array>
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

#include "common/wire/ByteArray.h"
#include "testkit/daw/PreampControlMessages.h"
#include "platform/net/UdpMulticastSocket.h"
#include "platform/sync/Event.h"

namespace korvane::testkit {

class DawSimulator {
public:
    enum class Dialect { Hui, PreampControl, MackieControl };
    // Mackie Control: how the DAW meets a surface's host connection query.
    enum class HostQueryAnswer { Reply, Withhold };

    struct Received {
        std::vector<std::uint8_t> bytes;
        std::uint64_t timeMs = 0;  // suite clock
        std::string source;        // address:port of the sender
    };

    static constexpr int kBasePort = 21928;

    // Joins the group on base port 21928 + channel (the suite's offset is added).
    explicit DawSimulator(int channel, Dialect dialect = Dialect::Hui);
    ~DawSimulator();
    DawSimulator(const DawSimulator&) = delete;
    DawSimulator& operator=(const DawSimulator&) = delete;

    int channel() const { return m_channel; }
    Dialect dialect() const { return m_dialect; }

    // One datagram with exactly these bytes.
    bool send(std::span<const std::uint8_t> bytes);
    // The messages one after another in one datagram.
    bool sendTogether(std::initializer_list<ByteArray> messages);
    // One HUI ping now.
    bool ping();
    // A ping every period until stopPinging (a thread of its own, on the suite clock).
    void startPinging(std::chrono::milliseconds period);
    void stopPinging();

    // Every datagram received so far, oldest first.
    std::vector<Received> received() const;
    std::size_t receivedCount() const;
    // The first datagram at or after index from whose bytes match; waits up to the timeout
    // (real time). Empty when none came.
    std::optional<Received> waitFor(const std::function<bool(const std::vector<std::uint8_t>&)>& match,
                                    std::chrono::milliseconds timeout, std::size_t from = 0);
    std::optional<Received> waitForBytes(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                                         std::size_t from = 0);
    void clearReceived();
    // Preamp control: the bursts among the 3-byte datagrams received so far, in order.
    std::vector<PreampControlMessages::Burst> preampBursts() const;
    // Mackie Control: answer each host connection query with the connection reply (the default)
    // or withhold it; the number of queries seen so far.
    void setHostQueryAnswer(HostQueryAnswer answer);
    std::size_t hostQueriesSeen() const;
    // Mackie Control: the DAW's transport starts (play lamp on, so a surface queries nothing,
    // then the frames digit of its position, B0 40, every kPositionPeriod until it stops) or
    // stops (play lamp off). The position stops too when the simulator goes, as a DAW's does
    // when it ends while playing.
    static constexpr std::chrono::milliseconds kPositionPeriod{100};
    bool setTransportMoving(bool moving);
    // Mackie Control: the DAW's faders. Each pitch bend a surface sends (E0-E7 lsb msb) moves the
    // DAW's fader of that strip; moveFader moves it as the DAW's own user or automation does and
    // tells the surface (the pitch bend). faderPosition: where the fader is, none before either.
    struct FaderPosition {
        std::uint8_t lsb = 0;
        std::uint8_t msb = 0;
        bool operator==(const FaderPosition&) const = default;
    };
    bool moveFader(std::uint8_t strip, FaderPosition position);
    std::optional<FaderPosition> faderPosition(std::uint8_t strip) const;
    // Mackie Control: the DAW starts its surface again (restarted, or given other ports): it
    // looks for a surface with the device queries of each kind (10, 11, 14 and 15).
    bool lookForSurface();
    // Called on the receive thread with each datagram as it is recorded.
    void setOnReceive(std::function<void(const Received&)> onReceive);

private:
    void ReceiveThread();
    void PingThread(std::chrono::milliseconds period);
    void PositionThread();
    void StopPosition();

    const int m_channel;
    const Dialect m_dialect;
    platform::UdpMulticastSocket m_socket;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Received> m_received;
    std::function<void(const Received&)> m_onReceive;
    HostQueryAnswer m_hostQueryAnswer = HostQueryAnswer::Reply;
    std::array<std::optional<FaderPosition>, 8> m_faders;
    std::size_t m_hostQueries = 0;
    std::thread m_receiver;
    std::thread m_pinger;
    platform::Event m_stopPinging{platform::ResetMode::Manual};
    std::thread m_position;
    platform::Event m_stopPosition{platform::ResetMode::Manual};
};

}  // namespace korvane::testkit
