/*
 * Plays the console's end of a link over two TCP ports, each served by its own thread. The data
 * thread strips the length header from each PC message and feeds the rest in pieces to the parser,
 * which turns them into state changes and answer bytes. The service thread reads small fixed-form
 * requests and acknowledges them with one byte. Both threads and the test share the options, the
 * state and the parser under one mutex; answers are gathered under it and written after it is
 * released, because sending takes the same mutex. State changes wake the tests that wait on them.
 */
#include "testkit/consolelink/ConsoleLinkSimulator.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/system/Clock.h"

namespace korvane::testkit {

namespace {

using Status = platform::TcpSocket::Status;
constexpr auto kForever = platform::TcpSocket::kForever;
// Replies go out within this time or the PC is taken to have stopped reading.
constexpr std::chrono::seconds kReplyTimeout{10};
// The largest data a service request may carry; a longer one is not a request of this link.
constexpr std::uint32_t kMaxServiceData = 1024;

// The casts come before the shifts because a byte is otherwise promoted to a signed int, where a
// high byte of 128 or more shifted by 24 would not fit. Bytes 88 01 00 00 (hex) give 392.
std::uint32_t le32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Any status other than Listening throws, so a constructed simulator has both of its ports open.
void listenOn(platform::TcpServer& server, int basePort) {
    if (server.listen(basePort) != platform::TcpServer::ListenStatus::Listening) {
        throw std::runtime_error("console link simulator: port " + std::to_string(basePort) + " is taken");
    }
}

}  // namespace

// The console's side of the link: what it makes of the bytes the PC sends. Used under the
// simulator's lock.
class ConsoleLinkSimulator::LinkParser {
public:
    explicit LinkParser(ConsoleFileServer& files) : m_files(files) {}

    // Discards a file in progress and switches the parser to file bytes. With a length in front,
    // size is overwritten once the four length bytes are in. The state's fileExpected is only
    // refreshed by feed, so the caller must feed, even with no bytes, under the same lock. A
    // request half taken in tag mode keeps its place and goes on after the file.
    void expectFile(bool withLength, std::size_t size, Bytes answerWhenWhole) {
        m_file.clear();
        m_lengthBytes.clear();
        m_fileAnswer = std::move(answerWhenWhole);
        m_mode = withLength ? Mode::FileLength : Mode::FileBody;
        m_fileSize = size;
    }
    bool fileExpected() const { return m_mode != Mode::Tags; }

    // Takes link bytes and returns what the console answers.
    Bytes feed(std::span<const std::uint8_t> bytes, const Options& options, State& state) {
        Bytes answer;
        state.linkStream.insert(state.linkStream.end(), bytes.begin(), bytes.end());
        completeFile(state, answer);
        // One call may cross several boundaries, and the parser's fields carry whatever is
        // unfinished into the next call. With a length-prefixed file expected, 03 00 00 00 61 62
        // 63 5B (hex) fills the length, then a three-byte file, and the last byte is taken as tag
        // 91, so the file's answer comes before the link check's.
        for (std::size_t at = 0; at < bytes.size();) {
            if (m_mode == Mode::Tags) {
                takeTagByte(bytes[at++], options, state, answer);
                continue;
            }
            if (m_mode == Mode::FileLength) {
                m_lengthBytes.push_back(bytes[at++]);
                if (m_lengthBytes.size() == 4) {
                    m_fileSize = le32(m_lengthBytes.data());
                    m_mode = Mode::FileBody;
                }
            } else {
                // Takes no more than the file still lacks, so that bytes behind it are left for
                // the tag parser. The subtraction cannot wrap, as a file that has reached its size
                // is completed before the next round.
                const std::size_t take = std::min(bytes.size() - at, m_fileSize - m_file.size());
                m_file.insert(m_file.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + take));
                at += take;
            }
            // Runs after the length bytes as well as after body bytes: a length of 0 makes the
            // file whole at once, with no body byte to trigger it.
            completeFile(state, answer);
        }
        state.fileExpected = fileExpected();
        return answer;
    }

private:
    enum class Mode { Tags, FileLength, FileBody };

    // Does nothing until the body has exactly its size, so it can be called after every step. The
    // file answer is used once and then cleared.
    void completeFile(State& state, Bytes& answer) {
        if (m_mode != Mode::FileBody || m_file.size() != m_fileSize) return;
        state.files.push_back(std::move(m_file));
        m_file.clear();
        m_mode = Mode::Tags;
        answer.insert(answer.end(), m_fileAnswer.begin(), m_fileAnswer.end());
        m_fileAnswer.clear();
    }

