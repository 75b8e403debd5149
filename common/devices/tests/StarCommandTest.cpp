/*
 * Tests the star command in both directions. Command data goes in through SendCommandData, and the
 * resulting records are caught by overriding SendRecord; client records go in through QueueRecord
 * and, once ProcessClientRecords runs, come out as calls on a double of the console link. The
 * object under test remembers repeat counts, cached values, marked lines and the path range
 * between calls, so the order of steps within a test matters. Repeats depend on time, so the
 * fixture holds a manual clock.
 */
#include "common/devices/StarCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "testkit/fixtures/ManualTime.h"

using korvane::CStarCommand;
using korvane::PpcRecord;
using korvane::testkit::ManualTime;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// The engine's console link as the server sees it: what reached it.
class ConsoleLinkDouble : public korvane::StarConsoleLink {
public:
    struct Value {
        int type;
        int index;
        Bytes data;
        bool operator==(const Value&) const = default;
    };
    struct Path {
        int path, byteA, byteB, value;
        bool operator==(const Path&) const = default;
    };
    std::vector<Value> values;
    std::vector<Path> paths;

    void SendClientValue(int type, int index, const std::uint8_t* data, int length) override {
        // Copies the bytes, so the entry stays valid after the caller's buffer is gone.
        values.push_back({type, index, Bytes(data, data + length)});
    }
    void HandleClientRecord(int path, int byteA, int byteB, int value) override {
        paths.push_back({path, byteA, byteB, value});
    }
};

// The server without its network: what it would send, to as many clients as the test says.
class RecordingStar : public CStarCommand {
public:
    using CStarCommand::CStarCommand;
    int clients = 1;
    std::vector<PpcRecord> sent;
    void SendRecord(const PpcRecord& record) override { sent.push_back(record); }
    int GetClientCount() const override { return clients; }
};

// Fields not set here, byteB among them, keep what OfType gave them. The text goes to the front of
// the record's text array and must not be longer than it.
PpcRecord recordOf(int type, int index, int byteA, int value, Bytes text = {}) {
    PpcRecord record = PpcRecord::OfType(type);
    record.index = static_cast<std::int16_t>(index);
    record.byteA = static_cast<std::uint8_t>(byteA);
    record.value = static_cast<std::int16_t>(value);
    std::copy(text.begin(), text.end(), record.text.begin());
    return record;
}

PpcRecord clientRecord(int type, int index, int byteA = 0xFF, int value = -1, Bytes text = {}) {
    return recordOf(type, index, byteA, value, std::move(text));
}

struct Fixture {
    // Members are built in this order: the clock is in place before star exists, and link is ready
    // to be passed to star. They are destroyed in reverse, so link outlives star.
    ManualTime time;
    ConsoleLinkDouble link;
    RecordingStar star{link};
};

}  // namespace

