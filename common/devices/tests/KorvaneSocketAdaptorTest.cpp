/*
 * Tests CKorvaneSocketAdaptor against a plain TcpSocket held by the test, so the adaptor is the
 * only side under test. Connected sets up the pair; the tests then write or close on the peer and
 * check the adaptor's bytes, counts and error codes. Time-outs run on a ManualTime clock, and
 * calls that must be seen to block run on a second thread through CallOnThread. Tests that use the
 * network lease ports from ScopedSuite before connecting.
 */
#include "common/devices/KorvaneSocketAdaptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "common/devices/tests/SocketTestSupport.h"
#include "platform/net/TcpServer.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/GiveUp.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::CGenericCommunicationsDeviceError;
using korvane::CKorvaneSocketAdaptor;
using korvane::platform::TcpServer;
using korvane::platform::TcpSocket;
using korvane::testkit::CallOnThread;
using korvane::testkit::eventually;
using korvane::testkit::giveUp;
using korvane::testkit::ManualTime;
using korvane::testkit::ScopedSuite;
using korvane::testkit::thrownCode;
using namespace korvane::testsupport;
using Code = CGenericCommunicationsDeviceError::ErrorCode;

namespace {

constexpr int kPort = 5509;

// An adaptor connected to a plain server socket of the test.
struct Connected {
    // Each step needs the one before it: the adaptor can connect once the server listens, and
    // accept then finds the connection waiting in the queue. A failed step gives up with its own
    // message, since a constructor cannot use gtest's ASSERT macros.
    Connected() {
        if (server.listen(kPort) != TcpServer::ListenStatus::Listening) giveUp("no listening port");
        adaptor.Open(kPort);
        if (!adaptor.IsOpen()) giveUp("the adaptor did not connect");
        peer = server.accept(kWithin).socket;
        if (!peer) giveUp("no connection accepted");
    }
    TcpServer server;
    CKorvaneSocketAdaptor adaptor;
    std::unique_ptr<TcpSocket> peer;
};

}  // namespace

TEST(KorvaneSocketAdaptorTest, ReadsEndByHowTheConnectionGoes) {
    struct Case {
        const char* name;
        std::function<void(Connected&)> peerDoes;
        std::uint32_t readTimeoutMs;
        std::optional<int> error;
        std::uint32_t got;
    };
    // got counts the bytes that did arrive, also when the read fails: 2 before the close and 1
    // before the time-out. In the row with pieces the peer sends 1 + 2 + 2 = 5 bytes, and the read
    // takes four of them and leaves the fifth. Running out of time has its own code here,
    // ReadTimeout.
    const Case cases[] = {
        {"every byte arrives", [](Connected& c) { c.peer->write(Bytes{1, 2, 3, 4}, kWithin); },
         CKorvaneSocketAdaptor::kNoReadTimeout, std::nullopt, 4},
        {"bytes arrive in pieces",
         [](Connected& c) {
             c.peer->write(Bytes{1}, kWithin);
             c.peer->write(Bytes{2, 3}, kWithin);
             c.peer->write(Bytes{4, 5}, kWithin);
         },
         CKorvaneSocketAdaptor::kNoReadTimeout, std::nullopt, 4},
        {"the peer closes after two bytes",
         [](Connected& c) {
             c.peer->write(Bytes{1, 2}, kWithin);
             c.peer->close();
         },
         CKorvaneSocketAdaptor::kNoReadTimeout, Code::SocketClosedError, 2},
        {"nothing comes within the read timeout", [](Connected&) {}, 50, Code::ReadTimeout, 0},
        {"one byte comes within the read timeout", [](Connected& c) { c.peer->write(Bytes{9}, kWithin); }, 50,
         Code::ReadTimeout, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        ManualTime time;
        Connected link;
        link.adaptor.SetReadTimeout(c.readTimeoutMs);
        // The peer acts before the read begins, so its bytes, or its close, are already on their
        // way when the adaptor starts to wait.
        c.peerDoes(link);
        Bytes buffer(4);
        // Neither 99 nor any other left-over value may survive: the row without data expects an
        // explicit 0.
        std::uint32_t got = 99;
        std::optional<int> error;
        error = time.runWhileTimeMoves(
            [&] { return thrownCode([&] { link.adaptor.Read(buffer.data(), 4, got); }); }, 10ms);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(got, c.got);
        if (!c.error) {
            EXPECT_EQ(buffer, (Bytes{1, 2, 3, 4}));
        }
    }
}

TEST(KorvaneSocketAdaptorTest, ReadAvailableTakesWhatHasComeInOneReceiveAndWaitsOnlyForTheFirstByte) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    ManualTime time;
    Connected link;
    link.peer->write(Bytes{1}, kWithin);
    link.peer->write(Bytes{2, 3}, kWithin);
    link.peer->write(Bytes{4, 5}, kWithin);
    // The three writes arrive independently, so all five bytes must be present before one receive
    // can be expected to take them together.
    ASSERT_TRUE(eventually([&] { return link.adaptor.BytesAvailable() == 5; }));
    Bytes buffer(8);
    std::uint32_t got = 0;
    link.adaptor.ReadAvailable(buffer.data(), 8, got);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + got), (Bytes{1, 2, 3, 4, 5}));

    CallOnThread<Bytes> reading([&] {
        Bytes some(8);
        std::uint32_t n = 0;
        link.adaptor.ReadAvailable(some.data(), 8, n);
        some.resize(n);
        return some;
    });
    // Writing only after the thread is known to be blocked shows that the call waits for a first
    // byte and does not return empty.
    reading.waitUntilBlocked();
    link.peer->write(Bytes{6, 7}, kWithin);
    EXPECT_EQ(reading.result(), (Bytes{6, 7}));

    // It ends as Read does.
    link.adaptor.SetReadTimeout(50);
    EXPECT_EQ(time.runWhileTimeMoves([&] { return thrownCode([&] { link.adaptor.ReadAvailable(buffer.data(), 8, got); }); },
                                     10ms),
              Code::ReadTimeout);
    EXPECT_EQ(got, 0u);
    // The 50 ms limit is still set, so the code below shows that a closed connection is reported
    // as such and not as a time-out.
    link.peer->close();
    EXPECT_EQ(thrownCode([&] { link.adaptor.ReadAvailable(buffer.data(), 8, got); }), Code::SocketClosedError);
}

