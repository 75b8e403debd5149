/*
 * Adapts the firmware exchanges to the FirmwareBoards interface; it keeps no state of its own
 * beyond the reference, so every answer comes from the exchange object.
 */
#pragma once
// FirmwareBoards over the firmware exchanges of the firmware window.

#include "deskengine/firmware/FirmwareBoards.h"

namespace korvane {

class CFirmwareUpdate;

class CFirmwareUpdateBoards final : public FirmwareBoards {
public:
    // The exchanges outlive this object.
    explicit CFirmwareUpdateBoards(CFirmwareUpdate& update) : m_Update(update) {}

    bool IdentifyPanel(bool& bootMode, std::int32_t& version, std::int32_t panelType, std::int32_t panelId,
                       std::int32_t& device, std::int32_t& mask) override;
    // The reference leads to the exchange object's own results, which the next identification
    // clears, so read what is needed before identifying again.
    const IdentificationResults& Results() const override;
    std::string FindFirmwareFile(std::int32_t panelId, std::int32_t device) override;
    int UpdateFirmware(const std::string& path, std::int32_t panelType, std::int32_t panelId, std::int32_t device,
                       std::int32_t mask) override;
    int UpdateDICE(const std::string& path, std::int32_t panelType, std::int32_t panelId, std::int32_t device,
                   std::int32_t mask) override;

private:
    CFirmwareUpdate& m_Update;
};

}  // namespace korvane