TEST(StarCommandTest, CommandDataBecomesRecordsByType) {
    struct Case {
        int type;
        int index;
        Bytes data;
        std::vector<PpcRecord> sent;
    };
    // Type 7 takes four characters: of 'a' to 'e' the fifth is dropped, and a single one sends
    // nothing.
    PpcRecord seven = recordOf(7, 3, 0xFF, -1);
    seven.text[0] = 'a';
    seven.text[1] = 'b';
    seven.text[2] = 'c';
    seven.text[3] = 'd';
    // Data bytes land in different fields by type: for type 2, {9, 200} gives byteA 9 and value
    // 200, and the index becomes -1; for type 11, {1, 77} gives value 77. Type 3 goes out twice
    // even the first time.
    const std::vector<Case> cases = {
        {1, 5, {}, {recordOf(1, 5, 0xFF, -1)}},
        {2, 5, {9, 200}, {recordOf(2, -1, 9, 200)}},
        {3, 2, {5}, {recordOf(3, 2, 0xFF, 5), recordOf(3, 2, 0xFF, 5)}},
        {4, 5, {}, {recordOf(4, -1, 0xFF, -1)}},
        {5, 5, {8, 1}, {recordOf(5, 5, 8, 1)}},
        {6, 5, {}, {}},
        {7, 3, {'a', 'b', 'c', 'd', 'e'}, {seven}},
        {8, 5, {0}, {recordOf(8, 5, 0xFF, -1)}},
        {9, 5, {0, 4, 2}, {recordOf(9, 5, 4, 1)}},
        {10, 5, {1}, {}},
        {11, 5, {1, 77}, {recordOf(11, 5, 0xFF, 77)}},
        {12, 5, {1}, {}},
        {13, 5, {1}, {}},
        {14, 5, {6}, {recordOf(14, 5, 6, -1)}},
        {15, 5, {1, 2, 3, 4}, {}},
        // Too little data for the type: nothing is read past it and nothing is sent.
        {3, 2, {}, {}},
        {9, 5, {0, 4}, {}},
        {7, 3, {'a'}, {}},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps repeat counts and spacing from carrying over.
        Fixture f;
        f.star.SendCommandData(c.type, c.index, 0, c.data);
        EXPECT_EQ(f.star.sent, c.sent) << "type " << c.type << " with " << c.data.size() << " bytes";
    }
    Fixture f;
    f.star.SendCommandData(3, 2, 0, Bytes{5});
    EXPECT_EQ(f.star.GetType3Value(2), 5);
    // Index 64 is out of range for the type 3 values, so nothing is kept and the getter returns no
    // value.
    f.star.SendCommandData(3, 64, 0, Bytes{5});
    EXPECT_EQ(f.star.GetType3Value(64), std::nullopt);
}

TEST(StarCommandTest, WithoutClientsNothingIsSent) {
    Fixture f;
    // Without a range SendPathValue would send nothing anyway, and the client count would go
    // untested. Setting the range sends a record itself, hence the clear.
    f.star.SetPathRange();
    f.star.sent.clear();
    f.star.clients = 0;
    f.star.SendCommandData(1, 5, 0, {});
    f.star.SendPathValue(3, 1, 2, 3);
    EXPECT_TRUE(f.star.sent.empty());
}

TEST(StarCommandTest, QuickRepeatsOfATypeAreSentTwiceAsOftenUpToTen) {
    Fixture f;
    struct Step {
        int type;
        std::chrono::milliseconds after;  // since the previous step
        std::size_t copies;
    };
    // Quick repeats add 2, 4, 8 and then 10 copies to the first, as 16 is cut to ten: 1, 3, 5, 9,
    // 11, 11. A gap of 98 ms still counts as quick, 99 ms does not.
    const Step steps[] = {
        {8, 0ms, 1},   {8, 50ms, 3},  {8, 50ms, 5},   {8, 50ms, 9}, {8, 50ms, 11}, {8, 98ms, 11},
        {8, 99ms, 1},  // too late: the count starts again
        {8, 10ms, 3},  {9, 10ms, 1},  // another type starts again too
        {9, 10ms, 3},
    };
    for (const Step& step : steps) {
        f.time.clock().advance(step.after);
        f.star.sent.clear();
        f.star.SendCommandData(step.type, 1, 0, Bytes{1, 1, 1});
        EXPECT_EQ(f.star.sent.size(), step.copies) << "type " << step.type << " at " << f.time.now();
    }
}

