/*
 * Lays out the dynamics page and keeps its controls in step with the channel record and the meter
 * readings. The record side runs through UpdateControls, which sets the switches, knobs, LEDs and
 * view pictures. The switches and LEDs are borrowed from the knob holder by Refresh, so their
 * pointers can be null and are tested before use. m_nView is the view wanted and m_nViewApplied
 * the one the switches are laid out for. UpdateMeterArea decides what fills the right edge, and
 * operator input leaves through OnOwnButton and OnHolderButton.
 */
#include "deskscreen/pages/modules/LSKorDynModule.h"

#include "deskscreen/pages/modules/KorEqModule.h"
#include "deskscreen/res/BitmapIds.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/EqPictureIds.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "deskscreen/widgets/BMButton.h"
#include "deskscreen/widgets/GlobalKnobsNLeds.h"
#include "deskscreen/widgets/StaticLeds.h"
#include "deskscreen/widgets/WidgetMessages.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"

namespace korvane {

namespace {


// Places are relative to the page. The last two pictures are 0 for buttons without a second set;
// Setup Links and Linked Channels use the same two pictures again in swapped order.
const ButtonRow kButtonRows[CLSKorDynModule::kButtons] = {
    {CLSKorDynModule::BypassButton, CRect(3, 163, 86, 195), res::IDB_EQ_BYPASS, res::IDB_EQ_BYPASS_PRESSED,
     res::IDB_EQ_BYPASS_ON, res::IDB_EQ_BYPASS_PRESSED},
    {CLSKorDynModule::CopyButton, CRect(87, 163, 154, 195), res::IDB_EQ_COPY, res::IDB_EQ_COPY_PRESSED, 0, 0},
    {CLSKorDynModule::PasteButton, CRect(155, 163, 223, 195), res::IDB_EQ_PASTE, res::IDB_EQ_PASTE_PRESSED, 0, 0},
    {CLSKorDynModule::SetupLinksButton, CRect(224, 163, 326, 195), res::IDB_EQ_SETUP_LINKS,
     res::IDB_EQ_SETUP_LINKS_PRESSED, res::IDB_EQ_SETUP_LINKS_PRESSED, res::IDB_EQ_SETUP_LINKS},
    {CLSKorDynModule::ShowLinksButton, CRect(327, 163, 445, 195), res::IDB_EQ_SHOW_LINKS,
     res::IDB_EQ_SHOW_LINKS_PRESSED, 0, 0},
    {CLSKorDynModule::ClearLinksButton, CRect(446, 163, 534, 195), res::IDB_EQ_CLEAR_LINKS,
     res::IDB_EQ_CLEAR_LINKS_PRESSED, 0, 0},
    {CLSKorDynModule::LinkedChannelsButton, CRect(535, 163, 636, 195), res::IDB_EQ_LINKED,
     res::IDB_EQ_LINKED_PRESSED, res::IDB_EQ_LINKED_PRESSED, res::IDB_EQ_LINKED},
    {CLSKorDynModule::ViewButton, CRect(8, 137, 78, 152), res::IDB_DYN_VIEW_COMP, res::IDB_DYN_VIEW_COMP_PRESSED,
     res::IDB_DYN_VIEW_GATE, res::IDB_DYN_VIEW_GATE_PRESSED},
    {CLSKorDynModule::MetersButton, CRect(588, 121, 633, 136), res::IDB_DYN_METERS, res::IDB_DYN_METERS_PRESSED, 0,
     0},
    {CLSKorDynModule::OrdButton, CRect(600, 137, 637, 152), res::IDB_EQ_ORD, res::IDB_EQ_ORD_PRESSED, 0, 0},
    {CLSKorDynModule::TimesFiveButton, CRect(573, 137, 610, 152), res::IDB_EQ_X5, res::IDB_EQ_X5_PRESSED,
     res::IDB_EQ_X5_ON, res::IDB_EQ_X5_ON_PRESSED},
};

// Index 0 belongs to the lowest meter row, as CreateMeter places the rows from the bottom up.
constexpr const char* kCompScale[CLSKorDynModule::kMeterRows] = {" 2", " 4", " 8", "12", "16", "20"};
constexpr const char* kExpScale[CLSKorDynModule::kMeterRows] = {" 2", " 5", "10", "15", "25", "40"};
constexpr COLORREF kText = RGB(141, 141, 141);

// The meter's pictures: off, green, yellow, red.
enum MeterPicture { MeterOff = 0, MeterGreen = 1, MeterYellow = 2, MeterRed = 3 };

}  // namespace

BEGIN_MESSAGE_MAP(CLSKorDynModule, CModulePageFrame)
    ON_MESSAGE(WM_BMBUTTON, &CLSKorDynModule::OnHolderButton)
END_MESSAGE_MAP()

CLSKorDynModule::CLSKorDynModule(CPageSink& console)
    : CKorDynModule(console),
      CModulePageFrame({kButtonRows, CRect(585, 6, 633, 135), kText, kTimesFiveValue, kClearText}),
      m_Knob1(console),
      m_Knob2(console),
      m_Knob3(console),
      m_Meters(this) {
    res::RegisterDeskScreenResources();
}

CLSKorDynModule::~CLSKorDynModule() {
    // The meters window was created without a parent, so destroying the page would not take it
    // along. Both windows go before the bitmaps their controls still show.
    m_Meters.DestroyWindow();
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
    for (HBITMAP bitmap : m_hViewPictures)
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (HBITMAP bitmap : m_hMeterPictures)
        if (bitmap != nullptr) DeleteObject(bitmap);
}

BOOL CLSKorDynModule::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    // Only the top left corner of the given rectangle counts; the page is fixed at 640 x 201. The
    // caller's text and style are ignored too, and without WS_VISIBLE the page stays hidden until
    // Show.
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 201);
    constexpr DWORD kStyle = WS_CHILD | WS_CLIPCHILDREN | SS_NOTIFY | SS_BITMAP;
    if (!CDoubleBufferedStatic::Create("", kStyle, place, parent, id)) return FALSE;
    CreateChildren();
    return TRUE;
}

