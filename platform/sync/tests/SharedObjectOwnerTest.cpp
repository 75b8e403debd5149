// Shared blocks and named events are taken only when the object under their name is ours alone:
// something planted under the name (another account's object, one others may open, a link, a
// pipe) is refused, logged and left as it was, and a private object of ours that a crashed run
// left is made new. Names are computed from the suite root, so a stranger can plant them.

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/SharedMemory.h"
#include "testkit/fixtures/ChildProcess.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/NoFileOverride.h"
#include "testkit/fixtures/ScopedSuite.h"

using korvane::platform::EventLog;
using korvane::platform::NamedEvent;
using korvane::platform::ResetMode;
using korvane::platform::SharedMemory;
using korvane::testkit::ChildProcess;
using korvane::testkit::EventLogCapture;
using korvane::testkit::ScopedSuite;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPlantedSize = 64;
constexpr char kPlantedByte = '\xAB';

// The four ways in, each with the name it is given.
struct Opener {
    const char* what;
    bool event;
    std::function<void(const std::string& name)> call;
};

const Opener kOpeners[] = {
    {"SharedMemory::create", false, [](const std::string& name) { SharedMemory::create(name, kPlantedSize); }},
    {"SharedMemory::open", false, [](const std::string& name) { (void)SharedMemory::open(name, kPlantedSize); }},
    {"NamedEvent::create", true, [](const std::string& name) { NamedEvent::create(name, ResetMode::Manual, true); }},
    {"NamedEvent::open", true, [](const std::string& name) { (void)NamedEvent::open(name); }},
};

// The /dev/shm entry behind a name of this suite: made once through the class, found by its
// ending, and let go again (the last handle takes the name away), so a test can plant something
// else under it.
fs::path shmPathOf(bool event, const std::string& name) {
    std::optional<SharedMemory> block;
    std::optional<NamedEvent> named;
    if (event) named.emplace(NamedEvent::create(name, ResetMode::Manual, false));
    else block.emplace(SharedMemory::create(name, kPlantedSize));
    const std::string ending = std::string(event ? "-e-" : "-m-") + name;
    for (const auto& entry : fs::directory_iterator("/dev/shm")) {
        if (entry.path().filename().string().ends_with(ending)) return entry.path();
    }
    ADD_FAILURE() << "no /dev/shm entry ends with " << ending;
    return {};
}

// A plain object at path, filled with kPlantedByte, with that mode.
void plantObject(const fs::path& path, mode_t mode) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path << ": " << std::strerror(errno);
    const std::string bytes(kPlantedSize, kPlantedByte);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

std::string contentOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(SharedObjectOwnerTest, AnObjectThatIsNotOursAloneIsRefusedLoggedAndLeftAsItWas) {
    ScopedSuite suite;
    const fs::path outside = suite.root() / "outside.bin";
    const struct Case {
        const char* what;
        std::function<void(const fs::path&)> plant;
        const char* reason;
    } cases[] = {
        {"an object every account may open", [](const fs::path& at) { plantObject(at, 0666); }, "mode 0666"},
        {"an object the group may read", [](const fs::path& at) { plantObject(at, 0640); }, "mode 0640"},
        {"a link to a file of ours",
         [&](const fs::path& at) { fs::create_symlink(outside, at); }, "it is a link"},
        {"a named pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "not a plain"},
    };
    const std::string name = "Planted" + std::to_string(::getpid());
    for (const Case& c : cases) {
        for (const Opener& opener : kOpeners) {
            SCOPED_TRACE(std::string(c.what) + " met by " + opener.what);
            plantObject(outside, 0600);
            const fs::path at = shmPathOf(opener.event, name);
            c.plant(at);
            const auto modeBefore = fs::symlink_status(at).permissions();
            EventLogCapture log;
            try {
                opener.call(name);
                ADD_FAILURE() << "the planted object was taken";
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code(), std::errc::permission_denied) << error.what();
            }
            const auto entries = log.entries();
            ASSERT_EQ(entries.size(), 1u);
            EXPECT_EQ(entries[0].type, EventLog::Type::Error);
            EXPECT_NE(entries[0].text.find(at.filename().string()), std::string::npos) << entries[0].text;
            EXPECT_NE(entries[0].text.find(c.reason), std::string::npos) << entries[0].text;
            EXPECT_EQ(fs::symlink_status(at).permissions(), modeBefore) << "left as it was";
            if (fs::is_regular_file(fs::symlink_status(at))) {
                EXPECT_EQ(contentOf(at), std::string(kPlantedSize, kPlantedByte)) << "left as it was";
            }
            EXPECT_EQ(contentOf(outside), std::string(kPlantedSize, kPlantedByte)) << "nothing written through the link";
            fs::remove(at);
            fs::remove(outside);
        }
    }
}

