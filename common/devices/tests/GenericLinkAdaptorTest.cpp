/*
 * Checks CGenericLinkAdaptor without a device: a subclass supplies the bytes to be received and
 * records what is written, so a test loads the answers first, makes the call, and then compares
 * writes, results, error codes and log entries. Pauses are measured by subtracting two readings of
 * a ManualTime clock, which lets them be compared exactly. The file-sending tests lay their files
 * under the suite root, at the place a drive path maps to. Each test creates its ScopedSuite
 * before any link, registry or clock object.
 */
#include "common/devices/GenericLinkAdaptor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "common/registry/RegCU.h"
#include "common/registry/RegLM.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericCommunicationsDevice;
using korvane::CGenericLinkAdaptor;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using korvane::testkit::EventLogCapture;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A console link whose far end is a script: reads take the scripted bytes (a short read when
// they run out), each Write is kept whole, and time-outs are noted.
class ScriptedLink : public CGenericLinkAdaptor {
public:
    // Bytes that a call leaves unread stay at the front for the next read, so one script can
    // answer several attempts in a row. A test has to load it before the call under test.
    std::deque<std::uint8_t> input;
    std::vector<Bytes> writes;
    std::vector<int> timeouts;

    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    void SetTimeout(int seconds) override { timeouts.push_back(seconds); }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        writes.emplace_back(bytes, bytes + length);
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        // An exhausted script gives a count of 0 and no exception, so turning missing bytes into
        // an error or a failed attempt is left to the adaptor. With two bytes left and four asked
        // for, got is 2 and the script is empty afterwards.
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size()));
        std::copy_n(input.begin(), got, static_cast<std::uint8_t*>(buffer));
        input.erase(input.begin(), input.begin() + got);
    }
};

Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    // i * 7 alone repeats every 256 bytes, so pieces sent in the wrong order would look alike. The
    // second term shifts the sequence: the pieces of 32768 bytes begin with 0, then 130 (32768 /
    // 251), then 5 (65536 / 251 is 261, less 256).
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the adaptor opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST(GenericLinkAdaptorTest, TheLinkDelayComesFromTheSettingOrIs20) {
    ScopedSuite suite;
    // A new link is made for each expectation, so the test holds whether the setting is read at
    // construction or when the delay is asked for.
    EXPECT_EQ(ScriptedLink().GetLinkDelay(), 20);
    korvane::CRegLM().WriteDword(CGenericLinkAdaptor::kLinkDelayKey, CGenericLinkAdaptor::kLinkDelayValue, 35);
    EXPECT_EQ(ScriptedLink().GetLinkDelay(), 35);
}

TEST(GenericLinkAdaptorTest, LinkChecksWantTheirAnswerAndLogAnyOther) {
    ScopedSuite suite;
    struct Case {
        bool automation;
        Bytes input;
        bool result;
        std::optional<int> code;
        const char* logged;  // nullptr: no entry
    };
    // A wrong answer and a missing one are told apart: the wrong byte gives false and one log
    // entry, while silence throws and logs nothing. The last row feeds the file server check the
    // byte that satisfies the automation check, which shows that the two answers are not
    // interchangeable.
    const Case cases[] = {
        {true, {47}, true, std::nullopt, nullptr},
        {true, {12}, false, std::nullopt, "Automation link check received 12 instead of 47\n"},
        {true, {}, false, Code::GenericLinkError, nullptr},
        {false, {24}, true, std::nullopt, nullptr},
        {false, {47}, false, std::nullopt, "Fileserver link check received 47 instead of 24\n"},
    };
    for (const Case& c : cases) {
        EventLogCapture log;
        ScriptedLink link;
        link.input.assign(c.input.begin(), c.input.end());
        // Set beforehand because a check that throws assigns nothing; the silent row then still
        // compares equal to false.
        bool result = false;
        EXPECT_EQ(thrownCode([&] { result = c.automation ? link.CheckAutomationLink() : link.CheckFileServerLink(); }),
                  c.code);
        EXPECT_EQ(result, c.result);
        ASSERT_EQ(link.writes.size(), 1u);
        // The request is a single byte, 91 for automation and 65 for the file server, and it goes
        // out once whatever the answer is.
        EXPECT_EQ(link.writes[0], Bytes{static_cast<std::uint8_t>(c.automation ? 91 : 65)});
        const auto entries = log.entries();
        if (c.logged) {
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, korvane::platform::EventLog::Type::Error);
            EXPECT_EQ(entries[0].text, c.logged);
        } else {
            EXPECT_TRUE(entries.empty());
        }
    }
}

