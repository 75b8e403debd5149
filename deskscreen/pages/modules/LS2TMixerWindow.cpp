/*
 * Puts the mixer state held by C2TMixerWnd on screen through a fixed set of child labels, spins
 * and caption pictures. Create builds the children once; from then on Refresh moves, shows, hides
 * and relabels them for the extended or the basic layout and for the current bank. Input takes the
 * other direction: clicks and spin moves arrive in OnLabel and OnSpin, which pass them to
 * OnLabelClicked and OnSpinChanged. Control ids double as array indices, so the label ids and the
 * spin ids must each stay one unbroken run.
 */
#include "deskscreen/pages/modules/LS2TMixerWindow.h"

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/ModulePictureIds.h"
#include "framework/drawing/Bitmap.h"

namespace korvane {

namespace {

constexpr UINT kFirstLabel = C2TMixerWnd::BankLabel;
constexpr UINT kFirstSpin = C2TMixerWnd::Spin1;
// Left edges of the four columns, 135 pixels apart; switches, level labels and spins are all
// placed from them.
constexpr int kColumnX[4] = {78, 213, 348, 483};

struct Caption {
    UINT picture;
    CRect place;
};

// The column captions of each layout; an empty picture leaves the slot hidden.
const Caption kGroupCaptions[5] = {{res::IDB_2T_GRP1, CRect(106, 48, 128, 63)},
                                   {res::IDB_2T_GRP2, CRect(241, 48, 263, 63)},
                                   {res::IDB_2T_GRP3, CRect(376, 48, 398, 63)},
                                   {res::IDB_2T_GRP4, CRect(511, 48, 533, 63)},
                                   {res::IDB_2T_LEVEL, CRect(214, 7, 256, 22)}};
// In this bank the fourth column takes the level picture, which the group layout shows in its
// fifth slot instead.
const Caption kSurroundCaptions[5] = {{res::IDB_2T_SUR1, CRect(112, 48, 122, 63)},
                                      {res::IDB_2T_SUR2, CRect(247, 48, 256, 63)},
                                      {res::IDB_2T_SUR3, CRect(370, 48, 406, 63)},
                                      {res::IDB_2T_LEVEL, CRect(502, 48, 544, 63)},
                                      {0, CRect()}};
const Caption kBasicCaptions[5] = {{res::IDB_2T_BASIC_BANK, CRect(98, 18, 140, 33)},
                                   {res::IDB_2T_BASIC_FEED, CRect(230, 18, 278, 33)},
                                   {res::IDB_2T_BASIC_OSC, CRect(354, 18, 423, 33)},
                                   {res::IDB_2T_LEVEL, CRect(502, 18, 544, 33)},
                                   {res::IDB_2T_BASIC_LEVEL, CRect(497, 93, 549, 108)}};

// Gives the place of a label in the extended layout; Refresh derives the basic one from it.
// Whatever is neither a named case nor a switch is taken for a level label, so the id must be one
// of the twelve: any other would index kColumnX out of range. Switch3, for example, gets x = 348
// and the rectangle 348, 65, 428, 83.
CRect LabelPlace(UINT id) {
    switch (id) {
        case C2TMixerWnd::BankLabel: return CRect(6, 5, 41, 23);
        case C2TMixerWnd::PostPreLabel: return CRect(599, 5, 634, 23);
        case C2TMixerWnd::ExtraSwitchLabel: return CRect(259, 5, 339, 23);
        case C2TMixerWnd::ExtraLevelLabel: return CRect(343, 5, 411, 23);
        default: break;
    }
    if (id >= C2TMixerWnd::Switch1 && id <= C2TMixerWnd::Switch4) {
        const int x = kColumnX[id - C2TMixerWnd::Switch1];
        return CRect(x, 65, x + 80, 83);
    }
    const int x = kColumnX[id - C2TMixerWnd::Level1];
    return CRect(x, 110, x + 68, 128);
}

CRect SpinPlace(UINT id) {
    if (id == C2TMixerWnd::ExtraSpin) return CRect(412, 5, 423, 23);
    // A level label is 68 pixels wide, so 69 leaves a gap of one pixel before its spin: Spin2
    // starts at 213 + 69 = 282.
    const int x = kColumnX[id - C2TMixerWnd::Spin1] + 69;
    return CRect(x, 110, x + 11, 128);
}

// Pairs a spin with the label that shows its value: by equal offset for the columns, so Spin3 goes
// with Level3, and by name for the extra pair.
UINT BuddyOf(UINT spin) {
    return spin == C2TMixerWnd::ExtraSpin ? C2TMixerWnd::ExtraLevelLabel
                                          : C2TMixerWnd::Level1 + (spin - C2TMixerWnd::Spin1);
}

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

}  // namespace

BEGIN_MESSAGE_MAP(CLS2TMixerWindow, CDoubleBufferedStatic)
    ON_CONTROL_RANGE(STN_CLICKED, C2TMixerWnd::BankLabel, C2TMixerWnd::Level4, &CLS2TMixerWindow::OnLabel)
    ON_NOTIFY(UDN_DELTAPOS, C2TMixerWnd::Spin1, &CLS2TMixerWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, C2TMixerWnd::Spin2, &CLS2TMixerWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, C2TMixerWnd::Spin3, &CLS2TMixerWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, C2TMixerWnd::Spin4, &CLS2TMixerWindow::OnSpin)
    ON_NOTIFY(UDN_DELTAPOS, C2TMixerWnd::ExtraSpin, &CLS2TMixerWindow::OnSpin)
END_MESSAGE_MAP()

CLS2TMixerWindow::CLS2TMixerWindow(CPageSink& console) : C2TMixerWnd(console) { res::RegisterDeskScreenResources(); }

CLS2TMixerWindow::~CLS2TMixerWindow() {
    // The windows go before the bitmaps, so that no static still shows a picture while it is
    // deleted. The caption map holds one handle per picture id, so a picture shared by several
    // layouts is deleted once.
    DestroyWindow();
    if (m_hBackground != nullptr) DeleteObject(m_hBackground);
    for (const auto& [id, bitmap] : m_CaptionPictures) DeleteObject(bitmap);
}

BOOL CLS2TMixerWindow::Create(const char*, DWORD, const CRect& rect, CWnd* parent, UINT id) {
    // Just the top left corner of the caller's rectangle counts; the size is fixed. The text and
    // style arguments are ignored, and without WS_VISIBLE the page stays hidden until Show.
    const CRect place(rect.left, rect.top, rect.left + 640, rect.top + 161);
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_CLIPCHILDREN | SS_BITMAP | SS_NOTIFY, place, parent, id))
        return FALSE;
    CreateChildren();
    return TRUE;
}

