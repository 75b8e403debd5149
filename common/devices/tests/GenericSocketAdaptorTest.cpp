/*
 * Runs the socket adaptors over real loopback connections: a server adaptor listens, a client
 * adaptor connects, and a third adaptor wraps the accepted socket as the far end. Most tests write
 * on one end and check what the other end's reads return, or which error code they throw after a
 * close, an abort or a time-out. Blocking reads and accepts run in std::async tasks so that the
 * test thread can end them. Each test leases its ports through ScopedSuite before it listens.
 */
#include "common/devices/GenericSocketAdaptor.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "common/registry/RegLM.h"
#include "common/devices/ServerSocketAdaptor.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericSocketAdaptor;
using korvane::CServerSocketAdaptor;
using korvane::testkit::ManualTime;
using korvane::testkit::readBytes;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using Code = korvane::CGenericCommunicationsDeviceError::ErrorCode;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 6050;

// A server adaptor on kPort, a client connected to it and the server's side of the connection.
struct Connection {
    CServerSocketAdaptor server;
    CGenericSocketAdaptor client;
    std::unique_ptr<CGenericSocketAdaptor> served;

    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket and queues the connection. The checks are EXPECT, as gtest's ASSERT
    // macros cannot be used in a constructor, so a failed setup is reported but does not stop the
    // test.
    Connection() {
        EXPECT_TRUE(server.Listen(kPort));
        client.Connect(kPort, "127.0.0.1");
        CGenericSocketAdaptor::Socket accepted = server.Accept(10s);
        EXPECT_NE(accepted, nullptr);
        // served is made the owner, so closing it ends the connection; the tests rely on this to
        // play a peer that goes away.
        served = std::make_unique<CGenericSocketAdaptor>(std::move(accepted), true);
    }
};

}  // namespace

TEST(GenericSocketAdaptorTest, ConnectTakesDottedAddressesAndNamesAndRefusesUnknownHosts) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CServerSocketAdaptor server;
    ASSERT_TRUE(server.Listen(kPort));
    struct Case {
        const char* host;
        int port;
        bool open;
        std::optional<int> code;
    };
    // Two kinds of failure are kept apart: a host that resolves but refuses leaves the adaptor
    // closed without an exception, while a name that cannot be resolved throws. An empty host
    // reaches the local server.
    const Case cases[] = {
        {"127.0.0.1", kPort, true, std::nullopt},
        {"LocalHost", kPort, true, std::nullopt},
        {"", kPort, true, std::nullopt},
        {"127.0.0.1", kPort + 1, false, std::nullopt},  // nobody listens: closed, no error
        {"no..such..host", kPort, false, Code::GenericLinkError},
    };
    for (const Case& c : cases) {
        CGenericSocketAdaptor client;
        EXPECT_EQ(thrownCode([&] { client.Connect(c.port, c.host); }), c.code) << c.host;
        EXPECT_EQ(client.IsOpen(), c.open) << c.host;
        EXPECT_EQ(client.GetHandle() >= 0, c.open) << c.host;
        // The link number is the port that was asked for, also when the connection failed.
        EXPECT_EQ(client.GetLinkNumber(), c.port) << c.host;
        if (c.open) {
            // Accepting here takes this row's connection off the queue and proves that it reached
            // this server.
            EXPECT_NE(server.Accept(10s), nullptr);
        }
    }
}

TEST(GenericSocketAdaptorTest, OpenConnectsToTheEchoServerSettingOrLocalhost) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CServerSocketAdaptor server;
    ASSERT_TRUE(server.Listen(kPort));
    struct Case {
        std::optional<const char*> setting;
        bool open;
    };
    const Case cases[] = {{std::nullopt, true}, {"127.0.0.1", true}, {"127.0.0.2", false}};
    for (const Case& c : cases) {
        korvane::CRegLM registry;
        // The registry value outlives a row, so it is removed first; otherwise a row without a
        // setting would depend on the rows before it.
        registry.DeleteValue(CGenericSocketAdaptor::kHostKey, CGenericSocketAdaptor::kHostValue);
        if (c.setting) registry.WriteString(CGenericSocketAdaptor::kHostKey, CGenericSocketAdaptor::kHostValue, *c.setting);
        CGenericSocketAdaptor client;
        client.SetTimeout(5);
        client.Open(kPort);
        EXPECT_EQ(client.IsOpen(), c.open) << c.setting.value_or("(none)");
        if (c.open) {
            EXPECT_NE(server.Accept(10s), nullptr);
        }
    }
}

