// The identification of a board from whatever the from-console link carries: the exchange ends,
// with the bootloading mode off; a board is found only from a reply of the panel asked, of the
// device asked or its family; the channels reported are channels that were asked, and only
// channels whose own replies came; the version is one such a reply carried (the buffer's fill
// for a reply too short to carry one), or 0.

#include <algorithm>
#include <array>
#include <bit>
#include <set>

#include "deskengine/firmware/FirmwareLinks.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"
#include "testkit/fixtures/ManualTime.h"

namespace {

using namespace korvane;

class ScriptedLinks final : public FirmwareLinks {
public:
    explicit ScriptedLinks(std::vector<std::uint8_t> line) : m_From(std::move(line)) {}
    CGenericCommunicationsDevice* ToConsole() override { return &m_To; }
    CGenericCommunicationsDevice* FromConsole() override { return &m_From; }
    void SetBootloadingMode(bool on) override { bootloading = on; }
    bool bootloading = false;

private:
    testkit::ScriptedLinkDevice m_To;
    testkit::ScriptedLinkDevice m_From;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static testkit::ManualTime time;
    fuzz::InputReader input(data, size);
    const std::int32_t panelId = input.byte() % 12;
    const std::int32_t panelType = input.byte() % 15;
    const std::int32_t asked = input.byte() % 39;
    const std::int32_t askedMask = input.byte();
    const std::vector<std::uint8_t> line = fuzz::toVector(input.rest());

    // The replies the line carries as whole unframed messages, as the rules say. A length above
    // 64 is refused with only its byte taken; a message cut short ends the line. Each lands in
    // the reply buffer over its fill (0xFF; refilled with 0 in bytes 0 and 7 before each wait
    // when several channels are asked), so a reply shorter than 9 bytes (an 8-byte one carries
    // everything a match needs) leaves the fill where its version would be.
    const bool several = std::popcount(static_cast<std::uint8_t>(askedMask)) > 1;
    struct Carried {
        std::uint8_t tag, id, type, status, code, mask, version;
    };
    std::vector<Carried> carried;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = line[at];
        if (length > 64) {
            ++at;
            continue;
        }
        if (line.size() - at - 1 < length) break;
        std::array<std::uint8_t, 9> m;
        m.fill(0xFF);
        if (several) m[0] = m[7] = 0;
        std::copy_n(line.data() + at + 1, std::min<std::size_t>(length, m.size()), m.begin());
        if (length > 0) carried.push_back({m[1], m[2], m[3], m[5], m[6], m[7], m[8]});
        at += 1 + length;
    }

    ScriptedLinks links(line);
    NullFirmwareUpdateSink sink;
    CFirmwareUpdate update(links, sink);
    bool boot = false;
    std::int32_t version = -1;
    std::int32_t device = asked;
    std::int32_t mask = askedMask;
    const bool found = update.IdentifyPanel(boot, version, panelType, panelId, device, mask);
    FUZZ_CHECK(!links.bootloading, "the bootloading mode stays on");
    if (!found) {
        FUZZ_CHECK(version == 0, "version %d without a board", version);
        return 0;
    }
    FUZZ_CHECK((mask & ~askedMask & 0xFF) == 0, "channels %02X reported for %02X", mask, askedMask);
    std::uint8_t answered = 0;
    std::set<int> versions = {0};
    bool fromBoard = false;
    for (const Carried& c : carried) {
        if (c.tag != 0x6A || c.id != panelId || c.type != panelType) continue;
        const std::int32_t family = FamilyOf(c.code);
        if (c.code != asked && family != asked) continue;
        if (several) {
            answered = static_cast<std::uint8_t>(answered | (c.mask & askedMask));
        } else if (c.mask != static_cast<std::uint8_t>(askedMask)) {
            continue;
        }
        versions.insert(c.version);
        fromBoard = fromBoard || c.code == device;
    }
    FUZZ_CHECK(fromBoard, "device %d reported without a reply of it", device);
    FUZZ_CHECK(versions.count(version) == 1, "version %d that no reply carried", version);
    if (several) FUZZ_CHECK(mask != 0 && (mask & ~answered) == 0, "channels %02X, answered %02X", mask, answered);
    return 0;
}
