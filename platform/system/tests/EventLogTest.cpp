#include "platform/system/EventLog.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using korvane::platform::EventLog;

namespace {

struct Entry {
    std::string source;
    EventLog::Type type;
    std::string text;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.source << '/' << static_cast<int>(entry.type) << '/' << entry.text;
}

// Collects what the process logs while it lives.
class Captured {
public:
    Captured() {
        EventLog::installSink([this](std::string_view source, EventLog::Type type, std::string_view text) {
            std::lock_guard guard(m_mutex);
            m_entries.push_back({std::string(source), type, std::string(text)});
        });
    }
    ~Captured() { EventLog::installSink({}); }
    std::vector<Entry> entries() const {
        std::lock_guard guard(m_mutex);
        return m_entries;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

}  // namespace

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
        if (seen.size() == 1) echo.warning("echo of " + std::string(text));
    });
    echo.information("first");
    EventLog::installSink({});
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "echo of first"}));
}
