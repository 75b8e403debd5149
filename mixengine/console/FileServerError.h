#pragma once
// The file-server client's error, thrown by value and caught as CGenericError: what went wrong
// (kind), and for a wrong answer the type expected and the type received, for a refused
// operation the console's error code.

#include <cstdint>
#include <string>

#include "common/devices/GenericError.h"

namespace korvane {

class CFileServerError : public CGenericError {
public:
    enum Kind : std::uint32_t {
        NoName = 0,           // "File with no name"
        EndOfFile = 1,        // "End of file reached"
        DeleteRefused = 2,    // "Unable to delete"
        ProtocolError = 4,    // "protocol error"
        FileSystemError = 5,  // "File System Error"
        RenameSourceMissing = 6,
        RenameTargetPresent = 7,
        NameTooLong = 8,      // "Name too long": refused before sending
        NoteTooLong = 9,      // "Note too long": refused before sending
    };

    explicit CFileServerError(std::uint32_t kind, std::uint32_t expected = 0, std::uint32_t received = 0,
                              std::uint32_t code = 0)
        : m_nKind(kind), m_nExpected(expected), m_nReceived(received), m_nCode(code) {}

    std::uint32_t GetKind() const { return m_nKind; }
    std::uint32_t GetExpected() const { return m_nExpected; }
    std::uint32_t GetReceived() const { return m_nReceived; }
    std::uint32_t GetCode() const { return m_nCode; }

    void GetText(std::string& text) const override;
    const char* what() const noexcept override;

private:
    std::uint32_t m_nKind;
    std::uint32_t m_nExpected;
    std::uint32_t m_nReceived;
    std::uint32_t m_nCode;
};

}  // namespace korvane
