#include "deskscreen/pages/filing/MiddleEllipsis.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace korvane {

namespace {

std::string Utf8(const std::u32string& text) {
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Removes the character at index (a negative index counts as 0); false when there was none.
bool EraseAt(std::u32string& text, long index) {
    const auto at = static_cast<std::size_t>(std::max(0L, index));
    if (at >= text.size()) return false;
    text.erase(at, 1);
    return true;
}

}  // namespace

std::string ShortenMiddle(std::string_view name, int maxWidth, const TextMeasure& measure) {
    if (measure(name) <= maxWidth) return std::string(name);
    const QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const auto ucs4 = q.toUcs4();
    std::u32string text(ucs4.begin(), ucs4.end());
    const long n = static_cast<long>(text.size());
    const long h = n / 2;
    const auto s = static_cast<std::size_t>(std::max(h - 1, 0L));
    text.replace(std::min(s, text.size()), 3, U"...");
    long k = h + 2;
    // Each deletion is measured. A column too narrow for any shortened form ends the walk when
    // neither side has anything left to give.
    int misses = 0;
    for (bool front = true; measure(Utf8(text)) > maxWidth && !text.empty() && misses < 2; front = !front) {
        bool removed = false;
        if (front) {
            removed = EraseAt(text, k - 4);
        } else {
            removed = EraseAt(text, k);
            --k;
        }
        misses = removed ? 0 : misses + 1;
    }
    return Utf8(text);
}

}  // namespace korvane
