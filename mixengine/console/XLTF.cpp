#include "mixengine/console/XLTF.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/base/FastSingleLock.h"
#include "common/registry/ConsoleConfig.h"
#include "common/wire/FsLinkMessages.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/MaxPathSize.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/PathModeFigures.h"
#include "mixengine/console/TransputerLink.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

// In slot order. Word arrays (d[n]) travel as blocks of 4n bytes. An empty format: the request
// is one DeskEngine's status handler serves on "FS_LINK" too, laid out by the shared catalogue.
constexpr std::array<XltfRequest, 71> kRequests{{
    {0, 1, "%b%b", false, "-"},
    {1, 2, "%b%d%d%d%p", false, "Exists"},
    {2, 3, "%b%d%d%d%p", false, "ChangeDirectory"},
    {3, 4, "%b%d%d", false, "ParentDirectory"},
    {4, 5, "%b%d%d%d%p", false, "Delete"},
    {5, 6, "%b%d%d", false, "RootDirectory"},
    {6, 7, "%b%d%d", false, "-"},
    {7, 8, "%b%d%d%d", false, "-"},
    {8, 9, "%b%d%d", false, "-"},
    {9, 10, "%b%d%d%d%d", false, "Read block"},
    {10, 11, "%b%d%d%d%p", false, "-"},
    {11, 12, "%b%d%d%d%d%p", false, "Write block"},
    {12, 13, "%b%d%d", true, "Flush"},
    {13, 14, "%b%d%d", false, "ListEntries"},
    {14, 15, "%b%d%d%d%p%d%p", false, "CreateEntry"},
    {15, 16, "%b%d%d", false, "StartBackgroundFlush"},
    {16, 17, "%b%d%d", false, "-"},
    {17, 18, "%b%d%d%d%b", false, "StartSizedBackgroundFlush"},
    {18, 19, "%b%d%d%d%p%d%p%d%p", false, "SendFileSet"},
    {19, 20, "%b%d%d", false, "GetDiskSpace"},
    {20, 21, "%b%d%d", false, "-"},
    {21, 22, "%b%d%d%d%d%p", false, "-"},
    {22, 23, "%b%d%d%d%p", false, "-"},
    {23, 24, "%b%d%d", false, "-"},
    {24, 25, "%b%d%d%d%d%p", false, "-"},
    {25, 26, "%b%d%d%d%d%p%p", false, "-"},
    {26, 27, "%b%d%d%d%d", false, "-"},
    {27, 28, "%b%d%d", false, "-"},
    {28, 29, "%b%d%d", false, "RequestText28"},
    {29, 30, "%b%d%d", false, "GetFileSize"},
    {30, 31, "%b%d%d", false, "GetDiskSpace (second query)"},
    {31, 32, "", true, "status exchange"},
    {32, 33, "%b%d%d", false, "-"},
    {33, 34, "%b%d%d%p", false, "SendRecord33"},
    {34, 35, "%b%d%d%d%p", false, "-"},
    {35, 36, "%b%d%d", false, "SendFileSet read-back"},
    {36, 37, "%b%d%d%d%p%d%p", false, "Rename"},
    {37, 38, "%b", true, "-"},
    {38, 39, "%b%d%p", false, "SendCommand"},
    {39, 40, "%b%d%p%p", true, "SendWords39"},
    {64, 41, "%b%d%p%d%p%d%p", true, "ExchangeTable64"},
    {40, 42, "%b", false, "RequestWords40"},
    {41, 43, "%b%d", false, "RequestWords41"},
    {42, 44, "%b%d%p", true, "SendBlock42"},
    {43, 45, "", true, "RequestByte43"},
    {44, 46, "%b%d%d", false, "RequestBytes44"},
    {45, 47, "%b", false, "RequestFlag45"},
    {46, 48, "%b%d%p", false, "SendText46"},
    {48, 49, "%b%b%d%d%d%d%d%d%p", true, "I/O write"},
    {47, 50, "%b", false, "GetRackConfiguration"},
    {49, 51, "%b%b%b%p%p%d", false, "RequestRecord49"},
    {50, 52, "%b", false, "RequestBytes50"},
    {51, 53, "%b%d%d%d%p", false, "-"},
    {52, 54, "%b%d%d", false, "GetFileTime"},
    {53, 55, "%b%d%d", false, "GetAttributes"},
    {54, 56, "%b%d%d%p", false, "SetFileTime"},
    {55, 57, "%b%d%d%b", false, "SetAttributes"},
    {56, 58, "", true, "SendCode56"},
    {57, 59, "%b", false, "RequestFlag57"},
    {58, 60, "", true, "RequestText58"},
    {59, 61, "%b", false, "SendSignal59"},
    {63, 62, "", true, "SendGenericCommand"},
    {66, 63, "%b%p", false, "SendRecord66"},
    {60, 64, "%b%b%d", true, "Download start"},
    {61, 65, "%b%d%p", true, "Download block"},
    {68, 66, "%b%b", false, "SendByte68"},
    {62, 67, "%b", false, "SendSignal62"},
    {69, 68, "%b%b", true, "-"},
    {70, 69, "%b%b%b%b%b%p", true, "-"},
    {71, 70, "%b%d", true, "-"},
    {72, 71, "%b", true, "-"},
}};

