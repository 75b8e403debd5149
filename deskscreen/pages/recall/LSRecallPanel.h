#pragma once
// A section panel of the recall page: the picture of one console section's front panel with,
// for every control whose live value is out of place, a knob, a light pointer at the live value
// and a magenta mark at the stored one. Controls that match are not drawn, so the picture
// empties as the operator works. The values come from the shared tables of the strip on display.

#include <QImage>

#include <span>
#include <string>
#include <vector>

#include "common/gui/RecallPanelPalette.h"
#include "deskscreen/pages/recall/RecallLayout.h"
#include "framework/drawing/Rect.h"
#include "framework/windows/Wnd.h"

namespace korvane {

class CLSRecallPanel : public CWnd {
public:
    struct Control {
        int x = 0;
        int y = 0;
        int index = 0;
        int live = recall::kNoValue;
        int stored = recall::kNoValue;
        bool enabled = true;
        int penCode = 5;
        int knobType = 7;
        int scale = 25;
        CRect redraw;
        std::string name;
    };
    static constexpr int kPanelTop = 74;
    static constexpr COLORREF kPointerColour = RecallLightGreyColour;
    static constexpr COLORREF kTargetColour = RecallMagentaColour;

    CLSRecallPanel();
    ~CLSRecallPanel() override;

    // A hidden child of the page at (left, 74), the background's size plus the sunken edge.
    BOOL CreatePanel(const char* windowName, int left, CWnd* page);
    void SetBackgroundBitmap(UINT bitmap);
    // Appends the table's controls (no values yet, enabled, scale 25) with their names.
    void AddControls(std::span<const recall::ControlDescriptor> table);
    // Each control's redraw rectangle, 23 pixels round its centre within width x height.
    virtual void AddControlRects(int width, int height);
    // The live and stored values from the shared tables.
    void FetchValues();
    bool AllControlsMatch();
    bool ControlMatches(int i);
    void InvalidateControls();
    const std::string& GetControlName(int i) const;
    int GetKnobType(int i) const;
    int GetControlCount() const { return static_cast<int>(m_Controls.size()); }
    const Control& GetControl(int i) const { return m_Controls.at(static_cast<std::size_t>(i)); }
    int GetBackgroundWidth() const { return m_Background.width(); }
    int GetBackgroundHeight() const { return m_Background.height(); }

    // The panel as it paints now (from the values last fetched).
    virtual QImage Render();

    // The angle of a value in degrees (21: 211, 126: 360, 232: about 150.4) and the point at
    // radius r from (cx, cy) in that direction.
    static double ValueAngle(int value);
    static CPoint PointAt(int cx, int cy, double radius, int value);
    // The picture with its top-left pixel's colour made transparent.
    static QImage TransparentPicture(UINT bitmap);

protected:
    static bool Mismatch(const Control& control);
    // A knob of the control's type, its live pointer and its target mark.
    static void DrawKnob(QImage& image, const Control& control, UINT knobPicture, CPoint pivot, double pointerFrom,
                         double pointerTo, double markFrom, double markTo);

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

    std::vector<Control> m_Controls;
    QImage m_Background;
};

}  // namespace korvane
