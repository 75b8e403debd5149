#include "mixengine/engine/AutomationEngine.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "common/registry/ConsoleConfig.h"
#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/devices/StarCommand.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/StatusTrace.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/Rx_PC.h"
#include "mixengine/engine/ServerSender.h"
#include "mixengine/engine/Tx_PC.h"
#include "mixengine/events/MixClear.h"
#include "mixengine/events/SharedBlockBuffer.h"
#include "mixengine/files/PassLoad.h"
#include "mixengine/files/UndoStore.h"
#include "mixengine/links/ConsoleLink.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/system/Clock.h"
#include "platform/system/FileReplacement.h"
#include "platform/system/SuiteRoot.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;
constexpr const char* kMixEngineKey = "SOFTWARE\\ZETVELK\\MIXENGINE";
constexpr int kConnectNoticeMs = 3500;
constexpr int kOfflineNoticeMs = 2000;
constexpr const char* kFrontEndWindowClass = "BravikUniqueClass";

}  // namespace

CAutomationEngine::CAutomationEngine(Hooks hooks)
    : m_Hooks(std::move(hooks)),
      m_pEvents(std::make_unique<CEventEngine>()),
      m_pModes(std::make_unique<CControlModes>(*m_pEvents)),
      m_pMixClear(std::make_unique<CMixClear>(*m_pEvents, *m_pModes)),
      m_pUndo(std::make_unique<CUndoStore>()),
      m_pPassLoad(std::make_unique<CPassLoad>(*m_pEvents, *m_pMixClear, *m_pUndo)),
      m_pPcAnswers(std::make_unique<CPcAnswers>(*m_pEvents, *m_pModes, static_cast<CPcAnswers::Host&>(*this))),
      m_pLink(std::make_unique<CConsoleLink>(*m_pEvents)),
      m_pFramePass(std::make_unique<CFramePass>(*m_pEvents, *m_pModes, *m_pLink, *m_pPcAnswers, *m_pUndo,
                                                static_cast<CFramePass::PpcClients&>(*this))),
      // The PC client link: one receiver and one sender for the program's life; once a client
      // connects, whatever goes to the PC client leaves through the sender while it is there.
      m_pRxPc(std::make_unique<CRx_PC>()),
      m_pTxPc(std::make_unique<CTx_PC>()),
      m_pServerSender(std::make_unique<CServerSender>(*m_pEvents, *m_pModes, m_pFramePass->Pending(), *m_pPcAnswers,
                                                      static_cast<CServerSender::Host&>(*this))) {
    for (int side = 0; side < SideCount; ++side) {
        m_Ready[side] = std::make_unique<platform::Event>(platform::ResetMode::Auto);
        m_Consumed[side] = std::make_unique<platform::Event>(platform::ResetMode::Auto);
    }
    // The automation front end hears when an automation mix comes to be or goes, and the
    // auto-keep count.
    m_pEvents->SetNoticePoster([](std::string_view name, int value) {
        const std::optional<platform::WindowEntry> frontEnd = platform::WindowDirectory::find(kFrontEndWindowClass);
        if (!frontEnd) return;
        const std::uint32_t message = platform::MessageBus::registerMessage(std::string(name));
        if (message != 0) platform::MessageBus::post(frontEnd->handle, message, value, 0);
    });
    m_pEvents->SetStatusShower([this](std::string_view text, int timeoutMs) { Status(text, timeoutMs); });
    // The handlers' parts, now that all of them exist.
    const auto noteRefused = [this] { NoteRefusedTag(); };
    m_Handlers.Fill({
        .answers = *m_pPcAnswers,
        .state = {.events = *m_pEvents, .noteRefused = noteRefused},
        .modes = {.events = *m_pEvents, .modes = *m_pModes, .noteRefused = noteRefused},
        .pass = {.events = *m_pEvents,
                 .modes = *m_pModes,
                 .link = *m_pLink,
                 .framePass = *m_pFramePass,
                 .mixOps = *m_pMixClear,
                 .answers = *m_pPcAnswers,
                 .loop = static_cast<CPcAnswers::Host&>(*this),
                 .startFrame = [this](std::int32_t phase) { StartFrame(phase); },
                 .noteRefused = noteRefused},
    });
    m_PcHandlerParts.emplace(FromPcHandlerParts{
        .answers = {.events = *m_pEvents,
                    .pending = m_pFramePass->Pending(),
                    .modes = *m_pModes,
                    .answers = *m_pPcAnswers,
                    .noteRefused = noteRefused},
        .console = {.events = *m_pEvents,
                    .pending = m_pFramePass->Pending(),
                    .modes = *m_pModes,
                    .answers = *m_pPcAnswers,
                    .framePass = *m_pFramePass,
                    .mixOps = *m_pMixClear,
                    .consoleType = [this] { return m_nConsoleType; },
                    .noteRefused = noteRefused},
        .mix = {.events = *m_pEvents,
                .pending = m_pFramePass->Pending(),
                .mixOps = *m_pMixClear,
                .noteRefused = noteRefused},
    });
}

