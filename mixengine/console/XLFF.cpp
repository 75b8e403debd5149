#include "mixengine/console/XLFF.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/MaxPathSize.h"
#include "common/wire/FsLinkMessages.h"
#include "common/wire/TagMessage.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/PathModeFigures.h"
#include "mixengine/console/TransputerLink.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// Reads the fields of one answer from the link, bounding every count before it is used.
class FieldReader {
public:
    FieldReader(CTransputerLink& link, CXLFFResponse& answer) : m_link(link), m_answer(answer) {}

    std::int32_t Word() {
        std::int32_t value = 0;
        m_link.ReadInt(value);
        m_answer.words.push_back(value);
        return value;
    }
    void Words(int n) {
        for (int i = 0; i < n; ++i) Word();
    }
    std::uint8_t Byte() {
        std::uint8_t value = 0;
        m_link.ReadByte(value);
        m_answer.bytes.push_back(value);
        return value;
    }
    void More() {
        std::int32_t value = 0;
        m_link.ReadInt(value);
        m_answer.more = static_cast<std::uint32_t>(value);
    }
    // A block of n bytes (none when n is not positive); n above limit ends the answer.
    void Block(std::int64_t n, std::uint32_t limit) {
        if (n > static_cast<std::int64_t>(limit)) throw Error(Error::DataTooLargeError);
        std::vector<std::uint8_t> block(n > 0 ? static_cast<std::size_t>(n) : 0);
        if (!block.empty()) m_link.ReadBytes(block.data(), static_cast<int>(block.size()));
        m_answer.blocks.push_back(std::move(block));
    }
    void CountedBlock(std::uint32_t limit) { Block(Word(), limit); }
    // A table of n entries of width words each, n at most kMaxTableEntries; the entries read.
    std::int32_t Table(std::vector<std::int32_t>& out, int width) {
        std::int32_t n = 0;
        m_link.ReadInt(n);
        if (n > CXLFF::kMaxTableEntries) throw Error(Error::DataTooLargeError);
        out.assign(n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(width) : 0, 0);
        if (!out.empty()) m_link.ReadInts(out.data(), static_cast<int>(out.size()));
        // A negative count reads no entries, and says so: its caller walks n entries.
        return std::max(n, 0);
    }

private:
    CTransputerLink& m_link;
    CXLFFResponse& m_answer;
};

int EngineCount() { return EnginesOfPathMode(CurrentPathMode()); }

// An answer that DeskEngine's status handler sends on "FS_LINK" too, read by the shared
// catalogue's layout (its block counted by an earlier field, within the reader's cap).
void ReadShared(const FsLinkMessage& message, FieldReader& read) {
    const std::string items = TagMessage::items(message.format);
    std::vector<std::int64_t> fields{message.number};
    for (std::size_t i = 1; i < items.size(); ++i) {
        switch (items[i]) {
            case 'b': fields.push_back(read.Byte()); break;
            case 'd': fields.push_back(read.Word()); break;
            case 'p': {
                const TagBlockSize rule = message.block.value_or(TagBlockSize::fixed(0));
                const std::int64_t count =
                    rule.kind == TagBlockSize::Kind::Fixed ? rule.bytes : fields.at(rule.countField) * rule.unit;
                read.Block(count, CXLFF::kMaxBlockBytes);
                fields.push_back(0);
                break;
            }
            default: throw std::logic_error("FS_LINK answer layout with item " + std::string(1, items[i]));
        }
    }
}

}  // namespace

void CXLFFResponse::CheckType(std::uint8_t expected) const {
    if (type != expected) throw CFileServerError(CFileServerError::ProtocolError, expected, type);
}

CXLFF::CXLFF(CTransputerLink& link) : CGenericLinkProtocolHandler(link) {}

CXLFF::~CXLFF() = default;

CXLFFResponseContainer CXLFF::ReadAnswer(std::uint32_t dataLimit) {
    CFastSingleLock lock(m_HandlerLock);
    for (int chain = 0; chain < kMaxChain; ++chain) {
        auto answer = std::make_unique<CXLFFResponse>();
        ReadOne(*answer, dataLimit);
        if (answer->more == 0) return answer;
    }
    // The console never stops saying more is coming: the stream is not a file-server answer.
    throw CFileServerError(CFileServerError::ProtocolError, 0, 26);
}

CXLFFResponseContainer CXLFF::ReadExpected(std::uint8_t expected, std::uint32_t dataLimit) {
    CXLFFResponseContainer answer = ReadAnswer(dataLimit);
    answer->CheckType(expected);
    return answer;
}

