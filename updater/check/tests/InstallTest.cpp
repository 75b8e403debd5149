// What stands between a download and its run: the publisher's signature, the private update
// folder, and the installer's run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/LinuxSettings.h"
#include "platform/system/SuiteRoot.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "testkit/fixtures/Files.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/update/SigningKey.h"
#include "updater/check/InstallerRun.h"
#include "updater/check/InstallerSignature.h"
#include "updater/check/UpdateFolder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using Verdict = InstallerSignature::Verdict;

// Runs one installer file through a table of signatures and keys, then changes the file and
// finally names one that does not exist, so each kind of verdict is reached by altering one thing
// at a time.
TEST(InstallerSignatureTest, OnlyThePublishersSignatureOfTheseBytesVerifies) {
    testkit::ScopedSuite suite;
    const fs::path installer = suite.root() / "KorvaneV3.6B52.exe";
    {
        // The temporary stream closes at the end of the statement, so the bytes are on disk before
        // they are read back for signing.
        std::ofstream(installer, std::ios::binary) << "#!/bin/sh\nexit 0\n";
    }
    const testkit::SigningKey publisher;
    const testkit::SigningKey stranger;
    const std::string good = publisher.sign(testkit::fileText(installer));
    std::string flipped = good;
    // Flipping a bit keeps the length at 64, so the refusal must come from the signature check
    // itself and not from a length test.
    flipped[10] ^= 1;
    const std::string bystranger = stranger.sign(testkit::fileText(installer));
    const std::string key = publisher.publicKeyPem();
    const struct {
        const char* name;
        std::string signature;
        std::optional<std::string> key;
        Verdict expected;
    } cases[] = {
        {"the publisher's", good, key, Verdict::Verified},
        {"no key set", good, std::nullopt, Verdict::NoKey},
        {"an empty key", good, std::string(), Verdict::NoKey},
        {"a key that is no key", good, std::string("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"), Verdict::BadKey},
        {"one bit changed", flipped, key, Verdict::BadSignature},
        {"another key's", bystranger, key, Verdict::BadSignature},
        {"too short", good.substr(0, 63), key, Verdict::BadSignature},
        {"too long", good + "x", key, Verdict::BadSignature},
        {"empty", std::string(), key, Verdict::BadSignature},
    };
    // The signatures of 63, 65 and 0 bytes expect the same verdict as a wrong one of the right
    // length: a bad length has no verdict of its own.
    for (const auto& c : cases)
        EXPECT_EQ(InstallerSignature::Verify(installer, {c.signature.data(), c.signature.size()}, c.key), c.expected)
            << c.name;
    {
        // Appending leaves the signed bytes intact at the front, which shows that the whole file
        // is covered and not just a prefix.
        std::ofstream(installer, std::ios::app) << "# changed\n";
    }
    EXPECT_EQ(InstallerSignature::Verify(installer, {good.data(), good.size()}, key), Verdict::BadSignature)
        << "an installer changed after signing";
    // Key and signature are both good here, so only the missing file can decide the verdict.
    EXPECT_EQ(InstallerSignature::Verify(suite.root() / "missing", {good.data(), good.size()}, key), Verdict::CannotRead);
}

TEST(InstallerSignatureTest, TheKeyComesFromTheMachinesLinuxSettings) {
    testkit::ScopedSuite suite;
    // Must come before the write below: it shows that a new suite has no key, so the one read
    // later is the one written here.
    EXPECT_FALSE(InstallerSignature::PublisherKey());
    const testkit::SigningKey publisher;
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey, InstallerSignature::kKeyValueName,
                                              publisher.publicKeyPem());
    // The PEM text spans several lines and must come back unchanged. value_or turns a missing key
    // into a failed comparison instead of reading an empty optional.
    EXPECT_EQ(InstallerSignature::PublisherKey().value_or(""), publisher.publicKeyPem());
}

// Follows the folder through its life: a planted link is replaced by a real directory, which is
// then filled and removed, and a second removal finds nothing.
TEST(UpdateFolderTest, IsMadePrivateAndFreshAndRemovedWhole) {
    testkit::ScopedSuite suite;
    const fs::path folder = UpdateFolder::Path();
    EXPECT_EQ(folder, platform::SuiteRoot::mapPath("C:\\SuiteUpdatersFolder"));
    // What an earlier run left, and a link planted in its place pointing elsewhere.
    const fs::path elsewhere = suite.root() / "elsewhere";
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "keep.txt") << "keep";
    // Only the parent is made, since the link itself has to take the folder's own name.
    fs::create_directories(folder.parent_path());
    fs::create_directory_symlink(elsewhere, folder);
    // An assertion, because the steps below write into the folder and would otherwise go through
    // the link.
    ASSERT_TRUE(UpdateFolder::Create());
    EXPECT_FALSE(fs::is_symlink(folder));
    // A removal that followed the link would have deleted this file.
    EXPECT_TRUE(fs::exists(elsewhere / "keep.txt")) << "the link was removed, not followed";
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nested directories with a file at the bottom make a plain rmdir fail, so Remove has to work
    // through the tree.
    fs::create_directories(folder / "deep" / "er");
    std::ofstream(folder / "deep" / "er" / "partial.exe") << "partial";
    EXPECT_TRUE(UpdateFolder::Remove());
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(UpdateFolder::Remove()) << "nothing to remove";
}

// Runs a stub installer twice under different plans, checks the log it leaves, then tries a file
// that cannot be executed.
TEST(InstallerRunTest, RunsTheFileDirectlyWithNoArgumentsAndReportsItsStatus) {
    testkit::ScopedSuite suite;
    ASSERT_TRUE(UpdateFolder::Create());
    const fs::path installer = UpdateFolder::Path() / "KorvaneV3.6B52.exe";
    fs::copy_file(testkit::InstalledPrograms::BuildFolder() / "korvane-stub-installer", installer);
    ::chmod(installer.c_str(), 0644);
    // An installer that ran but ended with 3 counts as started and not as installed, so callers
    // must look at both.
    const struct {
        const char* plan;
        std::optional<int> status;
        bool installed;
    } cases[] = {{"", 0, true}, {"exit 3", 3, false}};
    for (const auto& c : cases) {
        // Opening the stream truncates the file, so each plan replaces the one before.
        std::ofstream(suite.root() / "stub-installer.plan") << c.plan;
        const InstallerRun::Outcome outcome = InstallerRun::Run(installer);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(outcome.exitStatus, c.status) << c.plan;
        EXPECT_EQ(outcome.installed(), c.installed);
    }
    // The file was set to 0644 above, without execute permission, so Run itself must have made it
    // 0700.
    EXPECT_EQ(fs::status(installer).permissions() & fs::perms::all, fs::perms::owner_all) << "its owner's only";
    // Read before the next run, so it holds one line for each of the two cases, both naming the
    // update folder.
    const std::string calls = testkit::fileText(suite.root() / "log" / "stub-installer.calls");
    EXPECT_EQ(calls, "started 0 " + UpdateFolder::Path().string() + "\nstarted 0 " + UpdateFolder::Path().string() + "\n");

    // A file that is no program cannot start.
    const fs::path text = UpdateFolder::Path() / "KorvaneV3.6B53.exe";
    // A shell might take such a text for a script, but executing it directly fails because it has
    // no "#!" line or program header.
    std::ofstream(text) << "no program";
    const InstallerRun::Outcome notStarted = InstallerRun::Run(text);
    EXPECT_FALSE(notStarted.started);
    EXPECT_FALSE(notStarted.installed());
}

}  // namespace
}  // namespace korvane
