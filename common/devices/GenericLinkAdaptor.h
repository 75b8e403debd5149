#pragma once
// The device common to the console links: a byte link to the console's processors, reached
// through a link server over TCP or through shared memory. It adds to every transport the link
// checks of the automation and file-server protocols, the link probe and the bulk transfer of
// boot images.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

class CGenericLinkAdaptor : public CGenericCommunicationsDevice {
public:
    // The link delay every console link reports unless the setting says otherwise (HKLM, DWORD).
    static constexpr std::string_view kLinkDelayKey = "SOFTWARE\\Zet Velk\\TransputerDelay";
    static constexpr std::string_view kLinkDelayValue = "Value";
    static constexpr int kDefaultLinkDelay = 20;

    // The link checks: the tag sent and the answer of a working link.
    static constexpr std::uint8_t kAutomationCheckTag = 91;
    static constexpr std::uint8_t kAutomationCheckReply = 47;
    static constexpr std::uint8_t kFileServerCheckTag = 65;
    static constexpr std::uint8_t kFileServerCheckReply = 24;

    // The probe: tag 1 and this word; the console answers tag 16 and three bytes.
    static constexpr std::uint8_t kProbeTag = 1;
    static constexpr std::uint32_t kProbeWord = 0x80000000;
    static constexpr std::uint8_t kProbeAnswerTag = 16;
    static constexpr int kProbeTimeoutSeconds = 3;
    static constexpr std::uint32_t kProbePauseMs = 500;
    static constexpr int kProbeTagReads = 5000;

    // Boot images go in pieces of this size with a pause after each, so the console keeps up.
    static constexpr std::uint32_t kPieceSize = 32768;
    static constexpr std::uint32_t kPiecePauseMs = 100;

    CGenericLinkAdaptor();
    ~CGenericLinkAdaptor() override;

    int GetLinkDelay() const override { return m_nLinkDelay; }
    // Tag 91 out, true when 47 comes back; another answer is logged as an error and gives false.
    bool CheckAutomationLink() override;
    // Tag 65 out, true when 24 comes back; likewise.
    bool CheckFileServerLink() override;
    // 1 when one of the attempts was answered by a console that is there, else 0. Device
    // errors end an attempt, never the probe.
    int ProbeLink(int attempts) override;
    // A block written straight to a driver handle: no console link of the suite has one, so
    // the block is refused with GenericLinkError rather than dropped.
    void WriteBlock(const std::uint8_t* data, std::uint32_t length) override;
    // Sends a file (a Windows path is mapped onto the suite root) through Write, optionally
    // after its length as a uint32. NonExistantBootProgramError when it does not open,
    // BootProgramError when it cannot be read or is too long for its length.
    void SendFile(const std::string& path, bool sendLength, const SendFileProgress& progress) override;

protected:
    int m_nLinkDelay = kDefaultLinkDelay;

private:
    bool CheckLink(std::uint8_t tag, std::uint8_t expected, const char* what);
};

}  // namespace korvane
