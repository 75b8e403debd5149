/*
 * Judges timecode positions from the serial reader and the MIDI socket and turns them into a run
 * state, a detected rate and window messages. Each source's entry point drops positions meant for
 * the other source mode, compares m_Incoming with m_Current under m_StateLock, and lets Start,
 * Stop, Notify and OnFrameRateChanged add to a local list of posts. Those four rely on the caller
 * holding the lock. SendPosts takes the lock itself, so it is called once the caller's lock is let
 * go. A further thread stops a MIDI run whose position no longer moves.
 */
#include "deskengine/links/TimecodeReceiver.h"

#include <cstdlib>

#include <fmt/printf.h>

#include "common/base/FastSingleLock.h"
#include "common/base/LogNewThread.h"
#include "common/names/RegistryNames.h"
#include "common/names/WindowMessageNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "deskengine/base/EngineSettings.h"
#include "deskengine/links/HuiMidiSettings.h"
#include "deskengine/links/SerialTimecodeReader.h"
#include "deskengine/base/ProcessControl.h"
#include "deskengine/base/ProcessObjects.h"
#include "deskengine/base/Stopwatch.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

constexpr std::string_view kLockedModeValueName = "TimecodeLockedMode";
constexpr std::string_view kDropoutValueName = "MTCDropout";
constexpr int kDefaultDropoutMs = 250;
// The least time between two searches for the DeskScreen window while none is known, so that
// frequent timecode events don't each search the directory.
constexpr std::uint64_t kFrontLookupMs = 10000;
// The main window of the automation program beside the suite, told of rate changes.
constexpr std::string_view kRateWindowClass = "BravikUniqueClass";

std::optional<std::uint32_t> FindFrontWindow() {
    if (const auto entry = platform::WindowDirectory::find(WindowClassName::DeskScreen)) return entry->handle;
    return std::nullopt;
}

}  // namespace

CTimecodeReceiver::CTimecodeReceiver() : CTimecodeReceiver(Options{}) {}

CTimecodeReceiver::CTimecodeReceiver(const Options& options) {
    SetQuarterFramePeriodMs(QuarterFrameMs(TimecodeRate30));
    bool serial = false;
    // A caller that states its choice spares the server settings from being read.
    if (options.serialReader) {
        serial = *options.serialReader;
    } else {
        ServerSettings server;
        ReadServerSettings(server);
        serial = CheckLegacyAutomation(server, true);
    }
    m_hFrontWindow = FindFrontWindow();
    m_qwFrontLookupMs = platform::uptimeMs();
    // The reader and the socket call back into this object, so both are only created here. They
    // are started after the message numbers and the source mode are set, because their callbacks
    // use them.
    m_pReader = std::make_unique<CSerialTimecodeReader>([this](const SerialTimecodeReply& reply) { OnSerialReply(reply); });
    m_pSocket = std::make_unique<CMtcSocket>(static_cast<CMtcSocket::Sink&>(*this));
    m_nTimecodeMessage = platform::MessageBus::registerMessage(MessageName::TimecodeMessage);
    m_nTimecodeDifferentMessage = platform::MessageBus::registerMessage(TimecodeDifferentMessageName);
    int lockedMode = 0;
    // With no stored value the mode is 0, serial LTC.
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kLockedModeValueName, lockedMode, 0);
    m_nSourceMode = lockedMode;
    if (options.mtcSocket) m_pSocket->Open(CHuiMidiSettings::ReadMtcChannel());
    m_pReader->Start(serial);
    if (options.dropoutWatch) m_DropoutThread = std::thread([this] { DropoutThread(); });
}

CTimecodeReceiver::~CTimecodeReceiver() {
    {
        // The flag is set under the lock the watch thread waits with. Otherwise the thread could
        // test the flag, miss the notification and sleep on for a whole period while the join
        // waits.
        std::lock_guard lock(m_DropoutLock);
        m_bDropoutStop = true;
    }
    m_DropoutSignal.notify_all();
    if (m_DropoutThread.joinable()) m_DropoutThread.join();
    // Both sources are stopped while the members their callbacks use still exist.
    m_pReader->Start(false);
    m_pSocket->Close();
}

