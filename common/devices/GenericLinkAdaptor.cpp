/*
 * Carries out the console link's checks, probe and file transfer as short dialogues over the
 * inherited tag calls and the transport's Read and Write. They differ in how they treat trouble: a
 * link check lets device errors through to its caller, the probe absorbs them and tries again, and
 * SendFile turns file trouble into device error codes. All of them run on the calling thread,
 * pauses included.
 */
#include "common/devices/GenericLinkAdaptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/wire/ByteArray.h"
#include "common/registry/RegLM.h"
#include "platform/system/Clock.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

}  // namespace

CGenericLinkAdaptor::CGenericLinkAdaptor() {
    std::uint32_t delay = kDefaultLinkDelay;
    // Read once per device: a changed setting reaches only adaptors made afterwards.
    CRegLM().ReadDword(kLinkDelayKey, kLinkDelayValue, delay, kDefaultLinkDelay);
    m_nLinkDelay = static_cast<int>(delay);
}

CGenericLinkAdaptor::~CGenericLinkAdaptor() = default;

// Sends one tag and compares the one that comes back. False means a wrong answer; a link that
// fails or stays silent raises the device error from WriteTag or ReadTag instead.
bool CGenericLinkAdaptor::CheckLink(std::uint8_t tag, std::uint8_t expected, const char* what) {
    WriteTag(tag);
    std::uint8_t reply = 0;
    ReadTag(reply);
    if (reply == expected) return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s link check received %d instead of %d\n", what, reply, expected);
    m_EventLog.LogError(text);
    return false;
}

bool CGenericLinkAdaptor::CheckAutomationLink() {
    return CheckLink(kAutomationCheckTag, kAutomationCheckReply, "Automation");
}

bool CGenericLinkAdaptor::CheckFileServerLink() {
    return CheckLink(kFileServerCheckTag, kFileServerCheckReply, "Fileserver");
}

int CGenericLinkAdaptor::ProbeLink(int attempts) {
    SetTimeout(kProbeTimeoutSeconds);
    std::array<std::uint8_t, 3> reply{0xFF, 0xFF, 0xFF};
    bool answered = false;
    for (int attempt = 0; attempt < attempts && !answered; ++attempt) {
        // Pauses lie between attempts only: three unanswered ones include two pauses, one second
        // in all.
        if (attempt > 0) platform::sleepMs(kProbePauseMs);
        try {
            WriteTag(kProbeTag);
            const ByteArray word = ByteArray().u32(kProbeWord);
            Write(word.data(), static_cast<int>(word.size()));
            bool tagSeen = false;
            // Skips bytes left over from earlier traffic until the answer tag shows up. Each
            // skipped byte costs a millisecond, so a line full of other bytes holds an attempt for
            // at least five seconds before it is given up.
            for (int read = 0; read < kProbeTagReads && !tagSeen; ++read) {
                std::uint8_t tag = 0;
                ReadTag(tag);
                tagSeen = tag == kProbeAnswerTag;
                if (!tagSeen) platform::sleepMs(1);
            }
            if (tagSeen) {
                std::uint32_t got = 0;
                Read(reply.data(), static_cast<std::uint32_t>(reply.size()), got);
                // Caught just below, so a short answer ends this attempt and not the probe.
                if (got < reply.size()) ThrowError(Error::GenericLinkError);
                // The first two bytes must be zero; the third is read to clear it from the stream
                // but does not decide.
                answered = reply[0] == 0 && reply[1] == 0;
            }
        } catch (const CGenericCommunicationsDeviceError&) {
            // This attempt went unanswered; the next one may fare better.
        }
    }
    return answered ? 1 : 0;
}

void CGenericLinkAdaptor::WriteBlock(const std::uint8_t* /*data*/, std::uint32_t /*length*/) {
    ThrowError(Error::GenericLinkError);
}

void CGenericLinkAdaptor::SendFile(const std::string& path, bool sendLength, const SendFileProgress& progress) {
    // Opened as it was checked, below its drive's folder through no link; the size and the bytes
    // sent are that file's.
    platform::UniqueFd file;
    try {
        // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the
        // regular-file test below then refuses the pipe.
        file = platform::SuiteRoot::openMapped(platform::SuiteRoot::mapPath(path), O_RDONLY | O_NONBLOCK);
    } catch (const std::exception&) {
        // A path the suite root cannot hold: not there.
    }
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        ThrowError(Error::NonExistantBootProgramError);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // The first report, with nothing sent, gives the receiver the total before any byte goes out.
    if (progress) progress(0, size);

    if (sendLength) {
        // The console reads the length as 32 bits; a longer file would arrive cut short.
        if (size > std::numeric_limits<std::uint32_t>::max()) ThrowError(Error::BootProgramError);
        const auto length = static_cast<std::uint32_t>(size);
        const ByteArray bytes = ByteArray().u32(length);
        Write(bytes.data(), static_cast<int>(bytes.size()));
    }

    platform::sleepMs(kPiecePauseMs);
    std::vector<char> piece(kPieceSize);
    std::uint64_t sent = 0;
    // A piece shorter than 32768 bytes marks the end. A file of 70000 bytes goes as 32768, 32768
    // and 4464. One of 65536 goes as two full pieces, then a third round that writes nothing but
    // still reports progress and pauses.
    for (;;) {
        std::size_t filled = 0;
        // A read may return less than was asked for; filling the piece first makes the end of the
        // file the one cause of a short piece.
        while (filled < piece.size()) {
            const ssize_t got = ::read(file.get(), piece.data() + filled, piece.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ThrowError(Error::BootProgramError);
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        const auto count = static_cast<std::uint32_t>(filled);
        if (count > 0) Write(piece.data(), static_cast<int>(count));
        sent += count;
        if (progress) progress(sent, size);
        platform::sleepMs(kPiecePauseMs);
        if (count < kPieceSize) break;
    }
}

}  // namespace korvane
