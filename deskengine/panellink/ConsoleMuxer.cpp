/*
 * Carries messages between the engine's link pair and the serial links of the console's panels.
 * The constructor opens the ports and scans them before it attaches the engine side, since the
 * engine asks for the panel list the scan builds. The Q2Con thread reads the engine's messages,
 * carries out muxer, timing and firmware commands itself and posts the rest to the link that owns
 * the addressed panel. Panel messages return through HandOver. m_LinksLock guards the table of
 * links, m_Lock the writes towards the engine, and Shutdown stops the threads' waits before it
 * frees the links.
 */
#include "deskengine/panellink/ConsoleMuxer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include <fmt/printf.h>

#include "common/registry/CurrentUserRegistryObject.h"
#include "common/base/FastSingleLock.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/base/LogNewThread.h"
#include "common/names/IoNames.h"
#include "common/names/RegistryNames.h"
#include "common/devices/ConsoleLinkSwitches.h"
#include "common/devices/OccLink.h"
#include "common/devices/SocketComms.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/base/FormatBits.h"
#include "deskengine/base/Stopwatch.h"
#include "platform/system/Clock.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
using Millis = std::chrono::milliseconds;
namespace Type = ConsoleMessageType;

// Route logs a full queue at most once in this time; otherwise a stuck link would add a line for
// every message.
constexpr std::uint32_t kFullReportMs = 2000;

// Low byte first, as AppendInt16 writes it. The cast restores the sign: FF FF reads as -1, not
// 65535. Bytes past the end of the message count as zero.
std::int32_t Int16At(const ConsoleMessage& m, std::size_t at) {
    return static_cast<std::int16_t>(m.ByteAt(at) | m.ByteAt(at + 1) << 8);
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not run
// into the sign bit of an int.
std::int32_t Int32At(const ConsoleMessage& m, std::size_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(m.ByteAt(at)) |
                                     static_cast<std::uint32_t>(m.ByteAt(at + 1)) << 8 |
                                     static_cast<std::uint32_t>(m.ByteAt(at + 2)) << 16 |
                                     static_cast<std::uint32_t>(m.ByteAt(at + 3)) << 24);
}

// Link 3 has the value "BR:3", in which StartPollThreads stores the link's baud rate.
std::string BaudValueName(int link) { return "BR:" + std::to_string(link); }

}  // namespace

// The scan runs on the constructing thread before StartPollThreads, so its questions and answers
// do not mix with polling on the same ports.
CConsoleMuxer::CConsoleMuxer(ConsoleMuxerHost* root, CConsolePanelMap* panelMap,
                             CGenericCommunicationsDevice* toConsole, CGenericCommunicationsDevice* fromConsole)
    : m_pRoot(root), m_pPanelMap(panelMap) {
    const CCurrentUserRegistryObject user;
    user.ReadInt(SuiteRegistryKey, ComPortTimeoutValueName, m_nComPortTimeout, ComPortTimeoutDefault);
    LogIfTracing("Console Muxer starting...\n");
    ReadComNumbers();
    LogMessage("Setting up COM Ports...\n");
    OpenLinks();
    BootScan();

    if (toConsole != nullptr) {
        m_pToConsole = toConsole;
        // With no second link the first one carries both directions.
        m_pFromConsole = fromConsole != nullptr ? fromConsole : toConsole;
        m_pToConsoleQueue = dynamic_cast<CToConsoleQueue*>(m_pToConsole);
        // A from-console link that is a queue takes the panels' messages itself.
        if (auto* queue = dynamic_cast<CFromConsoleQueue*>(m_pFromConsole)) m_pEngineQueue = queue;
        // A link that was passed in needs no enStartQueue command: the event is set at once, so
        // the wait below is not held up.
        m_Q2ConStart.set();
    } else {
        AttachRemoteEngine();
    }
    // A program asked to end while starting starts no queue or poll thread: Shutdown finds
    // nothing running.
    if (Stopping()) return;
    // Must run before the wait below: this thread reads the enStartQueue command that sets the
    // event.
    m_Q2ConThread = std::thread(&CConsoleMuxer::ThreadQToConsole, this);
    // A remote engine releases the queue once it has read the panel list.
    bool released = false;
    // Waits in short steps, so that a stop request is seen between them. The steps add up to at
    // most about kStartWaitMs.
    for (std::uint32_t waited = 0; !released && waited < kStartWaitMs && !Stopping(); waited += kStopCheckMs)
        released = m_Q2ConStart.wait(Millis(kStopCheckMs));
    if (!released && Stopping()) return;
    if (!released) {
        if (m_pRoot != nullptr) {
            m_pRoot->EndProcess(-1);
        } else {
            // Ends the process without running destructors, so the Q2Con thread that has just
            // started needs no join.
            std::_Exit(-1);
        }
    }
    // Con2Q only empties the muxer's own queue. An engine that passed in a CFromConsoleQueue takes
    // the messages out itself.
    if (m_pEngineQueue == &m_FromConsoleQueue) m_Con2QThread = std::thread(&CConsoleMuxer::ThreadQFromConsole, this);
    StartPollThreads();
}

