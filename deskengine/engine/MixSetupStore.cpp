/*
 * Saves the live mix setup record to its files and loads it back. A save either queues a copy for
 * the writer thread or writes on the calling thread, and both ways end in Write, which lets one
 * file write run at a time. m_Mutex guards the queue, the outcomes and the stop and writing flags,
 * while m_Wake signals both new work and finished writes. A load reads into a fresh record, checks
 * it, copies it over the live record or a given target and then migrates it.
 */
#include "deskengine/engine/MixSetupStore.h"

#include "common/base/EventLogEntry.h"
#include "common/names/FolderNames.h"
#include "common/base/LogNewThread.h"
#include "deskengine/base/EngineLog.h"
#include "deskengine/engine/GangStore.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/ProcessObjects.h"
#include "platform/system/CrashHandler.h"
#include "platform/system/SuiteRoot.h"
#include "platform/process/Thread.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"

namespace korvane {

namespace {

// One file write at a time, whoever asks: the writer thread and synchronous saves of any store.
std::mutex& SaveLock() {
    static std::mutex lock;
    return lock;
}

// Counts write attempts of all stores together, failed ones included.
std::atomic<std::uint64_t> g_nSaves{0};

}  // namespace

CMixSetupStore::CMixSetupStore(MixSetupRecord* live) : m_pLive(live) {
    m_Writer = std::thread(&CMixSetupStore::WriterThread, this);
}

CMixSetupStore::~CMixSetupStore() {
    {
        // Set under the mutex so that the writer cannot miss the flag between testing its
        // condition and going to sleep. The join then lasts until every queued copy has been
        // written.
        std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Wake.notify_all();
    m_Writer.join();
}

std::uint64_t CMixSetupStore::GetSaveCount() const { return g_nSaves.load(); }

void CMixSetupStore::WaitForWrites() {
    std::unique_lock lock(m_Mutex);
    // An empty queue is not enough: the job being written has already left it, and only m_bWriting
    // still shows it.
    m_Wake.wait(lock, [this] { return m_Jobs.IsEmpty() && !m_bWriting; });
}

bool CMixSetupStore::SaveMixSetup(std::string_view fileName, bool local, bool background, std::string* failure) {
    return Save(fileName, local, background, true, failure);
}

// Stamps the live record itself, so it must run before the record is copied into a job. Callers
// check m_pLive for null first.
void CMixSetupStore::PrepareSave(std::string_view fileName, bool local, bool mirror) {
    // The custom copy mirrors a store; it does not become the store in use.
    if (fileName != DefaultMixSetupPath && mirror) {
        SetCurrentMixSetupPath(fileName);
        EngineEventLog().LogInformation("Saving Setup " + std::string(fileName) + "\n");
    }
    m_pLive->version = MixSetupRecord::kCurrentVersion;
    m_pLive->localStore = local ? 1 : 0;
}

namespace {

std::string CustomStoreSetting() {
    std::string custom;
    CCurrentUserRegistryObject().ReadString(SuiteRegistryKey, CustomStoreValueName, custom, "");
    return custom;
}

}  // namespace

// Called with m_Mutex held. The copy goes in unreported, so a mirror copy that still waits is
// refreshed instead of a second one being queued.
void CMixSetupStore::QueueMirror(std::string_view fileName, const std::string& custom) {
    if (!custom.empty() && custom == fileName) m_Jobs.Put(GetCustomStorePath(), *m_pLive);
}

void CMixSetupStore::SaveStoreInBackground(std::string_view fileName) {
    if (m_pLive == nullptr) {
        // Whoever asked waits for an outcome, so a missing record is answered through the same
        // queue as a failed write.
        std::lock_guard lock(m_Mutex);
        m_Outcomes.push_back(StoreOutcome{std::string(fileName), false, "there is no mix setup to save"});
        return;
    }
    PrepareSave(fileName, false, true);
    // Read before the lock is taken, so the writer is not held up by the registry.
    const std::string custom = CustomStoreSetting();
    {
        std::lock_guard lock(m_Mutex);
        m_Jobs.Put(fileName, *m_pLive, true);
        QueueMirror(fileName, custom);
    }
    m_Wake.notify_all();
}

// Does not wait: nullopt means that no reported save has ended since the last outcome was taken.
std::optional<CMixSetupStore::StoreOutcome> CMixSetupStore::TakeStoreOutcome() {
    std::lock_guard lock(m_Mutex);
    if (m_Outcomes.empty()) return std::nullopt;
    StoreOutcome outcome = std::move(m_Outcomes.front());
    m_Outcomes.pop_front();
    return outcome;
}

// Only a local save can go to the background; a store is written here even when background is set.
// For a queued save true means only that it was queued, and a later failure goes to the log, not
// to failure.
bool CMixSetupStore::Save(std::string_view fileName, bool local, bool background, bool mirror, std::string* failure) {
    if (m_pLive == nullptr) return false;
    PrepareSave(fileName, local, mirror);
    if (background && local) {
        {
            std::lock_guard lock(m_Mutex);
            // One copy per file waits, however fast the saves come; the newest is written.
            m_Jobs.Put(fileName, *m_pLive);
        }
        m_Wake.notify_all();
        return true;
    }
    // Copied before the wait, so the file gets the record as it stood when the save was asked for.
    Job job{std::make_unique<MixSetupRecord>(*m_pLive), std::string(fileName)};
    // A copy handed to the writer earlier must not land over this newer one.
    WaitForWrites();
    const bool written = Write(job, failure);
    if (!local && mirror) {
        const std::string custom = CustomStoreSetting();
        {
            std::lock_guard lock(m_Mutex);
            // The copy is marked as the store was: not local.
            QueueMirror(fileName, custom);
        }
        m_Wake.notify_all();
    }
    return written;
}

bool CMixSetupStore::SaveCurrentMixSetup(bool background) {
    TraceLine("Save MixSetup:" + std::string(DefaultMixSetupPath) + "  bDefaultStoreRecovered:0");
    return SaveMixSetup(DefaultMixSetupPath, true, background);
}

// Returns whether the file's contents were taken. Without a target they go into the live record;
// with one, the live record changes only in localStore. The path becomes the current one even when
// the load fails.
bool CMixSetupStore::LoadMixSetup(std::string_view fileName, bool keepLinks, CGangStore* gangStore,
                                  MixSetupRecord* target, bool takeStoreBlock, std::string* refusal) {
    SetCurrentMixSetupPath(fileName);
    if (m_pLive == nullptr) return false;
    m_pLive->localStore = 1;
    TraceLine("Load MixSetup:" + std::string(fileName));
    EngineEventLog().LogInformation("Loading Setup " + std::string(fileName) + "\n");
    std::unique_ptr<MixSetupRecord> loaded = MixSetupRecord::CreateNew();
    const MixSetupFile::ReadResult result = MixSetupFile::Read(fileName, *loaded);
    const bool taken = result.outcome == MixSetupFile::Outcome::Taken && result.taken > 0;
    MixSetupRecord& into = target != nullptr ? *target : *m_pLive;
    // Stays at the current version when nothing is taken, since Migrate runs below in that case
    // too.
    std::int32_t version = MixSetupRecord::kCurrentVersion;
    if (taken) {
        // Every index the file holds is checked before any part of the engine walks it.
        loaded->CheckLoaded();
        // Put aside before the copy below overwrites them; they are restored only when the live
        // record is the one loaded into.
        const std::int32_t selectionMode = m_pLive->selectionMode;
        const CStripState commands = m_pLive->commandsBlock;
        const auto calibration = m_pLive->audioCalTable;
        const std::int32_t configWord = m_pLive->consoleConfigWord;
        into.assignImagePrefix(*loaded, result.taken);
        version = loaded->version;
        if (target == nullptr) {
            m_pLive->audioCalTable = calibration;
            m_pLive->selectionMode = selectionMode;
            m_pLive->consoleConfigWord = configWord;
            // The flag tested is the live block's, not the file's. When it or takeStoreBlock is
            // set, the file's block stays except for two bytes and switch bits 16 and 17, which
            // return to their live values. Otherwise the whole live block comes back.
            if (commands.storeBlockFlag() || takeStoreBlock) {
                CStripState& block = m_pLive->commandsBlock;
                block.bytes[CStripState::kAsWasByte] = commands.bytes[CStripState::kAsWasByte];
                block.bytes[CStripState::kStoreBlockByte] = commands.bytes[CStripState::kStoreBlockByte];
                block.setSwitchBit(16, commands.switchBit(16));
                block.setSwitchBit(17, commands.switchBit(17));
            } else {
                m_pLive->commandsBlock = commands;
            }
            m_pLive->setExtMonPageOpen(0);
            for (MixSetupRecord::LinkRing* ring :
                 {&m_pLive->linkRingsA, &m_pLive->linkRingsB, &m_pLive->linkRingsD, &m_pLive->linkRingsC}) {
                if (MixSetupRecord::ValidateLinkRing(*ring)) LogIfTracing("Bad Link Found");
            }
        }
    } else if (result.outcome == MixSetupFile::Outcome::Missing) {
        // A console's first start: nothing has been saved yet.
        EngineEventLog().LogInformation("No mix setup saved yet in " + std::string(fileName) +
                                        ": the console starts from its defaults");
        if (refusal != nullptr) *refusal = result.reason;
    } else {
        const std::string why = ReportUnloaded(fileName, result);
        if (refusal != nullptr) *refusal = why;
    }
    into.Migrate(version, keepLinks);
    if (keepLinks && gangStore != nullptr) gangStore->RebuildIndex();
    return taken;
}

std::string CMixSetupStore::ReportUnloaded(std::string_view fileName, const MixSetupFile::ReadResult& result) {
    const std::string head = "Cannot load the mix setup " + std::string(fileName) + ": ";
    std::string why = result.reason;
    if (result.outcome == MixSetupFile::Outcome::Missing) {
        EngineEventLog().LogWarning(head + why);
        return why;
    }
    // Only a refused file is renamed; an unreadable one stays where it is. An empty file, for
    // example, gives "the file is empty; the file is kept as " and the new name.
    if (result.outcome == MixSetupFile::Outcome::Refused) {
        // The next save would replace it: the operator's mix is kept beside it.
        std::string error;
        const std::string aside = MixSetupFile::SetAside(fileName, error);
        why += aside.empty() ? "; it could not be kept aside (" + error + ") and stays as it is"
                             : "; the file is kept as " + aside;
    }
    EngineEventLog().LogError(head + why);
    TraceLine(head + why);
    return why;
}

void CMixSetupStore::RecoverAsWas(CGangStore* gangStore) {
    if (m_pLive == nullptr) return;
    // Saves cut short by a crash or a kill leave their temporary files beside the records.
    for (const std::string& folderOf : {std::string(DefaultMixSetupPath), GetCustomStorePath()}) {
        if (const int removed = MixSetupFile::RemoveInterruptedSaves(folderOf); removed > 0)
            EngineEventLog().LogInformation("Removed " + std::to_string(removed) +
                                            " temporary files of interrupted saves beside " + folderOf);
    }
    // Loaded into a record of its own, so that only the calibration table, the commands block and
    // the insert order reach the live one. If the file is missing, these come from the defaults.
    std::unique_ptr<MixSetupRecord> stored = MixSetupRecord::CreateNew();
    LoadMixSetup(DefaultMixSetupPath, false, gangStore, stored.get(), false);
    m_pLive->audioCalTable = stored->audioCalTable;
    const CStripState& from = stored->commandsBlock;
    CStripState& block = m_pLive->commandsBlock;
    // A stored block with its as-was mark set is taken whole. Without it, only the two flag bytes
    // and switch bits 16 and 17 are taken, and the rest of the live block stays.
    if (from.asWas()) {
        block = from;
    } else {
        block.bytes[CStripState::kAsWasByte] = from.bytes[CStripState::kAsWasByte];
        block.bytes[CStripState::kStoreBlockByte] = from.bytes[CStripState::kStoreBlockByte];
        block.setSwitchBit(16, from.switchBit(16));
        block.setSwitchBit(17, from.switchBit(17));
    }
    m_pLive->insertOrder = stored->insertOrder;
    CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, AsWasSnapshotValueName, block.asWas() ? 1 : 0);
}

std::string GetCustomStorePath() {
    std::string user;
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_name != nullptr)
        user = entry->pw_name;
    if (user.empty() || user.find_first_of("\\/") != std::string::npos || user == "." || user == "..") user = "user";
    if (user.size() > 260) user.resize(260);
    return "C:\\users\\" + user + "\\Snapshots\\Custom.rcl";
}

