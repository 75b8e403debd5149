#include "deskengine/firmware/FirmwareUpdate.h"

namespace korvane {

int CFirmwareUpdate::UpdateFirmware(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return enUpdateFailed;
}

int CFirmwareUpdate::UpdateFirmware32(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return enUpdateFailed;
}

}  // namespace korvane
