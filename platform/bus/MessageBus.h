#pragma once
// Window messages between the suite's programs: message numbers registered by name, posts
// and broadcasts to the top-level windows of other processes, and sends that wait for the
// receiver's answer.
//
// Every process that owns top-level windows listens on one endpoint, a Unix datagram socket
// in <run>/bus/ (a folder only its user can enter) named after the process id. A post is one
// datagram to the endpoint of the window's owner; a send carries, besides, one end of a
// private socket pair on which the receiver answers, so no other process can answer in its
// place and the sender learns at once when the receiver drops the message unanswered. The
// receiver takes a datagram only when the kernel vouches that it comes from its own user.
//
// The window framework installs the dispatcher: it gets each incoming message on the bus's
// receive thread, hands it to the thread that owns the window, and answers a send through
// the Reply it was given, at once or later.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/bus/WindowDirectory.h"

namespace korvane::platform {

class MessageBus {
public:
    struct Message {
        WindowHandle window = 0;  // the addressed window; the dispatcher ignores one it does not own
        std::uint32_t message = 0;
        std::uint64_t wParam = 0;
        std::int64_t lParam = 0;
        std::vector<std::uint8_t> data;  // the bytes a data-carrying send brings along
        pid_t senderPid = 0;
    };

    // The way back to the sender of a sent message. Copies share one channel and the first
    // answer counts. When the last copy goes unanswered the sender learns at once that no
    // answer will come. A posted message comes with an empty Reply, which ignores answers.
    class Reply {
    public:
        Reply() = default;
        bool expected() const { return m_channel != nullptr; }
        void answer(std::int64_t result);

    private:
        friend class MessageBus;
        struct Channel;
        explicit Reply(int fd);
        std::shared_ptr<Channel> m_channel;
    };

    // Runs on the bus's receive thread, one message after another: it must hand the message
    // on quickly and must not throw. Posts that arrive while it is busy wait in a short
    // queue, and then in their senders (see post).
    using Dispatcher = std::function<void(const Message&, Reply)>;

    enum class PostResult {
        Posted,
        NoWindow,   // no live window with that handle, or its owner does not listen
        QueueFull,  // the owner takes no messages and kMaxWaitingPosts wait for it: dropped
    };
    enum class SendStatus { Answered, NoWindow, QueueFull, TimedOut, NoAnswer };
    struct SendResult {
        SendStatus status = SendStatus::NoWindow;
        std::int64_t result = 0;  // the receiver's answer when Answered
    };

    static constexpr std::size_t kMaxData = 8192;
    // The most posts that wait in this process for one owner whose queue is full: far more
    // than a burst (a broadcast to every window of a program, a key's two posts, the timecode's
    // frame, several threads posting at once to a receiver the machine's load holds back), and
    // about a minute of DeskEngine's heartbeat and timecode for a stopped program. A post is a
    // few dozen bytes, so a stopped owner holds some tens of KiB here.
    static constexpr std::size_t kMaxWaitingPosts = 1024;

    // The message number of a name: the same in every process of this suite root, from
    // 0xC000 to 0xFFFF, and stable for as long as the run directory lives. Names compare
    // ignoring case. Throws std::invalid_argument for an empty name or one longer than 255
    // bytes, std::length_error when all numbers are given out. 0 (no message) when a new name
    // cannot be written into the suite's table (a full disk): said on stderr, tried again on the
    // next call.
    static std::uint32_t registerMessage(std::string_view name);

