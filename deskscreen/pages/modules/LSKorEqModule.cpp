/*
 * Builds the EQ page's child windows and keeps them showing the current channel. The EQ base class
 * supplies channel records and link sending, while the frame base class supplies the window, the
 * button row and the timers. Create makes the page hidden, adds the bands and then borrows two
 * controls from a shared holder through Refresh. After that, UpdateControls pushes one channel's
 * values into the bands, the borrowed button and the bypass display, and clicks on the borrowed
 * button come back through OnHolderButton.
 */
#include "deskscreen/pages/modules/LSKorEqModule.h"

#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"

namespace korvane {

namespace {


// Each row gives the normal and pressed pictures, then the same pair for the switched-on state,
// with 0 where a button has no on state. The two toggles for setup and linked channels reuse their
// first pair swapped, so they look pressed while on. A row too few would still compile and leave a
// zeroed entry at the end.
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

}  // namespace

// Messages not listed here go on to the frame's own map.
BEGIN_MESSAGE_MAP(CLSKorEqModule, CModulePageFrame)
    ON_MESSAGE(WM_BMBUTTON, &CLSKorEqModule::OnHolderButton)
END_MESSAGE_MAP()

CLSKorEqModule::CLSKorEqModule(CPageSink& console)
    : CKorEqModule(console),
      CModulePageFrame({kButtonRows, CRect(590, 6, 633, 135), kListText, kTimesFiveValue, kClearText}),
      m_Low(console),
      m_Mid(console),
      m_High(console) {
    res::RegisterDeskScreenResources();
}

// The window is destroyed here, while the bands and the font are still alive, because members go
// only after this body. The background is deleted after the window that displays it.
CLSKorEqModule::~CLSKorEqModule() {
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
}

// Only the top left corner of the rect counts: a rect starting at (10, 20) gives a page from (10,
// 20) to (650, 221). The text and style arguments are ignored, and without WS_VISIBLE the page
// stays hidden until Show.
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

    // The bands are 135 pixels wide and stand edge to edge, at 57, 192 and 327, so changing one
    // width means moving its neighbours.
    m_Low.CreateBand(CRect(57, 30, 192, 131), this, kLowBandId);
    m_Mid.CreateBand(CRect(192, 30, 327, 131), this, kMidBandId);
    m_High.CreateBand(CRect(327, 30, 462, 131), this, kHighBandId);
    for (CEqBandWnd* band : {static_cast<CEqBandWnd*>(&m_Low), static_cast<CEqBandWnd*>(&m_Mid),
                             static_cast<CEqBandWnd*>(&m_High)}) {
        band->ShowWindow(SW_SHOW);
    }
    Refresh();
    CreateChannelDisplay();
    CreateLinkControls();

    // The font is a member because a control keeps only the handle it is given, so the font has to
    // outlive the text that uses it.
    m_CopyFont.CreateFont(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          NONANTIALIASED_QUALITY, FF_SWISS, "Arial");
    m_CopySource.SetFont(&m_CopyFont);
    StartTimers();
}

// The flag is stored even when there is no window yet, so IsPageVisible reports what was last
// asked for. Hiding leaves the bands' own state alone, since a hidden parent hides its children
// anyway.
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

CEqBandWnd& CLSKorEqModule::GetBand(CEqBandWnd::Band band) {
    switch (band) {
        case CEqBandWnd::Low: return m_Low;
        case CEqBandWnd::Mid: return m_Mid;
        default: return m_High;
    }
}

// Takes the HIQ button and bypass LED for this page and can be called again to take them back.
// Both pointers are cleared first, so without a holder the other methods find null and skip the
// button. The holder keeps ownership; nothing here deletes either control.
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
        // GetWindowRect answers in screen coordinates, so only the width and height are used; the
        // position is relative to the parent.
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
    // The button state is the inverse of the stored word: a word of 1 gives state 0, and a word of
    // 0 gives state 1. OnHolderButton applies the same inversion, so the two must change together.
    if (m_pHiqButton != nullptr) m_pHiqButton->SetState(GetWord(channel, Hiq) != 0 ? 0 : 1);
    const std::uint8_t bypass = BypassByte(channel);
    m_Low.Bind(ChannelRecord(channel), channel, bypass);
    m_Mid.Bind(ChannelRecord(channel), channel, bypass);
    m_High.Bind(ChannelRecord(channel), channel, bypass);
    // The bands are bound even without a page window; only the bypass display and the repaint need
    // one.
    if (GetSafeHwnd() == nullptr) return;
    ShowBypass(bypass != 0);
    Invalidate(FALSE);
}

// Tests the list's own style bit, so the answer can be true while the page around it is hidden.
bool CLSKorEqModule::IsListShown() const {
    return m_LinkedList.GetSafeHwnd() != nullptr && (m_LinkedList.GetStyle() & WS_VISIBLE) != 0;
}

void CLSKorEqModule::SetLinkState(std::span<const std::uint8_t> data) { ApplyLinkState(data); }

LRESULT CLSKorEqModule::OnHolderButton(WPARAM, LPARAM) {
    if (m_pHiqButton != nullptr) OnHiqClicked(m_pHiqButton->GetState() == 0);
    return 0;
}

}  // namespace korvane
