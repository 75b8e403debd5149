/*
 * Tests the event log from both ends: what reaches the files in the suite root, and what an
 * installed sink or capture receives. Writers put entries in a bounded queue that a thread of the
 * log empties into one file a source, so the tests that read files first flush or wait for a child
 * process to end. Rotation, fallback to standard error, concurrent writers, a sink that logs, a
 * stalled file and the end of the process are each driven through the public calls.
 */
#include "platform/system/EventLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/fixtures/EventLogCapture.h"

using korvane::platform::EventLog;
using korvane::testkit::fileText;
using korvane::testkit::ScopedSuite;
namespace fs = std::filesystem;

namespace {

using Entry = korvane::testkit::LoggedEntry;

// How long a test waits for the log's thread: generous, the machine is shared.
constexpr std::chrono::milliseconds kWithin = korvane::testkit::kEventuallyWithin;
using Captured = korvane::testkit::EventLogCapture;

std::vector<std::string> linesOf(const fs::path& file) {
    std::istringstream text(fileText(file));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// "2026-12-17 23:40:01.123 [4242] info: text" -> "info: text"
std::string withoutStamp(const std::string& line) {
    // The first "] " closes the process id. A line without one, such as the indented second line
    // of an entry, comes back whole.
    const std::size_t end = line.find("] ");
    return end == std::string::npos ? line : line.substr(end + 2);
}

}  // namespace

TEST(EventLogTest, EachSourceWritesItsOwnFileInTheSuiteRootOneLineAnEntry) {
    ScopedSuite suite;
    const EventLog engine("DeskEngine");
    const EventLog reporter("CrashReport");
    engine.information("Booting Console");
    reporter.error("first line\nsecond line\n");
    engine.warning("100% %s of nothing");
    engine.write(static_cast<EventLog::Type>(8), "an unknown type");
    // Writing to the file happens on the log's thread, so the files may be read only after this
    // succeeds.
    ASSERT_TRUE(EventLog::flush(kWithin));

    EXPECT_EQ(EventLog::file("DeskEngine"), suite.root() / "log" / "DeskEngine.log");
    const std::vector<std::string> engineLines = linesOf(suite.root() / "log" / "DeskEngine.log");
    ASSERT_EQ(engineLines.size(), 3u);
    EXPECT_EQ(withoutStamp(engineLines[0]), "info: Booting Console");
    EXPECT_EQ(withoutStamp(engineLines[1]), "warning: 100% %s of nothing");
    // A type outside the known ones is written under the label "info" and not dropped.
    EXPECT_EQ(withoutStamp(engineLines[2]), "info: an unknown type");
    // The date takes 10 characters, a blank 1, the time with milliseconds 12 and another blank 1,
    // so the bracket stands at 24.
    EXPECT_EQ(engineLines[0].find("[" + std::to_string(::getpid()) + "] "), 24u) << "date, time, then the process";

    const std::vector<std::string> reporterLines = linesOf(suite.root() / "log" / "CrashReport.log");
    ASSERT_EQ(reporterLines.size(), 2u) << "a text of two lines, its trailing line end dropped";
    EXPECT_EQ(withoutStamp(reporterLines[0]), "error: first line");
    // The further line of an entry has no stamp, only four blanks of indent, which mark it as
    // belonging to the line above.
    EXPECT_EQ(reporterLines[1], "    second line");
}

TEST(EventLogTest, AFullFileIsRotatedAndTheFilesStayBounded) {
    ScopedSuite suite;
    const EventLog log("Chatty");
    const std::string text(1000, 'x');
    // The current file and the kept ones make kKeptFiles + 1 files. Text for one file more, before
    // stamps and numbers are counted, forces the oldest to be discarded.
    const std::size_t entries = (EventLog::kKeptFiles + 2) * EventLog::kFileBytes / text.size();
    for (std::size_t i = 0; i < entries; ++i) {
        log.information(std::to_string(i) + " " + text);
        // Never more than the queue holds at once, so that none is dropped.
        if (i % (EventLog::kQueueEntries / 2) == 0) {
            ASSERT_TRUE(EventLog::flush(kWithin));
        }
    }
    log.information("the newest");
    ASSERT_TRUE(EventLog::flush(kWithin));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(suite.root() / "log")) {
        names.push_back(entry.path().filename().string());
        EXPECT_LE(entry.file_size(), EventLog::kFileBytes) << entry.path();
    }
    // Directory order is unspecified, and as text "Chatty.10.log" comes before "Chatty.2.log", so
    // both lists are sorted the same way before they are compared.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{"Chatty.log"};
    for (std::size_t i = 1; i <= EventLog::kKeptFiles; ++i) expected.push_back("Chatty." + std::to_string(i) + ".log");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    const std::vector<std::string> current = linesOf(suite.root() / "log" / "Chatty.log");
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(withoutStamp(current.back()), "info: the newest");
}

TEST(EventLogTest, AnEntryThatCannotGoToItsFileGoesToStandardError) {
    ScopedSuite suite;
    std::ofstream(suite.root() / "log") << "a file where the log folder should be";
    // Capturing starts before the entry is made and ends only after the flush, because the log's
    // thread may write at any moment between.
    testing::internal::CaptureStderr();
    EventLog("Homeless").error("Could Not Boot Console !!");
    ASSERT_TRUE(EventLog::flush(kWithin));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Homeless: Could Not Boot Console !!\n"), std::string::npos) << err;
}