// A private object of ours that no process holds is what a crashed run leaves: create() makes it
// new (zero-filled, with the caller's initial state), open() finds nothing and takes the name away.
TEST(SharedObjectOwnerTest, APrivateObjectOfOursLeftByACrashedRunIsMadeNew) {
    ScopedSuite suite;
    const std::string name = "Stale" + std::to_string(::getpid());
    for (const bool event : {false, true}) {
        SCOPED_TRACE(event ? "event" : "block");
        fs::path at = shmPathOf(event, name);
        plantObject(at, 0600);
        if (event) {
            EXPECT_FALSE(NamedEvent::open(name).has_value());
        } else {
            EXPECT_FALSE(SharedMemory::open(name, kPlantedSize).has_value());
        }
        EXPECT_FALSE(fs::exists(at)) << "open() takes the stale name away";

        plantObject(at, 0600);
        if (event) {
            NamedEvent made = NamedEvent::create(name, ResetMode::Manual, false);
            EXPECT_TRUE(made.createdNew());
            EXPECT_FALSE(made.isSet()) << "0xAB bytes would read as set";
        } else {
            SharedMemory made = SharedMemory::create(name, kPlantedSize);
            EXPECT_TRUE(made.createdNew());
            EXPECT_EQ(std::vector<std::byte>(made.data(), made.data() + kPlantedSize),
                      std::vector<std::byte>(kPlantedSize, std::byte{0}));
        }
    }
}

// Many of our own callers creating one name at once: one makes it, every other meets that block.
TEST(SharedObjectOwnerTest, CallersCreatingOneNameAtOnceMeetOneBlock) {
    ScopedSuite suite;
    constexpr int kCallers = 8;
    for (int round = 0; round < 20; ++round) {
        std::barrier start(kCallers);
        std::atomic<int> made{0};
        std::vector<std::optional<SharedMemory>> held(kCallers);
        std::vector<std::thread> callers;
        for (int i = 0; i < kCallers; ++i) {
            callers.emplace_back([&, i] {
                start.arrive_and_wait();
                held[static_cast<std::size_t>(i)].emplace(SharedMemory::create("Together", 64));
                if (held[static_cast<std::size_t>(i)]->createdNew()) ++made;
                held[static_cast<std::size_t>(i)]->data()[i] = std::byte{1};
            });
        }
        for (std::thread& caller : callers) caller.join();
        EXPECT_EQ(made.load(), 1) << "round " << round;
        for (const auto& block : held) {
            EXPECT_EQ(std::vector<std::byte>(block->data(), block->data() + kCallers),
                      std::vector<std::byte>(kCallers, std::byte{1}))
                << "round " << round << ": every caller wrote into the one block";
        }
    }
}

namespace {

// The account the child becomes, and the one the planted objects belong to: neither is root.
constexpr uid_t kOurAccount = 65533;
constexpr uid_t kOtherAccount = 65534;

// Becomes kOurAccount (with no group of root's) and meets each planted name through each way in:
// exit 0 when every one was refused with permission_denied and logged, 10 + n when way n took
// the object, 20 + n when it was not logged, 30 + n when it failed otherwise, and
// kNoFileOverrideExit when root may not become that account here.
KORVANE_CHILD_ROLE(meetAnotherAccountsObjects) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOurAccount) != 0 || ::setuid(kOurAccount) != 0) {
        std::_Exit(korvane::testkit::kNoFileOverrideExit);
    }
    int outcome = 0;
    {
        EventLogCapture log;
        for (std::size_t n = 0; n < std::size(kOpeners) && outcome == 0; ++n) {
            const std::size_t before = log.entries().size();
            try {
                kOpeners[n].call(args.at(0));
                outcome = 10 + static_cast<int>(n);
            } catch (const std::system_error& error) {
                if (error.code() != std::errc::permission_denied) outcome = 30 + static_cast<int>(n);
            } catch (...) {
                outcome = 30 + static_cast<int>(n);
            }
            if (outcome == 0 && log.entries().size() != before + 1) outcome = 20 + static_cast<int>(n);
        }
    }
    // As another user the sanitizers' exit checks cannot inspect this process.
    std::_Exit(outcome);
}

}  // namespace

// Another account made our block and event first, open to everyone: a program of ours that has
// given up root's rights meets them and uses neither, and they stay as their owner made them.
TEST(SharedObjectOwnerSecondAccountTest, AnotherAccountsObjectsAreNeverUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another account's object needs root";
    ScopedSuite suite;
    std::error_code ec;
    if (fs::canonical(suite.root(), ec) != suite.root()) {
        GTEST_SKIP() << "the suite root is reached through a link, which the other account cannot resolve";
    }
    const std::string name = "Foreign" + std::to_string(::getpid());
    std::vector<fs::path> planted;
    for (const bool event : {false, true}) {
        const fs::path at = shmPathOf(event, name);
        plantObject(at, 0666);
        planted.push_back(at);
        if (::chown(at.c_str(), kOtherAccount, kOtherAccount) != 0) {
            for (const fs::path& made : planted) fs::remove(made);
            GTEST_SKIP() << "root here cannot give an object to another account: " << std::strerror(errno);
        }
        ASSERT_EQ(::chmod(at.c_str(), 0666), 0);
    }
    ChildProcess child("meetAnotherAccountsObjects", {name});
    const std::optional<int> code = child.wait();
    if (code == korvane::testkit::kNoFileOverrideExit) {
        for (const fs::path& made : planted) fs::remove(made);
        GTEST_SKIP() << "this system lets root become no other account";
    }
    EXPECT_EQ(code, 0);
    for (const fs::path& at : planted) {
        struct stat info {};
        ASSERT_EQ(::stat(at.c_str(), &info), 0) << at;
        EXPECT_EQ(info.st_uid, kOtherAccount) << at;
        EXPECT_EQ(info.st_mode & 07777, 0666u) << at;
        EXPECT_EQ(contentOf(at), std::string(kPlantedSize, kPlantedByte)) << at << ": left as its owner made it";
        fs::remove(at);
    }
}
