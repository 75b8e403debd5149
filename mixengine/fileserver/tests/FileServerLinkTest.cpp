// The file-server client: one table of file operations that must give the same results on the
// local back end, on the console link server's file server (TCP) and on the "FS_LINK" shared
// link; then what only the remote side shows: the blocks on the wire, the console's faults and
// chains, the bounded download and file-set resend, commands and their time-out, and the
// consoles without a disk.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/RegLM.h"
#include "common/registry/ServerSettings.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/fileserver/FileServerLink.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/consolelink/FsLinkFileServer.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleFileServer;
using testkit::ConsoleLinkSimulator;
using testkit::FsLinkFileServer;
using testkit::ScopedSuite;
using Bytes = std::vector<std::uint8_t>;

enum class Side { Local, Tcp, SharedLink };

const char* Name(Side side) {
    switch (side) {
        case Side::Local: return "local";
        case Side::Tcp: return "tcp";
        case Side::SharedLink: return "FS_LINK";
    }
    return "?";
}

Bytes Pattern(std::size_t size) {
    Bytes data(size);
    // i * 7 alone repeats after 256 bytes, so every 32768-byte block would look alike. The i / 251
    // term tells them apart: byte 0 is 0, byte 32768 is 0 + 130 = 130. Swapped or repeated blocks
    // therefore fail the comparison.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return data;
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes& operator+=(Bytes& a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The kind of the file-server error an operation throws, or -1.
int KindOf(const std::function<void()>& operation) {
    // Catches just CFileServerError; an exception of another type passes through to the caller. -1
    // is free to mean no error because the kinds in these tests start at 0.
    try {
        operation();
    } catch (const CFileServerError& error) {
        return static_cast<int>(error.GetKind());
    }
    return -1;
}

std::string Join(const std::vector<std::string>& items) {
    std::string text;
    // The brackets keep empty items visible: an empty and a filled item give [][a], while an empty
    // list gives an empty string.
    for (const std::string& item : items) text += "[" + item + "]";
    return text;
}

// One link on the chosen side, with the console's file server behind it when it is remote.
class LinkOnSide {
public:
    // Settings and console type must be in place before the servers and the link are made. The
    // default type 3 has a disk; type 6 is used below for a console without one.
    explicit LinkOnSide(Side side, int consoleType = 3) : m_suite(ScopedSuite::Ports::Leased) {
        const CConsoleConfig read(false);  // read once, so that the type set here stays
        ConsoleConfiguration configuration = GetConsoleConfiguration();
        m_savedConfiguration = configuration;
        configuration.BravikConsoleType = consoleType;
        SetConsoleConfiguration(configuration);

        ServerSettings settings;
        ReadServerSettings(settings);
        // False sends the link to the local folders, true to a remote file server; the link type
        // below then picks TCP or shared memory.
        settings.LinkLoopback[2] = side != Side::Local;
        settings.LinkType[ServerSettings::FileServerLink] =
            side == Side::SharedLink ? ServerSettings::SharedMemoryLinkType : ServerSettings::SocketLinkType;
        settings.LinkNumber[ServerSettings::FileServerLink] = 0;
        WriteServerSettings(settings);

        if (side == Side::Tcp) {
            ConsoleLinkSimulator::Options options;
            options.fileServer = true;
            m_simulator = std::make_unique<ConsoleLinkSimulator>(0, options);
            m_files = &m_simulator->fileServer();
        } else if (side == Side::SharedLink) {
            // The shared-memory server works on a file server owned here, which must exist before
            // it and be destroyed after it.
            m_sharedFiles = std::make_unique<ConsoleFileServer>();
            m_sharedServer = std::make_unique<FsLinkFileServer>(*m_sharedFiles);
            m_files = m_sharedFiles.get();
        }
        link = std::make_unique<CFileServerLink>();
        if (side != Side::Local) {
            link->Attach(0);
            EXPECT_TRUE(link->IsOpen());
            link->SetTimeout(10);
        }
    }
    ~LinkOnSide() {
        // link is declared before m_suite and would outlive it, so it is closed by hand, and
        // closed before the server it talks to.
        link.reset();
        m_sharedServer.reset();
        SetConsoleConfiguration(m_savedConfiguration);
    }

    // The console's file server (remote sides only).
    ConsoleFileServer& files() { return *m_files; }
    // For Side::Tcp; on the other sides no simulator is made and there is nothing to return.
    ConsoleLinkSimulator& simulator() { return *m_simulator; }

    std::unique_ptr<CFileServerLink> link;

private:
    ScopedSuite m_suite;
    ConsoleConfiguration m_savedConfiguration;
    std::unique_ptr<ConsoleLinkSimulator> m_simulator;
    std::unique_ptr<ConsoleFileServer> m_sharedFiles;
    std::unique_ptr<FsLinkFileServer> m_sharedServer;
    // Points into m_simulator or at m_sharedFiles and owns nothing; it stays null on the local
    // side.
    ConsoleFileServer* m_files = nullptr;
};

// A case packs what it saw into one string, so that one expected value can be held against the
// local, TCP and shared-memory results alike.
struct TableCase {
    const char* what;
    // Runs from the root and says what it saw.
    std::function<std::string(CFileServerLink&)> run;
    std::string expected;
};

const std::vector<TableCase>& Cases() {
    // Built on the first call and shared by the three sides, so the lambdas must keep no state of
    // their own.
    static const std::vector<TableCase> cases = {
        {"an entry made by entering it exists whatever the case of its name",
         [](CFileServerLink& fs) {
             std::string seen = fs.Exists("Engineering") ? "yes" : "no";
             // Entering a missing entry creates it, which turns the first no into yes; the later
             // lookups use other spellings.
             fs.ChangeDirectory("Engineering");
             fs.ParentDirectory();
             seen += fs.Exists("ENGINEERING") ? " yes" : " no";
             fs.ParentDirectory();  // at the root: stays there
             seen += fs.Exists("engineering") ? " yes" : " no";
             return seen;
         },
         "no yes yes"},
        {"a 40000-byte stream is written and read back whole",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Mix");
             // More than one 32768-byte block, so a TCP transfer has to split the data (32768 +
             // 7232) and join it again.
             const Bytes data = Pattern(40000);
             fs.WriteNew(data);
             std::uint32_t size = 0;
             fs.GetFileSize(size);
             Bytes back(40000);
             std::uint32_t position = 0;
             const std::uint32_t got = fs.Read(back.data(), position, 40000);
             return std::to_string(size) + " " + std::to_string(got) + " " + std::to_string(position) +
                    (back == data ? " same" : " differs");
         },
         "40000 40000 40000 same"},
        {"a read at the end is the end of the file and leaves the position",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Short");
             fs.WriteNew(TextBytes("abc"));
             std::uint8_t buffer[8];
             // Equal to the size, so nothing is left to read: the call throws kind 1 instead of
             // returning 0, and position stays 3.
             std::uint32_t position = 3;
             const int kind = KindOf([&] { fs.Read(buffer, position, 8); });
             return std::to_string(kind) + " " + std::to_string(position);
         },
         "1 3"},
        {"a write cuts the stream after it and never starts past its end",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Cut");
             fs.WriteNew(Pattern(100));
             // Ten bytes written at 0 over a 100-byte stream leave ten, not a hundred with a new
             // start.
             std::uint32_t position = 0;
             fs.Write(TextBytes("0123456789"), position, true);
             std::string text;
             fs.ReadWholeFileAsText(text);
             // 50 lies past the ten bytes, so XY is put at the end, at 10, without a gap, and the
             // stream becomes 12 bytes.
             position = 50;
             fs.Write(TextBytes("XY"), position, true);
             std::string after;
             fs.ReadWholeFileAsText(after);
             return text + " " + after;
         },
         "0123456789 0123456789XY"},
        {"a write asked past the end counts its bytes and moves the position on by them",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Past");
             fs.WriteNew(TextBytes("abc"));
             // The bytes land at 3, the end of the stream, yet position counts on from what was
             // asked: 50 + 2 = 52. An empty write returns 0 and leaves 60 alone.
             std::uint32_t position = 50;
             const std::uint32_t wrote = fs.Write(TextBytes("XY"), position, true);
             std::uint32_t still = 60;
             const std::uint32_t none = fs.Write({}, still, true);
             std::string text;
             fs.ReadWholeFileAsText(text);
             return std::to_string(wrote) + " " + std::to_string(position) + " " + std::to_string(none) + " " +
                    std::to_string(still) + " " + text;
         },
         "2 52 0 60 abcXY"},
        {"the listing gives names and notes in name order, unusable names apart",
         [](CFileServerLink& fs) {
             fs.CreateEntry("beta", "second");
             fs.CreateEntry("Alpha", "first");
             // Made by entering, so gamma has an empty note: the last [] in the expected text. The
             // unusable list is empty and adds nothing.
             fs.ChangeDirectory("gamma");
             fs.ParentDirectory();
             // Filled beforehand to show that ListEntries replaces the lists instead of adding to
             // them.
             std::vector<std::string> names{"stale"}, notes{"stale"}, unusable{"stale"};
             fs.ListEntries(names, notes, unusable);
             return Join(names) + Join(notes) + Join(unusable);
         },
         "[Alpha][beta][gamma][first][second][]"},
        {"rename moves an entry, never onto another, never a missing one",
         [](CFileServerLink& fs) {
             fs.CreateEntry("Old", "n");
             fs.CreateEntry("Taken", "n");
             fs.Rename("Old", "New");
             std::string seen = std::string(fs.Exists("Old") ? "old " : "") + (fs.Exists("New") ? "new " : "");
             // The name taken differs from Taken by case alone and still counts as occupied, kind
             // 7; a missing source is kind 6.
             seen += std::to_string(KindOf([&] { fs.Rename("New", "taken"); })) + " ";
             seen += std::to_string(KindOf([&] { fs.Rename("Gone", "Other"); }));
             return seen;
         },
         "new 7 6"},
        {"delete removes an entry; a missing one is no error",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Doomed");
             fs.WriteNew(TextBytes("x"));
             fs.ParentDirectory();
             // The other spelling must still find Doomed. Were the second delete to throw, the
             // table test would record the exception as the result and fail.
             fs.Delete("doomed");
             fs.Delete("never there");
             return std::string(fs.Exists("Doomed") ? "still" : "gone");
         },
         "gone"},
        {"attributes are kept per entry",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Locked");
             const int before = fs.GetAttributes();
             fs.SetAttributes(5);
             // Leaves and enters again, so the 5 has to come from the entry and not from the
             // link's current state.
             fs.ParentDirectory();
             fs.ChangeDirectory("Locked");
             return std::to_string(before) + " " + std::to_string(fs.GetAttributes());
         },
         "0 5"},
        {"a path is made folder by folder from the root",
         [](CFileServerLink& fs) {
             // Starts away from the root to prove that MakePath goes there first; the drive, the
             // doubled and the trailing backslash add no folders of their own.
             fs.ChangeDirectory("Elsewhere");
             fs.MakePath("C:\\Shows\\\\Act 1\\Scene\\");
             // MakePath ends inside the last folder, so the text goes to Scene and Act 1 stays
             // empty: [][here].
             fs.WriteNew(TextBytes("here"));
             fs.RootDirectory();
             fs.ChangeDirectory("Shows");
             fs.ChangeDirectory("Act 1");
             std::string text;
             fs.ReadWholeFileAsText(text);
             fs.ChangeDirectory("Scene");
             std::string scene;
             fs.ReadWholeFileAsText(scene);
             return "[" + text + "][" + scene + "]";
         },
         "[][here]"},
        {"names and notes beyond the protocol are refused before anything happens",
         [](CFileServerLink& fs) {
             // A 29-character name gives kind 8 and a 41-character note kind 9, while an empty
             // name gives kind 0. The listing at the end is empty, so none of the calls left an
             // entry behind.
             const std::string name29(29, 'n');
             std::string seen = std::to_string(KindOf([&] { fs.CreateEntry(name29, "x"); })) + " ";
             seen += std::to_string(KindOf([&] { fs.CreateEntry("ok", std::string(41, 'x')); })) + " ";
             seen += std::to_string(KindOf([&] { fs.ChangeDirectory(name29); })) + " ";
             seen += std::to_string(KindOf([&] { fs.Exists(""); })) + " ";
             seen += std::to_string(KindOf([&] { fs.ChangeDirectory(""); })) + " ";
             std::vector<std::string> names, notes;
             fs.ListNames(names, notes);
             return seen + Join(names);
         },
         "8 9 8 0 0 "},
        {"an empty stream reads as nothing",
         [](CFileServerLink& fs) {
             fs.ChangeDirectory("Empty");
             // The two readers differ on an empty stream: ReadWholeFile empties the buffer it is
             // given, ReadWholeFileAsText leaves the string as it was.
             std::vector<std::uint8_t> buffer{1, 2};
             const std::uint32_t size = fs.ReadWholeFile(buffer);
             std::string text = "unchanged";
             fs.ReadWholeFileAsText(text);
             return std::to_string(size) + " " + std::to_string(buffer.size()) + " " + text;
         },
         "0 0 unchanged"},
    };
    return cases;
}

