#include "deskscreen/pages/modules/LSKorEqModule.h"

#include <fmt/printf.h>

#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/ScreenMessageBox.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"

namespace korvane {

namespace {

struct ButtonRow {
    UINT id;
    CRect rect;
    UINT off, offPressed, on, onPressed;
};

const ButtonRow kButtonRows[CLSKorEqModule::kButtons] = {
    {CLSKorEqModule::BypassButton, CRect(3, 163, 86, 195), res::IDB_EQ_BYPASS, res::IDB_EQ_BYPASS_PRESSED,
     res::IDB_EQ_BYPASS_ON, res::IDB_EQ_BYPASS_PRESSED},
    {CLSKorEqModule::CopyButton, CRect(87, 163, 154, 195), res::IDB_EQ_COPY, res::IDB_EQ_COPY_PRESSED, 0, 0},
    {CLSKorEqModule::PasteButton, CRect(155, 163, 223, 195), res::IDB_EQ_PASTE, res::IDB_EQ_PASTE_PRESSED, 0, 0},
    {CLSKorEqModule::SetupLinksButton, CRect(224, 163, 326, 195), res::IDB_EQ_SETUP_LINKS,
     res::IDB_EQ_SETUP_LINKS_PRESSED, res::IDB_EQ_SETUP_LINKS_PRESSED, res::IDB_EQ_SETUP_LINKS},
    {CLSKorEqModule::ShowLinksButton, CRect(327, 163, 445, 195), res::IDB_EQ_SHOW_LINKS,
     res::IDB_EQ_SHOW_LINKS_PRESSED, 0, 0},
    {CLSKorEqModule::ClearLinksButton, CRect(446, 163, 534, 195), res::IDB_EQ_CLEAR_LINKS,
     res::IDB_EQ_CLEAR_LINKS_PRESSED, 0, 0},
    {CLSKorEqModule::LinkedChannelsButton, CRect(535, 163, 636, 195), res::IDB_EQ_LINKED,
     res::IDB_EQ_LINKED_PRESSED, res::IDB_EQ_LINKED_PRESSED, res::IDB_EQ_LINKED},
    {CLSKorEqModule::OrdButton, CRect(600, 137, 637, 152), res::IDB_EQ_ORD, res::IDB_EQ_ORD_PRESSED, 0, 0},
    {CLSKorEqModule::TimesFiveButton, CRect(573, 137, 610, 152), res::IDB_EQ_X5, res::IDB_EQ_X5_PRESSED,
     res::IDB_EQ_X5_ON, res::IDB_EQ_X5_ON_PRESSED},
};

constexpr COLORREF kListText = RGB(181, 200, 214);
constexpr COLORREF kListBack = RGB(60, 60, 78);

}  // namespace

BEGIN_MESSAGE_MAP(CLSKorEqModule, CDoubleBufferedStatic)
    ON_MESSAGE(WM_BITMAPBUTTON, &CLSKorEqModule::OnBitmapButton)
    ON_MESSAGE(WM_BMBUTTON, &CLSKorEqModule::OnHolderButton)
    ON_WM_TIMER()
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CLSKorEqModule::CLSKorEqModule() : m_Brush(kListBack) { res::RegisterDeskScreenResources(); }

CLSKorEqModule::~CLSKorEqModule() {
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

BOOL CLSKorEqModule::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 201);
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, place, parent, id)) return FALSE;
    CreateChildren();
    return TRUE;
}

void CLSKorEqModule::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_EQ_MODULE_BACKGROUND);
    SetBitmap(m_hBackground);

    m_Low.CreateBand(CRect(57, 30, 192, 131), this, kLowBandId);
    m_Mid.CreateBand(CRect(192, 30, 327, 131), this, kMidBandId);
    m_High.CreateBand(CRect(327, 30, 462, 131), this, kHighBandId);
    for (CEqBandWnd* band : {static_cast<CEqBandWnd*>(&m_Low), static_cast<CEqBandWnd*>(&m_Mid),
                             static_cast<CEqBandWnd*>(&m_High)}) {
        band->SetSocket(GetSocket());
        band->ShowWindow(SW_SHOW);
    }
    Refresh();

    m_ChannelDisplay.Create(AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, CRect(513, 63, 581, 98), this,
                            kChannelDisplayId);
    m_ChannelDisplay.LoadDigitBitmaps(res::IDB_DIGITS_RED, res::IDB_DIGITS_GREEN);
    m_ChannelDisplay.SetWide(false);
    m_ChannelDisplay.SetChars(u"01", true);

    // One line: "Copied: Ch 12" is wider than the place in the installed Tahoma, and a wrapped
    // line would hide the channel below the static.
    m_CopySource.Create("", WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP, CRect(513, 114, 582, 129), this, kCopySourceId);

    for (int i = 0; i < kButtons; ++i) {
        const ButtonRow& row = kButtonRows[i];
        m_Buttons[i].Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, row.rect, this, row.id);
        m_Buttons[i].LoadBitmaps(row.off, row.offPressed, row.on, row.onPressed);
    }
    GetButton(ShowLinksButton)->SetNotifyOnPress(TRUE);

    m_LinkedList.Create(WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, CRect(590, 6, 633, 135), this,
                        kLinkedListId);
    m_LinkedList.ResetContent();
    m_LinkedList.SetCurSel(0);

    std::uint32_t timesFive = 0;
    CCurrentUserRegistryObject().ReadDword(SuiteRegistryKey, kTimesFiveValue, timesFive, 0);
    GetButton(TimesFiveButton)->SetCheck(timesFive != 0);

    m_CopyFont.CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          NONANTIALIASED_QUALITY, FF_SWISS, "Arial");
    m_CopySource.SetFont(&m_CopyFont);

    SetTimer(kBypassTimer, kBypassFirstMs);
    SetTimer(kLockTimer, kLockPeriodMs);
}

