#include "framework/dialogs/DialogTemplate.h"

#include <QFontMetrics>

#include <algorithm>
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
    // The average width of the 52 letters, rounded: the dialog unit's base.
    const int letters = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    // A vertical unit is an eighth of a line as the controls draw it (with the font's leading),
    // so that the usual 8 units hold a line of text.
    const QRect line =
        fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Xg"));
    m_baseY = std::max(fm.height(), line.height());
}

int DialogUnits::X(int units) const { return MulDiv(units, m_baseX, 4); }
int DialogUnits::Y(int units) const { return MulDiv(units, m_baseY, 8); }

QRect DialogUnits::ToPixels(int x, int y, int cx, int cy) const { return QRect(X(x), Y(y), X(cx), Y(cy)); }

}  // namespace korvane
