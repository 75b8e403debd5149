#pragma once
// MixEngine's end of the automation link, as DeskEngine meets it. Over shared memory it takes
// role 0 on "REPLAY_LINK" (written) and "RECORD_LINK" (read); over TCP it is the loopback server
// of port 6050 with one client. When the link comes up it sends the connect byte (255) and reads
// the console's greeting (tag 109 in its four-byte form, then tag 140). From then on a thread of
// its own reads every RECORD tag by the tag catalogue (taking what the link holds in one read, as
// MixEngine's receiver does), keeps its bytes exactly, and answers each
// tag 12 with the next scripted frame (REPLAY tags, then tag 2; an empty frame when none is
// queued). Faults: a frame that stops in the middle (no tag 2, nothing more), a tag 125 whose
// block is longer than the console keeps.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/LinkReadBuffer.h"
#include "common/devices/ServerSocketAdaptor.h"
#include "common/wire/AutomationTags.h"

namespace korvane::testkit {

class MixEngineDouble {
public:
    enum class Transport { SharedMemory, Tcp };
    static constexpr int kAutomationPort = 6050;
    static constexpr std::uint8_t kConnectByte = 255;
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    struct Options {
        Transport transport = Transport::SharedMemory;
        // Print one line per step (the program's output).
        std::function<void(const std::string&)> trace;
    };

    // One RECORD tag as it came.
    struct Captured {
        std::vector<std::uint8_t> bytes;
        std::optional<TagMessage> message;  // nullopt for the greeting's four-byte tag 109
    };

    explicit MixEngineDouble(Options options);
    ~MixEngineDouble();
    MixEngineDouble(const MixEngineDouble&) = delete;
    MixEngineDouble& operator=(const MixEngineDouble&) = delete;

    // Starts listening (TCP) or making its ends (shared memory), then waits on a thread of its
    // own for the console: attach, greeting, frames. Returns at once.
    void Start();
    // Ends the link and the thread.
    void Stop();

    // The REPLAY tags of the next frame (tag 2 is added); frames queue up in order.
    void QueueFrame(std::vector<ByteArray> tags);
    // The next frame stops after its first keep bytes: no tag 2 and nothing more.
    void QueueFrameStoppingAfter(std::vector<ByteArray> tags, std::size_t keep);
    // The next time the RECORD tag comes (outside a frame), these REPLAY tags answer it; answers
    // for one tag queue up in order, and a tag without one waiting gets none.
    void Answer(RecordTag question, std::vector<ByteArray> replies);
    // A tag 125 record whose block is length bytes of fill.
    static ByteArray CalibrationRecord(std::int32_t id, std::int32_t length, std::uint8_t fill = 0x5A);

    bool WaitAttached(std::chrono::milliseconds within = kWithin) const;
    bool WaitGreeted(std::chrono::milliseconds within = kWithin) const;
    // Waits until count RECORD tags with this number have come; the ones that came.
    std::vector<Captured> WaitForTag(std::uint8_t number, std::size_t count = 1,
                                     std::chrono::milliseconds within = kWithin) const;
    std::vector<Captured> Received() const;
    std::size_t FramesAnswered() const;
    // Bytes that could not be read as a RECORD tag (the stream is then given up).
    std::size_t Unreadable() const;

private:
    struct Frame {
        std::vector<std::uint8_t> bytes;
        bool stops = false;
    };

    void Run();
    bool Attach();
    bool ReadExact(std::uint8_t* into, std::size_t count);
    void Write(std::span<const std::uint8_t> bytes);
    bool ReadRecordTag();
    void Note(Captured captured);
    void Trace(const std::string& line) const;

    Options m_Options;
    std::unique_ptr<CServerSocketAdaptor> m_pListener;
    CGenericSocketAdaptor::Socket m_Connection;
    std::unique_ptr<CGenericSocketAdaptor> m_pConnectionReader;  // reads m_Connection (TCP)
    // What the double's thread read ahead of the RECORD stream, as MixEngine's receiver does.
    CLinkReadBuffer m_Input;
    std::unique_ptr<CGenericCommunicationsDevice> m_pReplay;  // written
    std::unique_ptr<CGenericCommunicationsDevice> m_pRecord;  // read
    std::thread m_Thread;
    std::atomic<bool> m_bStop{false};

    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Changed;
    bool m_bAttached = false;
    bool m_bGreeted = false;
    bool m_bStoppedAnswering = false;
    std::deque<Frame> m_Frames;
    std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> m_Answers;
    std::vector<Captured> m_Received;
    std::size_t m_nFrames = 0;
    std::size_t m_nUnreadable = 0;
};

}  // namespace korvane::testkit