// Tag 70 on hardware with one engine: the engine byte is left out.
constexpr std::string_view kTag70OneEngine = "%b%b%b%b%p";

std::atomic<int> g_ioDelayMs{-1};

std::vector<std::uint8_t> WordBytes(std::span<const std::int32_t> words) {
    std::vector<std::uint8_t> out;
    out.reserve(words.size() * 4);
    for (std::int32_t word : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(word) >> (8 * i)));
    return out;
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::int32_t Length(std::size_t size) { return static_cast<std::int32_t>(size); }

void CheckName(std::string_view name) {
    if (name.size() > CXLTF::kMaxNameBytes) throw CFileServerError(CFileServerError::NameTooLong);
}

void CheckNote(std::string_view note) {
    if (note.size() > CXLTF::kMaxNoteBytes) throw CFileServerError(CFileServerError::NoteTooLong);
}

}  // namespace

std::span<const XltfRequest> CXLTF::Requests() { return kRequests; }

std::string_view CXLTF::Format(const XltfRequest& request) {
    if (!request.format.empty()) return request.format;
    const FsLinkMessage* shared = FsLinkMessages::request(request.tag);
    if (shared == nullptr) throw std::logic_error("request " + std::to_string(request.tag) + " has no layout");
    return shared->format;
}

const XltfRequest* CXLTF::Request(std::uint8_t tag) {
    for (const XltfRequest& request : kRequests)
        if (request.tag == tag) return &request;
    return nullptr;
}

CXLTF::CXLTF(CTransputerLink& link) : CGenericLinkProtocolHandler(link) {
    CConsoleConfig(false);
    m_nConsoleType = GetConsoleConfiguration().BravikConsoleType;
    const int mode = CurrentPathMode();
    m_nEngineCount = EnginesOfPathMode(mode);
    m_nPathLimit = PathsOfPathMode(mode);
}

CXLTF::~CXLTF() = default;

int CXLTF::IoDelayMs() {
    int delay = g_ioDelayMs.load();
    if (delay >= 0) return delay;
    int setting = 0;
    CLocalMachineRegistryObject().ReadInt(kIoDelayKey, kIoDelayValue, setting, 0);
    delay = setting < 0 || setting > 1000 ? kIoDelayFallbackMs : setting;
    int unread = -1;
    if (!g_ioDelayMs.compare_exchange_strong(unread, delay)) delay = unread;
    return delay;
}

void CXLTF::ForgetIoDelay() { g_ioDelayMs.store(-1); }

bool CXLTF::Send(std::uint8_t tag, std::initializer_list<TagArg> args) {
    std::vector<TagArg> all{TagArg(tag)};
    all.insert(all.end(), args.begin(), args.end());
    return SendPacked(tag, all);
}

bool CXLTF::SendPacked(std::uint8_t tag, std::span<const TagArg> args) {
    const XltfRequest* request = Request(tag);
    if (request == nullptr || !Sends(tag)) return false;
    std::string_view format = Format(*request);
    if (tag == 70 && m_nEngineCount <= 1) format = kTag70OneEngine;
    const ByteArray bytes = TagMessage::pack(format, args);
    CFastSingleLock lock(m_HandlerLock);
    m_Link.WriteTag(tag);
    m_Link.Write(bytes.data() + 1, static_cast<int>(bytes.size() - 1));
    return true;
}

