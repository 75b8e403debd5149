// SuiteUpdater's update run against the update server's double: every outcome of the check and
// the download with its message, the release-notes dialog's texts, a cancel mid-download, and
// the update folder gone after every run.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/process/ProcessTable.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "updater/app/UpdaterResources.h"
#include "updater/app/tests/UpdateRunFixture.h"
#include "updater/check/ReleaseManifest.h"
#include "updater/check/UpdateFolder.h"
#include "updater/check/UpdateResult.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::UpdateRunFixture;

// Adds the shared end-of-run check to the fixture. One fixture may go through many runs in a test,
// so whatever a run changes has to be set again by the test before the next one.
class UpdateCheckTest : public UpdateRunFixture {
protected:
    // Runs one update and checks what every run ends with: one message for the result (none
    // for 0) and no update folder.
    void ExpectRun(const char* name, int expected) {
        // Boxes add up over the fixture's runs, so the new one is found by comparing counts: after
        // four runs with one box each, the fifth must bring the count from 4 to 5.
        const std::size_t before = Boxes().size();
        EXPECT_EQ(Run(), expected) << name;
        const auto boxes = Boxes();
        if (expected != 0) {
            // Guards back() against an empty list. A failed ASSERT leaves only this helper: the
            // folder check below is skipped, but the caller's loop goes on to its next row.
            ASSERT_EQ(boxes.size(), before + 1) << name;
            EXPECT_EQ(boxes.back().text, MessageOf(expected).text) << name;
            EXPECT_EQ(boxes.back().icon, MessageOf(expected).icon) << name;
        }
        EXPECT_FALSE(fs::exists(UpdateFolder::Path())) << name << ": the update folder is removed";
    }
};

// Result 1 means the server was not reached, 3 that something it sent was missing or did not hold,
// 6 that no newer release was found, 7 that the operator said no, 8 that a text was too long. The
// row with 3.5.9 also pins down how releases compare: against the running 3.5.51 it is older by
// number (9 < 51), although a comparison as text would call it newer.
TEST_F(UpdateCheckTest, EachFaultOfTheCheckHasItsResult) {
    const std::string v = Digest(CSuiteUpdaterDlg::kVersionFile);
    const struct {
        const char* name;
        std::function<void(UpdateRunFixture&)> arrange;
        int expected;
    } cases[] = {
        {"no update server set", [](UpdateRunFixture& f) { f.SetBaseAddress(""); }, 1},
        {"a server that cannot be reached", [](UpdateRunFixture& f) { f.SetBaseAddress("http://127.0.0.1:1"); }, 1},
        {"no digest file", [](UpdateRunFixture& f) { fs::remove(f.ServerFile(CSuiteUpdaterDlg::kVersionMd5File)); }, 3},
        {"no version text file", [](UpdateRunFixture& f) { fs::remove(f.ServerFile(CSuiteUpdaterDlg::kVersionFile)); }, 3},
        {"upper-case digits for the version text",
         [](UpdateRunFixture& f) {
             // The digest has the same value and differs only in letter case, so result 3 shows
             // that the comparison is exact.
             std::string upper = f.Digest(CSuiteUpdaterDlg::kVersionFile);
             for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
             f.WriteDigestFile("Ver: " + upper + "\r\nEXE: " + f.Digest(kInstaller));
         },
         3},
        {"a version text changed after its digest",
         [](UpdateRunFixture& f) { std::ofstream(f.ServerFile(CSuiteUpdaterDlg::kVersionFile)) << "3.6.53\r\n"; }, 3},
        {"the running release", [](UpdateRunFixture& f) { f.Publish("3.5.51"); }, 6},
        {"an older release", [](UpdateRunFixture& f) { f.Publish("3.5.9"); }, 6},
        {"a release followed by a space", [](UpdateRunFixture& f) { f.Publish("3.6.52 "); }, 6},
        {"a release with letters", [](UpdateRunFixture& f) { f.Publish("3.6.beta"); }, 6},
        {"a release with a part too long", [](UpdateRunFixture& f) { f.Publish("3.6.99999999999"); }, 6},
        {"notes that do not begin with the name", [](UpdateRunFixture& f) { f.Publish("3.6.52", "Release notes\n"); }, 3},
        {"no notes", [](UpdateRunFixture& f) { fs::remove(f.ServerFile(CSuiteUpdaterDlg::kNotesFile)); }, 3},
        {"No to the release notes", [](UpdateRunFixture& f) { f.m_bAcceptNotes = false; }, 7},
        {"a version text past its limit, digest and all",
         [](UpdateRunFixture& f) {
             // Appending as many characters as the limit allows puts the file over it by the
             // length of its original text. The digest is then written anew for the longer file,
             // so that the length decides (8) and not a digest mismatch (3).
             std::ofstream(f.ServerFile(CSuiteUpdaterDlg::kVersionFile), std::ios::app)
                 << std::string(CSuiteUpdaterDlg::kVersionFileLimit, '#');
             f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile) + "\nEXE: " + f.Digest(kInstaller));
         },
         8},
    };
    for (const auto& c : cases) {
        // Rows remove files, clear the address or refuse the notes. All three are put back before
        // arrange, so that each row starts from a good release and differs in its own fault only.
        Publish();
        m_bAcceptNotes = true;
        SetBaseAddress(m_Server.address());
        c.arrange(*this);
        ExpectRun(c.name, c.expected);
    }
}

