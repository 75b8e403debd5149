/*
 * Plays the far end of the automation link on one thread of its own, while a test scripts it and
 * watches it from other threads. That thread runs Attach, sends the connect byte, then calls
 * ReadRecordTag until a read fails or Stop is called; each tag is noted first and answered
 * afterwards. Scripted frames, answers, captured tags and counters are shared under m_Mutex, and
 * m_Changed wakes the waiting calls. The lock is not held while the link is read or written, so a
 * quiet link holds up neither the test nor Stop.
 */
#include "testkit/mixengine/MixEngineDouble.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/devices/OccLink.h"
#include "common/devices/SharedOcclink.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

namespace {

constexpr std::uint8_t kFrameRequest = 12;
constexpr std::uint8_t kConfigInfo = 109;
constexpr std::uint8_t kEndFrame = 2;
// The console's greeting sends tag 109 in its four-byte form over shared memory (console type 8).
constexpr std::size_t kConfigInfoBytes = 4;

}  // namespace

MixEngineDouble::MixEngineDouble(Options options) : m_Options(std::move(options)) {}

MixEngineDouble::~MixEngineDouble() { Stop(); }

// Runs on the double's thread as well as in Start's caller. For a refused tag it is called with
// m_Mutex held, so the callback must not call a method of the double that locks.
void MixEngineDouble::Trace(const std::string& line) const {
    if (m_Options.trace) m_Options.trace(line);
}

void MixEngineDouble::Start() {
    // The thread stays joinable after Run has returned, so a link that ended by itself needs a
    // Stop before Start does anything again.
    if (m_Thread.joinable()) return;
    m_bStop = false;
    if (m_Options.transport == Transport::Tcp) {
        m_pListener = std::make_unique<CServerSocketAdaptor>();
        // A failure here is not final: Attach listens again whenever it finds the listener not
        // listening.
        if (!m_pListener->Listen(kAutomationPort)) Trace("cannot listen on the automation port");
    } else {
        // Role 0 on both channels: MixEngine writes REPLAY_LINK and reads RECORD_LINK.
        m_pReplay = std::make_unique<CSharedOcclink>(false, COccLink::kDefaultSize, "REPLAY_LINK");
        m_pRecord = std::make_unique<CSharedOcclink>(false, COccLink::kDefaultSize, "RECORD_LINK");
        // These timeouts hold only while the ends are being opened; Attach sets others once both
        // are open.
        m_pReplay->SetTimeout(1);
        m_pRecord->SetTimeout(1);
    }
    // Comes last because Run uses the listener or the channels without a lock, so they must exist
    // before the thread does.
    m_Thread = std::thread([this] { Run(); });
}

// Works in three steps: set the flag and abort whatever the thread may be blocked on, join it,
// then close the link. Closing and releasing wait for the join because the thread uses these
// objects until it ends.
void MixEngineDouble::Stop() {
    // Set before the aborts: if Attach stores a connection just after the abort below found none,
    // the thread still sees the flag and leaves instead of reading.
    m_bStop = true;
    if (m_pListener) m_pListener->Abort();
    {
        // The lock ends with this block. Held across the join it would deadlock, since the thread
        // takes the same mutex to finish its current tag.
        std::lock_guard lock(m_Mutex);
        if (m_Connection) m_Connection->abort();
    }
    if (m_pRecord) m_pRecord->Abort();
    if (m_pReplay) m_pReplay->Abort();
    if (m_Thread.joinable()) m_Thread.join();
    {
        std::lock_guard lock(m_Mutex);
        if (m_Connection) m_Connection->close();
        m_pConnectionReader.reset();
        m_Connection.reset();
    }
    if (m_pListener) m_pListener->CloseListener();
    if (m_pRecord) m_pRecord->Close();
    if (m_pReplay) m_pReplay->Close();
}