TEST(GenericSocketAdaptorTest, BytesCrossBothWaysAndReadsWaitForTheWholeLength) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection link;
    ASSERT_TRUE(link.client.IsOpen());
    ASSERT_TRUE(link.served->IsOpen());
    // Accepting a connection must not stop the listening, so a server adaptor that is open has to
    // be listening too.
    EXPECT_FALSE(link.server.IsOpen() && !link.server.IsListening());
    EXPECT_EQ(link.server.ListenAddress()->addressText(), "127.0.0.1");
    // The suite maps port numbers, so the socket is bound to the mapped port while callers go on
    // using kPort.
    EXPECT_EQ(link.server.ListenAddress()->port(), korvane::platform::SuiteRoot::port(kPort));

    const Bytes hello{1, 2, 3, 4, 5};
    link.client.Write(hello.data(), 5);
    EXPECT_EQ(readBytes(*link.served, 5), hello);

    // A read of 6 bytes waits for the second piece.
    std::future<Bytes> reading = std::async(std::launch::async, [&] { return readBytes(link.client, 6); });
    const Bytes first{9, 8, 7};
    // Two writes of three bytes make up the six asked for; a read that returned after the first
    // piece would yield only 9, 8, 7.
    link.served->Write(first.data(), 3);
    link.served->Write(hello.data(), 3);
    EXPECT_EQ(reading.get(), (Bytes{9, 8, 7, 1, 2, 3}));

    link.served->Write(hello.data(), 4);
    // Written bytes show up at the other end a little later, so their number is polled. The limit
    // on polls turns bytes that do not come into a failed check instead of an endless loop.
    for (int polls = 0; link.client.BytesAvailable() < 4 && polls < 100000; ++polls) std::this_thread::yield();
    EXPECT_EQ(link.client.BytesAvailable(), 4);
}

TEST(GenericSocketAdaptorTest, ReadAvailableTakesWhatHasComeInOneReceiveAndEndsAsReadDoes) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection link;
    const Bytes three{1, 2, 3};
    link.served->Write(three.data(), 3);
    link.served->Write(three.data(), 2);
    // Both writes must have arrived before the single receive below, or it could rightly return
    // just the first three bytes.
    for (int polls = 0; link.client.BytesAvailable() < 5 && polls < 100000; ++polls) std::this_thread::yield();
    std::uint8_t buffer[8] = {};
    std::uint32_t got = 0;
    link.client.ReadAvailable(buffer, sizeof buffer, got);
    // Five bytes for a buffer of eight: the call returns what is there and does not wait for the
    // buffer to fill.
    EXPECT_EQ(Bytes(buffer, buffer + got), (Bytes{1, 2, 3, 1, 2}));

    // With nothing left to read, this call has to wait for the first byte, and it must return with
    // that one byte alone.
    std::future<Bytes> reading = std::async(std::launch::async, [&] {
        std::uint8_t some[8] = {};
        std::uint32_t n = 0;
        link.client.ReadAvailable(some, sizeof some, n);
        return Bytes(some, some + n);
    });
    link.served->Write(three.data(), 1);
    EXPECT_EQ(reading.get(), (Bytes{1}));

    link.client.Abort();
    EXPECT_EQ(thrownCode([&] { link.client.ReadAvailable(buffer, sizeof buffer, got); }), Code::LinkReadAborted);
    // An abort stays in force until it is reset, so without this the next call would report the
    // abort and not the closed connection.
    link.client.ResetAbort();
    link.served->Close();
    EXPECT_EQ(thrownCode([&] { link.client.ReadAvailable(buffer, sizeof buffer, got); }), Code::SocketClosedError);
    // got was 5 after the first receive, so the 0 shows that a call that throws still sets it.
    EXPECT_EQ(got, 0u);
}

