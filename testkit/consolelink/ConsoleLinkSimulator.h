#pragma once
// The console link server as the PC sees it, for one link n: a data port (1000 + 2n) that
// greets each connection with one byte, takes the PC's messages (a uint32 length, then that
// many link bytes) and answers on the console's behalf with raw link bytes; and a service port
// (1001 + 2n) that answers each request (uint32 4, uint32 code, and for the time-out request
// uint32 4 and the seconds) with one byte.
//
// On the link it stands in for the console's processors: the automation link check (tag 91,
// answered 47), the file-server link check (tag 65, answered 24) and the probe (tag 1 and a
// 32-bit word, answered with tag 16 and three bytes, the first two 0 when the console is
// there). A file the PC sends (a boot image, with or without its length in front) is taken
// whole when the test says one is coming. With the file server on, the console's file server
// (ConsoleFileServer) answers the file-server requests; a tag 1 whose first word is 0 is then its
// "exists" request, not the probe.
//
// Both ports listen on the loopback address at the suite's ports. One thread per port serves
// one connection at a time; a PC that connects again is served again. Thread-safe.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/net/TcpServer.h"
#include "platform/net/TcpSocket.h"
#include "testkit/consolelink/ConsoleFileServer.h"

namespace korvane::testkit {

class ConsoleLinkSimulator {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Millis = std::chrono::milliseconds;

    static constexpr int kDataPortBase = 1000;
    static constexpr int kServicePortBase = 1001;
    static int dataPortFor(int link) { return kDataPortBase + 2 * link; }
    static int servicePortFor(int link) { return kServicePortBase + 2 * link; }

    // Service request codes.
    static constexpr std::uint32_t kLinkControl1 = 0x222810;
    static constexpr std::uint32_t kSetTimeout = 0x222820;  // carries the seconds
    static constexpr std::uint32_t kLinkControl0 = 0x222828;

    // Link tags.
    static constexpr std::uint8_t kTagMarker = 0xAA;
    static constexpr std::uint8_t kAutomationCheck = 91;
    static constexpr std::uint8_t kFileServerCheck = 65;
    static constexpr std::uint8_t kProbe = 1;
    static constexpr std::uint8_t kProbeAnswer = 16;

    // File-server status answers.
    static constexpr std::uint8_t kStatusRequest = 31;
    static constexpr std::uint8_t kStatusAnswer = 4;
    static constexpr std::uint8_t kWrongAnswerType = 7;  // a type-7 answer: two words and three more
    enum class StatusFault {
        None,       // success 1, code 0
        Failure,    // success 0 and statusFailureCode
        WrongType,  // a type-7 answer in place of type 4
        Silence,    // no answer at all
        CutShort,   // the type byte and the first word only
    };

    struct Options {
        bool sendGreeting = true;
        // The PC puts 0xAA before each tag, and so does the console before each answer.
        bool tagMarker = false;
        std::uint8_t automationReply = 47;
        std::uint8_t fileServerReply = 24;
        // The three bytes after tag 16; nullopt: the console does not answer probes.
        std::optional<std::array<std::uint8_t, 3>> probeReply = std::array<std::uint8_t, 3>{0, 0, 0};

        // The file server's status exchange on its own: tag 31 and two words, answered with type
        // 4 (two words 0, the success byte, the error code), or with one of the faults. Off, tag
        // 31 is another tag.
        bool statusExchange = false;
        StatusFault statusFault = StatusFault::None;
        std::uint32_t statusFailureCode = 392;  // with StatusFault::Failure (the console also sends 5)

        // The console's whole file server (ConsoleFileServer) answers its requests, the status
        // exchange among them (its own faults then apply, not statusFault); off, the other file
        // requests' tags are other tags.
        bool fileServer = false;

        // The service port takes a request of this code and answers nothing, as a link server
        // whose control side hangs there (a console reset that never finishes): the PC's
        // request times out. The request is still counted.
        std::optional<std::uint32_t> unansweredServiceCode;
    };

    struct ServiceRequest {
        std::uint32_t code = 0;
        Bytes data;
        bool operator==(const ServiceRequest&) const = default;
    };

    struct State {
        unsigned dataConnections = 0;  // so far
        unsigned serviceConnections = 0;
        bool dataConnected = false;
        bool serviceConnected = false;
        std::vector<std::uint32_t> dataMessageSizes;  // every message the PC sent, in order
        std::uint64_t linkBytes = 0;                  // the link bytes in them
        std::vector<ServiceRequest> serviceRequests;
        unsigned automationChecks = 0;
        unsigned fileServerChecks = 0;
        std::vector<std::uint32_t> probeWords;
        std::vector<std::uint8_t> otherTags;   // tags the console has no answer for
        unsigned statusRequests = 0;
        Bytes linkStream;                       // every link byte the PC sent, in order
        unsigned wrongMarkers = 0;             // bytes where the marker should have been
        std::vector<Bytes> files;
        bool fileExpected = false;  // a file is still coming
    };

    // Listens on both ports of the link; throws std::runtime_error when either is taken.
    explicit ConsoleLinkSimulator(int link);
    ConsoleLinkSimulator(int link, Options options);
    ~ConsoleLinkSimulator();
    ConsoleLinkSimulator(const ConsoleLinkSimulator&) = delete;
    ConsoleLinkSimulator& operator=(const ConsoleLinkSimulator&) = delete;

    int link() const { return m_link; }
    void setOptions(const Options& options);

    State state() const;
    // Waits until pred holds for the state; false at the time-out (on the suite's clock).
    bool waitFor(const std::function<bool(const State&)>& pred, Millis timeout) const;

    // The next link bytes are a file: with its length as a uint32 in front, or of exactly
    // size bytes. Link bytes are taken as tags again once it is whole, and the console then
    // sends answerWhenWhole (a boot loader's tag and byte after a main image).
    void expectFile(bool withLength, std::size_t size = 0, Bytes answerWhenWhole = {});
    // Raw link bytes to the PC on the data connection; false when none is connected.
    bool send(std::span<const std::uint8_t> bytes);

    // The console's file server behind this link: its files, faults and counters.
    ConsoleFileServer& fileServer() { return m_fileServer; }

    // Drops the PC's connections, as a console link server that restarts would; the PC may
    // connect again.
    void disconnect();
    // Stops listening and drops the connections: the server is gone.
    void stop();

private:
    class LinkParser;

    void serveData();
    void serveService();
    void receiveData(platform::TcpSocket& socket);
    void receiveService(platform::TcpSocket& socket);
    void reply(std::span<const std::uint8_t> bytes);
    void changeState(const std::function<void(State&)>& change);

    const int m_link;
    platform::TcpServer m_dataServer;
    platform::TcpServer m_serviceServer;

    ConsoleFileServer m_fileServer;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    Options m_options;
    State m_state;
    std::shared_ptr<platform::TcpSocket> m_data;
    std::shared_ptr<platform::TcpSocket> m_service;
    std::unique_ptr<LinkParser> m_parser;  // the data thread's; replaced only under m_mutex
    bool m_stopping = false;

    std::mutex m_writeMutex;  // one writer at a time on the data connection

    std::thread m_dataThread;
    std::thread m_serviceThread;
};

}  // namespace korvane::testkit
