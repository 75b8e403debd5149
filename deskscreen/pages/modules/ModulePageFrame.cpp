/*
 * Runs the controls that the EQ and dynamics pages have in common: link and copy buttons, the
 * linked-channel list, the channel display and the blinking bypass light. A button message goes
 * through OnBitmapButton to OnButton, which sends a link function or item or passes unknown
 * buttons to the derived page; reported state comes back through ApplyLinkState and ShowBypass.
 * One timer drives the blinking and another polls the link lock. The looks given at construction
 * supply the button table, and CreateLinkControls must have made those buttons before events,
 * clicks or timers reach them.
 */
#include "deskscreen/pages/modules/ModulePageFrame.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/pages/modules/KorDynModule.h"
#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"

namespace korvane {

namespace {

// The frame sends one set of numbers whichever module is behind it, so both modules must agree
// with it. These checks stop the build if one is renumbered, instead of letting a button trigger
// the wrong function.
static_assert(CKorEqModule::Bypass == CModulePageFrame::kBypassFunction &&
              CKorDynModule::Bypass == CModulePageFrame::kBypassFunction);
static_assert(CKorEqModule::Copy == CModulePageFrame::kCopyFunction &&
              CKorDynModule::Copy == CModulePageFrame::kCopyFunction);
static_assert(CKorEqModule::Paste == CModulePageFrame::kPasteFunction &&
              CKorDynModule::Paste == CModulePageFrame::kPasteFunction);
static_assert(CKorEqModule::SetupLinks == CModulePageFrame::kSetupLinksFunction &&
              CKorDynModule::SetupLinks == CModulePageFrame::kSetupLinksFunction);
static_assert(CKorEqModule::ClearAllLinks == CModulePageFrame::kClearAllLinksFunction &&
              CKorDynModule::ClearAllLinks == CModulePageFrame::kClearAllLinksFunction);
static_assert(CKorEqModule::kShowLinksSetting == CModulePageFrame::kShowLinksItem &&
              CKorDynModule::kShowLinksSetting == CModulePageFrame::kShowLinksItem);
static_assert(CKorEqModule::kTimesFiveSetting == CModulePageFrame::kTimesFiveItem &&
              CKorDynModule::kTimesFiveSetting == CModulePageFrame::kTimesFiveItem);

// Used for both the brush and the text background in OnCtlColor, so text does not stand in a box
// of another shade.
constexpr COLORREF kBack = RGB(60, 60, 78);

}  // namespace

BEGIN_MESSAGE_MAP(CModulePageFrame, CDoubleBufferedStatic)
    ON_MESSAGE(WM_BITMAPBUTTON, &CModulePageFrame::OnBitmapButton)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CModulePageFrame::CModulePageFrame(const Looks& looks)
    : m_Looks(looks), m_Buttons(std::make_unique<CStaticBitmapButton[]>(looks.buttons.size())), m_Brush(kBack) {}

CModulePageFrame::~CModulePageFrame() = default;

void CModulePageFrame::CreateChannelDisplay() {
    m_ChannelDisplay.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(513, 63, 581, 98), this,
                            kChannelDisplayId);
    m_ChannelDisplay.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN);
    m_ChannelDisplay.SetWide(false);
    m_ChannelDisplay.SetChars(u"01", true);
    // One line: "Copied: Ch 12" is wider than the place in the installed Tahoma, and a wrapped
    // line would hide the channel below the static.
    m_CopySource.Create("", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, CRect(513, 114, 582, 129), this, kCopySourceId);
}

void CModulePageFrame::CreateLinkControls() {
    // The constructor sized m_Buttons from this same table, and entry i of one belongs to entry i
    // of the other.
    for (std::size_t i = 0; i < m_Looks.buttons.size(); ++i) {
        const ButtonRow& row = m_Looks.buttons[i];
        m_Buttons[i].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, row.rect, this, row.id);
        m_Buttons[i].LoadBitmaps(row.off, row.offPressed, row.on, row.onPressed);
    }
    // This button acts while held down, so it must report the press as well as the release.
    GetButton(ShowLinksButton)->SetNotifyOnPress(TRUE);

    // Made without WS_VISIBLE, so the list stays hidden until ShowList.
    m_LinkedList.Create(WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, m_Looks.linkedList, this,
                        kLinkedListId);
    m_LinkedList.ResetContent();
    m_LinkedList.SetCurSel(0);

    // With no stored setting the value stays 0 and the button starts unchecked.
    std::uint32_t timesFive = 0;
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, m_Looks.timesFiveValue, timesFive, 0);
    GetButton(TimesFiveButton)->SetCheck(timesFive != 0);
}