// --- settings and the automation engine's calls ---------------------------------------------------

void CTimecodeReceiver::SetLockedMode(std::int32_t ltc) {
    // The stored mode is the reverse of the argument: SetLockedMode(1) makes GetLockedMode return
    // 0.
    const std::int32_t mode = ltc != 0 ? 0 : 1;
    {
        CFastSingleLock lock(m_StateLock);
        m_nSourceMode = mode;
    }
    CCurrentUserRegistryObject().WriteInt(SuiteRegistryKey, kLockedModeValueName, mode);
}

std::int32_t CTimecodeReceiver::GetLockedMode() const {
    CFastSingleLock lock(m_StateLock);
    return m_nSourceMode;
}

void CTimecodeReceiver::SetRate(std::int32_t rateCode) {
    CFastSingleLock lock(m_StateLock);
    // Index 0 forgets the detected rate, so the next rate found in the timecode is announced
    // again.
    m_nRateIndex = 0;
    m_Current.SetRate(rateCode);
    m_Incoming.SetRate(rateCode);
    m_nRateCode = rateCode;
    SetQuarterFramePeriodMs(QuarterFrameMs(rateCode));
}

void CTimecodeReceiver::SetFollow(bool follow) {
    Posts posts;
    {
        CFastSingleLock lock(m_StateLock);
        m_bFollow = follow;
        // A running receiver is brought to Stopped whichever value is passed; with following on,
        // later timecode can start it again.
        if (m_bRunning) {
            // Notify reads m_nState, not m_bRunning, so the state has to change before it is
            // called.
            m_nState = Stopped;
            m_nStartCount = m_nStallCount = 0;
            m_bRunning = false;
            Notify(posts);
        }
    }
    SendPosts(posts);
}

bool CTimecodeReceiver::GetFollow() const {
    CFastSingleLock lock(m_StateLock);
    return m_bFollow;
}

void CTimecodeReceiver::SetStartThreshold(std::int32_t count) {
    CFastSingleLock lock(m_StateLock);
    m_nStartThreshold = count;
}

void CTimecodeReceiver::SetStallLimit(std::int32_t count) {
    CFastSingleLock lock(m_StateLock);
    m_nStallLimit = count;
}

std::uint32_t CTimecodeReceiver::GetPosition() const {
    CFastSingleLock lock(m_StateLock);
    return m_Current.GetValue();
}

std::int32_t CTimecodeReceiver::GetCurrentFrames() const {
    CFastSingleLock lock(m_StateLock);
    return m_Current.GetFrames();
}

bool CTimecodeReceiver::IsRunning() const {
    CFastSingleLock lock(m_StateLock);
    return m_bRunning;
}

std::int32_t CTimecodeReceiver::GetState() const {
    CFastSingleLock lock(m_StateLock);
    return m_nState;
}

std::int32_t CTimecodeReceiver::GetRateIndex() const {
    CFastSingleLock lock(m_StateLock);
    return m_nRateIndex;
}

std::int32_t CTimecodeReceiver::GetRateCode() const {
    CFastSingleLock lock(m_StateLock);
    return m_nRateCode;
}

// --- serial LTC -----------------------------------------------------------------------------------

void CTimecodeReceiver::OnSerialReply(const SerialTimecodeReply& reply) {
    Posts posts;
    {
        CFastSingleLock lock(m_StateLock);
        if (m_nSourceMode != 0) return;
        OnSerialTimecode(reply, posts);
    }
    SendPosts(posts);
}