void CXLFF::ReadOne(CXLFFResponse& answer, std::uint32_t dataLimit) {
    m_Link.ReadTag(answer.type);
    FieldReader read(m_Link, answer);
    const std::uint32_t dataBound = std::min(dataLimit, kMaxDataBytes);
    switch (answer.type) {
        case 0:
            read.Byte();
            read.Block(read.Byte(), 255);
            break;
        case 1: read.Words(2); read.Byte(); break;
        case 2: read.Words(3); break;
        case 3: read.Words(2); read.CountedBlock(dataBound); break;

        case 5:
        case 6: read.Words(4); break;
        case 7: read.Words(5); break;
        case 8: read.Words(3); read.CountedBlock(kMaxBlockBytes); break;
        case 9: read.Words(4); break;
        case 10:
        case 18: read.Words(2); read.Block(7, 7); break;
        case 11:
            read.Words(2);
            for (int i = 0; i < 3; ++i) read.CountedBlock(kMaxBlockBytes);
            break;
        case 12: read.Byte(); read.Byte(); break;
        case 13: read.Byte(); break;
        case 14: read.Words(22); break;
        case 15: read.Words(13); break;
        case 16:
        case 27: read.CountedBlock(kMaxBlockBytes); break;
        case 17: read.Byte(); read.Byte(); read.Block(160, 160); break;
        case 19: read.Words(2); read.Byte(); break;
        case 4:
        case 20:
        case 24:
            ReadShared(*FsLinkMessages::answer(answer.type), read);
            break;
        case 21: {
            ReadShared(*FsLinkMessages::answer(answer.type), read);
            const auto& block = answer.blocks.back();
            answer.text.assign(block.begin(), block.end());
            break;
        }
        case 22: read.Word(); break;
        case 23:
            read.Table(answer.tableWords, 1);
            read.Table(answer.tableRows, 11);
            answer.tableCount = read.Table(answer.tablePairs, 2);
            break;
        case 25: read.More(); read.CountedBlock(kMaxBlockBytes); break;
        case 26:
        case 31: read.More(); break;
        case 28: ReadRackConfiguration(answer); break;
        case 29:
            read.More();
            if (EngineCount() >= 2) {
                read.Byte();
            } else {
                answer.bytes.push_back(0);
            }
            read.Byte();
            read.Byte();
            read.Byte();
            read.Block(13, 13);
            break;
        case 30:
            read.More();
            read.Byte();
            read.Byte();
            read.Block(648, 648);
            read.Block(1728, 1728);
            read.Block(64, 64);
            break;
        default: break;
    }
}

void CXLFF::ReadRackConfiguration(CXLFFResponse& answer) {
    XlffRackConfiguration rack;
    CMaxPathSize size;
    size.Init();
    rack.engineCount = std::clamp(EngineCount(), 1, XlffRackConfiguration::kEngines);
    const int engines = rack.engineCount;
    for (int e = 0; e < engines; ++e)
        for (bool& flag : rack.flags[static_cast<std::size_t>(e)]) m_Link.ReadBool(flag);
    for (int e = 0; e < engines; ++e) m_Link.ReadInt(rack.vmCounts[static_cast<std::size_t>(e)]);
    const CCurrentUserRegistryObject user;
    for (int e = 0; e < engines; ++e)
        for (int r = 0; r < XlffRackConfiguration::kRacks; ++r) {
            std::uint8_t& value = rack.racks[static_cast<std::size_t>(e)][static_cast<std::size_t>(r)];
            m_Link.ReadByte(value);
            const std::string name =
                e == 0 ? "Rack" + std::to_string(r) : "Engine" + std::to_string(e) + " Rack" + std::to_string(r);
            user.WriteDword(kRackConfigKey, name, value);
        }
    for (int e = 0; e < engines; ++e) {
        m_Link.ReadInt(rack.zpkCounts[static_cast<std::size_t>(e)]);
        if (rack.zpkCounts[static_cast<std::size_t>(e)] != 0) ++rack.enginesWithZpk;
    }
    for (int e = 0; e < engines; ++e)
        m_Link.ReadInts(&rack.mezzanine[static_cast<std::size_t>(e) * XlffRackConfiguration::kCards],
                        XlffRackConfiguration::kCards);
    // Engines the hardware does not have are stored as 0.
    size.WriteWpkCount(rack.enginesWithZpk);
    CMaxPathSize::ZpkTable table{};
    std::copy(rack.mezzanine.begin(), rack.mezzanine.end(), table.begin());
    size.WriteZpkTable(table);
    CMaxPathSize::EngineCounts zpk{};
    CMaxPathSize::EngineCounts vm{};
    std::copy(rack.zpkCounts.begin(), rack.zpkCounts.end(), zpk.begin());
    std::copy(rack.vmCounts.begin(), rack.vmCounts.end(), vm.begin());
    size.WriteZpkCounts(zpk);
    size.WriteVmCounts(vm);
    answer.rack = rack;
}

bool CXLFF::ParseListing(std::span<const std::uint8_t> listing, std::vector<std::string>& names,
                         std::vector<std::string>& notes, std::vector<std::string>& unusable) {
    names.clear();
    notes.clear();
    unusable.clear();
    std::size_t at = 0;
    while (at < listing.size()) {
        const std::size_t n = listing[at++];
        if (n == 0) {
            unusable.emplace_back();
            continue;
        }
        if (n > kMaxListingNameBytes || at + n > listing.size()) return false;
        const std::string raw(listing.begin() + static_cast<std::ptrdiff_t>(at),
                              listing.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        bool marked = false;
        for (char c : raw) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 0x20 || byte >= 0x80) marked = true;
        }
        if (at >= listing.size()) return false;
        const std::size_t m = listing[at++];
        if (m > kMaxListingNameBytes || at + m > listing.size()) return false;
        std::string note(listing.begin() + static_cast<std::ptrdiff_t>(at),
                         listing.begin() + static_cast<std::ptrdiff_t>(at + m));
        at += m;
        if (marked) {
            unusable.push_back(raw);
        } else {
            names.push_back(raw);
            notes.push_back(std::move(note));
        }
    }
    return true;
}

}  // namespace korvane