// The lock timer repeats at a fixed period, whereas BypassTick sets the bypass timer again each
// time with a new delay.
void CModulePageFrame::StartTimers() {
    SetTimer(kBypassTimer, kBypassFirstMs);
    SetTimer(kLockTimer, kLockPeriodMs);
}

// Null means that the page's table lacks the id. Most callers use the result unchecked, so every
// page's table must contain the shared bypass, copy, paste, link and times-five buttons.
CStaticBitmapButton* CModulePageFrame::GetButton(UINT id) {
    for (std::size_t i = 0; i < m_Looks.buttons.size(); ++i)
        if (m_Looks.buttons[i].id == id) return &m_Buttons[i];
    return nullptr;
}

void CModulePageFrame::ShowChannel(const std::string& label) {
    if (m_ChannelDisplay.GetSafeHwnd() == nullptr) return;
    m_ChannelDisplay.SetWide(label.size() > 2);
    m_ChannelDisplay.SetChars(std::u16string(label.begin(), label.end()), true);
}

void CModulePageFrame::ShowBypass(bool bypassed) {
    GetButton(BypassButton)->SetCheck(bypassed);
    // Restarting the timer makes the light follow the new state after kBypassRestartMs, not after
    // whatever was left of the previous delay.
    KillTimer(kBypassTimer);
    SetTimer(kBypassTimer, kBypassRestartMs);
}

void CModulePageFrame::ShowList(bool show) {
    if (m_LinkedList.GetSafeHwnd() != nullptr) m_LinkedList.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CModulePageFrame::ApplyLinkState(std::span<const std::uint8_t> data) {
    // Byte 0 is the kind and byte 1 its value. Refusing shorter events also keeps the size() - 2
    // below from wrapping around.
    if (data.size() < 2 || GetSafeHwnd() == nullptr) return;
    const std::uint8_t kind = data[0];
    const std::uint8_t value = data[1];
    switch (kind) {
        case 1:
            GetButton(CopyButton)->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            // Channels arrive counted from 0, so byte 11 reads "Copied: Ch 12". The channel byte
            // is optional, and without it the old text stays.
            if (data.size() > 2) m_CopySource.SetWindowText(fmt::sprintf("Copied: Ch %d", data[2] + 1));
            break;
        case 2:
            GetButton(PasteButton)->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            break;
        case 3: GetButton(SetupLinksButton)->SetCheck(value != 0); break;
        case 4:
            GetButton(ShowLinksButton)
                ->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            // Two buttons can hold the list open, so it closes only when both are off. The
            // comparison counts On and the states numbered after it as checked.
            ShowList(value != 0 || GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On);
            break;
        case 6: {
            m_LinkedList.ResetContent();
            // The entries follow the kind and count bytes; never more than the event carries.
            const std::size_t count = std::min<std::size_t>(value, data.size() - 2);
            // Channel bytes start at index 2 and count from 0. The event {6, 3, 0, 4} claims three
            // entries but carries two, so the list shows "1" and "5".
            for (std::size_t i = 0; i < count; ++i)
                m_LinkedList.AddString(fmt::sprintf("%d", data[2 + i] + 1).c_str());
            break;
        }
        default: break;
    }
    Invalidate(FALSE);
}

LRESULT CModulePageFrame::OnBitmapButton(WPARAM on, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    // The sender is matched by address, so a button outside the table is ignored. A zero WPARAM is
    // passed on as a press report, which matters only to the Show Links button.
    for (std::size_t i = 0; i < m_Looks.buttons.size(); ++i)
        if (&m_Buttons[i] == button) OnButton(m_Buttons[i], on != 0, on == 0);
    Invalidate(FALSE);
    return 0;
}

void CModulePageFrame::OnButton(CStaticBitmapButton& button, bool on, bool pressReport) {
    const bool linked = GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On;
    // The derived page decides whether a lock blocks clicks here. ApplyLock also disables the same
    // four buttons, but only at the next poll, so this covers the time in between.
    const bool locked = RefusesLockedClicks() && IsLinkLocked();
    switch (button.GetDlgCtrlID()) {
        case BypassButton:
            // Takes back the check made by the click; the button is checked again only when
            // ShowBypass reports the state.
            button.SetCheck(FALSE);
            SendLinkFunction(kBypassFunction);
            break;
        case CopyButton: SendLinkFunction(kCopyFunction); break;
        case PasteButton: SendLinkFunction(kPasteFunction); break;
        case SetupLinksButton:
            if (locked) break;
            // As with bypass, the check waits for the reported state, here a kind 3 event in
            // ApplyLinkState.
            button.SetCheck(FALSE);
            SendLinkFunction(kSetupLinksFunction);
            break;
        case ShowLinksButton:
            if (locked) break;
            // A press reports 0, the release of the push button 1.
            SendLinkItem(kShowLinksItem, pressReport ? 1 : 0);
            // Pressing opens the list at once. Releasing closes it unless Linked Channels is
            // keeping it open.
            ShowList(pressReport || linked);
            break;
        case ClearLinksButton:
            if (locked) break;
            if (ScreenMessageBox(nullptr, m_Looks.clearText, kClearCaption, MB_YESNO, res::IDI_QUESTION) == IDYES)
                SendLinkFunction(kClearAllLinksFunction);
            break;
        case LinkedChannelsButton:
            if (locked) break;
            // Changes only this page's view; nothing is sent.
            ShowList(on);
            break;
        case OrdButton:
            if (CWnd* main = GetParent()) main->SendMessage(kPageSelectMessage, kOrdPage, 0);
            break;
        case TimesFiveButton:
            SendLinkItem(kTimesFiveItem, on ? 1 : 0);
            // Stored so that CreateLinkControls can restore the check the next time the page is
            // made.
            CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, m_Looks.timesFiveValue, on ? 1 : 0);
            break;
        default: OnOwnButton(button, on); break;
    }
}

