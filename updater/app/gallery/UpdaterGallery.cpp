/*
 * Draws the updater's dialogs in fixed states and saves a PNG of each, without starting an update.
 * SaveUpdaterGallery registers the resources first, since the main dialog and its animations are
 * looked up by number, then hands one list of written files through both picture functions. Each
 * dialog is created, filled, saved and destroyed before the next one is built, and pending events
 * are worked off in between.
 */
#include "updater/app/gallery/UpdaterGallery.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include "framework/dialogs/Dialog.h"
#include "framework/drawing/GalleryProgram.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WindowRegistry.h"
#include "updater/app/AnimatedPicture.h"
#include "updater/app/UpdateList.h"
#include "updater/app/UpdaterResources.h"

namespace korvane {

namespace {

using namespace updater_res;

// Handling one event can post others, so a single pass may leave work behind. Five passes give
// those a turn, and the fixed count keeps the loop bounded.
void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The main dialog's template with its controls as the update run sets them; the run itself
// (its worker and the server) stays out of the pictures.
void MainPictures(const std::string& folder, std::vector<std::string>& written) {
    // One row per picture; name goes into the file name, so "checking" gives updater-checking.png.
    struct Look {
        const char* name;
        const char* caption;
        const char* status;  // null: the status line hidden
        const char* amount;  // null: the amount label hidden
        bool cancel;
        bool download;
    } looks[] = {
        {"checking", "Velk Korvane Software Update", "Checking online for an update... Please wait.", nullptr, false,
         false},
        {"downloading", "Downloading Korvane Software Version: V3.6, Build 52. Please Wait...", nullptr, "12.3 MB", true,
         true},
        {"countdown", "Starting Korvane Applications... Please Wait", "Starting Korvane Applications in...  7", nullptr,
         true, false},
    };
    for (const Look& look : looks) {
        CDialog dialog(kMainDialog);
        // A dialog that cannot be created is left out, and the returned list is then shorter.
        if (!dialog.Create(kMainDialog)) continue;
        // Declared after the dialog, so both pictures are destroyed before the dialog whose
        // controls they are attached to.
        CAnimatedPicture check;
        CAnimatedPicture download;
        check.SubclassDlgItem(kCheckPicture, &dialog);
        download.SubclassDlgItem(kDownloadPicture, &dialog);
        check.Load(kCheckAnimation);
        if (look.download) download.Load(kDownloadAnimation);
        dialog.SetWindowText(look.caption);
        dialog.GetDlgItem(kStatusLine)->ShowWindow(look.status != nullptr ? SW_SHOW : SW_HIDE);
        if (look.status != nullptr) dialog.SetDlgItemText(kStatusLine, look.status);
        dialog.GetDlgItem(kAmountLabel)->ShowWindow(look.amount != nullptr ? SW_SHOW : SW_HIDE);
        if (look.amount != nullptr) dialog.SetDlgItemText(kAmountLabel, look.amount);
        dialog.GetDlgItem(kCancelButton)->ShowWindow(look.cancel ? SW_SHOW : SW_HIDE);
        // The progress bar stays hidden in all three looks.
        dialog.GetDlgItem(kProgressBar)->ShowWindow(SW_HIDE);
        SaveWindowPicture(dialog, folder + "/updater-" + look.name + ".png", written);
        dialog.DestroyWindow();
        Settle();
    }
}

void NotesPicture(const std::string& folder, std::vector<std::string>& written) {
    CUpdateList notes;
    // Both texts are in place before Create, with the CR LF line ends that the update run also
    // gives its notes.
    notes.m_strNotes = "Korvane 3.6 build 52\r\n\r\n- Faster filing of large mixes.\r\n- The DAW section's "
                       "meters follow the DAW's peak hold.\r\n- Fixes for the preamplifier page.\r\n";
    notes.m_strMessage = "An update for the Korvane is available to download.\r\n\r\nYour Version is:    V3.5, Build "
                         "51\r\nLatest Version is:  V3.6, Build 52";
    if (!notes.Create(CUpdateList::IDD)) return;
    SaveWindowPicture(notes, folder + "/updater-release-notes.png", written);
    notes.DestroyWindow();
    Settle();
}

}  // namespace

std::vector<std::string> SaveUpdaterGallery(const std::string& folder) {
    RegisterUpdaterResources();
    std::vector<std::string> written;
    MainPictures(folder, written);
    NotesPicture(folder, written);
    return written;
}

}  // namespace korvane
