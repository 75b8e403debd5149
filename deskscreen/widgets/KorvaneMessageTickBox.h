#pragma once
// A question box with a tick box that tells the application's main window the answer and the
// tick state by window messages; it can list per-strip recall failures.

#include <array>
#include <cstdint>
#include <string>

#include "deskscreen/widgets/KorvaneCheckBox.h"
#include "deskscreen/widgets/KorvaneDialog.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/Static.h"

namespace korvane {

class CKorvaneMessageTickBox : public CKorvaneDialog {
public:
    static constexpr int kStrips = 69;

    // type 4: Yes and No; 0: a single OK.
    CKorvaneMessageTickBox(std::string_view caption, std::string_view question, int type, std::string_view tickText,
                           BOOL showDetails, CWnd* parent = nullptr);
    CKorvaneMessageTickBox(std::string_view caption, std::string_view question, int type, std::string_view tickText,
                           CWnd* parent = nullptr);

    // Posted when the tick box is clicked (wParam 0, lParam 1 when now ticked).
    void SetNotifyMessage(UINT id) { m_nTickMessage = id; }
    // Sent when Yes (lParam 1) or No (lParam 0) is pressed.
    void SetAltNotifyMessage(UINT id) { m_nAnswerMessage = id; }
    void SetDetails(const BYTE* responded, int channelRows, const BYTE* hasData);

    // The rows the details list shows (also before the window exists).
    std::vector<std::string> DetailRows() const;
    CListBox& List() { return m_list; }
    CKorvaneCheckBox& TickBox() { return m_tick; }
    BOOL OnBitmapButton(WPARAM state, CStaticBitmapButton* button) override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnYes();
    void OnNo();
    void OnTick();

    DECLARE_MESSAGE_MAP()

private:
    CWnd* NotifyTarget();

    CStaticBitmapButton m_btnYes;
    CStaticBitmapButton m_btnNo;
    CStaticBitmapButton m_btnSingle;
    CKorvaneCheckBox m_tick;
    CListBox m_list;
    CStatic m_question;
    std::string m_strTick;
    std::string m_strQuestion;
    int m_nType;
    UINT m_nTickMessage = 0;
    UINT m_nAnswerMessage = 0;
    bool m_bShowDetails;
    std::array<BYTE, kStrips> m_responded{};
    std::array<BYTE, kStrips> m_hasData{};
    int m_nRows = 0;
    CFont m_fontList;
};

}  // namespace korvane