class FileServerTableTest : public ::testing::TestWithParam<Side> {};

TEST_P(FileServerTableTest, EveryCaseGivesTheSameResults) {
    for (const TableCase& c : Cases()) {
        // A new suite and link for each case, so names such as Short or Old cannot clash between
        // cases.
        LinkOnSide side(GetParam());
        side.link->RootDirectory();
        std::string seen;
        // Turns an exception into a result, so one failing case is reported by name and the rest
        // still run.
        try {
            seen = c.run(*side.link);
        } catch (const std::exception& error) {
            seen = std::string("threw: ") + error.what();
        }
        EXPECT_EQ(seen, c.expected) << c.what << " (" << Name(GetParam()) << ")";
    }
}

// The lambda gives readable suffixes, so one side can be run alone with a filter ending in /Tcp.
INSTANTIATE_TEST_SUITE_P(Sides, FileServerTableTest, ::testing::Values(Side::Local, Side::Tcp, Side::SharedLink),
                         [](const auto& info) { return std::string(info.param == Side::Local ? "Local"
                                                                   : info.param == Side::Tcp ? "Tcp"
                                                                                             : "SharedLink"); });

TEST(FileServerLinkTest, TheLocalBackEndKeepsItsFilesBelowTheConsoleRoot) {
    LinkOnSide side(Side::Local);
    EXPECT_TRUE(side.link->IsLocal());
    side.link->MakePath("\\Engineering\\SCS\\");
    side.link->WriteNew(TextBytes("report"));
    // An entry is a folder below _Console_ and its stream is the file data.bin in it.
    const auto file = platform::SuiteRoot::mapPath("C:\\bravik\\_Console_\\Engineering\\SCS\\data.bin");
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

TEST(FileServerLinkTest, ReportFilesGrowAndTheSoftwareSetInUseIsNamed) {
    LinkOnSide side(Side::SharedLink);
    CFileServerLink& fs = *side.link;
    // One more piece is added with each size request: 11 bytes, then 11 + 16 = 27, then 27 again
    // because nothing is left.
    side.files().GrowOnSize("Engineering\\Reports dump", {"IOS tested\n", "rock 'n' roll !\n"});
    side.files().InstallSoftware("Set B", "spring release", "BUILD NUMBER IS 4711: final");
    side.files().InstallSoftware("Set A", "", "BUILD NUMBER IS 1: old");
    side.files().UseSoftware("set b");

    fs.RootDirectory();
    fs.ChangeDirectory("System software");
    std::vector<std::string> names, notes;
    fs.ListNames(names, notes);
    // The set in use appears as an entry #use whose note holds the name as UseSoftware got it, set
    // b, not the spelling of the folder Set B.
    EXPECT_EQ(names, (std::vector<std::string>{"#use", "Set A", "Set B"}));
    EXPECT_EQ(notes, (std::vector<std::string>{"set b", "", "spring release"}));
    fs.ChangeDirectory("Set B");
    fs.ChangeDirectory("Buildnum");
    std::string build;
    fs.ReadWholeFileAsText(build);
    EXPECT_EQ(build, "BUILD NUMBER IS 4711: final");

    fs.RootDirectory();
    fs.ChangeDirectory("Engineering");
    fs.ChangeDirectory("Reports dump");
    std::uint32_t first = 0, second = 0, third = 0;
    fs.GetFileSize(first);
    fs.GetFileSize(second);
    fs.GetFileSize(third);
    EXPECT_EQ(std::vector<std::uint32_t>({first, second, third}), (std::vector<std::uint32_t>{11, 27, 27}));
    std::vector<std::uint8_t> text(16);
    // Starting at the old size, 11, fetches just the 16 bytes that were added since.
    std::uint32_t position = first;
    EXPECT_EQ(fs.Read(text.data(), position, second - first), 16u);
    EXPECT_EQ(std::string(text.begin(), text.end()), "rock 'n' roll !\n");
}

TEST(FileServerLinkTest, DataMovesInBlocksOfAtMost32768Bytes) {
    LinkOnSide side(Side::Tcp);
    CFileServerLink& fs = *side.link;
    fs.RootDirectory();
    fs.ChangeDirectory("Big");
    fs.WriteNew(Pattern(70000));
    Bytes back(70000);
    std::uint32_t position = 0;
    EXPECT_EQ(fs.Read(back.data(), position, 70000), 70000u);
    const ConsoleFileServer::Counters counters = side.files().counters();
    EXPECT_EQ(counters.writeSizes, (std::vector<std::uint32_t>{32768, 32768, 4464}));
    EXPECT_EQ(counters.readSizes, (std::vector<std::uint32_t>{32768, 32768, 4464}));
    // Checks the content on the console itself; the lines above check just the counts and block
    // sizes.
    EXPECT_EQ(side.files().Data("Big"), Pattern(70000));
}

TEST(FileServerLinkTest, TheConsolesFaultsBecomeErrorsAndTheLinkStaysUsable) {
    LinkOnSide side(Side::Tcp);
    CFileServerLink& fs = *side.link;
    ConsoleFileServer& console = side.files();
    fs.RootDirectory();
    console.PutText("Kept", "k");
    console.PutText("Locked", "l");
    console.PutText("Third", "t");

    // A type-7 answer where the status (4) was expected.
    console.InjectFault(ConsoleFileServer::Fault::WrongType, 4);
    try {
        fs.ChangeDirectory("A");
        ADD_FAILURE() << "no protocol error";
    } catch (const CFileServerError& error) {
        EXPECT_EQ(error.GetKind(), CFileServerError::ProtocolError);
        EXPECT_EQ(error.GetExpected(), 4u);
        EXPECT_EQ(error.GetReceived(), 7u);
        EXPECT_STREQ(error.what(), "protocol error");
    }
    // A plain exchange after the error shows that the link still pairs requests with their
    // answers.
    fs.RootDirectory();

    // A failed status carries the console's code.
    console.InjectFault(ConsoleFileServer::Fault::Status5, 4);
    try {
        fs.ParentDirectory();
        ADD_FAILURE() << "no file system error";
    } catch (const CFileServerError& error) {
        EXPECT_EQ(error.GetKind(), CFileServerError::FileSystemError);
        EXPECT_EQ(error.GetCode(), 5u);
    }

    // Delete: 392 is a refusal, any other code is not.
    console.InjectFault(ConsoleFileServer::Fault::Status392, 4);
    EXPECT_EQ(KindOf([&] { fs.Delete("Kept"); }), CFileServerError::DeleteRefused);
    console.InjectFault(ConsoleFileServer::Fault::Status5, 4);
    // The same code 5 that ParentDirectory turned into an error passes Delete without one; a
    // normal return therefore does not prove that the entry is gone.
    EXPECT_EQ(KindOf([&] { fs.Delete("Locked"); }), -1);

    // A chain of "more" answers ends in the answer itself; a lone type 26 is no answer.
    console.SetMoreChain(3);
    // Both results are tried, so the chain is known to end in the real answer and not in a fixed
    // yes.
    EXPECT_TRUE(fs.Exists("Third"));
    EXPECT_FALSE(fs.Exists("Fourth"));
    console.SetMoreChain(0);
    console.InjectFault(ConsoleFileServer::Fault::Lone26, 1);
    EXPECT_EQ(KindOf([&] { fs.Exists("Third"); }), CFileServerError::ProtocolError);
    fs.RootDirectory();
    EXPECT_TRUE(fs.Exists("Third"));
}

TEST(FileServerLinkTest, AnAnswerThatNeverComesOrStopsShortIsALinkError) {
    LinkOnSide side(Side::Tcp);
    CFileServerLink& fs = *side.link;
    fs.SetTimeout(1);
    fs.RootDirectory();
    for (const auto fault : {ConsoleFileServer::Fault::Silence, ConsoleFileServer::Fault::CutShort}) {
        side.files().InjectFault(fault, 9);
        std::uint32_t size = 0;
        EXPECT_THROW(fs.GetFileSize(size), CGenericCommunicationsDeviceError);
    }
}

TEST(FileServerLinkTest, ADownloadNeverSendsPastItsData) {
    LinkOnSide side(Side::Tcp);
    // The console asks for 1000 bytes more than it should each time.
    side.files().SetDownloadAsk(3000, 1000);
    // Neither 3000 nor 4000 divides 10000, so the last ask reaches past the end. The link must cut
    // it there, and the console's copy must equal data exactly.
    const Bytes data = Pattern(10000);
    EXPECT_TRUE(side.link->Download(1, data));
    EXPECT_EQ(side.files().Downloaded(1), data);
    EXPECT_FALSE(side.link->Download(0, {})) << "nothing to send";
}

TEST(FileServerLinkTest, TheFileSetIsSentAgainUntilItComesBackButNotForever) {
    LinkOnSide side(Side::Tcp);
    std::filesystem::create_directories(platform::SuiteRoot::mapPath("C:\\sets"));
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        std::ofstream(platform::SuiteRoot::mapPath(std::string("C:\\sets\\") + name)) << "contents of " << name;
    }
    // Two read-backs come back wrong and the third is right: three sends.
    side.files().SpoilFileSetReadBacks(2);
    EXPECT_TRUE(side.link->SendFileSet("C:\\sets\\a.bin", "C:\\sets\\b.bin", "C:\\sets\\c.bin"));
    EXPECT_EQ(side.files().counters().fileSetsSent, 3u);

    // More spoilt read-backs than retries, so SendFileSet gives up with false. The counter runs on
    // from the first call, hence 3 + kRetryCount.
    side.files().SpoilFileSetReadBacks(100);
    EXPECT_FALSE(side.link->SendFileSet("C:\\sets\\a.bin", "C:\\sets\\b.bin", "C:\\sets\\c.bin"));
    EXPECT_EQ(side.files().counters().fileSetsSent, 3u + CFileServerLink::kRetryCount);
}