// The joins are here and not in Shutdown, because the queue threads call Shutdown themselves after
// an error and a thread cannot join itself.
CConsoleMuxer::~CConsoleMuxer() {
    Shutdown();
    if (m_Q2ConThread.joinable()) m_Q2ConThread.join();
    if (m_Con2QThread.joinable()) m_Con2QThread.join();
}

void CConsoleMuxer::ReadComNumbers() {
    const CCurrentUserRegistryObject user;
    for (int n = 0; n < kSerialLinkCount; ++n) m_nComNumbers[static_cast<std::size_t>(n)] = kSerialLinks[static_cast<std::size_t>(n)].defaultCom;
    int firewire = 1;
    user.ReadInt(SuiteRegistryKey, FireWireUsbComPortValueName, firewire, 1);
    // Only 1 to 254 is accepted: 0 or 300 falls back to 1, which OpenLinks treats as the adaptor
    // with the inverted line.
    m_nComNumbers[enCOMFW] = firewire >= 1 && firewire <= 254 ? firewire : 1;

    int offset = 0;
    std::uint32_t newComPort = 1;
    // The stored offset counts only if the marker can be read and is 0. In any other case both
    // values are written as 0 and this run uses no offset; a later run then reads whatever offset
    // has been set since.
    if (user.ReadDword(SuiteRegistryKey, NewComPort1ValueName, newComPort, 1) && newComPort == 0) {
        user.ReadInt(SuiteRegistryKey, ComPortOffsetValueName, offset, 0);
    } else {
        user.WriteDword(SuiteRegistryKey, NewComPort1ValueName, 0);
        user.WriteDword(SuiteRegistryKey, ComPortOffsetValueName, 0);
    }
    if (offset > 0) {
        for (int n = 0; n < kSerialLinkCount; ++n) {
            // With an offset of 2, a card link that defaults to COM 11 moves to COM 13. Links that
            // are not on the card keep their number.
            if (kSerialLinks[static_cast<std::size_t>(n)].onSerialCard) m_nComNumbers[static_cast<std::size_t>(n)] += offset;
        }
    }
}

void CConsoleMuxer::OpenLinks() {
    for (int n = 0; n < kSerialLinkCount; ++n) {
        const int com = m_nComNumbers[static_cast<std::size_t>(n)];
        // The slot stays null, so each user of m_pLinks has to test for that.
        if (com <= 0) continue;
        LogMessage(fmt::sprintf("Link %2d = COM %2d  - %s", n, com, SerialLinkName(n).c_str()));
        auto link = std::make_unique<CSerialComms>(n, this, com, &m_pPanelMap->GetPollList(n));
        link->SetTimeout(m_nComPortTimeout);
        if (n == enCOMFW && com == 1) {
            // The USB adaptor on COM 1 drives its line the other way round.
            link->m_bInvertRts = true;
            // The port is already open when the flag is set, so it is opened again at the same
            // rate for the flag to take effect.
            if (link->IsOpen()) link->Reopen(static_cast<int>(link->m_dwBaudRate.load()));
        }
        // Kept even when its port did not open; the users test IsOpen before they send.
        m_pLinks[static_cast<std::size_t>(n)] = std::move(link);
    }
}

void CConsoleMuxer::AttachRemoteEngine() {
    if (m_pRoot != nullptr) m_pRoot->SetMainWindowTitle("Attaching to PC....");
    std::string host;
    CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, IpMasterValueName, host, LocalHostName);
    m_pRemoteLink = std::make_unique<CSocketComms>(false);
    std::uint32_t attempts = 0;
    while (!m_pRemoteLink->Open(kRemoteEnginePort, host, 0)) {
        // The pause between attempts is cut short by a stop request.
        bool stopping = Stopping();
        for (std::uint32_t slept = 0; !stopping && slept < kAttachRetryMs; slept += kStopCheckMs) {
            platform::sleepMs(kStopCheckMs);
            stopping = Stopping();
        }
        // A stop request ends the attempts at once; otherwise they end after kAttachAttempts
        // failures.
        if (stopping || ++attempts >= kAttachAttempts) {
            LogMessage(stopping ? "Attaching to the remote engine ended: the program is stopping"
                                : "The remote engine at " + host + " could not be reached");
            if (m_pRoot != nullptr) {
                m_pRoot->EndProcess(-1);
            } else {
                std::_Exit(-1);
            }
            // Reached when the host's EndProcess returns. The constructor cannot go on without a
            // link, so its caller gets the exception.
            throw std::runtime_error("the remote engine was not attached");
        }
    }
    if (m_pRoot != nullptr) m_pRoot->SetMainWindowTitle("Attached to XP....");
    // One socket carries both directions. m_pRemoteLink owns it and these two pointers only borrow
    // it.
    m_pToConsole = m_pRemoteLink.get();
    m_pFromConsole = m_pRemoteLink.get();
}