// The order matters: the labels must exist before the spins take them as buddies, and every child
// must exist before Refresh lays them out.
void CLS2TMixerWindow::CreateChildren() {
    m_hBackground = LoadBitmap(res::IDB_2T_BACKGROUND);
    SetBitmap(m_hBackground);
    for (int i = 0; i < kLabels; ++i) {
        const UINT id = kFirstLabel + static_cast<UINT>(i);
        CFilingLabelWnd& label = m_Labels[static_cast<std::size_t>(i)];
        label.Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER, LabelPlace(id), this, id);
        label.SetFontHeight(14);
        label.SetFontWeight(FW_BOLD);
        Select(id, false);
    }
    for (int i = 0; i < kSpins; ++i) {
        const UINT id = kFirstSpin + static_cast<UINT>(i);
        CKorvaneSpinButtonCtrl& spin = m_Spins[static_cast<std::size_t>(i)];
        spin.Create(WS_CHILD | WS_VISIBLE, SpinPlace(id), this, id);
        spin.SetBuddyWnd(GetLabel(BuddyOf(id)));
        // For the extra spin, range and scale are set here and nowhere else in this class's code.
        // The column spins get starting values, which Refresh replaces according to layout and
        // bank.
        if (id == ExtraSpin) {
            spin.SetRange(kNarrowLower, kNarrowUpper);
            spin.SetScale(1.0, 1);
            spin.m_bLowerInfinity = TRUE;
        } else {
            spin.SetRange(kWideLower, kWideUpper);
            spin.SetScale(0.1, 1);
        }
        spin.SetPosition(0);
    }
    // Created hidden and one pixel in size; PlaceCaptions gives each slot its place and picture.
    for (CStatic& caption : m_Captions) caption.Create("", WS_CHILD | SS_BITMAP, CRect(0, 0, 1, 1), this);
    Refresh();
}