TEST(FileServerLinkTest, ACommandRunsUnderItsOwnTimeOutAndTheNormalOneComesBack) {
    LinkOnSide side(Side::Tcp);
    side.files().SetCommandReply("done");
    std::vector<std::uint8_t> reply;
    side.link->SendCommand("restart scs", reply);
    EXPECT_EQ(reply, TextBytes("done"));

    // The second command ends in an exception; the normal time-out has to come back on that path
    // too.
    side.files().InjectFault(ConsoleFileServer::Fault::WrongType, 16);
    EXPECT_EQ(KindOf([&] { side.link->SendCommand("second", reply); }), CFileServerError::ProtocolError);

    // Every command set the command time-out and put the normal one (213 s) back.
    std::vector<std::uint32_t> timeouts;
    for (const auto& request : side.simulator().state().serviceRequests) {
        if (request.code == ConsoleLinkSimulator::kSetTimeout && request.data.size() >= 4)
            timeouts.push_back(request.data[0] | request.data[1] << 8 | request.data[2] << 16 | request.data[3] << 24);
    }
    // The 10 comes from LinkOnSide; then 500 and 213 for each command. A command puts back the
    // fixed 213, not the 10 that was set before it, so a caller that wants its own time-out must
    // set it again afterwards.
    EXPECT_EQ(timeouts, (std::vector<std::uint32_t>{10, 500, 213, 500, 213}));
    EXPECT_EQ(side.files().counters().commands, (std::vector<std::string>{"restart scs", "second"}));

    std::vector<std::string> recent;
    // A command enters the list even when its answer fails.
    side.link->GetRecentList(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"second", "restart scs"}));
}

