/*
 * Shows a single control enlarged, with its title, while its live and stored values differ.
 * SetKnob replaces the control and resets its scale and values, so the index, type and scale
 * setters have to follow it, and the two update methods come after the index is set. Those read
 * this panel's own m_Live and m_Stored rather than calling FetchValues.
 */
#include "deskscreen/pages/recall/LSRecallPanelBig.h"

#include <QPainter>

#include "deskscreen/res/RecallPictureIds.h"
#include "framework/drawing/Font.h"
#include "framework/drawing/Resources.h"

namespace korvane {

using namespace recall;

namespace {

constexpr double kPi = 3.1415926535;
constexpr int kBigKnob = 122;

UINT LargeKnob(int knobType) {
    switch (knobType) {
        case 0: return res::IDB_RECALL_KNOB_TYPE0_BIG;
        case 8: return res::IDB_RECALL_KNOB_TYPE8_BIG;
        default: return res::IDB_RECALL_KNOB_BIG;
    }
}

}  // namespace

BOOL CLSRecallPanelBig::CreateDisplay(CWnd* page) {
    return CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(0), "RecallPanelBigControl", WS_CHILD | WS_VISIBLE, 420, 97,
                    kSize, kSize, page->GetSafeHwnd(), nullptr);
}

void CLSRecallPanelBig::SetBackground(UINT bitmap) {
    m_nBackground = bitmap;
    SetBackgroundBitmap(bitmap);
}

void CLSRecallPanelBig::SetKnob(const ControlDescriptor& descriptor) {
    m_Controls.clear();
    AddControls(std::span<const ControlDescriptor>(&descriptor, 1));
}

void CLSRecallPanelBig::SetPointerScale(int scale) {
    for (Control& c : m_Controls) c.scale = scale;
}

void CLSRecallPanelBig::SetControlIndex(int index) {
    for (Control& c : m_Controls) c.index = index;
}

void CLSRecallPanelBig::SetKnobType(int type) {
    for (Control& c : m_Controls) c.knobType = type;
}

void CLSRecallPanelBig::UpdateLiveValue() {
    // An index outside the table clears the value, whereas FetchValues would keep the old one.
    for (Control& c : m_Controls)
        c.live = c.index >= 0 && c.index < kTableEntries ? m_Live[static_cast<std::size_t>(c.index)] : kNoValue;
}

void CLSRecallPanelBig::UpdateStoredValue() {
    for (Control& c : m_Controls)
        c.stored = c.index >= 0 && c.index < kTableEntries ? m_Stored[static_cast<std::size_t>(c.index)] : kNoValue;
}

QImage CLSRecallPanelBig::Render() {
    QImage image = m_Background.convertToFormat(QImage::Format_RGB32);
    // Display mode 1 blanks a single rendering: it is reset here, so the next call draws the
    // control again unless m_bMatchBlank is set.
    if (m_bMatchBlank || m_nDisplayMode == 1) {
        m_nDisplayMode = 0;
        return image;
    }
    if (m_Controls.empty()) return image;
    // A copy, so that moving the knob to its place in the display leaves the stored control's
    // position alone.
    Control c = m_Controls.front();
    // A failed strip compares the live value with itself: nothing is drawn.
    if (m_bFailed || RecallValuesMatch(c.live, c.stored)) return image;
    if (!m_bFaderShown) {
        c.x = kKnobX;
        c.y = kKnobY;
        // At scale 25 this is about 15.7, so the pointer runs from radius 3 to 18.7. The mark runs
        // from about 67.8 to 79.8, as 122 / 10 is an integer division giving 12.
        const double length = 5.0 * c.scale / 25 * kPi;
        const double mark = kBigKnob / 1.8;
        DrawKnob(image, c, LargeKnob(c.knobType), CPoint(kPivotX, kPivotY), 3, 3 + length, mark, mark + kBigKnob / 10);
    }
    QPainter p(&image);
    QFont font(QString::fromStdString(detail::MapFontFace("Arial")));
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    // A title too wide for the display is cut ten pixels from either side; the text itself is
    // centred on the full 200.
    const QRect clip(10, 158, 180, 40);
    p.setClipRect(clip);
    p.drawText(QRect(0, 168, 200, 20), Qt::AlignCenter, QString::fromStdString(m_strTitle));
    return image;
}

}  // namespace korvane
