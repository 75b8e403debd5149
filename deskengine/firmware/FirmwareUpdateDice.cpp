#include "deskengine/firmware/FirmwareUpdate.h"

namespace korvane {

int CFirmwareUpdate::UpdateDICE(const std::string&, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    return enUpdateFailed;
}

}  // namespace korvane
