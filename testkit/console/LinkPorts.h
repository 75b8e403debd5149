#pragma once
// The console's 15 panel links as the engine sees them: each link's name, the COM port it
// opens, the rate its panels run at and whether they raise CTS when they have something to
// say. The COM numbers follow the engine's rule: links 0 to 13 on fixed ports moved by the
// "ComPort" offset once it has been set, link 14 (the converter link) on "FireWireUSBCOMPort".

#include <filesystem>
#include <array>
#include <cstdint>
#include <string_view>

namespace korvane::testkit {

class LinkPorts {
public:
    static constexpr int kLinkCount = 15;
    static constexpr int kConverterLink = 14;

    // The engine's ports on a fresh registry: no offset, the converter link on COM 1.
    LinkPorts() = default;
    // Throws std::invalid_argument when a COM number comes out of 1..255.
    LinkPorts(int offset, int converterCom);
    // The ports the engine of this suite root will open, from HKCU "Software\ZETVELK\Korvane":
    // "ComPort" counts only once "NewComPort1" is 0 (the engine resets both otherwise);
    // "FireWireUSBCOMPort" outside 1..254 means COM 1. Nothing is written.
    static LinkPorts fromRegistry();

    int offset() const { return m_offset; }
    int comNumber(int link) const;

    // Link facts that do not depend on the registry. Each throws std::out_of_range for a link
    // outside 0..14.
    static std::string_view name(int link);  // 13 characters, blank padded
    static std::uint32_t defaultBaud(int link);
    static bool ctsReady(int link);  // links 0 to 13: a panel with data raises CTS

private:
    static void check(int link);

    int m_offset = 0;
    int m_converterCom = 1;
};

// Every COM port (1-40) of the suite at root that nothing serves yet names a device that is not
// there, so a test or benchmark never reaches a serial port of the machine.
void blockUnservedPorts(const std::filesystem::path& root);

}  // namespace korvane::testkit
