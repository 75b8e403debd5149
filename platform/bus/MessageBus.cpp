#include "platform/bus/MessageBus.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/system/Clock.h"
#include "platform/system/EventLog.h"
#include "platform/system/NoCase.h"
#include "platform/process/RunTable.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"

namespace korvane::platform {

namespace {

// A datagram: a fixed header in little-endian order, then the data bytes.
//   0 u32 magic "KBUS"   4 u8 version   5 u8 kind   6 u16 zero
//   8 u32 window   12 u32 message   16 u64 wParam   24 i64 lParam   32 u32 data length
// A send carries one descriptor (SCM_RIGHTS): the receiver's end of the answer channel,
// a SOCK_SEQPACKET pair on which the answer is one record of 8 bytes (i64 little-endian).
constexpr std::uint32_t kMagic = 0x5355424B;
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kKindPost = 0;
constexpr std::uint8_t kKindSend = 1;
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kMaxNameLength = 255;
constexpr std::uint32_t kFirstMessage = 0xC000;
constexpr std::uint32_t kLastMessage = 0xFFFF;
// The kernel's queue of a datagram socket is short; the receive thread empties it as fast as
// the dispatcher takes messages. Waits on a descriptor are cut into slices so that the
// deadline is read from the suite's clock, which tests may drive.
constexpr std::chrono::milliseconds kWaitSlice{10};
constexpr int kMaxDescriptors = 4;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

template <typename T>
void putLE(std::uint8_t* out, T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<std::uint8_t>(bits & 0xFF);
        bits = static_cast<decltype(bits)>(bits >> 8);
    }
}

template <typename T>
T getLE(const std::uint8_t* in) {
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) bits = static_cast<decltype(bits)>((bits << 8) | in[i]);
    return static_cast<T>(bits);
}

std::vector<std::uint8_t> encode(std::uint8_t kind, WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                 std::int64_t lParam, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> datagram(kHeaderSize + data.size());
    putLE<std::uint32_t>(&datagram[0], kMagic);
    datagram[4] = kVersion;
    datagram[5] = kind;
    putLE<std::uint32_t>(&datagram[8], window);
    putLE<std::uint32_t>(&datagram[12], message);
    putLE<std::uint64_t>(&datagram[16], wParam);
    putLE<std::int64_t>(&datagram[24], lParam);
    putLE<std::uint32_t>(&datagram[32], static_cast<std::uint32_t>(data.size()));
    std::copy(data.begin(), data.end(), datagram.begin() + kHeaderSize);
    return datagram;
}

std::filesystem::path busDirectory() { return SuiteRoot::runDirectory() / "bus"; }

// The bus folder holds every endpoint of the suite: it must be this user's alone, or
// another user could stand in for a receiver.
UniqueFd openBusDirectory(bool create) {
    const std::filesystem::path path = busDirectory();
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir " + path.string());
    UniqueFd dir(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        if (!create && errno == ENOENT) return dir;
        throwErrno("open " + path.string());
    }
    struct stat info {};
    if (::fstat(dir.get(), &info) != 0) throwErrno("stat " + path.string());
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        throw std::system_error(EPERM, std::generic_category(), path.string() + " is not private to this user");
    }
    return dir;
}

// An endpoint's address goes through the open folder, so the length of the suite root's
// path never exceeds what a socket address can hold.
sockaddr_un endpointAddress(int directoryFd, pid_t pid, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/proc/self/fd/" + std::to_string(directoryFd) + "/" + std::to_string(pid);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return address;
}

// Milliseconds left until deadlineMs on the suite's clock, cut to one slice.
int sliceUntil(std::uint64_t deadlineMs) {
    const std::uint64_t now = uptimeMs();
    if (now >= deadlineMs) return 0;
    return static_cast<int>(std::min<std::uint64_t>(deadlineMs - now, kWaitSlice.count()));
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    const int rc = ::poll(&pfd, 1, timeoutMs);
    if (rc < 0 && errno != EINTR) throwErrno("poll");
    return rc > 0;
}