CAutomationEngine::~CAutomationEngine() {
    if (m_Thread.joinable() && !Stop()) {
        // The thread outlived its wait: what it uses stays, for the process's end to take.
        (void)m_pEvents.release();
        (void)m_pModes.release();
        (void)m_pMixClear.release();
        (void)m_pPassLoad.release();
        (void)m_pUndo.release();
        (void)m_pPcAnswers.release();
        (void)m_pLink.release();
        (void)m_pReceiver.release();
        (void)m_pStar.release();
        (void)m_pBlockBuffer.release();
        (void)m_pRxPc.release();
        (void)m_pTxPc.release();
        (void)m_pServerSender.release();
        return;
    }
    // A pass file still being read wakes the loop when it is done: the read ends before the
    // events it would wake go.
    m_pPassLoad.reset();
}

void CAutomationEngine::Status(std::string_view text, int timeoutMs) {
    if (m_Hooks.showStatus) m_Hooks.showStatus(text, timeoutMs);
}

void CAutomationEngine::Start() {
    CConsoleConfig config;
    m_nConsoleType = GetConsoleConfiguration().BravikConsoleType;
    m_pEvents->SetReplaySender([link = m_pLink.get()](int path, int process, int control, std::int16_t value) {
        link->SendReplayEvent(path, process, control, value, true);
    });
    m_pModes->modeSender = [link = m_pLink.get()](int path, int process, int control, int mode) {
        link->SendReplayMode(path, process, control, mode);
    };
    m_pModes->mtrMtiSender = [link = m_pLink.get()](int which, int partition, int state, int option) {
        link->SendMtrMtiState(which, partition, state, option);
    };
    m_pLink->SetBroadcast([events = m_pEvents.get()](int path, int process, int control, int value) {
        events->BroadcastValue(path, process, control, static_cast<std::int16_t>(value));
    });
    m_pReceiver = std::make_unique<CRecordReceiver>(Flags().AutomationLinkSharedMemory.load());
    m_pLink->SetCrossedSafety([pass = m_pFramePass.get()](int path, int process, int control, std::int16_t value,
                                                          std::int16_t replay) {
        return pass->FindCrossedSafety(path, process, control, value, replay);
    });
    WireAutomationFiles();
    m_pEvents->SetServerSender([sender = m_pServerSender.get()](bool full, bool fast, bool replayFast) {
        sender->SendAutomationToServer(full, fast, replayFast);
    });
    m_Thread = std::thread([this] { Run(); });
}

bool CAutomationEngine::Stop() {
    m_bStop = true;
    m_Stopping.set();
    m_Ready[StopSide]->set();
    if (m_pLink) m_pLink->Cancel();
    if (m_pReceiver) m_pReceiver->Abort();
    if (m_pRxPc) m_pRxPc->Abort();
    if (!m_Thread.joinable()) return true;
    if (m_Finished.wait(kStopWait)) {
        m_Thread.join();
        return true;
    }
    m_Thread.detach();
    return false;
}

