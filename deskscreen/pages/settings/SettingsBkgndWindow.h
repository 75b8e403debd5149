#pragma once
// The console settings page's drawn surface (640 x 356, the page's upper part): the page image
// with its fixed labels and boxes, the highlight over every lit area, the selected calibration
// section and entry filled, the entry labels of the shown section. A click on the button's
// release goes to the first area that holds the point; right clicks count only on the
// calibration buttons. What an area does is the page's (CConsoleSettingsWnd::OnArea).

#include <optional>
#include <vector>

#include "deskscreen/pages/settings/ConsoleSettingsWnd.h"
#include "deskscreen/widgets/DoubleBufferedStatic.h"

namespace korvane {

class CSettingsBkgndWindow : public CDoubleBufferedStatic {
public:
    static constexpr UINT kId = 1053;
    static constexpr int kWidth = 640, kHeight = 356;
    static constexpr POINT kEntryLabelsAt{390, 313};
    static constexpr COLORREF kSectionFill = RGB(200, 5, 24), kEntryFill = RGB(82, 138, 181);

    // An area where clicks count and where its lit state is drawn.
    struct Place {
        SettingsArea area;
        CRect hit;
        CRect highlight;
    };

    CSettingsBkgndWindow();
    ~CSettingsBkgndWindow() override;

    using CStatic::Create;
    BOOL Create(CConsoleSettingsWnd* page, CWnd* parent);

    // Every area, in the order clicks are tested.
    static const std::vector<Place>& Places();
    static const Place* Find(const SettingsArea& area);
    // The area a left (or right) click at point lands on.
    static std::optional<SettingsArea> HitTest(CPoint point, bool rightButton = false);
    // The entry label picture of a section (sections 0 and 1: of their page).
    static UINT EntryLabelPicture(int section, int page);

    // Repaints what shows one area.
    void InvalidateArea(const SettingsArea& area);

protected:
    BOOL OnEraseBkgnd(CDC* dc);
    void OnPaint();
    void OnLButtonUp(UINT flags, CPoint point);
    void OnRButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()

private:
    HBITMAP Picture(UINT id);

    CConsoleSettingsWnd* m_pPage = nullptr;
    HBITMAP m_hPage = nullptr;
    HBITMAP m_hHighlight = nullptr;
    std::vector<std::pair<UINT, HBITMAP>> m_Labels;
};

}  // namespace korvane