// The deadline of a datagram that must not wait. It never reads the suite's clock: the bus's
// writer thread lives as long as the process, longer than a clock a test installs.
constexpr std::uint64_t kNoWait = 0;

// Sends one datagram on a connected link, waiting while the receiver's queue is full until the
// suite's clock reaches deadlineMs.
MessageBus::PostResult sendDatagram(int fd, const std::vector<std::uint8_t>& datagram, int passedFd,
                                    std::uint64_t deadlineMs) {
    iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (passedFd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(cmsg), &passedFd, sizeof(int));
    }
    for (;;) {
        if (::sendmsg(fd, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) return MessageBus::PostResult::Posted;
        switch (errno) {
        case EINTR: continue;
        case EAGAIN: {
            if (deadlineMs == kNoWait) return MessageBus::PostResult::QueueFull;
            const int slice = sliceUntil(deadlineMs);
            if (slice == 0) return MessageBus::PostResult::QueueFull;
            // A connected datagram socket polls writable when the receiver's queue has room.
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, slice) < 0 && errno != EINTR) throwErrno("poll");
            continue;
        }
        case ECONNREFUSED:
        case ECONNRESET:
        case ENOTCONN:
        case EPIPE: return MessageBus::PostResult::NoWindow;
        default: throwErrno("sendmsg");
        }
    }
}

// The program name of a process, for the log; empty when it has ended.
std::string processName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Posts that find the receiver's queue full wait here, in order, for the bus's writer thread,
// which hands them over as soon as the receiver has room: the poster never waits, and a burst
// longer than the kernel's short queue (a broadcast to a program with many windows, a receive
// thread not yet woken) loses nothing. While kMaxWaitingPosts wait for a receiver it takes
// none, and each post beyond them is dropped and counted; the first drop of such a spell is
// logged, so that a stopped program leaves one line rather than one for every heartbeat. The
// spell ends once the receiver has taken what waited.
class Outbox {
public:
    using Receiver = std::pair<pid_t, ino_t>;

    static Outbox& instance() {
        static Outbox* const outbox = new Outbox;  // posts may come during the exit
        return *outbox;
    }