// Tries until the link is up, and returns false only when Stop has been called.
bool MixEngineDouble::Attach() {
    while (!m_bStop) {
        if (m_Options.transport == Transport::Tcp) {
            // The short wait lets the loop look at m_bStop about five times a second.
            CGenericSocketAdaptor::Socket connection = m_pListener->Accept(std::chrono::milliseconds(200));
            if (connection) {
                connection->setNoDelay(true);
                auto reader = std::make_unique<CGenericSocketAdaptor>(connection, false);
                reader->SetTimeout(-1);
                std::lock_guard lock(m_Mutex);
                m_Connection = std::move(connection);
                m_pConnectionReader = std::move(reader);
                return true;
            }
            if (!m_pListener->IsListening()) m_pListener->Listen(kAutomationPort);
            continue;
        }
        // An end that opened stays open between passes, so if REPLAY_LINK opens and RECORD_LINK
        // does not, the next pass tries only RECORD_LINK. An error from Open just means another
        // try.
        try {
            if (!m_pReplay->IsOpen()) m_pReplay->Open(1);
            if (m_pReplay->IsOpen() && !m_pRecord->IsOpen()) m_pRecord->Open(1);
        } catch (const CGenericCommunicationsDeviceError&) {
        }
        if (m_pReplay->IsOpen() && m_pRecord->IsOpen()) {
            m_pRecord->SetTimeout(-1);
            m_pReplay->SetTimeout(10);
            return true;
        }
    }
    return false;
}

// Gives false alike for a stop, a missing device and a link error; the caller ends the link in
// each case.
bool MixEngineDouble::ReadExact(std::uint8_t* into, std::size_t count) {
    if (count == 0) return true;
    // Only this thread replaces the reader (in Attach), so it stays while it is read.
    CGenericCommunicationsDevice* device = m_pRecord.get();
    if (m_Options.transport == Transport::Tcp) {
        // Locked only to fetch the pointer. A read that blocked under the mutex would keep Stop
        // from reaching its abort.
        std::lock_guard lock(m_Mutex);
        device = m_pConnectionReader.get();
    }
    if (device == nullptr || m_bStop) return false;
    try {
        // The buffer may take more from the device than count and keeps the rest for the next
        // call, so every read of the RECORD stream has to go through m_Input.
        m_Input.ReadExact(*device, into, static_cast<std::uint32_t>(count));
        return true;
    } catch (const CGenericCommunicationsDeviceError&) {
        return false;
    }
}