TEST(FileServerLinkTest, TheRecentCommandsAreKeptNewestFirstWithoutRepeats) {
    ScopedSuite suite;
    const CRegLM machine;
    // A gap at index 0 and an empty value are skipped.
    machine.WriteString(CFileServerLink::kRecentKey, "MSU1", "one");
    machine.WriteString(CFileServerLink::kRecentKey, "MSU2", "");
    machine.WriteString(CFileServerLink::kRecentKey, "MSU3", "three");
    CFileServerLink link;
    std::vector<std::string> recent;
    link.GetRecentList(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"one", "three"}));

    for (const char* name : {"four", "five", "six"}) link.AddRecent(name);
    link.AddRecent("ONE");  // a new spelling of an old entry takes its place at the front
    link.GetRecentList(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"ONE", "six", "five", "four", "three"}));
    // The list holds five, so the new entry pushes out the last one, three.
    link.AddRecent("seven");
    link.GetRecentList(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"seven", "ONE", "six", "five", "four"}));

    // A second object sees the same list, so AddRecent wrote it to the registry and not just to
    // memory.
    CFileServerLink again;
    again.GetRecentList(recent);
    EXPECT_EQ(recent, (std::vector<std::string>{"seven", "ONE", "six", "five", "four"}));
}

TEST(FileServerLinkTest, AConsoleWithoutADiskIsAskedNothing) {
    LinkOnSide side(Side::Tcp, 6);
    CFileServerLink& fs = *side.link;
    EXPECT_TRUE(fs.IsConsoleDiskAbsent());
    fs.RootDirectory();
    fs.ChangeDirectory("Engineering");
    // Without a disk the calls return fixed results: Exists says true to a name that was never
    // created, Read gives 0 bytes instead of throwing, and GetDiskSpace reports 0 used of 100.
    EXPECT_TRUE(fs.Exists("anything"));
    std::uint8_t buffer[4];
    std::uint32_t position = 0;
    EXPECT_EQ(fs.Read(buffer, position, 4), 0u);
    // Unlike a real listing, which replaces its lists, this one leaves them untouched, so callers
    // see what they passed in.
    std::vector<std::string> names{"kept"}, notes{"kept"}, unusable;
    fs.ListEntries(names, notes, unusable);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    std::uint32_t used = 1, free = 0, total = 0;
    fs.GetDiskSpace(used, free, total);
    EXPECT_EQ(std::vector<std::uint32_t>({used, free, total}), (std::vector<std::uint32_t>{0, 100, 100}));
    EXPECT_TRUE(side.files().counters().requests.empty());
}

