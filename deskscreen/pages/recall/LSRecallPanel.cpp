/*
 * Paints a console section with a knob, pointer and target mark for each enabled control whose
 * live and stored values differ. The background has to be set before the window is created, since
 * it gives the size, and the controls must be added before their redraw rectangles are worked out.
 * FetchValues copies the shared tables into the controls, and Render draws from those copies. A
 * repaint alone therefore shows no new table values until something fetches them.
 */
#include "deskscreen/pages/recall/LSRecallPanel.h"

#include <QPainter>

#include <cmath>
#include <map>

#include "deskscreen/res/DeskScreenResources.h"
#include "deskscreen/res/RecallPictureIds.h"
#include "framework/drawing/DC.h"
#include "framework/drawing/PaintDC.h"
#include "framework/drawing/Resources.h"

namespace korvane {

using namespace recall;

namespace {

constexpr double kPi = 3.1415926535;
// Covers the target mark, which ends 21 pixels from the centre and gains two more from half the
// pen's width.
constexpr int kRedrawHalf = 23;

QColor ColourOf(COLORREF colour) { return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

UINT PanelKnob(int knobType) {
    switch (knobType) {
        case 0: return res::IDB_RECALL_KNOB_TYPE0;
        case 8: return res::IDB_RECALL_KNOB_TYPE8;
        default: return res::IDB_RECALL_KNOB;
    }
}

}  // namespace

BEGIN_MESSAGE_MAP(CLSRecallPanel, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CLSRecallPanel::CLSRecallPanel() { res::RegisterDeskScreenResources(); }

CLSRecallPanel::~CLSRecallPanel() { DestroyWindow(); }

BOOL CLSRecallPanel::CreatePanel(const char* windowName, int left, CWnd* page) {
    const int w = m_Background.width();
    const int h = m_Background.height();
    // The client edge takes two pixels on each side, so the extra four leave a client area exactly
    // as large as the picture.
    return CreateEx(WS_EX_CLIENTEDGE, AfxRegisterWndClass(0), windowName, WS_CHILD, left, kPanelTop, w + 4, h + 4,
                    page->GetSafeHwnd(), nullptr);
}

void CLSRecallPanel::SetBackgroundBitmap(UINT bitmap) {
    m_Background = CResources::Bitmap(bitmap).value_or(QImage());
}

void CLSRecallPanel::AddControls(std::span<const ControlDescriptor> table) {
    for (const ControlDescriptor& d : table) {
        Control c;
        c.x = d.x;
        c.y = d.y;
        c.index = d.index;
        c.penCode = d.penCode;
        c.knobType = d.knobType;
        c.name = d.name;
        m_Controls.push_back(c);
    }
}

void CLSRecallPanel::AddControlRects(int width, int height) {
    // Clipped to the panel: a control at x 10 gets a rectangle from 0 to 33.
    for (Control& c : m_Controls)
        c.redraw = CRect(std::max(0, c.x - kRedrawHalf), std::max(0, c.y - kRedrawHalf), std::min(width, c.x + kRedrawHalf),
                         std::min(height, c.y + kRedrawHalf));
}

void CLSRecallPanel::FetchValues() {
    for (Control& c : m_Controls) {
        // An index outside the tables leaves the control's values as they were, at first kNoValue
        // for both.
        if (c.index < 0 || c.index >= kTableEntries) continue;
        c.live = LiveTable()[static_cast<std::size_t>(c.index)];
        c.stored = StoredTable()[static_cast<std::size_t>(c.index)];
    }
}

bool CLSRecallPanel::Mismatch(const Control& c) {
    // Two missing values count as out of place, so such a control is drawn and, while enabled,
    // keeps AllControlsMatch false.
    if (c.live == kNoValue && c.stored == kNoValue) return true;
    return !RecallValuesMatch(c.live, c.stored);
}

// Fetches first, so the answer is current, and the next Render uses the same values. Disabled
// controls are passed over, and a panel without controls matches.
bool CLSRecallPanel::AllControlsMatch() {
    FetchValues();
    for (const Control& c : m_Controls)
        if (c.enabled && Mismatch(c)) return false;
    return true;
}

// Unlike AllControlsMatch, this ignores the enabled flag; an index out of range gives false.
bool CLSRecallPanel::ControlMatches(int i) {
    FetchValues();
    if (i < 0 || i >= GetControlCount()) return false;
    return !Mismatch(m_Controls[static_cast<std::size_t>(i)]);
}

void CLSRecallPanel::InvalidateControls() {
    if (GetSafeHwnd() == nullptr) return;
    for (const Control& c : m_Controls) InvalidateRect(&c.redraw, TRUE);
}

const std::string& CLSRecallPanel::GetControlName(int i) const {
    static const std::string none;
    return i >= 0 && i < GetControlCount() ? m_Controls[static_cast<std::size_t>(i)].name : none;
}

int CLSRecallPanel::GetKnobType(int i) const {
    return i >= 0 && i < GetControlCount() ? m_Controls[static_cast<std::size_t>(i)].knobType : 7;
}

// The angle runs clockwise from straight up and is not wrapped at 360: 232 gives about 510.4,
// which sine and cosine treat as 150.4.
double CLSRecallPanel::ValueAngle(int value) { return (value - 21) / 105.0 * 149.0 + 211.0; }

// Screen y grows downwards, so the cosine is subtracted: value 126 at radius 21 lands at (cx, cy -
// 21). The casts cut fractions off towards the centre.
CPoint CLSRecallPanel::PointAt(int cx, int cy, double radius, int value) {
    const double theta = ValueAngle(value) * kPi / 180.0;
    return CPoint(cx + static_cast<int>(radius * std::sin(theta)), cy - static_cast<int>(radius * std::cos(theta)));
}

QImage CLSRecallPanel::TransparentPicture(UINT bitmap) {
    static std::map<UINT, QImage> cache;
    const auto found = cache.find(bitmap);
    if (found != cache.end()) return found->second;
    QImage image = CResources::Bitmap(bitmap).value_or(QImage()).convertToFormat(QImage::Format_ARGB32);
    if (!image.isNull()) {
        // The key colour is read before the loop, which overwrites this very pixel.
        const QRgb key = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    // A picture that could not be loaded is cached as a null image too, so it is not looked up
    // again.
    cache.emplace(bitmap, image);
    return image;
}

// The target mark is drawn last and so stays visible where it crosses the pointer. The pivot is
// separate from the control's centre because the enlarged display turns its pointer about another
// point.
void CLSRecallPanel::DrawKnob(QImage& image, const Control& c, UINT knobPicture, CPoint pivot, double pointerFrom,
                              double pointerTo, double markFrom, double markTo) {
    QPainter p(&image);
    const QImage knob = TransparentPicture(knobPicture);
    p.drawImage(c.x - knob.width() / 2, c.y - knob.height() / 2, knob);
    const QColor pointer = c.penCode == 5 ? ColourOf(kPointerColour) : QColor(0, 0, 0);
    p.setPen(QPen(pointer, 4));
    const CPoint a = PointAt(pivot.x, pivot.y, pointerFrom, c.live);
    const CPoint b = PointAt(pivot.x, pivot.y, pointerTo, c.live);
    p.drawLine(a.x, a.y, b.x, b.y);
    p.setPen(QPen(ColourOf(kTargetColour), 4));
    const CPoint m1 = PointAt(pivot.x, pivot.y, markFrom, c.stored);
    const CPoint m2 = PointAt(pivot.x, pivot.y, markTo, c.stored);
    p.drawLine(m1.x, m1.y, m2.x, m2.y);
}

QImage CLSRecallPanel::Render() {
    QImage image = m_Background.convertToFormat(QImage::Format_RGB32);
    for (const Control& c : m_Controls) {
        if (!c.enabled || !Mismatch(c)) continue;
        // At scale 25 the pointer is 5 pixels long, from radius 3 to 8, well inside the mark at 16
        // to 21.
        const double length = 5.0 * c.scale / 25;
        DrawKnob(image, c, PanelKnob(c.knobType), CPoint(c.x, c.y), 3, 3 + length, 16, 21);
    }
    return image;
}

// Reports the background as erased, since OnPaint covers it with the whole picture; erasing first
// would cause flicker.
BOOL CLSRecallPanel::OnEraseBkgnd(CDC*) { return TRUE; }

void CLSRecallPanel::OnPaint() {
    CPaintDC dc(this);
    const QImage image = Render();
    if (QPainter* painter = dc.GetPainter()) painter->drawImage(0, 0, image);
}

}  // namespace korvane
