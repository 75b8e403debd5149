#pragma once
// The stored form of the recall data set's parts: element arrays (a count, 16-bit below 0xFFFF,
// else 0xFFFF and a 32-bit count, then the raw elements), texts (an int32 count of characters
// and two bytes per character, UTF-16) and plain little-endian numbers. Reading checks every
// count against the bytes that are left before anything is sized by it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/wire/ByteArray.h"
#include "common/wire/ByteReader.h"

namespace korvane {

class CRecallArchive {
public:
    static void WriteCount(ByteArray& out, std::size_t count);
    // The count, or nullopt when it cannot be read or more elements of elementSize would be
    // needed than the bytes left.
    static std::optional<std::size_t> ReadCount(ByteReader& in, std::size_t elementSize);

    static void WriteText(ByteArray& out, std::u16string_view text);
    static std::optional<std::u16string> ReadText(ByteReader& in);

    template <class Element>
    static void WriteArray(ByteArray& out, const std::vector<Element>& elements) {
        WriteCount(out, elements.size());
        for (const Element& e : elements) out.bytes(e.bytes);
    }
    // False (the array left empty) when fewer bytes arrive than the count needs.
    template <class Element>
    static bool ReadArray(ByteReader& in, std::vector<Element>& elements) {
        elements.clear();
        const std::optional<std::size_t> count = ReadCount(in, sizeof(Element{}.bytes));
        if (!count) return false;
        elements.resize(*count);
        for (Element& e : elements) {
            const auto raw = in.bytes(e.bytes.size());
            if (!raw) {
                elements.clear();
                return false;
            }
            std::copy(raw->begin(), raw->end(), e.bytes.begin());
        }
        return true;
    }
};

}  // namespace korvane
