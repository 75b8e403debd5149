#include "common/devices/GenericCommunicationsDeviceError.h"

namespace korvane {

std::string_view CGenericCommunicationsDeviceError::TextOf(std::int32_t code) {
    if (code < 0 || static_cast<std::size_t>(code) >= kTexts.size()) return kUnknownText;
    return kTexts[static_cast<std::size_t>(code)];
}

void CGenericCommunicationsDeviceError::GetText(std::string& text) const { text = TextOf(m_nErrorCode); }

const char* CGenericCommunicationsDeviceError::what() const noexcept {
    // Every entry of the table is a literal, so its view ends in a terminating zero.
    const std::string_view text = TextOf(m_nErrorCode);
    return text.empty() ? "Communications device error" : text.data();
}

}  // namespace korvane