    MessageBus::PostResult post(int fd, const Receiver& receiver, std::vector<std::uint8_t> datagram) {
        // A post made while this process has settings changes on their way to the file waits
        // here until they are there, so that the receiver reads what it is told of.
        const bool settingsFirst = RegistryStore::anyUncommitted();
        if (!settingsFirst && !m_anyWaiting.load(std::memory_order_acquire)) {
            const MessageBus::PostResult direct = sendDatagram(fd, datagram, -1, kNoWait);
            if (direct != MessageBus::PostResult::QueueFull) return direct;
        }
        std::unique_lock lock(m_mutex);
        auto it = m_waiting.find(receiver);
        if (it == m_waiting.end()) {
            // Nothing waits for this receiver (the writer may have handed the last over just now).
            if (!settingsFirst) {
                const MessageBus::PostResult direct = sendDatagram(fd, datagram, -1, kNoWait);
                if (direct != MessageBus::PostResult::QueueFull) return direct;
            }
            UniqueFd link(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
            if (!link) throwErrno("dup a message bus link");
            it = m_waiting.emplace(receiver, Waiting{std::move(link), {}, false}).first;
            m_anyWaiting.store(true, std::memory_order_release);
            startWriter();
        }
        Waiting& waiting = it->second;
        if (waiting.datagrams.size() >= MessageBus::kMaxWaitingPosts) {
            const std::uint64_t total = m_dropped.fetch_add(1, std::memory_order_relaxed) + 1;
            const bool first = !std::exchange(waiting.spellLogged, true);
            lock.unlock();
            if (first) logSpell(receiver.first, total);
            return MessageBus::PostResult::QueueFull;
        }
        waiting.datagrams.push_back({std::move(datagram), settingsFirst ? m_settingsFlushesStarted + 1 : 0});
        if (waiting.datagrams.size() == 1) wakeWriter();
        return MessageBus::PostResult::Posted;
    }

    // Waits until nothing posted waits for the receiver, at most until deadlineMs on the
    // suite's clock; false when something still waits.
    bool waitHandedOver(const Receiver& receiver, std::uint64_t deadlineMs) {
        if (!m_anyWaiting.load(std::memory_order_acquire)) return true;
        std::unique_lock lock(m_mutex);
        return Clock::instance().waitUntil(m_handedOver, lock, deadlineMs,
                                           [&] { return m_waiting.count(receiver) == 0; });
    }

    std::uint64_t dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    struct Datagram {
        std::vector<std::uint8_t> bytes;
        // Sent only once a flush of the settings numbered this or later has ended; 0: at once.
        std::uint64_t afterSettingsFlush = 0;
    };
    struct Waiting {
        UniqueFd link;  // a copy of the connected socket of the link that found the queue full
        std::deque<Datagram> datagrams;
        bool spellLogged = false;
    };

    // Under the lock.
    bool waitsForSettings(const Waiting& waiting) const {
        return !waiting.datagrams.empty() && waiting.datagrams.front().afterSettingsFlush > m_settingsFlushed;
    }

    // Brings the process's settings changes made so far into the file, for the posts that
    // wait for them. Without the lock: the poster never waits for this thread.
    void flushSettings() {
        std::uint64_t number;
        {
            const std::lock_guard guard(m_mutex);
            number = ++m_settingsFlushesStarted;
        }
        // A change that cannot reach the file within the bound was logged by its writer; the
        // posts go then, rather than never.
        RegistryStore::flushAll(RegistryStore::kFlushBound);
        const std::lock_guard guard(m_mutex);
        m_settingsFlushed = number;
    }

    Outbox() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        if (!m_wake) throwErrno("eventfd");
    }

    static void logSpell(pid_t owner, std::uint64_t total) {
        const std::string name = processName(owner);
        EventLog(program_invocation_short_name)
            .warning("Window messages to " + (name.empty() ? std::string("process") : name + ", process") + " " +
                     std::to_string(owner) + ", are dropped while its message queue stays full: it takes none (" +
                     std::to_string(total) + " dropped by this program so far).");
    }

    void wakeWriter() {
        const std::uint64_t one = 1;
        while (::write(m_wake.get(), &one, sizeof one) < 0 && errno == EINTR) {
        }
    }

    // Under the lock.
    void startWriter() {
        if (m_writerStarted) {
            wakeWriter();
            return;
        }
        // It lives as long as the process: its outbox is never destroyed.
        std::thread(&Outbox::runWriter, this).detach();
        m_writerStarted = true;
    }

    void runWriter() {
        ::pthread_setname_np(::pthread_self(), "MessageBusOut");
        std::vector<pollfd> fds;
        std::vector<Receiver> receivers;
        for (;;) {
            fds.assign(1, pollfd{m_wake.get(), POLLIN, 0});
            receivers.clear();
            bool settingsFirst = false;
            {
                // Only this thread removes entries, so their descriptors stay open while it polls.
                const std::lock_guard guard(m_mutex);
                for (const auto& [receiver, waiting] : m_waiting) {
                    if (waitsForSettings(waiting)) {
                        settingsFirst = true;
                        continue;
                    }
                    fds.push_back(pollfd{waiting.link.get(), POLLOUT, 0});
                    receivers.push_back(receiver);
                }
            }
            if (settingsFirst) {
                flushSettings();
                continue;
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                std::fprintf(stderr, "message bus: poll the waiting posts: %s\n", std::strerror(errno));
                return;
            }
            if (fds[0].revents != 0) {
                std::uint64_t count;
                while (::read(m_wake.get(), &count, sizeof count) < 0 && errno == EINTR) {
                }
            }
            const std::lock_guard guard(m_mutex);
            for (std::size_t i = 0; i < receivers.size(); ++i) {
                if (fds[i + 1].revents == 0) continue;
                const auto it = m_waiting.find(receivers[i]);
                if (it == m_waiting.end()) continue;
                if (handOver(it->second)) m_waiting.erase(it);
            }
            m_anyWaiting.store(!m_waiting.empty(), std::memory_order_release);
            m_handedOver.notify_all();
        }
    }