void CConsoleMuxer::StartPollThreads() {
    const CCurrentUserRegistryObject user;
    std::shared_lock links(m_LinksLock);
    for (int n = 0; n < kSerialLinkCount; ++n) {
        CSerialComms* link = m_pLinks[static_cast<std::size_t>(n)].get();
        if (link != nullptr) {
            // The HasThread test keeps a link that already polls from getting a second thread.
            if (m_pPanelMap->GetPollList(n).m_bEnabled && !link->HasThread()) link->StartPolling();
            // Lifts the pause that the boot scan put on the link.
            link->m_bPause = false;
            user.WriteDword(SuiteRegistryKey, BaudValueName(n), link->m_dwBaudRate);
        } else {
            // A link that was not created still gets a value, the table's default, so there is one
            // for each link number.
            user.WriteDword(SuiteRegistryKey, BaudValueName(n), kSerialLinks[static_cast<std::size_t>(n)].baudRate);
        }
    }
}

// The lock covers only the look-up. The pointer stays valid until Shutdown frees the links.
CSerialComms* CConsoleMuxer::GetLink(int link) const {
    if (link < 0 || link >= kSerialLinkCount) return nullptr;
    std::shared_lock links(m_LinksLock);
    return m_pLinks[static_cast<std::size_t>(link)].get();
}

// May be called by the owner and by the queue threads, more than once. A second caller waits at
// the mutex until the first has finished and then finds nothing left to do.
void CConsoleMuxer::Shutdown() {
    // Set before the mutex is taken, so the loops see the stop even while another call holds it.
    m_bStop = true;
    std::lock_guard once(m_ShutdownMutex);
    if (m_bShutDownDone) return;
    m_bShutDownDone = true;

    // First every link stops reading and the queues let their waiters go, then each poll
    // thread is waited for, and only then are the links freed.
    {
        // Shared and not exclusive: Route may be waiting for room with the table locked shared,
        // and only the wake-up below lets it go. An exclusive lock at this point would wait for it
        // without end.
        std::shared_lock links(m_LinksLock);
        for (const auto& link : m_pLinks) {
            if (link) {
                link->m_bStop = true;
                // The qualified name calls the base class's Abort directly, without virtual
                // dispatch.
                link->CSerialPortAdaptor::Abort();
                link->GetSendQueue().WakeWaiters();
            }
        }
    }
    m_FromConsoleQueue.Close();
    // The queue threads wait on the engine's side: their reads and writes end now.
    if (m_pRemoteLink) {
        m_pRemoteLink->Abort();
    } else {
        if (m_pToConsole != nullptr) m_pToConsole->Abort();
        // A link used for both directions is aborted once.
        if (m_pFromConsole != nullptr && m_pFromConsole != m_pToConsole) m_pFromConsole->Abort();
    }
    {
        std::shared_lock links(m_LinksLock);
        for (const auto& link : m_pLinks) {
            if (link) link->Stop();
        }
    }
    {
        // Waits until no thread reads the table any more, then frees the links. From here on
        // GetLink answers null.
        std::unique_lock links(m_LinksLock);
        for (auto& link : m_pLinks) link.reset();
    }
    if (m_pRoot != nullptr) m_pRoot->PostQuit();
}

void CConsoleMuxer::HandOver(const std::uint8_t* message, int length, const std::atomic<bool>& stop) {
    if (stop || m_bStop) return;
    if (m_pRemoteLink) {
        // Poll threads of several links can arrive here at once, and Q2Con answers on the same
        // socket.
        CFastSingleLock lock(m_Lock);
        try {
            // SendMessage needs a writable buffer, because a framed send stores the length in byte
            // 0. Anything past 64 bytes is cut off.
            std::array<std::uint8_t, ConsoleMessage::kMaxLength> copy{};
            const int size = std::min<int>(length, ConsoleMessage::kMaxLength);
            std::copy_n(message, size, copy.begin());
            SendMessage(*m_pRemoteLink, copy.data(), size);
        } catch (const Error&) {
            // The remote engine is gone; Q2Con sees it and shuts the muxer down.
        }
        return;
    }
    // The count is looked at only for the trace: each look locks the queue the engine reads.
    if (IsConsoleTraceOn() && m_pEngineQueue->GetCount() > kMaxQueued)
        LogMessage(fmt::sprintf("qFromConsole is Full:%d", m_pEngineQueue->GetCount()));
    // The links hold their polls back while the engine is behind (IsEngineBehind), so only the
    // answers of polls already under way arrive here then; they take the slots above kMaxQueued.
    m_pEngineQueue->Push(message, length, -1, stop);
}

// False for a remote engine, whose panel messages go straight to the socket and never fill this
// queue.
bool CConsoleMuxer::IsEngineBehind() const {
    return !m_pRemoteLink && m_pEngineQueue != nullptr && m_pEngineQueue->GetCount() > kMaxQueued;
}

// For messages that Q2Con makes itself, the firmware replies and link statistics. No serial link's
// stop flag applies to them, so the muxer's own one ends the wait.
void CConsoleMuxer::QueueForEngine(const std::uint8_t* message, int length) {
    m_pEngineQueue->Push(message, length, -1, m_bStop);
}

// --- Q2Con ------------------------------------------------------------------------------------