TEST(GenericSocketAdaptorTest, APeerThatClosesEndsTheNextReadAfterTheBytesItSent) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection link;
    const Bytes last{1, 2};
    link.served->Write(last.data(), 2);
    // A close does not discard bytes already sent: the two bytes are delivered first, and the end
    // of the connection is met by the read after them.
    link.served->Close();
    EXPECT_EQ(readBytes(link.client, 2), last);
    std::uint8_t buffer[4] = {};
    // A start value that no read of four bytes can produce, so the 0 below must have been written
    // by the failing call.
    std::uint32_t got = 99;
    EXPECT_EQ(thrownCode([&] { link.client.Read(buffer, 4, got); }), Code::SocketClosedError);
    EXPECT_EQ(got, 0u);
}

TEST(GenericSocketAdaptorTest, AReadWithoutDataEndsAfterTheReadTimeoutWithALinkError) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        std::optional<int> seconds;  // nullopt: the default time-out
        std::uint64_t expectedMs;
    };
    // Time-outs are given in seconds and the clock counts milliseconds: 3 becomes 3000, and the
    // default of 50 seconds becomes 50000.
    const Case cases[] = {{std::nullopt, 50000}, {3, 3000}};
    for (const Case& c : cases) {
        Connection link;
        ManualTime time;
        if (c.seconds) link.client.SetTimeout(*c.seconds);
        const Bytes part{1, 2, 3};
        link.served->Write(part.data(), 3);
        std::uint64_t elapsed = 0;
        std::uint32_t got = 0;
        // The manual clock moves on while the read is blocked, and elapsed receives how far it
        // went. Three of the five bytes have been sent, so the read can end only by its time-out.
        const std::optional<int> code = time.runWhileTimeMoves(
            [&] {
                std::uint8_t buffer[5] = {};
                return thrownCode([&] { link.client.Read(buffer, 5, got); });
            },
            elapsed);
        EXPECT_EQ(code, Code::GenericLinkError);
        EXPECT_EQ(got, 3u) << "the bytes that came are counted";
        EXPECT_GE(elapsed, c.expectedMs);
        // The clock may run on before the blocked thread notices, so the upper bound is loose: the
        // 3 second row passes from 3000 up to 22999.
        EXPECT_LT(elapsed, c.expectedMs + 20000);
    }
}

TEST(GenericSocketAdaptorTest, AbortEndsABlockedReadUntilResetAndCloseEndsItToo) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection link;
    // No time-out applies from here on, so the blocked reads can be ended only by the abort and
    // the close under test.
    link.client.SetTimeout(-1);
    std::uint8_t buffer[4] = {};
    std::uint32_t got = 0;

    // The future is declared after link, buffer and got, so it is destroyed before them. Its
    // destructor waits for the task, which keeps these references valid if an assertion leaves the
    // test early.
    std::future<std::optional<int>> reading =
        std::async(std::launch::async, [&] { return thrownCode([&] { link.client.Read(buffer, 4, got); }); });
    EXPECT_EQ(reading.wait_for(20ms), std::future_status::timeout) << "nothing came: the read waits";
    EXPECT_TRUE(link.client.Abort());
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reading.get(), Code::LinkReadAborted);
    // Still aborted: a loop that reads again does not block.
    EXPECT_EQ(thrownCode([&] { link.client.Read(buffer, 4, got); }), Code::LinkReadAborted);

    EXPECT_TRUE(link.client.ResetAbort());
    const Bytes data{4, 3, 2, 1};
    link.served->Write(data.data(), 4);
    EXPECT_EQ(readBytes(link.client, 4), data);

    // The second blocked read is ended by Close instead, and it must report the closed connection
    // and not an abort.
    reading = std::async(std::launch::async, [&] { return thrownCode([&] { link.client.Read(buffer, 4, got); }); });
    EXPECT_EQ(reading.wait_for(20ms), std::future_status::timeout);
    link.client.Close();
    ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(reading.get(), Code::SocketClosedError);
    EXPECT_FALSE(link.client.IsOpen());
}