    // Under the lock. Sends what waits while the receiver has room and the settings it may read
    // are in the file; true when nothing is left (all of it was taken, or the receiver has gone
    // and what waited for it with it).
    bool handOver(Waiting& waiting) {
        while (!waiting.datagrams.empty()) {
            if (waitsForSettings(waiting)) return false;
            try {
                switch (sendDatagram(waiting.link.get(), waiting.datagrams.front().bytes, -1, kNoWait)) {
                case MessageBus::PostResult::Posted: waiting.datagrams.pop_front(); break;
                case MessageBus::PostResult::QueueFull: return false;
                case MessageBus::PostResult::NoWindow: return true;
                }
            } catch (const std::system_error& error) {
                std::fprintf(stderr, "message bus: hand over a waiting post: %s\n", error.what());
                return true;
            }
        }
        return true;
    }

    std::mutex m_mutex;
    std::condition_variable m_handedOver;
    std::map<Receiver, Waiting> m_waiting;
    std::atomic<bool> m_anyWaiting{false};
    std::atomic<std::uint64_t> m_dropped{0};
    UniqueFd m_wake;
    bool m_writerStarted = false;
    std::uint64_t m_settingsFlushesStarted = 0;  // under the lock
    std::uint64_t m_settingsFlushed = 0;         // under the lock: the number of the last one ended
};

}  // namespace

// --- Reply --------------------------------------------------------------------------------

// The receiver's end of one send's socket pair. Copies of the Reply go to other threads (the
// GUI thread answers while the bus's thread lets its own copy go), so the descriptor is used and
// closed only under the channel's lock: the first answer is sent and closes it at once, and the
// last copy closes it unanswered.
struct MessageBus::Reply::Channel {
    explicit Channel(int descriptor) : fd(descriptor) {}
    ~Channel() {
        std::lock_guard lock(mutex);
        if (fd >= 0) ::close(fd);
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    std::mutex mutex;
    int fd;  // -1 once answered
};

MessageBus::Reply::Reply(int fd) : m_channel(std::make_shared<Channel>(fd)) {}

void MessageBus::Reply::answer(std::int64_t result) {
    if (!m_channel) return;
    std::lock_guard lock(m_channel->mutex);
    if (m_channel->fd < 0) return;
    std::uint8_t bytes[8];
    putLE<std::int64_t>(bytes, result);
    // A sender that has given up has closed its end; nothing is owed to it then.
    ssize_t rc;
    do {
        rc = ::send(m_channel->fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    ::close(m_channel->fd);
    m_channel->fd = -1;
}

// --- Link ---------------------------------------------------------------------------------

std::optional<MessageBus::Link> MessageBus::Link::open(pid_t owner) {
    const UniqueFd dir = openBusDirectory(false);
    if (dir.get() < 0) return std::nullopt;
    return open(dir.get(), owner);
}

std::optional<MessageBus::Link> MessageBus::Link::open(int directoryFd, pid_t owner) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) throwErrno("socket");
    socklen_t length = 0;
    const sockaddr_un address = endpointAddress(directoryFd, owner, length);
    while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        if (errno == EINTR) continue;
        if (errno == ENOENT || errno == ECONNREFUSED) return std::nullopt;
        throwErrno("connect to the endpoint of process " + std::to_string(owner));
    }
    // The socket file names the receiver only for the log's spells; one made anew since the
    // connection merely starts a spell of its own.
    struct stat endpoint {};
    if (::fstatat(directoryFd, std::to_string(owner).c_str(), &endpoint, 0) != 0) endpoint.st_ino = 0;
    return Link(fd.release(), Receiver{owner, endpoint.st_ino});
}