void CConsoleMuxer::ThreadQToConsole(CConsoleMuxer* muxer) {
    LogNewThread("Q2Con");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    // Each message is taken as it arrives. On the engine's queue its writer never waits for that;
    // on any other link (a memory channel, a remote engine's socket) the writer's link says.
    while (!muxer->m_bStop) {
        try {
            CGenericCommunicationsDevice& link = *muxer->m_pToConsole;
            if (!link.IsOpen()) link.ThrowError(Error::LinkNotOpened);
            // The read waits for the next message; a link that closes or is aborted (Shutdown)
            // ends it with an error.
            ConsoleMessage message;
            ReadMessage(link, message);
            // Shutdown may have run while the read was waiting, and then there may be no links
            // left to route to.
            if (muxer->m_bStop) break;
            // Drops of a full queue are told by this thread, never by the engine's that wrote.
            if (muxer->m_pToConsoleQueue != nullptr) muxer->m_pToConsoleQueue->ReportDrops();
            // What the muxer does not handle itself belongs to a panel.
            if (!muxer->HandleLocalMessage(message)) muxer->Route(message);
        } catch (const std::exception&) {
            // An error caused by Shutdown's own abort just ends the loop. Any other error takes
            // the whole muxer down; Shutdown sets m_bStop, so the loop ends at its next test.
            if (muxer->m_bStop) break;
            LogMessage("Catch ThreadQToConsole");
            muxer->Shutdown();
        }
    }
}

// Answers -1 for an address that does not name a single panel and for a link number outside the
// table. The callers then drop the message.
int CConsoleMuxer::LinkOf(const CConsolePanelMap& map, PanelAddress panel) {
    if (!panel.IsPanel()) return -1;
    const int n = map.GetPanelLink(panel.id, panel.type);
    return n >= 0 && n < kSerialLinkCount ? n : -1;
}

void CConsoleMuxer::Route(const ConsoleMessage& message) {
    const int n = LinkOf(*m_pPanelMap, message.Address());
    if (n < 0) return;
    // Held to the end, the wait for room included, so the link cannot be freed while its queue is
    // in use.
    std::shared_lock links(m_LinksLock);
    CSerialComms* link = m_pLinks[static_cast<std::size_t>(n)].get();
    if (link == nullptr || !link->IsOpen()) return;
    CPacketQueue& queue = link->GetSendQueue();
    if (queue.GetCount() > kMaxQueued) {
        const std::uint32_t now = platform::tickCount();
        if (now - m_nLastFullReport > kFullReportMs) {
            m_nLastFullReport = now;
            LogMessage(fmt::sprintf("ToConsole is Full:%d", queue.GetCount()));
        }
        // Lets IsToConsoleSaturated see that Q2Con itself is held up. While it waits here, the
        // engine's messages for all other links wait too.
        m_bWaitingForRoom = true;
        const bool room = queue.WaitForRoom(kMaxQueued, m_bStop);
        m_bWaitingForRoom = false;
        // No room was gained, as when the muxer stops: the message is dropped.
        if (!room) return;
    }
    link->Post(std::make_unique<CDataPacket>(message.data(), static_cast<int>(message.size())));
}

// One full place is enough: Route waiting, the engine's queue, or the send queue of any link. The
// flag comes first because it needs no lock.
bool CConsoleMuxer::IsToConsoleSaturated() const {
    if (m_bWaitingForRoom) return true;
    if (m_pToConsoleQueue != nullptr && m_pToConsoleQueue->GetCount() > kMaxQueued) return true;
    std::shared_lock links(m_LinksLock);
    for (const auto& link : m_pLinks) {
        if (link && link->GetSendQueue().GetCount() > kMaxQueued) return true;
    }
    return false;
}

// True means the message is used up here and must not be routed. Firmware messages are handled on
// this thread because each one has to be followed by reading the panel's replies.
bool CConsoleMuxer::HandleLocalMessage(const ConsoleMessage& message) {
    switch (message.Type()) {
        case Type::FirmwareStart:
        case Type::FirmwareData:
        case Type::FirmwareEnd: FirmwareExchange(message); return true;
        case Type::LinkTiming: SetLinkTiming(message); return true;
        case Type::MuxerCommand: HandleMuxerCommand(message); return true;
        default: return false;
    }
}

// Bytes 4-5 hold the RTS delay, 8-11 the timeout, 12-13 the gap and 16-19 the block size. Only
// links at 921600 baud take all four; the others get fixed values for their speed and just the
// timeout from the message.
void CConsoleMuxer::SetLinkTiming(const ConsoleMessage& m) {
    std::shared_lock links(m_LinksLock);
    for (const auto& link : m_pLinks) {
        if (!link || !link->IsOpen()) continue;
        switch (link->m_dwBaudRate) {
            case 19200:
                link->m_dwRtsDelay = 500;
                link->m_dwMessageGap = 100;
                link->m_dwPollGap = 100;
                break;
            case 921600: {
                link->m_dwRtsDelay = Int16At(m, 4);
                // The gaps are waits in milliseconds: a negative one means none, not 49 days.
                const auto gap = static_cast<std::uint32_t>(std::max(0, Int16At(m, 12)));
                link->m_dwMessageGap = gap;
                link->m_dwPollGap = gap;
                link->m_dwBlockSize = static_cast<std::uint32_t>(Int32At(m, 16));
                break;
            }
            default:
                link->m_dwRtsDelay = 100;
                link->m_dwMessageGap = 20;
                link->m_dwPollGap = 20;
                break;
        }
        link->SetTimeout(Int32At(m, 8));
    }
}