// Both causes give result 1 and therefore the same message box; only the log tells an unset
// address from a server that does not answer.
TEST_F(UpdateCheckTest, AFailedCheckIsLoggedAndNoServerSetIsNamedAsTheCause) {
    testkit::EventLogCapture log;
    SetBaseAddress("");
    ExpectRun("no update server set", 1);
    SetBaseAddress("http://127.0.0.1:1");
    ExpectRun("a server that cannot be reached", 1);
    const auto entries = log.entries();
    // Must stop the test here, because both entries are read by index below, in the order of the
    // two runs.
    ASSERT_EQ(entries.size(), 2u);
    // A reverse search that starts at position 0 can match only there, so this tests for a prefix.
    for (const auto& entry : entries)
        EXPECT_EQ(entry.text.rfind("Internet Connection Failure! Note: Internet Connection is required", 0), 0u) << entry.text;
    EXPECT_NE(entries[0].text.find("no update server is set"), std::string::npos) << entries[0].text;
    EXPECT_NE(entries[0].text.find("UpdateBaseAddress"), std::string::npos) << entries[0].text;
    EXPECT_EQ(entries[1].text.find("no update server is set"), std::string::npos) << "a server is set there";
}

// A missing installer gives 2; one that arrives but fails its digest, length or signature check
// gives 4. The version text, manifest and notes stay good in these rows, so the run gets as far as
// the download.
TEST_F(UpdateCheckTest, EachFaultOfTheInstallerHasItsResultAndNothingRuns) {
    const struct {
        const char* name;
        std::function<void(UpdateRunFixture&)> arrange;
        int expected;
    } cases[] = {
        {"no installer on the server", [](UpdateRunFixture& f) { fs::remove(f.ServerFile(kInstaller)); }, 2},
        {"an installer whose digest differs by one digit",
         [](UpdateRunFixture& f) {
             std::string digest = f.Digest(kInstaller);
             // Index 31 is the 32nd digit, the last of an MD5 written in hex. A '0' becomes '1'
             // and any other digit becomes '0', so the digest always changes, and a comparison
             // that stopped early would miss it.
             digest[31] = digest[31] == '0' ? '1' : '0';
             f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile) + "\nEXE: " + digest);
         },
         4},
        {"an installer digest in upper case",
         [](UpdateRunFixture& f) {
             // The counterpart of the upper-case version digest in the check's table; here the
             // result is 4, because the installer is looked at only after the check has passed.
             std::string digest = f.Digest(kInstaller);
             for (char& ch : digest) ch = static_cast<char>(std::toupper(ch));
             f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile) + "\nEXE: " + digest);
         },
         4},
        {"no installer digest",
         [](UpdateRunFixture& f) { f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile)); }, 4},
        {"an installer cut short", [](UpdateRunFixture& f) { f.m_Server.cutShortAfter(kInstaller, 1000); }, 4},
        {"no signature beside the installer", [](UpdateRunFixture& f) { fs::remove(f.ServerFile(std::string(kInstaller) + ".sig")); }, 4},
        {"a signature by another key",
         [](UpdateRunFixture& f) {
             // The installer and its digest stay as published, so the signer is the only thing
             // wrong.
             const testkit::SigningKey stranger;
             stranger.signFile(f.ServerFile(kInstaller));
         },
         4},
        {"an installer the digest file matches but the publisher never signed",
         [](UpdateRunFixture& f) {
             // The digest is taken after the change, so the digest file agrees with the altered
             // installer. The signature beside it still belongs to the old bytes, and the refusal
             // has to come from what the publisher signed.
             std::ofstream(f.ServerFile(kInstaller), std::ios::app) << "tampered";
             f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile) + "\nEXE: " + f.Digest(kInstaller));
         },
         4},
    };
    for (const auto& c : cases) {
        Publish();
        SetPublisherKey(m_Publisher.publicKeyPem());
        c.arrange(*this);
        // Says yes to installing, so that an installer wrongly let through would run and leave its
        // calls file for the check after the loop.
        m_bInstallNow = true;
        ExpectRun(c.name, c.expected);
        // Takes back faults such as the shortened transfer, which would otherwise carry over into
        // the next row.
        m_Server.clearFaults();
    }
    EXPECT_FALSE(fs::exists(m_Suite.root() / "log" / "stub-installer.calls")) << "no unverified installer ran";
}

