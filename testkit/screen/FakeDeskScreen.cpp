/*
 * Serves a socket link and moves its packets into a numbered log of decoded messages that tests
 * read, search and wait on. The pump thread calls TakeWaiting about once a millisecond, which
 * fills the log and follows the connection under one mutex; a change then wakes the waiting
 * methods. Sends go straight to the link from the caller's thread. Bus messages for the fake
 * window take a second path, from the dispatcher into a list of their own under the same mutex.
 */
#include "testkit/screen/FakeDeskScreen.h"

#include "common/names/WindowMessageNames.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"

#include <stdexcept>
#include <string>

namespace korvane::testkit {

namespace {

// How often the pump looks at the link's queue, as the screen's service timer does (10 ms
// there; shorter here so tests go quickly).
constexpr std::chrono::milliseconds kPumpPeriod{1};

}  // namespace

FakeDeskScreen::FakeDeskScreen(int basePort) : m_nBasePort(basePort) {
    // The server must be up before the pump starts to use the link. On failure the link is aborted
    // here because a constructor that throws gets no destructor call.
    if (!m_Link.StartServer(basePort)) {
        m_Link.Abort();
        throw std::runtime_error("fake DeskScreen: cannot serve base port " + std::to_string(basePort));
    }
    m_Pump = std::thread([this] { Pump(); });
}

FakeDeskScreen::~FakeDeskScreen() {
    // The dispatcher set by openMainWindow captures this object, so the bus is stopped while the
    // members it uses still exist.
    if (m_hMainWindow != 0) {
        platform::WindowDirectory::remove(m_hMainWindow);
        platform::MessageBus::instance().stop();
    }
    {
        // Set under the mutex so that the pump cannot miss the change between testing m_bStop and
        // starting to wait.
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Changed.notify_all();
    // The pump uses the link, so it has to end before the link is aborted.
    m_Pump.join();
    m_Link.Abort();
}

void FakeDeskScreen::Pump() {
    std::unique_lock lock(m_Mutex);
    while (!m_bStop) {
        // TakeWaiting locks the mutex itself, and a std::mutex must not be locked twice by one
        // thread. Callers can also read the log while packets are decoded.
        lock.unlock();
        const bool changed = TakeWaiting();
        lock.lock();
        if (changed) m_Changed.notify_all();
        m_RealClock.waitFor(m_Changed, lock, kPumpPeriod, [this] { return m_bStop; });
    }
}

void FakeDeskScreen::stopReading() {
    std::lock_guard lock(m_Mutex);
    m_bReadingStopped = true;
}

void FakeDeskScreen::resumeReading() {
    {
        std::lock_guard lock(m_Mutex);
        m_bReadingStopped = false;
    }
    m_Changed.notify_all();
}

bool FakeDeskScreen::TakeWaiting() {
    std::vector<ReceivedDeskMessage> taken;
    bool reading = false;
    {
        std::lock_guard lock(m_Mutex);
        // Read once for each round: a stopReading that comes later acts from the next round on,
        // while this one goes on taking what is queued.
        reading = !m_bReadingStopped;
    }
    while (reading && m_Link.GetPacketCount() > 0) {
        const std::unique_ptr<CDataPacket> packet = m_Link.TakePacket(true);
        if (!packet || packet->GetLength() <= 0) break;
        ReceivedDeskMessage message;
        message.timeMs = m_RealClock.uptimeMs();
        // Kept whether or not decoding succeeds, so a test can compare the exact bytes of a
        // refused message.
        message.bytes = ByteArray(packet->Bytes());
        WireResult<DeskRecord> decoded = DeskMessage::decode(packet->Bytes());
        if (decoded) {
            message.record = std::move(decoded).value();
        } else {
            message.refusal = std::string(wireFaultName(decoded.error().fault)) + ": " + decoded.error().text;
        }
        taken.push_back(std::move(message));
    }
    const bool connected = m_Link.IsOpen();
    // The messages and the connected flag change under one lock, so a waiter that sees the
    // disconnection also finds the messages taken in the same round.
    std::lock_guard lock(m_Mutex);
    const bool changed = !taken.empty() || connected != m_bConnected;
    m_bConnected = connected;
    for (ReceivedDeskMessage& message : taken) {
        message.index = m_nNextIndex++;
        m_Log.push_back(std::move(message));
        // Once indexes 0 to 99999 fill the log, message 100000 pushes out message 0. From then on
        // a message's index is no longer its position in m_Log.
        if (m_Log.size() > kLogLimit) m_Log.pop_front();
    }
    return changed;
}

bool FakeDeskScreen::connected() const {
    std::lock_guard lock(m_Mutex);
    return m_bConnected;
}

bool FakeDeskScreen::waitForConnection(Millis within) const {
    std::unique_lock lock(m_Mutex);
    return m_RealClock.waitFor(m_Changed, lock, within, [this] { return m_bConnected; });
}

bool FakeDeskScreen::waitForDisconnection(Millis within) const {
    std::unique_lock lock(m_Mutex);
    return m_RealClock.waitFor(m_Changed, lock, within, [this] { return !m_bConnected; });
}

bool FakeDeskScreen::send(const DeskRecord& record) { return sendBytes(DeskMessage::encode(record)); }

bool FakeDeskScreen::sendBytes(std::span<const std::uint8_t> payload) { return m_Link.Send(payload); }

std::vector<ReceivedDeskMessage> FakeDeskScreen::received() const {
    std::lock_guard lock(m_Mutex);
    return {m_Log.begin(), m_Log.end()};
}

std::size_t FakeDeskScreen::receivedCount() const {
    std::lock_guard lock(m_Mutex);
    // Counts the messages the log has dropped as well, so it can exceed the size of received().
    // Read before an action, it is the `from` that leaves out earlier messages.
    return m_nNextIndex;
}

// match runs with the mutex held, so it must not call the methods of this fake that lock it.
std::optional<ReceivedDeskMessage> FakeDeskScreen::waitFor(const Match& match, Millis within,
                                                           std::size_t from) const {
    std::unique_lock lock(m_Mutex);
    std::optional<ReceivedDeskMessage> found;
    std::size_t next = from;  // the messages below it have been looked at
    m_RealClock.waitFor(m_Changed, lock, within, [&] {
        if (m_Log.empty()) return false;
        const std::size_t first = m_Log.front().index;
        // Turns an index into a position: with first 1000 and next 1005 the search starts at
        // position 5, and with next 400, already dropped, at 0. A start past the end finds nothing
        // yet.
        for (std::size_t i = next > first ? next - first : 0; i < m_Log.size(); ++i) {
            if (match(m_Log[i])) {
                found = m_Log[i];
                return true;
            }
        }
        // What is in the log has failed the match, so the next wake looks only at newer messages.
        // max keeps a `from` that lies ahead: with from 10 and 4 messages so far, next stays 10.
        next = std::max(next, m_nNextIndex);
        return false;
    });
    return found;
}

std::optional<ReceivedDeskMessage> FakeDeskScreen::waitForType(int type, Millis within, std::size_t from) const {
    return waitFor([type](const ReceivedDeskMessage& m) { return m.type() == type; }, within, from);
}

std::optional<EventMessage> FakeDeskScreen::waitForEvent(std::int32_t code, Millis within, std::size_t from) const {
    const auto found = waitFor(
        [code](const ReceivedDeskMessage& m) {
            // The kind of record alone does not decide; its type field must hold
            // EventMessage::kType too.
            const EventMessage* event = m.as<EventMessage>();
            return event != nullptr && event->type == EventMessage::kType && event->code == code;
        },
        within, from);
    if (!found) return std::nullopt;
    return *found->as<EventMessage>();
}

bool FakeDeskScreen::waitForCount(std::size_t count, Millis within) const {
    std::unique_lock lock(m_Mutex);
    return m_RealClock.waitFor(m_Changed, lock, within, [&] { return m_nNextIndex >= count; });
}

void FakeDeskScreen::openMainWindow() {
    if (m_hMainWindow != 0) return;
    platform::MessageBus::instance().setDispatcher(
        [this](const platform::MessageBus::Message& message, platform::MessageBus::Reply reply) {
            {
                std::lock_guard lock(m_Mutex);
                // The dispatcher gets messages for other windows of the process as well. They are
                // answered with 0 when a reply is expected, but not recorded.
                if (message.window == m_hMainWindow)
                    m_WindowMessages.push_back({message.message, message.wParam, message.lParam});
            }
            m_Changed.notify_all();
            if (reply.expected()) reply.answer(0);
        });
    const platform::WindowHandle handle = platform::WindowDirectory::add(WindowClassName::DeskScreen, "DeskScreen");
    std::lock_guard lock(m_Mutex);
    m_hMainWindow = handle;
}

std::vector<FakeDeskScreen::WindowMessage> FakeDeskScreen::windowMessages(std::uint32_t message) const {
    std::lock_guard lock(m_Mutex);
    std::vector<WindowMessage> found;
    for (const WindowMessage& m : m_WindowMessages)
        if (m.message == message) found.push_back(m);
    return found;
}

std::optional<FakeDeskScreen::WindowMessage> FakeDeskScreen::waitForWindowMessage(
    std::uint32_t message, const std::function<bool(const WindowMessage&)>& match, Millis within) const {
    std::unique_lock lock(m_Mutex);
    std::optional<WindowMessage> found;
    // The list is never trimmed and is searched from its start each time, so a message that came
    // before the call also satisfies the wait.
    m_Changed.wait_for(lock, within, [&] {
        for (const WindowMessage& m : m_WindowMessages)
            if (m.message == message && match(m)) {
                found = m;
                return true;
            }
        return false;
    });
    return found;
}

}  // namespace korvane::testkit
