/*
 * Turns a record's fields into wire bytes and back, decides which received records are acted on,
 * and formats one for traces. Decode and Encode must go through the fields in the same order.
 */
#include "common/devices/PpcRecord.h"

#include <algorithm>

#include "common/wire/ByteArray.h"
#include "common/wire/ByteReader.h"

namespace korvane {

PpcRecord PpcRecord::OfType(std::int32_t type) {
    PpcRecord record;
    record.type = type;
    return record;
}

PpcRecord PpcRecord::Decode(std::span<const std::uint8_t, kSize> bytes) {
    ByteReader reader(bytes);
    PpcRecord record;
    // The reads go unchecked because the span's fixed length covers them: 4 + 2 + 1 + 1 + 2 + 10 =
    // 20 bytes.
    record.type = *reader.i32();
    record.index = *reader.i16();
    record.byteA = *reader.u8();
    record.byteB = *reader.u8();
    record.value = *reader.i16();
    const std::span<const std::uint8_t> text = *reader.bytes(kTextSize);
    std::copy(text.begin(), text.end(), record.text.begin());
    return record;
}

bool PpcRecord::IsServedRequest() const {
    switch (type) {
        case 0: return index >= 0 && index < kPaths;
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 8:
        case 9: return index >= 0 && index < kLines;
        // An unset byteA is 255, so a text naming no sub-line is refused, as an unset index of -1
        // is.
        case 7: return index >= 0 && index < kLines && byteA < kSubLines;
        case 11: return true;
        default: return false;
    }
}

std::array<std::uint8_t, PpcRecord::kSize> PpcRecord::Encode() const {
    ByteArray bytes;
    bytes.i32(type).i16(index).u8(byteA).u8(byteB).i16(value).bytes(text);
    std::array<std::uint8_t, kSize> out{};
    // The copy is bounded only by the fields adding up to kSize; a longer field list would write
    // past out.
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

std::string PpcRecord::TraceText() const {
    return "type " + std::to_string(type) + " index " + std::to_string(index) + " A " +
           hexBytes(std::span(&byteA, 1)) + " B " + hexBytes(std::span(&byteB, 1)) + " value " +
           std::to_string(value) + " text " + hexBytes(text);
}

}  // namespace korvane
