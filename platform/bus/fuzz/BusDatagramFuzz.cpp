// The message bus's receive step on any datagram another process of the user may send to this
// process's endpoint. The first input byte chooses whether the datagram carries descriptors
// (bit 0: one, the sending end of an answer channel; bit 1: a second one); the rest is the
// datagram. A post of the bus's own making follows it as a marker, so the run knows when the
// receive thread has taken both. The dispatcher gets the datagram exactly when it is a whole
// message of this bus's format: magic and version, a post without descriptors or a send with
// exactly one, the data length the datagram's own, no more than 8192 bytes of data. It then
// gets the header's fields and the data unchanged, from this process; a send's answer reaches
// the channel it carried, as 8 bytes. Whatever else comes is dropped, its descriptors closed.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bus/MessageBus.h"
#include "platform/system/SuiteRoot.h"
#include "platform/system/UniqueFd.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using platform::MessageBus;

constexpr std::uint32_t kMarkerMessage = 0xFFFFFFFF;
constexpr platform::WindowHandle kMarkerWindow = 0xFFFFFFFE;
constexpr std::size_t kHeaderSize = 36;
constexpr std::int64_t kAnswer = 0x0123456789ABCDEF;

std::uint64_t LittleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<MessageBus::Message> messages;
    std::vector<bool> answerable;
    std::uint64_t markers = 0;
};

Received& Inbox() {
    static Received inbox;
    return inbox;
}

// The endpoint of this process, as a socket that any sender of the user could open.
int Endpoint() {
    static const int fd = [] {
        fuzz::FuzzSuite();
        MessageBus::instance().setDispatcher([](const MessageBus::Message& message, MessageBus::Reply reply) {
            Received& inbox = Inbox();
            std::lock_guard guard(inbox.mutex);
            if (message.window == kMarkerWindow && message.message == kMarkerMessage) {
                inbox.markers = message.wParam;
            } else {
                inbox.messages.push_back(message);
                inbox.answerable.push_back(reply.expected());
                reply.answer(kAnswer);
            }
            inbox.changed.notify_all();
        });
        const std::string path = (platform::SuiteRoot::runDirectory() / "bus" / std::to_string(::getpid())).string();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        FUZZ_CHECK(path.size() < sizeof address.sun_path, "the endpoint's path is too long: %s", path.c_str());
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        const int socketFd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(socketFd >= 0 && ::connect(socketFd, reinterpret_cast<const sockaddr*>(&address),
                                              static_cast<socklen_t>(sizeof address)) == 0,
                   "no endpoint to send to");
        return socketFd;
    }();
    return fd;
}

bool Sent(int fd, std::span<const std::uint8_t> datagram, std::span<const int> descriptors) {
    iovec iov{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 2)] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    if (!descriptors.empty()) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
        std::memcpy(CMSG_DATA(cmsg), descriptors.data(), sizeof(int) * descriptors.size());
    }
    ssize_t rc;
    do {
        rc = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc == static_cast<ssize_t>(datagram.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int endpoint = Endpoint();
    if (size == 0) return 0;
    const std::uint8_t shape = data[0];
    const std::span<const std::uint8_t> datagram(data + 1, size - 1);
    // The marker's own window and message stay the marker's: a datagram naming them is not sent.
    if (datagram.size() >= 16 && LittleEndian(datagram.subspan(8, 4)) == kMarkerWindow &&
        LittleEndian(datagram.subspan(12, 4)) == kMarkerMessage)
        return 0;

    int pair[2] = {-1, -1};
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0, "no socket pair");
    const platform::UniqueFd ours(pair[0]);
    const platform::UniqueFd theirs(pair[1]);
    std::vector<int> descriptors;
    if ((shape & 1) != 0) descriptors.push_back(theirs.get());
    if ((shape & 2) != 0) descriptors.push_back(ours.get());

    static std::uint64_t run = 0;
    ++run;
    Received& inbox = Inbox();
    {
        std::lock_guard guard(inbox.mutex);
        inbox.messages.clear();
        inbox.answerable.clear();
    }
    // A datagram larger than the socket's buffer is refused by the kernel; the bus never sees it.
    const bool sent = Sent(endpoint, datagram, descriptors);
    auto marker = MessageBus::Link::open(::getpid());
    FUZZ_CHECK(marker.has_value(), "the bus does not listen");
    FUZZ_CHECK(marker->post(kMarkerWindow, kMarkerMessage, run, 0) == MessageBus::PostResult::Posted,
               "the marker could not be posted");
    std::unique_lock lock(inbox.mutex);
    FUZZ_CHECK(inbox.changed.wait_for(lock, std::chrono::seconds(60), [&] { return inbox.markers == run; }),
               "the marker did not arrive: the receive thread stopped");

    const std::size_t length = datagram.size();
    const bool whole = sent && length >= kHeaderSize && LittleEndian(datagram.first(4)) == 0x5355424B &&
                       datagram[4] == 1 && LittleEndian(datagram.subspan(32, 4)) == length - kHeaderSize &&
                       length - kHeaderSize <= MessageBus::kMaxData;
    const bool post = datagram.size() > 5 && datagram[5] == 0 && descriptors.empty();
    const bool send = datagram.size() > 5 && datagram[5] == 1 && descriptors.size() == 1;
    const bool taken = whole && (post || send);
    FUZZ_CHECK(inbox.messages.size() == (taken ? 1u : 0u), "%zu messages from a datagram of %zu bytes (%s)",
               inbox.messages.size(), length, taken ? "a message" : "not a message");
    if (!taken) return 0;

    const MessageBus::Message& message = inbox.messages.front();
    FUZZ_CHECK(message.window == LittleEndian(datagram.subspan(8, 4)) &&
                   message.message == LittleEndian(datagram.subspan(12, 4)) &&
                   message.wParam == LittleEndian(datagram.subspan(16, 8)) &&
                   static_cast<std::uint64_t>(message.lParam) == LittleEndian(datagram.subspan(24, 8)),
               "the header's fields changed on the way");
    FUZZ_CHECK(std::equal(message.data.begin(), message.data.end(), datagram.begin() + kHeaderSize, datagram.end()) &&
                   message.data.size() == length - kHeaderSize,
               "the data changed on the way");
    FUZZ_CHECK(message.senderPid == ::getpid(), "the sender is given as %d", static_cast<int>(message.senderPid));
    FUZZ_CHECK(inbox.answerable.front() == send, "a %s that %s be answered", send ? "send" : "post",
               send ? "cannot" : "can");
    if (send) {
        std::uint8_t answer[16] = {};
        // The answer goes out on the end the datagram carried and comes in at the other.
        const int other = descriptors.front() == theirs.get() ? ours.get() : theirs.get();
        const ssize_t n = ::recv(other, answer, sizeof answer, MSG_DONTWAIT);
        FUZZ_CHECK(n == 8 && static_cast<std::int64_t>(LittleEndian({answer, 8})) == kAnswer,
                   "the answer came as %zd bytes", n);
    }
    return 0;
}
