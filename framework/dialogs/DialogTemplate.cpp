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
    const QFontMetrics fm(detail::QtFontFromLogFont(lf));
    // The average width of the letters, rounded, as the original measures it.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = fm.height();
}

int DialogUnits::X(int units) const { return MulDiv(units, m_baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, m_baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

}  // namespace korvane
