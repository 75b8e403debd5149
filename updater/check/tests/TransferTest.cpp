// The update server's folder through the HTTP client, against the server's double: what each
// answer and fault of the server gives, the read limits, the copy to disk and its cancel.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "platform/net/TcpServer.h"
#include "testkit/update/UpdateServer.h"
#include "updater/check/UpdateTransfer.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using Status = UpdateTransfer::Status;
namespace fs = std::filesystem;

// Runs UpdateTransfer against a local HTTP double that serves a folder of the test's suite. Tests
// put files into the folder, tell the server to redirect, cut short or hold an answer, and then
// check the returned Status together with the text, the file or the progress reports. Each test
// gets its own suite, folder, server and client, so no file or fault carries over to the next.
class TransferTest : public ::testing::Test {
protected:
    TransferTest() {
        fs::create_directories(m_Folder);
        Put("KorvaneVersion.txt", "3.6.52\r\n");
        Put("Korvane Build Notes.TXT", "Korvane notes");
    }
    // The temporary stream closes before Put returns, so a request made afterwards finds the whole
    // file. An existing file of that name is replaced.
    void Put(const std::string& name, const std::string& bytes) { std::ofstream(m_Folder / name, std::ios::binary) << bytes; }

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    // The order of these members matters, as they are initialised from top to bottom: the folder
    // needs the suite's root, the server needs the folder, and the client needs the server's
    // address.
    fs::path m_Folder = m_Suite.root() / "server";
    testkit::UpdateServer m_Server{m_Folder};
    UpdateTransfer m_Transfer{m_Server.address()};
    std::atomic<bool> m_Cancel{false};
};

TEST_F(TransferTest, ReadsAFileOfTheFolderWithItsNameEscaped) {
    std::string text;
    EXPECT_EQ(m_Transfer.Read("Korvane Build Notes.TXT", 100000, text), Status::Ok);
    EXPECT_EQ(text, "Korvane notes");
    // The server records the path with its escapes undone, while UrlOf shows the form that is
    // sent, with %20 for each space.
    EXPECT_EQ(m_Server.requests().back(), "/ftp/Korvane/Korvane Build Notes.TXT");
    EXPECT_EQ(m_Transfer.UrlOf("Korvane Build Notes.TXT"), m_Server.address() + "/ftp/Korvane/Korvane%20Build%20Notes.TXT");
}

TEST_F(TransferTest, EachAnswerOfTheServerHasItsStatus) {
    std::string text;
    EXPECT_EQ(m_Transfer.Read("missing.txt", 4096, text), Status::NotFound);
    m_Server.redirect("moved.txt", "KorvaneVersion.txt");
    EXPECT_EQ(m_Transfer.Read("moved.txt", 4096, text), Status::Ok) << "redirects are followed";
    EXPECT_EQ(text, "3.6.52\r\n");
    m_Server.redirect("gone.txt", "nowhere.txt");
    EXPECT_EQ(m_Transfer.Read("gone.txt", 4096, text), Status::NotFound) << "only the last answer's 200 counts";
    Put("cut.bin", std::string(20000, 'c'));
    // The answer stops after 5000 of 20000 bytes. The limit of 100000 is far above both, so the
    // early end cannot be taken for a read that reached its limit.
    m_Server.cutShortAfter("cut.bin", 5000);
    EXPECT_EQ(m_Transfer.Read("cut.bin", 100000, text), Status::Broken) << "a body cut short is no file";
}

TEST_F(TransferTest, AServerThatCannotBeReachedIsNotReached) {
    // A port the system had free a moment ago, with nothing listening on it now.
    std::uint16_t port = 0;
    {
        // Port 0 lets the system choose a free port on 127.0.0.1. The probe goes out of scope
        // before the read, which closes the listener and leaves the port unanswered.
        platform::TcpServer probe;
        ASSERT_EQ(probe.listen(platform::SocketAddress(0x7F000001, 0)), platform::TcpServer::ListenStatus::Listening);
        port = probe.localAddress()->port();
    }
    const UpdateTransfer nowhere("http://127.0.0.1:" + std::to_string(port));
    std::string text;
    EXPECT_EQ(nowhere.Read("KorvaneVersion.txt", 4096, text), Status::NotReached);
}