void CLSKorEqModule::Show(int showCommand) {
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() == nullptr) return;
    if (m_bShown) {
        m_Low.Show(SW_SHOW);
        m_Mid.Show(SW_SHOW);
        m_High.Show(SW_SHOW);
    }
    ShowWindow(showCommand);
}

void CLSKorEqModule::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CLSKorEqModule::SetSocket(CPageSink* socket) {
    if (socket == GetSocket()) return;
    CKorEqModule::SetSocket(socket);
    m_Low.SetSocket(socket);
    m_Mid.SetSocket(socket);
    m_High.SetSocket(socket);
}

CEqBandWnd& CLSKorEqModule::GetBand(CEqBandWnd::Band band) {
    switch (band) {
        case CEqBandWnd::Low: return m_Low;
        case CEqBandWnd::Mid: return m_Mid;
        default: return m_High;
    }
}

CStaticBitmapButton* CLSKorEqModule::GetButton(UINT id) {
    for (int i = 0; i < kButtons; ++i)
        if (kButtonRows[i].id == id) return &m_Buttons[i];
    return nullptr;
}

void CLSKorEqModule::Refresh() {
    if (GetSafeHwnd() == nullptr) return;
    CGlobalKnobsNLeds* holder = GetKnobHolder();
    m_Low.SetHolder(holder);
    m_Mid.SetHolder(holder);
    m_High.SetHolder(holder);
    m_pHiqButton = nullptr;
    m_pBypassLed = nullptr;
    if (holder == nullptr) return;
    holder->LendEqButton(this);
    holder->LendEqLed(this);
    m_pHiqButton = holder->GetEqButton();
    m_pBypassLed = holder->GetEqLed();
    if (m_pHiqButton->GetSafeHwnd() != nullptr) {
        CRect r;
        m_pHiqButton->GetWindowRect(&r);
        m_pHiqButton->MoveWindow(449, 68, r.Width(), r.Height());
        m_pHiqButton->ShowWindow(SW_SHOW);
    }
    if (m_pBypassLed->GetSafeHwnd() != nullptr) {
        CRect r;
        m_pBypassLed->GetWindowRect(&r);
        m_pBypassLed->MoveWindow(542, 25, r.Width(), r.Height());
        m_pBypassLed->ShowWindow(SW_SHOW);
    }
}

void CLSKorEqModule::UpdateControls() {
    const int channel = GetCurrentChannel();
    if (m_pHiqButton != nullptr) m_pHiqButton->SetState(GetWord(channel, Hiq) != 0 ? 0 : 1);
    const std::uint8_t bypass = BypassByte(channel);
    m_Low.Bind(ChannelRecord(channel), channel, bypass);
    m_Mid.Bind(ChannelRecord(channel), channel, bypass);
    m_High.Bind(ChannelRecord(channel), channel, bypass);
    if (GetSafeHwnd() == nullptr) return;
    GetButton(BypassButton)->SetCheck(bypass != 0);
    KillTimer(kBypassTimer);
    SetTimer(kBypassTimer, kBypassRestartMs);
    Invalidate(FALSE);
}

void CLSKorEqModule::ShowChannelLabel(const std::string& label) {
    if (m_ChannelDisplay.GetSafeHwnd() == nullptr) return;
    m_ChannelDisplay.SetWide(label.size() > 2);
    std::u16string text(label.begin(), label.end());
    m_ChannelDisplay.SetChars(text, true);
}

bool CLSKorEqModule::IsListShown() const {
    return m_LinkedList.GetSafeHwnd() != nullptr && (m_LinkedList.GetStyle() & WS_VISIBLE) != 0;
}

