#pragma once
// The timecode strip at the top of the main window: a digit display of one of four sources and
// the buttons that choose it. Mode 1 shows the DAW bridges' timecode text, 2 the LTC position
// DeskEngine reads, 3 its MIDI timecode position, 4 the plug-in link's timecode text; a fifth
// button shows timecode modes as feet and frames. LTC, MTC and plug-in choices are told to
// DeskEngine, which then reads that source. The choice is kept per user ("TimecodeMode",
// "FeetAndFrames"); LTC and MTC need DAW automation on, else the strip falls back to mode 1.

#include <cstdint>
#include <string_view>

#include "deskscreen/pages/PageSink.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/windows/Wnd.h"

namespace korvane {


class CTimeCodeWindow : public CWnd {
public:
    enum Mode : std::int32_t { kDawTimecode = 1, kLtc = 2, kMtc = 3, kPluginTimecode = 4 };
    static constexpr UINT kDisplayId = 1039;
    static constexpr UINT kSourceButtonId = 1150;
    static constexpr UINT kPluginButtonId = 3889;
    static constexpr UINT kFeetButtonId = 1038;
    static constexpr UINT kPluginIndicatorId = 3888;
    static constexpr UINT kButtonBarId = 1040;
    static constexpr UINT_PTR kIndicatorTimer = 0;
    static constexpr UINT kIndicatorPeriodMs = 10000;
    // How far the buttons move when the strip is expanded or made compact.
    static constexpr int kLayoutShift = 15;

    CTimeCodeWindow();
    ~CTimeCodeWindow() override;

    // A child window of the main dialog at rect.
    using CWnd::Create;
    BOOL Create(const RECT& rect, CWnd* parent, UINT id);

    // The main dialog's console link (the 5501 server), for telling DeskEngine the source.
    void SetConsoleSocket(CPageSink* socket) { m_pConsoleSocket = socket; }

    // The number "TimecodeMessage" carries: value B of the display in modes 1 and 2, value A in
    // mode 3; ignored in mode 4.
    void SetTimecodeValue(std::uint32_t value);
    // DeskEngine's timecode source (0 LTC, 1 MTC).
    void SetSourceState(int state);
    int GetSourceMode() const { return m_Display.GetDisplayMode(); }
    void ShowDawText(std::u16string_view text, int count) { m_Display.SetText(text, count); }
    void SetAutomationFlag(bool on);
    void SetMode(int mode, bool feetAndFrames, bool notify);
    void SetLayout(bool expanded, int left, int top, int right, int bottom);
    // The plug-in link is on or off: the indicator follows at once when the strip exists, else at
    // its first look after creation.
    void SetPluginFlag(bool on);
    bool GetPluginFlag() const { return m_bPluginFlag; }

    bool GetFeetAndFrames() const { return m_bFeetAndFrames; }
    bool IsLtcLabel() const { return m_bLtcLabel; }
    bool IsExpanded() const { return m_bExpanded; }
    CTimeCodeDisplayWnd& GetDisplay() { return m_Display; }
    CStaticBitmapButton& GetDawButton() { return m_DawButton; }
    CStaticBitmapButton& GetLtcButton() { return m_LtcButton; }
    CStaticBitmapButton& GetMtcButton() { return m_MtcButton; }
    CStaticBitmapButton& GetPluginButton() { return m_PluginButton; }
    CStaticBitmapButton& GetFeetButton() { return m_FeetButton; }
    CDoubleBufferedStatic& GetPluginIndicator() { return m_PluginIndicator; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnTimer(UINT_PTR id);
    LRESULT OnBitmapButton(WPARAM wp, LPARAM lp);
    DECLARE_MESSAGE_MAP()

private:
    void UpdateButtons();
    void SaveChoice() const;

    CDoubleBufferedStatic m_PluginIndicator;
    CDoubleBufferedStatic m_ButtonBar;
    CTimeCodeDisplayWnd m_Display;
    CStaticBitmapButton m_DawButton;
    CStaticBitmapButton m_LtcButton;
    CStaticBitmapButton m_MtcButton;
    CStaticBitmapButton m_PluginButton;
    CStaticBitmapButton m_FeetButton;

    HBITMAP m_hPluginBitmap = nullptr;
    HBITMAP m_hBarBitmap = nullptr;
    bool m_bExpanded = true;
    CPageSink* m_pConsoleSocket = nullptr;
    bool m_bAutomation = false;
    bool m_bFeetAndFrames = false;
    std::int32_t m_nMode = kDawTimecode;
    bool m_bLtcLabel = true;
    bool m_bPluginFlag = false;
};

}  // namespace korvane
