// The background saves waiting for the mix setup store's writer: one copy per file, the newest.

#include "deskengine/engine/MixSaveQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvane {
namespace {

struct Put {
    std::string file;
    std::int16_t marker;  // stands for the record's contents
};

TEST(MixSaveQueueTest, EachFileWaitsOnceWithItsNewestCopyInTheOrderItFirstCame) {
    struct Case {
        const char* what;
        std::vector<Put> puts;
        // What the writer takes, in order: (file, marker).
        std::vector<std::pair<std::string, std::int16_t>> taken;
    } cases[] = {
        {"a burst of one file is one copy, the newest",
         {{"C:\\Korvane\\default.rcl", 1}, {"C:\\Korvane\\default.rcl", 2}, {"C:\\Korvane\\default.rcl", 3}},
         {{"C:\\Korvane\\default.rcl", 3}}},
        {"two files keep their first places",
         {{"C:\\A.rcl", 1}, {"C:\\B.rcl", 2}, {"C:\\A.rcl", 3}, {"C:\\B.rcl", 4}, {"C:\\A.rcl", 5}},
         {{"C:\\A.rcl", 5}, {"C:\\B.rcl", 4}}},
        {"the same file spelt in another case is the same file",
         {{"C:\\Korvane\\Default.rcl", 1}, {"c:\\korvane\\DEFAULT.RCL", 2}},
         {{"C:\\Korvane\\Default.rcl", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMixSaveQueue queue;
        auto record = MixSetupRecord::CreateNew();
        std::size_t places = 0;
        for (const Put& put : c.puts) {
            // One record is reused for all the puts and changed before each, so the expected
            // markers come out only if the queue holds a copy of its own.
            record->mixValues[0][0][0] = put.marker;
            // Put answers true when a file gets a new place and false when its waiting copy is
            // replaced. In the two-file case A1 and B2 take places while A3, B4 and A5 do not, so
            // places ends at 2, the number of copies taken.
            if (queue.Put(put.file, *record)) ++places;
            EXPECT_LE(queue.Size(), c.taken.size()) << "no more copies wait than files";
        }
        EXPECT_EQ(places, c.taken.size());
        std::vector<std::pair<std::string, std::int16_t>> taken;
        while (auto job = queue.Take()) taken.emplace_back(job->fileName, job->record->mixValues[0][0][0]);
        EXPECT_EQ(taken, c.taken);
        EXPECT_TRUE(queue.IsEmpty());
    }
}

TEST(MixSaveQueueTest, ASaveWhileItsFilesCopyIsBeingWrittenWaitsBehindIt) {
    CMixSaveQueue queue;
    auto record = MixSetupRecord::CreateNew();
    record->mixValues[0][0][0] = 1;
    EXPECT_TRUE(queue.Put("C:\\A.rcl", *record));
    // Taking the job empties the queue, so the next save of the same file gets a place of its own
    // instead of replacing the copy the writer holds.
    auto writing = queue.Take();
    ASSERT_TRUE(writing);
    // These are 999 saves, markers 2 to 1000: the first takes the free place and the rest replace
    // it, which leaves marker 1000 alone in the queue.
    for (std::int16_t marker = 2; marker <= 1000; ++marker) {
        record->mixValues[0][0][0] = marker;
        queue.Put("C:\\A.rcl", *record);
    }
    EXPECT_EQ(writing->record->mixValues[0][0][0], 1) << "the copy being written is not touched";
    ASSERT_EQ(queue.Size(), 1u) << "one copy waits behind it, however many saves came";
    EXPECT_EQ(queue.Take()->record->mixValues[0][0][0], 1000);
    EXPECT_FALSE(queue.Take());
}

}  // namespace
}  // namespace korvane
