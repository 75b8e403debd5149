#include "updater/app/tests/UpdateRunFixture.h"

#include <fstream>
#include <iterator>

#include "common/names/RegistryNames.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/tests/FrameworkTestSupport.h"
#include "platform/process/ProcessTable.h"
#include "platform/system/LinuxSettings.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/InstalledPrograms.h"
#include "updater/app/UpdateList.h"
#include "updater/app/UpdaterResources.h"
#include "updater/check/ComputeFileMd5.h"
#include "updater/check/InstallerSignature.h"
#include "updater/check/UpdateTransfer.h"

namespace korvane::test {

namespace fs = std::filesystem;

namespace {
// Returns the folder it made so that it can be called in the constructor's initializer list, where
// m_Server is given its folder.
fs::path MadeFolder(const fs::path& folder) {
    fs::create_directories(folder);
    return folder;
}
}  // namespace

// m_Suite is declared before m_Server, so the suite's root is there when the server's folder is
// made inside it.
UpdateRunFixture::UpdateRunFixture() : m_Server(MadeFolder(m_Suite.root() / "server")) {
    updater_res::RegisterUpdaterResources();
    SetBaseAddress(m_Server.address());
    SetPublisherKey(m_Publisher.publicKeyPem());
    testkit::Install("DeskScreen");
    m_DeskScreen = testkit::StartOldCopy("DeskScreen");
    CMessageBox::SetAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
        std::lock_guard lock(m_Mutex);
        m_Boxes.push_back({request.text, request.iconId, request.style});
        // The low four bits of the style are the button set: 0x24 (yes/no with the question icon)
        // masks to 4, MB_YESNO, and is answered from m_bInstallNow. Other button sets get OK.
        if ((request.style & 0xF) == MB_YESNO) return m_bInstallNow ? IDYES : IDNO;
        return IDOK;
    });
    CUpdateList::SetAnswerer([this](const std::string& notes, const std::string& message) -> std::optional<bool> {
        std::lock_guard lock(m_Mutex);
        m_Notes = notes;
        m_Message = message;
        return m_bAcceptNotes;
    });
}

UpdateRunFixture::~UpdateRunFixture() {
    // Both answerers hold this, so they are taken out before the members they write to are
    // destroyed.
    CMessageBox::SetAnswerer({});
    CUpdateList::SetAnswerer({});
    platform::ProcessTable::killByName("DeskScreen");
    platform::ProcessTable::waitForExit(m_DeskScreen, std::chrono::seconds(5));
}

std::string UpdateRunFixture::Digest(const std::string& name) const {
    // Stays empty when the file cannot be read, because ComputeFileMd5 then leaves its output
    // alone.
    std::string digest;
    ComputeFileMd5(ServerFile(name), digest);
    return digest;
}

void UpdateRunFixture::WriteDigestFile(const std::string& text) {
    std::ofstream(ServerFile(CSuiteUpdaterDlg::kVersionMd5File), std::ios::binary) << text;
}

void UpdateRunFixture::Publish(const std::string& release, const std::string& notes, const std::string& installer) {
    std::ofstream(ServerFile(CSuiteUpdaterDlg::kVersionFile), std::ios::binary) << release << "\r\n";
    std::ofstream(ServerFile(CSuiteUpdaterDlg::kNotesFile), std::ios::binary) << notes;
    fs::copy_file(testkit::InstalledPrograms::BuildFolder() / "korvane-stub-installer", ServerFile(installer),
                  fs::copy_options::overwrite_existing);
    m_Publisher.signFile(ServerFile(installer));
    m_Server.publishManifest(release, installer, m_Publisher);
    // Written last, since Digest reads the version file and the installer back from the server's
    // folder; taken earlier, the digests would be empty or those of a previous release. The
    // version file's digest covers its CR LF as well.
    WriteDigestFile("Korvane release digests\r\nVer: " + Digest(CSuiteUpdaterDlg::kVersionFile) +
                    "\r\nEXE: " + Digest(installer) + "\r\n");
}

void UpdateRunFixture::SetBaseAddress(const std::string& address) {
    CLocalMachineRegistryObject().WriteString(SuiteRegistryKey, UpdateTransfer::kBaseAddressValueName, address);
}

void UpdateRunFixture::SetPublisherKey(const std::string& pem) {
    CLocalMachineRegistryObject().WriteString(platform::LinuxSettings::kKey, InstallerSignature::kKeyValueName, pem);
}

int UpdateRunFixture::Run(const std::function<bool(CSuiteUpdaterDlg&)>& onRunning, int deadlineMs) {
    {
        std::lock_guard lock(m_Mutex);
        // Only the notes and the message start afresh; m_Boxes keeps growing over several runs in
        // one test.
        m_Notes.reset();
        m_Message.reset();
    }
    CSuiteUpdaterDlg dialog;
    EXPECT_TRUE(dialog.Create(CSuiteUpdaterDlg::IDD));
    // Without a callback this starts as true, so the empty function is never called.
    bool handled = !onRunning;
    EXPECT_TRUE(PumpUntil(
        [&] {
            if (!handled) handled = onRunning(dialog);
            // Both are needed: the result is read once the worker has finished and the window is
            // gone too.
            return dialog.WorkerDone() && !dialog.IsWindowVisible();
        },
        deadlineMs))
        << "the run ends and the dialog closes";
    // A missed deadline fails the test but does not leave the function, so a result is returned
    // even then.
    return dialog.Result();
}

std::vector<ShownBox> UpdateRunFixture::Boxes() const {
    // The list is copied under the lock, so the caller's copy is unaffected by boxes recorded
    // later.
    std::lock_guard lock(m_Mutex);
    return m_Boxes;
}

std::optional<std::string> UpdateRunFixture::NotesShown() const {
    std::lock_guard lock(m_Mutex);
    return m_Notes;
}

std::optional<std::string> UpdateRunFixture::NotesMessage() const {
    std::lock_guard lock(m_Mutex);
    return m_Message;
}

}  // namespace korvane::test
