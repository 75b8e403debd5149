#include "platform/system/SuiteRoot.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>

#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::SuiteRoot;
namespace fs = std::filesystem;

TEST(SuiteRootTest, RootFollowsTheEnvironment) {
    korvane::testkit::ScopedSuite suite;
    EXPECT_EQ(SuiteRoot::path(), suite.root());
    EXPECT_EQ(SuiteRoot::runDirectory(), suite.root() / "run");
    EXPECT_TRUE(fs::is_directory(suite.root() / "run"));
}

TEST(SuiteRootTest, WindowsPathsMapOntoTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    fs::create_directories(root / "C" / "Korvane" / "Logs");
    std::ofstream(root / "C" / "Korvane" / "Logs" / "Engine.log") << "x";

    struct Case {
        const char* windows;
        fs::path expected;
    } cases[] = {
        {"C:\\Korvane\\Logs\\Engine.log", root / "C/Korvane/Logs/Engine.log"},
        {"c:\\KORVANE\\logs\\ENGINE.LOG", root / "C/Korvane/Logs/Engine.log"},  // existing spelling wins
        {"C:/Korvane/logs/new.txt", root / "C/Korvane/Logs/new.txt"},            // new names as spelled
        {"\\Korvane\\", root / "C/Korvane"},                                      // system drive
        {"D:\\Snap\\a.rcl", root / "D/Snap/a.rcl"},
        {"C:\\Korvane\\Logs\\..\\x", root / "C/Korvane/x"},
        {"C:\\..\\..\\x", root / "C/x"},                                      // never above the drive
        {"\\\\server\\..\\..\\x", root / "UNC/x"},
        {"C:\\Korvane\\..\\..\\..\\etc\\passwd", root / "C/etc/passwd"},
        {"\\\\?\\C:\\..\\..\\x", root / "UNC/x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SuiteRoot::mapPath(c.windows), c.expected) << c.windows;
    }
}

// A path from a file or a peer that names a place outside the root by a Linux path, or climbs
// out of it, is refused; one inside the root is taken as it stands.
TEST(SuiteRootTest, LinuxPathsStayInsideTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const std::string inside = (root / "C" / "Korvane" / "a.mix").string();
    EXPECT_EQ(SuiteRoot::mapPath(inside), root / "C/Korvane/a.mix");
    EXPECT_EQ(SuiteRoot::mapPath(root.string() + "/C/x/../y"), root / "C/y");
    for (const std::string& outside :
         {std::string("/etc/passwd"), std::string("/already/linux"), root.string() + "/../elsewhere",
          root.string() + "-twin/C/a.mix", root.parent_path().string()}) {
        EXPECT_THROW(SuiteRoot::mapPath(outside), std::invalid_argument) << outside;
    }
}

// A peer names drive paths only, never a Linux path: not the root's own files (the registry, the
// run folder's messages), not even a file on a drive.
TEST(SuiteRootTest, APeersLinuxPathIsRefused) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    for (const fs::path& own : {root / "registry.sqlite", root / "run" / "messages", root, root / "C" / "a.mix"})
        EXPECT_THROW(SuiteRoot::mapPeerPath(own.string()), std::invalid_argument) << own;
    EXPECT_EQ(SuiteRoot::mapPath((root / "C" / "a.mix").string()), root / "C/a.mix") << "ours, from a file dialog";
    EXPECT_EQ(SuiteRoot::mapPath("C:\\..\\..\\registry.sqlite"), root / "C/registry.sqlite") << "on C, never above";
    EXPECT_EQ(SuiteRoot::mapPeerPath("C:\\a.mix"), root / "C/a.mix");
    EXPECT_EQ(SuiteRoot::mapPeerPath("\\\\host\\a.mix"), root / "UNC/host/a.mix");
}

// A name the file system cannot hold is refused as too long, never as a path outside the suite;
// one byte less maps.
TEST(SuiteRootTest, ANameTooLongIsRefusedAsTooLong) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const std::string longest(NAME_MAX, 'a');
    EXPECT_EQ(SuiteRoot::mapPath("C:\\x\\" + longest), root / "C/x" / longest);
    EXPECT_EQ(SuiteRoot::mapPath("C:\\" + longest + "b\\..\\y"), root / "C/y") << "a name climbed out of is no name";
    std::string deep = "C:";
    while (deep.size() + root.native().size() < PATH_MAX) deep += "\\folder";
    for (const std::string& tooLong : {"C:\\x\\" + longest + "b", "\\\\host\\" + longest + "b\\y", deep,
                                       root.string() + "/C/" + longest + "b"}) {
        try {
            (void)SuiteRoot::mapPath(tooLong);
            ADD_FAILURE() << "mapped: " << tooLong.substr(0, 40);
        } catch (const SuiteRoot::NameTooLong& refused) {
            EXPECT_NE(std::string(refused.what()).find("long"), std::string::npos) << refused.what();
        }
    }
}