TEST(StarCommandTest, Type5OfANewIndexPassesAtMostEveryHalfSecond) {
    Fixture f;
    f.time.clock().advance(10000ms);
    struct Step {
        int index;
        std::chrono::milliseconds after;
        std::size_t copies;
    };
    // The clock starts at 10000 ms. Index 4 passes then and repeats at 10110 and 10120. Index 6
    // passes at 10520, only 400 ms after the last repeat, so the half second counts from 10000.
    // Index 7 is held back at 11019, 499 ms after index 6, and passes at 11020.
    const Step steps[] = {
        {4, 0ms, 1},    // the first passes, whenever it comes
        {5, 100ms, 0},  // another index too soon
        {4, 10ms, 1},   // the same index: the repeated sending
        {4, 10ms, 3},
        {6, 400ms, 1},  // half a second after index 4 passed
        {7, 499ms, 0},
        {7, 1ms, 1},
    };
    for (const Step& step : steps) {
        f.time.clock().advance(step.after);
        f.star.sent.clear();
        f.star.SendCommandData(5, step.index, 0, Bytes{2, 1});
        EXPECT_EQ(f.star.sent.size(), step.copies) << "index " << step.index << " at " << f.time.now();
    }
    // At time 0 this would fail if the last pass were simply taken to be at zero.
    Fixture first;
    first.star.SendCommandData(5, 1, 0, Bytes{2, 1});
    EXPECT_EQ(first.star.sent.size(), 1u) << "at the clock's start too";
}

TEST(StarCommandTest, PathValuesGoToTheClientsOnlyOnceTheyHaveThePathRange) {
    Fixture f;
    f.star.SendPathValue(3, 1, 2, 300);
    EXPECT_TRUE(f.star.sent.empty()) << "no range given yet";

    f.star.SetPathRange();
    EXPECT_EQ(f.star.GetPathCount(), 64);
    EXPECT_EQ(f.star.sent, std::vector<PpcRecord>{recordOf(13, 0, 0xFF, -1)});

    f.star.sent.clear();
    // Tries both edges: -1 and 64 are dropped, 0 and 63 go out.
    for (int path : {-1, 0, 63, 64}) f.star.SendPathValue(path, 1, 2, 300);
    PpcRecord first = recordOf(0, 0, 1, 300);
    first.byteB = 2;
    PpcRecord last = first;
    last.index = 63;
    EXPECT_EQ(f.star.sent, (std::vector<PpcRecord>{first, last}));

    f.star.SendRecordType11(3, 12);
    EXPECT_EQ(f.star.sent.back(), recordOf(11, 3, 0xFF, 12));
}

