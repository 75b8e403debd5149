/*
 * Keeps file entries in a vector and reorders them in place. The sorts by time, name and value
 * share one template that is given the key as a function; the sort without case prepares its keys
 * beforehand.
 */
#include "common/base/FileNameDateArrayObject.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/registry/RegistryPath.h"

namespace korvane {

namespace {

template <typename Key>
void SortBy(std::vector<CFileNameDateObject>& entries, int order, Key key) {
    if (order == CFileNameDateArrayObject::Ascending) {
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    } else if (order == CFileNameDateArrayObject::Descending) {
        // Swaps the operands instead of reversing an ascending result, which would also reverse
        // equal entries. Values 2 (a), 1, 2 (b) become 2 (a), 2 (b), 1.
        std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) { return key(b) < key(a); });
    }
}

}  // namespace

std::size_t CFileNameDateArrayObject::Add(const CFileNameDateObject& entry) {
    m_entries.push_back(entry);
    return m_entries.size() - 1;
}

void CFileNameDateArrayObject::RemoveAt(std::size_t index) {
    // Erasing past the end is undefined in a vector, so the index is checked first.
    if (index >= m_entries.size()) throw std::out_of_range("no file entry " + std::to_string(index));
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
}

void CFileNameDateArrayObject::SortByTime(int order) {
    SortBy(m_entries, order, [](const CFileNameDateObject& e) { return e.Time(); });
}

// std::string compares its bytes as unsigned values, as the byte-wise comparison of names does.
void CFileNameDateArrayObject::SortByName(int order) {
    // The stated return type hands out a reference; without it each comparison would copy both
    // names.
    SortBy(m_entries, order, [](const CFileNameDateObject& e) -> const std::string& { return e.Name(); });
}

// Names are upper-cased by the rule the suite uses for every name compared without case
// (ASCII and the Latin-1 letters).
void CFileNameDateArrayObject::SortByNameNoCase(int order) {
    // Needed here because the comparison below takes any order but Ascending as descending.
    if (order != Ascending && order != Descending) return;
    std::vector<std::pair<std::string, CFileNameDateObject>> keyed;
    keyed.reserve(m_entries.size());
    // Folds each name once instead of twice in every comparison.
    for (const auto& entry : m_entries) keyed.emplace_back(platform::RegistryPath::fold(entry.Name()), entry);
    std::stable_sort(keyed.begin(), keyed.end(), [order](const auto& a, const auto& b) {
        return order == Ascending ? a.first < b.first : b.first < a.first;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) m_entries[i] = keyed[i].second;
}

void CFileNameDateArrayObject::SortByValue(int order) {
    SortBy(m_entries, order, [](const CFileNameDateObject& e) { return e.Value(); });
}

}  // namespace korvane
