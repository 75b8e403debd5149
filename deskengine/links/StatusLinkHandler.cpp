/*
 * Serves requests that arrive on a byte link and sends the answers from a separate thread. Service
 * gathers waiting bytes in the state's pending buffer, cuts whole requests from its front and
 * hands each answer to a sink; for a live handler the sink is QueueAnswer, and WriterThread writes
 * the queue out. A peer that does not read its answers therefore holds up the writer and not the
 * servicing thread. Partial requests and unfinished skips stay in the state between passes, so one
 * link needs the same state each time.
 */
#include "deskengine/links/StatusLinkHandler.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include <fmt/printf.h>

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/wire/FsLinkMessages.h"
#include "deskengine/base/EngineLog.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// The number must be one the catalogue has an answer for, since the looked-up entry is used
// unchecked.
ByteArray Answer(std::uint8_t number, std::initializer_list<TagArg> args) {
    return FsLinkMessages::pack(*FsLinkMessages::answer(number), args);
}

// The bytes a refused request takes on the link: its head and the bytes its count names (none for
// a count below 1), so that the request after it is read from its start. A request without a
// counted block is its number byte only.
std::uint64_t RefusedLength(const FsLinkMessage& request, std::span<const std::uint8_t> bytes) {
    std::string_view head = request.format;
    if (!request.block || request.block->kind != TagBlockSize::Kind::Counted || !head.ends_with("%p")) return 1;
    // Without the trailing block the head can be measured and unpacked alone, which gives the
    // count even though the whole request was refused.
    head.remove_suffix(2);
    const TagMeasure measure = TagMessage::measure(head, bytes, {});
    // If the head itself cannot be measured, only the number byte is skipped.
    if (measure.state != TagMeasure::State::Complete) return 1;
    const WireResult<TagMessage> fields = TagMessage::unpack(head, bytes.first(measure.bytes), {});
    if (!fields || request.block->countField >= fields->fields().size()) return measure.bytes;
    const std::int64_t count = fields->fields()[request.block->countField].number;
    // The product is taken in 64 bits, so a huge count does not wrap. A 5-byte head with count
    // 1000 and unit 4 gives 4005.
    return measure.bytes + (count < 1 ? 0 : static_cast<std::uint64_t>(count) * request.block->unit);
}

void LogLinkError(const Error& error) {
    if (IsConsoleTraceOn()) LogMessage(std::string(error.what()) + CStatusLinkHandler::ErrorSuffix(error.GetErrorCode()));
}

}  // namespace

std::string CStatusLinkHandler::ErrorSuffix(int code) {
    switch (code) {
        case Error::ReadTimeout: return " ->ReadTimeout";
        case Error::SerialPackingError: return " ->SerialPackingError:";
        case Error::SerialPackingCheckSumFailed: return " ->SerialPackingCheckSumFailed:";
        case Error::DataTooLargeError: return " ->DataTooLargeError";
        case Error::WrongSizedData: return " ->WrongSizedData";
        default: return " ->DEFUALT";
    }
}

std::string CStatusLinkHandler::BuildText() {
    return fmt::sprintf("Build:%d, Built on %d/%d/%d ", kBuild, kBuildDay, kBuildMonth, kBuildYear);
}

CStatusLinkHandler::CStatusLinkHandler(CGenericCommunicationsDevice* link, std::function<bool()> automationEnabled,
                                       OptionSetter setOption)
    : m_pLink(link), m_AutomationEnabled(std::move(automationEnabled)), m_SetOption(std::move(setOption)) {
    // Started in the body, when the members the thread uses are already initialised. Without a
    // link there is nothing to write to and no thread.
    if (m_pLink != nullptr) m_Writer = std::thread(&CStatusLinkHandler::WriterThread, this);
}

CStatusLinkHandler::~CStatusLinkHandler() { StopAnswers(); }

// Drops the answers still waiting, but lets one already being written finish, because the join
// waits for it. A second call, such as the destructor's, does no harm: the thread is no longer
// joinable.
void CStatusLinkHandler::StopAnswers() {
    {
        std::lock_guard lock(m_AnswerLock);
        m_bStop = true;
        m_Answers.clear();
    }
    m_AnswerWake.notify_all();
    if (m_Writer.joinable()) m_Writer.join();
}

void CStatusLinkHandler::WriteAnswer(CGenericCommunicationsDevice& link, const ByteArray& answer) {
    try {
        // The link's write lock covers write and flush together, so another writer that takes it
        // cannot get in between.
        CFastSingleLock lock(link.GetWriteLock());
        link.Write(answer.data(), static_cast<int>(answer.size()));
        link.Flush();
    } catch (const Error& error) {
        // The error ends here and the answer is lost; let out of the writer thread, it would end
        // the program.
        LogLinkError(error);
    }
}

void CStatusLinkHandler::QueueAnswer(ByteArray answer) {
    {
        std::lock_guard lock(m_AnswerLock);
        // After a stop no writer is left to empty the queue, so the answer is discarded silently.
        if (m_bStop) return;
        if (m_Answers.size() < kMaxAnswersWaiting) {
            m_Answers.push_back(std::move(answer));
            m_AnswerWake.notify_one();
            return;
        }
    }
    // Reached only when the queue is full: the waiting answers keep their places and the newest is
    // lost. The report is made after the lock is released.
    m_Overflow.Report("the peer reads no answers (" + std::to_string(kMaxAnswersWaiting) +
                          " wait); this one is dropped",
                      platform::uptimeMs());
}