// Only the release the publisher signed is believed: the version text, the digest file and the
// installer's own signature all come from the server, so a server that offers an older signed
// installer as a newer release, or a release the publisher never signed, offers no update.
TEST_F(UpdateCheckTest, OnlyTheReleaseThePublisherSignedIsOfferedAndInstalled) {
    const std::string manifest = testkit::UpdateServer::kManifestName;
    const struct {
        const char* name;
        std::function<void(UpdateRunFixture&)> arrange;
        int expected;
        // True only where the manifest holds and the fault lies in the installer, which is fetched
        // after the operator has seen the notes.
        bool notesShown;
    } cases[] = {
        {"no publisher key set", [](UpdateRunFixture& f) { f.SetPublisherKey(""); }, 3, false},
        {"no manifest", [&](UpdateRunFixture& f) { fs::remove(f.ServerFile(manifest)); }, 3, false},
        {"no signature beside the manifest", [&](UpdateRunFixture& f) { fs::remove(f.ServerFile(manifest + ".sig")); }, 3,
         false},
        {"a manifest signed by another key",
         [&](UpdateRunFixture& f) {
             const testkit::SigningKey stranger;
             stranger.signFile(f.ServerFile(manifest));
         },
         3, false},
        {"a signed manifest changed afterwards",
         [&](UpdateRunFixture& f) { std::ofstream(f.ServerFile(manifest), std::ios::app) << "\n"; }, 3, false},
        {"a version text newer than the signed release",
         [&](UpdateRunFixture& f) { f.m_Server.publishManifest("3.5.9", kInstaller, f.m_Publisher); }, 3, false},
        {"a signed release naming another installer",
         [&](UpdateRunFixture& f) { f.m_Server.publishManifest("3.6.52", "KorvaneV3.5B9.exe", f.m_Publisher); }, 3,
         false},
        {"an older installer the publisher signed, offered as the new one",
         [&](UpdateRunFixture& f) {
             // The digest file and the installer's own signature are both correct for the older
             // build. Only the signed manifest, left as published for the new one, can give it
             // away.
             std::ofstream(f.ServerFile(kInstaller), std::ios::app) << "an older build";
             f.m_Publisher.signFile(f.ServerFile(kInstaller));
             f.WriteDigestFile("Ver: " + f.Digest(CSuiteUpdaterDlg::kVersionFile) + "\nEXE: " + f.Digest(kInstaller));
         },
         4, true},
        {"an old signed release replayed whole", [&](UpdateRunFixture& f) { f.Publish("3.5.9"); }, 6, false},
        {"release notes changed after the publisher signed them",
         [&](UpdateRunFixture& f) {
             std::ofstream(f.ServerFile(CSuiteUpdaterDlg::kNotesFile), std::ios::app) << "Call 555-0100 for a licence.\n";
         },
         3, false},
        {"release notes redirected to a text the publisher never signed",
         [&](UpdateRunFixture& f) {
             // The text begins with the product name, so the check on the first words lets it pass
             // and the refusal must rest on the signed manifest.
             std::ofstream(f.ServerFile("Other Notes.TXT"), std::ios::binary) << "Korvane 3.6 build 52\nSomeone else's.\n";
             f.m_Server.redirect(CSuiteUpdaterDlg::kNotesFile, "Other Notes.TXT");
         },
         3, false},
        {"signed release notes past the read limit",
         [&](UpdateRunFixture& f) {
             // "Korvane " is 8 characters long, so the notes exceed the limit by 8. They begin
             // with the right name and the manifest is signed again for them, which leaves the
             // length as the only ground for refusal.
             std::ofstream(f.ServerFile(CSuiteUpdaterDlg::kNotesFile), std::ios::binary)
                 << "Korvane " << std::string(ReleaseManifest::kNotesReadLimit, 'n');
             f.m_Server.publishManifest("3.6.52", kInstaller, f.m_Publisher);
         },
         3, false},
    };
    for (const auto& c : cases) {
        Publish();
        SetPublisherKey(m_Publisher.publicKeyPem());
        // A new capture for each row, so that an entry logged by an earlier row cannot satisfy the
        // check below.
        testkit::EventLogCapture log;
        c.arrange(*this);
        m_bInstallNow = true;
        ExpectRun(c.name, c.expected);
        EXPECT_EQ(NotesShown().has_value(), c.notesShown) << c.name << ": only a signed release reaches the operator";
        // Result 6 only says that there is nothing newer, which is no fault, so no log entry is
        // asked for.
        if (c.expected != 6) {
            EXPECT_FALSE(log.entries().empty()) << c.name << ": the reason is logged";
        }
        m_Server.clearFaults();
    }
    EXPECT_FALSE(fs::exists(m_Suite.root() / "log" / "stub-installer.calls")) << "no installer ran";
}

