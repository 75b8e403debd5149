#pragma once
// The flash configuration of the console's processors, read once from HKLM
// "SOFTWARE\Zet Velk\Flash RAM Settings" when built (every value a number, default 0). The boot
// sends the mask whole; the reboot dialog shows where the console boots from.

#include <cstdint>
#include <string_view>

#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

class CFlashSettings : public CLocalMachineRegistryObject {
public:
    static constexpr std::string_view kKey = "SOFTWARE\\Zet Velk\\Flash RAM Settings";

    CFlashSettings();
    ~CFlashSettings() override;

    std::int32_t GetMask() const { return m_nMask; }
    // Bits 0-1 of the mask: 2 gives 1 (the console boots from its flash RAM), 3 gives 2, else 0.
    int GetBootStore() const { return m_nBootStore; }
    int GetBit7() const { return m_nBit7; }
    int GetUseFlash() const { return m_nUseFlash; }
    int GetUseSram() const { return m_nUseSram; }
    int GetEnableFlash() const { return m_nEnableFlash; }

private:
    std::int32_t m_nMask = 0;
    int m_nBootStore = 0;
    int m_nBit7 = 0;
    int m_nUseFlash = 0;
    int m_nUseSram = 0;
    int m_nEnableFlash = 0;
};

}  // namespace korvane
