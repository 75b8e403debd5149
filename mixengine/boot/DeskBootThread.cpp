/*
 * Runs a console boot on a worker thread, with the automation engine stopped for it.
 * StartDeskBootThread claims m_bBooting and starts the thread; DeskBootThread then sets the
 * registry marks, builds the link, boots and takes the marks back. m_ThreadLock guards the thread
 * object, and m_LinkLock the pointer through which the destructor aborts a link in use. The boot
 * counter is shared by all instances in the process.
 */
#include "mixengine/boot/DeskBootThread.h"

#include <stdexcept>

#include "common/base/DebugPrint.h"
#include "common/base/EventLogEntry.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/console/FileServerLinkChecker.h"
#include "platform/process/Thread.h"

namespace korvane {

namespace {

std::atomic<int> g_bootRunCount{0};

void WriteBooting(std::uint32_t value) {
    CLocalMachineRegistryObject().WriteDword(engine_names::MixEngineKey, engine_names::BootingValue, value);
}

// Reads the settings and writes them back with one changed, so the others keep their values.
// CRebootDialog reads this mark to choose its ready phrase.
void SetMixEngineReboot(bool on) {
    ServerSettings settings;
    ReadServerSettings(settings);
    settings.MixEngineReboot = on;
    WriteServerSettings(settings);
}

}  // namespace

int CDeskBootThread::BootRunCount() { return g_bootRunCount.load(); }

CDeskBootThread::CDeskBootThread(Hooks hooks) : m_Hooks(std::move(hooks)) {
    if (!m_Hooks.makeLink) {
        m_Hooks.makeLink = [] {
            return std::make_unique<CFileServerLinkChecker>(CFileServerLinkChecker::kBootCheckTimeoutSeconds);
        };
    }
    // The engine and the operator are the program's: a boot that could not stop or restart the
    // engine, or tell what went wrong, is no boot.
    if (!m_Hooks.showError || !m_Hooks.engineOffline || !m_Hooks.stopEngine || !m_Hooks.startEngine)
        throw std::invalid_argument("the console boot needs the engine's stop, start and offline look and an error box");
}

CDeskBootThread::~CDeskBootThread() {
    {
        // The lock keeps the link alive during Abort. It is released before Wait, since the boot
        // thread needs it too before it can end.
        std::lock_guard guard(m_LinkLock);
        if (m_pLink != nullptr) m_pLink->Abort();
    }
    Wait();
}

void CDeskBootThread::Wait() {
    std::lock_guard guard(m_ThreadLock);
    if (m_Thread.joinable()) m_Thread.join();
}

bool CDeskBootThread::StartDeskBootThread() {
    if (m_bBooting.exchange(true)) {
        DebugPrint("%s\n", std::string(kBootBusy).c_str());
        return false;
    }
    std::lock_guard guard(m_ThreadLock);
    // A finished thread stays joinable until joined, and assigning over a joinable std::thread
    // ends the program.
    if (m_Thread.joinable()) m_Thread.join();
    m_Thread = std::thread([this] {
        platform::Thread::setCurrentName("DeskBoot");
        DeskBootThread();
        m_bBooting = false;
    });
    return true;
}

int CDeskBootThread::DeskBootThread() {
    CEventLogEntry log;
    WriteBooting(1);
    if (m_Hooks.engineOffline()) {
        WriteBooting(0);
        return 0;
    }
    m_Hooks.stopEngine();
    // Asked again after the stop: an engine that is offline by now is started again and nothing is
    // booted.
    if (m_Hooks.engineOffline()) {
        m_Hooks.startEngine();
        WriteBooting(0);
        return 0;
    }
    std::unique_ptr<CTransputerLinkChecker> link;
    try {
        link = m_Hooks.makeLink();
        {
            std::lock_guard guard(m_LinkLock);
            m_pLink = link.get();
        }
        SetMixEngineReboot(true);
        // Counts before testing: requests 1 and 2 boot, request 3 makes 3 > 2 and only shows the
        // text.
        if (++g_bootRunCount > kMaxBoots) {
            log.LogError("The console boot failed: " + std::string(kTooManyBoots));
            m_Hooks.showError(std::string(kTooManyBoots));
        } else {
            CConsoleBoot boot(*link, m_Hooks.boot);
            std::string errorText;
            log.LogInformation(kBootStarts);
            if (boot.BootConsole(errorText, false, false)) {
                log.LogInformation(kBooted);
                m_Hooks.startEngine();
            } else if (!errorText.empty()) {
                log.LogError("The console boot failed: " + errorText);
                m_Hooks.showError(errorText);
            }
        }
    } catch (const std::exception& error) {
        log.LogError(std::string("The console boot failed: ") + error.what());
        m_Hooks.showError(error.what());
    }
    try {
        // link is null when makeLink threw, and then the mark was not set.
        if (link) SetMixEngineReboot(false);
    } catch (const std::exception& error) {
        log.LogError(std::string("The console boot could not clear its mark: ") + error.what());
    }
    WriteBooting(0);
    {
        // Cleared before the link is destroyed, so the destructor cannot abort a dead one.
        std::lock_guard guard(m_LinkLock);
        m_pLink = nullptr;
    }
    link.reset();
    return 0;
}

}  // namespace korvane