// A name ends at its first zero byte, as the system reads it: what is checked and mapped is the
// file that is opened, never a longer name that only looks inside the root.
TEST(SuiteRootTest, APathEndsAtItsFirstZeroByte) {
    using namespace std::string_literals;
    using namespace std::string_view_literals;
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    EXPECT_EQ(SuiteRoot::mapPath("C:\\Korvane\\a.rcl\0.damaged"sv), root / "C/Korvane/a.rcl");
    EXPECT_EQ(SuiteRoot::mapPath("C:\\Korvane\0\\..\\..\\x"sv), root / "C/Korvane");
    EXPECT_EQ(SuiteRoot::mapPath(root.string() + "/C/a\0/../../.."s), root / "C/a");
    EXPECT_THROW(SuiteRoot::mapPath("/etc/passwd\0"sv), std::invalid_argument);
}

// A relative path is taken from the working folder while that lies in the root, and cannot
// climb above it; from a working folder elsewhere it is refused.
TEST(SuiteRootTest, RelativePathsNeedAWorkingFolderInsideTheRoot) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const fs::path before = fs::current_path();
    fs::create_directories(root / "C" / "Korvane");
    fs::current_path(root / "C" / "Korvane");
    EXPECT_EQ(SuiteRoot::mapPath("Logs\\a.log"), root / "C/Korvane/Logs/a.log");
    EXPECT_EQ(SuiteRoot::mapPath("..\\..\\..\\..\\x"), root / "C/Korvane/x");
    fs::current_path(before);
    EXPECT_THROW(SuiteRoot::mapPath("Logs\\a.log"), std::invalid_argument);
}

TEST(SuiteRootTest, PortsCarryTheOffset) {
    korvane::testkit::ScopedSuite suite(korvane::testkit::ScopedSuite::Ports::Leased);
    EXPECT_GT(suite.portOffset(), 0);
    EXPECT_EQ(SuiteRoot::port(5501), 5501 + suite.portOffset());
    EXPECT_THROW(SuiteRoot::port(0), std::out_of_range);
    EXPECT_THROW(SuiteRoot::port(65535), std::out_of_range);
}

TEST(SuiteRootTest, BadOffsetIsRefused) {
    korvane::testkit::ScopedSuite suite;
    for (const char* bad : {"-1", "12x", "99999"}) {
        ::setenv("KORVANE_PORT_OFFSET", bad, 1);
        EXPECT_THROW(SuiteRoot::portOffset(), std::invalid_argument) << bad;
    }
}

// Links are judged where they lead. The USB drive's letter is itself a link to the stick, outside
// the root: a path on the stick stays on the stick, one on C stays on C, and a link that leads
// nowhere is refused before a file is made through it.
TEST(SuiteRootTest, LinksAreFollowedOnlyWhileTheyStayOnTheirDrive) {
    korvane::testkit::ScopedSuite suite;
    const fs::path root = suite.root();
    const fs::path stick = root.parent_path() / (root.filename().string() + "-stick");
    fs::create_directories(stick / "KorvaneFiles");
    std::ofstream(stick / "KorvaneFiles" / "ok.rcl") << "x";
    fs::create_directories(root / "C" / "Korvane");
    fs::create_directory_symlink(stick, root / "E");
    fs::create_directory_symlink("/etc", stick / "evil");
    fs::create_directory_symlink("KorvaneFiles", stick / "inner");
    fs::create_directory_symlink(root / "C" / "Korvane", stick / "back");
    fs::create_symlink(stick / "KorvaneFiles" / "ok.rcl", stick / "KorvaneFiles" / "abs.rcl");
    fs::create_symlink(stick / "nothing" / "here", stick / "dangling.rcl");
    fs::create_directory_symlink(stick, root / "C" / "Korvane" / "usb");
    fs::create_symlink("../../../../../etc/passwd", root / "C" / "Korvane" / "climb.txt");

    for (const char* allowed : {"E:\\KorvaneFiles\\ok.rcl", "E:\\inner\\ok.rcl", "e:\\INNER\\new.rcl",
                                "E:\\KorvaneFiles\\abs.rcl", "E:\\", "C:\\Korvane\\new.txt"}) {
        EXPECT_NO_THROW(SuiteRoot::mapPath(allowed)) << allowed;
    }
    EXPECT_EQ(SuiteRoot::mapPath("E:\\inner\\ok.rcl"), root / "E/inner/ok.rcl") << "the mapping keeps the names";
    for (const std::string& refused :
         {std::string("E:\\evil\\passwd"), std::string("E:\\evil"), std::string("e:\\EVIL\\shadow"),
          std::string("E:\\back\\default.rcl"), std::string("E:\\dangling.rcl"), std::string("C:\\Korvane\\usb\\ok.rcl"),
          std::string("C:\\Korvane\\climb.txt"), root.string() + "/E/evil/passwd", root.string() + "/C/Korvane/usb"}) {
        EXPECT_THROW(SuiteRoot::mapPath(refused), std::invalid_argument) << refused;
    }
    fs::remove_all(stick);
}

