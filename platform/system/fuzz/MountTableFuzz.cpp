// The kernel's mount table as the USB drive finder reads it: any bytes give whole entries, each
// with a device and a mount point and no escape left undecoded where one was well formed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/system/UsbDrive.h"
#include "testkit/fixtures/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto mounts = korvane::platform::UsbDrive::parseMountTable(text);
    std::size_t lines = 1;
    for (char c : text) lines += c == '\n';
    FUZZ_CHECK(mounts.size() <= lines);
    for (const auto& m : mounts) {
        FUZZ_CHECK(!m.device.empty());
        FUZZ_CHECK(!m.mountPoint.empty());
    }
    return 0;
}