void CLSKorDynModule::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_DYN_BACKGROUND);
    SetBitmap(m_hBackground);
    // Titles at 0 and 1, captions at 2 and 3, the compressor first in each pair;
    // UpdateViewPictures relies on these indexes.
    m_hViewPictures = {LoadBitmap(res::IDB_DYN_TITLE_COMP), LoadBitmap(res::IDB_DYN_TITLE_GATE),
                       LoadBitmap(res::IDB_DYN_CAPTION_COMP), LoadBitmap(res::IDB_DYN_CAPTION_GATE)};
    // The first four follow the MeterPicture enum; index 4 is the placeholder picture.
    m_hMeterPictures = {LoadBitmap(res::IDB_DYN_METER_OFF), LoadBitmap(res::IDB_DYN_METER_GREEN),
                        LoadBitmap(res::IDB_DYN_METER_YELLOW), LoadBitmap(res::IDB_DYN_METER_RED),
                        LoadBitmap(res::IDB_DYN_METER_PLACEHOLDER)};

    m_Knob1.CreateKnob(CRect(57, 45, 192, 146), this, kKnob1Id);
    m_Knob2.CreateKnob(CRect(192, 45, 327, 146), this, kKnob2Id);
    m_Knob3.CreateKnob(CRect(327, 45, 462, 146), this, kKnob3Id);
    for (CDynKnobWnd* knob : {static_cast<CDynKnobWnd*>(&m_Knob1), static_cast<CDynKnobWnd*>(&m_Knob2),
                              static_cast<CDynKnobWnd*>(&m_Knob3)}) {
        knob->ShowWindow(SW_SHOW);
    }
    // Borrows the switches and LEDs if a holder exists already. Without one the page has none
    // until a later Refresh.
    Refresh();
    CreateChannelDisplay();

    m_Placeholder.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(585, 36, 635, 119), this);
    m_Placeholder.SetBitmap(m_hMeterPictures[4]);
    m_Title.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(50, 17, 170, 35), this, kTitleId);
    m_Caption.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(110, 145, 440, 160), this, kCaptionId);

    CreateLinkControls();
    GetButton(ViewButton)->SetCheck(TRUE);

    m_Font12.CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    // Has to exist before CreateMeter, which sets it on the meter's labels.
    m_Font10.CreateFont(10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, FF_SWISS, "Tahoma");
    m_CopySource.SetFont(&m_Font12);
    m_LinkedList.SetFont(&m_Font12);
    CreateMeter();

    m_Meters.CreateHidden();
    // The title and caption did not exist yet when Refresh ran above, so their pictures are set
    // now.
    UpdateViewPictures();
    UpdateMeterArea();
    StartTimers();
}