    // The order of the checks matters: argument bytes of an unfinished status request, probe or
    // file-server request are used up before the marker and the tags are looked at. An argument
    // byte of 0xAA or 91 is thus never mistaken for a marker or a new tag.
    void takeTagByte(std::uint8_t byte, const Options& options, State& state, Bytes& answer) {
        if (m_statusBytes > 0) {
            // The countdown starts at 8 for the request's two words; their values are not kept,
            // and the answer goes out on the last byte.
            if (--m_statusBytes == 0) answerStatus(options, state, answer);
            return;
        }
        if (m_probeBytes) {
            m_probeWord.push_back(byte);
            if (m_probeWord.size() < 4) return;
            m_probeBytes = false;
            // Tag 1 is shared by two requests, and only its word tells them apart. With the file
            // server on, word 0 hands all five bytes to the file server; any other word, or any
            // word with it off, counts as a probe.
            if (options.fileServer && le32(m_probeWord.data()) == 0) {
                // A file-server request's first word: "exists".
                Bytes start{kProbe};
                start.insert(start.end(), m_probeWord.begin(), m_probeWord.end());
                m_files.BeginWith(start);
                putAnswers(options, answer);
                return;
            }
            state.probeWords.push_back(le32(m_probeWord.data()));
            if (options.probeReply) {
                putTag(kProbeAnswer, options, answer);
                answer.insert(answer.end(), options.probeReply->begin(), options.probeReply->end());
            }
            return;
        }
        if (m_files.InRequest()) {
            m_files.Take(byte);
            putAnswers(options, answer);
            return;
        }
        // A marker is good for one tag only. Until it comes, each other byte is counted as wrong
        // and dropped, so a tag sent without its marker has no effect.
        if (options.tagMarker && !m_markerSeen) {
            if (byte == kTagMarker) {
                m_markerSeen = true;
            } else {
                ++state.wrongMarkers;
            }
            return;
        }
        m_markerSeen = false;
        switch (byte) {
            case kAutomationCheck:
                ++state.automationChecks;
                putTag(options.automationReply, options, answer);
                break;
            case kFileServerCheck:
                ++state.fileServerChecks;
                putTag(options.fileServerReply, options, answer);
                break;
            case kProbe:
                m_probeBytes = true;
                m_probeWord.clear();
                break;
            case kStatusRequest:
                // The small status exchange applies only while the whole file server is off. With
                // the file server on, the tag is counted here and falls through to it; with both
                // off, it ends among the other tags.
                if (options.statusExchange && !options.fileServer) {
                    m_statusBytes = 8;
                    break;
                }
                if (options.fileServer) ++state.statusRequests;
                [[fallthrough]];
            default:
                if (options.fileServer && m_files.Begin(byte)) {
                    putAnswers(options, answer);
                } else {
                    state.otherTags.push_back(byte);
                }
                break;
        }
    }

    // Each answer must hold at least its type byte, which goes through putTag so that it gets a
    // marker when markers are in use; the fields follow unmarked.
    void putAnswers(const Options& options, Bytes& answer) {
        for (const Bytes& reply : m_files.TakeAnswers()) {
            putTag(reply[0], options, answer);
            answer.insert(answer.end(), reply.begin() + 1, reply.end());
        }
    }

    // Low byte first, the counterpart of le32: 392 is written as 88 01 00 00 (hex).
    static void putWord(std::uint32_t word, Bytes& answer) {
        for (int i = 0; i < 4; ++i) answer.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }

    // The request is counted before the fault is chosen, so a test can see that it arrived even
    // when the console stays silent. A full answer is 14 bytes without the marker: the type, two
    // words, the success byte and the code.
    void answerStatus(const Options& options, State& state, Bytes& answer) {
        ++state.statusRequests;
        switch (options.statusFault) {
            case StatusFault::Silence: return;
            case StatusFault::WrongType:
                putTag(kWrongAnswerType, options, answer);
                for (int i = 0; i < 5; ++i) putWord(0, answer);
                return;
            case StatusFault::CutShort:
                putTag(kStatusAnswer, options, answer);
                putWord(0, answer);
                return;
            case StatusFault::None:
            case StatusFault::Failure: {
                const bool failed = options.statusFault == StatusFault::Failure;
                putTag(kStatusAnswer, options, answer);
                putWord(0, answer);
                putWord(0, answer);
                answer.push_back(failed ? 0 : 1);
                putWord(failed ? options.statusFailureCode : 0, answer);
                return;
            }
        }
    }