// The 4 header bytes, the sub-command and these 59 bytes make up a full 64-byte message. The lock
// keeps the answer apart from what Con2Q writes to the same link.
void CConsoleMuxer::AnswerMuxerCommand(std::uint8_t subCommand, const std::array<std::uint8_t, 59>& block) {
    CFastSingleLock lock(m_Lock);
    SendMuxerCommand(*m_pFromConsole, subCommand, block.data());
}

void CConsoleMuxer::HandleMuxerCommand(const ConsoleMessage& m) {
    // Starts as zeroes, so bytes that an answer does not fill go out as 0.
    std::array<std::uint8_t, 59> block{};
    switch (m.ByteAt(4)) {
        case enCountPanels:
            block[0] = static_cast<std::uint8_t>(m_pPanelMap->GetFoundPanelCount());
            AnswerMuxerCommand(enCountPanels, block);
            break;
        case enGetPanel: {
            // An index beyond the list answers an empty entry: the engine's question was wrong,
            // not the link.
            const std::int32_t index = Int32At(m, 5);
            // Bytes 0 to 7 of the answer are the panel's READ_ID reply and 8 to 11 its link
            // number, low byte first: link 10 gives 0A 00 00 00.
            if (index >= 0 && index < m_pPanelMap->GetFoundPanelCount()) {
                const PanelEntry entry = m_pPanelMap->GetFoundPanel(index);
                std::copy(entry.reply.begin(), entry.reply.end(), block.begin());
                const auto link = static_cast<std::uint32_t>(entry.link);
                for (int i = 0; i < 4; ++i) block[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(link >> (8 * i));
            }
            AnswerMuxerCommand(enGetPanel, block);
            break;
        }
        // Ends the constructor's wait, after which the poll threads start.
        case enStartQueue: m_Q2ConStart.set(); break;
        case enResumePolling:
            // Changes the priority of the calling thread, Q2Con, not that of the poll threads.
            platform::Thread::setCurrentPriority(platform::Thread::Priority::Highest);
            SetAllPolling(true);
            break;
        case enPausePolling:
            platform::Thread::setCurrentPriority(platform::Thread::Priority::Normal);
            SetAllPolling(false);
            break;
        case enFirstBoot:
            block[0] = static_cast<std::uint8_t>(m_pPanelMap->GetFirstBoot());
            AnswerMuxerCommand(enFirstBoot, block);
            break;
        case enLinkStatistics: {
            const int n = m.ByteAt(5);
            CSerialComms* link = n < kSerialLinkCount ? GetLink(n) : nullptr;
            // A link number outside the table, or a link that was not created, gets no answer.
            if (link == nullptr) break;
            std::array<std::uint8_t, ConsoleMessage::kMaxLength> stats{};
            stats[0] = static_cast<std::uint8_t>(stats.size());
            stats[1] = Type::LinkStatistics;
            stats[2] = static_cast<std::uint8_t>(n);
            stats[3] = 0xFF;
            stats[4] = enLinkStatistics;
            // Two bytes per counter from byte 5, low byte first: type 0 in bytes 5 and 6, type 1
            // in 7 and 8. The message has room for 29 counters, so the array must not grow past
            // that. Only the low 16 bits are sent: 65536 reads as 0.
            for (std::size_t type = 0; type < link->m_nFailures.size(); ++type) {
                const auto count = static_cast<std::uint16_t>(link->m_nFailures[type].load());
                stats[5 + 2 * type] = static_cast<std::uint8_t>(count);
                stats[6 + 2 * type] = static_cast<std::uint8_t>(count >> 8);
            }
            // Goes through the queue of the panels' messages, unlike the other answers, which are
            // written to the engine's link directly.
            QueueForEngine(stats.data(), static_cast<int>(stats.size()));
            break;
        }
        default: break;
    }
}

void CConsoleMuxer::SetAllPolling(bool on) {
    std::shared_lock links(m_LinksLock);
    for (const auto& link : m_pLinks) {
        // A link whose poll list is disabled has no poll thread from StartPollThreads, so it is
        // left alone.
        if (link && link->IsOpen() && link->m_pPollList->m_bEnabled) link->SetPolling(on);
    }
}

// Sends one firmware message and reads its replies before it returns. All other messages from the
// engine wait meanwhile, and the shared lock keeps the link from being freed.
void CConsoleMuxer::FirmwareExchange(const ConsoleMessage& m) {
    const int n = LinkOf(*m_pPanelMap, m.Address());
    if (n < 0) return;
    std::shared_lock links(m_LinksLock);
    CSerialComms* link = m_pLinks[static_cast<std::size_t>(n)].get();
    if (link == nullptr || !link->IsOpen()) return;

    // Points at the whole 64-byte store, so bytes 4, 5 and 7 can be read even when the message is
    // shorter.
    const std::uint8_t* bytes = m.storage().data();
    // A data message sends as many bytes as its byte 0 says: one that says more than it carries
    // is refused alone, and the links stay up.
    if (m.Type() == Type::FirmwareData && bytes[0] > m.size()) {
        LogMessage(fmt::sprintf("A firmware data message of %u bytes says it holds %u: not sent",
                                static_cast<unsigned>(m.size()), static_cast<unsigned>(bytes[0])));
        return;
    }
    const std::uint32_t savedTimeout = link->GetTimeout();
    // Holds for this exchange only; the saved timeout is put back at the end, or in the catch when
    // the send throws.
    link->SetTimeout(bytes[4] == 0xAA && bytes[5] == 0x58 ? 5000 : 1333);
    std::uint8_t replyType = Type::FirmwareStartReply;
    // Start and end messages go out as 9 bytes whatever their own size; a data message is as long
    // as its byte 0 says.
    int length = 9;
    if (m.Type() == Type::FirmwareData) {
        replyType = Type::FirmwareDataReply;
        length = bytes[0];
    } else if (m.Type() == Type::FirmwareEnd) {
        replyType = Type::FirmwareEndReply;
    }
    // With 5B in byte 4 or 5 nothing is sent, but for a start or data message the replies are
    // still read below.
    if (bytes[4] == 0x5B || bytes[5] == 0x5B) {
        TraceLine("MISS READ");
    } else {
        platform::sleepMs(link->m_dwMessageGap);
        // Copied because a framed send writes the length into byte 0 and the message is const.
        std::array<std::uint8_t, ConsoleMessage::kMaxLength> copy = m.storage();
        try {
            SendMessage(*link, copy.data(), length);
        } catch (...) {
            link->SetTimeout(static_cast<int>(savedTimeout));
            throw;
        }
    }
    if (m.Type() != Type::FirmwareEnd) {
        // One reply is expected for each bit set in byte 7: 0x05 waits for two. A byte of 0 still
        // waits for one.
        int expected = std::max(1, std::popcount(bytes[7]));
        int attempts = 3;
        // The three attempts are shared by all the replies and only misses use them up: with two
        // expected, one reply and three misses end the loop. A message of the wrong type counts as
        // a miss.
        while (expected > 0 && attempts > 0 && !m_bStop) {
            std::array<std::uint8_t, 9> reply{};
            if (ReadReplyOfType(*link, replyType, reply)) {
                QueueForEngine(reply.data(), static_cast<int>(reply.size()));
                --expected;
            } else {
                --attempts;
            }
        }
    }
    link->SetTimeout(static_cast<int>(savedTimeout));
}

// --- Con2Q ------------------------------------------------------------------------------------

void CConsoleMuxer::ThreadQFromConsole(CConsoleMuxer* muxer) {
    LogNewThread("Con2Q");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Normal);
    std::vector<std::uint8_t> block(muxer->EngineBlockSize());
    while (!muxer->m_bStop) {
        try {
            // A framed link takes one message a write; an unframed one as many as its block holds.
            const ConsoleLinkSwitches* switches = ConsoleLinkSwitches::Of(*muxer->m_pFromConsole);
            // A block with room for fewer than two slots is also handled one message at a time.
            const bool one = (switches != nullptr && switches->IsFramed()) ||
                             block.size() < 2 * CFromConsoleQueue::kSlotSize;
            // A closed engine link is noticed within the wait even when nothing is queued.
            if (const std::size_t size = muxer->m_FromConsoleQueue.Take(block, one, Millis(100))) {
                muxer->WriteToEngine(std::span(block.data(), size), one);
                continue;
            }
            if (!muxer->m_pFromConsole->IsOpen()) muxer->m_pFromConsole->ThrowError(Error::LinkNotOpened);
        } catch (const std::exception&) {
            if (muxer->m_bStop) break;
            LogMessage("Catch ThreadQFromConsole");
            muxer->Shutdown();
        }
    }
}