void CTimecodeReceiver::OnSerialTimecode(const SerialTimecodeReply& reply, Posts& posts) {
    const int h = reply.Hours(), m = reply.Minutes(), s = reply.Seconds(), f = reply.Frames();
    const std::uint8_t status = reply.Status();
    m_nLtcStatus = status;
    m_Incoming.SetTime(h, m, s, f);
    const int in = m_Incoming.GetFrames();
    const int cur = m_Current.GetFrames();
    const std::uint64_t now = platform::uptimeMs();
    const double sinceLast = m_qwLastReplyMs ? static_cast<double>(now - *m_qwLastReplyMs) : 0.0;
    // Recent means less than one frame, four quarter frames, since the last reply that was worked
    // through: about 33.3 ms at 30 fps. The first reply has no predecessor and is not recent.
    const bool recent = sinceLast > 0 && sinceLast < 4 * GetQuarterFramePeriodMs();

    if (in - cur == 1) {
        m_nStallCount = 0;
        // Only steps of exactly one frame count towards a start, and any other judged reply clears
        // the count. With the threshold at 6, the seventh such step starts the run.
        if (m_nState != Running && ++m_nStartCount > m_nStartThreshold) {
            m_nStartCount = 0;
            Start(posts);
        }
    } else {
        // Leaving here also leaves m_qwLastReplyMs as it was, so the time goes on adding up. At 30
        // fps, unmoved replies 10, 20 and 30 ms after the last one are ignored and the one at 40
        // ms is judged.
        if (recent) return;
        m_nStartCount = 0;
        if (in < cur) {
            m_nStallCount = 0;
            if (m_nState != WentBack) {
                Stop(posts);
                // Set after Stop, which writes Stopped. The test above keeps a longer backward run
                // from stopping again at each reply.
                m_nState = WentBack;
            }
        } else if (in == cur) {
            // Standing replies are tolerated up to the limit: with 20, the twenty-first stops the
            // run. The ones dropped as recent are not counted.
            if (m_nState != Stopped && ++m_nStallCount > m_nStallLimit) Stop(posts);
        } else if (in - cur > m_nJumpLimit) {
            // A smaller gap only clears the start count, so lost replies don't end a run. With the
            // limit at 10, going from frame 100 to 110 runs on and going to 111 stops.
            m_nStallCount = 0;
            if (m_nState != JumpedAhead) {
                Stop(posts);
                m_nState = JumpedAhead;
            }
        }
    }

    if (!(status == m_nLastStatus && m_Current.IsSet() && in == cur)) {
        const bool statusChanged = status != m_nLastStatus;
        m_nLastStatus = status;
        m_Current.SetTime(h, m, s, f);
        if (m_nSourceMode != 1 && ((f == 0 && m_nLastFrames != 0) || statusChanged)) {
            // The rate is read from the last frame number before the count wraps to 0: 23, 24 or
            // 29 gives index 1, 2 or 3. A non-zero status gives 4 whatever the frames; any other
            // last frame keeps the present index.
            int candidate = m_nRateIndex;
            if (status != 0) candidate = 4;
            else if (m_nLastFrames == 23) candidate = 1;
            else if (m_nLastFrames == 24) candidate = 2;
            else if (m_nLastFrames == 29) candidate = 3;
            // A new rate needs three differing votes with no agreeing one between them, so one
            // lost frame before a wrap can't change it. From index 0, three wraps from frame 24 to
            // 0 make it 2.
            if (candidate == m_nRateIndex) {
                m_nRateVotes = 0;
            } else if (++m_nRateVotes >= 3) {
                m_nRateVotes = 0;
                m_nRateIndex = candidate;
                Stop(posts);
                m_nState = Stopped;
                OnFrameRateChanged(posts);
            }
        }
        // Kept only after the vote, which needs the frame before this one.
        m_nLastFrames = f;
        SetTarget(m_Current.GetFrames());
    }
    Notify(posts);
    m_qwLastReplyMs = now;
}

// --- MIDI timecode --------------------------------------------------------------------------------