CFilingLabelWnd* CLS2TMixerWindow::GetLabel(UINT id) {
    // Both bounds are needed: with unsigned ids, one below the first would wrap to a huge index.
    if (id < kFirstLabel || id >= kFirstLabel + kLabels) return nullptr;
    return &m_Labels[id - kFirstLabel];
}

CKorvaneSpinButtonCtrl* CLS2TMixerWindow::GetSpin(UINT id) {
    if (id < kFirstSpin || id >= kFirstSpin + kSpins) return nullptr;
    return &m_Spins[id - kFirstSpin];
}

std::string CLS2TMixerWindow::LabelText(UINT id) {
    std::string text;
    if (CFilingLabelWnd* label = GetLabel(id)) label->GetWindowText(text);
    return text;
}

bool CLS2TMixerWindow::IsLabelShown(UINT id) {
    CFilingLabelWnd* label = GetLabel(id);
    // Tests the label's own style bit, so a label can count as shown while the page around it is
    // hidden.
    return label != nullptr && label->GetSafeHwnd() != nullptr && (label->GetStyle() & WS_VISIBLE) != 0;
}

void CLS2TMixerWindow::Select(UINT id, bool selected) {
    CFilingLabelWnd* label = GetLabel(id);
    if (label == nullptr) return;
    label->SetTextColour(selected ? kSelectedText : kPlainText);
    label->SetBkColour(selected ? kSelectedBack : kPlainBack);
    label->Invalidate();
}

void CLS2TMixerWindow::Show(int showCommand) {
    // Recorded even when there is no window yet, because IsPageVisible answers from this flag and
    // not from the window.
    m_bShown = showCommand != SW_HIDE;
    if (GetSafeHwnd() != nullptr) ShowWindow(showCommand);
}

void CLS2TMixerWindow::Redraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void CLS2TMixerWindow::PlaceCaptions() {
    // The bank counts in the extended layout only; the basic one has a single table.
    const Caption* captions = !m_bExtended ? kBasicCaptions : (GetBank() == Surround ? kSurroundCaptions : kGroupCaptions);
    for (int i = 0; i < kCaptions; ++i) {
        CStatic& slot = m_Captions[static_cast<std::size_t>(i)];
        const Caption& c = captions[i];
        if (c.picture == 0) {
            // Clearing the picture as well makes GetCaption return null for an unused slot.
            slot.SetBitmap(nullptr);
            slot.ShowWindow(SW_HIDE);
            continue;
        }
        slot.MoveWindow(c.place);
        // A first lookup inserts a null handle, and the reference lets the loaded bitmap be stored
        // in its place. Each picture is thus loaded once and reused, such as the level picture
        // found in all three tables.
        HBITMAP& picture = m_CaptionPictures[c.picture];
        if (picture == nullptr) picture = LoadBitmap(c.picture);
        slot.SetBitmap(picture);
        slot.ShowWindow(SW_SHOW);
    }
}

