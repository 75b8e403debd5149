// The file-server link's I/O writes (tag 48), record 66 and background flushes against the
// console link simulator's file server: the bytes of each request, the retries until the
// console says done, what a console without a disk is sent, and the flush worker's message.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/ServerSettings.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/Wnd.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "mixengine/fileserver/FileServerLink.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleFileServer;
using testkit::ConsoleLinkSimulator;
using Bytes = std::vector<std::uint8_t>;

// Fields after the type byte, in the order IoRequest writes them: b for the flag, six d for the
// four address words, the kind and the byte count, and L for the data.
constexpr char kIoLayout[] = "bddddddL";
const Bytes kDone{13, 1};
const Bytes kNotYet{13, 0};

// Low byte first, whatever the host's byte order: 77 becomes 4D 00 00 00 and -1, passed as
// 0xFFFFFFFF, becomes four FF bytes.
Bytes Le32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A tag-48 request as the console reads it.
Bytes IoRequest(bool flag, std::int32_t kind, const Bytes& data) {
    // The words 1 to 4 are kAddress's fields and must change with it. Type, flag and six words
    // make 26 bytes before the data, so a one-value write is 30 bytes long.
    return Bytes{48, static_cast<std::uint8_t>(flag ? 1 : 0)} + Le32(1) + Le32(2) + Le32(3) + Le32(4) +
           Le32(static_cast<std::uint32_t>(kind)) + Le32(static_cast<std::uint32_t>(data.size())) + data;
}

// A file-server link to the simulator's link 0, for a console of the given type.
class Services {
public:
    // The suite is opened in the initializer list, before the body touches configuration or
    // settings. The order after that matters too: the link settings are written first, then the
    // simulator starts, and the link attaches once there is a server to reach.
    explicit Services(int consoleType = 4) : m_suite(testkit::ScopedSuite::Ports::Leased) {
        // Loads the configuration once now; a later first load would otherwise replace the type
        // set below.
        const CConsoleConfig read(false);
        m_saved = GetConsoleConfiguration();
        ConsoleConfiguration configuration = m_saved;
        configuration.BravikConsoleType = consoleType;
        SetConsoleConfiguration(configuration);
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[0] = ServerSettings::SocketLinkType;
        settings.LinkNumber[0] = 0;
        settings.LinkLoopback[2] = true;
        WriteServerSettings(settings);
        ConsoleLinkSimulator::Options options;
        options.fileServer = true;
        simulator = std::make_unique<ConsoleLinkSimulator>(0, options);
        link = std::make_unique<CFileServerLink>();
        link->Attach(0);
        link->SetTimeout(10);
    }
    ~Services() {
        // Both are declared before m_suite and would outlive it if left to member destruction, so
        // they are closed here, the client before its server.
        link.reset();
        simulator.reset();
        SetConsoleConfiguration(m_saved);
    }
    ConsoleFileServer& console() { return simulator->fileServer(); }

    std::unique_ptr<ConsoleLinkSimulator> simulator;
    std::unique_ptr<CFileServerLink> link;

private:
    testkit::ScopedSuite m_suite;
    ConsoleConfiguration m_saved;
};

const CFileServerLink::IoAddress kAddress{1, 2, 3, 4};

