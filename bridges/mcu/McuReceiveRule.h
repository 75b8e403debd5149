#pragma once
// How a Mackie Control port's socket splits a datagram from the DAW (no running status): D0 (the
// meters) is two bytes, every other channel message three, a SysEx F0 ... F7 at most 222 bytes.
// The DAW's answer to the port's host connection query sets HostConnected: LogicLink takes only
// the 18-byte reply that names one of its serials and does not queue it; NuendoLink takes any
// Mackie Control SysEx of the DAW (F0 00 00 66 14/15) and queues it like any other.
//
// A SysEx without its F7 within reach ends the datagram (the messages before it stay), and so
// does a trailing fragment: nothing is read beyond the datagram. Each datagram from the DAW is
// stamped with its time (LastHeardMs), by which the watchdog tells a DAW that has gone.
//
// A DAW that starts its Mackie Control surface, or whose surface is given other ports, looks for
// a surface with a device query (F0 00 00 66 14|15 00 F7) and then waits to be asked: the
// query is no answer, it clears HostConnected, counts in DeviceQueries and sets DeviceQueried,
// on which the port's watchdog starts its timetable again at once.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bridges/core/NetMidiReceiveRule.h"
#include "bridges/mcu/McuVariant.h"
#include "platform/sync/Event.h"

namespace korvane {

class CMcuReceiveRule final : public CNetMidiReceiveRule {
public:
    static constexpr std::size_t kMaxSysEx = 222;
    static constexpr std::size_t kReplyLength = 18;

    enum class Stop { Complete, SysExUnterminated, TrailingFragment };

    explicit CMcuReceiveRule(const CMcuVariant& variant) : m_Variant(variant) {}

    void Split(std::span<const std::uint8_t> datagram, std::vector<ByteArray>& messages) override;
    // The same, saying why it stopped.
    Stop SplitDatagram(std::span<const std::uint8_t> datagram, std::vector<ByteArray>& messages);

    // LogicLink's connection reply at the start of bytes: F0 00 00 66 14|15 02|13, two bytes,
    // "Velk", a digit 1-6, ...; 18 bytes.
    static bool IsLogicReply(std::span<const std::uint8_t> bytes);

    // F0 00 00 66 14|15 00 F7.
    static bool IsDeviceQuery(std::span<const std::uint8_t> message);

    // 0 until the DAW answered; then 1 until the port's watchdog finds the DAW gone, or the DAW
    // looks for a surface again.
    std::atomic<int> HostConnected{0};
    // The DAW's device queries so far, and the event each sets.
    std::atomic<std::uint64_t> DeviceQueries{0};
    platform::Event DeviceQueried{platform::ResetMode::Auto};
    // When the last datagram from the DAW came (the suite clock); 0 before the first.
    std::atomic<std::uint64_t> LastHeardMs{0};

private:
    const CMcuVariant& m_Variant;
};

}  // namespace korvane