bool CXLTF::Exists(std::string_view name) {
    CheckName(name);
    return Send(1, {0, 0, Length(name.size()), Bytes(name)});
}

bool CXLTF::ChangeDirectory(std::string_view name) {
    CheckName(name);
    return Send(2, {0, 0, Length(name.size()), Bytes(name)});
}

bool CXLTF::ParentDirectory() { return Send(3, {0, 0}); }

bool CXLTF::Delete(std::string_view name) {
    CheckName(name);
    return Send(4, {0, 0, Length(name.size()), Bytes(name)});
}

bool CXLTF::RootDirectory() { return Send(5, {0, 0}); }

bool CXLTF::ReadBlock(std::int32_t position, std::int32_t count) { return Send(9, {0, 0, position, count}); }

bool CXLTF::WriteBlock(std::int32_t position, std::span<const std::uint8_t> data) {
    return Send(11, {0, 0, position, Length(data.size()), data});
}

bool CXLTF::Flush() { return Send(12, {0, 0}); }

bool CXLTF::ListEntries() { return Send(13, {0, 0}); }

bool CXLTF::CreateEntry(std::string_view name, std::string_view note) {
    CheckName(name);
    CheckNote(note);
    return Send(14, {0, 0, Length(name.size()), Bytes(name), Length(note.size()), Bytes(note)});
}

bool CXLTF::StartBackgroundFlush() { return Send(15, {0, 0}); }

bool CXLTF::StartSizedBackgroundFlush(std::int32_t size, bool flag) { return Send(17, {0, 0, size, flag ? 1 : 0}); }

bool CXLTF::SendFileSet(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                        std::span<const std::uint8_t> c) {
    return Send(18, {0, 0, Length(a.size()), a, Length(b.size()), b, Length(c.size()), c});
}

bool CXLTF::DiskSpace() { return Send(19, {0, 0}); }
bool CXLTF::RequestText28() { return Send(28, {0, 0}); }
bool CXLTF::GetFileSize() { return Send(29, {0, 0}); }
bool CXLTF::DiskSpaceSecond() { return Send(30, {0, 0}); }
bool CXLTF::Status() { return Send(31, {0, 0}); }

bool CXLTF::SendRecord33(std::span<const std::uint8_t, kDateBytes> record) {
    return Send(33, {0, 0, std::span<const std::uint8_t>(record)});
}

bool CXLTF::ReadFileSetBack() { return Send(35, {0, 0}); }

bool CXLTF::Rename(std::string_view oldName, std::string_view newName) {
    CheckName(oldName);
    CheckName(newName);
    return Send(36, {0, 0, Length(oldName.size()), Bytes(oldName), Length(newName.size()), Bytes(newName)});
}

bool CXLTF::SendCommand(std::string_view text) { return Send(38, {Length(text.size()), Bytes(text)}); }

bool CXLTF::SendWords39(std::int32_t a, std::span<const std::int32_t, 11> words, std::span<const std::int32_t, 2> pair) {
    const auto w = WordBytes(words);
    const auto p = WordBytes(pair);
    return Send(39, {a, std::span<const std::uint8_t>(w), std::span<const std::uint8_t>(p)});
}

bool CXLTF::RequestWords40() { return Send(40, {}); }
bool CXLTF::RequestWords41(std::int32_t index) { return Send(41, {index}); }

bool CXLTF::SendBlock42(std::span<const std::uint8_t, kBlock42Bytes> data) {
    return Send(42, {Length(data.size()), std::span<const std::uint8_t>(data)});
}

bool CXLTF::RequestByte43(std::int32_t value, bool flag) { return Send(43, {value, flag ? 1 : 0}); }
bool CXLTF::RequestBytes44(std::int32_t value) { return Send(44, {value, value}); }
bool CXLTF::RequestFlag45() { return Send(45, {}); }

bool CXLTF::SendText46(std::string_view name) { return Send(46, {Length(name.size()), Bytes(name)}); }

bool CXLTF::RequestRackConfiguration() { return Send(47, {}); }