void CLSKorEqModule::ShowList(bool show) {
    if (m_LinkedList.GetSafeHwnd() != nullptr) m_LinkedList.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CLSKorEqModule::SetLinkState(std::span<const std::uint8_t> data) {
    if (data.size() < 2 || GetSafeHwnd() == nullptr) return;
    const std::uint8_t kind = data[0];
    const std::uint8_t value = data[1];
    switch (kind) {
        case 1:
            GetButton(CopyButton)->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            if (data.size() > 2) m_CopySource.SetWindowText(fmt::sprintf("Copied: Ch %d", data[2] + 1));
            break;
        case 2:
            GetButton(PasteButton)->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            break;
        case 3: GetButton(SetupLinksButton)->SetCheck(value != 0); break;
        case 4:
            GetButton(ShowLinksButton)
                ->SetState(value != 0 ? CStaticBitmapButton::OffPressed : CStaticBitmapButton::Off);
            ShowList(value != 0 || GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On);
            break;
        case 6: {
            m_LinkedList.ResetContent();
            // The entries follow the kind and count bytes; never more than the event carries.
            const std::size_t count = std::min<std::size_t>(value, data.size() - 2);
            for (std::size_t i = 0; i < count; ++i)
                m_LinkedList.AddString(fmt::sprintf("%d", data[2 + i] + 1).c_str());
            break;
        }
        default: break;
    }
    Invalidate(FALSE);
}

LRESULT CLSKorEqModule::OnBitmapButton(WPARAM on, LPARAM lp) {
    auto* button = reinterpret_cast<CStaticBitmapButton*>(lp);
    for (CStaticBitmapButton& candidate : m_Buttons)
        if (&candidate == button) OnButton(candidate, on != 0, on == 0);
    Invalidate(FALSE);
    return 0;
}

void CLSKorEqModule::OnButton(CStaticBitmapButton& button, bool on, bool pressReport) {
    const bool linked = GetButton(LinkedChannelsButton)->GetState() >= CStaticBitmapButton::On;
    switch (button.GetDlgCtrlID()) {
        case BypassButton:
            button.SetCheck(FALSE);
            SendLinkCommand(Bypass);
            break;
        case CopyButton: SendLinkCommand(Copy); break;
        case PasteButton: SendLinkCommand(Paste); break;
        case SetupLinksButton:
            button.SetCheck(FALSE);
            SendLinkCommand(SetupLinks);
            break;
        case ShowLinksButton:
            // A press reports 0, the release of the push button 1.
            SendLinkSetting(kShowLinksSetting, pressReport ? 1 : 0);
            ShowList(pressReport || linked);
            break;
        case ClearLinksButton:
            if (GetSocket() == nullptr) break;
            if (ScreenMessageBox(nullptr, kClearText, kClearCaption, MB_YESNO, res::IDI_QUESTION) == IDYES)
                SendLinkCommand(ClearAllLinks);
            break;
        case LinkedChannelsButton: ShowList(on); break;
        case OrdButton:
            if (CWnd* main = GetParent()) main->SendMessage(kPageSelectMessage, kOrdPage, 0);
            break;
        case TimesFiveButton:
            if (GetSocket() == nullptr) break;
            SendLinkSetting(kTimesFiveSetting, on ? 1 : 0);
            CCurrentUserRegistryObject().WriteDword(SuiteRegistryKey, kTimesFiveValue, on ? 1 : 0);
            break;
        default: break;
    }
}

LRESULT CLSKorEqModule::OnHolderButton(WPARAM, LPARAM) {
    if (m_pHiqButton != nullptr) OnHiqClicked(m_pHiqButton->GetState() == 0);
    return 0;
}

void CLSKorEqModule::OnTimer(UINT_PTR id) {
    if (id == kBypassTimer) {
        BypassTick();
    } else if (id == kLockTimer) {
        if (m_bLinkLock != m_bLastLockApplied) ApplyLock(m_bLinkLock != 0);
    }
}

void CLSKorEqModule::BypassTick() {
    KillTimer(kBypassTimer);
    UINT next = kBypassIdleMs;
    if (BypassByte(GetCurrentChannel()) != 0) {
        m_bBlinkPhase = !m_bBlinkPhase;
        if (m_pBypassLed != nullptr)
            m_pBypassLed->SetState(m_bBlinkPhase ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
        next = m_bBlinkPhase ? kBypassLitMs : kBypassDimMs;
    } else {
        m_bBlinkPhase = false;
        if (m_pBypassLed != nullptr) m_pBypassLed->SetState(CStaticLeds::DimYellow);
    }
    SetTimer(kBypassTimer, next);
}

void CLSKorEqModule::ApplyLock(bool locked) {
    m_bLastLockApplied = locked ? 1 : 0;
    for (const UINT id : {SetupLinksButton, ShowLinksButton, ClearLinksButton, LinkedChannelsButton})
        GetButton(id)->EnableWindow(locked ? FALSE : TRUE);
}

HBRUSH CLSKorEqModule::OnCtlColor(CDC* dc, CWnd*, UINT ctlColor) {
    if (ctlColor != CTLCOLOR_LISTBOX && ctlColor != CTLCOLOR_STATIC) return nullptr;
    dc->SetTextColor(kListText);
    dc->SetBkColor(kListBack);
    return m_Brush;
}

void CLSKorEqModule::OnDestroy() {
    KillTimer(kBypassTimer);
    CDoubleBufferedStatic::OnDestroy();
}

}  // namespace korvane
