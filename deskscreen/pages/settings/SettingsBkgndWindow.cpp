/*
 * Paints the settings surface and turns mouse releases on it into calls on the page object. One
 * table of places, built on first use, serves both ways: OnPaint walks it and asks the page which
 * areas are lit, and HitTest walks it to find the area under a click. The lit states live in the
 * page, so after a change the area has to be invalidated, which InvalidateArea does. Create comes
 * first: it stores the page pointer and loads the two bitmaps painting needs.
 */
#include "deskscreen/pages/settings/SettingsBkgndWindow.h"

#include <algorithm>

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/SettingsPictureIds.h"
#include "framework/drawing/Bitmap.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"

namespace korvane {

namespace {

constexpr int kHighlightWidth = 16, kHighlightHeight = 13;

// The old bitmap is put back before the DC goes, because a bitmap still selected into a DC cannot
// be deleted, and the destructor deletes these handles later. A null handle draws nothing.
void Blit(CDC& dc, HBITMAP bitmap, int x, int y, int w, int h) {
    if (bitmap == nullptr) return;
    CDC source;
    source.CreateCompatibleDC(&dc);
    HGDIOBJ old = source.SelectObject(bitmap);
    dc.BitBlt(x, y, w, h, &source, 0, 0, SRCCOPY);
    source.SelectObject(old);
    source.DeleteDC();
}

std::vector<CSettingsBkgndWindow::Place> MakePlaces() {
    using Place = CSettingsBkgndWindow::Place;
    std::vector<Place> places;
    // A 16 x 15 box lights below its top two rows; the larger boxes one right and three down.
    const auto box = [&](SettingsArea area, int left, int top, int right, int bottom) {
        places.push_back({area, CRect(left, top, right, bottom), CRect(left, top + 2, right, bottom)});
    };
    // The highlight rectangle is 18 x 17, but OnPaint copies at most 16 x 13 of it. For the box at
    // (460, 137) that paints 461 to 477 across and 140 to 153 down, so the drawn part stays inside
    // the box although the rectangle itself reaches past it.
    const auto large = [&](SettingsArea::Kind kind, int left, int top, int right, int bottom) {
        places.push_back({{kind, 0}, CRect(left, top, right, bottom), CRect(left + 1, top + 3, right + 1, bottom + 3)});
    };
    const auto filled = [&](SettingsArea area, int left, int top, int right, int bottom) {
        places.push_back({area, CRect(left, top, right, bottom), CRect(left, top, right, bottom)});
    };
    // Cells are numbered along the rows, six to a row. Row 2, column 3 is cell 15 at (123, 89): it
    // takes clicks on 24 x 14 pixels and lights a 16 x 12 rectangle from (127, 90).
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 6; ++c) {
            const int x = 48 + 25 * c, y = 59 + 15 * r;
            places.push_back({{SettingsArea::MonitorCell, 6 * r + c}, CRect(x, y, x + 24, y + 14),
                              CRect(x + 4, y + 1, x + 20, y + 13)});
        }
    }
    const int flagX[] = {51, 96, 141, 186};
    const int setX[] = {75, 112, 149, 186};
    for (int i = 0; i < 4; ++i) box({SettingsArea::Flag, i}, flagX[i], 188, flagX[i] + 16, 203);
    for (int i = 0; i < 4; ++i) box({SettingsArea::Flag, 4 + i}, setX[i], 214, setX[i] + 16, 229);
    // These flags go in pairs down a column, the even one above the odd one: i = 1 gives flag 12
    // at (112, 238) and flag 13 at (112, 262).
    for (int i = 0; i < 3; ++i) {
        box({SettingsArea::Flag, 10 + 2 * i}, setX[i], 238, setX[i] + 16, 253);
        box({SettingsArea::Flag, 11 + 2 * i}, setX[i], 262, setX[i] + 16, 277);
    }
    for (int s = 0; s < 4; ++s) box({SettingsArea::SpeakerSet, s}, setX[s], 286, setX[s] + 16, 301);
    const int selectorY[] = {53, 73, 101};
    for (int i = 0; i < 3; ++i) box({SettingsArea::Selector, i}, 331, selectorY[i], 347, selectorY[i] + 15);
    for (int o = 0; o < 4; ++o) box({SettingsArea::PowerUp, o}, 331, 156 + 20 * o, 347, 171 + 20 * o);
    box({SettingsArea::Selector, CConsoleSettingsWnd::kSetByStoreSelector}, 600, 215, 616, 230);
    box({SettingsArea::Flag, CConsoleSettingsWnd::kOscWithSlateFlag}, 600, 140, 616, 155);
    box({SettingsArea::Flag, CConsoleSettingsWnd::kOscTo2TFlag}, 600, 160, 616, 175);
    for (int b = 0; b < 8; ++b) filled({SettingsArea::CalSection, b}, 391 + 23 * b, 287, 407 + 23 * b, 302);
    for (int e = 0; e < 8; ++e) filled({SettingsArea::CalEntry, e}, 391 + 23 * e, 325, 407 + 23 * e, 340);
    box({SettingsArea::AutoTalkback, 0}, 331, 249, 347, 264);
    box({SettingsArea::TalkbackOutput, 0}, 331, 289, 347, 304);
    box({SettingsArea::LatchTalkback, 0}, 331, 269, 347, 284);
    large(SettingsArea::FncBravik, 460, 137, 478, 154);
    large(SettingsArea::FncQ290, 460, 157, 478, 174);
    large(SettingsArea::GroupsEnable, 460, 207, 478, 224);
    large(SettingsArea::GroupsSuspend, 460, 227, 478, 244);
    large(SettingsArea::ConsoleKorvane, 599, 45, 617, 62);
    large(SettingsArea::ConsoleBlack, 599, 64, 617, 81);
    box({SettingsArea::LockMonitor, 0}, 331, 309, 347, 324);
    box({SettingsArea::DLine, 0}, 331, 329, 347, 344);
    return places;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSettingsBkgndWindow, CDoubleBufferedStatic)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CSettingsBkgndWindow::CSettingsBkgndWindow() { res::RegisterDeskScreenResources(); }

