/*
 * Shows the release notes and records a Yes or No in m_bAccepted. DoModal first offers the request
 * to the answerer, if one is set, and opens the real dialog when that gives no answer; the caller
 * must fill both texts beforehand, as OnInitDialog copies them into the controls.
 */
#include "updater/app/UpdateList.h"

#include <mutex>

#include "framework/windows/MessageMap.h"
#include "updater/app/UpdaterResources.h"

namespace korvane {

namespace {
std::mutex g_answererMutex;
CUpdateList::Answerer g_answerer;
}  // namespace

BEGIN_MESSAGE_MAP(CUpdateList, CDialog)
    ON_BN_CLICKED(updater_res::kYesButton, &CUpdateList::OnYes)
    ON_BN_CLICKED(updater_res::kNoButton, &CUpdateList::OnNo)
END_MESSAGE_MAP()

void CUpdateList::SetAnswerer(Answerer answerer) {
    std::lock_guard lock(g_answererMutex);
    g_answerer = std::move(answerer);
}

CUpdateList::CUpdateList(CWnd* parent) : CDialog(IDD, parent) {}

INT_PTR CUpdateList::DoModal() {
    Answerer answerer;
    {
        std::lock_guard lock(g_answererMutex);
        // Copied under the lock but called outside it, so an answerer may call SetAnswerer itself
        // without a deadlock.
        answerer = g_answerer;
    }
    if (answerer)
        if (const auto answer = answerer(m_strNotes, m_strMessage)) {
            m_bAccepted = *answer;
            return IDOK;
        }
    return CDialog::DoModal();
}

BOOL CUpdateList::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(updater_res::kNotesEdit, m_strNotes);
    SetDlgItemText(updater_res::kNotesMessage, m_strMessage);
    m_Animation.SubclassDlgItem(updater_res::kNotesPicture, this);
    m_Animation.Load(updater_res::kCheckAnimation);
    m_Animation.Draw();
    return TRUE;
}

void CUpdateList::OnYes() {
    m_bAccepted = true;
    m_Animation.Stop();
    m_Animation.UnLoad();
    EndDialog(IDOK);
}

void CUpdateList::OnNo() {
    m_bAccepted = false;
    m_Animation.Stop();
    m_Animation.UnLoad();
    EndDialog(IDOK);
}

}  // namespace korvane