TEST(FileServerLinkTest, DiskSpaceTakesTheFullerOfTheTwoAnswers) {
    LinkOnSide side(Side::Tcp);
    std::uint32_t used = 0, free = 0, total = 0;
    // Fuller goes by share, not by size: 100 of 400 blocks is 25 percent and 3000 of 4000 bytes is
    // 75, so the bytes win although 100 blocks are 102400 bytes. In the second half the blocks are
    // at 75 percent and win.
    side.files().SetDiskSpace(100, 400, 3000, 4000);  // blocks of 1024 bytes; bytes
    side.link->GetDiskSpace(used, free, total);
    EXPECT_EQ(std::vector<std::uint32_t>({used, free, total}), (std::vector<std::uint32_t>{3000, 1000, 4000}));
    side.files().SetDiskSpace(300, 400, 1000, 4000);
    side.link->GetDiskSpace(used, free, total);
    EXPECT_EQ(std::vector<std::uint32_t>({used, free, total}),
              (std::vector<std::uint32_t>{300 * 1024, 100 * 1024, 400 * 1024}));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes bytes;
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    return bytes;
}

// Requests have the same shape, a type byte and then fields, so the tests also build expected
// requests with it.
Bytes Answer(std::uint8_t type, const Bytes& fields) {
    Bytes answer{type};
    answer.insert(answer.end(), fields.begin(), fields.end());
    return answer;
}

