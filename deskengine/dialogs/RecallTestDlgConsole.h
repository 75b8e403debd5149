#pragma once
// The console recall test dialog (template 133): one number box per recall pot of the channel
// strips 1-16, the four Rev/Aux strips and the monitor panel, and 24 sliders; a box that loses the
// focus, or a slider dragged, sends its pot's target value (21 to 232) to DeskScreen's recall
// page. It changes no engine state. Modal, closed only from its title bar; the front panel opens it
// with
//     CRecallTestDlgConsole dialog(root, this); dialog.DoModal();

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "deskengine/shell/DialogEngineHost.h"
#include "framework/controls/SliderCtrl.h"
#include "framework/dialogs/Dialog.h"

namespace korvane {

class CEngineRoot;

class CRecallTestDlgConsole : public CDialog {
public:
    static constexpr UINT IDD = 133;
    static constexpr int kFirstBox = 1230;
    static constexpr int kLastBox = 1470;
    static constexpr int kFirstRevBox = 1406;
    static constexpr int kFirstMonitorBox = 1458;
    // The ids whose losing the focus is handled (the boxes and the ids after them).
    static constexpr int kLastFocusId = 1489;
    static constexpr int kAllMinimum = 1192;
    static constexpr int kAllMaximum = 1193;
    static constexpr int kMinValue = 21;
    static constexpr int kMaxValue = 232;
    static constexpr int kSliderPot = 11;
    static constexpr std::uint64_t kScrollPeriodMs = 40;
    static constexpr std::array<int, 24> kSliderIds = {1005, 1006, 1007, 1008, 1016, 1017, 1018, 1019,
                                                       1173, 1174, 1175, 1176, 1177, 1178, 1179, 1180,
                                                       1181, 1185, 1186, 1187, 1188, 1189, 1190, 1191};

    CRecallTestDlgConsole(CEngineRoot* root, CWnd* parent = nullptr);
    CRecallTestDlgConsole(DialogEngineHost* host, CWnd* parent = nullptr);
    ~CRecallTestDlgConsole() override;

    // The (snapshot path, pot) a number box stands for; nullopt beyond the boxes.
    static std::optional<std::pair<int, int>> BoxTarget(int id);
    void OnBoxKillFocus(UINT id);
    void SendPotValue(int path, int pot, int value);
    CSliderCtrl& Slider(int index) { return m_Sliders.at(static_cast<std::size_t>(index)); }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose();
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    void OnAllMinimum();
    void OnAllMaximum();
    DECLARE_MESSAGE_MAP()

private:
    void SetAll(int boxValue, int sliderPosition);

    std::unique_ptr<DialogEngineHost> m_pOwnedHost;
    DialogEngineHost* m_pHost;
    std::array<CSliderCtrl, 24> m_Sliders;
};

}  // namespace korvane
