/*
 * Tests how a communications device sends and receives tags, names its errors, handles its abort
 * event and reports tags to a debugger window. A ScriptedDevice stands in for the link: a test
 * fills its input, calls the device, then checks its output, the code thrown or the bytes left.
 * LevelTag gives the tag calls a two-byte argument to carry. FakeTagDebugger hooks the
 * process-wide MessageBus and keeps what is posted, so the debugger tests declare it before they
 * send anything and wait for reports to arrive.
 */
#include "common/devices/GenericCommunicationsDevice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <thread>

#include "common/devices/tests/ScriptedDevice.h"
#include "platform/system/Clock.h"
#include "platform/bus/MessageBus.h"
#include "platform/registry/RegistryStore.h"
#include "platform/bus/WindowDirectory.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericCommunicationsDevice;
using korvane::CGenericCommunicationsDeviceError;
using korvane::CTag;
using korvane::platform::MessageBus;
using korvane::platform::WindowDirectory;
using korvane::platform::WindowHandle;
using korvane::testkit::ManualTime;
using korvane::testsupport::ScriptedDevice;
using korvane::testkit::thrownCode;
using Bytes = std::vector<std::uint8_t>;
using Code = CGenericCommunicationsDeviceError::ErrorCode;
using namespace std::chrono_literals;

namespace {

// A level setting of a fader: the tag's one 16-bit field, little-endian.
class LevelTag : public CTag {
public:
    std::uint16_t level = 0;
    // Both bytes must arrive before level is touched: a short read throws, so the old value
    // survives. Bytes FF 03 give 0xFF | 0x03 << 8 = 0x3FF.
    void ReadFrom(CGenericCommunicationsDevice& device) override {
        std::uint8_t bytes[2] = {};
        std::uint32_t got = 0;
        device.Read(bytes, 2, got);
        if (got < 2) device.ThrowError(Code::GenericLinkError);
        level = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    }
    // Must keep the byte order ReadFrom expects, low byte first: 0x3FF goes out as FF 03.
    void WriteTo(CGenericCommunicationsDevice& device) override {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level >> 8)};
        device.Write(bytes, 2);
    }
};

}  // namespace

TEST(GenericCommunicationsDeviceTest, ANewDeviceIsClosedAndUnnumbered) {
    korvane::testkit::ScopedSuite suite;
    ScriptedDevice device;
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(device.GetTagDebugging());
    EXPECT_EQ(device.GetLinkNumber(), -1);
}

TEST(GenericCommunicationsDeviceTest, WriteTagPutsTheTagAloneOnTheWireAtOnce) {
    korvane::testkit::ScopedSuite suite;
    ManualTime time;
    ScriptedDevice device;
    const std::uint64_t before = time.now();
    device.WriteTag(7);
    device.WriteTag(0xAA);
    // Exact equality also rules out any length, marker or padding byte around the two tags.
    EXPECT_EQ(device.output, (Bytes{0x07, 0xAA}));
    EXPECT_EQ(time.now(), before) << "no pause between tags";
}

TEST(GenericCommunicationsDeviceTest, ReadTagTakesOneByteAndRefusesShortReads) {
    korvane::testkit::ScopedSuite suite;
    struct Case {
        Bytes input;
        std::optional<std::uint8_t> tag;  // nullopt: GenericLinkError
    };
    const Case cases[] = {
        {{0x07, 0x09}, 7},
        {{0xAA, 0x07}, 0xAA},  // a byte of any value is a tag: no marker precedes one
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh device for each case, so the 0x09 left over from the first cannot be read as the
        // next one's tag.
        ScriptedDevice device;
        device.input.assign(c.input.begin(), c.input.end());
        std::uint8_t tag = 0;
        // thrownCode turns the outcome into a value: the error's code, or nullopt when the call
        // throws nothing.
        const std::optional<int> code = thrownCode([&] { device.ReadTag(tag); });
        if (c.tag) {
            EXPECT_EQ(code, std::nullopt);
            EXPECT_EQ(tag, *c.tag);
            EXPECT_EQ(device.input.size(), c.input.size() - 1) << "one byte taken";
        } else {
            EXPECT_EQ(code, Code::GenericLinkError) << "input of " << c.input.size() << " bytes";
        }
    }
}