void CAutomationEngine::Run() {
    platform::Thread::setCurrentName("MixEngEngine");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    platform::Thread::setCurrentSlice(kFrameThreadSlice);
    StatusTrace("thread MixEng : 0x%lx\n", static_cast<unsigned long>(pthread_self()));
    EngineFlags& flags = Flags();
    if (flags.AutomationLinkEnabled) Status("Automation is Waiting...", -1);
    m_pLink->BringUp();
    if (!flags.AutomationLinkSharedMemory) m_pReceiver->SetDevice(m_pLink->GetDevice());
    else if (!flags.EngineOffline && !m_bStop) m_pReceiver->Attach();
    if (!m_bStop && ConnectToConsole()) {
        m_bConnected = true;
        if (m_Hooks.connected) m_Hooks.connected();
        if (m_nConsoleType != 8) {
            if (flags.EngineOffline) Status("Automation Engine Offline", kOfflineNoticeMs);
            else Status("Starting the Automation Engine...", -1);
        }
        if (!flags.EngineOffline) m_Readers[RecordSide] = std::thread([this] { ReaderThread(RecordSide); });
        m_bConnectorDone = false;
        m_PcConnector = std::thread([this] { PcConnector(); });
        m_Readers[PcSide] = std::thread([this] { ReaderThread(PcSide); });
        try {
            RunEngineLoop();
        } catch (const Error& error) {
            StatusTrace("The engine loop ended on a link error %d\n", error.GetErrorCode());
        }
    }
    m_bStop = true;
    m_Stopping.set();
    m_pReceiver->Abort();
    // The connector may be between its stop check and its accept: it is aborted until it ends.
    if (m_PcConnector.joinable()) {
        while (!m_bConnectorDone.load()) {
            m_pRxPc->Abort();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        m_PcConnector.join();
    }
    for (std::thread& reader : m_Readers)
        if (reader.joinable()) reader.join();
    ClosePcLink();
    m_pEvents->SetBroadcaster(nullptr);
    m_pStar.reset();
    // A table on its way through the block buffer is given up before the buffer goes.
    m_pEvents->PcSender().StopTables();
    m_pBlockBuffer.reset();
    m_pEvents->FreeStorage();
    m_bLoopRunning = false;
    m_Finished.set();
}

bool CAutomationEngine::ConnectToConsole() {
    EngineFlags& flags = Flags();
    m_pRxPc->InstallHandlers();
    CGenericCommunicationsDevice* link = m_pLink->GetDevice();
    CGenericCommunicationsDevice* record = m_pReceiver->GetDevice();
    if (!flags.EngineOffline) {
        if (link == nullptr || !link->IsOpen() || record == nullptr || !record->IsOpen()) return false;
        record->SetTimeout(flags.AutomationLinkEnabled ? -1 : 1);
    }
    try {
        if (m_nConsoleType != 8) Status("Connecting To Console...", kConnectNoticeMs);
        if (!flags.EngineOffline) {
            m_pLink->Send(ReplayTag::connect_request, {});
            // Any tag number is taken for the answer; its flags follow as the console type
            // lays them out.
            const std::uint8_t answer = m_pReceiver->ReadByte();
            const AutomationTag& info = AutomationTags::configInfo(m_nConsoleType);
            const TagMessage flagsMessage = m_pReceiver->ReadMessage(info, info.number);
            m_bLtcLock = flagsMessage.number(1) == 1;
            m_bSpscc = flagsMessage.number(2) == 1;
            m_bSplit = flagsMessage.number(3) == 1;
            m_bFourthFlag = m_nConsoleType != 8 && flagsMessage.number(4) == 1;
            StatusTrace("Received tag %d\n", answer);
            StatusTrace("LTCLock : %d\n", m_bLtcLock ? 1 : 0);
            StatusTrace("SPSCC : %d\n", m_bSpscc ? 1 : 0);
            StatusTrace("split : %d\n", m_bSplit ? 1 : 0);
        }
        if (m_nConsoleType != 8) Status("Connected...", kConnectNoticeMs);
        CLocalMachineRegistryObject().WriteDword(kMixEngineKey, "Booting", 1);
        if (!flags.EngineOffline) {
            ServerSettings settings;
            ReadServerSettings(settings);
            record->SetTimeout(settings.Timeout);
        }
    } catch (const Error&) {
        if (m_bStop) return false;
        Status("Console Needs Rebooting...", kConnectNoticeMs);
        StatusTrace("Error when receiving init data from console ! Rebooting !\n");
        return false;
    }
    return true;
}

void CAutomationEngine::RunEngineLoop() {
    if (!m_pStar) {
        m_pStar = std::make_unique<CStarCommand>(*m_pLink);
        m_pStar->StartServer(kPpcPort);
    }
    m_pEvents->InitEngineState();
    m_pEvents->SetBroadcaster([star = m_pStar.get()](int path, int process, int control, std::int16_t value) {
        star->SendPathValue(path, process, control, value);
    });
    m_pModes->armAllAtNextCollect = true;
    m_pBlockBuffer = std::make_unique<CSharedBlockBuffer>();
    for (std::atomic<std::int32_t>& count : m_pReceiver->tagCounts) count = 0;
    for (std::atomic<std::int32_t>& count : m_pRxPc->tagCounts) count = 0;
    m_bLoopRunning = true;
    bool first = true;
    while (!m_bStop) {
        if (Flags().EngineOffline) {
            WakeOffline(first);
            first = false;
        } else {
            WakeOnline();
        }
    }
    // The event buffers outlive no copy of them.
    m_pUndo->WaitForCopies();
}

void CAutomationEngine::WakeOnline() {
    platform::Event* const waits[] = {m_Ready[RecordSide].get(), m_Ready[PcSide].get(), m_Ready[StopSide].get(),
                                      &m_Work};
    // A held PC tag, or a pass load waiting for its file, bounds the wait, so that it is tried
    // again even when nothing else wakes the loop.
    const bool holding = m_PcHeldSince.has_value() || m_pPassLoad->Waiting();
    const std::optional<std::size_t> woken = platform::Event::waitAny(waits, PcRetryWait());
    if (m_Hooks.activity) m_Hooks.activity();
    if ((!woken && !holding) || woken == std::optional<std::size_t>(StopSide) || m_bStop) {
        m_bStop = true;
        return;
    }
    if (woken == std::optional<std::size_t>(SideCount)) {
        DoRequestedWork();
    } else if (woken == std::optional<std::size_t>(RecordSide)) {
        DispatchRecordTags(m_TagByte[RecordSide].load());
    } else if (woken == std::optional<std::size_t>(PcSide)) {
        TakePcTag();
    }
    // The frames are answered while a pass load waits for its file; its next look comes here.
    PollPassLoad();
    RetryHeldPcTag();
}

void CAutomationEngine::PollPassLoad() {
    if (!m_pPassLoad->Waiting()) return;
    if (m_pPassLoad->Poll() == CPassLoad::Progress::Waiting) return;
    // The PC tag held back for the load goes on as soon as the load has ended.
    if (m_PcHeldSince) {
        m_PcHeldSince.reset();
        m_Ready[PcSide]->set();
    }
}

bool CAutomationEngine::EngineBusyForPc() const {
    // The PC client's next requests follow the pass it asked for, so they wait for its load.
    const CPendingConsoleWork& pending = m_pFramePass->Pending();
    return pending.snapshotInfoNumber != -1 || pending.snapshotClear || m_pPassLoad->Waiting();
}

void CAutomationEngine::TakePcTag() {
    if (m_PcHeldSince || EngineBusyForPc()) {
        // The reader waits for the tag to be consumed, so the tag byte stays as it is until the retry.
        if (!m_PcHeldSince) m_PcHeldSince = platform::uptimeMs();
        ++m_nPcTagsHeld;
        return;
    }
    DispatchPcTag(m_TagByte[PcSide].load());
}

std::chrono::milliseconds CAutomationEngine::PcRetryWait() const {
    const std::uint64_t now = platform::uptimeMs();
    std::optional<std::uint64_t> due;
    if (m_pPassLoad->Waiting() && !m_pPassLoad->Reading()) due = m_pPassLoad->NextTry();
    if (m_PcHeldSince) due = std::min(due.value_or(UINT64_MAX), *m_PcHeldSince + kPcRetryMs);
    if (!due) return platform::kForever;
    return std::chrono::milliseconds(*due > now ? *due - now : 0);
}

void CAutomationEngine::RetryHeldPcTag() {
    if (!m_PcHeldSince || platform::uptimeMs() - *m_PcHeldSince < kPcRetryMs) return;
    m_PcHeldSince.reset();
    m_Ready[PcSide]->set();
}

void CAutomationEngine::WakeOffline(bool first) {
    // Offline the engine is its own console: the first wake starts a pass, every wake runs one
    // frame, then the rest of 10 ms of the suite's clock, in which only a stop is acted on. The
    // handlers read nothing offline.
    static constexpr std::uint8_t kStart[] = {1, 0, 0, 0, 0};
    static constexpr std::uint8_t kFrame[] = {12, 0, 0, 0, 0};
    const std::uint64_t start = platform::uptimeMs();
    m_pUndo->WaitForCopies();
    auto run = [this](std::span<const std::uint8_t> bytes) {
        const AutomationTag& layout = *AutomationTags::find(TagDirection::Record, bytes[0]);
        const WireResult<TagMessage> message = AutomationTags::decode(layout, bytes);
        if (message) m_Handlers.Handle(bytes[0], *message);
    };
    if (first) run(kStart);
    run(kFrame);
    // The next frame is due 10 ms after this one began, whatever is served meanwhile: a
    // request or a PC tag neither brings a frame early nor moves the next one on.
    const platform::WaitDeadline due = platform::WaitDeadline::at(start + kOfflineFrameMs);
    platform::Event* const waits[] = {m_Ready[StopSide].get(), &m_Work, m_Ready[PcSide].get()};
    while (!m_bStop) {
        const std::optional<std::size_t> woken = platform::Event::waitAny(waits, due);
        if (!woken) break;
        if (woken == 0u) m_bStop = true;
        if (woken == 1u) DoRequestedWork();
        if (woken == 2u) TakePcTag();
        PollPassLoad();
        RetryHeldPcTag();
    }
    PollPassLoad();
    RetryHeldPcTag();
}

void CAutomationEngine::DispatchRecordTags(std::uint8_t tag) {
    // The tags that came whole with this one are dispatched at the same wake; the reader waits
    // for the next one only when none is left whole.
    for (;;) {
        DispatchRecordTag(tag);
        CGenericCommunicationsDevice* device = m_pReceiver->GetDevice();
        if (m_bStop || device == nullptr || !device->IsOpen()) break;
        std::optional<std::uint8_t> next = m_pReceiver->TakeHeldTag();
        // One that no input can make readable is refused now: what the reader is let go with is
        // at most the start of a tag whose rest is to come.
        if (!next) {
            next = m_pReceiver->TakeUnreadableTag(
                [this](std::uint8_t held) { return m_Handlers.Get(held) != nullptr; });
        }
        if (!next) break;
        tag = *next;
    }
    m_Consumed[RecordSide]->set();
}

void CAutomationEngine::DispatchRecordTag(std::uint8_t tag) {
    if (m_Handlers.Get(tag) == nullptr) {
        char text[128];
        std::snprintf(text, sizeof text, "Error : Unknown data\ncoming from console ! Tag:%d Last:%d\n", tag,
                      m_nLastRecordTag);
        m_bStop = true;
        if (m_Hooks.fatalTag) m_Hooks.fatalTag(text);
        return;
    }
    const AutomationTag& layout = *AutomationTags::find(TagDirection::Record, tag);
    try {
        const TagMessage message = m_pReceiver->ReadMessage(layout, tag);
        const bool traced = tag != 12 && tag != 13 && Flags().DebugTags;
        if (traced) StatusTrace("==> Received %s (%d 0x%x) from RECORD\n", std::string(layout.name).c_str(), tag, tag);
        m_Handlers.Handle(tag, message);
        if (traced) StatusTrace("<== Processed %s from RECORD\n", std::string(layout.name).c_str());
        m_nLastRecordTag = tag;
        ++m_pReceiver->tagCounts[tag];
        ++m_nTagsHandled;
    } catch (const CRecordReceiver::MessageRefused& refused) {
        RefuseMessage("RECORD", refused);
    } catch (const Error& error) {
        ++m_nLinkErrors;
        StatusTrace("Link error %d in the handler of RECORD tag %d\n", error.GetErrorCode(), tag);
        m_pReceiver->DropInput();
        if (CGenericCommunicationsDevice* device = m_pReceiver->GetDevice()) device->Close();
    }
    // Handled or not, the reader goes on: it finds the device closed after an error.
}

void CAutomationEngine::RefuseMessage(const char* link, const std::exception& refused) {
    ++m_nRefusedTags;
    CEventLogEntry().LogWarning(std::string("MixEngine refused a ") + link + " message: " + refused.what());
    StatusTrace("Refused %s message: %s\n", link, refused.what());
}

void CAutomationEngine::ReaderThread(Side side) {
    platform::Thread::setCurrentName(side == RecordSide ? "MixEngRecord" : "MixEngPc");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    platform::Thread::setCurrentSlice(kFrameThreadSlice);
    // Whether the last wait for the RECORD link's next block ran out of time.
    bool inputTimedOut = false;
    while (!m_bStop) {
        CGenericCommunicationsDevice* device = SideDevice(side);
        if (device == nullptr || !device->IsOpen() || (side == PcSide && !m_bPcLinkJoined)) {
            m_Stopping.wait(side == PcSide ? kPcClosedPoll : kClosedDevicePoll);
            continue;
        }
        try {
            if (side == RecordSide) {
                // The link's time-out has passed with nothing come: the read ends as it would
                // have, had it waited itself.
                if (std::exchange(inputTimedOut, false) && !m_pReceiver->InputWaiting())
                    device->ThrowError(Error::WriteTimeout);
                // Through the receiver, which takes what the link holds and keeps the rest; the
                // tag's whole message is read here, as its bytes come, so the engine thread never
                // waits for the rest of a tag that the link's blocks split.
                // (The handler table is filled before the readers start.)
                m_TagByte[side] =
                    m_pReceiver->ReadTag([this](std::uint8_t tag) { return m_Handlers.Get(tag) != nullptr; });
            } else {
                // The request's whole message too, as the client's bytes come: a client that
                // sends part of one and stops holds up this thread, never the engine's.
                m_PcTagClient = m_pEvents->PcSender().ClientNumber();
                m_TagByte[side] = m_pRxPc->ReadTag();
            }
        } catch (const Error& error) {
            if (m_bStop) break;
            ++m_nLinkErrors;
            if (side == PcSide) {
                StatusTrace("Link error %d reading a FROMPC tag\n", error.GetErrorCode());
                ClosePcLink();
            } else {
                // What was read of a tag belongs to the stream given up.
                m_pReceiver->DropInput();
                device->Close();
            }
            continue;
        }
        m_Ready[side]->set();
        // While the engine dispatches, the RECORD reader sleeps until the console side's next
        // block is there, so that the tag's end wakes it no more than the next tag's start: the
        // engine is done long before that block comes, and what it leaves held is only ever the
        // start of a tag that block completes.
        if (side == RecordSide) inputTimedOut = m_pReceiver->AwaitInput() == COccLink::BlockWait::TimedOut;
        platform::Event* const waits[] = {m_Consumed[side].get(), &m_Stopping};
        platform::Event::waitAny(waits, platform::kForever);
    }
}

CGenericCommunicationsDevice* CAutomationEngine::SideDevice(Side side) {
    if (side == PcSide) return m_pRxPc.get();
    return m_pReceiver->GetDevice();
}

void CAutomationEngine::ClosePcLink() {
    if (!m_pRxPc) return;
    m_bPcLinkJoined = false;
    m_pTxPc->Abort();
    m_pTxPc->Close();
    m_pRxPc->Close();
}

void CAutomationEngine::PcConnector() {
    platform::Thread::setCurrentName("MixEngPcLink");
    ServerSettings settings;
    ReadServerSettings(settings);
    m_nPcLinkNumber = settings.LinkNumber[ServerSettings::AutomationLink];
    while (!m_bStop) {
        if (m_pRxPc->IsOpen()) {
            m_Stopping.wait(kPcClosedPoll);
            continue;
        }
        // Listens on 6020 + n and waits for one client; a port that cannot be bound is tried
        // again a little later.
        m_bPcLinkJoined = false;
        m_pRxPc->Open(m_nPcLinkNumber);
        if (m_bStop) break;
        if (!m_pRxPc->IsOpen()) {
            m_Stopping.wait(kPcClosedPoll);
            continue;
        }
        m_pTxPc->ShareSocket(*m_pRxPc);
        m_pEvents->PcSender().SetSink(
            [tx = m_pTxPc.get()](std::span<const std::uint8_t> message) {
                tx->Write(message.data(), static_cast<int>(message.size()));
            },
            [tx = m_pTxPc.get()] { return tx->IsOpen(); },
            // A client that left shows even while the reader waits for the handler in progress.
            [tx = m_pTxPc.get()] { return !tx->PeerGone(); });
        m_bPcLinkJoined = true;
        StatusTrace("PC client connected on link %d\n", m_nPcLinkNumber.load());
    }
    m_bConnectorDone = true;
}

void CAutomationEngine::DispatchPcTag(std::uint8_t tag) {
    const FromPcHandler handler = m_pRxPc->Get(tag);
    // An empty slot, or a number beyond the table: the tag byte alone is consumed. A request
    // held while its client left and another came is not answered to the new one.
    if (handler != nullptr && m_PcTagClient.load() != m_pEvents->PcSender().ClientNumber()) {
        StatusTrace("FROMPC tag %d of a client that has left dropped\n", tag);
    } else if (handler != nullptr) {
        const AutomationTag& layout = *AutomationTags::find(TagDirection::FromPc, tag);
        const bool traced = Flags().DebugTags;
        try {
            // Read whole by the PC reader thread: taking it never waits on the client.
            const TagMessage message = m_pRxPc->TakeMessage(tag);
            if (traced) StatusTrace("==> Received %s (%d 0x%x) from BRAVIK\n", std::string(layout.name).c_str(), tag, tag);
            handler(PcHandlerParts(), message);
            if (traced) StatusTrace("<== Processed %s from BRAVIK\n", std::string(layout.name).c_str());
            ++m_pRxPc->tagCounts[tag];
            ++m_nTagsHandled;
        } catch (const CRecordReceiver::MessageRefused& refused) {
            RefuseMessage("FROMPC", refused);
        } catch (const Error& error) {
            ++m_nLinkErrors;
            StatusTrace("Link error %d in the handler of FROMPC tag %d\n", error.GetErrorCode(), tag);
            ClosePcLink();
        }
    }
    m_Consumed[PcSide]->set();
}

void CAutomationEngine::EndFrame() {
    ++m_nFramesEnded;
    m_pLink->Send(ReplayTag::replay_endframe, {});
}

void CAutomationEngine::StartFrame(std::int32_t phase) {
    m_pFramePass->phase = static_cast<int>(phase & 3);
    // The frame's tags and its answer go to the console side in one write, and the values it
    // passes on to the PPC clients wake each client's writer once.
    m_pLink->HoldFrame();
    if (m_pStar) m_pStar->HoldSends();
    // The PPC clients' writers are woken however the frame ends, a console-side release that
    // throws included: records held and never woken for would reach no client again.
    struct SendsRelease {
        CStarCommand* star;
        ~SendsRelease() {
            if (star != nullptr) star->ReleaseSends();
        }
    } const releaseSends{m_pStar.get()};
    try {
        RunFramePass();
    } catch (...) {
        m_pLink->ReleaseFrame();
        throw;
    }
    EndFrame();
    m_pLink->ReleaseFrame();
}

void CAutomationEngine::PollClients() {
    if (m_pStar) m_pStar->ProcessClientRecords();
}

bool CAutomationEngine::TakeRefreshRequest() {
    if (m_pStar == nullptr || !m_pStar->IsRefreshRequested()) return false;
    m_pStar->SetRefreshRequest(false);
    return true;
}

void CAutomationEngine::SendRefresh() {
    if (m_pStar) m_pStar->SendRecordType13(0);
}

bool CAutomationEngine::TakeFullRefreshRequest() {
    if (m_pStar == nullptr || !m_pStar->IsFullRefreshRequested()) return false;
    m_pStar->SetFullRefreshRequest(false);
    return true;
}

void CAutomationEngine::WireAutomationFiles() {
    CEventEngine* const events = m_pEvents.get();
    CFramePass* const pass = m_pFramePass.get();
    CUndoStore* const undo = m_pUndo.get();
    events->Store().waitForCopies = [undo] { undo->WaitForCopies(); };
    CPassLoad::Hooks& hooks = m_pPassLoad->hooks;
    m_pPassLoad->offline = Flags().EngineOffline;
    hooks.answerLoaded = [events] {
        if (const std::int32_t handle = events->PcHandles().localFiling; handle != 0)
            events->PcSender().Send(TopcTag::ACS_result, {handle, std::uint8_t{0}});
    };
    hooks.stateTablesLoaded = [events, pass](bool) {
        events->Store().buffersChanged = true;  // the mix statistics go out again
        pass->Pending().Note();
    };
    // The read of a pass wakes the loop, which takes the pass at once.
    hooks.readDone = [this] { m_Work.set(); };
    hooks.issLoaded = [pass] {
        pass->RequestRestore();
        pass->Pending().Note();
    };
    // The PC client's requests reach the pass load and the undo store through their seams.
    PcRequestState& requests = events->PcRequests();
    CPassLoad* const load = m_pPassLoad.get();
    requests.automationPassLoad = [load](std::int32_t flags, const std::string& path) {
        load->Begin(CPassLoad::Request{flags, path});
    };
    requests.resetForNewMix = [load] { load->ResetForNewMix(); };
    requests.finishMixLoad = [load, &requests](bool) {
        load->dataVersion = requests.dataVersion;
        load->modeValues = requests.modeValues;
        // ISS tables that came with the mix go to the console at its end, as a loaded pass's do.
        load->issPresent = requests.issDataPresent;
        requests.issDataPresent = false;
        load->FinishMixLoad();
    };
    requests.undoClear = [undo] { undo->UndoClear(); };
    requests.undoEventCount = [undo](const std::string& name) { return undo->UndoEventCount(name); };
    requests.redoEventCount = [undo] { return undo->RedoEventCount(); };
    requests.undo = [undo, events](const std::string& name, std::uint8_t partitions) {
        return undo->RestoreToRecordBuffer(events->Store(), events->Paths().pathPartition, name, partitions);
    };
    requests.redo = [undo, events] {
        return undo->RestoreToRecordBuffer(events->Store(), events->Paths().pathPartition, {}, CUndoStore::kAllPartitions);
    };
    hooks.linksLoaded = [events, pass] { pass->Pending().NoteLinkTables(events->Pass(), true, true, true); };
    hooks.mapBlockLoaded = [pass](std::span<const std::int16_t> block) { pass->Pending().NoteGangMaps(block); };
}

void CAutomationEngine::RunFramePass() {
    CFramePass& pass = *m_pFramePass;
    pass.RunFramePass();
    if (!pass.PassEnded()) return;
    // The pass has ended: the stop request is taken, and an undo's record-safe flags go back.
    m_pEvents->Run().stopRequest = false;
    if (m_pEvents->Pass().undoNoted) {
        m_pEvents->Pass().undoNoted = false;
        m_pEvents->Partitions().recordSafe = m_pEvents->Pass().recordSafeSaved;
    }
    // The pass cycle: the pass ended; a kept pass becomes the one replayed next.
    if (pass.engineStopRequested) {
        pass.engineStopRequested = false;
        m_pEvents->Tables().Ends = CEventEngine::WordTable{};
        m_pEvents->Partitions().toEndPresent.fill(false);
        m_pModes->toEndFromPunch.fill(false);
    } else if (m_pEvents->Run().recordActive) {
        // The kept pass's replay position is its end; located back to the frame the pass
        // stopped at, the replay and recorded values are the kept pass's own there, so the
        // next locate (the start's) walks from a state the pass agrees with, and a control
        // whose first move equals where it ended is recorded again on the next pass.
        m_pEvents->Store().Swap();
        m_pEvents->LocateTo(m_pEvents->Run().currentFrame);
        PassState& state = m_pEvents->Pass();
        if (state.coalescePending) {
            // The trim autom_coalesce_trim left for the end of the pass folds into the kept pass
            // once it is the replayed one, as one made while stopped does; coalescing writes
            // the record buffer, which the first undo save may still copy.
            m_pUndo->WaitForCopies();
            state.coalescePending = false;
            m_pEvents->CoalesceTrim(state.coalesceTrims, 0x1F, state.coalesceWithRamps);
        }
    }
    ++m_nPasses;
    pass.BeginNextPass();
}

}  // namespace korvane

