/*
 * Tests CEventLogEntry under the assumed program name MixEngine. The fixture captures both
 * outputs, the debugger lines and the event-log entries, and the tests compare complete lists, so
 * a missing, extra or misplaced entry fails as well as a wrong one. The last test looks at the
 * registry instead, where a source is registered.
 */
#include "common/base/EventLogEntry.h"

#include <gtest/gtest.h>

#include "common/base/ProgramName.h"
#include "common/base/tests/DebugCapture.h"
#include "common/base/tests/EventLogCapture.h"
#include "platform/registry/RegistryStore.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CEventLogEntry;
using korvane::ProgramName;
using korvane::platform::EventLog;
using korvane::platform::Hive;
using korvane::platform::RegistryStore;
using korvane::platform::RegistryValue;
using korvane::platform::ValueType;
using korvane::testsupport::DebugCapture;
using korvane::testsupport::EventLogCapture;
using korvane::testsupport::LoggedEntry;

namespace {

// The registry key of the source that the fixture's program name leads to; it must match the name
// set there.
const std::string kMixEngineSource = std::string(CEventLogEntry::kSourcesKey) + "MixEngine";

// A test that stands in for MixEngine, with its debugger output and event log captured.
class EventLogEntryTest : public ::testing::Test {
protected:
    // Runs after the members are built and before a test body makes its first CEventLogEntry. The
    // destructor resets the name while the captures are still in place.
    EventLogEntryTest() { ProgramName::set("MixEngine"); }
    ~EventLogEntryTest() override { ProgramName::set({}); }

    // Declared first and therefore destroyed last, after both captures have been taken out.
    korvane::testkit::ScopedSuite m_suite;
    DebugCapture m_debug;
    EventLogCapture m_log;
};

}  // namespace

TEST_F(EventLogEntryTest, LogTracesThePrefixedLineAndWritesTheBareText) {
    struct Case {
        std::uint16_t type;
        const char* text;
        const char* debugLine;
        EventLog::Type entryType;
    };
    // Warnings and errors get a tag after the program name, information gets none; the event log
    // receives the text without name or tag.
    const Case cases[] = {
        {2, "Link down", "[MixEngine] WARN:Link down", EventLog::Type::Warning},
        {1, "Cannot open REPLAY_LINK", "[MixEngine] ERROR:Cannot open REPLAY_LINK", EventLog::Type::Error},
        {4, "Started", "[MixEngine] Started", EventLog::Type::Information},
        // A text that looks like a format stays as it is on both roads.
        {4, "%s%d%n", "[MixEngine] %s%d%n", EventLog::Type::Information},
    };
    CEventLogEntry log;
    for (const Case& c : cases) {
        EXPECT_TRUE(log.Log(c.text, c.type)) << c.text;
    }
    // The expected lists come from the same table in the same order, so the order of writing is
    // checked too.
    std::vector<std::string> lines;
    std::vector<LoggedEntry> entries;
    for (const Case& c : cases) {
        lines.emplace_back(c.debugLine);
        entries.push_back({"MixEngine", c.entryType, c.text});
    }
    EXPECT_EQ(m_debug.texts(), lines);
    EXPECT_EQ(m_log.entries(), entries);
}

TEST_F(EventLogEntryTest, TheShorthandsCarryTheirTypes) {
    CEventLogEntry log;
    log.LogError("e");
    log.LogWarning("w");
    log.LogInformation("i");
    log.ReportError({"re"});
    log.ReportWarning({"rw"});
    log.ReportInformation({"ri"});
    // Log and Report forms must produce the same kinds of entries, so one list covers all six
    // calls in the order made.
    const std::vector<LoggedEntry> expected{
        {"MixEngine", EventLog::Type::Error, "e"},       {"MixEngine", EventLog::Type::Warning, "w"},
        {"MixEngine", EventLog::Type::Information, "i"}, {"MixEngine", EventLog::Type::Error, "re"},
        {"MixEngine", EventLog::Type::Warning, "rw"},    {"MixEngine", EventLog::Type::Information, "ri"},
    };
    EXPECT_EQ(m_log.entries(), expected);
    // Only Log traces; the Report forms go to the event log alone.
    EXPECT_EQ(m_debug.texts(), (std::vector<std::string>{"[MixEngine] ERROR:e", "[MixEngine] WARN:w",
                                                         "[MixEngine] i"}));
}

TEST_F(EventLogEntryTest, AnEntryHoldsAtMostTenInsertionStrings) {
    struct Case {
        std::vector<std::string> strings;
        std::vector<LoggedEntry> written;
    };
    // An empty list still counts as success but writes no entry. Of twelve strings the last two
    // are dropped, and the ten left are joined by line ends.
    const Case cases[] = {
        {{}, {}},
        {{"Link down"}, {{"MixEngine", EventLog::Type::Warning, "Link down"}}},
        {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
         {{"MixEngine", EventLog::Type::Warning, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"}}},
        // Empty strings keep their places up to the last one that holds something.
        {{"first", "", "third", "", ""}, {{"MixEngine", EventLog::Type::Warning, "first\n\nthird"}}},
    };
    for (const Case& c : cases) {
        // Takes over from the fixture's m_log for this case. Its destructor installs an empty
        // sink, so m_log is of no use after the loop.
        EventLogCapture log;
        EXPECT_TRUE(CEventLogEntry().ReportStrings(c.strings, CEventLogEntry::kWarning));
        EXPECT_EQ(log.entries(), c.written) << c.strings.size() << " strings";
    }
}

TEST_F(EventLogEntryTest, TheSourceIsRegisteredOnceUnlessForced) {
    RegistryStore& store = RegistryStore::instance();
    // Without this check, the key found below could be an old one and would not show that making a
    // CEventLogEntry registers the source.
    ASSERT_FALSE(store.keyExists(Hive::LocalMachine, kMixEngineSource));

    CEventLogEntry log;
    auto key = store.openKey(Hive::LocalMachine, kMixEngineSource);
    // Ends the test when the key is missing, because the lines below dereference it.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->value("EventMessageFile"),
              RegistryValue::string(CEventLogEntry::kEventMessageFile, ValueType::ExpandString));
    // 7 is 1 + 2 + 4, the numbers of the error, warning and information types together.
    EXPECT_EQ(key->value("TypesSupported"), RegistryValue::dword(7));

    // An existing registration is left as the machine's owner keeps it ...
    key->setValue("TypesSupported", RegistryValue::dword(3));
    // Changing the value to 3 first makes a rewrite visible: neither this constructor nor
    // RegisterSource(false) may bring back 7.
    CEventLogEntry second;
    second.RegisterSource(false);
    EXPECT_EQ(key->value("TypesSupported"), RegistryValue::dword(3));
    // ... unless the program asks for it to be written again.
    second.RegisterSource(true);
    // Read through the key opened earlier, which must show the newly written value.
    EXPECT_EQ(key->value("TypesSupported"), RegistryValue::dword(7));
}
