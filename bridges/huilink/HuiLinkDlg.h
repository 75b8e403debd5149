#pragma once
// HuiLink's main dialog (template 102, "KorvaneHUI Handler"): the bridge frame with six HUI
// surface ports, and its test panel, whose buttons queue console events on the selected port
// exactly as if DeskEngine had sent them.

#include "bridges/frame/BridgeDlg.h"

namespace korvane {

class CHuiLinkDlg : public CBridgeDlg {
public:
    static constexpr UINT IDD = 102;
    static constexpr const char* kShowHideMessage = "msgShowHideHUI";
    static constexpr const char* kRescaleValueName = "HUIRescale";

    static constexpr int kTrackbar1Id = 1063;
    static constexpr int kTrackbar2Id = 1064;
    static constexpr int kRescaleCheckId = 1089;
    static constexpr int kPortComboId = 1090;

    // The factory builds HUI ports.
    explicit CHuiLinkDlg(PortFactory factory, CWnd* parent = nullptr);

    int GetSelectedTestPort() const { return m_nSelectedTestPort; }
    // Runs the test-panel action of a control id on the selected port; false for an id that
    // queues nothing.
    bool RunTestAction(int id);
    // Trackbar 1063 or 1064 moved to pos.
    void OnTrackbar(int id, int pos);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wp, LPARAM lp) override;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);

    DECLARE_MESSAGE_MAP()

private:
    int m_nSelectedTestPort = 0;
};

}  // namespace korvane
