#pragma once
// The status requests on the "FS_LINK" shared link (common/wire/FsLinkMessages): served once per
// main-loop pass while automation is enabled. The pass takes every block waiting on the link
// (which lets the peer's writes go on) and reads the requests in them by their layouts: each is
// answered on the same link or, for an engine option, handed to the engine; an unknown number
// is skipped. The loop never waits for the peer: a request that has not fully arrived ends the
// pass with the link error (logged while console tracing is on) and is read on when the rest
// comes. A block request whose count the link cannot hold is refused and logged and skipped
// whole (its head and the bytes its count names, dropped as they arrive, never kept), so that the
// requests after it in the same block, or in later ones, are served.
//
// The answers never hold the loop either: each is queued whole for the handler's writer thread
// ("FsLinkAnswers"), which writes them in the order asked, each with the link's time for the
// peer to take it (an answer the peer does not take in time is dropped with the link error, the
// link kept, as a write on the loop did). At most kMaxAnswersWaiting wait; an answer beyond them
// is dropped and logged, so a peer that asks and never reads costs bounded memory.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/wire/ByteArray.h"
#include "deskengine/links/RefusedPacketLog.h"

namespace korvane {

class CGenericCommunicationsDevice;

class CStatusLinkHandler {
public:
    using OptionSetter = std::function<void(std::int32_t code, std::uint8_t value)>;
    // Where a pass puts each whole answer.
    using AnswerSink = std::function<void(ByteArray answer)>;

    // A peer that writes without pause still lets the loop go on.
    static constexpr int kMaxBlocksPerPass = 25;
    // Far above what a peer that reads its answers ever has waiting.
    static constexpr std::size_t kMaxAnswersWaiting = 256;
    // "Build:%d, Built on %d/%d/%d " as the build answer gives it.
    static constexpr int kBuild = 51, kBuildDay = 15, kBuildMonth = 5, kBuildYear = 23;

    // link is null while automation is off (the link is not opened then, and no writer is
    // started); automationEnabled says whether automation is on now, setOption is the engine's
    // option setter.
    CStatusLinkHandler(CGenericCommunicationsDevice* link, std::function<bool()> automationEnabled, OptionSetter setOption);
    // StopAnswers.
    ~CStatusLinkHandler();
    CStatusLinkHandler(const CStatusLinkHandler&) = delete;
    CStatusLinkHandler& operator=(const CStatusLinkHandler&) = delete;

    // True when it stopped because nothing more waited; false when automation is off or after
    // a link error. Never waits on the peer.
    bool Service();
    // Ends the writer after the answer it is writing (which has the link's time at most, less
    // once the link is aborted); what still waits is dropped and nothing is queued any more. For
    // the link's owner, before the link goes.
    void StopAnswers();

    // What a handler keeps between passes.
    struct State {
        std::vector<std::uint8_t> pending;  // read from the link, not yet a whole request
        bool incompleteLogged = false;
        std::uint64_t skipping = 0;  // bytes of a refused request still to drop
        CRefusedPacketLog refused{"FS_LINK"};
    };
    // The same over any link; the engine's option setter as a call, each answer to answer.
    static bool Service(CGenericCommunicationsDevice* link, bool automationEnabled, const OptionSetter& setOption,
                        const AnswerSink& answer, State& state);
    // One answer on the link under its write lock, waiting for the peer to take it for the
    // link's time; a link error (a time-out among them) drops it and is logged while console
    // tracing is on.
    static void WriteAnswer(CGenericCommunicationsDevice& link, const ByteArray& answer);
    // The text a link error of that code gets after its own.
    static std::string ErrorSuffix(int code);
    static std::string BuildText();

private:
    void QueueAnswer(ByteArray answer);
    void WriterThread();

    CGenericCommunicationsDevice* m_pLink;
    std::function<bool()> m_AutomationEnabled;
    OptionSetter m_SetOption;
    State m_State;

    mutable std::mutex m_AnswerLock;
    std::condition_variable m_AnswerWake;
    std::deque<ByteArray> m_Answers;
    bool m_bStop = false;
    CRefusedPacketLog m_Overflow{"FS_LINK answers"};
    std::thread m_Writer;
};

}  // namespace korvane