// Called without m_Mutex, so saves can still be queued while the disk is busy. Folder errors are
// ignored here because a folder that is still missing makes the write itself fail.
bool CMixSetupStore::Write(const Job& job, std::string* failure) {
    std::lock_guard lock(SaveLock());
    std::error_code ignored;
    std::filesystem::create_directories(platform::SuiteRoot::mapPath(ProgramFolder), ignored);
    // The custom copy's folder may not exist yet either. A name the root cannot hold is refused
    // by the write below, with its error, never thrown on the writer thread.
    try {
        std::filesystem::create_directories(platform::SuiteRoot::mapPath(job.fileName).parent_path(), ignored);
    } catch (const std::exception&) {
    }
    TraceLine("Save MixSetup:" + job.fileName + " Local:" + std::to_string(job.record->localStore));
    // Cleared first so that an older error is not reported as this write's reason, and read
    // straight afterwards, before logging can change it.
    errno = 0;
    const bool written = MixSetupFile::Write(job.fileName, *job.record);
    const int reason = errno;
    g_nSaves.fetch_add(1);
    if (!written) {
        const std::string why = reason != 0 ? std::string(std::strerror(reason)) : std::string("the file could not be written whole");
        EngineEventLog().LogError("Cannot save the mix setup " + job.fileName + ": " + why +
                                  "; the file keeps its last saved contents");
        if (failure != nullptr) {
            *failure = why;
            // Lowercased to fit inside a sentence: "No space left on device" becomes "no space
            // left on device". The log keeps the capital.
            if (!failure->empty()) (*failure)[0] = static_cast<char>(std::tolower(static_cast<unsigned char>((*failure)[0])));
        }
    }
    return written;
}

void CMixSetupStore::WriterThread() {
    LogNewThread("MixSave");
    platform::CrashHandler::prepareThread();
    platform::Thread::setCurrentPriority(platform::Thread::Priority::BelowNormal);
    std::unique_lock lock(m_Mutex);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bStop || !m_Jobs.IsEmpty(); });
        std::optional<Job> job = m_Jobs.Take();
        // The wait ends with an empty queue only when stopping, so the copies still queued at
        // shutdown are written before the thread returns.
        if (!job) return;
        // Set under the same lock as Take, so WaitForWrites cannot find the queue empty and the
        // flag clear while this job is unwritten.
        m_bWriting = true;
        lock.unlock();
        std::string failure;
        const bool written = Write(*job, &failure);
        lock.lock();
        // Stored before m_bWriting is cleared and under the same lock, so the outcome is there
        // once WaitForWrites returns.
        if (job->reported) m_Outcomes.push_back(StoreOutcome{job->fileName, written, written ? std::string() : failure});
        m_bWriting = false;
        m_Wake.notify_all();
    }
}

}  // namespace korvane