TEST(EventLogTest, EntriesKeepSourceTypeAndText) {
    Captured captured;
    const EventLog engine("MixEngine");
    const EventLog launcher("SuiteLauncher");
    engine.warning("Link down");
    launcher.information("DeskScreen.exe Process is RUNNING: 1234");
    engine.error("Failed to Kill %s error:%x");  // a '%' in a text is no format
    launcher.write(static_cast<EventLog::Type>(8), "an unknown type is kept");

    const std::vector<Entry> expected{
        {"MixEngine", EventLog::Type::Warning, "Link down"},
        {"SuiteLauncher", EventLog::Type::Information, "DeskScreen.exe Process is RUNNING: 1234"},
        {"MixEngine", EventLog::Type::Error, "Failed to Kill %s error:%x"},
        {"SuiteLauncher", static_cast<EventLog::Type>(8), "an unknown type is kept"},
    };
    // The capture receives entries in the order of the calls, across sources, and needs no flush.
    // The unknown type arrives as its number 8, whereas a file shows it as "info".
    EXPECT_EQ(captured.entries(), expected);
}

TEST(EventLogTest, ThreadsWriteAtTheSameTimeWithoutLosingEntries) {
    Captured captured;
    constexpr int kThreads = 8;
    constexpr int kEntries = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            const EventLog log("Source" + std::to_string(t));
            for (int i = 0; i < kEntries; ++i) log.information(std::to_string(i));
        });
    }
    for (std::thread& writer : writers) writer.join();

    std::map<std::string, int> next;
    for (const Entry& entry : captured.entries()) {
        // Each source has its own counter, which starts at 0 on first use. Entries of different
        // threads may mix freely, but those of one thread must read 0, 1, 2 and so on; a lost,
        // doubled or swapped entry breaks the count.
        EXPECT_EQ(entry.text, std::to_string(next[entry.source]++)) << entry.source << " out of order";
    }
    ASSERT_EQ(next.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [source, count] : next) EXPECT_EQ(count, kEntries) << source;
}

TEST(EventLogTest, ASinkMayWriteEntriesItself) {
    std::vector<std::string> seen;
    const EventLog echo("Echo");
    EventLog::installSink([&](std::string_view, EventLog::Type, std::string_view text) {
        seen.emplace_back(text);
        // Only the first entry is echoed, or the sink would call itself without end. The nested
        // call also shows that no plain lock is held around the sink, since that would deadlock
        // here.
        if (seen.size() == 1) echo.warning("echo of " + std::string(text));
    });
    echo.information("first");
    // The sink refers to local variables of this test, so it is taken out before they go.
    EventLog::installSink({});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "echo of first"}));
}

// A log file that nobody reads: opening it for writing blocks until a reader comes, as a stalled
// disk or log daemon would. The callers go on; what finds the queue full is counted, and the count
// is in the log once there is room again.
TEST(EventLogTest, AWriterNeverWaitsForABlockedLogAndAFullQueueDropsAndCounts) {
    ScopedSuite suite;
    // The folder has to exist first, as mkfifo does not create it.
    fs::create_directories(EventLog::folder());
    const fs::path file = EventLog::file("Stalled");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const EventLog log("Stalled");
    // The count is shared by all logs of the process, so the test works with the difference and
    // not the total.
    const std::uint64_t droppedBefore = EventLog::droppedEntries();
    constexpr std::size_t kOver = 100;
    for (std::size_t i = 0; i < EventLog::kQueueEntries + kOver; ++i) log.information("entry " + std::to_string(i));
    const std::uint64_t dropped = EventLog::droppedEntries() - droppedBefore;
    // The log's thread may have taken the first entry off the queue before it blocked.
    EXPECT_GE(dropped, kOver - 1);
    EXPECT_LE(dropped, kOver);
    EXPECT_FALSE(EventLog::flush(std::chrono::milliseconds(1))) << "the log's thread is held";

    std::string text;
    std::thread reader([&] {
        const int fd = ::open(file.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        char buffer[4096];
        // Searching all the text gathered so far finds the end mark even when two reads split it.
        // A return of 0 means the writer closed the pipe, and the loop ends then too.
        while (text.find("the last entry") == std::string::npos) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fd);
    });
    // The queue is emptied before the last entry is made; otherwise that entry might be dropped
    // and the reader would wait for a mark that never comes.
    EXPECT_TRUE(EventLog::flush(kWithin));
    log.information("the last entry");
    EXPECT_TRUE(EventLog::flush(kWithin));
    // The reader's text may be looked at only after the join, which ends its writes to it.
    reader.join();

    const std::string note = std::to_string(dropped) + " event-log entries were dropped: the log's queue was full";
    const std::size_t at = text.find(note);
    ASSERT_NE(at, std::string::npos) << "the count is told once there is room";
    EXPECT_EQ(text.find(note, at + 1), std::string::npos) << "and only once";
    // The line end in these searches keeps a short number from matching a longer one, as "entry 1"
    // would match "entry 10".
    EXPECT_NE(text.find("entry 0\n"), std::string::npos);
    EXPECT_NE(text.find("entry " + std::to_string(EventLog::kQueueEntries - 1) + "\n"), std::string::npos);
    EXPECT_EQ(text.find("entry " + std::to_string(EventLog::kQueueEntries + kOver - 1) + "\n"), std::string::npos)
        << "the last of the flood found the queue full";
}

KORVANE_CHILD_ROLE(eventLogThenEnd) {
    // Returns without a flush on purpose, so that only the process's normal end can bring the
    // entry to the file.
    EventLog("Leaving").information(args.at(0));
    return 0;
}

// The process's end waits for the queue: an entry made just before main returns is in the file.
TEST(EventLogTest, EntriesMadeJustBeforeTheEndAreWritten) {
    ScopedSuite suite;
    EXPECT_EQ(korvane::testkit::ChildProcess("eventLogThenEnd", {"said before the end"}).wait(), 0);
    const std::vector<std::string> lines = linesOf(EventLog::file("Leaving"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutStamp(lines[0]), "info: said before the end");
}