TEST_F(TransferTest, ReadsInALoopUpToItsLimitAndNoFurther) {
    // Far more than one block, so the limit is reached across many deliveries.
    std::string big;
    // The alphabet repeats every 26 bytes, which does not divide 4096, so a block that is lost,
    // doubled or swapped shifts the letters and shows in the comparison.
    for (int i = 0; i < 30000; ++i) big += static_cast<char>('a' + i % 26);
    Put("big.txt", big);
    std::string text;
    EXPECT_EQ(m_Transfer.Read("big.txt", 100000, text), Status::Ok);
    EXPECT_EQ(text, big);
    // Reaching the limit is still Ok, so the status does not tell a cut text from a whole one. The
    // string holds 30000 bytes from the read before, and these must be replaced, not added to.
    EXPECT_EQ(m_Transfer.Read("big.txt", 4096, text), Status::Ok);
    EXPECT_EQ(text, big.substr(0, 4096));
}

TEST_F(TransferTest, CopiesAFileToDiskAndCountsItsBytes) {
    const std::string bytes(260000, 'x');
    Put("KorvaneV3.6B52.exe", bytes);
    std::uint64_t last = 0;
    int reports = 0;
    const fs::path target = m_Suite.root() / "copy.exe";
    EXPECT_EQ(m_Transfer.DownloadToFile("KorvaneV3.6B52.exe", target, m_Cancel, [&](std::uint64_t total) {
        EXPECT_GT(total, last);
        EXPECT_LE(total - last, 4096u) << "one report per block of at most 4096 bytes";
        last = total;
        ++reports;
    }),
              Status::Ok);
    EXPECT_EQ(last, bytes.size());
    // 260000 bytes in blocks of at most 4096 need at least 64 reports, as 63 blocks hold only
    // 258048.
    EXPECT_GE(reports, 64);
    EXPECT_EQ(testkit::fileText(target), bytes);
    // The copy is readable and writable by its owner alone and is not executable.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TransferTest, ACancelMidDownloadEndsTheCopy) {
    Put("KorvaneV3.6B52.exe", std::string(100000, 'y'));
    m_Server.holdAfter("KorvaneV3.6B52.exe", 20000);
    // Atomic because the download's thread writes it while this one polls it. The status can be a
    // plain variable, as it is read only after the join.
    std::atomic<std::uint64_t> received{0};
    Status status = Status::Ok;
    std::thread download([&] {
        status = m_Transfer.DownloadToFile("KorvaneV3.6B52.exe", m_Suite.root() / "partial.exe", m_Cancel,
                                           [&](std::uint64_t total) { received = total; });
    });
    ASSERT_TRUE(testkit::eventually([&] { return received.load() >= 20000; }, 20s));
    // The server is holding the rest back at this point, so the cancel has to be noticed while no
    // data arrives. The hold is released only after the join; otherwise the copy could simply run
    // to its end.
    m_Cancel = true;
    download.join();
    EXPECT_EQ(status, Status::Cancelled);
    EXPECT_LT(received.load(), 100000u);
    m_Server.release();
}

TEST_F(TransferTest, ATargetThatCannotBeWrittenFailsTheCopy) {
    Put("KorvaneV3.6B52.exe", "bytes");
    // The parent folder does not exist and is not created for the caller; the failure has a status
    // of its own, apart from those of the server.
    EXPECT_EQ(m_Transfer.DownloadToFile("KorvaneV3.6B52.exe", m_Suite.root() / "no-folder" / "x.exe", m_Cancel, {}),
              Status::SinkFailed);
}

TEST(UpdateBaseAddressTest, ComesFromTheMachineSettingsAsAnHttpAddress) {
    testkit::ScopedSuite suite;
    EXPECT_FALSE(UpdateTransfer::BaseAddress()) << "none set";
    const struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"https://updates.example", "https://updates.example"},
        {"http://127.0.0.1:8021/", "http://127.0.0.1:8021"},
        {"updates.example", nullptr},
        {"file:///etc", nullptr},
        {"http://host/ x", nullptr},
    };
    for (const auto& c : cases) {
        CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, UpdateTransfer::kBaseAddressValueName, c.value);
        const auto address = UpdateTransfer::BaseAddress();
        if (c.expected == nullptr) EXPECT_FALSE(address) << c.value;
        else EXPECT_EQ(address.value_or(""), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace korvane