void CTimecodeReceiver::OnMtc(int quarterFrame, int hours, int minutes, int seconds, int frames, int rateIndex) {
    Posts posts;
    {
        CFastSingleLock lock(m_StateLock);
        if (m_nSourceMode != 1) return;
        m_Incoming.SetTime(hours, minutes, seconds, frames);
        const int in = m_Incoming.GetFrames();
        const int cur = m_Current.GetFrames();
        // Before any position is known there is nothing to be behind or ahead of.
        const bool judged = quarterFrame != 0 && m_Current.IsSet();
        // Up to three positions in a row that lie behind, or more than 8 frames ahead, are
        // refused. With the current frame 100 and 90, 91, 92, 93 arriving, the first two change
        // nothing, the third stops the run, and the fourth becomes the position and starts it
        // again if following is on. A quarterFrame of 0 is not judged: its position is taken and
        // the run stops.
        const bool back = judged && in < cur;
        const bool ahead = judged && in > cur + 8;
        if (m_nRefusals < 3 && (back || ahead)) {
            ++m_nRefusals;
            // The refused position is discarded, so m_Incoming again matches the position in
            // force.
            m_Incoming = m_Current;
        } else if (in != cur || !m_Current.IsSet()) {
            m_nRefusals = 0;
            m_Current.SetTime(hours, minutes, seconds, frames);
            SetTarget(m_Current.GetFrames());
        }
        if (quarterFrame != 0 && m_nRefusals == 0) {
            if (!m_bRunning) Start(posts);
        } else if (quarterFrame == 0 || m_nRefusals == 3) {
            if (m_nState != Stopped || m_bRunning) Stop(posts);
        }
        // Here the source states the rate, so it is taken at once, without votes and without
        // stopping the run.
        if (rateIndex != m_nRateIndex) {
            m_nRateIndex = rateIndex;
            OnFrameRateChanged(posts);
        }
        Notify(posts);
    }
    SendPosts(posts);
    if (GetEngineSettings().bTcDebug.load())
        MtcStopwatch().Report(fmt::sprintf("**INCOMING:%02d %02d %02d %02d rate:%d cells:%d ", hours, minutes, seconds,
                                           frames, rateIndex, quarterFrame),
                              true);
}

// --- running and stopping -------------------------------------------------------------------------

void CTimecodeReceiver::Start(Posts& posts) {
    // Without following, positions and rates are still tracked but the state never becomes
    // Running.
    if (!m_bFollow || m_bRunning) return;
    m_nStartCount = m_nStallCount = 0;
    m_nState = Running;
    RestartClocks(m_Current.GetFrames());
    m_bRunning = true;
    Notify(posts);
}

void CTimecodeReceiver::Stop(Posts& posts) {
    m_nState = Stopped;
    m_nStartCount = m_nStallCount = 0;
    // The position is posted from here only if the receiver was running. Callers that want
    // WentBack or JumpedAhead write it after this returns.
    if (m_bRunning) {
        m_bRunning = false;
        Notify(posts);
    }
}

void CTimecodeReceiver::Notify(Posts& posts) {
    const int frames = m_Current.GetFrames();
    const bool running = m_nState == Running;
    // Small moves are kept back to spare the window: after 100 was posted, 101 and 102 are silent
    // and 103 is sent. A change between running and not running is sent at any distance. The
    // subtraction is done in long long so it cannot overflow.
    if (m_nPostedFrames && std::abs(static_cast<long long>(frames) - *m_nPostedFrames) <= 2 &&
        running == m_bPostedRunning)
        return;
    // Recorded before delivery; SendPosts clears it again if the post doesn't arrive.
    m_nPostedFrames = frames;
    m_bPostedRunning = running;
    posts.push_back({false, 0, running ? 1u : 0u, m_Current.IsSet() ? static_cast<std::int64_t>(m_Current.GetValue()) : 0});
}

void CTimecodeReceiver::OnFrameRateChanged(Posts& posts) {
    static constexpr std::uint64_t kRateWParam[5] = {5, 0, 1, 2, 3};
    // The receiving program numbers the rates differently: index 1 to 4 goes out as 0 to 3, and
    // index 0 or one outside the table as 5.
    const std::uint64_t wParam = m_nRateIndex >= 0 && m_nRateIndex <= 4 ? kRateWParam[m_nRateIndex] : 5;
    posts.push_back({true, m_nRateIndex, wParam, m_nRateIndex == 4 ? 1 : 0});
}

