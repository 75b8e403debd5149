#pragma once
// A PPC client as MixEngine's PPC server (port 5100) meets it: connects on loopback, asks for
// everything (a type 11 record, as a client does when it comes up), and then either reads every
// record it is sent on a thread of its own, counting them, or, silent, never reads: its receive
// buffer is kept to a few kilobytes from before the connect, so that its connection fills at
// once and MixEngine's writer for it waits on it, as it would for a panel that sleeps with its
// connection open. A silent client reads only when told to (drain): what waited for it, and then
// whether MixEngine had ended the connection.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "common/devices/PpcRecord.h"

namespace korvane::testkit {

class PpcClientDouble {
public:
    enum class Mode { Reading, Silent };
    static constexpr int kPpcBasePort = 5100;
    // The receive buffer a silent client asks for (the system rounds it up a little).
    static constexpr int kSilentReceiveBuffer = 4096;
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    explicit PpcClientDouble(Mode mode);
    ~PpcClientDouble();  // closes the connection and ends the reader
    PpcClientDouble(const PpcClientDouble&) = delete;
    PpcClientDouble& operator=(const PpcClientDouble&) = delete;

    // Connects to the suite port of 5100, retrying until MixEngine listens, within the time;
    // then asks for everything and, reading, starts the reader.
    bool connect(std::chrono::milliseconds within = kWithin);
    bool send(const PpcRecord& record);

    Mode mode() const { return m_Mode; }
    // What the reader has read: whole records and bytes.
    std::uint64_t records() const { return m_nBytes.load() / PpcRecord::kSize; }
    std::uint64_t bytes() const { return m_nBytes.load(); }
    // Set when the reader found the connection ended by MixEngine (or broken).
    bool ended() const { return m_bEnded.load(); }

    // Reads what waits until MixEngine's end of the connection shows (true) or nothing more
    // comes for the quiet time (false: the connection is still open). The bytes count in bytes().
    bool drain(std::chrono::milliseconds quiet);

private:
    void ReadAll();
    // One read of what waits, up to the time; false at the connection's end.
    bool ReadSome(std::chrono::milliseconds within);

    const Mode m_Mode;
    int m_Fd = -1;
    std::atomic<std::uint64_t> m_nBytes{0};
    std::atomic<bool> m_bEnded{false};
    std::atomic<bool> m_bStop{false};
    std::thread m_Reader;
};

}  // namespace korvane::testkit
