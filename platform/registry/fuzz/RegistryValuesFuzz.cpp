// The registry store's typed reads of whatever a value holds (the file is shared by every
// program and may be written by any): each reader answers only for its own type; a text is the
// bytes up to the first zero; a number only from exactly its size, and builds back to the same
// bytes; a list of texts holds no empty or zero-bearing text and builds to a value that reads
// back the same list.
//
// Input: byte 0 the type code (0-11 and beyond), the rest the value's bytes.

#include <algorithm>
#include <string>

#include "platform/registry/RegistryValue.h"
#include "testkit/fixtures/FuzzCheck.h"

using namespace korvane::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    RegistryValue value;
    value.type = static_cast<ValueType>(data[0] % 13);
    value.data.assign(data + 1, data + size);
    const std::string bytes(value.data.begin(), value.data.end());

    const auto text = value.asString();
    const bool textType = value.type == ValueType::String || value.type == ValueType::ExpandString;
    FUZZ_CHECK(text.has_value() == textType, "a text read from type %u", static_cast<unsigned>(value.type));
    if (text) {
        FUZZ_CHECK(*text == bytes.substr(0, bytes.find('\0')), "the text is not the bytes before the first zero");
        FUZZ_CHECK(RegistryValue::string(*text, value.type).asString() == *text, "the text does not build back");
    }
    const auto dword = value.asDword();
    FUZZ_CHECK(dword.has_value() == (value.type == ValueType::Dword && value.data.size() == 4), "a DWORD of %zu bytes",
               value.data.size());
    if (dword) FUZZ_CHECK(RegistryValue::dword(*dword) == value, "the DWORD builds other bytes");
    const auto qword = value.asQword();
    FUZZ_CHECK(qword.has_value() == (value.type == ValueType::Qword && value.data.size() == 8), "a QWORD of %zu bytes",
               value.data.size());
    if (qword) FUZZ_CHECK(RegistryValue::qword(*qword) == value, "the QWORD builds other bytes");
    if (const auto texts = value.asMultiString()) {
        FUZZ_CHECK(value.type == ValueType::MultiString, "a list read from type %u", static_cast<unsigned>(value.type));
        for (const std::string& t : *texts) FUZZ_CHECK(!t.empty() && t.find('\0') == std::string::npos, "a bad text in the list");
        FUZZ_CHECK(RegistryValue::multiString(*texts).asMultiString() == texts, "the list does not build back");
    }
    return 0;
}
