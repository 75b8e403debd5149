#pragma once
// The console settings page as the operator sees it: the drawn surface over the page's upper
// part, the trim, calibration, talkback delay and first DAW fader fields with their spin
// controls, the four utility buttons and the 8T groups title and covers. The page's behaviour
// is its base's (CConsoleSettingsWnd); this class shows it and hands the controls' changes on.

#include <array>

#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/pages/settings/SettingsBkgndWindow.h"
#include "deskscreen/widgets/KorvaneEdit.h"
#include "deskscreen/widgets/KorvaneSpinButtonCtrl.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "framework/controls/Static.h"

namespace korvane {

class CLSConsoleSettingsWindow : public CConsoleSettingsWnd, public CStatic {
public:
    static constexpr int kWidth = 640, kHeight = 356;
    enum Id : UINT {
        FirstTrimField = 1073,  // 1073-1078: "L", "C", "R", "LS", "S", "RS"
        FirstTrimSpin = 1079,   // 1079-1084
        CalibrationField = 1085,
        CalibrationSpin = 1086,
        DelayField = 3410,
        DelaySpin = 3411,
        FirstFaderField = 3856,
        FirstFaderSpin = 3857,
        ServicesButton = 1087,
        ConvertersButton = 1088,
        TalkbackButton = 3860,
        AutomationButton = 3873,
    };

    explicit CLSConsoleSettingsWindow(Collaborators collaborators);
    ~CLSConsoleSettingsWindow() override;

    // CScreenPage: a hidden child of the main dialog, 640 x 356.
    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;

    // What a test looks at.
    CSettingsBkgndWindow& GetSurface() { return m_Surface; }
    CKorvaneSpinButtonCtrl& GetTrimSpin(int speaker) { return m_TrimSpins[static_cast<std::size_t>(speaker)]; }
    CKorvaneEdit& GetTrimField(int speaker) { return m_TrimFields[static_cast<std::size_t>(speaker)]; }
    CKorvaneSpinButtonCtrl& GetCalibrationSpin() { return m_CalibrationSpin; }
    CKorvaneEdit& GetCalibrationField() { return m_CalibrationField; }
    CKorvaneSpinButtonCtrl& GetDelaySpin() { return m_DelaySpin; }
    CKorvaneEdit& GetDelayField() { return m_DelayField; }
    CKorvaneSpinButtonCtrl& GetFirstFaderSpin() { return m_FirstFaderSpin; }
    CStaticBitmapButton* GetButton(UINT id);
    std::string FieldText(CKorvaneEdit& field);
    bool IsGroupsTitleShown();
    // Cover 0 over "8T Groups Enable", 1 over "8T Groups Suspend".
    bool IsCoverShown(int cover);

protected:
    bool HasSurface() const override { return m_Surface.GetSafeHwnd() != nullptr; }
    void ShowTrim(int speaker, int position) override;
    void EnableTrim(int speaker, bool enable) override;
    void ShowCalibrationValue(int position) override;
    void ShowDelay(int position) override;
    void ShowFirstFader(int position) override;
    void ShowGroupsBox(bool automation) override;
    void ShowSuspendCover(bool shown) override;
    void RedrawArea(const SettingsArea& area) override;
    void RedrawSurface() override;
    CWnd* DialogParent() override { return this; }

    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnSpin(NMHDR* header, LRESULT* result);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    DECLARE_MESSAGE_MAP()

private:
    void CreateChildren();
    void CreateField(CKorvaneEdit& field, CKorvaneSpinButtonCtrl& spin, UINT fieldId, UINT spinId, const CRect& place,
                     int lower, int upper, double step, int decimals, bool sign);

    CSettingsBkgndWindow m_Surface;
    std::array<CKorvaneEdit, kSpeakers> m_TrimFields;
    std::array<CKorvaneSpinButtonCtrl, kSpeakers> m_TrimSpins;
    CKorvaneEdit m_CalibrationField;
    CKorvaneSpinButtonCtrl m_CalibrationSpin;
    CKorvaneEdit m_DelayField;
    CKorvaneSpinButtonCtrl m_DelaySpin;
    CKorvaneEdit m_FirstFaderField;
    CKorvaneSpinButtonCtrl m_FirstFaderSpin;
    std::array<CStaticBitmapButton, 4> m_Buttons;
    CStatic m_GroupsTitle;
    std::array<CStatic, 2> m_Covers;
    HBITMAP m_hTitle = nullptr;
    HBITMAP m_hCover = nullptr;
    bool m_bShown = false;
};

}  // namespace korvane