void CStatusLinkHandler::WriterThread() {
    platform::Thread::setCurrentName("FsLinkAnswers");
    std::unique_lock lock(m_AnswerLock);
    for (;;) {
        m_AnswerWake.wait(lock, [this] { return m_bStop || !m_Answers.empty(); });
        if (m_bStop) return;
        // The answer is moved out and removed while the lock is held, then written with it
        // released, so QueueAnswer does not wait for a slow link.
        ByteArray answer = std::move(m_Answers.front());
        m_Answers.pop_front();
        lock.unlock();
        WriteAnswer(*m_pLink, answer);
        lock.lock();
    }
}

// Asks whether automation is enabled on every pass, so a change takes effect at the next call.
bool CStatusLinkHandler::Service() {
    return Service(m_pLink, m_AutomationEnabled(), m_SetOption,
                   [this](ByteArray answer) { QueueAnswer(std::move(answer)); }, m_State);
}

bool CStatusLinkHandler::Service(CGenericCommunicationsDevice* link, bool automationEnabled,
                                 const OptionSetter& setOption, const AnswerSink& answer, State& state) {
    // Nothing is read while automation is off; pending bytes and a running skip stay as they are.
    if (!automationEnabled || link == nullptr) return false;
    std::vector<std::uint8_t>& pending = state.pending;
    try {
        // Whole blocks only: a block's size is what the link reports while none of it is read.
        int blocks = 0;
        // The limit on blocks keeps a peer that sends without pause from holding this loop; the
        // rest is read on a later pass.
        for (int waiting; blocks < kMaxBlocksPerPass && (waiting = link->BytesAvailable()) > 0; ++blocks) {
            const std::size_t at = pending.size();
            pending.resize(at + static_cast<std::size_t>(waiting));
            std::uint32_t got = 0;
            link->Read(pending.data() + at, static_cast<std::uint32_t>(waiting), got);
            // Cuts the buffer back to what was really read, so unread filler bytes are not parsed
            // as requests.
            pending.resize(at + got);
        }
        while (!pending.empty()) {
            // A skip can outlast a pass: with 4005 bytes to skip and 1500 pending, all 1500 are
            // dropped and 2505 remain for later.
            if (state.skipping > 0) {
                // The rest of a refused request, dropped as it arrives.
                const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(state.skipping, pending.size()));
                pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(dropped));
                state.skipping -= dropped;
                continue;
            }
            const FsLinkMessage* request = FsLinkMessages::request(pending[0]);
            if (request == nullptr) {
                pending.erase(pending.begin());  // not a request: the next byte is read as one
                continue;
            }
            const TagMeasure measure = FsLinkMessages::measure(*request, pending);
            if (measure.state == TagMeasure::State::Refused) {
                // That request alone is skipped; the requests after it are served.
                state.skipping = RefusedLength(*request, pending);
                state.refused.Report(measure.error.text + "; the request is skipped (" + std::to_string(state.skipping) +
                                         " bytes)",
                                     platform::uptimeMs());
                state.incompleteLogged = false;
                continue;
            }
            // The partial request stays at the front of the buffer until more bytes arrive. It is
            // logged once and not again on each pass that finds it still incomplete.
            if (measure.state == TagMeasure::State::NeedMore) {
                if (!state.incompleteLogged) LogLinkError(Error(Error::GenericLinkError));
                state.incompleteLogged = true;
                return false;
            }
            state.incompleteLogged = false;
            const WireResult<TagMessage> message = FsLinkMessages::unpack(*request, std::span(pending).first(measure.bytes));
            // Removed before it is acted on, so a request whose handling throws is not served
            // again on the next pass.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(measure.bytes));
            if (!message) continue;  // measured whole, so not expected; dropped like a bad count
            switch (request->number) {
                case FsLinkMessages::kStatusRequest: answer(Answer(FsLinkMessages::kStatusAnswer, {1, 1, 1, 1})); break;
                case FsLinkMessages::kFlagRequest: answer(Answer(FsLinkMessages::kFlagAnswer, {0})); break;
                case FsLinkMessages::kSetOption:
                    // Without a setter the request is still consumed, with no effect.
                    if (setOption)
                        setOption(static_cast<std::int32_t>(message->fields()[1].number),
                                  static_cast<std::uint8_t>(message->fields()[2].number));
                    break;
                case FsLinkMessages::kBuildRequest: {
                    const std::string text = BuildText();
                    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size());
                    // The length goes ahead of the text. The span only views the local string, so
                    // the answer has to be packed before this case ends.
                    answer(Answer(FsLinkMessages::kBuildAnswer, {static_cast<std::int32_t>(text.size()), bytes}));
                    break;
                }
                case FsLinkMessages::kPresenceRequest: answer(Answer(FsLinkMessages::kPresenceAnswer, {})); break;
                default: break;  // the block request: read and dropped
            }
        }
        return true;
    } catch (const Error& error) {
        // Answers already handed over in this pass stand, and bytes left in the buffer are tried
        // again on the next call.
        LogLinkError(error);
        return false;
    }
}

}  // namespace korvane