std::vector<std::uint32_t> TimeoutsSet(ConsoleLinkSimulator& simulator) {
    std::vector<std::uint32_t> timeouts;
    for (const auto& request : simulator.state().serviceRequests) {
        if (request.code == ConsoleLinkSimulator::kSetTimeout && request.data.size() >= 4)
            timeouts.push_back(request.data[0] | request.data[1] << 8 | request.data[2] << 16 | request.data[3] << 24);
    }
    return timeouts;
}

TEST(FileServerServiceTest, TheConsolesServiceAnswersAreReadByTheirLayouts) {
    LinkOnSide side(Side::Tcp);
    ConsoleFileServer& console = side.files();
    CFileServerLink& fs = *side.link;

    // Three words, the length 8 and the text. Of V1.2-b x the dot, the hyphen and the space are
    // dropped, which leaves V12bx.
    console.Script(28, "dd", {Answer(8, Words({0, 0, 0, 8}) + TextBytes("V1.2-b x"))});
    EXPECT_EQ(fs.RequestText28(), "V12bx");

    Bytes words41;
    // Words 1 to 11 fill record and 12 and 13 fill pair, so a shifted split shows at once.
    for (std::uint32_t i = 1; i <= 13; ++i) words41 += Words({i});
    console.Script(41, "d", {Answer(15, words41)});
    std::array<std::int32_t, 11> record{};
    std::array<std::int32_t, 2> pair{};
    fs.RequestWords41(3, record, pair);
    EXPECT_EQ(record[0], 1);
    EXPECT_EQ(record[10], 11);
    EXPECT_EQ(pair, (std::array<std::int32_t, 2>{12, 13}));
    EXPECT_EQ(console.Requests(41), std::vector<Bytes>{Answer(41, Words({3}))});

    // A word with the length comes before the bytes. Length 0 is a valid answer that leaves the
    // caller's buffer alone; request 58 below treats its text the same way.
    console.Script(50, "", {Answer(16, Words({0})), Answer(16, Words({3}) + Bytes{7, 8, 9})});
    Bytes bytes{1};
    fs.RequestBytes50(bytes);
    EXPECT_EQ(bytes, Bytes{1}) << "an empty answer leaves the bytes";
    fs.RequestBytes50(bytes);
    EXPECT_EQ(bytes, (Bytes{7, 8, 9}));

    console.Script(58, "", {Answer(21, Words({0})), Answer(21, Words({4}) + TextBytes("B123"))});
    std::string text = "kept";
    fs.RequestText58(text);
    EXPECT_EQ(text, "kept");
    fs.RequestText58(text);
    EXPECT_EQ(text, "B123");

    console.Script(43, "db", {Answer(20, {0x42})});
    EXPECT_EQ(fs.RequestByte43(7, true), 0x42);
    EXPECT_EQ(console.Requests(43), std::vector<Bytes>{Answer(43, Words({7}) + Bytes{1})});

    console.Script(57, "", {Answer(13, {0}), Answer(13, {1})});
    EXPECT_FALSE(fs.RequestFlag57());
    EXPECT_TRUE(fs.RequestFlag57());

    bool flag = false;
    // A type-13 answer means that there is no configuration, and its byte goes to flag; the type-5
    // answer after it is a protocol error.
    console.Script(47, "", {Answer(13, {1}), Answer(5, Words({0, 0, 0, 0}))});
    EXPECT_FALSE(fs.GetRackConfiguration(flag).has_value());
    EXPECT_TRUE(flag);
    EXPECT_EQ(KindOf([&] { fs.GetRackConfiguration(flag); }), CFileServerError::ProtocolError);

    // Code 21 goes after code 83.
    console.Script(56, "db", {});
    fs.SendCode56(21, 9);
    // Nothing answers these: wait until both have arrived.
    ASSERT_TRUE(testkit::eventually([&] { return console.Requests(56).size() == 2; }));
    EXPECT_EQ(console.Requests(56),
              (std::vector<Bytes>{Answer(56, Words({83}) + Bytes{0}), Answer(56, Words({21}) + Bytes{9})}));
}

