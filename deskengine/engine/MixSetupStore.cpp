#include "deskengine/engine/MixSetupStore.h"

#include "common/base/EventLogEntry.h"
#include "common/names/FolderNames.h"
#include "common/base/LogNewThread.h"
#include "deskengine/shell/EngineLog.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/shell/ProcessObjects.h"
#include "platform/system/CrashHandler.h"
#include "platform/system/SuiteRoot.h"
#include "platform/process/Thread.h"

#include <filesystem>

namespace korvane {

namespace {

// One file write at a time, whoever asks: the writer thread and synchronous saves of any store.
std::mutex& SaveLock() {
    static std::mutex lock;
    return lock;
}

std::atomic<std::uint64_t> g_nSaves{0};

}  // namespace

CMixSetupStore::CMixSetupStore(MixSetupRecord* live) : m_pLive(live) {
    m_Writer = std::thread(&CMixSetupStore::WriterThread, this);
}

CMixSetupStore::~CMixSetupStore() {
    {
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Wake.notify_all();
    m_Writer.join();
}

std::uint64_t CMixSetupStore::GetSaveCount() const { return g_nSaves.load(); }

bool CMixSetupStore::SaveMixSetup(std::string_view fileName, bool local, bool background) {
    if (m_pLive == nullptr) return false;
    if (fileName != DefaultMixSetupPath) {
        SetCurrentMixSetupPath(fileName);
        EngineEventLog().LogInformation("Saving Setup " + std::string(fileName) + "\n");
    }
    m_pLive->version = MixSetupRecord::kCurrentVersion;
    m_pLive->localStore = local ? 1 : 0;
    Job job{std::make_unique<MixSetupRecord>(*m_pLive), std::string(fileName)};
    if (background && local) {
        {
            std::lock_guard lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
        }
        m_Wake.notify_all();
        return true;
    }
    return Write(job);
}

bool CMixSetupStore::SaveCurrentMixSetup(bool background) {
    return SaveMixSetup(DefaultMixSetupPath, true, background);
}

bool CMixSetupStore::LoadMixSetup(std::string_view fileName) {
    SetCurrentMixSetupPath(fileName);
    EngineEventLog().LogInformation("Loading Setup " + std::string(fileName) + "\n");
    if (m_pLive == nullptr) return false;
    std::unique_ptr<MixSetupRecord> loaded = MixSetupRecord::CreateNew();
    const MixSetupFile::ReadResult result = MixSetupFile::Read(fileName, *loaded);
    if (result.outcome != MixSetupFile::Outcome::Taken) return false;
    loaded->CheckLoaded();
    loaded->Migrate(result.fileVersion, false);
    const std::int32_t selectionMode = m_pLive->selectionMode;
    const auto calibration = m_pLive->audioCalTable;
    const std::int32_t configWord = m_pLive->consoleConfigWord;
    *m_pLive = *loaded;
    m_pLive->selectionMode = selectionMode;
    m_pLive->audioCalTable = calibration;
    m_pLive->consoleConfigWord = configWord;
    return true;
}

bool CMixSetupStore::Write(const Job& job) {
    std::lock_guard lock(SaveLock());
    std::error_code ignored;
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(ProgramFolder), ignored);
    const bool written = MixSetupFile::Write(job.fileName, *job.record);
    g_nSaves.fetch_add(1);
    if (!written) EngineEventLog().LogError("Cannot save the mix setup " + job.fileName);
    return written;
}

void CMixSetupStore::WriterThread() {
    LogNewThread("MixSave");
    platform::CrashHandler::prepareThread();
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bStop || !m_Jobs.empty(); });
        if (m_Jobs.empty()) return;
        Job job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        lock.unlock();
        Write(job);
        lock.lock();
    }
}

}  // namespace korvane