TEST(StarCommandTest, ClientRecordsReachTheConsoleOnlyWhenTheyChangeSomething) {
    Fixture f;
    f.star.SetPathRange();
    using Value = ConsoleLinkDouble::Value;
    using Path = ConsoleLinkDouble::Path;
    const Bytes text{'M', 'a', 'i', 'n', ' ', ' ', ' ', ' ', ' ', ' '};
    const Bytes other{'S', 'u', 'b', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    struct Case {
        const char* name;
        PpcRecord record;
        std::vector<Value> values;
        std::vector<Path> paths;
    };
    const std::vector<Case> cases = {
        {"path in range", clientRecord(0, 63, 1, 500), {}, {{63, 1, 0xFF, 500}}},
        {"path past the range", clientRecord(0, 64, 1, 500), {}, {}},
        {"path before the range", clientRecord(0, -1, 1, 500), {}, {}},
        {"type 1 as cached", clientRecord(1, 4, 0xFF, 0), {}, {}},
        {"type 1 changed", clientRecord(1, 4, 0xFF, 0x107), {{1, 4, {7}}}, {}},
        {"type 1 again", clientRecord(1, 4, 0xFF, 7), {}, {}},
        {"type 3 on as cached", clientRecord(3, 4, 0xFF, 1), {}, {}},
        {"type 3 off", clientRecord(3, 4, 0xFF, 0), {{3, 4, {0}}}, {}},
        {"type 4 always", clientRecord(4, 4, 0xFF, 2), {{4, 4, {2}}}, {}},
        {"type 4 again", clientRecord(4, 4, 0xFF, 2), {{4, 4, {2}}}, {}},
        {"type 2 changed", clientRecord(2, 5, 0xFF, -1, {1, 2}), {{2, 5, {1, 2}}}, {}},
        {"type 2 past the lines", clientRecord(2, 40, 0xFF, -1, {1, 2}), {}, {}},
        {"type 6 text", clientRecord(6, 5, 0xFF, -1, text), {{6, 5, text}}, {}},
        {"type 6 same text", clientRecord(6, 5, 0xFF, -1, text), {}, {}},
        {"type 7 sub-line", clientRecord(7, 5, 2, -1, other), {{7, 5, Bytes{2, 'S', 'u', 'b', ' ', ' ', ' ', ' ', ' ', ' ', ' '}}}, {}},
        {"type 7 same", clientRecord(7, 5, 2, -1, other), {}, {}},
        {"type 7 no such sub-line", clientRecord(7, 5, 8, -1, other), {}, {}},
        {"type 8 shared text", clientRecord(8, 9, 0xFF, -1, text), {{8, 9, text}}, {}},
        {"type 8 same on another line", clientRecord(8, 10, 0xFF, -1, text), {}, {}},
        {"type 9 always", clientRecord(9, 5, 3, 0x204), {{9, 5, {3, 4}}}, {}},
        {"a line that does not exist", clientRecord(9, 32, 3, 4), {}, {}},
        {"a negative line", clientRecord(1, -3, 0xFF, 9), {}, {}},
        {"type 5", clientRecord(5, 1, 1, 1), {}, {}},
        {"type 10", clientRecord(10, 1, 1, 1), {}, {}},
    };
    for (const Case& c : cases) {
        // Only the double is emptied; the cache in star has to survive from row to row.
        f.link.values.clear();
        f.link.paths.clear();
        f.star.QueueRecord(c.record);
        f.star.ProcessClientRecords();
        EXPECT_EQ(f.link.values, c.values) << c.name;
        EXPECT_EQ(f.link.paths, c.paths) << c.name;
    }
    EXPECT_FALSE(f.star.IsRefreshRequested());
    f.star.QueueRecord(clientRecord(11, 0));
    f.star.ProcessClientRecords();
    EXPECT_TRUE(f.star.IsRefreshRequested());
}

TEST(StarCommandTest, OneCallHandlesAtMost25RecordsAndMarkedLinesCount8) {
    Fixture f;
    // Type 9 is forwarded without a comparison, so the number of values equals the number of
    // records handled: 25, then the other 5.
    for (int i = 0; i < 30; ++i) f.star.QueueRecord(clientRecord(9, i % 32, 1, i));
    f.star.ProcessClientRecords();
    EXPECT_EQ(f.link.values.size(), 25u);
    f.star.ProcessClientRecords();
    EXPECT_EQ(f.link.values.size(), 30u);

    // Skipped records cost nothing.
    f.link.values.clear();
    for (int i = 0; i < 5; ++i) f.star.QueueRecord(clientRecord(2, 64, 0xFF, -1, {1, 2}));
    for (int i = 0; i < 25; ++i) f.star.QueueRecord(clientRecord(9, 1, 1, i));
    f.star.ProcessClientRecords();
    EXPECT_EQ(f.link.values.size(), 25u);
    EXPECT_EQ(f.star.GetQueuedCount(), 0u);

    // Four marked lines: three are offered (24 of the budget), the fourth mark is cleared.
    f.link.values.clear();
    // A type 6 command sends no record but marks its line. Three marks cost 3 * 8 = 24 of 25,
    // which leaves room for one queued record.
    for (int line : {1, 2, 3, 4}) f.star.SendCommandData(6, line, 0, {});
    for (int i = 0; i < 5; ++i) f.star.QueueRecord(clientRecord(9, 1, 1, i));
    f.star.ProcessClientRecords();
    EXPECT_EQ(f.link.values.size(), 1u) << "the cache holds the offered lines' values";
    EXPECT_EQ(f.star.GetQueuedCount(), 4u);
    // With no marks left to pay for, the four waiting records are handled: 1 + 4 = 5.
    f.star.ProcessClientRecords();
    EXPECT_EQ(f.link.values.size(), 5u) << "the marks are gone";
}
