#pragma once
// DeskEngine's end of the automation link, as MixEngine meets it: over shared memory it takes
// role 1 on "REPLAY_LINK" (which it reads) and "RECORD_LINK" (which it writes); over TCP it is
// the one client of port 6050. It answers the connect request by console type and greets with
// tag 140, sends RECORD tags as scripted, and runs frames: tag 12 with a phase, then the REPLAY
// tags MixEngine sends until tag 2 ends the frame, each decoded by the tag catalogue. Faults on
// request: a tag whose slot is empty, a tag cut short, a disconnect in mid-frame, or never
// attaching at all (simply make none).

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/LinkReadBuffer.h"

namespace korvane::testkit {

class AutomationDouble {
public:
    enum class Transport { SharedMemory, Tcp };
    static constexpr int kAutomationPort = 6050;
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    struct Options {
        Transport transport = Transport::SharedMemory;
        int consoleType = 3;
        bool ltcLock = false;
        bool spscc = true;
        bool split = false;
        bool fourthFlag = true;
    };

    explicit AutomationDouble(Options options);
    ~AutomationDouble();
    AutomationDouble(const AutomationDouble&) = delete;
    AutomationDouble& operator=(const AutomationDouble&) = delete;

    // Attaches both channels (shared memory) or connects to 6050 (TCP, retrying), within the time.
    bool attach(std::chrono::milliseconds within = kWithin);
    // Takes the connect request (byte 255) and answers it: the console type's configuration
    // tag, then the greeting tag 140. False when no request came in time.
    bool answerConnect(std::chrono::milliseconds within = kWithin);

    // One RECORD tag by the catalogue (arguments after the tag number).
    void send(RecordTag tag, std::initializer_list<TagArg> args);
    void sendBytes(std::span<const std::uint8_t> bytes);
    // One frame: record_startframe with the phase, then what MixEngine answers up to and
    // without replay_endframe; nullopt when the frame did not end in time (or a reply could
    // not be read by the catalogue).
    std::optional<std::vector<TagMessage>> runFrame(std::int32_t phase, std::chrono::milliseconds within = kWithin);
    // The same frame with each reply measured by the catalogue but neither decoded nor kept: how
    // many came before replay_endframe. A benchmark that runs thousands of dense frames times
    // MixEngine's answer, not the double's decoding of it.
    std::optional<std::size_t> runFrameCounted(std::int32_t phase, std::chrono::milliseconds within = kWithin);
    // The answer MixEngine sends to a tag outside a frame, read as soon as it comes (over shared
    // memory MixEngine waits for it to be taken before it reads on); nullopt when none came in time.
    std::optional<TagMessage> readAnswer(std::chrono::milliseconds within = kWithin) { return readTag(within); }

    // A RECORD tag answered outside a frame: sent while its count answers are read, since a
    // shared-memory write waits until the peer has read it (and so does MixEngine's answer, as
    // DeskEngine's reader takes it at once). nullopt when fewer came in time.
    std::optional<std::vector<TagMessage>> ask(RecordTag tag, std::initializer_list<TagArg> args, std::size_t count,
                                               std::chrono::milliseconds within = kWithin);

    // Faults.
    // A RECORD tag number whose slot holds no handler (109 is the configuration answer, which
    // only the connect exchange reads).
    void sendEmptySlotTag(std::uint8_t tag = 109);
    // The tag byte and the first bytes of its arguments, then the link goes away.
    void sendCutShort(RecordTag tag, std::initializer_list<TagArg> args, std::size_t keep);
    // Starts a frame and goes away before its end.
    void disconnectMidFrame(std::int32_t phase);
    void disconnect();

    bool attached() const;

    // How the double reads one REPLAY tag from MixEngine: the tag byte, then as much as the tag
    // catalogue says the message needs, through readExact (fills exactly the bytes asked for,
    // or says false when the link ended or the time ran out).
    using ReadExact = std::function<bool(std::uint8_t* into, std::size_t count)>;
    struct ReplayRead {
        enum class Outcome { Message, Ended, Unreadable };
        Outcome outcome;
        std::optional<TagMessage> message;
        std::size_t bytes;  // taken off the link
    };
    static ReplayRead readReplayTag(const ReadExact& readExact);
    // The bytes of one REPLAY tag as readReplayTag reads them, undecoded: Message when bytes hold
    // a whole tag.
    static ReplayRead::Outcome readReplayBytes(const ReadExact& readExact, std::vector<std::uint8_t>& bytes);
    // Every REPLAY tag read so far, in order, and the bytes no catalogue entry could read.
    const std::vector<TagMessage>& received() const { return m_Received; }
    // A long run (a fuzz target's, a benchmark's) keeps no more than it looks at.
    void forgetReceived() { m_Received.clear(); }
    std::size_t unreadable() const { return m_nUnreadable; }

private:
    // Reads one REPLAY tag message; nullopt on a time-out, a closed link or an unreadable tag.
    std::optional<TagMessage> readTag(std::chrono::milliseconds within) {
        return readTag(std::chrono::steady_clock::now() + within);
    }
    std::optional<TagMessage> readTag(std::chrono::steady_clock::time_point deadline);
    bool readExact(std::uint8_t* into, std::size_t count, std::chrono::steady_clock::time_point deadline);
    void writeStartFrame(std::int32_t phase);

    Options m_Options;
    std::unique_ptr<CGenericCommunicationsDevice> m_pRead;   // REPLAY_LINK, or the TCP connection
    std::unique_ptr<CGenericCommunicationsDevice> m_pWrite;  // RECORD_LINK (shared memory only)
    // REPLAY_LINK is read as DeskEngine reads it: what a block holds is taken in one read.
    CLinkReadBuffer m_Input;
    std::vector<TagMessage> m_Received;
    std::size_t m_nUnreadable = 0;
};

}  // namespace korvane::testkit
