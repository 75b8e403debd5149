/*
 * Answers questions about a link from one constant table and works out its COM number from that
 * table and two settings. fromRegistry() reads the settings, falling back to defaults where the
 * key or a value is missing, and the constructor then checks the port of each link. The lookups
 * call check() first because they index the table directly. blockUnservedPorts() stands apart: it
 * works only on the file system below the given root.
 */
#include "testkit/console/LinkPorts.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/names/RegistryNames.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryStore.h"
#include "platform/serial/SerialPort.h"

namespace korvane::testkit {

namespace {

struct LinkFacts {
    std::string_view name;
    int com;  // before the offset; link 14 takes its own setting
    std::uint32_t baud;
};

// The row index is the link number, so the order of the rows matters. The COM number in the last
// row is not used by comNumber(), which returns m_converterCom for that link.
constexpr std::array<LinkFacts, LinkPorts::kLinkCount> kLinks = {{
    {"Ch Left / Mtr", 11, 115200},
    {"Ch Right     ", 12, 115200},
    {"Mt/KP/8MpRvMf", 13, 115200},
    {"RevAuxSPI32  ", 14, 921600},
    {"Channel 1-8  ", 15, 921600},
    {"Channel 9-16 ", 16, 921600},
    {"Channel 17-24", 17, 921600},
    {"Channel 25-32", 18, 921600},
    {"Jog32        ", 3, 921600},
    {"MasterFads32 ", 4, 921600},
    {"Channel 33-40", 5, 921600},
    {"Channel 41-48", 6, 921600},
    {"Channel 49-56", 7, 921600},
    {"Channel 57-64", 8, 921600},
    {"FireWire     ", 1, 19200},
}};


// A number as the engine's registry objects read one: a DWORD, or a decimal text.
std::optional<std::int32_t> readNumber(const platform::RegistryKey& key, std::string_view name) {
    // A DWORD above 0x7FFFFFFF comes out negative. A text must be a number from end to end: "12 "
    // with a trailing blank counts as no value.
    const auto value = key.value(name);
    if (!value) return std::nullopt;
    if (const auto dword = value->asDword()) return static_cast<std::int32_t>(*dword);
    if (const auto text = value->asString()) {
        std::int32_t number = 0;
        const char* end = text->data() + text->size();
        const auto [ptr, ec] = std::from_chars(text->data(), end, number);
        if (ec == std::errc() && ptr == end) return number;
    }
    return std::nullopt;
}

}  // namespace

// comNumber() can be called here because both members are already initialised. The highest fixed
// port is 18, so an offset of 237 still fits the limit of 255 and 238 throws.
LinkPorts::LinkPorts(int offset, int converterCom) : m_offset(offset), m_converterCom(converterCom) {
    for (int link = 0; link < kLinkCount; ++link) {
        const int com = comNumber(link);
        if (com < platform::SerialPort::kFirstCom || com > platform::SerialPort::kLastCom) {
            throw std::invalid_argument("link " + std::to_string(link) + " would be on COM" + std::to_string(com));
        }
    }
}

LinkPorts LinkPorts::fromRegistry() {
    int offset = 0;
    int converterCom = 1;
    auto& store = platform::RegistryStore::instance();
    if (const auto key = store.openKey(platform::Hive::CurrentUser, SuiteRegistryKey)) {
        // A missing value compares unequal to 0, so the offset then stays 0. A negative offset is
        // raised to 0.
        if (readNumber(*key, NewComPort1ValueName) == 0) offset = std::max(0, readNumber(*key, ComPortOffsetValueName).value_or(0));
        const int com = readNumber(*key, FireWireUsbComPortValueName).value_or(1);
        // A setting of 300, for example, becomes COM 1 here, so it does not make the constructor
        // throw.
        converterCom = com >= 1 && com <= 254 ? com : 1;
    }
    return LinkPorts(offset, converterCom);
}

int LinkPorts::comNumber(int link) const {
    check(link);
    if (link == kConverterLink) return m_converterCom;
    // With an offset of 20, link 3 moves from COM 14 to COM 34. A negative offset moves nothing.
    return kLinks[static_cast<std::size_t>(link)].com + (m_offset > 0 ? m_offset : 0);
}

std::string_view LinkPorts::name(int link) {
    check(link);
    return kLinks[static_cast<std::size_t>(link)].name;
}

std::uint32_t LinkPorts::defaultBaud(int link) {
    check(link);
    return kLinks[static_cast<std::size_t>(link)].baud;
}

bool LinkPorts::ctsReady(int link) {
    check(link);
    return link != kConverterLink;
}

void LinkPorts::check(int link) {
    if (link < 0 || link >= kLinkCount) throw std::out_of_range("no panel link " + std::to_string(link));
}

void blockUnservedPorts(const std::filesystem::path& root) {
    const std::filesystem::path dev = root / "dev";
    std::filesystem::create_directories(dev);
    for (int com = 1; com <= 40; ++com) {
        const std::filesystem::path entry = dev / ("COM" + std::to_string(com));
        // symlink_status looks at the entry itself, not at its target. A link to a target that
        // does not exist therefore counts as present, and a second call does not fail by creating
        // the same link again. Entries already there are left as they are.
        if (!std::filesystem::exists(std::filesystem::symlink_status(entry)))
            std::filesystem::create_symlink(root / "unplugged", entry);
    }
}

}  // namespace korvane::testkit
