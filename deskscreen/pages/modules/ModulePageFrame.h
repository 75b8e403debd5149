#pragma once
// What the EQ and dynamics module pages share around their knobs: the channel display, the
// copy-source text, the row of link and copy buttons with the ORD and x5 buttons, the
// linked-channels list, the bypass LED's blink (timer 34) and the engine's link lock on the link
// buttons (timer 38). Each page gives its button table and looks, and answers for its own
// record: whether the shown channel is bypassed, which LED blinks, where a link command goes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "deskscreen/pages/modules/ButtonRow.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"
#include "deskscreen/widgets/StaticBitmapButton.h"
#include "deskscreen/widgets/TimeCodeDisplayWnd.h"
#include "framework/controls/ListBox.h"
#include "framework/controls/Static.h"
#include "framework/drawing/Brush.h"

namespace korvane {

class CStaticLeds;

class CModulePageFrame : public CDoubleBufferedStatic {
public:
    static constexpr UINT kChannelDisplayId = 2034;
    static constexpr UINT kCopySourceId = 3114;
    static constexpr UINT kLinkedListId = 3115;
    enum ButtonId : UINT {
        BypassButton = 3107,
        CopyButton = 3108,
        PasteButton = 3109,
        SetupLinksButton = 3110,
        ShowLinksButton = 3111,
        ClearLinksButton = 3112,
        LinkedChannelsButton = 3113,
        OrdButton = 3170,
        TimesFiveButton = 3405,
    };
    static constexpr UINT_PTR kBypassTimer = 34;
    static constexpr UINT_PTR kLockTimer = 38;
    static constexpr UINT kBypassFirstMs = 400, kBypassLitMs = 600, kBypassDimMs = 200, kBypassIdleMs = 500;
    static constexpr UINT kBypassRestartMs = 10;
    static constexpr UINT kLockPeriodMs = 500;
    // The page-select message to the main window and the page it asks for.
    static constexpr UINT kPageSelectMessage = WM_USER + 0x100;
    static constexpr int kOrdPage = 12;
    static constexpr const char* kClearCaption = "Clear All Links";
    // The link functions' commands and settings, the same in both pages' link events.
    static constexpr int kBypassFunction = 0, kCopyFunction = 1, kPasteFunction = 2, kSetupLinksFunction = 3,
                         kClearAllLinksFunction = 5;
    static constexpr std::uint8_t kShowLinksItem = 4;
    static constexpr std::uint8_t kTimesFiveItem = 7;

    // What differs between the pages.
    struct Looks {
        std::span<const ButtonRow> buttons;
        CRect linkedList;
        COLORREF text;             // of the list and the statics
        const char* timesFiveValue;  // the user setting that keeps the x5 button
        const char* clearText;       // the question before Clear All Links
    };

    CStaticBitmapButton* GetButton(UINT id);
    CListBox& GetLinkedList() { return m_LinkedList; }
    CStatic& GetCopySource() { return m_CopySource; }
    CTimeCodeDisplayWnd& GetChannelDisplay() { return m_ChannelDisplay; }

protected:
    explicit CModulePageFrame(const Looks& looks);
    ~CModulePageFrame() override;

    // The page's part.
    virtual bool IsShownChannelBypassed() = 0;
    virtual CStaticLeds* BlinkingLed() const = 0;
    virtual bool IsLinkLocked() const = 0;
    virtual void SendLinkFunction(int function) = 0;
    virtual void SendLinkItem(std::uint8_t item, std::uint8_t value) = 0;
    // Whether the lock also refuses clicks on the link buttons, besides disabling them.
    virtual bool RefusesLockedClicks() const { return false; }
    // A click on a button of the page's own (not one of the frame's).
    virtual void OnOwnButton(CStaticBitmapButton&, bool) {}
    virtual void ShowList(bool show);

    // The channel display and the copy-source text.
    void CreateChannelDisplay();
    // The button row, the linked-channels list and the x5 button's saved state.
    void CreateLinkControls();
    void StartTimers();
    void ShowChannel(const std::string& label);
    // The bypass button follows the channel, and the blink starts again from it.
    void ShowBypass(bool bypassed);
    // The link event's data: [kind, value, ...].
    void ApplyLinkState(std::span<const std::uint8_t> data);

    LRESULT OnBitmapButton(WPARAM on, LPARAM button);
    void OnTimer(UINT_PTR id);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    CTimeCodeDisplayWnd m_ChannelDisplay;
    CStatic m_CopySource;
    CListBox m_LinkedList;

private:
    void OnButton(CStaticBitmapButton& button, bool on, bool pressReport);
    void ApplyLock(bool locked);
    void BypassTick();

    const Looks m_Looks;
    std::unique_ptr<CStaticBitmapButton[]> m_Buttons;
    CBrush m_Brush;
    bool m_bLastLockApplied = false;
    bool m_bBlinkPhase = false;
};

}  // namespace korvane