// Builds the page's own small meter for the current channel. Row 0 lies at y 94 and row 5 at 54,
// with the labels one pixel higher than their LEDs. Nothing here is created visible;
// UpdateMeterArea shows the parts together.
void CLSKorDynModule::CreateMeter() {
    for (int k = 0; k < kMeterRows; ++k) {
        const int y = 94 - 8 * k;
        m_MeterLeds[0][k].Create("", WS_CHILD | SS_BITMAP, CRect(601, y, 609, y + 8), this);
        m_MeterLeds[1][k].Create("", WS_CHILD | SS_BITMAP, CRect(623, y, 631, y + 8), this);
        m_MeterScale[0][k].Create(kCompScale[k], WS_CHILD, CRect(591, y - 1, 599, y + 7), this);
        m_MeterScale[1][k].Create(kExpScale[k], WS_CHILD, CRect(613, y - 1, 621, y + 7), this);
        m_MeterScale[0][k].SetFont(&m_Font10);
        m_MeterScale[1][k].SetFont(&m_Font10);
    }
    m_MeterHeader.Create(" CMP   EXP", WS_CHILD, CRect(589, 41, 629, 51), this);
    m_MeterUnit.Create("dBu", WS_CHILD, CRect(605, 105, 620, 115), this);
    m_MeterHeader.SetFont(&m_Font10);
    m_MeterUnit.SetFont(&m_Font10);
    ShowCurrentLevels(0, 0);
}

void CLSKorDynModule::Show(int showCommand) {
    // Recorded before the window test, so a call made ahead of Create still counts for
    // OnReadingsChanged.
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() == nullptr) return;
    if (showCommand == SW_SHOW) {
        m_Knob1.ShowWindow(SW_SHOW);
        m_Knob2.ShowWindow(SW_SHOW);
        m_Knob3.ShowWindow(SW_SHOW);
        ShowWindow(showCommand);
        // OnReadingsChanged leaves the meter area alone while the page is hidden, so readings that
        // came in meanwhile take effect here.
        UpdateMeterArea();
        return;
    }
    ShowWindow(showCommand);
}

void CLSKorDynModule::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

CDynKnobWnd& CLSKorDynModule::GetKnobWindow(int knob) {
    if (knob == 0) return m_Knob1;
    if (knob == 1) return m_Knob2;
    return m_Knob3;
}

// Gives null while no LEDs are borrowed or when the index is out of range. The LED belongs to the
// holder: callers must not delete it or keep the pointer across a Refresh.
CStaticLeds* CLSKorDynModule::GetLed(int led) const {
    if (m_pLeds == nullptr || led < 0 || led > BypassLed) return nullptr;
    return &m_pLeds[led];
}

