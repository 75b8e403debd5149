#pragma once
// One update run of SuiteUpdater's dialog in a suite of its own, against the update server's
// double: the server's files published the publisher's way (digests, notes, a signed copy of
// the stub installer), DeskScreen's stand-in running, and every message box and the
// release-notes dialog answered and kept.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs/MessageBox.h"
#include "testkit/fixtures/ScopedSuite.h"
#include "testkit/update/SigningKey.h"
#include "testkit/update/UpdateServer.h"
#include "updater/app/SuiteUpdaterDlg.h"

namespace korvane::test {

struct ShownBox {
    std::string text;
    UINT icon = 0;
    UINT style = 0;
};

class UpdateRunFixture : public ::testing::Test {
public:
    static constexpr const char* kInstaller = "KorvaneV3.6B52.exe";

    UpdateRunFixture();
    ~UpdateRunFixture() override;
    UpdateRunFixture(const UpdateRunFixture&) = delete;
    UpdateRunFixture& operator=(const UpdateRunFixture&) = delete;

    // Publishes a release on the server: the version text file with `release` as its first
    // line, the notes, the installer (a copy of the stub installer) with its signature, the
    // publisher's signed manifest of `release`, the installer and the notes, and the digest file
    // naming both digests.
    void Publish(const std::string& release = "3.6.52", const std::string& notes = "Korvane 3.6 build 52\nFixes.\n",
                 const std::string& installer = kInstaller);
    // Rewrites the digest file with these lines.
    void WriteDigestFile(const std::string& text);
    std::string Digest(const std::string& name) const;
    std::filesystem::path ServerFile(const std::string& name) const { return m_Server.folder() / name; }
    void SetBaseAddress(const std::string& address);
    void SetPublisherKey(const std::string& pem);

    // Runs the dialog until it closes; the run's UpdateResult (the notes and message shown are
    // this run's). onRunning runs on the test's
    // thread while events are pumped, until it answers true (or the run ends).
    int Run(const std::function<bool(CSuiteUpdaterDlg&)>& onRunning = {}, int deadlineMs = 60000);

    std::vector<ShownBox> Boxes() const;
    std::optional<std::string> NotesShown() const;
    std::optional<std::string> NotesMessage() const;

    testkit::ScopedSuite m_Suite{testkit::ScopedSuite::Ports::Leased};
    testkit::UpdateServer m_Server;
    testkit::SigningKey m_Publisher;
    // The answers: the release-notes dialog's, and the install question's.
    bool m_bAcceptNotes = true;
    bool m_bInstallNow = false;

private:
    mutable std::mutex m_Mutex;
    std::vector<ShownBox> m_Boxes;
    std::optional<std::string> m_Notes;
    std::optional<std::string> m_Message;
    pid_t m_DeskScreen = 0;
};

}  // namespace korvane::test