    static void putTag(std::uint8_t tag, const Options& options, Bytes& answer) {
        if (options.tagMarker) answer.push_back(kTagMarker);
        answer.push_back(tag);
    }

    ConsoleFileServer& m_files;
    Mode m_mode = Mode::Tags;
    bool m_markerSeen = false;
    bool m_probeBytes = false;
    int m_statusBytes = 0;  // argument bytes of a status request still to come
    Bytes m_probeWord;
    Bytes m_lengthBytes;
    std::size_t m_fileSize = 0;
    Bytes m_file;
    Bytes m_fileAnswer;
};

ConsoleLinkSimulator::ConsoleLinkSimulator(int link) : ConsoleLinkSimulator(link, Options{}) {}

// Both ports listen before either thread starts, so a taken port throws while there is no thread
// to join. The parser holds a reference to the file server, which must therefore be declared
// before it.
ConsoleLinkSimulator::ConsoleLinkSimulator(int link, Options options)
    : m_link(link), m_options(options), m_parser(std::make_unique<LinkParser>(m_fileServer)) {
    listenOn(m_dataServer, dataPortFor(link));
    listenOn(m_serviceServer, servicePortFor(link));
    m_dataThread = std::thread([this] { serveData(); });
    m_serviceThread = std::thread([this] { serveService(); });
}

// The threads wait without a time limit, so the listeners and connections have to be closed before
// the joins.
ConsoleLinkSimulator::~ConsoleLinkSimulator() {
    stop();
    m_dataThread.join();
    m_serviceThread.join();
}

// The parser is handed the options anew on each feed, so a change takes effect with the next piece
// of data; it does not reset a request already begun.
void ConsoleLinkSimulator::setOptions(const Options& options) {
    std::lock_guard guard(m_mutex);
    m_options = options;
}

ConsoleLinkSimulator::State ConsoleLinkSimulator::state() const {
    std::lock_guard guard(m_mutex);
    return m_state;
}

// The predicate runs with the simulator's mutex held, so it must look only at the state it is
// given; calling state() or send() from it would lock the mutex twice.
bool ConsoleLinkSimulator::waitFor(const std::function<bool(const State&)>& pred, Millis timeout) const {
    std::unique_lock lock(m_mutex);
    return platform::Clock::instance().waitFor(m_cv, lock, timeout, [&] { return pred(m_state); });
}

void ConsoleLinkSimulator::changeState(const std::function<void(State&)>& change) {
    {
        std::lock_guard guard(m_mutex);
        change(m_state);
    }
    m_cv.notify_all();
}

void ConsoleLinkSimulator::expectFile(bool withLength, std::size_t size, Bytes answerWhenWhole) {
    Bytes answer;
    {
        std::lock_guard guard(m_mutex);
        m_parser->expectFile(withLength, size, std::move(answerWhenWhole));
        // An empty file of known size is whole before any byte comes.
        answer = m_parser->feed({}, m_options, m_state);
    }
    m_cv.notify_all();
    // Sent after the lock is released, since send locks the same mutex, which is not recursive.
    reply(answer);
}

bool ConsoleLinkSimulator::send(std::span<const std::uint8_t> bytes) {
    std::shared_ptr<platform::TcpSocket> data;
    {
        std::lock_guard guard(m_mutex);
        // The shared copy keeps the socket alive during the write even if the data thread lets go
        // of its own, and a slow reader on the PC's side does not hold up the state's mutex.
        data = m_data;
    }
    if (!data) return false;
    std::lock_guard writing(m_writeMutex);
    return data->write(bytes, kReplyTimeout).ok();
}

void ConsoleLinkSimulator::reply(std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) send(bytes);
}

// Only closes the sockets. The pointers stay for the serving threads, which clear them once they
// are done with the connection.
void ConsoleLinkSimulator::disconnect() {
    std::lock_guard guard(m_mutex);
    if (m_data) m_data->close();
    if (m_service) m_service->close();
}

void ConsoleLinkSimulator::stop() {
    {
        std::lock_guard guard(m_mutex);
        // The flag is set before the connections are dropped. A serving thread checks it and
        // stores its socket under one lock, so a connection accepted at the last moment either
        // sees the flag or is stored in time for disconnect to close it.
        m_stopping = true;
    }
    m_dataServer.close();
    m_serviceServer.close();
    disconnect();
}