TEST(ConsoleServicesTest, EachIoWriteCarriesItsKindAndData) {
    struct Case {
        const char* what;
        std::function<bool(CFileServerLink&)> write;
        std::vector<Bytes> requests;
    };
    // The array and the text go out as one request, while a record becomes four, one for each
    // value in turn. Its last value, -1, arrives as FF FF FF FF.
    const std::vector<Case> cases = {
        {"a card record: its four values as kinds 1 to 4",
         [](CFileServerLink& l) { return l.IoWriteRecord(true, kAddress, {10, 20, 30, -1}); },
         {IoRequest(true, 1, Le32(10)), IoRequest(true, 2, Le32(20)), IoRequest(true, 3, Le32(30)),
          IoRequest(true, 4, Le32(0xFFFFFFFF))}},
        {"one value of kind 5", [](CFileServerLink& l) { return l.IoWriteValue(false, kAddress, 5, 77); },
         {IoRequest(false, 5, Le32(77))}},
        {"a zero", [](CFileServerLink& l) { return l.IoWriteZero(false, kAddress); }, {IoRequest(false, 7, Le32(0))}},
        {"a text of kind 8", [](CFileServerLink& l) { return l.IoWriteText(true, kAddress, 8, "MADI 3"); },
         {IoRequest(true, 8, Bytes{'M', 'A', 'D', 'I', ' ', '3'})}},
        {"an array", [](CFileServerLink& l) { return l.IoWriteArray(true, kAddress, std::vector<std::int32_t>{5, 6}); },
         {IoRequest(true, 10, Le32(5) + Le32(6))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services services;
        // One scripted answer serves the record's four requests too, because the last answer in a
        // script is given again.
        services.console().Script(48, kIoLayout, {kDone});
        EXPECT_TRUE(c.write(*services.link));
        EXPECT_EQ(services.console().Requests(48), c.requests);
    }
}

TEST(ConsoleServicesTest, WritesAreRepeatedUntilTheConsoleSaysDoneButNotForever) {
    struct Case {
        const char* what;
        std::vector<Bytes> answers;
        bool done;
        std::size_t requests;
    };
    // The limit is five sends in all, the first included. The single kNotYet is answered again and
    // again, so the last case runs into it.
    const Case cases[] = {
        {"done at once", {kDone}, true, 1},
        {"done at the third", {kNotYet, kNotYet, kDone}, true, 3},
        {"never done: the retry count", {kNotYet}, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services services;
        services.console().Script(48, kIoLayout, c.answers);
        services.console().Script(66, "77", c.answers);
        EXPECT_EQ(services.link->IoWriteValue(true, kAddress, 6, 1), c.done);
        EXPECT_EQ(services.console().Requests(48).size(), c.requests);
        const std::array<std::uint8_t, 14> record{2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        EXPECT_EQ(services.link->SendRecord66(record), c.done);
        const auto sent = services.console().Requests(66);
        ASSERT_EQ(sent.size(), c.requests);
        EXPECT_EQ(sent[0], Bytes{66} + Bytes(record.begin(), record.end()));
    }
}

TEST(ConsoleServicesTest, AConsoleWithoutADiskGetsOnlyTheWritesItAlwaysTakes) {
    // Type 1 stands for a console without a disk. Kinds 5 and 9 are turned down by the link
    // itself, with false and no request; kind 6 and the array, kind 10, still go out.
    Services services(1);
    services.console().Script(48, kIoLayout, {kDone});
    EXPECT_FALSE(services.link->IoWriteValue(true, kAddress, 5, 1));
    EXPECT_FALSE(services.link->IoWriteText(true, kAddress, 9, "x"));
    EXPECT_TRUE(services.console().Requests(48).empty());
    EXPECT_TRUE(services.link->IoWriteValue(true, kAddress, 6, 1));
    EXPECT_TRUE(services.link->IoWriteArray(true, kAddress, std::vector<std::int32_t>{1}));
    EXPECT_EQ(services.console().Requests(48).size(), 2u);
}

// A window that notes the flush worker's message.
class FlushWindow : public CWnd {
public:
    static constexpr UINT kMessage = WM_USER + 40;
    BOOL Make() {
        WNDCLASS wc;
        wc.lpszClassName = "KorvaneFlushTestWindow";
        // Runs once per case with the same class name, so the result of RegisterClass is ignored
        // and CreateEx decides whether the window exists.
        RegisterClass(&wc);
        return CreateEx(0, "KorvaneFlushTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
        // wParam carries the outcome: 0 for a good flush, 1 for a failed one. Appending instead of
        // overwriting makes a second message visible to the test.
        if (msg == kMessage) results.push_back(static_cast<int>(wp));
        return CWnd::WindowProc(msg, wp, lp);
    }
    std::vector<int> results;
};

TEST(ConsoleServicesTest, ABackgroundFlushTellsTheWindowHowTheFlushWent) {
    struct Case {
        const char* what;
        bool sized;
        bool fault;
        std::vector<std::uint8_t> requests;
        int result;
    };
    // Request 15 is the plain flush and 17 the sized one; both are followed by 12, even when the
    // answer was wrong. That failure shows in the message as 1.
    const Case cases[] = {
        {"the plain flush", false, false, {15, 12}, 0},
        {"the sized flush", true, false, {17, 12}, 0},
        {"a flush the console answers wrongly", false, true, {15, 12}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Services services;
        if (c.fault) services.console().InjectFault(ConsoleFileServer::Fault::WrongType);
        FlushWindow window;
        ASSERT_TRUE(window.Make());
        if (c.sized)
            services.link->StartSizedBackgroundFlush(window.m_hWnd, FlushWindow::kMessage, true);
        else
            services.link->StartBackgroundFlush(window.m_hWnd, FlushWindow::kMessage);
        // The worker's message reaches WindowProc through this thread's message queue, so the test
        // has to pump; merely waiting would never fill results.
        EXPECT_TRUE(test::PumpUntil([&] { return !window.results.empty(); }));
        EXPECT_EQ(window.results, std::vector<int>{c.result});
        EXPECT_EQ(services.console().counters().requests, c.requests);
        window.DestroyWindow();
    }
}

TEST(ConsoleServicesTest, WithoutAWindowOnlyTheFlushRequestGoes) {
    Services services;
    // With no window to tell, the flush is request 17 alone, without the 12 that follows it in the
    // test above.
    services.link->StartSizedBackgroundFlush(nullptr, 0, false);
    services.link->RootDirectory();  // an exchange after it: the flush request is in
    const auto requests = services.console().counters().requests;
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0], 17);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 12), 0);
}

}  // namespace
}  // namespace korvane