namespace korvane {

void CAutomationEngine::RequestTagStats() {
    m_bTagStatsRequested = true;
    m_Work.set();
}

void CAutomationEngine::RequestBufferDump() {
    m_bBufferDumpRequested = true;
    m_Work.set();
}

void CAutomationEngine::RequestCalibration() {
    m_bCalibrationRequested = true;
    m_Work.set();
}

void CAutomationEngine::RequestFunctionKeys() {
    m_bFunctionKeysRequested = true;
    m_Work.set();
}

void CAutomationEngine::SetPpcFlag(int flag, bool on) {
    if (flag < 0 || flag >= static_cast<int>(m_nPpcFlags.size())) return;
    m_nPpcFlags[static_cast<std::size_t>(flag)] = on ? 2 : 1;
    m_Work.set();
}

void CAutomationEngine::DoRequestedWork() {
    for (std::size_t flag = 0; flag < m_nPpcFlags.size(); ++flag) {
        const int set = m_nPpcFlags[flag].exchange(0);
        if (set == 0 || !m_pStar) continue;
        if (static_cast<int>(flag) == kPpcRefreshFlag) m_pStar->SetRefreshRequest(set == 2);
        else m_pStar->SetFullRefreshRequest(set == 2);
    }
    if (m_bTagStatsRequested.exchange(false)) DumpTagStats();
    if (m_bBufferDumpRequested.exchange(false)) WriteBuffersToDisk();
    CPendingConsoleWork& pending = m_pFramePass->Pending();
    if (m_bCalibrationRequested.exchange(false)) {
        pending.calibFlag = true;
        pending.Note();
    }
    if (m_bFunctionKeysRequested.exchange(false)) {
        pending.functionKeys.flag = true;
        pending.Note();
    }
}

void CAutomationEngine::DumpTagStats() {
    const bool status = Flags().DebugMode;
    for (int tag = 0; tag < CRecordReceiver::kTagCount; ++tag) {
        if (m_pReceiver->tagCounts[static_cast<std::size_t>(tag)] != 0) continue;
        const std::string name(AutomationTags::find(TagDirection::Record, tag)->name);
        if (status) StatusTrace("RECORD::%s:%d\n", name.c_str(), 0);
        else DebugPrint("RECORD::%s:%d\n", name.c_str(), 0);
    }
    for (int tag = 0; tag < CRx_PC::kTagCount; ++tag) {
        if (m_pRxPc->tagCounts[static_cast<std::size_t>(tag)] != 0) continue;
        const std::string name(AutomationTags::find(TagDirection::FromPc, tag)->name);
        if (status) StatusTrace("FROMPC::%s : %d\n", name.c_str(), 0);
        else DebugPrint("FROMPC::%s : %d\n", name.c_str(), 0);
    }
}

bool CAutomationEngine::WriteBuffersToDisk() {
    if (m_pEvents->Run().running) {
        Status("Error Transport is Running!!", 3500);
        return false;
    }
    const CEventStore& store = m_pEvents->Store();
    struct Log {
        const char* name;
        bool replay;
        const AutoEvent* events;
        std::int32_t length;
    };
    const Log logs[] = {{"C:\\Bravik\\Replay Log.txt", true, store.ReplayBuffer(), store.replayLength},
                        {"C:\\Bravik\\Record Log.txt", false, store.RecordBuffer(), store.recordLength}};
    bool written = true;
    for (const Log& log : logs) {
        std::error_code error;
        try {
            error = WriteBufferLog(platform::SuiteRoot::mapPath(log.name), log.replay, log.events, log.length);
        } catch (const std::exception& mapping) {
            error = std::make_error_code(std::errc::invalid_argument);
            CEventLogEntry().LogWarning(std::string("MixEngine cannot place ") + log.name + ": " + mapping.what());
        }
        if (!error) continue;
        // The one who asked is at the tray menu (or posted the command): the status message
        // window tells them, as it tells of a dump refused while the transport runs.
        const std::string text = std::string("Error Writing ") + log.name + ": " + error.message();
        Status(text, 3500);
        CEventLogEntry().LogWarning("MixEngine: " + text);
        StatusTrace("%s\n", text.c_str());
        written = false;
    }
    return written;
}

std::error_code CAutomationEngine::WriteBufferLog(const std::filesystem::path& path, bool replay,
                                                  const AutoEvent* events, std::int32_t length) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char time[128] = "";
    char date[128] = "";
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    std::strftime(date, sizeof date, "%A, %B %d, %Y", &local);
    const CEventStore& store = m_pEvents->Store();
    const std::string stars(49, '*');
    fmt::memory_buffer text;
    const auto out = std::back_inserter(text);
    fmt::format_to(out, "{} Time:{} Date:{}\n", replay ? "REPLAY BUFFER" : "RECORD BUFFER", time, date);
    fmt::format_to(out, "{}\n", stars);
    fmt::format_to(out, "Current Frame.........{}\n", m_pEvents->Run().currentFrame);
    fmt::format_to(out, "Replay Position.......{}\n", store.replayPosition);
    fmt::format_to(out, "Replay Length.........{}\n", store.replayLength);
    fmt::format_to(out, "Record Position.......{}\n", store.recordPosition);
    fmt::format_to(out, "Record Length.........{}\n", store.recordLength);
    fmt::format_to(out, "{}\n", stars);
    fmt::format_to(out, "{}", replay ? "Position,\tframe,\t\tpath,\tproc,\tctrl,\tprev,\tnext,\tfast;\n"
                                     : "Position\tframe\t\tpath\tproc\tctrl\tprev\tnext\tfast;\n");
    if (length <= 0) fmt::format_to(out, "Buffer is empty!!!");
    for (std::int32_t i = 0; i < length; ++i) {
        const AutoEvent& e = events[i];
        fmt::format_to(out, "{},\t\t{}", i, e.frame);
        fmt::format_to(out, ",\t{}{}", e.frame > 1000000 ? "" : "\t", e.path);
        fmt::format_to(out, ",\t{},\t{},\t{},\t{},\t{}\n", e.process, e.control, e.previous, e.value, e.kind);
    }
    // Written whole: a dump cut short leaves the last one as it was. What a dump cut short left
    // beside the log is this program's own.
    platform::FileReplacement::removeLeftoversOf(path);
    return platform::FileReplacement::write(path, std::string_view(text.data(), text.size()));
}

}  // namespace korvane
