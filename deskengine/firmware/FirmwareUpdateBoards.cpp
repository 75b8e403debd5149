/*
 * Passes each request on to the CFirmwareUpdate behind it and returns its answer; only the image
 * search differs, as it turns a length and a stored path into a returned string.
 */
#include "deskengine/firmware/FirmwareUpdateBoards.h"

#include "deskengine/firmware/FirmwareUpdate.h"

namespace korvane {

bool CFirmwareUpdateBoards::IdentifyPanel(bool& bootMode, std::int32_t& version, std::int32_t panelType,
                                          std::int32_t panelId, std::int32_t& device, std::int32_t& mask) {
    return m_Update.IdentifyPanel(bootMode, version, panelType, panelId, device, mask);
}

const IdentificationResults& CFirmwareUpdateBoards::Results() const { return m_Update.GetIdentificationResults(); }

std::string CFirmwareUpdateBoards::FindFirmwareFile(std::int32_t panelId, std::int32_t device) {
    // The search takes bytes, so values outside 0 to 255 are refused before the casts; 256 would
    // otherwise become 0 and select an image for another number.
    if (panelId < 0 || panelId > 0xFF || device < 0 || device > 0xFF) return {};
    if (m_Update.FindFirmwareFile(static_cast<std::uint8_t>(panelId), static_cast<std::uint8_t>(device)) <= 0) return {};
    // Returned as a copy, because the next search replaces the stored path.
    return m_Update.GetSelectedImagePath();
}

int CFirmwareUpdateBoards::UpdateFirmware(const std::string& path, std::int32_t panelType, std::int32_t panelId,
                                          std::int32_t device, std::int32_t mask) {
    return m_Update.UpdateFirmware(path, panelType, panelId, device, mask);
}

int CFirmwareUpdateBoards::UpdateDICE(const std::string& path, std::int32_t panelType, std::int32_t panelId,
                                      std::int32_t device, std::int32_t mask) {
    return m_Update.UpdateDICE(path, panelType, panelId, device, mask);
}

}  // namespace korvane