MessageBus::Link::Link(Link&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_receiver(other.m_receiver) {}

MessageBus::Link& MessageBus::Link::operator=(Link&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_receiver = other.m_receiver;
    }
    return *this;
}

MessageBus::Link::~Link() {
    if (m_fd >= 0) ::close(m_fd);
}

MessageBus::PostResult MessageBus::Link::post(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                              std::int64_t lParam) {
    return Outbox::instance().post(m_fd, {m_receiver.owner, m_receiver.endpoint},
                                   encode(kKindPost, window, message, wParam, lParam, {}));
}

MessageBus::SendResult MessageBus::Link::send(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                              std::int64_t lParam, std::chrono::milliseconds timeout,
                                              std::span<const std::uint8_t> data) {
    if (data.size() > kMaxData) {
        throw std::invalid_argument("a message carries at most " + std::to_string(kMaxData) + " bytes");
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) throwErrno("socketpair");
    const UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    // One deadline for the posts before it, room in the receiver's queue and the answer. The
    // posts that wait for the receiver go first, so that it gets this thread's messages in order.
    const std::uint64_t deadline =
        uptimeMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(0, timeout.count()));
    // The settings this process changed reach the file before the receiver reads of them.
    if (RegistryStore::anyUncommitted() &&
        !RegistryStore::flushAll(std::chrono::milliseconds(deadline - std::min(deadline, uptimeMs()))))
        return {SendStatus::TimedOut, 0};
    if (!Outbox::instance().waitHandedOver({m_receiver.owner, m_receiver.endpoint}, deadline))
        return {SendStatus::QueueFull, 0};
    const PostResult posted =
        sendDatagram(m_fd, encode(kKindSend, window, message, wParam, lParam, data), theirs.get(), deadline);
    // The datagram holds its own reference to the receiver's end: from here on the channel
    // closes when the receiver has dropped it.
    theirs.reset();
    if (posted == PostResult::NoWindow) return {SendStatus::NoWindow, 0};
    if (posted == PostResult::QueueFull) return {SendStatus::QueueFull, 0};

    for (;;) {
        if (waitReadable(ours.get(), sliceUntil(deadline))) {
            std::uint8_t bytes[8];
            const ssize_t n = ::recv(ours.get(), bytes, sizeof bytes, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n == static_cast<ssize_t>(sizeof bytes)) return {SendStatus::Answered, getLE<std::int64_t>(bytes)};
            return {SendStatus::NoAnswer, 0};
        }
        if (uptimeMs() >= deadline) return {SendStatus::TimedOut, 0};
    }
}

// --- sending ------------------------------------------------------------------------------

