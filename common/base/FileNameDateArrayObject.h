#pragma once
// A growable list of file entries, with sorts by time, name and value. Entries are copied in
// and out by value. Each sort takes an order: 0 ascending, 1 descending; any other order leaves
// the list as it is. Entries of equal keys keep the order they had, so a caller that wants a
// second key adds the entries in that order first.

#include <cstddef>
#include <vector>

#include "common/base/FileNameDateObject.h"

namespace korvane {

class CFileNameDateArrayObject {
public:
    static constexpr int Ascending = 0;
    static constexpr int Descending = 1;

    std::size_t Add(const CFileNameDateObject& entry);
    std::size_t GetSize() const { return m_entries.size(); }
    // Throws std::out_of_range for an index past the end.
    CFileNameDateObject GetAt(std::size_t index) const { return m_entries.at(index); }
    void RemoveAt(std::size_t index);
    void RemoveAll() { m_entries.clear(); }

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Older first when ascending.
    void SortByTime(int order);
    // Byte by byte, case-sensitive.
    void SortByName(int order);
    // Upper-case copies of the names compared byte by byte.
    void SortByNameNoCase(int order);
    // The value as a signed 32-bit number.
    void SortByValue(int order);

private:
    std::vector<CFileNameDateObject> m_entries;
};

}  // namespace korvane