TEST(GenericLinkAdaptorTest, ProbeLinkIsAnsweredByTag16AndTwoZeroBytes) {
    ScopedSuite suite;
    ManualTime time;
    const Bytes probe{1};
    const Bytes word{0x00, 0x00, 0x00, 0x80};
    struct Case {
        const char* name;
        int attempts;
        Bytes input;
        int result;
        std::size_t attemptsMade;
        std::uint64_t pausesMs;  // the pauses between attempts and after tags other than 16
    };
    // After tag 16 three more bytes are needed, and the first two must be zero: {16, 0, 0, 9}
    // succeeds although it ends in 9, {16, 0, 0} is too short, and {16, 0, 1, 0} fails its
    // attempt. Another tag costs 1 ms and the reading goes on, so 7 and 8 add up to 2. Failed
    // attempts are 500 ms apart with no pause after the last, hence 1000 for three attempts.
    const Case cases[] = {
        {"answered", 3, {16, 0, 0, 9}, 1, 1, 0},
        {"other tags first", 3, {7, 8, 16, 0, 0, 0}, 1, 1, 2},
        {"not ready, then silent", 3, {16, 0, 1, 0}, 0, 3, 1000},
        {"silent", 3, {}, 0, 3, 1000},
        {"answer cut short", 1, {16, 0, 0}, 0, 1, 0},
        {"second attempt answered", 2, {16, 1, 0, 0, 16, 0, 0, 0}, 1, 2, 500},
        {"no attempts", 0, {16, 0, 0, 0}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScriptedLink link;
        link.input.assign(c.input.begin(), c.input.end());
        const std::uint64_t start = time.now();
        EXPECT_EQ(link.ProbeLink(c.attempts), c.result) << c.name;
        EXPECT_EQ(time.now() - start, c.pausesMs) << c.name;
        // The time-out is set once per call and not once per attempt; the row with no attempts
        // expects it as well.
        EXPECT_EQ(link.timeouts, std::vector<int>{3}) << c.name;
        std::vector<Bytes> expected;
        // An attempt is two separate writes, the probe byte and then the four-byte word, so three
        // attempts must leave six entries in this order.
        for (std::size_t i = 0; i < c.attemptsMade; ++i) {
            expected.push_back(probe);
            expected.push_back(word);
        }
        EXPECT_EQ(link.writes, expected) << c.name;
    }
}

TEST(GenericLinkAdaptorTest, SendFileSendsTheLengthThenPiecesWithProgress) {
    ScopedSuite suite;
    ManualTime time;
    struct Case {
        std::size_t size;
        bool sendLength;
        std::vector<std::size_t> writes;
        std::vector<std::uint64_t> progress;
    };
    // 70000 bytes are two pieces of 32768 and one of 4464, and the short piece ends the sending. A
    // size that divides evenly, 65536, needs one more empty piece to find the end, which writes
    // nothing but reports 65536 a second time. The empty file does the same and reports 0 twice.
    const Case cases[] = {
        {70000, true, {4, 32768, 32768, 4464}, {0, 32768, 65536, 70000}},
        {70000, false, {32768, 32768, 4464}, {0, 32768, 65536, 70000}},
        {65536, true, {4, 32768, 32768}, {0, 32768, 65536, 65536}},
        {0, true, {4}, {0, 0}},
    };
    for (const Case& c : cases) {
        const Bytes content = pattern(c.size);
        writeFile(korvane::platform::SuiteRoot::mapPath("C:\\Boot\\image.btl"), content);
        ScriptedLink link;
        std::vector<std::uint64_t> positions;
        const std::uint64_t start = time.now();
        // The path differs in case from the one the file was written under, so this also requires
        // a lookup that ignores case.
        link.SendFile("c:\\boot\\IMAGE.btl", c.sendLength, [&](std::uint64_t sent, std::uint64_t total) {
            EXPECT_EQ(total, c.size);
            positions.push_back(sent);
        });
        std::vector<std::size_t> sizes;
        Bytes body;
        for (std::size_t i = 0; i < link.writes.size(); ++i) {
            sizes.push_back(link.writes[i].size());
            // The first write is the length field when one was asked for; it is left out so that
            // body holds file content alone.
            if (i > 0 || !c.sendLength) body.insert(body.end(), link.writes[i].begin(), link.writes[i].end());
        }
        EXPECT_EQ(sizes, c.writes) << c.size;
        EXPECT_EQ(positions, c.progress) << c.size;
        EXPECT_EQ(body, content) << c.size;
        if (c.sendLength) {
            const Bytes& length = link.writes[0];
            // The length travels with its lowest byte first: 70000 is 0x11170 and goes out as
            // 0x70, 0x11, 0x01, 0x00.
            EXPECT_EQ(length[0] | length[1] << 8 | length[2] << 16 | length[3] << 24, static_cast<int>(c.size));
        }
        // Progress reports and pauses come in equal number, 100 ms each, so both 70000 and 65536
        // take 400 ms and the empty file takes 200. The final empty piece is paused for too.
        EXPECT_EQ(time.now() - start, 100 * c.progress.size()) << "a pause before the first piece and after each";
    }
}

TEST(GenericLinkAdaptorTest, SendFileRefusesFilesThatDoNotOpen) {
    ScopedSuite suite;
    // The folder exists, so this path tests that being present is not enough: a directory has to
    // be refused like a missing file.
    std::filesystem::create_directories(korvane::platform::SuiteRoot::mapPath("C:\\Boot\\folder"));
    for (const char* path : {"C:\\Boot\\missing.btl", "C:\\Boot\\folder", ""}) {
        ScriptedLink link;
        bool told = false;
        EXPECT_EQ(thrownCode([&] { link.SendFile(path, true, [&](std::uint64_t, std::uint64_t) { told = true; }); }),
                  Code::NonExistantBootProgramError)
            << path;
        // The refusal must come before the length is written or progress is reported, or the far
        // end would be left waiting for a file that does not follow.
        EXPECT_TRUE(link.writes.empty()) << path;
        EXPECT_FALSE(told) << path;
    }
}

TEST(GenericLinkAdaptorTest, WriteBlockIsRefusedAsNoConsoleLinkHasADriverHandle) {
    ScopedSuite suite;
    ScriptedLink link;
    const Bytes block(100, 1);
    // The call must throw and must not fall back on Write, which the empty record below confirms.
    EXPECT_EQ(thrownCode([&] { link.WriteBlock(block.data(), 100); }), Code::GenericLinkError);
    EXPECT_TRUE(link.writes.empty());
}