void MixEngineDouble::Write(std::span<const std::uint8_t> bytes) {
    // A frame cut to zero bytes or an answer without replies ends here, and nothing goes out.
    if (bytes.empty()) return;
    if (m_Options.transport == Transport::Tcp) {
        CGenericSocketAdaptor::Socket connection;
        {
            // The handle is copied under the lock and written after it is released, because the
            // write may take up to ten seconds and Stop needs the mutex to abort it.
            std::lock_guard lock(m_Mutex);
            connection = m_Connection;
        }
        if (connection) connection->write(bytes, std::chrono::seconds(10));
        return;
    }
    try {
        m_pReplay->Write(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const CGenericCommunicationsDeviceError&) {
        Trace("the replay channel refused a write");
    }
}

void MixEngineDouble::Note(Captured captured) {
    {
        std::lock_guard lock(m_Mutex);
        m_Received.push_back(std::move(captured));
    }
    m_Changed.notify_all();
}

// Handles one tag from first byte to answer. False ends Run's loop, after a failed read or a tag
// the catalogue cannot read.
bool MixEngineDouble::ReadRecordTag() {
    std::vector<std::uint8_t> bytes(1);
    if (!ReadExact(bytes.data(), 1)) return false;
    bool greeting = false;
    {
        std::lock_guard lock(m_Mutex);
        // Tag 109 takes this path only until autom_generic_command has come; after that it is
        // measured by the catalogue like the others.
        greeting = !m_bGreeted && bytes[0] == kConfigInfo;
    }
    if (greeting) {
        // Over TCP the answer has the fourth flag of the console types that use that link.
        const std::size_t size = m_Options.transport == Transport::Tcp ? kConfigInfoBytes + 1 : kConfigInfoBytes;
        // The size includes the tag byte, so three more bytes are read over shared memory and four
        // over TCP. The trace shows the first three in both cases.
        bytes.resize(size);
        if (!ReadExact(bytes.data() + 1, size - 1)) return false;
        Trace(fmt::format("RECORD autom_config_info (109) [{} {} {}]", bytes[1], bytes[2], bytes[3]));
        Note({bytes, std::nullopt});
        return true;
    }
    for (;;) {
        // Measures again after every read, because bytes just read can show that the tag is
        // longer. If one byte is held and the measure says 5, four are appended at offset 1 and
        // all five are measured.
        const TagMeasure measure = AutomationTags::measure(TagDirection::Record, bytes);
        if (measure.state == TagMeasure::State::Refused) {
            std::lock_guard lock(m_Mutex);
            ++m_nUnreadable;
            Trace(fmt::format("unreadable RECORD tag {}", bytes[0]));
            return false;
        }
        if (measure.state == TagMeasure::State::Complete) break;
        const std::size_t have = bytes.size();
        bytes.resize(measure.bytes);
        if (!ReadExact(bytes.data() + have, measure.bytes - have)) return false;
    }
    WireResult<TagMessage> message = AutomationTags::decode(TagDirection::Record, bytes);
    if (!message) {
        std::lock_guard lock(m_Mutex);
        ++m_nUnreadable;
        return false;
    }
    const std::uint8_t number = bytes[0];
    if (m_Options.trace) Trace(AutomationTags::describe(TagDirection::Record, message.value()));
    Note({bytes, message.value()});
    // Done after Note, so a test that WaitGreeted lets go already finds this tag in Received.
    if (number == static_cast<std::uint8_t>(RecordTag::autom_generic_command)) {
        std::lock_guard lock(m_Mutex);
        if (!m_bGreeted) {
            m_bGreeted = true;
            m_Changed.notify_all();
        }
    }
    if (number != kFrameRequest) {
        std::optional<std::vector<std::uint8_t>> answer;
        {
            std::lock_guard lock(m_Mutex);
            const auto found = m_Answers.find(number);
            // A used-up queue stays in the map, so finding the number does not yet mean an answer
            // is waiting.
            if (found != m_Answers.end() && !found->second.empty()) {
                answer = std::move(found->second.front());
                found->second.pop_front();
            }
        }
        if (answer) {
            Trace(fmt::format("answered RECORD tag {} with {} bytes", number, answer->size()));
            Write(*answer);
        }
        return true;
    }
    Frame frame;
    {
        std::lock_guard lock(m_Mutex);
        // Once a frame has stopped midway, further frame requests are still read and noted but get
        // no frame and are not counted. Returning true keeps the thread reading.
        if (m_bStoppedAnswering) return true;
        if (!m_Frames.empty()) {
            frame = std::move(m_Frames.front());
            m_Frames.pop_front();
        } else {
            frame.bytes = {kEndFrame};
        }
        if (frame.stops) m_bStoppedAnswering = true;
        // Counted before the write, so FramesAnswered can already include a frame whose bytes are
        // still going out.
        ++m_nFrames;
    }
    Write(frame.bytes);
    Trace(fmt::format("frame of {} bytes{}", frame.bytes.size(), frame.stops ? ", stopped mid-frame" : ""));
    m_Changed.notify_all();
    return true;
}

void MixEngineDouble::Run() {
    if (!Attach()) return;
    {
        // Set before the connect byte is sent, so WaitAttached may return slightly ahead of that
        // byte.
        std::lock_guard lock(m_Mutex);
        m_bAttached = true;
    }
    m_Changed.notify_all();
    Trace("attached");
    const std::uint8_t connect = kConnectByte;
    Write(std::span<const std::uint8_t>(&connect, 1));
    while (!m_bStop && ReadRecordTag()) {
    }
    Trace("link ended");
}

// Without tags the frame is the single byte 2, the same as when nothing is queued, but it still
// takes its turn in the queue.
void MixEngineDouble::QueueFrame(std::vector<ByteArray> tags) {
    Frame frame;
    for (const ByteArray& tag : tags) frame.bytes.insert(frame.bytes.end(), tag.span().begin(), tag.span().end());
    frame.bytes.push_back(kEndFrame);
    std::lock_guard lock(m_Mutex);
    m_Frames.push_back(std::move(frame));
}

void MixEngineDouble::QueueFrameStoppingAfter(std::vector<ByteArray> tags, std::size_t keep) {
    Frame frame;
    for (const ByteArray& tag : tags) frame.bytes.insert(frame.bytes.end(), tag.span().begin(), tag.span().end());
    // The smaller value keeps resize from padding with zeros: of 10 bytes of tags, keep 4 sends
    // the first 4, and keep 50 sends all 10, still without tag 2.
    frame.bytes.resize(std::min(keep, frame.bytes.size()));
    frame.stops = true;
    std::lock_guard lock(m_Mutex);
    m_Frames.push_back(std::move(frame));
}

// The replies of one call are joined and go out in one write. Two calls for the same question
// answer its first and second arrival.
void MixEngineDouble::Answer(RecordTag question, std::vector<ByteArray> replies) {
    std::vector<std::uint8_t> bytes;
    for (const ByteArray& reply : replies) bytes.insert(bytes.end(), reply.span().begin(), reply.span().end());
    std::lock_guard lock(m_Mutex);
    m_Answers[static_cast<std::uint8_t>(question)].push_back(std::move(bytes));
}

ByteArray MixEngineDouble::CalibrationRecord(std::int32_t id, std::int32_t length, std::uint8_t fill) {
    // A negative length gives an empty block, while the record's length field still carries the
    // value as given: -1 sends -1 and no block bytes.
    const std::vector<std::uint8_t> block(static_cast<std::size_t>(std::max(length, 0)), fill);
    return AutomationTags::encode(ReplayTag::replay_generic_record, {id, length, std::span<const std::uint8_t>(block)});
}

// The flag is looked at before waiting, so a link already up returns true at once; false means the
// time ran out.
bool MixEngineDouble::WaitAttached(std::chrono::milliseconds within) const {
    std::unique_lock lock(m_Mutex);
    return m_Changed.wait_for(lock, within, [this] { return m_bAttached; });
}

bool MixEngineDouble::WaitGreeted(std::chrono::milliseconds within) const {
    std::unique_lock lock(m_Mutex);
    return m_Changed.wait_for(lock, within, [this] { return m_bGreeted; });
}

// Counts from the first tag ever received, not from the call. With count 2 and three already
// there, all three come back at once; when time runs out, the result holds fewer than count.
std::vector<MixEngineDouble::Captured> MixEngineDouble::WaitForTag(std::uint8_t number, std::size_t count,
                                                                   std::chrono::milliseconds within) const {
    std::unique_lock lock(m_Mutex);
    std::vector<Captured> found;
    // Each wake looks only at what came since the last: a mix reset's thousands of tags, each a
    // wake, would otherwise be scanned again from the first every time.
    std::size_t looked = 0;
    m_Changed.wait_for(lock, within, [&] {
        for (; looked < m_Received.size(); ++looked) {
            const Captured& captured = m_Received[looked];
            if (!captured.bytes.empty() && captured.bytes[0] == number) found.push_back(captured);
        }
        return found.size() >= count;
    });
    return found;
}

// Returns a copy, because the double's thread may append to the list as soon as the lock is
// released.
std::vector<MixEngineDouble::Captured> MixEngineDouble::Received() const {
    std::lock_guard lock(m_Mutex);
    return m_Received;
}

std::size_t MixEngineDouble::FramesAnswered() const {
    std::lock_guard lock(m_Mutex);
    return m_nFrames;
}

std::size_t MixEngineDouble::Unreadable() const {
    std::lock_guard lock(m_Mutex);
    return m_nUnreadable;
}

}  // namespace korvane::testkit
