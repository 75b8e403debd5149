/*
 * Keeps one bridge at a time running on a single thread. Each pass of Run rereads the server
 * settings, publishes a new bridge under m_Mutex, runs it until it ends and pauses before the
 * next. Stop raises the flags and the event first, then stops the published bridge and joins.
 */
#include "mixengine/links/LinkSupervisor.h"

#include "common/registry/ServerSettings.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/links/LinkBridge.h"
#include "platform/process/Thread.h"

namespace korvane {

CLinkSupervisor::CLinkSupervisor(NoLinkHandler noLink) : m_NoLink(std::move(noLink)) {}

CLinkSupervisor::~CLinkSupervisor() { Stop(); }

void CLinkSupervisor::Start() { m_Thread = std::thread([this] { Run(); }); }

void CLinkSupervisor::Stop() {
    EngineFlags& flags = Flags();
    flags.SupervisorStop = true;
    flags.LinkStop = true;
    m_Stopped.set();
    {
        // Released before the join, because Run takes this mutex to drop its bridge and would
        // otherwise never finish.
        std::lock_guard lock(m_Mutex);
        if (m_pBridge) m_pBridge->Stop();
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void CLinkSupervisor::Run() {
    platform::Thread::setCurrentName("MixEngLinks");
    EngineFlags& flags = Flags();
    while (!flags.SupervisorStop) {
        flags.LinkStop = false;
        ServerSettings settings;
        ReadServerSettings(settings);
        const int link = settings.LinkNumber[ServerSettings::AutomationLink];
        const bool tcp = settings.LinkType[ServerSettings::AutomationLink] == ServerSettings::SocketLinkType;
        if (link < 0 || link > kMaxLinkNumber || (!flags.EngineOffline && !tcp)) {
            if (!flags.EngineOffline && m_NoLink) m_NoLink();
            return;
        }
        auto bridge = std::make_shared<CLinkBridge>(link);
        {
            std::lock_guard lock(m_Mutex);
            // Checked under the mutex: Stop sets the flag before locking, so either this sees it
            // or Stop finds the bridge published below.
            if (flags.SupervisorStop) return;
            m_pBridge = bridge;
        }
        ++m_nBridges;
        bridge->Run(flags.AutomationLinkEnabled ? kRetriesWithAutomationLink : kRetries);
        {
            std::lock_guard lock(m_Mutex);
            m_pBridge.reset();
        }
        if (m_Stopped.wait(std::chrono::milliseconds(kRestartPauseMs))) return;
    }
}

}  // namespace korvane