// Every release the publisher ever signed verifies, so a server could hold back the latest behind
// an older signed one that is still newer than the installed release: once a newer signed release
// has been seen, an older one is not offered. Only a manifest that verified counts as seen.
TEST_F(UpdateCheckTest, AnOlderSignedReleaseIsNotOfferedOnceANewerOneWasSeen) {
    const auto publishLatest = [this] { Publish("3.6.60", "Korvane 3.6 build 60\n", "KorvaneV3.6B60.exe"); };
    // Declining the notes ends each accepted offer with 7, so nothing is installed, and what the
    // updater remembers must come from having seen the release.
    m_bAcceptNotes = false;
    publishLatest();
    ExpectRun("the latest release", 7);
    EXPECT_EQ(NotesShown().value_or(""), "Korvane 3.6 build 60\r\n");

    // 3.6.52 is newer than the running 3.5.51 and would normally be offered. It is refused with 3
    // only because 3.6.60 was seen before, unlike a release older than the running one, which
    // gives 6.
    Publish("3.6.52");
    {
        testkit::EventLogCapture log;
        ExpectRun("an older signed release newer than the installed one", 3);
        EXPECT_FALSE(NotesShown().has_value()) << "the operator is not offered it";
        const auto entries = log.entries();
        const bool named = std::any_of(entries.begin(), entries.end(), [](const testkit::LoggedEntry& entry) {
            // Both numbers must stand in the same entry; other entries may be logged beside it.
            return entry.text.find("3.6.52") != std::string::npos && entry.text.find("3.6.60") != std::string::npos;
        });
        EXPECT_TRUE(named) << "the log names both releases";
    }

    // A newer manifest that does not verify is not taken as seen: the latest stays on offer.
    Publish("3.6.70", "Korvane 3.6 build 70\n", "KorvaneV3.6B70.exe");
    const testkit::SigningKey stranger;
    // Replaces just the manifest's signature, so the 3.6.70 release is complete and consistent
    // apart from its signer.
    stranger.signFile(ServerFile(testkit::UpdateServer::kManifestName));
    ExpectRun("a newer release signed by a stranger", 3);
    publishLatest();
    // Had 3.6.70 been remembered, 3.6.60 would now be the older one and give 3. Result 7 also
    // shows that a release equal to the newest one seen is still offered.
    ExpectRun("the latest release again", 7);
    EXPECT_EQ(NotesShown().value_or(""), "Korvane 3.6 build 60\r\n");
    EXPECT_FALSE(fs::exists(m_Suite.root() / "log" / "stub-installer.calls")) << "no installer ran";
}

// Declining after the download is a normal end with result 0, whereas declining the notes gives 7.
// The release 3.6.52 is shown as "V3.6, Build 52", and the single line feeds of the served notes
// reach the dialog as CR LF.
TEST_F(UpdateCheckTest, ANewerReleaseIsOfferedWithItsNotesAndADeclinedInstallTouchesNothing) {
    Publish("3.6.52", "Korvane 3.6 build 52\nFaster filing.\n");
    m_bInstallNow = false;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(NotesShown().value_or(""), "Korvane 3.6 build 52\r\nFaster filing.\r\n");
    EXPECT_EQ(NotesMessage().value_or(""),
              "An update for the Korvane is available to download.\r\n\r\nYour Version is:    V3.5, Build 51\r\n"
              "Latest Version is:  V3.6, Build 52");
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].icon, updater_res::kQuestionIcon);
    // The low four bits of a message box style hold the choice of buttons; the mask drops icon and
    // topmost flags before the comparison.
    EXPECT_EQ(boxes[0].style & 0xF, MB_YESNO);
    EXPECT_NE(boxes[0].style & MB_TOPMOST, 0u);
    EXPECT_EQ(boxes[1].text, "Install Cancelled.\r\nKorvane Software has not been updated. Please check for updates "
                             "again later.");
    EXPECT_FALSE(fs::exists(UpdateFolder::Path()));
    EXPECT_FALSE(fs::exists(m_Suite.root() / "log" / "stub-installer.calls"));
    const auto asked = m_Server.requests();
    // The last request is for the installer's signature, so everything was fetched before the
    // operator was asked to install.
    EXPECT_EQ(asked.back(), "/ftp/Korvane/KorvaneV3.6B52.exe.sig");
}

