/*
 * Drives the diagnostics dialog through its real message handlers against an in-memory engine and
 * pictures it once collapsed and once expanded. Button commands are sent as window messages; the
 * snapshot button asks for a file, the installed answerer supplies a fixed path, and the engine's
 * load then fills its record with a pattern instead of reading that path. The message and file
 * answerers are process-wide, so they are installed before the first dialog and cleared after the
 * last.
 */
#include "deskengine/dialogs/gallery/DiagnosticsGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <memory>

#include "deskengine/dialogs/Diagnostics.h"
#include "deskengine/base/MixSetupRecord.h"
#include "framework/dialogs/FileDialog.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WindowRegistry.h"

namespace korvane {

namespace {

// An engine that holds one made-up snapshot and sends nothing anywhere.
class PictureEngine : public DialogEngineHost {
public:
    PictureEngine() : m_pRecord(MixSetupRecord::CreateNew()) {}

    bool WithMixSetup(const std::function<void(MixSetupRecord&)>& fn) override {
        fn(*m_pRecord);
        return true;
    }
    // The path is ignored. The pattern varies with the channel number, so the channels print
    // different values.
    bool LoadMixSetup(const std::string&) override {
        MixSetupRecord& r = *m_pRecord;
        for (std::size_t c = 0; c < 64; ++c) {
            auto& p0 = r.snapshotParts[c][0];
            auto& p1 = r.snapshotParts[c][1];
            p0[0] = static_cast<std::uint8_t>(0x85 ^ c);
            p0[1] = 0x21;
            p0[2] = static_cast<std::uint8_t>(c * 7);
            // Runs through 20, 25 and so on to 70 and starts again at channel 11, which keeps the
            // byte on a value the mic level list offers.
            p0[5] = static_cast<std::uint8_t>(20 + 5 * (c % 11));
            p0[9] = 0xE4;
            p0[10] = 0x1B;
            p0[11] = 0x56;
            p0[12] = static_cast<std::uint8_t>(c % 6);
            p0[13] = 0x21;
            p0[14] = 0x43;
            p0[15] = 0x00;
            // The byte after the data holds the count of valid bytes. Zero for channel 5 makes it
            // the one incomplete channel; the others get the full 17 here and 12 in the second
            // part.
            p0[MixSetupRecord::kSnapshotDataBytes] = c == 5 ? 0 : 17;
            // The modulo keeps the pots between 21 and 234. Channel 2, pot 3 gives 21 + (2 + 51) %
            // 214 = 74.
            for (std::size_t i = 0; i < 12; ++i) p1[i] = static_cast<std::uint8_t>(21 + (c + 17 * i) % 214);
            p1[MixSetupRecord::kSnapshotDataBytes] = 12;
            // Levels are in eightieths of a dB, so even channels stand at 0 dB and odd ones at
            // -1600 / 80 = -20 dB.
            r.mixValues[c][0][0] = static_cast<std::int16_t>(c % 2 == 0 ? 0 : -1600);
            r.routing[c] = {static_cast<std::uint8_t>(1u << (c % 8)), 0x05, 0x40, 0x01};
        }
        return true;
    }
    bool SaveMixSetup(const std::string&) override { return true; }
    void SetMixSaveHold(bool on) override { m_bHold = on; }
    bool IsMixSaveHold() const override { return m_bHold; }
    // Reports two panels of type 4, ids 0 and 1, so the meter test has something to list in the
    // log.
    bool IsPanelPresent(int panelId, int panelType) const override { return panelType == 4 && panelId < 2; }
    int GetChannelCount() const override { return 64; }
    bool SendDawMode(int, int, int, int) override { return true; }
    bool SendGenericCommand(int, int, int, std::span<const std::uint8_t>) override { return true; }
    bool IsDawMode() const override { return false; }
    bool IsDawMeterMode() const override { return false; }
    bool SendToScreen(std::span<const std::uint8_t>) override { return true; }
    std::int32_t GetSnapshotMode() const override { return 0; }
    int GetRecallPath() const override { return -1; }
    void SelectRecallPath(int, bool) override {}
    std::optional<std::uint8_t> StepRecallValue(int, bool) override { return std::nullopt; }
    void RequestSuiteRestart() override {}

private:
    std::unique_ptr<MixSetupRecord> m_pRecord;
    bool m_bHold = false;
};

}  // namespace

std::vector<std::string> SaveDiagnosticsGallery(const std::string& folder) {
    std::vector<std::string> written;
    // The dialog's questions are answered here: no log is cleared.
    CMessageBox::SetAnswerer([](const MessageBoxRequest&) -> std::optional<int> { return IDNO; });
    CFileDialog::SetAnswerer(
        [](const FileDialogRequest&) -> std::optional<std::string> { return "C:\\Users\\Korvane\\Snapshots\\Evening.rcl"; });
    for (const bool expanded : {false, true}) {
        // The engine is declared before the dialog so that it is destroyed after it; the dialog
        // keeps a pointer to it.
        PictureEngine engine;
        CDiagnostics dialog;
        dialog.SetEngineHost(&engine);
        // A dialog that cannot be created leaves its picture out, so the caller sees a shorter
        // list. Continuing instead of returning still reaches the clearing of the answerers.
        if (!dialog.Create(CDiagnostics::IDD)) continue;
        dialog.Show(expanded);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDiagnostics::IDC_METERS_MODE_TEST, BN_CLICKED), 0);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDiagnostics::IDC_SELECT_SNAPSHOT, BN_CLICKED), 0);
        if (expanded) {
            // Channel 2 shown and opened for editing.
            auto* channels = static_cast<CComboBox*>(dialog.GetDlgItem(CDiagnostics::IDC_CHANNEL_LIST));
            // SetCurSel raises no notification, so the selection change is sent by hand before
            // Edit is pressed.
            channels->SetCurSel(2);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDiagnostics::IDC_CHANNEL_LIST, CBN_SELCHANGE), 0);
            dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CDiagnostics::IDC_EDIT, BN_CLICKED), 0);
        }
        SaveWindowPicture(dialog, folder + (expanded ? "/diagnostics-expanded.png" : "/diagnostics-collapsed.png"), written);
        dialog.DestroyWindow();
    }
    CFileDialog::SetAnswerer(nullptr);
    CMessageBox::SetAnswerer(nullptr);
    return written;
}

}  // namespace korvane