namespace {

// What openWithin opens on a hostile stick (the USB drive's letter is a link to it) and on C: a
// plain file opens; a link, whether it leads off the drive, to another drive or stays on it, is
// not followed, nor is a folder swapped for a link after its path was checked; a create through
// a dangling link makes nothing. Run as the kernel's lookup, and as the walk of a kernel without
// it. The number of cases that failed, each told on stderr.
int OpenCases(const fs::path& root) {
    const fs::path stick = root.parent_path() / (root.filename().string() + "-stick");
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside");
    fs::create_directories(stick / "Files");
    fs::create_directories(outside / "Passes");
    fs::create_directories(root / "C" / "Passes");
    std::ofstream(stick / "Files" / "ok.rcl") << "on the stick";
    std::ofstream(outside / "secret") << "outside";
    std::ofstream(outside / "Passes" / "a.auto") << "outside";
    std::ofstream(root / "C" / "Passes" / "a.auto") << "on C";
    fs::create_directory_symlink(stick, root / "E");
    fs::create_symlink(outside / "secret", stick / "secret.rcl");
    fs::create_directory_symlink("Files", stick / "inner");
    fs::create_directory_symlink(root / "C", stick / "toC");
    fs::create_symlink(outside / "made", stick / "dangling.rcl");
    // A folder checked by name, then swapped for a link off the drive.
    fs::create_directories(root / "C" / "Swapped");
    std::ofstream(root / "C" / "Swapped" / "a.auto") << "on C";
    const fs::path checked = SuiteRoot::mapPath("C:\\Swapped\\a.auto");
    fs::rename(root / "C" / "Swapped", root / "C" / "Kept");
    fs::create_directory_symlink(outside / "Passes", root / "C" / "Swapped");

    struct Case {
        fs::path path;
        int flags;
        std::string contents;  // what reads, when it opens
        int error;             // else the errno
    } const cases[] = {
        {root / "E" / "Files" / "ok.rcl", O_RDONLY, "on the stick", 0},
        {root / "C" / "Passes" / "a.auto", O_RDONLY, "on C", 0},
        {root / "E" / "secret.rcl", O_RDONLY, "", ELOOP},
        {root / "E" / "inner" / "ok.rcl", O_RDONLY, "", ELOOP},
        {root / "E" / "toC" / "Passes" / "a.auto", O_RDONLY, "", ELOOP},
        {checked, O_RDONLY, "", ELOOP},
        {root / "E" / "dangling.rcl", O_WRONLY | O_CREAT, "", ELOOP},
        {root / "E" / "missing.rcl", O_RDONLY, "", ENOENT},
    };
    int failures = 0;
    auto fail = [&failures](const fs::path& path, const std::string& what) {
        ++failures;
        std::fprintf(stderr, "%s: %s\n", path.c_str(), what.c_str());
    };
    for (const Case& c : cases) {
        errno = 0;
        korvane::platform::UniqueFd fd = SuiteRoot::openMapped(c.path, c.flags, 0644);
        const int error = errno;
        if (c.error != 0) {
            if (fd.valid()) fail(c.path, "opened");
            else if (error != c.error) fail(c.path, std::string("failed with ") + std::strerror(error));
            continue;
        }
        if (!fd.valid()) {
            fail(c.path, std::string("did not open: ") + std::strerror(error));
            continue;
        }
        char text[64] = {};
        const ssize_t got = ::read(fd.get(), text, sizeof text);
        if (got < 0 || std::string(text, static_cast<std::size_t>(got)) != c.contents) fail(c.path, "read other bytes");
    }
    if (fs::exists(outside / "made")) fail(outside / "made", "made through the dangling link");
    if (SuiteRoot::openWithin(root / "C", root / "E" / "Files" / "ok.rcl", O_RDONLY).valid())
        fail(root / "E", "opened outside the folder it was to stay in");
    fs::remove_all(stick);
    fs::remove_all(outside);
    return failures;
}

}  // namespace

TEST(SuiteRootTest, OpeningBelowADriveFollowsNoLink) {
    korvane::testkit::ScopedSuite suite;
    EXPECT_EQ(OpenCases(suite.root()), 0);
}

// The same on a kernel that has no openat2: the child is made to answer ENOSYS for it.
TEST(SuiteRootTest, OpeningBelowADriveFollowsNoLinkWithoutTheKernelsLookup) {
    korvane::testkit::ScopedSuite suite;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(100);
        const long fd = ::syscall(SYS_openat2, AT_FDCWD, ".", nullptr, 0);
        if (fd >= 0 || errno != ENOSYS) ::_exit(101);
        ::_exit(std::min(OpenCases(suite.root()), 99));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no filter; 101: openat2 still there; else the failed cases";
}