bool CXLTF::IoWrite(bool flag, const std::array<std::int32_t, 4>& address, std::int32_t kind,
                    std::span<const std::uint8_t> data) {
    bool sent = false;
    {
        CFastSingleLock lock(m_HandlerLock);
        sent = Send(48, {flag ? 1 : 0, address[0], address[1], address[2], address[3], kind, Length(data.size()), data});
        if (sent) {
            const int delay = IoDelayMs();
            if (delay > 0) platform::sleepMs(static_cast<std::uint32_t>(delay));
        }
    }
    return sent;
}

bool CXLTF::RequestRecord49(bool flag, std::uint8_t byte, std::span<const std::int32_t, 5> a,
                            std::span<const std::int32_t, 5> b, std::int32_t word) {
    const auto wa = WordBytes(a);
    const auto wb = WordBytes(b);
    return Send(49, {flag ? 1 : 0, byte, std::span<const std::uint8_t>(wa), std::span<const std::uint8_t>(wb), word});
}

bool CXLTF::RequestBytes50() { return Send(50, {}); }
bool CXLTF::GetFileTime() { return Send(52, {0, 0}); }
bool CXLTF::GetAttributes() { return Send(53, {0, 0}); }

bool CXLTF::SetFileTime(std::span<const std::uint8_t, kDateBytes> date) {
    return Send(54, {0, 0, std::span<const std::uint8_t>(date)});
}

bool CXLTF::SetAttributes(std::uint8_t bits) { return Send(55, {0, 0, bits}); }
bool CXLTF::SendCode56(std::int32_t a, std::uint8_t b) { return Send(56, {a, b}); }
bool CXLTF::RequestFlag57() { return Send(57, {}); }
bool CXLTF::RequestText58() { return Send(58, {}); }
bool CXLTF::SendSignal59() { return Send(59, {}); }
bool CXLTF::DownloadStart(std::uint8_t target, std::int32_t size) { return Send(60, {target, size}); }

bool CXLTF::DownloadBlock(std::span<const std::uint8_t> data) { return Send(61, {Length(data.size()), data}); }

bool CXLTF::SendSignal62() { return Send(62, {}); }

bool CXLTF::SendGenericCommand(std::uint8_t command, std::span<const std::uint8_t> data) {
    return Send(63, {command, 0, Length(data.size()), data});
}

bool CXLTF::ExchangeTable64(std::span<const std::int32_t> words, std::span<const std::int32_t> rows,
                            std::span<const std::int32_t> pairs) {
    const std::size_t n = words.size();
    if (rows.size() != n * 11 || pairs.size() != n * 2)
        throw std::invalid_argument("ExchangeTable64: the rows and pairs must hold 11 and 2 words per entry");
    const auto w = WordBytes(words);
    const auto r = WordBytes(rows);
    const auto p = WordBytes(pairs);
    const std::int32_t count = Length(n);
    return Send(64, {count, std::span<const std::uint8_t>(w), count, std::span<const std::uint8_t>(r), count,
                     std::span<const std::uint8_t>(p)});
}

bool CXLTF::SendRecord66(std::span<const std::uint8_t, kRecord66Bytes> record) {
    const bool sent = Send(66, {std::span<const std::uint8_t>(record)});
    if (sent) platform::sleepMs(kRecord66PauseMs);
    return sent;
}

bool CXLTF::SendByte68(std::uint8_t b) { return Send(68, {b}); }

bool CXLTF::SendFlag69(bool flag) {
    if (m_nConsoleType != 1 && m_nConsoleType != 6) return false;
    return Send(69, {flag ? 1 : 0});
}

bool CXLTF::SendRackBytes70(std::uint8_t engineByte, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                            std::span<const std::uint8_t, 13> block) {
    const std::span<const std::uint8_t> bytes(block);
    if (m_nEngineCount > 1) return Send(70, {engineByte, a, b, c, bytes});
    return Send(70, {a, b, c, bytes});
}

bool CXLTF::SendWord71(std::int32_t word) { return Send(71, {word}); }
bool CXLTF::SendSignal72() { return Send(72, {}); }

bool CXLTF_T::Sends(std::uint8_t tag) const {
    const XltfRequest* request = Request(tag);
    return request != nullptr && request->keptWithoutDisk;
}

}  // namespace korvane