// Brings every child in line with the current state and can be called at any time: without a
// window it does nothing. Each branch must undo what the other one hid, moved or coloured, since
// the children are kept when the layout changes.
void CLS2TMixerWindow::Refresh() {
    if (GetSafeHwnd() == nullptr) return;
    const bool surround = GetBank() == Surround;
    const auto show = [this](UINT id, bool on) {
        if (CFilingLabelWnd* label = GetLabel(id)) label->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    const auto showSpin = [this](UINT id, bool on) { GetSpin(id)->ShowWindow(on ? SW_SHOW : SW_HIDE); };
    const auto setText = [this](UINT id, const char* text) { GetLabel(id)->SetWindowText(text); };
    // Range and scale go in before the position, so that the value is set under the limits of the
    // new layout.
    const auto setSpin = [this](UINT id, int lower, int upper, double step, int decimals) {
        CKorvaneSpinButtonCtrl* spin = GetSpin(id);
        spin->SetRange(lower, upper);
        spin->SetScale(step, decimals);
        spin->SetPosition(SpinPosition(id));
    };
    for (int k = 0; k < 4; ++k) {
        const UINT id = Switch1 + static_cast<UINT>(k);
        const CRect place = LabelPlace(id);
        GetLabel(id)->MoveWindow(place.left, m_bExtended ? 65 : 35, place.Width(), place.Height());
    }
    // In the basic layout these two labels act as buttons with centred names. With their spins
    // hidden they grow by 12 to 80 pixels, the width of a switch label. SS_CENTER and SS_RIGHT are
    // values of one type field, not separate flags, so the old one must be removed: both together
    // would read as SS_ICON.
    for (const UINT id : {Level1, Level2}) {
        const CRect place = LabelPlace(id);
        CFilingLabelWnd* label = GetLabel(id);
        if (m_bExtended) {
            label->MoveWindow(place);
            label->ModifyStyle(SS_CENTER, SS_RIGHT);
        } else {
            label->MoveWindow(place.left, place.top, place.Width() + 12, place.Height());
            label->ModifyStyle(SS_RIGHT, SS_CENTER);
        }
    }
    if (m_bExtended) {
        for (const UINT id : {BankLabel, PostPreLabel, Level3}) show(id, true);
        for (const UINT id : {Spin1, Spin2, Spin3}) {
            showSpin(id, true);
            setSpin(id, kWideLower, kWideUpper, 0.1, 1);
        }
        // The surround bank moves the fourth spin in whole steps over the narrow range; the group
        // bank treats it like the other three.
        if (surround) setSpin(Spin4, kNarrowLower, kNarrowUpper, 1.0, 0);
        else setSpin(Spin4, kWideLower, kWideUpper, 0.1, 1);
        show(ExtraSwitchLabel, !surround);
        show(ExtraLevelLabel, !surround);
        showSpin(ExtraSpin, !surround);
        if (!surround) {
            setText(ExtraSwitchLabel, OnOff((m_Switches.switches & kExtraBit) != 0));
            GetSpin(ExtraSpin)->SetPosition(SpinPosition(ExtraSpin));
        }
        for (int k = 1; k <= 4; ++k) setText(Switch1 + static_cast<UINT>(k - 1), OnOff(ChannelSwitch(k)));
        // Removes the highlight that the basic layout may have left on these four.
        for (const UINT id : {Switch1, Switch2, Level1, Level2}) Select(id, false);
    } else {
        // Level4, Spin4 and the four switch labels are missing here because both layouts show
        // them.
        for (const UINT id : {BankLabel, PostPreLabel, Level3, ExtraSwitchLabel, ExtraLevelLabel}) show(id, false);
        for (const UINT id : {Spin1, Spin2, Spin3, ExtraSpin}) showSpin(id, false);
        setSpin(Spin4, kNarrowLower, kNarrowUpper, 1.0, 0);
        setText(Switch1, "5.1");
        setText(Switch2, "8T POST");
        setText(Switch3, OnOff(m_bOscillatorShown));
        // The same bit that ExtraSwitchLabel shows in the extended group layout.
        setText(Switch4, OnOff((m_Switches.switches & kExtraBit) != 0));
        setText(Level1, "GRP");
        setText(Level2, "8T PRE");
        for (const UINT id : {Switch1, Switch2, Level1, Level2}) Select(id, IsSelected(id));
    }
    setText(BankLabel, surround ? "5.1" : "GRP");
    setText(PostPreLabel, IsPost() ? "POST" : "PRE");
    PlaceCaptions();
    Invalidate(FALSE);
}

void CLS2TMixerWindow::OnLabel(UINT id) { OnLabelClicked(id); }

// Serves all five spins; idFrom tells which one moved.
void CLS2TMixerWindow::OnSpin(NMHDR* header, LRESULT* result) {
    // The spin has moved itself within its range already.
    if (CKorvaneSpinButtonCtrl* spin = GetSpin(static_cast<UINT>(header->idFrom))) {
        OnSpinChanged(static_cast<UINT>(header->idFrom), spin->Position());
    }
    *result = 0;
}

}  // namespace korvane
