#pragma once
// The small window of the step-by-step console boot (template 30052): the current step's
// heading, the file being sent with its own bar, the overall bar and the software chooser.
// Modeless; made, changed and closed from the boot thread (each operation a marshalled call
// to the GUI thread). Made, it offers "Default Software" and each software set below the
// analogue boot folder: a folder holding "bravik.btl" or "bravikPC.btl", named in upper case.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "framework/dialogs/Dialog.h"

namespace korvane {

class CBootProgressDialog : public CDialog {
public:
    static constexpr UINT IDD = 30052;
    static constexpr int kFileNameText = 40018;
    static constexpr int kOverallBar = 40001;
    static constexpr int kHeadingText = 40007;
    static constexpr int kFileBar = 40019;
    static constexpr int kChooser = 40028;
    // Lists a status window may carry instead of the heading line.
    static constexpr int kCompletionList = 40017;
    static constexpr int kStatusList = 40000;

    CBootProgressDialog();
    ~CBootProgressDialog() override;

    // Made at (100, 100) and shown, owned by owner (null: the desktop).
    BOOL CreateShown(CWnd* owner);

    // Set once the operator pressed and released Enter in the window.
    bool EnterReleased() const { return m_bEnterReleased.load(); }

    // The software sets the chooser offers below a folder (a Windows path ending in "\"), in
    // name order, upper case.
    static std::vector<std::string> FindSoftwareSets(const std::string& base);

    // A heading replaces the first status line; completion marks are added to a window's
    // completion list when it has one, else dropped.
    static void ShowBootStatus(CWnd* window, std::string_view text, bool completionMark);
    static void ShowBootFileName(CWnd* window, std::string_view name);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    std::atomic<bool> m_bEnterReleased{false};
};

}  // namespace korvane