TEST(FileServerServiceTest, TablesAndRecordsGoOutAndComeBackByTheirCounts) {
    LinkOnSide side(Side::Tcp);
    ConsoleFileServer& console = side.files();
    // The console sends one entry back for the two it was given.
    Bytes table = Words({1, 77, 1});
    // Each part starts with its count: 1 and the word 77, 1 and a row of 11 words, 1 and a pair.
    for (std::uint32_t i = 0; i < 11; ++i) table += Words({100 + i});
    table += Words({1, 5, 6});
    console.Script(64, "ddddddddddddddddddddddddddddddd", {Answer(23, table)});
    std::int32_t n = 2;
    std::vector<std::int32_t> words{1, 2}, rows(22, 3), pairs(4, 4);
    side.link->ExchangeTable64(n, words, rows, pairs);
    // n and the three arrays are both input and output: they go in sized for two entries and come
    // back sized for one.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(words, std::vector<std::int32_t>{77});
    EXPECT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[10], 110);
    EXPECT_EQ(pairs, (std::vector<std::int32_t>{5, 6}));
    ASSERT_EQ(console.Requests(64).size(), 1u);
    // The type byte and 31 words: 3 counts, 2 words, 2 * 11 for the rows and 2 * 2 for the pairs,
    // 125 bytes.
    EXPECT_EQ(console.Requests(64)[0].size(), 1u + 4 * (3 + 2 + 22 + 4));
    n = 3;
    EXPECT_THROW(side.link->ExchangeTable64(n, words, rows, pairs), std::invalid_argument) << "n beyond the arrays";

    Bytes record49{1, 9};
    for (int i = 0; i < 160; ++i) record49.push_back(static_cast<std::uint8_t>(i));
    console.Script(49, "bbddddddddddd", {Answer(17, record49)});
    std::array<std::uint8_t, 2> pair{};
    std::array<std::uint8_t, 160> record{};
    side.link->RequestRecord49(true, 3, {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 11, pair, record);
    EXPECT_EQ(pair, (std::array<std::uint8_t, 2>{1, 9}));
    EXPECT_EQ(record[159], 159);
    // The true and the 3 go out as single bytes; both sets of five and the 11 go out as words, 47
    // bytes in total.
    EXPECT_EQ(console.Requests(49)[0].size(), 1u + 2 + 4 * 11);
}