// Never less than one slot, so the longest message fits even if the channel is smaller.
std::size_t CConsoleMuxer::EngineBlockSize() const {
    // The engine's memory channel takes blocks of its size; any other link one message a write.
    if (const auto* channel = dynamic_cast<const COccLink*>(m_pFromConsole))
        return std::max<std::size_t>(channel->GetSize(), CFromConsoleQueue::kSlotSize);
    return CFromConsoleQueue::kSlotSize;
}

void CConsoleMuxer::WriteToEngine(std::span<std::uint8_t> block, bool one) {
    CFastSingleLock lock(m_Lock);
    if (one) {
        // block[0] is the length byte that the queue put before the message. SendMessage adds its
        // own prefix or frame, so it is passed as the length and not sent twice.
        SendMessage(*m_pFromConsole, block.data() + 1, block[0]);
    } else {
        // The messages as the link carries them, each after its length byte: one write.
        m_pFromConsole->Write(block.data(), static_cast<int>(block.size()));
    }
}

// --- Boot scan --------------------------------------------------------------------------------

bool CConsoleMuxer::ProbePanel(CSerialComms& link, int linkNumber, std::uint8_t panelId, std::uint8_t panelType) {
    platform::sleepMs(0);
    // Clears what a late answer to an earlier probe may have left, which would otherwise be read
    // as this panel's reply.
    link.DrainInput(100);
    ConsoleMessage readId(Type::ReadId, panelId, panelType);
    if (!SendMessage(link, readId)) return false;
    platform::sleepMs(panelType == enAesFirewire ? 150 : 20);
    std::array<std::uint8_t, 8> reply{};
    if (!ReadReadIdReply(link, reply)) return false;
    // A reply from another address is logged and refused, so the map lists a panel only under the
    // address that was asked.
    if (reply[2] != panelId || reply[3] != panelType) {
        LogMessage(fmt::sprintf("ERROR found panel Ch:%d Pan:%s\n", reply[2], PanelTypeName(reply[3]).c_str()));
        return false;
    }
    m_pPanelMap->AddFoundPanel(linkNumber, reply);
    const std::string present = FormatBits(reply[5], true);
    const std::string slaves = FormatBits(reply[7], true);
    if (panelType == enAesFirewire) {
        LogMessage(fmt::sprintf("FOUND ID:%d %s P:%s M:%d P:%s MBM:%d SBMB:%s", reply[2],
                          reply[2] == 4 ? "[Monitor]" : "[Channel]", PanelTypeName(panelType).c_str(), reply[4],
                          present.c_str(), reply[6], slaves.c_str()));
    } else {
        LogMessage(fmt::sprintf("FOUND ID:%s P:%s M:%d P:%s MBM:%d SBMB:%s", PanelIdName(reply[2]).c_str(),
                          PanelTypeName(reply[3]).c_str(), reply[4], present.c_str(), reply[6], slaves.c_str()));
    }
    // Only the monitor panel is asked for the first-boot flag. The answer must come from that
    // panel and repeat the 16 in byte 4, and the flag is byte 6, hence a size above 6. Without
    // such an answer the map's flag stays as it was and the panel still counts as found.
    if (panelId == PanelId::Monitor && panelType == enMonitor) {
        SendGenericCommandNoData(link, PanelId::Monitor, enMonitor, 16);
        ConsoleMessage answer;
        if (ReadGenericReply(link, answer) && answer.size() > 6 && answer[2] == PanelId::Monitor &&
            answer[3] == enMonitor && answer[4] == 16) {
            m_pPanelMap->SetFirstBoot(answer[6]);
            LogMessage(answer[6] != 0 ? "First Boot TRUE" : "First Boot FALSE");
        }
    }
    return true;
}