CSettingsBkgndWindow::~CSettingsBkgndWindow() {
    // The window goes first, while the page bitmap it was given through SetBitmap still exists.
    DestroyWindow();
    for (HBITMAP bitmap : {m_hPage, m_hHighlight})
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (const auto& [id, bitmap] : m_Labels) DeleteObject(bitmap);
}

BOOL CSettingsBkgndWindow::Create(CConsoleSettingsWnd* page, CWnd* parent) {
    m_pPage = page;
    // SS_NOTIFY is what lets a static control receive mouse messages; without it the button
    // handlers would not run.
    if (!CDoubleBufferedStatic::Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_NOTIFY, CRect(0, 0, kWidth, kHeight),
                                       parent, kId))
        return FALSE;
    m_hPage = LoadBitmap(res::IDB_SETTINGS_PAGE);
    m_hHighlight = LoadBitmap(res::IDB_SETTINGS_HIGHLIGHT);
    SetBitmap(m_hPage);
    return TRUE;
}

const std::vector<CSettingsBkgndWindow::Place>& CSettingsBkgndWindow::Places() {
    static const std::vector<Place> places = MakePlaces();
    return places;
}

// The pointer stays valid for the rest of the program, since the table is not changed once built.
// An area listed twice would yield its first entry only.
const CSettingsBkgndWindow::Place* CSettingsBkgndWindow::Find(const SettingsArea& area) {
    const auto& places = Places();
    const auto it = std::find_if(places.begin(), places.end(), [&](const Place& p) { return p.area == area; });
    return it == places.end() ? nullptr : &*it;
}