std::uint32_t MessageBus::registerMessage(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength) {
        throw std::invalid_argument("a message name has 1 to 255 characters");
    }
    static std::mutex mutex;
    static std::map<std::string, std::uint32_t> known;  // by run directory and name

    const std::filesystem::path runDirectory = SuiteRoot::runDirectory();
    const std::string folded = lowerAscii(name);
    const std::string key = runDirectory.string() + '\n' + folded;
    std::lock_guard guard(mutex);
    if (const auto it = known.find(key); it != known.end()) return it->second;

    // Records: "M", number, name as first registered.
    std::uint32_t number = 0;
    const auto lookUp = [&](const std::vector<RunTable::Record>& records) {
        std::uint32_t highest = kFirstMessage - 1;
        for (const RunTable::Record& record : records) {
            if (record.size() != 3 || record[0] != "M") continue;
            std::uint32_t value = 0;
            const auto [end, ec] = std::from_chars(record[1].data(), record[1].data() + record[1].size(), value);
            if (ec != std::errc() || end != record[1].data() + record[1].size()) continue;
            // A number outside the registered range is a damaged record, never a message's.
            if (value < kFirstMessage || value > kLastMessage) continue;
            if (lowerAscii(record[2]) == folded) number = value;
            highest = std::max(highest, value);
        }
        return highest;
    };
    RunTable table(runDirectory / "messages");
    lookUp(table.read());
    if (number == 0) {
        try {
            table.update([&](std::vector<RunTable::Record>& records) {
                const std::uint32_t highest = lookUp(records);
                if (number != 0) return false;
                if (highest >= kLastMessage) throw std::length_error("every registered message number is taken");
                number = highest + 1;
                records.push_back({"M", std::to_string(number), std::string(name)});
                return true;
            });
        } catch (const std::system_error& error) {
            // A full disk or an unwritable run folder: no number can be shared yet. The caller
            // gets 0 (no message) and a later call tries again.
            std::fprintf(stderr, "message bus: register the message \"%.*s\": %s\n", static_cast<int>(name.size()),
                         name.data(), error.what());
            return 0;
        }
    }
    known.emplace(key, number);
    return number;
}

MessageBus::PostResult MessageBus::post(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                        std::int64_t lParam) {
    if (window == kBroadcastWindow) {
        broadcast(message, wParam, lParam);
        return PostResult::Posted;
    }
    const auto target = WindowDirectory::entry(window);
    if (!target) return PostResult::NoWindow;
    auto link = Link::open(target->ownerPid);
    if (!link) return PostResult::NoWindow;
    return link->post(window, message, wParam, lParam);
}

std::size_t MessageBus::broadcast(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    // The links of the last broadcast are kept for the next, for the run directory they were
    // made in: the heartbeat alone broadcasts four times a second, and making a link (a socket
    // and its connection through the bus folder) costs more than the post. A kept link whose
    // owner has since ended or made its endpoint anew is refused, and one fresh link is tried.
    // The links are taken out for the broadcast, so that two threads never post on one link
    // at once.
    static std::mutex keptLock;
    static std::filesystem::path keptFolder;
    static std::map<pid_t, Link> keptLinks;
    const std::vector<WindowEntry> windows = WindowDirectory::list();
    const std::filesystem::path folder = busDirectory();
    std::map<pid_t, Link> kept;
    {
        const std::lock_guard guard(keptLock);
        if (folder == keptFolder) kept = std::move(keptLinks);
        keptLinks.clear();
    }
    UniqueFd dir;
    bool dirOpened = false;
    const auto connect = [&](pid_t owner) -> std::optional<Link> {
        if (!dirOpened) {
            dir = openBusDirectory(false);
            dirOpened = true;
        }
        if (dir.get() < 0) return std::nullopt;
        return Link::open(dir.get(), owner);
    };
    struct Reach {
        std::optional<Link> link;
        bool fresh = false;
    };
    std::map<pid_t, Reach> owners;
    std::size_t reached = 0;
    for (const WindowEntry& window : windows) {
        auto [it, first] = owners.try_emplace(window.ownerPid);
        Reach& reach = it->second;
        if (first) {
            if (auto node = kept.extract(window.ownerPid)) {
                reach.link = std::move(node.mapped());
            } else {
                reach.link = connect(window.ownerPid);
                reach.fresh = true;
            }
        }
        if (!reach.link) continue;
        PostResult result = reach.link->post(window.handle, message, wParam, lParam);
        if (result == PostResult::NoWindow && !reach.fresh) {
            reach.link = connect(window.ownerPid);
            reach.fresh = true;
            if (reach.link) result = reach.link->post(window.handle, message, wParam, lParam);
        }
        if (result == PostResult::Posted) {
            ++reached;
        } else if (result == PostResult::NoWindow) {
            // An owner that no longer listens is not tried again for its other windows.
            reach.link.reset();
        }
        // An owner whose queue is full keeps its link: the message waits for it (or is
        // dropped) as any post's does, and the owner's other windows get theirs the same way.
    }
    // Owners without a window now are let go with their links.
    const std::lock_guard guard(keptLock);
    keptFolder = folder;
    keptLinks.clear();
    for (auto& [owner, reach] : owners) {
        if (reach.link) keptLinks.emplace(owner, std::move(*reach.link));
    }
    return reached;
}