// Each link has its own fixed list of addresses, so only those are probed: an absent panel costs a
// full read timeout.
void CConsoleMuxer::ScanLink(CSerialComms& link, int n) {
    const auto probe = [&](int id, int type) {
        // After a stop request the remaining probes answer false at once, so the loops below run
        // out quickly without touching the port.
        if (Stopping()) return false;
        return ProbePanel(link, n, static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(type));
    };
    // Probes one ID. Links 4 to 7 carry IDs 0 to 3 and links 10 to 13 carry IDs 4 to 7, hence n -
    // 4 and n - 6 below.
    const auto channelGroup = [&](int id) {
        for (const int type : {enChannelBP, enEQ, enEq4Band, enDynamics, enFaders}) probe(id, type);
    };
    switch (n) {
        case 0:
        case 1:
            for (int id = 0; id < 8; ++id) {
                for (const int type : {enChannelBP, enEQ, enEq4Band, enDynamics}) probe(id, type);
            }
            if (n == 0) {
                LogIfTracing("... Checking for Meters on Old Left Side - Link 0 (COM11)");
                for (int id = 0; id <= 8; ++id) probe(id, enMeters);
            }
            break;
        case 2:
            probe(PanelId::Monitor, enMonitor);
            probe(PanelId::Master, enFaders);
            probe(PanelId::Keys, enKeyboard);
            probe(PanelId::Master, enRevAux);
            for (int id = 0; id <= 8; ++id) probe(id, enMeters);
            probe(PanelId::Master, enExtMon16);
            break;
        case 3:
            // The Rev/Aux backplane answers at 921600 baud; older ones at 115200.
            link.Reopen(921600);
            if (probe(PanelId::Master, enRevAux)) break;
            link.Reopen(115200);
            // At most one panel is found on this link, and the port stays at the rate at which it
            // answered.
            if (probe(PanelId::Master, enFaders)) break;
            probe(PanelId::Master, enRevAux);
            break;
        case 4:
        case 5:
        case 6:
        case 7: channelGroup(n - 4); break;
        case 8: {
            const bool jog = probe(PanelId::Master, enJogBoard);
            // Written in both cases, so a 1 from an earlier run does not outlive the board.
            CLocalMachineRegistryObject().WriteDword(SuiteRegistryKey, JogBoardPresentValueName, jog ? 1 : 0);
            break;
        }
        case 9: probe(PanelId::Master, enFaders); break;
        case 10:
        case 11:
        case 12:
        case 13: channelGroup(n - 6); break;
        case enCOMFW:
            // These panels get longer than the 25 that BootScan sets; BootScan puts the normal
            // timeout back afterwards.
            link.SetTimeout(150);
            for (int id = 0; id <= 4; ++id) probe(id, enAesFirewire);
            link.SetTimeout(150);
            break;
        default: break;
    }
}