std::optional<SettingsArea> CSettingsBkgndWindow::HitTest(CPoint point, bool rightButton) {
    for (const Place& place : Places()) {
        // PtInRect leaves out the right and bottom edges. The first monitor cell ends at x = 71
        // and the next starts at 73, so a click at x = 72 hits neither.
        if (!place.hit.PtInRect(point)) continue;
        const bool calibration = place.area.kind == SettingsArea::CalSection || place.area.kind == SettingsArea::CalEntry;
        if (rightButton && !calibration) return std::nullopt;
        return place.area;
    }
    return std::nullopt;
}

UINT CSettingsBkgndWindow::EntryLabelPicture(int section, int page) {
    constexpr UINT kOthers[] = {res::IDB_SETTINGS_CAL_8T, res::IDB_SETTINGS_CAL_MIX, res::IDB_SETTINGS_CAL_2T,
                                res::IDB_SETTINGS_CAL_AP, res::IDB_SETTINGS_CAL_LS, res::IDB_SETTINGS_CAL_REV};
    // Sections 0 and 1 share the eight channel pictures, chosen by page; the later ones ignore the
    // page. Section 5 takes kOthers[3], and out-of-range numbers are clamped, so section 12 shows
    // the last picture.
    if (section <= 1) return res::IDB_SETTINGS_CAL_CHANNELS[std::clamp(page, 0, 7)];
    return kOthers[std::clamp(section - 2, 0, 5)];
}

// Loads each picture once and keeps it in m_Labels, which owns the handle until the destructor;
// callers must not delete it.
HBITMAP CSettingsBkgndWindow::Picture(UINT id) {
    for (const auto& [known, bitmap] : m_Labels)
        if (known == id) return bitmap;
    HBITMAP bitmap = LoadBitmap(id);
    m_Labels.emplace_back(id, bitmap);
    return bitmap;
}

void CSettingsBkgndWindow::InvalidateArea(const SettingsArea& area) {
    if (GetSafeHwnd() == nullptr) return;
    if (const Place* place = Find(area)) {
        CRect both;
        // Both rectangles are needed, as a large box's highlight reaches one pixel right of its
        // click area and three below. The entry label strip belongs to no area, so this call does
        // not invalidate it when the shown section changes.
        both.UnionRect(&place->hit, &place->highlight);
        InvalidateRect(&both, FALSE);
    }
}

// Reports the background as erased: OnPaint covers the whole surface with the page image, and
// erasing first would only flicker.
BOOL CSettingsBkgndWindow::OnEraseBkgnd(CDC*) { return TRUE; }

void CSettingsBkgndWindow::OnPaint() {
    CPaintDC dc(this);
    Blit(dc, m_hPage, 0, 0, kWidth, kHeight);
    if (m_pPage == nullptr) return;
    const int section = m_pPage->GetCalSection();
    // The strip spans the eight entry buttons, which run from x = 391 to 568. It is drawn after
    // the page image, which would otherwise cover it.
    Blit(dc, Picture(EntryLabelPicture(section, m_pPage->GetCalPage())), kEntryLabelsAt.x, kEntryLabelsAt.y, 179, 10);
    for (const Place& place : Places()) {
        switch (place.area.kind) {
            case SettingsArea::CalSection:
                if (m_pPage->IsLit(place.area)) dc.FillSolidRect(&place.highlight, kSectionFill);
                break;
            case SettingsArea::CalEntry:
                if (m_pPage->IsLit(place.area)) dc.FillSolidRect(&place.highlight, kEntryFill);
                break;
            default:
                if (m_pPage->IsLit(place.area))
                    Blit(dc, m_hHighlight, place.highlight.left, place.highlight.top,
                         std::min(kHighlightWidth, place.highlight.Width()),
                         std::min(kHighlightHeight, place.highlight.Height()));
                break;
        }
    }
}

void CSettingsBkgndWindow::OnLButtonUp(UINT, CPoint point) {
    if (m_pPage == nullptr) return;
    if (const auto area = HitTest(point)) m_pPage->OnArea(*area, false);
}

void CSettingsBkgndWindow::OnRButtonUp(UINT, CPoint point) {
    if (m_pPage == nullptr) return;
    if (const auto area = HitTest(point, true)) m_pPage->OnArea(*area, true);
}

}  // namespace korvane