MessageBus::SendResult MessageBus::send(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                                        std::int64_t lParam, std::chrono::milliseconds timeout,
                                        std::span<const std::uint8_t> data) {
    if (window == kBroadcastWindow) throw std::invalid_argument("a message cannot be sent to every window at once");
    const auto target = WindowDirectory::entry(window);
    if (!target) return {SendStatus::NoWindow, 0};
    auto link = Link::open(target->ownerPid);
    if (!link) return {SendStatus::NoWindow, 0};
    return link->send(window, message, wParam, lParam, timeout, data);
}

std::uint64_t MessageBus::droppedPosts() { return Outbox::instance().dropped(); }

// --- receiving ----------------------------------------------------------------------------

MessageBus& MessageBus::instance() {
    static MessageBus bus;
    return bus;
}

MessageBus::~MessageBus() {
    // Runs at the process's exit, possibly on the bus's own thread (a handler that ends the
    // program): that thread cannot wait for itself, so it only gives up its endpoint. Nothing
    // thrown here may end the exit.
    try {
        endListening(true);
    } catch (...) {
    }
}

void MessageBus::setDispatcher(Dispatcher dispatcher) {
    const bool wanted = static_cast<bool>(dispatcher);
    {
        std::lock_guard guard(m_dispatcherMutex);
        m_dispatcher = wanted ? std::make_shared<const Dispatcher>(std::move(dispatcher)) : nullptr;
    }
    if (wanted) start();
}

MessageBus::Dispatcher MessageBus::dispatcher() const {
    std::lock_guard guard(m_dispatcherMutex);
    return m_dispatcher != nullptr ? *m_dispatcher : Dispatcher{};
}

bool MessageBus::listening() const {
    std::lock_guard guard(m_stateMutex);
    return m_thread.joinable();
}

