#include "framework/dialogs/DialogTemplate.h"

#include <QFontMetrics>

#include <cstring>

#include "framework/drawing/Font.h"

namespace korvane {

DialogUnits::DialogUnits(const char* face, int pointSize, LONG weight) {
    LOGFONT lf;
    if (face != nullptr) {
        lf.lfHeight = detail::PointsToLogicalHeight(pointSize * 10);
        lf.lfWeight = weight;
        std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    } else {
        lf.lfHeight = 16;
        lf.lfWeight = FW_BOLD;
        std::strcpy(lf.lfFaceName, "System");
    }
    const QFont font = detail::QtFontFromLogFont(lf);
    const QFontMetrics fm(font);
    // The average width of the 52 letters, rounded: the dialog unit's base.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    // The font's height (its tmHeight, a line as it is drawn): a vertical unit is an eighth of it.
    m_baseY = detail::LineHeight(font);
}

int DialogUnits::X(int units) const { return MulDiv(units, m_baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, m_baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

}  // namespace korvane