TEST(KorvaneSocketAdaptorTest, CloseFromAnotherThreadEndsABlockedRead) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connected link;
    CallOnThread<std::optional<int>> reading([&] {
        std::uint8_t byte = 0;
        std::uint32_t got = 0;
        return thrownCode([&] { link.adaptor.Read(&byte, 1, got); });
    });
    // Without this wait Close could run first, and a read on a closed adaptor fails with the same
    // code, so the test would pass without a read having been interrupted.
    reading.waitUntilBlocked();
    link.adaptor.Close();
    EXPECT_EQ(reading.result(), Code::SocketClosedError);
    EXPECT_FALSE(link.adaptor.IsOpen());
}

TEST(KorvaneSocketAdaptorTest, AWriteSendsEveryByteOfALargeBlock) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connected link;
    Bytes block(4 * 1024 * 1024);
    // i * 31 repeats every 256 bytes; adding i >> 12 changes the sequence every 4096 bytes, so
    // that a lost or displaced block shows. Byte 0 is 0, for example, and byte 4096 is 1.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 31 + (i >> 12));
    Bytes received(block.size());
    // Four MiB is more than socket buffers usually hold, so the peer has to read while the adaptor
    // writes, or the write would block.
    std::thread reader([&] { link.peer->readExact(received, kWithin); });
    EXPECT_EQ(thrownCode([&] { link.adaptor.Write(block.data(), static_cast<int>(block.size())); }), std::nullopt);
    // The thread fills received, so it must have finished before the comparison.
    reader.join();
    EXPECT_EQ(received, block);
}

TEST(KorvaneSocketAdaptorTest, OperationsWithoutAConnectionFailWithTheirErrors) {
    ScopedSuite suite;
    CKorvaneSocketAdaptor adaptor;
    std::uint8_t byte = 0;
    std::uint32_t got = 7;
    // The codes depend on the operation: reading and BytesAvailable report a closed socket,
    // writing a link error. The failing read still resets got from 7 to 0.
    EXPECT_EQ(thrownCode([&] { adaptor.Read(&byte, 1, got); }), Code::SocketClosedError);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(thrownCode([&] { adaptor.Write(&byte, 1); }), Code::GenericLinkError);
    EXPECT_EQ(thrownCode([&] { adaptor.BytesAvailable(); }), Code::SocketClosedError);
    EXPECT_EQ(adaptor.GetHandle(), -1);
    EXPECT_EQ(adaptor.GetPort(), -1);
}

TEST(KorvaneSocketAdaptorTest, ConnectReportsRefusalAsClosedAndAnUnknownHostAsAnError) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    struct Case {
        const char* name;
        std::string host;
        std::optional<int> error;
    };
    // The host with a null character is built with its length of 7; without it the string would
    // end at the null and become "no". Sixty-four characters is the shortest name above the limit
    // of 63. A refused connection does not throw, it leaves the adaptor closed.
    const Case cases[] = {
        {"nothing listens", "LocalHost", std::nullopt},
        {"a name no resolver takes", std::string("no\0host", 7), Code::GenericLinkError},
        {"a name longer than 63 characters", std::string(64, 'x'), Code::GenericLinkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKorvaneSocketAdaptor adaptor;
        EXPECT_EQ(thrownCode([&] { adaptor.Connect(kPort, c.host); }), c.error);
        EXPECT_FALSE(adaptor.IsOpen());
    }
}

TEST(KorvaneSocketAdaptorTest, BytesAvailableAndTheHandleDescribeTheConnection) {
    ScopedSuite suite(ScopedSuite::Ports::Leased);
    Connected link;
    EXPECT_EQ(link.adaptor.BytesAvailable(), 0);
    link.peer->write(Bytes(7, 0x33), kWithin);
    EXPECT_TRUE(eventually([&] { return link.adaptor.BytesAvailable() == 7; }));
    // The handle is the adaptor's own port number as the peer sees it, not a descriptor, while
    // GetPort gives the port that was asked for.
    EXPECT_EQ(link.adaptor.GetHandle(), link.peer->peerAddress()->port());
    EXPECT_EQ(link.adaptor.GetPort(), kPort);
}

TEST(KorvaneSocketAdaptorTest, CloseEndsTheConnectionOnlyWhenTheAdaptorOwnsIt) {
    for (const bool owns : {true, false}) {
        SCOPED_TRACE(owns);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        Connected link;
        // A shared pointer of the test's own, so the socket can still be asked for its state after
        // the wrapper has let go of it.
        const std::shared_ptr<TcpSocket> socket = link.adaptor.GetSocket();
        CKorvaneSocketAdaptor wrapper(socket, owns);
        EXPECT_TRUE(wrapper.IsOpen());
        wrapper.Close();
        EXPECT_FALSE(wrapper.IsOpen());
        // Closing the wrapper closes the shared socket just when the wrapper owns it; in both rows
        // the wrapper itself counts as closed.
        EXPECT_EQ(socket->isOpen(), !owns);
        EXPECT_EQ(link.adaptor.IsOpen(), true);  // the first adaptor's flag is its own
    }
}