void ConsoleLinkSimulator::serveData() {
    for (;;) {
        platform::TcpServer::AcceptResult accepted = m_dataServer.accept(kForever);
        if (accepted.status != platform::TcpServer::AcceptStatus::Accepted) return;
        std::shared_ptr<platform::TcpSocket> socket = std::move(accepted.socket);
        bool greet = false;
        {
            std::lock_guard guard(m_mutex);
            if (m_stopping) return;
            m_data = socket;
            ++m_state.dataConnections;
            m_state.dataConnected = true;
            greet = m_options.sendGreeting;
        }
        m_cv.notify_all();
        // The greeting goes out through send, which needs m_data, so the socket is stored first.
        // It is a bare byte with no marker, and a test may see dataConnected before it has been
        // sent.
        if (greet) {
            const std::uint8_t greeting = 1;
            reply({&greeting, 1});
        }
        receiveData(*socket);
        socket->close();
        changeState([](State& state) { state.dataConnected = false; });
        std::lock_guard guard(m_mutex);
        if (m_data == socket) m_data.reset();
    }
}

// Message boundaries mean nothing to the parser: a request may span messages, and one message may
// hold several. A message of 150000 bytes passes through in at least three pieces, 65536, 65536
// and 18928. Its size is recorded as soon as the header is read, before its bytes arrive; a
// message of length 0 is recorded and feeds nothing.
void ConsoleLinkSimulator::receiveData(platform::TcpSocket& socket) {
    std::array<std::uint8_t, 4> header{};
    Bytes piece(64 * 1024);
    for (;;) {
        if (!socket.readExact(header, kForever).ok()) return;
        std::uint32_t left = le32(header.data());
        changeState([&](State& state) { state.dataMessageSizes.push_back(left); });
        while (left > 0) {
            const std::size_t want = std::min<std::size_t>(left, piece.size());
            const platform::TcpSocket::Result got = socket.read({piece.data(), want}, kForever);
            if (!got.ok()) return;
            left -= static_cast<std::uint32_t>(got.bytes);
            Bytes answer;
            {
                std::lock_guard guard(m_mutex);
                // The byte count and the parser's changes are made under one lock, so a waiting
                // test sees them together.
                m_state.linkBytes += got.bytes;
                answer = m_parser->feed({piece.data(), got.bytes}, m_options, m_state);
            }
            m_cv.notify_all();
            reply(answer);
        }
    }
}

void ConsoleLinkSimulator::serveService() {
    for (;;) {
        platform::TcpServer::AcceptResult accepted = m_serviceServer.accept(kForever);
        if (accepted.status != platform::TcpServer::AcceptStatus::Accepted) return;
        std::shared_ptr<platform::TcpSocket> socket = std::move(accepted.socket);
        {
            std::lock_guard guard(m_mutex);
            if (m_stopping) return;
            m_service = socket;
            ++m_state.serviceConnections;
            m_state.serviceConnected = true;
        }
        m_cv.notify_all();
        receiveService(*socket);
        socket->close();
        changeState([](State& state) { state.serviceConnected = false; });
        std::lock_guard guard(m_mutex);
        if (m_service == socket) m_service.reset();
    }
}

// Returning ends the connection, as the caller then closes the socket. A time-out request starts
// 04 00 00 00 20 28 22 00 (hex), followed by the size of its data and the data; for other codes
// nothing is read past the eight header bytes.
void ConsoleLinkSimulator::receiveService(platform::TcpSocket& socket) {
    std::array<std::uint8_t, 8> header{};
    for (;;) {
        if (!socket.readExact(header, kForever).ok()) return;
        ServiceRequest request;
        request.code = le32(header.data() + 4);
        // The code's own size comes first; anything else is not this link's protocol.
        if (le32(header.data()) != 4) return;
        if (request.code == kSetTimeout) {
            std::array<std::uint8_t, 4> size{};
            if (!socket.readExact(size, kForever).ok()) return;
            const std::uint32_t length = le32(size.data());
            // Checked before the resize, so a bad length cannot cause a large allocation.
            if (length > kMaxServiceData) return;
            request.data.resize(length);
            if (!socket.readExact(request.data, kForever).ok()) return;
        }
        // Recorded before the answer, so once the PC has its byte the request is already in the
        // state.
        changeState([&](State& state) { state.serviceRequests.push_back(request); });
        bool answer = true;
        {
            std::lock_guard guard(m_mutex);
            // An empty optional differs from every code, so without this option each request is
            // answered.
            answer = m_options.unansweredServiceCode != request.code;
        }
        if (!answer) continue;
        const std::uint8_t done = 0;
        if (!socket.write({&done, 1}, kReplyTimeout).ok()) return;
    }
}

}  // namespace korvane::testkit
