#pragma once
// The boards as the scan and auto update reach them: identification, the image of a board and
// the two downloaders it chooses between. CFirmwareUpdateBoards gives it over the firmware
// exchanges (CFirmwareUpdate); the scan's tests give a console of their own.

#include <cstdint>
#include <string>

#include "deskengine/firmware/IdentificationResults.h"

namespace korvane {

class FirmwareBoards {
public:
    virtual ~FirmwareBoards() = default;

    // As CFirmwareUpdate::IdentifyPanel: device and mask in and out.
    virtual bool IdentifyPanel(bool& bootMode, std::int32_t& version, std::int32_t panelType, std::int32_t panelId,
                               std::int32_t& device, std::int32_t& mask) = 0;
    // What the last identification learned of each channel.
    virtual const IdentificationResults& Results() const = 0;
    // The image path of the device on the panel, empty when there is no usable image.
    virtual std::string FindFirmwareFile(std::int32_t panelId, std::int32_t device) = 0;
    // The PIC and PIC32 download, and the converter and FPGA download: result codes 0-9.
    virtual int UpdateFirmware(const std::string& path, std::int32_t panelType, std::int32_t panelId,
                               std::int32_t device, std::int32_t mask) = 0;
    virtual int UpdateDICE(const std::string& path, std::int32_t panelType, std::int32_t panelId,
                           std::int32_t device, std::int32_t mask) = 0;
};

}  // namespace korvane