    // Queues a message for a window of any process of the suite and returns at once: it never
    // waits for the owner. A message that finds the owner's queue full waits in this process,
    // behind the others that wait for that owner, and a thread of the bus hands it over once the
    // owner has room. While kMaxWaitingPosts wait for an owner, each further one is dropped
    // (QueueFull) and counted (droppedPosts); the first drop of each such spell is logged, and
    // the spell ends once the owner has taken what waited. The messages that are queued reach
    // the owner in the order each thread posted them. A message posted while this process has
    // settings changes not yet in the file (RegistryStore::anyUncommitted) waits likewise until
    // a thread of the bus has flushed them, so that the owner reads the settings it is told of.
    // Posting to kBroadcastWindow broadcasts and reports Posted.
    static PostResult post(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
    // Posts to every live top-level window of the suite, this process's own included, as post
    // does (never waiting); returns how many took the message. The links to the owners are kept for the next
    // broadcast (while they have windows), so that a periodic one costs its posts only.
    static std::size_t broadcast(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
    // Delivers a message and waits, at most `timeout` by the suite's clock, for the posts of
    // this process's settings changes to reach the file (TimedOut when they do not in time), for
    // the posts of this process that wait for the owner and for room in its queue (QueueFull
    // when there is none in time), and then for the handler's answer. Up to kMaxData bytes of data go along (std::invalid_argument beyond). The
    // receiver may be this process, but then the waiting thread must not be the one that
    // runs the handler. Sending to kBroadcastWindow is refused with std::invalid_argument.
    static SendResult send(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                           std::chrono::milliseconds timeout, std::span<const std::uint8_t> data = {});

    // How many posts (broadcasts' included) this process has dropped because the owner's queue
    // was full.
    static std::uint64_t droppedPosts();

    // A sending end connected to the endpoint of one process. post() and send() open one
    // for each call; holding one keeps the connection that was allowed when it was opened.
    class Link {
    public:
        // nullopt when that process does not listen.
        static std::optional<Link> open(pid_t owner);
        Link(Link&& other) noexcept;
        Link& operator=(Link&& other) noexcept;
        Link(const Link&) = delete;
        Link& operator=(const Link&) = delete;
        ~Link();

        PostResult post(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
        SendResult send(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam,
                        std::chrono::milliseconds timeout, std::span<const std::uint8_t> data = {});

    private:
        friend class MessageBus;
        // The endpoint a link leads to: its owner and the socket file it was bound to, so that
        // an owner that listens anew is a new receiver.
        struct Receiver {
            pid_t owner = 0;
            ino_t endpoint = 0;
        };
        Link(int fd, Receiver receiver) : m_fd(fd), m_receiver(receiver) {}
        // Through the bus folder opened already (a broadcast opens it once for every owner).
        static std::optional<Link> open(int directoryFd, pid_t owner);
        int m_fd = -1;
        Receiver m_receiver;
    };

    // The endpoint of this process.
    static MessageBus& instance();
    ~MessageBus();
    MessageBus(const MessageBus&) = delete;
    MessageBus& operator=(const MessageBus&) = delete;

    // Installs the dispatcher and starts listening (in the current suite root) if not yet
    // listening. Install it before the process lists its first window. With an empty
    // dispatcher, incoming messages are dropped.
    void setDispatcher(Dispatcher dispatcher);
    // The dispatcher installed now (empty when none), so a program can put its own in front.
    Dispatcher dispatcher() const;
    // Stops listening: the receive thread ends, the endpoint goes away, and senders still
    // waiting for an answer learn that none will come. Must not be called from the
    // dispatcher. setDispatcher starts listening again.
    void stop();
    bool listening() const;

private:
    MessageBus() = default;
    void start();
    // stop(); atExit lets the bus's own thread end it too (without waiting for itself).
    void endListening(bool atExit);
    void receiveLoop(int socketFd, int stopFd);
    // Takes one datagram and hands it on; false when none was waiting.
    bool receiveOne(int socketFd, std::vector<std::uint8_t>& buffer);

    mutable std::mutex m_stateMutex;  // start and stop
    std::thread m_thread;
    int m_socket = -1;
    int m_stopEvent = -1;
    int m_directory = -1;
    pid_t m_pid = 0;

    mutable std::mutex m_dispatcherMutex;
    std::shared_ptr<const Dispatcher> m_dispatcher;
};

}  // namespace korvane::platform