TEST(GenericCommunicationsDeviceTest, TagsCrossTheDeviceWithTheirArguments) {
    korvane::testkit::ScopedSuite suite;
    ManualTime time;
    ScriptedDevice sender;
    LevelTag sent;
    // Needs both bytes and differs when they are swapped (0xFF03), so a lost or reversed byte
    // shows.
    sent.level = 0x3FF;
    sender.WriteTag(44);
    sender.WriteTagArguments(sent);
    EXPECT_EQ(sender.output, (Bytes{44, 0xFF, 0x03}));

    ScriptedDevice receiver;
    receiver.input.assign(sender.output.begin(), sender.output.end());
    std::uint8_t tag = 0;
    LevelTag received;
    // The tag has to be read first: it is the leading byte, and the arguments would otherwise
    // start at 44.
    receiver.ReadTag(tag);
    receiver.ReadTagArguments(received);
    EXPECT_EQ(tag, 44);
    EXPECT_EQ(received.level, 0x3FF);
    EXPECT_TRUE(received.IsValid());

    // A message cut short is a link error, not a tag with a made-up field.
    receiver.input = {44, 0xFF};
    // The tag itself still reads well; one byte is then left for a two-byte field, so LevelTag
    // gets 1 and throws.
    receiver.ReadTag(tag);
    EXPECT_EQ(thrownCode([&] { receiver.ReadTagArguments(received); }), Code::GenericLinkError);
}

TEST(GenericCommunicationsDeviceErrorTest, TextsFollowTheTable) {
    struct Case {
        std::int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0, "NonExistantBootProgramError"},  {2, "GenericLinkError"},
        {5, "UnimplmentedCommand"},          {9, "ReadTimeout"},
        {10, "WriteTimeout"},                {12, "SocketResetError"},
        {14, "LinkReadAborted"},             {15, "WrongTagIdent"},
        {17, "SerialPackingCheckSumFailed"}, {18, ""},
        {19, ""},                            {20, ""},
        {21, "Unknown Error"},               {1000, "Unknown Error"},
        {-1, "Unknown Error"},
    };
    for (const Case& c : cases) {
        const CGenericCommunicationsDeviceError error(c.code);
        // Filled beforehand so that codes 18 to 20 prove GetText overwrites the string with an
        // empty one instead of leaving it alone.
        std::string text = "previous";
        error.GetText(text);
        EXPECT_EQ(text, c.text) << c.code;
        // what() has to say something even for the codes whose GetText is empty.
        EXPECT_NE(std::string(error.what()), "") << c.code;
    }
}

TEST(GenericCommunicationsDeviceErrorTest, ThrowErrorThrowsTheCodeAsTheSuitesErrorObject) {
    korvane::testkit::ScopedSuite suite;
    ScriptedDevice device;
    // Caught through the base class, so this also checks that a handler knowing only CGenericError
    // gets the specific text from both GetText and what().
    try {
        device.ThrowError(Code::SocketResetError);
        FAIL() << "ThrowError returned";
    } catch (const korvane::CGenericError& error) {
        std::string text;
        error.GetText(text);
        EXPECT_EQ(text, "SocketResetError");
        EXPECT_STREQ(error.what(), "SocketResetError");
    }
}

TEST(GenericCommunicationsDeviceTest, AbortSetsTheAbortEventUntilResetOrClosed) {
    korvane::testkit::ScopedSuite suite;
    ScriptedDevice device;
    ASSERT_NE(device.GetDataEvent(), nullptr);
    EXPECT_TRUE(device.Abort());
    EXPECT_TRUE(device.ResetAbort());
    EXPECT_TRUE(device.CloseAbortEvent());
    // Once the event is closed, each of the three calls reports false, a second close included.
    EXPECT_FALSE(device.Abort());
    EXPECT_FALSE(device.ResetAbort());
    EXPECT_FALSE(device.CloseAbortEvent());
}

namespace {

// A stand-in for the tag debugger: a window of its class whose reports are kept.
class FakeTagDebugger {
public:
    // The handler captures this and shares m_reports with the test, hence the lock around each
    // append.
    FakeTagDebugger() {
        MessageBus::instance().setDispatcher([this](const MessageBus::Message& message, MessageBus::Reply) {
            std::lock_guard guard(m_mutex);
            m_reports.push_back(message);
        });
    }
    // The handler is taken off the bus before the members it uses are destroyed.
    ~FakeTagDebugger() {
        close();
        MessageBus::instance().setDispatcher(nullptr);
        MessageBus::instance().stop();
    }
    void open() { m_window = WindowDirectory::add(CGenericCommunicationsDevice::kTagDebuggerClass, "Tags"); }
    // Zero means no window, so the destructor may call this again after a test has closed it. Call
    // it before a second open(), which would overwrite the handle and leave the earlier window
    // listed.
    void close() {
        if (m_window != 0) WindowDirectory::remove(m_window);
        m_window = 0;
    }
    WindowHandle window() const { return m_window; }
    // Returns a copy made under the lock, so callers can walk it while further reports come in.
    std::vector<MessageBus::Message> reports() {
        std::lock_guard guard(m_mutex);
        return m_reports;
    }
    // The reports once count have come (they are posted).
    std::vector<MessageBus::Message> reports(std::size_t count) {
        // Holds no lock here, since reports() takes the non-recursive mutex itself. The wait's
        // result is dropped, so callers check the size before indexing.
        korvane::testkit::eventually([&] { return reports().size() >= count; });
        return reports();
    }

private:
    WindowHandle m_window = 0;
    std::mutex m_mutex;
    std::vector<MessageBus::Message> m_reports;
};

}  // namespace