void CModulePageFrame::OnTimer(UINT_PTR id) {
    if (id == kBypassTimer) {
        BypassTick();
    } else if (id == kLockTimer) {
        // The lock is polled, and the buttons are touched only when it differs from what was last
        // applied.
        if (IsLinkLocked() != m_bLastLockApplied) ApplyLock(IsLinkLocked());
    }
}

// Each tick sets the next delay itself, so the lit and dim phases can last different times.
// Starting with the phase false, the first bypassed tick shows Yellow for kBypassLitMs, the next
// DimYellow for kBypassDimMs, and so on. A page without a light returns null and only the timing
// runs.
void CModulePageFrame::BypassTick() {
    KillTimer(kBypassTimer);
    UINT next = kBypassIdleMs;
    CStaticLeds* led = BlinkingLed();
    if (IsShownChannelBypassed()) {
        m_bBlinkPhase = !m_bBlinkPhase;
        if (led != nullptr) led->SetState(m_bBlinkPhase ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
        next = m_bBlinkPhase ? kBypassLitMs : kBypassDimMs;
    } else {
        // Resetting the phase makes the next bypass begin with the light lit.
        m_bBlinkPhase = false;
        if (led != nullptr) led->SetState(CStaticLeds::DimYellow);
    }
    SetTimer(kBypassTimer, next);
}

void CModulePageFrame::ApplyLock(bool locked) {
    // Recorded here so that OnTimer does not apply the same state again on every poll.
    m_bLastLockApplied = locked;
    for (const UINT id : {SetupLinksButton, ShowLinksButton, ClearLinksButton, LinkedChannelsButton})
        GetButton(id)->EnableWindow(locked ? FALSE : TRUE);
}

HBRUSH CModulePageFrame::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
    if (ctlColor != CTLCOLOR_LISTBOX && ctlColor != CTLCOLOR_STATIC) return nullptr;
    dc->SetTextColor(m_Looks.text);
    dc->SetBkColor(kBack);
    return m_Brush;
}

void CModulePageFrame::OnDestroy() {
    KillTimer(kBypassTimer);
    CDoubleBufferedStatic::OnDestroy();
}

}  // namespace korvane
