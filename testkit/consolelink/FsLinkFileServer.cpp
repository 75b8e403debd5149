/*
 * Runs one thread that takes bytes off the shared link and feeds them singly to the file server's
 * request parser, writing answers back before it looks at the next byte. The constructor starts
 * the thread; the destructor sets the stop flag, aborts the link and joins. Callers share with
 * that thread the atomic flag and check count, and the list of unclaimed tags, which the mutex
 * guards.
 */
#include "testkit/consolelink/FsLinkFileServer.h"

#include <chrono>

#include "common/names/IoNames.h"
#include "platform/system/Clock.h"

namespace korvane::testkit {

FsLinkFileServer::FsLinkFileServer(ConsoleFileServer& files)
    : m_files(files), m_link(CSharedLinkAdaptor::kClientChannelSize, true, FileServerLinkName) {
    m_thread = std::thread([this] { Serve(); });
}

FsLinkFileServer::~FsLinkFileServer() {
    // The flag goes up before the abort: Send() swallows the exception of an aborted write, and
    // the loop must then find the flag set to end.
    m_stop = true;
    m_link.Abort();  // ends a write that waits for the client
    m_thread.join();
}

bool FsLinkFileServer::attached() const { return m_link.IsAttached(); }

std::vector<std::uint8_t> FsLinkFileServer::otherTags() const {
    std::lock_guard guard(m_mutex);
    return m_otherTags;
}

void FsLinkFileServer::Send(const std::vector<std::uint8_t>& bytes) {
    try {
        m_link.Write(bytes.data(), static_cast<int>(bytes.size()));
    } catch (const std::exception&) {
        // The client went; it finds the server again when it attaches anew.
    }
}

void FsLinkFileServer::Serve() {
    // A block is read whole: the count waiting is the block's, however much of it was taken.
    std::vector<std::uint8_t> chunk(CSharedLinkAdaptor::kClientChannelSize);
    while (!m_stop.load()) {
        const int waiting = m_link.BytesAvailable();
        if (waiting <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::uint32_t got = 0;
        try {
            m_link.Read(chunk.data(), static_cast<std::uint32_t>(std::min<int>(waiting, static_cast<int>(chunk.size()))), got);
        } catch (const std::exception&) {
            continue;
        }
        for (std::uint32_t i = 0; i < got; ++i) {
            const std::uint8_t byte = chunk[i];
            // An open request claims the byte first, so a 65 inside a request's body is data and
            // not a link check.
            if (m_files.InRequest()) {
                m_files.Take(byte);
            } else if (byte == kFileServerCheck) {
                ++m_checks;
                Send({kFileServerCheckReply});
            } else if (!m_files.Begin(byte)) {
                std::lock_guard guard(m_mutex);
                m_otherTags.push_back(byte);
            }
            for (const auto& answer : m_files.TakeAnswers()) Send(answer);
        }
    }
}

}  // namespace korvane::testkit