void MessageBus::start() {
    std::lock_guard guard(m_stateMutex);
    if (m_thread.joinable()) return;

    UniqueFd dir = openBusDirectory(true);
    const pid_t pid = ::getpid();
    // Endpoints left behind by processes that ended without stopping theirs.
    const int listingFd = ::dup(dir.get());
    DIR* listing = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
    if (listing == nullptr && listingFd >= 0) ::close(listingFd);
    if (listing != nullptr) {
        while (const dirent* item = ::readdir(listing)) {
            pid_t owner = 0;
            const std::string_view name = item->d_name;
            const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), owner);
            if (ec != std::errc() || end != name.data() + name.size()) continue;
            if (owner == pid || (::kill(owner, 0) != 0 && errno == ESRCH)) ::unlinkat(dir.get(), item->d_name, 0);
        }
        ::closedir(listing);
    }

    UniqueFd socketFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socketFd.get() < 0) throwErrno("socket");
    const int on = 1;
    if (::setsockopt(socketFd.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) throwErrno("SO_PASSCRED");
    socklen_t length = 0;
    const sockaddr_un address = endpointAddress(dir.get(), pid, length);
    if (::bind(socketFd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        throwErrno("bind the message bus endpoint");
    }
    const std::string name = std::to_string(pid);
    if (::fchmodat(dir.get(), name.c_str(), 0600, 0) != 0) throwErrno("chmod the message bus endpoint");
    UniqueFd stopFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (stopFd.get() < 0) throwErrno("eventfd");

    m_thread = std::thread(&MessageBus::receiveLoop, this, socketFd.get(), stopFd.get());
    m_socket = socketFd.release();
    m_stopEvent = stopFd.release();
    m_directory = dir.release();
    m_pid = pid;
}

void MessageBus::stop() { endListening(false); }

void MessageBus::endListening(bool atExit) {
    std::lock_guard guard(m_stateMutex);
    if (!m_thread.joinable()) return;
    const bool onOwnThread = m_thread.get_id() == std::this_thread::get_id();
    if (onOwnThread && !atExit) {
        throw std::logic_error("the message bus cannot be stopped from its own dispatcher");
    }
    const std::uint64_t one = 1;
    while (::write(m_stopEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (!onOwnThread) {
        m_thread.join();
    } else {
        // The bus's own thread, ending the process from a handler: it owns itself from here
        // and never returns to the receive loop.
        m_thread.detach();
    }
    // Closing the socket releases what is still queued, answer channels included, so
    // waiting senders learn at once that no answer will come.
    ::close(m_socket);
    ::unlinkat(m_directory, std::to_string(m_pid).c_str(), 0);
    ::close(m_directory);
    ::close(m_stopEvent);
    m_socket = m_stopEvent = m_directory = -1;
}

void MessageBus::receiveLoop(int socketFd, int stopFd) {
    ::pthread_setname_np(::pthread_self(), "MessageBus");
    std::vector<std::uint8_t> buffer(kHeaderSize + kMaxData);
    for (;;) {
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        // Take a batch before looking for the stop request again.
        for (int i = 0; i < 64 && receiveOne(socketFd, buffer); ++i) {
        }
    }
}

bool MessageBus::receiveOne(int socketFd, std::vector<std::uint8_t>& buffer) {
    iovec iov{buffer.data(), buffer.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * kMaxDescriptors)];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(socketFd, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) return errno == EINTR;
    const auto size = static_cast<std::size_t>(n);

    std::optional<ucred> credentials;
    std::vector<UniqueFd> descriptors;
    for (cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level != SOL_SOCKET) continue;
        if (cmsg->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(cmsg) + i * sizeof(int), sizeof fd);
                descriptors.emplace_back(fd);
            }
        } else if (cmsg->cmsg_type == SCM_CREDENTIALS && cmsg->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred value;
            std::memcpy(&value, CMSG_DATA(cmsg), sizeof value);
            credentials = value;
        }
    }
    // Whatever is dropped here closes its descriptors on the way out.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) return true;
    if (!credentials || credentials->uid != ::geteuid()) return true;
    if (size < kHeaderSize || getLE<std::uint32_t>(&buffer[0]) != kMagic || buffer[4] != kVersion) return true;
    const std::uint8_t kind = buffer[5];
    const std::uint32_t dataLength = getLE<std::uint32_t>(&buffer[32]);
    if (dataLength != size - kHeaderSize) return true;
    if (!(kind == kKindPost && descriptors.empty()) && !(kind == kKindSend && descriptors.size() == 1)) return true;

    Message message;
    message.window = getLE<std::uint32_t>(&buffer[8]);
    message.message = getLE<std::uint32_t>(&buffer[12]);
    message.wParam = getLE<std::uint64_t>(&buffer[16]);
    message.lParam = getLE<std::int64_t>(&buffer[24]);
    message.data.assign(buffer.begin() + kHeaderSize, buffer.begin() + static_cast<std::ptrdiff_t>(size));
    message.senderPid = credentials->pid;
    Reply reply = kind == kKindSend ? Reply(descriptors.front().release()) : Reply();

    std::shared_ptr<const Dispatcher> dispatcher;
    {
        std::lock_guard guard(m_dispatcherMutex);
        dispatcher = m_dispatcher;
    }
    if (dispatcher) (*dispatcher)(message, std::move(reply));
    return true;
}

}  // namespace korvane::platform
