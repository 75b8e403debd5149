#pragma once
// Saves the engine's live mix setup record to its file and loads it back. A save copies the
// record at once; the copy is written either on the calling thread (the caller learns whether
// the file is whole) or by the store's writer thread, which writes the jobs one after another in
// the order they were asked for. A failed background write is reported in the event log.
// Destroying the store writes the jobs still waiting before the writer ends.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "deskengine/engine/MixSetupRecord.h"

namespace korvane {

class CMixSetupStore {
public:
    // live: the engine's record, which only the engine's thread changes.
    explicit CMixSetupStore(MixSetupRecord* live);
    ~CMixSetupStore();
    CMixSetupStore(const CMixSetupStore&) = delete;
    CMixSetupStore& operator=(const CMixSetupStore&) = delete;

    // Saving under a name other than the default file makes that name the mix setup in use.
    // True when the file was written whole, or, with background and local both set, when the
    // write was handed to the writer thread.
    bool SaveMixSetup(std::string_view fileName, bool local, bool background);
    // The default file, as a local save.
    bool SaveCurrentMixSetup(bool background);
    // Takes the file into the live record when it holds a record this engine reads; the file
    // becomes the mix setup in use either way. False, with the live record untouched, otherwise.
    bool LoadMixSetup(std::string_view fileName);

    // Saves written by any thread through this store, successful or not.
    std::uint64_t GetSaveCount() const;

private:
    struct Job {
        std::unique_ptr<MixSetupRecord> record;
        std::string fileName;
    };

    static bool Write(const Job& job);
    void WriterThread();

    MixSetupRecord* m_pLive;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<Job> m_Jobs;
    bool m_bStop = false;
    std::thread m_Writer;
};

}  // namespace korvane