TEST(TagDebuggerTest, WithoutADebuggerWindowTagsFlowAndNothingIsSent) {
    korvane::testkit::ScopedSuite suite;
    // Never opened: it only catches messages. The other window has the debugger's name as its
    // title but another class, and the class is what counts.
    FakeTagDebugger debugger;
    // Another program's window is no debugger.
    const WindowHandle other = WindowDirectory::add("DeskScreenMain", "ZULServerTagDebugger");
    ScriptedDevice device;
    device.SetTagDebugging(true, MessageBus::registerMessage("ZetTagDebug"));
    device.input = {0x5B};
    std::uint8_t tag = 0;
    device.ReadTag(tag);
    device.WriteTag(0x5B);
    EXPECT_EQ(tag, 0x5B);
    EXPECT_EQ(device.output, Bytes{0x5B});
    EXPECT_FALSE(device.NotifyTagDebugger(1, 2, 3));
    EXPECT_TRUE(debugger.reports().empty());
    WindowDirectory::remove(other);
}

TEST(TagDebuggerTest, ReportsCarryThreadTagLinkAndKind) {
    korvane::testkit::ScopedSuite suite;
    FakeTagDebugger debugger;
    debugger.open();
    const std::uint32_t message = MessageBus::registerMessage("ZetTagDebug");
    ScriptedDevice device;
    device.SetLinkNumber(0x103);  // only the low 8 bits reach the debugger
    device.SetTagDebugging(true, message);
    device.input = {0x5B};
    std::uint8_t tag = 0;
    device.ReadTag(tag);
    device.WriteTag(0x5B);
    EXPECT_TRUE(device.NotifyTagDebugger(0xBEEF, 0x7F, 5));

    const std::vector<MessageBus::Message> reports = debugger.reports(3);
    ASSERT_EQ(reports.size(), 3u);
    // Kind in the top byte, link number in the next, tag in the low 16 bits. Link 0x103 is cut to
    // 0x03, so reading 0x5B (kind 0) gives 0x0003005B and writing it (kind 1) 0x0103005B. The
    // direct call brings its own link: 5, 0x7F and 0xBEEF make 0x057FBEEF.
    const std::int64_t lParams[] = {0x0003005B, 0x0103005B, 0x057FBEEF};
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].window, debugger.window());
        EXPECT_EQ(reports[i].message, message);
        // The sender's kernel thread id, which matches because the test makes the device calls on
        // its own thread.
        EXPECT_EQ(reports[i].wParam, static_cast<std::uint64_t>(::gettid()));
        EXPECT_EQ(reports[i].lParam, lParams[i]) << i;
    }

    // Tag debugging off: no report (the report after it comes next).
    device.SetTagDebugging(false, message);
    device.WriteTag(1);
    // An explicit notification still goes out with debugging off. It serves as a fence: had
    // WriteTag(1) reported, that report would be fourth instead of 0x01000077.
    EXPECT_TRUE(device.NotifyTagDebugger(0x77, 0, 1));
    const std::vector<MessageBus::Message> after = debugger.reports(4);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[3].lParam, 0x01000077);
}

TEST(TagDebuggerTest, ARestartedDebuggerIsFoundAgain) {
    korvane::testkit::ScopedSuite suite;
    FakeTagDebugger debugger;
    ScriptedDevice device;
    device.SetTagDebugging(true, MessageBus::registerMessage("ZetTagDebug"));
    debugger.open();
    const WindowHandle first = debugger.window();
    EXPECT_TRUE(device.NotifyTagDebugger(1, 0, 1));
    // Waits for the first report to land before the window goes away.
    ASSERT_EQ(debugger.reports(1).size(), 1u);
    debugger.close();
    // With no window the call fails and the report is not kept for later: tag 2 is missing from
    // the two reports checked below.
    EXPECT_FALSE(device.NotifyTagDebugger(2, 0, 1));
    debugger.open();
    // The handles must differ, or the window checks below could not tell a new lookup from a
    // remembered handle.
    ASSERT_NE(debugger.window(), first);
    EXPECT_TRUE(device.NotifyTagDebugger(3, 0, 1));
    const auto reports = debugger.reports(2);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].window, first);
    EXPECT_EQ(reports[1].window, debugger.window());
    EXPECT_EQ(reports[1].lParam, 0x01000003);
}
