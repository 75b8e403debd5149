#pragma once
// The one error every transport of the suite throws, by value; the loop that owns a link
// catches it and closes, reopens or abandons the link. It carries a code from a fixed list.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/devices/GenericError.h"

namespace korvane {

class CGenericCommunicationsDeviceError : public CGenericError {
public:
    // The codes are stored and compared as numbers; their order is fixed.
    enum ErrorCode : std::int32_t {
        NonExistantBootProgramError = 0,
        BootProgramError = 1,
        GenericLinkError = 2,
        IllegalBoardId = 3,
        RegistryAccessError = 4,
        UnimplmentedCommand = 5,
        LinkAlreadyUsed = 6,
        LinkNotOpened = 7,
        UnknownFileSystemError = 8,
        ReadTimeout = 9,
        WriteTimeout = 10,
        HardIOError = 11,
        SocketResetError = 12,
        SocketClosedError = 13,
        LinkReadAborted = 14,
        WrongTagIdent = 15,
        SerialPackingError = 16,
        SerialPackingCheckSumFailed = 17,
        DataTooLargeError = 18,
        WrongSizedData = 19,
    };

    // The texts of the codes: 21 entries, of which the last three are empty (the reports that
    // show these texts add their own words for codes 18 and 19).
    static constexpr std::array<std::string_view, 21> kTexts{
        "NonExistantBootProgramError", "BootProgramError", "GenericLinkError", "IllegalBoardId",
        "RegistryAccessError", "UnimplmentedCommand", "LinkAlreadyUsed", "LinkNotOpened",
        "UnknownFileSystemError", "ReadTimeout", "WriteTimeout", "HardIOError", "SocketResetError",
        "SocketClosedError", "LinkReadAborted", "WrongTagIdent", "SerialPackingError",
        "SerialPackingCheckSumFailed", "", "", ""};
    static constexpr std::string_view kUnknownText = "Unknown Error";

    explicit CGenericCommunicationsDeviceError(std::int32_t code) : m_nErrorCode(code) {}

    std::int32_t GetErrorCode() const { return m_nErrorCode; }

    // The code's entry of kTexts; "Unknown Error" for a code outside the table.
    static std::string_view TextOf(std::int32_t code);
    void GetText(std::string& text) const override;
    // The same text, or a generic one where the table's entry is empty.
    const char* what() const noexcept override;

private:
    std::int32_t m_nErrorCode;
};

}  // namespace korvane