void CTimecodeReceiver::SendPosts(const Posts& posts) {
    if (posts.empty()) return;
    // The window's handle, when one is known (a plain pair: the optional's copy tripped a false
    // "may be used uninitialized" in optimised builds).
    bool haveFront = false;
    std::uint32_t front = 0;
    {
        // The lock is held only to look up and copy the handle, not while posting.
        CFastSingleLock lock(m_StateLock);
        const std::uint64_t now = platform::uptimeMs();
        if (!m_hFrontWindow && now - m_qwFrontLookupMs >= kFrontLookupMs) {
            m_hFrontWindow = FindFrontWindow();
            m_qwFrontLookupMs = now;
        }
        haveFront = m_hFrontWindow.has_value();
        if (haveFront) front = *m_hFrontWindow;
    }
    for (const Post& post : posts) {
        if (post.rateChange) {
            // The main window's title belongs to its own thread: it is told the rate and shows it there.
            const EngineSettings& settings = GetEngineSettings();
            const platform::WindowHandle main = settings.hMainWindow.load();
            const std::uint32_t update = settings.nAssignDlgUpdate.load();
            if (main != 0 && update != 0)
                platform::MessageBus::post(main, update, static_cast<std::uint64_t>(kFrameRateTitleUpdate), post.rateIndex);
            // Looked up afresh for each rate change, so that program may start or end at any time.
            if (const auto other = platform::WindowDirectory::find(kRateWindowClass))
                platform::MessageBus::post(other->handle, m_nTimecodeDifferentMessage, post.wParam, post.lParam);
            continue;
        }
        const auto result = haveFront ? platform::MessageBus::post(front, m_nTimecodeMessage, post.wParam, post.lParam)
                                      : platform::MessageBus::PostResult::NoWindow;
        if (result == platform::MessageBus::PostResult::Posted) continue;
        // A position that did not reach the window is told again at the next timecode event,
        // even one that does not move it: a parked position would otherwise stay unseen.
        CFastSingleLock lock(m_StateLock);
        m_nPostedFrames.reset();
        if (haveFront && result == platform::MessageBus::PostResult::NoWindow) {
            // The window went; it is looked for again at the next post that finds none known.
            m_hFrontWindow.reset();
            // Zero lets the next call search at once, provided the uptime has reached the search
            // interval. The remaining posts of this list count as undelivered without being tried.
            m_qwFrontLookupMs = 0;
            haveFront = false;
        }
    }
}

// --- the drop-out watch ---------------------------------------------------------------------------

void CTimecodeReceiver::CheckDropout() {
    Posts posts;
    {
        CFastSingleLock lock(m_StateLock);
        if (m_nSourceMode != 1 || m_nState != Running) return;
        const int frames = m_Current.GetFrames();
        // The same frame at two checks in a row means the timecode has ceased. With a period of
        // 250 ms the run therefore ends roughly 250 to 500 ms after the last movement.
        if (frames == m_nDropoutFrames) Stop(posts);
        m_nDropoutFrames = frames;
    }
    SendPosts(posts);
}

void CTimecodeReceiver::DropoutThread() {
    LogNewThread("MTCDropout");
    int period = kDefaultDropoutMs;
    // Read once as the thread starts, so a changed value has no effect on a running watch. Zero or
    // a negative number falls back to 250 ms.
    CCurrentUserRegistryObject().ReadInt(SuiteRegistryKey, kDropoutValueName, period, kDefaultDropoutMs);
    if (period <= 0) period = kDefaultDropoutMs;
    std::unique_lock lock(m_DropoutLock);
    while (!m_bDropoutStop) {
        if (platform::Clock::instance().waitFor(m_DropoutSignal, lock, platform::Clock::Millis(period),
                                                [this] { return m_bDropoutStop; }))
            break;
        // The check takes the state lock and may post messages, so the drop-out lock is let go
        // first; the destructor can then set its flag without waiting for that work.
        lock.unlock();
        CheckDropout();
        lock.lock();
    }
}

}  // namespace korvane
