#pragma once
// Saves the engine's live mix setup record to its file and to stores, and loads them back. A
// store whose name the setting "Custom Store" holds is mirrored to the per-user custom store copy
// each time it is saved. At start-up the desk-wide parts of the mix (audio calibration, the
// commands block or its As Was parts, insert orders) are recovered from the default file. A save
// copies the record at once; the copy is written either on the calling thread (the caller learns whether
// the file is whole) or by the store's writer thread, which writes the jobs one after another in
// the order they were asked for; a write on the calling thread waits for the jobs asked for before it, so
// an older copy never lands over a newer one. A background save of a file whose copy still waits
// replaces that copy's contents in place: at most one copy per file waits (besides the one being
// written), so memory stays bounded under any burst of saves and the newest is what lands. A
// failed background write is reported in the event log. Destroying the store writes the jobs
// still waiting (one per file at most) before the writer ends.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "deskengine/engine/MixSaveQueue.h"
#include "deskengine/engine/MixSetupFile.h"
#include "deskengine/base/MixSetupRecord.h"

namespace korvane {

class CGangStore;

class CMixSetupStore {
public:
    // live: the engine's record, which only the engine's thread changes.
    explicit CMixSetupStore(MixSetupRecord* live);
    ~CMixSetupStore();
    CMixSetupStore(const CMixSetupStore&) = delete;
    CMixSetupStore& operator=(const CMixSetupStore&) = delete;

    // Saving under a name other than the default file makes that name the mix setup in use.
    // True when the file was written whole, or, with background and local both set, when the
    // write was handed to the writer thread. A write on the calling thread that fails says why
    // in failure (when given).
    bool SaveMixSetup(std::string_view fileName, bool local, bool background, std::string* failure = nullptr);
    // The default file, as a local save.
    bool SaveCurrentMixSetup(bool background);
    // How a store save handed to the writer thread ended.
    struct StoreOutcome {
        std::string fileName;
        bool written = false;
        std::string failure;  // why not, in words, when not written
    };
    // Saves the live record as a store (not local) as SaveMixSetup does, but the copy is written
    // by the writer thread, in turn with the saves asked for before it, and the call returns at
    // once: a store may lie on a slow or removable disk, and the caller keeps time. The custom
    // copy it mirrors follows it. Each such save ends in one outcome, taken with
    // TakeStoreOutcome in the order the saves were asked for.
    void SaveStoreInBackground(std::string_view fileName);
    // The oldest store save that has ended; nullopt while none has.
    std::optional<StoreOutcome> TakeStoreOutcome();
    // Takes the file into the live record (target null) or into target when it holds a record
    // this engine reads; the file becomes the mix setup in use either way. Into the live record
    // the selection mode and the audio calibration stay, and so does the commands block unless
    // the live block's store-block flag is set or takeStoreBlock is asked (then the loaded block
    // is taken but for its As Was byte, its store-block flag and switches 16 and 17). The
    // conversions for the file's version and keepLinks run in any case (version 8 when nothing
    // was taken), so without keepLinks a failed load still clears links and gangs. False when
    // nothing was taken; then the taken-into record keeps its contents but for those
    // conversions.
    // With keepLinks, a gang store given rebuilds its index after the load. When nothing was
    // taken, refusal (when given) says why in words.
    bool LoadMixSetup(std::string_view fileName, bool keepLinks, CGangStore* gangStore, MixSetupRecord* target,
                      bool takeStoreBlock, std::string* refusal = nullptr);
    bool LoadMixSetup(std::string_view fileName, bool keepLinks, MixSetupRecord* target, bool takeStoreBlock) {
        return LoadMixSetup(fileName, keepLinks, nullptr, target, takeStoreBlock);
    }
    bool LoadMixSetup(std::string_view fileName) { return LoadMixSetup(fileName, false, nullptr, false); }
    // Start-up: the live record takes the audio calibration, the commands block (whole when the
    // default file's As Was flag is 1, else only its As Was parts) and the insert orders from
    // the default file; "AsWasSnapshot" records the live As Was flag.
    void RecoverAsWas(CGangStore* gangStore = nullptr);

    // Saves written by any thread through this store, successful or not.
    std::uint64_t GetSaveCount() const;
    // Returns once every write handed to the writer thread before the call has ended, so that
    // no copy still waiting lands on a file after it (a settings restore, for one).
    void WaitForWrites();

private:
    bool Save(std::string_view fileName, bool local, bool background, bool mirror, std::string* failure);
    // Under m_Mutex: the custom store copy, when the setting names this store, waits after it.
    void QueueMirror(std::string_view fileName, const std::string& custom);
    // Makes the name the mix setup in use (but for the default file) and marks the live record
    // for a save, local or not.
    void PrepareSave(std::string_view fileName, bool local, bool mirror);
    using Job = CMixSaveQueue::Job;

    // Writes the job's file; when it cannot, logs and (when given) sets failure to why.
    static bool Write(const Job& job, std::string* failure = nullptr);
    // Logs why a file was not taken; a file that holds no record this engine reads is kept aside.
    // Returns the reason with what became of the file.
    static std::string ReportUnloaded(std::string_view fileName, const MixSetupFile::ReadResult& result);
    void WriterThread();

    MixSetupRecord* m_pLive;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    CMixSaveQueue m_Jobs;
    std::deque<StoreOutcome> m_Outcomes;
    bool m_bStop = false;
    // The writer thread is writing a job it took from m_Jobs.
    bool m_bWriting = false;
    std::thread m_Writer;
};

// "C:\users\<user>\Snapshots\Custom.rcl": the custom store copy of the user running the suite.
std::string GetCustomStorePath();

}  // namespace korvane