TEST(GenericSocketAdaptorTest, FailedWritesAreLinkErrorsAtOnce) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connection link;
    ManualTime time;
    link.served->Close();
    const Bytes block(1000, 0x55);
    const std::uint64_t start = time.now();
    // The first writes may still reach the system's buffers; the peer's reset ends them soon.
    std::optional<int> code;
    // The number of tries is bounded, so at most 1,000,000 bytes are written before the missing
    // error is reported as a failure.
    for (int attempt = 0; attempt < 1000 && !code; ++attempt) {
        code = thrownCode([&] { link.client.Write(block.data(), static_cast<int>(block.size())); });
    }
    EXPECT_EQ(code, Code::GenericLinkError);
    EXPECT_EQ(time.now(), start) << "a write to a gone peer is not retried with pauses";

    // An adaptor that was not connected gives different codes by direction: writing is a link
    // error, while reading and asking for available bytes report a closed socket.
    CGenericSocketAdaptor closed;
    EXPECT_EQ(thrownCode([&] { closed.Write(block.data(), 10); }), Code::GenericLinkError);
    EXPECT_EQ(thrownCode([&] { link.client.Write(block.data(), -1); }), Code::GenericLinkError);
    EXPECT_EQ(thrownCode([&] { (void)closed.BytesAvailable(); }), Code::SocketClosedError);
    std::uint32_t got = 0;
    std::uint8_t byte = 0;
    EXPECT_EQ(thrownCode([&] { closed.Read(&byte, 1, got); }), Code::SocketClosedError);
}

TEST(GenericSocketAdaptorTest, ASharedConnectionIsEndedOnlyByItsOwner) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        bool owns;
        bool endsConnection;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        Connection link;
        // writer shares the socket that served already holds, and the row decides whether it owns
        // it. The copy made next takes over both the handle and the ownership flag.
        auto writer = std::make_unique<CGenericSocketAdaptor>(link.served->GetSocket(), c.owns);
        CGenericSocketAdaptor sharing(*writer);
        EXPECT_TRUE(sharing.IsOpen());
        EXPECT_EQ(sharing.GetHandle(), writer->GetHandle());
        EXPECT_EQ(sharing.OwnsSocket(), c.owns);
        const Bytes data{7, 7};
        sharing.Write(data.data(), 2);
        EXPECT_EQ(readBytes(link.client, 2), data);

        // An owner's Close ends the connection itself although served and sharing still refer to
        // the socket. Without ownership writer merely lets go of it, and served can still reach
        // the client.
        writer->Close();
        EXPECT_FALSE(writer->IsOpen());
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        if (c.endsConnection) {
            EXPECT_EQ(thrownCode([&] { link.client.Read(&byte, 1, got); }), Code::SocketClosedError);
        } else {
            link.served->Write(data.data(), 1);
            EXPECT_EQ(readBytes(link.client, 1), Bytes{7});
        }
    }
}

TEST(ServerSocketAdaptorTest, ListenOnAPortInUseFailsAndAbortEndsAnAccept) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    CServerSocketAdaptor first;
    ASSERT_TRUE(first.Listen(kPort));
    CServerSocketAdaptor second;
    EXPECT_FALSE(second.Listen(kPort));
    EXPECT_FALSE(second.IsListening());
    // Accept on an adaptor that is not listening gives null, the same result as a time-out;
    // IsListening tells the two apart.
    EXPECT_EQ(second.Accept(0ms), nullptr);

    EXPECT_EQ(first.Accept(0ms), nullptr) << "a time-out";
    EXPECT_TRUE(first.IsListening()) << "a time-out keeps the listener";
    EXPECT_FALSE(first.IsOpen());

    // Accept without a limit blocks until a client comes or Abort is called, so it runs in a task
    // of its own.
    std::future<bool> accepting = std::async(std::launch::async, [&] { return first.Accept() != nullptr; });
    EXPECT_EQ(accepting.wait_for(20ms), std::future_status::timeout);
    first.Abort();
    ASSERT_EQ(accepting.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(accepting.get());
    EXPECT_FALSE(first.IsListening()) << "a failed accept closes the listener";

    // The abort is lifted before listening again on the same port, which also shows that the
    // failed accept had released it.
    first.ResetAbort();
    ASSERT_TRUE(first.Listen(kPort));
    CGenericSocketAdaptor client;
    client.Connect(kPort, "localhost");
    EXPECT_NE(first.Accept(10s), nullptr);
    // For a server adaptor, open means that a connection was accepted: this was false above while
    // it was merely listening.
    EXPECT_TRUE(first.IsOpen());
}
