#pragma once
// The release-notes dialog: the notes, the message naming the running and the latest release,
// and Yes or No to the download. Only Yes and No end it (Enter, Escape and closing do nothing).
// Tests answer it through an answerer, as they answer message boxes.

#include <functional>
#include <optional>
#include <string>

#include "framework/dialogs/Dialog.h"
#include "updater/app/AnimatedPicture.h"

namespace korvane {

class CUpdateList : public CDialog {
public:
    enum { IDD = 129 };
    // Sees every request and may answer it (true: Yes) instead of the operator.
    using Answerer = std::function<std::optional<bool>(const std::string& notes, const std::string& message)>;
    static void SetAnswerer(Answerer answerer);

    explicit CUpdateList(CWnd* parent = nullptr);

    // Runs the dialog (or asks the answerer); m_bAccepted holds the answer.
    INT_PTR DoModal() override;

    std::string m_strNotes;
    std::string m_strMessage;
    bool m_bAccepted = false;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnYes();
    void OnNo();
    DECLARE_MESSAGE_MAP()

private:
    CAnimatedPicture m_Animation;
};

}  // namespace korvane