TEST(FileServerServiceTest, Request44PutsTheNormalTimeOutBackHoweverItEnds) {
    LinkOnSide side(Side::Tcp);
    ConsoleFileServer& console = side.files();
    console.Script(45, "", {Answer(13, {1})});
    // The first answer is good, the second has the wrong type, so both ways out of RequestBytes44
    // are taken.
    console.Script(44, "dd", {Answer(16, Words({2}) + Bytes{5, 6}), Answer(7, Words({0, 0, 0, 0, 0}))});
    Bytes bytes;
    side.link->RequestBytes44(4, bytes);
    EXPECT_EQ(bytes, (Bytes{5, 6}));
    EXPECT_EQ(console.Requests(44), std::vector<Bytes>{Answer(44, Words({4, 4}))});
    EXPECT_EQ(KindOf([&] { side.link->RequestBytes44(4, bytes); }), CFileServerError::ProtocolError);
    EXPECT_EQ(TimeoutsSet(side.simulator()), (std::vector<std::uint32_t>{10, 200, 213, 200, 213}));
}

TEST(FileServerServiceTest, TheMrdFaderCountComesFromItsFileWithinThePathLimit) {
    LinkOnSide side(Side::Tcp);
    EXPECT_EQ(side.link->GetMrdFaderCount(), 160) << "no file";
    // A missing file gives 160, but a file with an unusable number gives 24. 1 and 255 are taken
    // as they are, 0 and 100000 are not.
    const struct {
        std::uint32_t word;
        int count;
    } cases[] = {{48, 48}, {0, 24}, {1, 1}, {255, 255}, {100000, 24}, {0xFFFFFFFF, 24}};
    for (const auto& c : cases) {
        side.files().Put("MRD FADERS", Words({c.word}));
        EXPECT_EQ(side.link->GetMrdFaderCount(), c.count) << c.word;
    }
}

TEST(FileServerServiceTest, APcFileIsDownloadedWhole) {
    LinkOnSide side(Side::Tcp);
    const auto file = platform::SuiteRoot::mapPath("C:\\boot\\image.bin");
    std::filesystem::create_directories(file.parent_path());
    const Bytes data = Pattern(9000);
    // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
    // statement, so the file is complete before the download.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    EXPECT_TRUE(side.link->DownloadFile(0, "C:\\boot\\image.bin"));
    EXPECT_EQ(side.files().Downloaded(0), data);
    EXPECT_FALSE(side.link->DownloadFile(0, "C:\\boot\\missing.bin"));
    // A link at the name, or a folder on the way that is one, is not followed: nothing is sent.
    std::filesystem::create_symlink(file, file.parent_path() / "linked.bin");
    std::filesystem::create_directory_symlink(file.parent_path(), file.parent_path().parent_path() / "alias");
    // Both names lead to the real 9000-byte image, so false here comes from the link and not from
    // a missing file.
    EXPECT_FALSE(side.link->DownloadFile(0, "C:\\boot\\linked.bin"));
    EXPECT_FALSE(side.link->DownloadFile(0, "C:\\alias\\image.bin"));
}

}  // namespace
}  // namespace korvane