TEST_F(UpdateCheckTest, CancelMidDownloadEndsTheRunWithResult7) {
    Publish();
    // A large installer whose body the server holds after its first blocks.
    std::ofstream(ServerFile(kInstaller), std::ios::app) << std::string(300000, '#');
    // The body is more than 300000 bytes long and stops after about 50000, so the download cannot
    // finish before the click.
    m_Server.holdAfter(kInstaller, 50000);
    bool clicked = false;
    const int result = Run([&](CSuiteUpdaterDlg& dialog) {
        std::string amount;
        dialog.GetDlgItem(updater_res::kAmountLabel)->GetWindowText(amount);
        CWnd* cancel = dialog.GetDlgItem(updater_res::kCancelButton);
        // A wait of zero only asks whether the server is holding; a longer one would block the
        // dialog that this callback works on. Returning false leaves the click for a later call,
        // once some data has been counted and the button can be seen.
        if (!m_Server.waitUntilHolding(std::chrono::milliseconds(0)) || amount == "0.0 MB" || !cancel->IsWindowVisible())
            return false;
        EXPECT_TRUE(amount.ends_with(" MB")) << amount;
        std::string caption;
        dialog.GetWindowText(caption);
        EXPECT_EQ(caption, "Downloading Korvane Software Version: V3.6, Build 52. Please Wait...");
        QTest::mouseClick(test::WidgetOf(*cancel), Qt::LeftButton);
        clicked = true;
        return true;
    });
    // Without this, a run that ended with 7 for some other reason would pass unnoticed.
    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(Boxes().back().text, MessageOf(7).text);
    EXPECT_FALSE(fs::exists(UpdateFolder::Path())) << "the partial installer went with the folder";
    // Released only after the run has returned, which shows that the cancel did not wait for the
    // rest of the body.
    m_Server.release();
}

TEST_F(UpdateCheckTest, CancelWhileTheVersionTextComesEndsTheRunWithResult7) {
    Publish();
    // A version text that stops coming, as a server that never ends its body does.
    std::ofstream(ServerFile(CSuiteUpdaterDlg::kVersionFile), std::ios::app) << std::string(300000, '#');
    // The digest file is not written anew for the longer text. That does not matter, as the cancel
    // ends the run before the text is complete.
    m_Server.holdAfter(CSuiteUpdaterDlg::kVersionFile, 50000);
    bool clicked = false;
    const int result = Run([&](CSuiteUpdaterDlg& dialog) {
        CWnd* cancel = dialog.GetDlgItem(updater_res::kCancelButton);
        // No amount is looked at here, since the installer's download has not begun.
        if (!m_Server.waitUntilHolding(std::chrono::milliseconds(0)) || !cancel->IsWindowVisible()) return false;
        QTest::mouseClick(test::WidgetOf(*cancel), Qt::LeftButton);
        clicked = true;
        return true;
    });
    m_Server.release();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(Boxes().back().text, MessageOf(7).text);
}

// A megabyte is 1000000 bytes here: 260000 gives 0.26, shown as 0.3, and 12345678 gives 12.3.
// Dividing by 1048576 would give 0.2 and 11.8, so both values would catch a change of unit.
TEST(UpdaterAmountTest, ShowsMegabytesWithOneDecimal) {
    EXPECT_EQ(CSuiteUpdaterDlg::AmountText(0), "0.0 MB");
    EXPECT_EQ(CSuiteUpdaterDlg::AmountText(260000), "0.3 MB");
    EXPECT_EQ(CSuiteUpdaterDlg::AmountText(12345678), "12.3 MB");
    // Joined with a dot, the two texts give the running release that the tables above rely on, as
    // with 3.5.51 and 3.5.9. When this number changes, those rows have to change with it.
    EXPECT_EQ(CSuiteUpdaterDlg::GetCurrentVersionText() + "." + CSuiteUpdaterDlg::GetCurrentBuildText(), "3.5.51");
}

}  // namespace
}  // namespace korvane
