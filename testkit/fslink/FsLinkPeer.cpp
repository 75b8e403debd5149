/*
 * Moves bytes between the shared link and two buffers on two threads: Writer sends the blocks of
 * m_Queue, Reader appends what arrives to m_Incoming. Sending and reading calls of a test touch
 * only those buffers. m_Mutex guards the buffers and flags, and m_Changed serves every wait on
 * them, so it is signalled with notify_all. The threads read and write the link with the mutex
 * released, so a blocked write does not stop a test from queueing or reading.
 */
#include "testkit/fslink/FsLinkPeer.h"

#include <stdexcept>
#include <string>
#include <thread>

#include "common/names/IoNames.h"

namespace korvane::testkit {

namespace {

constexpr std::chrono::milliseconds kPoll{1};
// An answer that has begun ends within this.
constexpr std::chrono::seconds kRestOfAnswer{10};

}  // namespace

FsLinkPeer::FsLinkPeer() : m_Link(CSharedLinkAdaptor::kClientChannelSize, false, FileServerLinkName) {
    // Started in the body, when the mutex, the condition and the buffers the threads use are all
    // built.
    m_WriterThread = std::thread([this] { Writer(); });
    m_ReaderThread = std::thread([this] { Reader(); });
}

FsLinkPeer::~FsLinkPeer() {
    {
        // Setting the flag under the mutex keeps a thread that has just tested its condition from
        // missing the wake-up.
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Changed.notify_all();
    m_Link.Abort();  // ends a write that waits for the engine
    m_WriterThread.join();
    m_ReaderThread.join();
}

void FsLinkPeer::Reader() {
    std::vector<std::uint8_t> chunk(4096);
    for (;;) {
        {
            std::unique_lock lock(m_Mutex);
            // A hold set while a read is under way takes effect on the next round, so one more
            // chunk may still come in.
            m_Changed.wait(lock, [&] { return m_bStop || !m_bHold; });
            if (m_bStop) return;
        }
        const int waiting = m_Link.BytesAvailable();
        if (waiting <= 0) {
            std::this_thread::sleep_for(kPoll);
            continue;
        }
        std::uint32_t got = 0;
        try {
            // Asks for no more than is waiting or fits the chunk: 5000 waiting bytes are read as
            // 4096 and then 904.
            m_Link.Read(chunk.data(), static_cast<std::uint32_t>(std::min<int>(waiting, static_cast<int>(chunk.size()))), got);
        } catch (const std::exception&) {
            continue;  // the link went; the loop sees the stop or the next attach
        }
        std::lock_guard lock(m_Mutex);
        m_Incoming.insert(m_Incoming.end(), chunk.begin(), chunk.begin() + got);
        m_Changed.notify_all();
    }
}

void FsLinkPeer::Writer() {
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Changed.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
        if (m_bStop) return;
        std::vector<std::uint8_t> block = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Set under the same lock as the pop; otherwise waitUntilSent could find the queue empty
        // while this block is still being written.
        m_bWriting = true;
        lock.unlock();
        try {
            m_Link.Write(block.data(), static_cast<int>(block.size()));
        } catch (const std::exception&) {
            // The link went: what was queued is lost with it, as it would be for the real peer.
        }
        lock.lock();
        m_bWriting = false;
        m_Changed.notify_all();
    }
}

bool FsLinkPeer::waitUntilSent(Millis within) {
    std::unique_lock lock(m_Mutex);
    return m_Changed.wait_for(lock, within, [this] { return m_Queue.empty() && !m_bWriting; });
}

bool FsLinkPeer::attach(Millis within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!m_Link.IsAttached()) {
        m_Link.Open(0);
        if (m_Link.IsAttached()) break;
        // Checked after the attempt, so even a time of zero tries the link once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

bool FsLinkPeer::attached() const { return m_Link.IsAttached(); }

void FsLinkPeer::detach() { m_Link.Close(); }

void FsLinkPeer::holdReading(bool hold) {
    std::lock_guard lock(m_Mutex);
    m_bHold = hold;
    m_Changed.notify_all();
}

void FsLinkPeer::sendRequest(std::uint8_t number, std::initializer_list<TagArg> args) {
    // An unknown number throws in the caller's thread and nothing is queued; sendBytes is the way
    // to send one on purpose.
    const FsLinkMessage* request = FsLinkMessages::request(number);
    if (request == nullptr) throw std::invalid_argument("FS_LINK: no request " + std::to_string(number));
    sendBytes(FsLinkMessages::pack(*request, args).span());
}

void FsLinkPeer::sendBytes(std::span<const std::uint8_t> bytes) {
    {
        std::lock_guard lock(m_Mutex);
        m_Queue.emplace_back(bytes.begin(), bytes.end());
    }
    m_Changed.notify_all();
}

bool FsLinkPeer::WaitForBytes(std::unique_lock<std::mutex>& lock, std::size_t count,
                              std::chrono::steady_clock::time_point deadline) {
    return m_Changed.wait_until(lock, deadline, [&] { return m_Incoming.size() >= count; });
}

std::optional<TagMessage> FsLinkPeer::readAnswer(Millis within) {
    std::unique_lock lock(m_Mutex);
    // The caller's time covers only the first byte. Once an answer has begun, the rest gets
    // kRestOfAnswer, however short that time was.
    if (!WaitForBytes(lock, 1, std::chrono::steady_clock::now() + within)) return std::nullopt;
    const FsLinkMessage* answer = FsLinkMessages::answer(m_Incoming[0]);
    if (answer == nullptr) {
        const int number = m_Incoming[0];
        // Only the unknown number is dropped, so the next call starts at the byte after it.
        m_Incoming.erase(m_Incoming.begin());
        throw std::runtime_error("FS_LINK: no answer " + std::to_string(number));
    }
    const auto deadline = std::chrono::steady_clock::now() + kRestOfAnswer;
    std::size_t size = 0;
    for (;;) {
        // Measured again from the first byte each time more has arrived. While the answer is
        // incomplete, measure.bytes is used as the total to wait for, not as the part still
        // lacking.
        const TagMeasure measure = FsLinkMessages::measure(*answer, m_Incoming);
        if (measure.state == TagMeasure::State::Refused) throw std::runtime_error(measure.error.text);
        if (measure.state == TagMeasure::State::Complete) {
            size = measure.bytes;
            break;
        }
        if (!WaitForBytes(lock, measure.bytes, deadline)) throw std::runtime_error("FS_LINK: an answer did not end");
    }
    WireResult<TagMessage> message = FsLinkMessages::unpack(*answer, std::span(m_Incoming).first(size));
    // The span above points into m_Incoming, so unpacking has to come before this. Erasing before
    // the error check keeps an answer that fails to unpack from being read again.
    m_Incoming.erase(m_Incoming.begin(), m_Incoming.begin() + static_cast<std::ptrdiff_t>(size));
    if (!message) throw std::runtime_error(message.error().text);
    return std::move(message).value();
}

bool FsLinkPeer::nothingWithin(Millis within) {
    std::unique_lock lock(m_Mutex);
    // Bytes already waiting count too, so an unread earlier answer makes this false at once.
    // Nothing is consumed.
    return !WaitForBytes(lock, 1, std::chrono::steady_clock::now() + within);
}

}  // namespace korvane::testkit
