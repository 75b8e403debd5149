/*
 * Loads the flash settings and derives the boot store and bit 7 from the mask.
 */
#include "mixengine/console/FlashSettings.h"

namespace korvane {

CFlashSettings::CFlashSettings() {
    ReadInt(kKey, "Mask", m_nMask, 0);
    ReadInt(kKey, "Use Flash", m_nUseFlash, 0);
    ReadInt(kKey, "Use SRAM", m_nUseSram, 0);
    ReadInt(kKey, "Enable Flash", m_nEnableFlash, 0);
    // Mask 0x82 gives store 1 and bit 7 set; 0x01 gives 0 and 0.
    switch (m_nMask & 3) {
        case 2: m_nBootStore = 1; break;
        case 3: m_nBootStore = 2; break;
        default: m_nBootStore = 0; break;
    }
    m_nBit7 = (m_nMask >> 7) & 1;
}

CFlashSettings::~CFlashSettings() = default;

}  // namespace korvane