namespace {

// Moves a borrowed widget without resizing it; only the width and height of the screen rectangle
// are used. A missing widget or one without a window is skipped.
void Place(CWnd* widget, int x, int y, bool show) {
    if (widget == nullptr || widget->GetSafeHwnd() == nullptr) return;
    CRect r;
    widget->GetWindowRect(&r);
    widget->MoveWindow(x, y, r.Width(), r.Height());
    widget->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

}  // namespace

// Takes up the current knob holder and borrows its switches and LEDs for this page. It has to run
// again when the holder changes, since the page works with plain pointers into it.
void CLSKorDynModule::Refresh() {
    if (GetSafeHwnd() == nullptr) return;
    CGlobalKnobsNLeds* holder = GetKnobHolder();
    m_Knob1.SetHolder(holder);
    m_Knob2.SetHolder(holder);
    m_Knob3.SetHolder(holder);
    // Cleared before the holder is tested, so that without a holder no pointer to earlier widgets
    // remains.
    m_pExp = m_pSingleArrow = m_pDoubleArrow = nullptr;
    m_pLeds = nullptr;
    if (holder == nullptr) return;
    holder->LendDynButton1(this);
    holder->LendDynButton3(this);
    holder->LendDynButton2(this);
    holder->LendDynLeds(this);
    m_pExp = holder->GetDynButton1();
    m_pSingleArrow = holder->GetDynButton2();
    m_pDoubleArrow = holder->GetDynButton3();
    m_pLeds = holder->GetDynLeds();
    // Exp and the single arrow share the place at (449, 49), so only one of them may be visible.
    // The compressor layout is set first and the gate view then reverses it.
    Place(m_pExp, 449, 49, false);
    Place(m_pSingleArrow, 449, 49, true);
    Place(m_pDoubleArrow, 449, 79, true);
    const int ledX[4] = {240, 274, 393, 542};
    for (int i = 0; i < 4; ++i) Place(&m_pLeds[i], ledX[i], 25, true);
    m_nViewApplied = 1;
    if (m_nView == Gate) {
        Place(m_pExp, 449, 49, true);
        Place(m_pSingleArrow, 449, 49, false);
        Place(m_pDoubleArrow, 449, 79, false);
    } else if (m_nView == Compressor) {
        m_nViewApplied = 0;
    }
    // The LEDs take the current channel's state at once; the switches get theirs from the next
    // UpdateControls.
    UpdateLeds(CurrentMessage());
    UpdateViewPictures();
}

// Sets three LEDs from the record; the bypass LED is not touched here. Side chain value 2 lights
// Key, 1 lights EQ and any other value neither, so the two are not lit together. The fast attack
// LED reads a different word in each view.
void CLSKorDynModule::UpdateLeds(const DynChannelMessage& record) {
    if (m_pLeds == nullptr) return;
    // Words are stored low byte first: bytes 0x34 0x12 read as 0x1234.
    const auto word = [&](int w) { return record.record[w * 2] | (record.record[w * 2 + 1] << 8); };
    m_pLeds[KeyLed].SetState(word(SideChain) == 2 ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
    m_pLeds[EqLed].SetState(word(SideChain) == 1 ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
    if (m_nView == Compressor)
        m_pLeds[FastAttackLed].SetState(word(CompFastAttack) == 1 ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
    else if (m_nView == Gate)
        m_pLeds[FastAttackLed].SetState(word(GateFastAttack) == 1 ? CStaticLeds::Yellow : CStaticLeds::DimYellow);
}

// Also sets the check of the view button, on for the compressor and off for the gate, so the
// button follows the view in force and not the last click.
void CLSKorDynModule::UpdateViewPictures() {
    if (GetSafeHwnd() == nullptr) return;
    if (m_nView == Compressor) {
        m_Title.SetBitmap(m_hViewPictures[0]);
        m_Caption.SetBitmap(m_hViewPictures[2]);
        GetButton(ViewButton)->SetCheck(TRUE);
    } else if (m_nView == Gate) {
        m_Title.SetBitmap(m_hViewPictures[1]);
        m_Caption.SetBitmap(m_hViewPictures[3]);
        GetButton(ViewButton)->SetCheck(FALSE);
    }
}

void CLSKorDynModule::UpdateControls(const DynChannelMessage& record) {
    const auto word = [&](int w) { return record.record[w * 2] | (record.record[w * 2 + 1] << 8); };
    // The switch states are inverted against the record: a nonzero word gives state 0, a zero word
    // state 1.
    if (m_pExp != nullptr) m_pExp->SetState(word(Exp) != 0 ? 0 : 1);
    if (m_pSingleArrow != nullptr) m_pSingleArrow->SetState(word(SingleArrow) != 0 ? 0 : 1);
    if (m_pDoubleArrow != nullptr) m_pDoubleArrow->SetState(word(DoubleArrow) != 0 ? 0 : 1);
    // Swaps the switches only when the view has changed since they were laid out, and then records
    // the new layout.
    if (m_nView != m_nViewApplied && (m_nView == Compressor || m_nView == Gate)) {
        const bool gate = m_nView == Gate;
        if (m_pExp != nullptr && m_pExp->GetSafeHwnd() != nullptr) m_pExp->ShowWindow(gate ? SW_SHOW : SW_HIDE);
        for (CBMButton* arrow : {m_pSingleArrow, m_pDoubleArrow})
            if (arrow != nullptr && arrow->GetSafeHwnd() != nullptr) arrow->ShowWindow(gate ? SW_HIDE : SW_SHOW);
        m_nViewApplied = m_nView;
    }
    m_Knob1.Bind(record);
    m_Knob2.Bind(record);
    m_Knob3.Bind(record);
    ShowChannel(CKorEqModule::ChannelLabel(record.channel));
    // The knobs and the channel label are already updated at this point; what follows needs the
    // page's window.
    if (GetSafeHwnd() == nullptr) return;
    ShowBypass(IsBypassed(record.channel));
    UpdateLeds(record);
    UpdateViewPictures();
    if (CurrentHasReadings())
        ShowCurrentLevels(m_Readings.comp[GetCurrentChannel()], m_Readings.exp[GetCurrentChannel()]);
    // The new channel may have readings where the last one had none, or the reverse, so the meter
    // and the placeholder may have to change places.
    UpdateMeterArea();
    Invalidate(FALSE);
}

// Reads the header's own visible style, so the answer does not depend on whether the page itself
// is shown. The header can stand for the whole meter because UpdateMeterArea switches the parts
// together.
bool CLSKorDynModule::IsMeterShown() const {
    return m_MeterHeader.GetSafeHwnd() != nullptr && (m_MeterHeader.GetStyle() & WS_VISIBLE) != 0;
}

bool CLSKorDynModule::IsPlaceholderShown() const {
    return m_Placeholder.GetSafeHwnd() != nullptr && (m_Placeholder.GetStyle() & WS_VISIBLE) != 0;
}

HBITMAP CLSKorDynModule::GetMeterLedPicture(int column, int row) const {
    if (column < 0 || column > 1 || row < 0 || row >= kMeterRows) return nullptr;
    return m_MeterLeds[column][row].GetBitmap();
}

void CLSKorDynModule::UpdateMeterArea() {
    if (GetSafeHwnd() == nullptr) return;
    // The list, the meter and the placeholder share one area. An open list hides the other two;
    // otherwise readings for the current channel bring up the meter, and without them the
    // placeholder stands in.
    const bool meter = !m_bListShown && CurrentHasReadings();
    const bool placeholder = !m_bListShown && !meter;
    m_Placeholder.ShowWindow(placeholder ? SW_SHOW : SW_HIDE);
    const int show = meter ? SW_SHOW : SW_HIDE;
    GetButton(MetersButton)->ShowWindow(show);
    m_MeterHeader.ShowWindow(show);
    m_MeterUnit.ShowWindow(show);
    for (auto& column : m_MeterScale)
        for (CStatic& label : column) label.ShowWindow(show);
    for (auto& column : m_MeterLeds)
        for (CStatic& led : column) led.ShowWindow(show);
}

// A row lights when the level exceeds its index. Compressor level 3 gives two green rows and one
// yellow, and the red one needs 6. Dark rows share a single picture here, whatever their colour
// when lit.
void CLSKorDynModule::ShowCurrentLevels(int comp, int exp) {
    for (int k = 0; k < kMeterRows; ++k) {
        if (m_MeterLeds[0][k].GetSafeHwnd() == nullptr) return;
        int picture = MeterOff;
        if (comp > k) picture = k < 2 ? MeterGreen : (k < 5 ? MeterYellow : MeterRed);
        m_MeterLeds[0][k].SetBitmap(m_hMeterPictures[picture]);
        m_MeterLeds[1][k].SetBitmap(m_hMeterPictures[exp > k ? MeterGreen : MeterOff]);
    }
}

void CLSKorDynModule::OnReadingsChanged() {
    if (GetSafeHwnd() != nullptr && !m_bListShown && m_bShown && CurrentHasReadings()) UpdateMeterArea();
    // Passing kNoChannel leaves the window where the operator has scrolled it, instead of jumping
    // back to the current channel's bank with each reading.
    if (m_Meters.GetSafeHwnd() != nullptr && m_Meters.IsWindowVisible())
        m_Meters.Update(m_Readings, CLSKorDynMeters::kNoChannel);
}

void CLSKorDynModule::OpenMeters() {
    if (m_Meters.GetSafeHwnd() == nullptr) return;
    // Has to be read before ShowWindow below. A window that was hidden missed the readings and is
    // brought up to date at the current channel's bank; one already open keeps its scroll
    // position.
    const bool wasHidden = !m_Meters.IsWindowVisible();
    CRect main(0, 0, 0, 0);
    if (CWnd* parent = GetParent()) parent->GetWindowRect(&main);
    CRect own;
    m_Meters.GetWindowRect(&own);
    m_Meters.MoveWindow(main.left + 10, main.top + 10, own.Width(), own.Height());
    m_Meters.ShowWindow(SW_SHOW);
    m_Meters.SetForegroundWindow();
    if (wasHidden) m_Meters.Update(m_Readings, static_cast<std::uint8_t>(GetCurrentChannel()));
}

void CLSKorDynModule::ShowList(bool show) {
    // Set before UpdateMeterArea, which reads it to clear the area for the list or to fill it
    // again.
    m_bListShown = show;
    CModulePageFrame::ShowList(show);
    UpdateMeterArea();
}

void CLSKorDynModule::SetLinkState(std::span<const std::uint8_t> data) { ApplyLinkState(data); }

void CLSKorDynModule::OnOwnButton(CStaticBitmapButton& button, bool on) {
    switch (button.GetDlgCtrlID()) {
        case ViewButton:
            // The console answers with the other view's record; the button follows it then.
            button.SetCheck(on ? FALSE : TRUE);
            SendViewChange();
            break;
        case MetersButton: OpenMeters(); break;
        default: break;
    }
}

// Passes on which switch was clicked together with the states of all three. A switch that is not
// borrowed counts as 1, the state UpdateControls gives for a zero word.
LRESULT CLSKorDynModule::OnHolderButton(WPARAM id, LPARAM) {
    OnSwitchClicked(static_cast<int>(id), m_pExp != nullptr ? m_pExp->GetState() : 1,
                    m_pSingleArrow != nullptr ? m_pSingleArrow->GetState() : 1,
                    m_pDoubleArrow != nullptr ? m_pDoubleArrow->GetState() : 1);
    return 0;
}

}  // namespace korvane