bool CConsoleMuxer::BootScan() {
    // Cleared first, so the failed reads of absent panels stay out of the event log. It is set
    // again only when the scan runs to its end.
    SetConsoleBooted(false);
    LogMessage("Booting Console");
    EngineEventLog().LogInformation("Booting Console");
    CStopwatch stopwatch("Boot Time:", false);
    for (int n = 0; n < kSerialLinkCount; ++n) {
        CSerialComms* link = m_pLinks[static_cast<std::size_t>(n)].get();
        if (link == nullptr || !link->IsOpen()) continue;
        if (Stopping()) {
            LogMessage("Boot scan ended: the program is asked to end");
            return false;
        }
        link->SetErrorTrace(false);
        // Stays set until StartPollThreads lifts it.
        link->m_bPause = true;
        // Each absent panel costs this whole timeout, and links 0 and 1 alone make 73 probes, so
        // it is kept short during the scan.
        link->SetTimeout(25);
        link->DrainInput(1000);
        LogIfTracing(fmt::sprintf(">>> Scanning COM Port:%d dx:%s.....", m_nComNumbers[static_cast<std::size_t>(n)],
                            link->GetName().c_str()));
        ScanLink(*link, n);
        link->SetErrorTrace(true);
        link->SetTimeout(m_nComPortTimeout);
    }
    // Comes after the last link because it depends on the final count of panels found.
    AddPretendDesk();
    stopwatch.Report("-");
    LogIfTracing("Booted Console in " + CStopwatch::ElapsedString(stopwatch.Elapsed()));
    const double seconds = std::chrono::duration<double>(stopwatch.Elapsed()).count();
    EngineEventLog().LogInformation(
        fmt::sprintf("Console booted with %d panels in %.1f s", m_pPanelMap->GetFoundPanelCount(), seconds));
    SetConsoleBooted(true);
    return true;
}

// Adds panels that did not answer, in two cases: the pretend setting is on and the scan found
// nothing, or production testing is on, a firewire panel was found and there are at most two
// panels in all.
void CConsoleMuxer::AddPretendDesk() {
    const CCurrentUserRegistryObject user;
    const CLocalMachineRegistryObject machine;
    std::uint32_t pretend = 0;
    std::uint32_t production = 0;
    int consoleType = ConsoleTypeSettingsDefault;
    int firstDawFader = FirstDawFaderDefault;
    user.ReadDword(SuiteRegistryKey, PretendDeskValueName, pretend, 0);
    machine.ReadDword(SuiteRegistryKey, FwProductionTestingValueName, production, 0);
    user.ReadInt(SuiteRegistryKey, ConsoleTypeSettingsValueName, consoleType, ConsoleTypeSettingsDefault);
    user.ReadInt(SuiteRegistryKey, FirstDawFaderValueName, firstDawFader, FirstDawFaderDefault);

    const int found = m_pPanelMap->GetFoundPanelCount();
    const bool empty = pretend != 0 && found == 0;
    const bool productionTest = production == 1 && m_pPanelMap->FindPanelOfType(enAesFirewire) && found <= 2;
    if (!empty && !productionTest) return;

    constexpr int kPretendLink = 4;
    const auto add = [&](int id, int type) {
        // Only the ID and type are filled in; the other bytes of the made-up reply stay 0.
        std::array<std::uint8_t, 8> reply{};
        reply[2] = static_cast<std::uint8_t>(id);
        reply[3] = static_cast<std::uint8_t>(type);
        m_pPanelMap->AddFoundPanel(kPretendLink, reply);
    };
    if (consoleType == 1) {
        // Runs for g from 0 to 5: 8 * 5 + 1 = 41 is below 49, 8 * 6 + 1 = 49 is not.
        for (int g = 0; 8 * g + 1 < 49; ++g) {
            add(g, enFaders);
            add(g, enMeters);
            // With firstDawFader at 25, groups 0 to 2 (1, 9 and 17) get channel panels too, while
            // groups 3 to 5 have only faders and meters.
            if (8 * g + 1 < firstDawFader) {
                add(g, enChannelBP);
                add(g, enDynamics);
                add(g, g % 2 == 1 ? enEQ : enEq4Band);
            }
        }
    } else {
        // Four full groups of five panels; the five master, keyboard and monitor panels below
        // bring the desk to 25.
        for (int g = 0; g < 4; ++g) {
            add(g, enChannelBP);
            add(g, enFaders);
            add(g, enDynamics);
            add(g, g % 2 == 1 ? enEQ : enEq4Band);
            add(g, enMeters);
        }
    }
    add(PanelId::Master, enRevAux);
    add(PanelId::Master, enFaders);
    add(PanelId::Master, enMeters);
    add(PanelId::Keys, enKeyboard);
    add(PanelId::Monitor, enMonitor);
}

}  // namespace korvane
