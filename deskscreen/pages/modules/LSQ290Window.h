#pragma once
// The microphone-preamplifier page as the operator sees it: eight strips (two racks of four
// channels) with each channel's gain knob, level meter, gain display, six switches, rack label
// and console channel number; the rack row R1-R16 with each rack's presence and assignment; the
// "Pro Tools PRE" and "Auto-Sel" check boxes and the Ch Assign, Pro Tools PRE Setup and USB
// Serial Options buttons. A knob is dragged up or down to change the gain (one step every 12
// pixels); a click on a rack of the rack row shows its pair.

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "deskscreen/pages/modules/Q290Wnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/controls/Button.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Brush.h"
#include "framework/drawing/Font.h"

namespace korvane {

class CLSQ290Window : public CQ290Wnd, public CDoubleBufferedStatic {
public:
    static constexpr UINT kPageId = 3178;
    enum Id : UINT {
        ProToolsPreCheck = 3392,
        AutoSelectCheck = 3388,
        FirstRackButton = 3323,
        FirstRackLabel = 3341,
        FirstKnob = 3248,
        FirstMeterCover = 3266,
        FirstGainDisplay = 3181,
        FirstOffCover = 3257,
        FirstPhantom = 3189,
        FirstPad = 3197,
        FirstLoZ = 3205,
        FirstMicLine = 3213,
        FirstPhase = 3221,
        FirstInsert = 3229,
        FirstRackName = 3300,
        FirstTens = 3274,
        FirstOnes = 3292,
    };
    static constexpr COLORREF kTextColour = RGB(12, 164, 23);
    static constexpr COLORREF kBackColour = RGB(35, 36, 36);
    static constexpr const char* kRestartCaption = "Restart Software?";
    static constexpr const char* kRestartText = "Changes will only take effect after a software restart. Restart Now?";

    // The dialogs of a higher family the page's buttons open, given where the pages are made:
    // Console Services (true when what it changed needs a restart) and the USB serial options in
    // preamplifier mode, each over the page; one not given: its button does nothing.
    struct Dialogs {
        std::function<bool(CWnd* parent)> consoleServices = {};
        std::function<void(CWnd* parent)> usbSerialOptions = {};
    };

    CLSQ290Window(CPageSink& console, Dialogs dialogs);
    ~CLSQ290Window() override;

    // The page's rectangles, in page coordinates.
    static CRect KnobRect(int strip) { return CRect(8 + 80 * strip + 3, 44, 8 + 80 * strip + 50, 91); }
    static CRect RackRect(int rack) { return CRect(10 + 39 * rack, 319, 48 + 39 * rack, 334); }
    static CRect SwitchRect(int strip, Switch which);

    using CStatic::Create;
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id) override;
    void Show(int showCommand) override;
    bool IsPageVisible() const override { return m_bShown; }
    void Redraw() override;

    // What a test looks at.
    CStaticBitmapButton& GetAssignButton() { return m_AssignButton; }
    CStaticBitmapButton& GetPreSetupButton() { return m_PreButton; }
    CStaticBitmapButton& GetUsbButton() { return m_UsbButton; }
    CStaticBitmapButton& GetRackButton(int rack) { return m_RackButtons[static_cast<std::size_t>(rack)]; }
    CStatic& GetRackLabel(int rack) { return m_RackLabels[static_cast<std::size_t>(rack)]; }
    CTimeCodeDisplayWnd& GetGainDisplay(int strip) { return m_Strips[static_cast<std::size_t>(strip)].gain; }
    // The pictures a strip shows now.
    HBITMAP GetKnobPicture(int strip) const;
    HBITMAP GetSwitchPicture(int strip, Switch which) const;
    HBITMAP GetRackNamePicture(int strip) const;
    bool IsOffCoverShown(int strip) const;
    bool AreDigitsShown(int strip) const;
    int GetMeterCoverHeight(int strip) const;
    // The picture a resource number was loaded as (for comparisons).
    HBITMAP Picture(UINT id);
    // Runs the assign dialog (the Ch Assign button's work).
    void RunAssignDialog();
    // The Pre Setup button's work: the Console Services dialog, then the restart question when
    // the dialog changed what needs one.
    void RunConsoleServices();

protected:
    void ShowStrip(int strip, const StripView& view) override;
    void ShowRackLabels(int evenRack, int oddRack) override;
    void ShowOffCover(int strip, bool shown) override;
    void SetMeterCover(int strip, int height) override;
    void SetRackButton(int rack, bool present) override;
    void SetRackLabel(int rack, const std::string& text) override;
    void ShowDragGain(int strip, UINT frame, const std::string& gain) override;

    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonUp(UINT flags, CPoint point);
    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    void OnAutoSelect();
    void OnProToolsPre();
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    DECLARE_MESSAGE_MAP()

private:
    void FitLabelFont();
    struct Strip {
        CDoubleBufferedStatic knob;
        CDoubleBufferedStatic meter;
        CTimeCodeDisplayWnd gain;
        CDoubleBufferedStatic off;
        std::array<CDoubleBufferedStatic, kSwitches> switches;
        CDoubleBufferedStatic rack;
        CDoubleBufferedStatic tens;
        CDoubleBufferedStatic ones;
        int meterHeight = kMeterFull;
        // The cover's height when whole: its picture's, which the cover takes when made.
        int coverFull = kMeterFull;
    };
    void CreateChildren();
    static void ShowPicture(CDoubleBufferedStatic& control, HBITMAP picture);

    std::array<Strip, kStrips> m_Strips;
    std::array<CStaticBitmapButton, kRacks> m_RackButtons;
    std::array<CStatic, kRacks> m_RackLabels;
    CStaticBitmapButton m_AssignButton;
    CStaticBitmapButton m_PreButton;
    CStaticBitmapButton m_UsbButton;
    CButton m_ProToolsPre;
    CButton m_AutoSelect;
    CStatic m_ProToolsText;
    CStatic m_AutoSelectText;
    CFont m_Font;
    // The page font narrowed until the tick boxes' labels fit their boxes on one line.
    CFont m_LabelFont;
    Dialogs m_Dialogs;
    CBrush m_Brush;
    std::map<UINT, HBITMAP> m_Pictures;
    HBITMAP m_hBackground = nullptr;
    bool m_bShown = false;
};

}  // namespace korvane
