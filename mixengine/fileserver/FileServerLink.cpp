/*
 * Serves the console's file system over one of two routes: calls go to the CFilerBackEnd instance
 * when m_bLocal is set, and otherwise the writer sends a command over the link and the reader
 * takes the typed answer. The current folder and entry are state kept at the far end, so a
 * sequence such as root, enter, read belongs under one hold of the transaction lock. Methods call
 * one another with that lock held, so it must admit its own holder again. Answers carry no request
 * number here and are matched by order and type alone: each has to be read before the next
 * exchange begins. Consoles flagged by m_bConsoleDiskAbsent get fixed results from many calls
 * without any exchange.
 */
#include "mixengine/fileserver/FileServerLink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <vector>

#include "common/base/FastSingleLock.h"
#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/ConsoleConfig.h"
#include "common/registry/RegLM.h"
#include "common/registry/ServerSettings.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/WinConstants.h"
#include "framework/windows/WinDefs.h"
#include "framework/windows/Wnd.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/fileserver/FilerBackEnd.h"
#include "platform/system/NoCase.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

namespace {

// The settings entry whose loopback flag turns the file server remote.
constexpr std::size_t kBootLinkEntry = 2;
// ReadWholeFile allocates what the console says the file holds: never more than this.
constexpr std::uint32_t kMaxWholeFileBytes = 16u * 1024 * 1024;

// Checks length only and lets an empty name through; Delete, CreateEntry and SendText46 rely on
// this form, while ChangeDirectory and Exists use CheckNamed.
void CheckName(std::string_view name) {
    if (name.size() > CXLTF::kMaxNameBytes) throw CFileServerError(CFileServerError::NameTooLong);
}

void CheckNamed(std::string_view name) {
    if (name.empty()) throw CFileServerError(CFileServerError::NoName);
    CheckName(name);
}

// Puts the link's normal time-out back however the exchange ends.
class TimeoutRestore {
public:
    // Changes nothing by itself: the caller sets the special time-out after constructing this, so
    // a throw from that call is covered too. The link must outlive the object.
    TimeoutRestore(CTransputerLink& link, int seconds) : m_link(link), m_seconds(seconds) {}
    ~TimeoutRestore() {
        // A destructor that throws while another exception is unwinding ends the program, so a
        // failure to set the time-out stops here.
        try {
            m_link.SetTimeout(m_seconds);
        } catch (const std::exception&) {
            // The link has gone; its next user learns that from its own exchange.
        }
    }
    // A copy would put the time-out back a second time, at the end of its own life.
    TimeoutRestore(const TimeoutRestore&) = delete;
    TimeoutRestore& operator=(const TimeoutRestore&) = delete;

private:
    CTransputerLink& m_link;
    int m_seconds;
};

// At most limit bytes from the start of the file a Windows path names, opened below its drive's
// folder following no link; false when the path cannot be mapped or the file opened or read.
bool ReadMappedFile(const std::string& path, std::size_t limit, std::vector<std::uint8_t>& data) {
    platform::UniqueFd in;
    // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; the S_ISREG test below
    // then turns away whatever is not a regular file.
    try {
        in = platform::SuiteRoot::openMapped(platform::SuiteRoot::mapPath(path), O_RDONLY | O_NONBLOCK);
    } catch (const std::exception&) {
        return false;  // a path the suite root cannot hold
    }
    struct stat status {};
    if (!in || ::fstat(in.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    data.clear();
    std::array<std::uint8_t, 65536> block{};
    // Each read asks for the smaller of the block and what is left of the limit: with a limit of
    // 100000 the first asks for up to 65536 bytes and, if that is filled, the second for up to
    // 34464. A longer file is cut at the limit without an error.
    while (data.size() < limit) {
        const ssize_t got = ::read(in.get(), block.data(), std::min(block.size(), limit - data.size()));
        // A signal may interrupt the read before any byte arrives; that is no failure, and the
        // same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        // The blocks read so far stay in data, so a caller must not use it after false.
        if (got < 0) return false;
        if (got == 0) break;
        data.insert(data.end(), block.begin(), block.begin() + got);
    }
    return true;
}

// Caps each file at the size SendFileSet accepts when it reads the set back, so that the two can
// be compared.
bool ReadPcFile(const std::string& path, std::vector<std::uint8_t>& data) {
    return ReadMappedFile(path, CFileServerLink::kFileSetFileBytes, data);
}

}  // namespace

CFileServerLink::CFileServerLink(bool directRead) { Setup(directRead); }

// A link given its own device always talks to it: m_bLocal is cleared after Setup, because Setup
// derives it from the settings and would overwrite an earlier value.
CFileServerLink::CFileServerLink(std::unique_ptr<CGenericCommunicationsDevice> device, bool directRead)
    : CTransputerLink(std::move(device)) {
    Setup(directRead);
    m_bLocal = false;
}

// Shared by both constructors. It fixes the route, the command loopback and the kind of writer and
// reader for the life of the object; later changes to those settings are not picked up.
void CFileServerLink::Setup(bool directRead) {
    CFastSingleLock lock(GetTransactionLock());
    ServerSettings settings;
    ReadServerSettings(settings);
    // The flag reads the opposite way round: loopback set for this entry means the link is used,
    // loopback clear means the local back end.
    m_bLocal = !settings.LinkLoopback[kBootLinkEntry];
    m_bCommandLoopback = settings.PanelMapperLoopback;
    CConsoleConfig config(false);
    const int type = GetConsoleConfiguration().BravikConsoleType;
    // These console types take the CXLTF_T writer, and the methods that test this flag answer
    // without asking the console.
    m_bConsoleDiskAbsent = type == 1 || type == 6 || type == 8;
    if (m_bConsoleDiskAbsent) {
        m_pWriter = std::make_unique<CXLTF_T>(*this);
    } else {
        m_pWriter = std::make_unique<CXLTF>(*this);
    }
    if (directRead) {
        m_pReader = std::make_unique<CXLFFDirectRead>(*this);
    } else {
        m_pReader = std::make_unique<CXLFF>(*this);
    }
    LoadRecent();
}

CFileServerLink::~CFileServerLink() {
    // The join must come before the lock: the worker takes the same transaction lock, so joining
    // while holding it could wait for ever. It also ends the worker's use of the writer and reader
    // before they are destroyed.
    JoinFlushWorker();
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter.reset();
    m_pReader.reset();
    // Another link object may come to live at this address: it starts at the root.
    CFilerBackEnd::Instance().ForgetLink(Key());
}

// Asks for the outcome of the preceding command and turns a failure into an exception carrying the
// console's error code. The caller holds the transaction lock and has already read the command's
// own answer, if it has one, or the status would be taken out of turn.
void CFileServerLink::CheckStatus() {
    if (m_bLocal) return;
    m_pWriter->Status();
    const CXLFFResponseContainer status = m_pReader->ReadExpected(kAnswerStatus);
    if (!status->Success()) throw CFileServerError(CFileServerError::FileSystemError, 0, 0, status->ErrorCode());
}

// Moves the shared current folder, which later calls on this link then work in. The name is
// checked before the lock is taken, so a bad one costs no exchange.
void CFileServerLink::ChangeDirectory(std::string_view name) {
    if (m_bConsoleDiskAbsent) return;
    CheckNamed(name);
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().ChangeDirectory(Key(), name);
        return;
    }
    m_pWriter->ChangeDirectory(name);
    CheckStatus();
}

void CFileServerLink::ParentDirectory() {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().ParentDirectory(Key());
        return;
    }
    m_pWriter->ParentDirectory();
    CheckStatus();
}

bool CFileServerLink::Exists(std::string_view name) {
    // Reports present rather than missing, so that callers which test before they enter or read
    // carry on and meet the fixed empty results instead.
    if (m_bConsoleDiskAbsent) return true;
    CheckNamed(name);
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) return CFilerBackEnd::Instance().Exists(Key(), name);
    m_pWriter->Exists(name);
    // The flag is kept aside because its answer comes first; the status that follows may still
    // throw, and then no result is returned.
    const bool found = m_pReader->ReadExpected(kAnswerExists)->Flag(0);
    CheckStatus();
    return found;
}

void CFileServerLink::RootDirectory() {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().RootDirectory(Key());
        return;
    }
    m_pWriter->RootDirectory();
    CheckStatus();
}

// Works on the current entry in two steps, size and then contents, under one lock so that no other
// thread can change the current entry between them.
std::uint32_t CFileServerLink::ReadWholeFile(std::vector<std::uint8_t>& buffer) {
    buffer.clear();
    if (m_bConsoleDiskAbsent) return 0;
    CFastSingleLock lock(GetTransactionLock());
    std::uint32_t size = 0;
    GetFileSize(size);
    // An empty entry must stop here, because Read treats a block of no bytes as the end of the
    // file and throws.
    if (size == 0) return 0;
    // The size comes from the other side, so it is tested before it decides an allocation.
    if (size > kMaxWholeFileBytes) throw CGenericCommunicationsDeviceError(CGenericCommunicationsDeviceError::DataTooLargeError);
    buffer.resize(size);
    std::uint32_t position = 0;
    const std::uint32_t got = Read(buffer.data(), position, size);
    // Read may stop at a short block, so the buffer is trimmed to the bytes that arrived and holds
    // no zero padding from the resize.
    buffer.resize(got);
    return size;
}

// Fetches the range in requests of at most kBlockBytes. For two and a half blocks it asks for a
// full block, another full one and then half; a block shorter than its request ends the loop
// early. A length of 0 is not a quiet no-op on the link, since an empty block throws EndOfFile.
std::uint32_t CFileServerLink::Read(std::uint8_t* buffer, std::uint32_t& position, std::uint32_t length) {
    if (m_bConsoleDiskAbsent) return 0;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        const std::uint32_t count = CFilerBackEnd::Instance().Read(Key(), position, buffer, length);
        if (count == 0) throw CFileServerError(CFileServerError::EndOfFile);
        return count;
    }
    std::uint32_t total = 0;
    std::uint32_t count = 0;
    std::uint32_t request = 0;
    do {
        request = std::min(length - total, kBlockBytes);
        m_pWriter->ReadBlock(static_cast<std::int32_t>(position), static_cast<std::int32_t>(request));
        // The reader refuses a block larger than asked for.
        const CXLFFResponseContainer data = m_pReader->ReadExpected(kAnswerData, request);
        const std::span<const std::uint8_t> block = data->Block(0);
        count = static_cast<std::uint32_t>(block.size());
        if (count == 0) throw CFileServerError(CFileServerError::EndOfFile);
        // The room in buffer is the caller's promise: it must hold length bytes. Since count never
        // exceeds request, total stays within length.
        std::memcpy(buffer + total, block.data(), count);
        position += count;
        total += count;
    } while (total < length && count == request);
    // The status is asked for once, after the last block, not between blocks.
    CheckStatus();
    return total;
}

// Starts at position 0 and flushes, so on the link it returns only after the console has answered.
void CFileServerLink::WriteNew(std::span<const std::uint8_t> data) {
    std::uint32_t position = 0;
    Write(data, position, true);
}

// On the link the blocks go out one after another with no answer read. Only the flush waits for
// the console, so a caller that passes false should flush after its last piece. Empty data sends
// no block but still flushes when asked.
std::uint32_t CFileServerLink::Write(std::span<const std::uint8_t> data, std::uint32_t& position, bool flush) {
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal)
        return CFilerBackEnd::Instance().Write(Key(), position, data.data(), static_cast<std::uint32_t>(data.size()));
    std::size_t written = 0;
    while (written < data.size()) {
        const std::size_t n = std::min<std::size_t>(data.size() - written, kBlockBytes);
        m_pWriter->WriteBlock(static_cast<std::int32_t>(position), data.subspan(written, n));
        position += static_cast<std::uint32_t>(n);
        written += n;
    }
    if (flush) Flush();
    return static_cast<std::uint32_t>(data.size());
}

std::uint8_t CFileServerLink::GetAttributes() {
    if (m_bConsoleDiskAbsent) return 0;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) return CFilerBackEnd::Instance().GetAttributes(Key());
    m_pWriter->GetAttributes();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerAttributes);
    // An answer without bytes counts as no attributes set.
    const std::uint8_t bits = answer->bytes.empty() ? 0 : answer->bytes[0];
    CheckStatus();
    return bits;
}

void CFileServerLink::SetAttributes(std::uint8_t bits) {
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().SetAttributes(Key(), bits);
        return;
    }
    m_pWriter->SetAttributes(bits);
    // The command has no answer of its own; the flush makes this call wait until the console has
    // replied.
    Flush();
}

// Doubles as the waiting point for commands that bring no answer, such as SetAttributes,
// CreateEntry and Rename. The status must be read even though its flag is ignored, or it would be
// met by the next exchange.
void CFileServerLink::Flush() {
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) return;
    m_pWriter->Flush();
    // Only the type is checked: the console's flag says nothing the caller could act on.
    m_pReader->ReadExpected(kAnswerStatus);
}

void CFileServerLink::Delete(std::string_view name) {
    CheckName(name);
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        if (CFilerBackEnd::Instance().Delete(Key(), name) == CFilerBackEnd::kErrorSharingViolation)
            throw CFileServerError(CFileServerError::DeleteRefused);
        return;
    }
    m_pWriter->Delete(name);
    m_pWriter->Status();
    const CXLFFResponseContainer status = m_pReader->ReadExpected(kAnswerStatus);
    // Unlike CheckStatus, this singles out one code: only a refused delete becomes an exception,
    // and other failed statuses pass without one.
    if (!status->Success() && status->ErrorCode() == kDeleteRefusedCode)
        throw CFileServerError(CFileServerError::DeleteRefused, 0, 0, status->ErrorCode());
}

void CFileServerLink::ListEntries(std::vector<std::string>& names, std::vector<std::string>& notes,
                                  std::vector<std::string>& unusable) {
    // Leaves before the clears below, so on these consoles the caller's lists keep whatever they
    // held.
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    names.clear();
    notes.clear();
    unusable.clear();
    if (m_bLocal) {
        const std::vector<std::uint8_t> listing = CFilerBackEnd::Instance().ListEntries(Key());
        // Both routes deliver the same listing format, so one parser splits it into names, notes
        // and unusable entries.
        CXLFF::ParseListing(listing, names, notes, unusable);
        return;
    }
    m_pWriter->ListEntries();
    // The whole listing comes as one answer of at most kBlockBytes; no further block is asked for.
    const CXLFFResponseContainer listing = m_pReader->ReadExpected(kAnswerData, kBlockBytes);
    CXLFF::ParseListing(listing->Block(0), names, notes, unusable);
    CheckStatus();
}

// For callers that do not care about unusable entries: these are collected and dropped.
void CFileServerLink::ListNames(std::vector<std::string>& names, std::vector<std::string>& notes) {
    std::vector<std::string> unusable;
    ListEntries(names, notes, unusable);
}

void CFileServerLink::GetFileSize(std::uint32_t& size) {
    // Leaves size untouched, so callers must set it beforehand, as ReadWholeFile does with 0.
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        size = CFilerBackEnd::Instance().GetFileSize(Key());
        return;
    }
    m_pWriter->GetFileSize();
    size = static_cast<std::uint32_t>(m_pReader->ReadExpected(kAnswerSize)->Word(3));
}

void CFileServerLink::GetFileTime(FileDate& date) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().GetFileTime(Key(), date);
        return;
    }
    m_pWriter->GetFileTime();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerDate);
    const std::span<const std::uint8_t> block = answer->Block(0);
    // Only a block of exactly seven bytes is taken; with another length date keeps the caller's
    // value and no error is raised for it.
    if (block.size() == date.size()) std::copy(block.begin(), block.end(), date.begin());
    CheckStatus();
}

void CFileServerLink::SetFileTime(const FileDate& date) {
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().SetFileTime(Key(), date);
        return;
    }
    m_pWriter->SetFileTime(date);
    Flush();
}

void CFileServerLink::CreateEntry(std::string_view name, std::string_view note) {
    CheckName(name);
    if (note.size() > CXLTF::kMaxNoteBytes) throw CFileServerError(CFileServerError::NoteTooLong);
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().CreateEntry(Key(), name, note);
        return;
    }
    m_pWriter->CreateEntry(name, note);
    Flush();
}

// Has two routes of its own, chosen by m_bCommandLoopback and not by m_bLocal. In loopback the
// text is written to kCommandFolder and a window is told, and reply stays as it was; otherwise the
// console runs the command and its bytes come back.
void CFileServerLink::SendCommand(std::string_view text, std::vector<std::uint8_t>& reply) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    if (m_bCommandLoopback) {
        // Starting from the root makes the folder's place independent of where the link stood; the
        // current folder is left in kCommandFolder afterwards.
        RootDirectory();
        ChangeDirectory(kCommandFolder);
        WriteNew({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
        if (HWND mapper = FindWindow(std::string(kPanelMapperClass).c_str(), nullptr)) {
            std::int32_t payload[2] = {1, 0};
            COPYDATASTRUCT data;
            data.dwData = 0;
            data.cbData = sizeof payload;
            data.lpData = payload;
            // SendMessage returns only after the window has handled the message, so data and
            // payload may live on this stack. A posted message would outlive them.
            SendMessage(mapper, WM_COPYDATA, reinterpret_cast<WPARAM>(mapper), reinterpret_cast<LPARAM>(&data));
        }
        AddRecent(text);
        return;
    }
    ServerSettings settings;
    ReadServerSettings(settings);
    CXLFFResponseContainer answer;
    {
        // The normal time-out comes back whatever happens to the command.
        const TimeoutRestore restore(*this, settings.Timeout);
        SetTimeout(kCommandTimeout);
        // Pending work is settled first, so that the next answer to arrive belongs to the command.
        Flush();
        m_pWriter->SendCommand(text);
        // Remembered before the answer is read, so a command that times out or fails is still in
        // the recent list.
        AddRecent(text);
        // Taken without a type check on purpose: the check waits until the flush below has read
        // its own answer, so a wrong type throws with no status left unread.
        answer = m_pReader->ReadAnswer();
    }
    Flush();
    answer->CheckType(kAnswerBytes);
    const std::span<const std::uint8_t> bytes = answer->Block(0);
    // An empty answer leaves the caller's reply as it was.
    if (!bytes.empty()) reply.assign(bytes.begin(), bytes.end());
}

void CFileServerLink::ReadWholeFileAsText(std::string& text) {
    if (m_bConsoleDiskAbsent) return;
    std::vector<std::uint8_t> buffer;
    const std::uint32_t size = ReadWholeFile(buffer);
    if (size == 0) return;
    // The text ends at the first zero byte: the bytes of AB, a zero and CD give AB. Without a zero
    // the whole buffer is the text. An empty file returns above and leaves text unchanged.
    const auto end = std::find(buffer.begin(), buffer.end(), std::uint8_t{0});
    text.assign(buffer.begin(), end);
}

// Both existence tests and the rename run under one lock, so another user of the link cannot add
// or remove an entry in between. Exists also refuses an empty name, which CheckName lets through.
// Renaming an entry to its own name ends in RenameTargetPresent.
void CFileServerLink::Rename(std::string_view oldName, std::string_view newName) {
    if (m_bConsoleDiskAbsent) return;
    CheckName(oldName);
    CheckName(newName);
    CFastSingleLock lock(GetTransactionLock());
    if (!Exists(oldName)) throw CFileServerError(CFileServerError::RenameSourceMissing);
    if (Exists(newName)) throw CFileServerError(CFileServerError::RenameTargetPresent);
    if (m_bLocal) {
        CFilerBackEnd::Instance().Rename(Key(), oldName, newName);
        return;
    }
    m_pWriter->Rename(oldName, newName);
    Flush();
}

std::vector<std::string> CFileServerLink::SplitFolders(std::string_view path) {
    // The drive, or a server and share, is no folder of the console's.
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    // What follows the last backslash is taken for a file name and left out; a path without one
    // yields no folders.
    const std::size_t lastSlash = path.rfind('\\');
    const std::string_view folder = lastSlash == std::string_view::npos ? std::string_view{} : path.substr(0, lastSlash);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // With C:\Shows\Tour\mix.dat, folder is \Shows\Tour, 11 characters. The piece before the
    // leading backslash is empty and skipped, then Shows and Tour are taken, and start becomes 12
    // and ends the loop. Doubled backslashes vanish in the same way.
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find('\\', start), folder.size());
        if (end > start) pieces.emplace_back(folder.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

void CFileServerLink::MakePath(std::string_view path) {
    CFastSingleLock lock(GetTransactionLock());
    std::string whole(path);
    // SplitFolders drops the last component, so a made-up file name is added to keep the path's
    // own last folder: C:\A\B gives A and B. A trailing backslash in path does no harm, since the
    // empty piece is skipped.
    whole += "\\dummy.dum";
    const std::vector<std::string> folders = SplitFolders(whole);
    RootDirectory();
    // Each step enters the folder made or found by the one before, and the link is left in the
    // deepest one.
    for (const std::string& folder : folders) ChangeDirectory(folder);
}

void CFileServerLink::GetVolumeName(std::string& name, std::string& shortName) const {
    name = kVolumeName;
    shortName = kVolumeShortName;
}

// The console is asked for two used and total pairs, and the fuller one by share is reported. With
// 50 of 100 and 30 of 40, the shares are 0.5 and 0.75, so the result is used 30, total 40, free
// 10.
void CFileServerLink::GetDiskSpace(std::uint32_t& used, std::uint32_t& free, std::uint32_t& total) {
    if (m_bConsoleDiskAbsent) {
        used = 0;
        free = 100;
        total = 100;
        return;
    }
    CFastSingleLock lock(GetTransactionLock());
    if (m_bLocal) {
        CFilerBackEnd::Instance().QueryDiskSpace(Key(), used, free, total);
        return;
    }
    m_pWriter->DiskSpace();
    const CXLFFResponseContainer first = m_pReader->ReadExpected(kAnswerDiskSpace);
    m_pWriter->DiskSpaceSecond();
    const CXLFFResponseContainer second = m_pReader->ReadExpected(kAnswerDiskSpace);
    const auto u = static_cast<std::uint32_t>(first->Word(2));
    const auto t = static_cast<std::uint32_t>(first->Word(3));
    const auto u2 = static_cast<std::uint32_t>(second->Word(2));
    const auto t2 = static_cast<std::uint32_t>(second->Word(3));
    // A total of 0 counts as share 0, which avoids the division; on equal shares the first pair is
    // kept.
    const float share = t == 0 ? 0.0f : static_cast<float>(u) / static_cast<float>(t);
    const float share2 = t2 == 0 ? 0.0f : static_cast<float>(u2) / static_cast<float>(t2);
    if (share2 > share) {
        used = u2;
        total = t2;
    } else {
        // The first pair is multiplied by kBlockUnit, the second is passed on as received. The
        // product is formed in 64 bits and capped at UINT32_MAX, because a 32-bit product could
        // wrap to a small number.
        const auto clamp = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, UINT32_MAX)); };
        used = clamp(std::uint64_t{u} * kBlockUnit);
        total = clamp(std::uint64_t{t} * kBlockUnit);
    }
    // Guards the unsigned subtraction: a used figure above the total would otherwise give a huge
    // free space.
    free = total >= used ? total - used : 0;
}

// The console sets the pace: after the start command it names how many bytes it wants next, and
// one block is sent for each such answer. With 10 bytes and two requests for 8, the blocks are 8
// and 2. The result is the flag it sends after the last block.
bool CFileServerLink::Download(std::uint8_t target, std::span<const std::uint8_t> data) {
    if (data.empty()) return false;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->DownloadStart(target, static_cast<std::int32_t>(data.size()));
    std::size_t sent = 0;
    int idle = 0;
    while (sent < data.size()) {
        const std::int32_t asked = m_pReader->ReadExpected(kAnswerDownload)->Word(0);
        if (asked <= 0) {
            // Answers asking for nothing are tolerated up to a run of kMaxIdleDownloadAnswers, so
            // a console that never asks cannot hold the lock for ever. Any real request starts the
            // count again.
            if (++idle >= kMaxIdleDownloadAnswers) throw CFileServerError(CFileServerError::ProtocolError, kAnswerDownload, kAnswerDownload);
            continue;
        }
        idle = 0;
        // Never past the end of the data, whatever the console asks for.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(asked), data.size() - sent);
        m_pWriter->DownloadBlock(data.subspan(sent, n));
        sent += n;
    }
    return m_pReader->ReadExpected(kAnswerFlag)->Flag(0);
}

bool CFileServerLink::SendFileSet(const std::string& first, const std::string& second, const std::string& third) {
    if (m_bLocal) return true;
    std::vector<std::uint8_t> files[3];
    const std::string* paths[3] = {&first, &second, &third};
    // The files are read before the lock is taken, so neither the disk nor the message box keeps
    // other users off the link.
    for (int i = 0; i < 3; ++i) {
        if (!ReadPcFile(*paths[i], files[i])) {
            AfxMessageBox("File Error", MB_ICONERROR);
            return false;
        }
    }
    CFastSingleLock lock(GetTransactionLock());
    // Sends all three files and reads them back until they match; a single differing file causes
    // the whole set to be sent again.
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        m_pWriter->SendFileSet(files[0], files[1], files[2]);
        Flush();
        m_pWriter->ReadFileSetBack();
        const CXLFFResponseContainer back = m_pReader->ReadExpected(kAnswerFileSet, kFileSetFileBytes);
        bool same = true;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::span<const std::uint8_t> block = back->Block(i);
            // The form of equal with both ends given also compares lengths, so a shortened block
            // does not pass as a match.
            same = same && std::equal(block.begin(), block.end(), files[i].begin(), files[i].end());
        }
        if (same) {
            Flush();
            return true;
        }
    }
    return false;
}

std::optional<XlffRackConfiguration> CFileServerLink::GetRackConfiguration(bool& flag) {
    flag = false;
    if (m_bConsoleDiskAbsent) return std::nullopt;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestRackConfiguration();
    // Two answer types are valid here, so the type is examined by hand: a flag means there is no
    // configuration and is handed to the caller, and anything other than a rack answer fails
    // CheckType.
    const CXLFFResponseContainer answer = m_pReader->ReadAnswer();
    if (answer->type == kAnswerFlag) {
        flag = answer->Flag(0);
        return std::nullopt;
    }
    answer->CheckType(kAnswerRack);
    return answer->rack;
}

std::string CFileServerLink::RequestText28() {
    if (m_bConsoleDiskAbsent) return {};
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestText28();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerText28);
    std::string text;
    // Only letters and digits are kept, so padding and zero bytes drop out. The bytes are
    // unsigned, which isalnum needs: a negative char would be outside its range.
    for (std::uint8_t byte : answer->Block(0))
        if (std::isalnum(byte) != 0) text.push_back(static_cast<char>(byte));
    return text;
}

std::array<std::int32_t, 22> CFileServerLink::RequestWords40() {
    std::array<std::int32_t, 22> table{};
    if (m_bConsoleDiskAbsent) return table;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestWords40();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerWords40);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = answer->Word(i);
    return table;
}

void CFileServerLink::RequestWords41(std::int32_t index, std::array<std::int32_t, 11>& record,
                                     std::array<std::int32_t, 2>& pair) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestWords41(index);
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerWords41);
    // The answer holds 13 words in a row: words 0 to 10 fill record, words 11 and 12 fill pair.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = answer->Word(i);
    for (std::size_t i = 0; i < pair.size(); ++i) pair[i] = answer->Word(record.size() + i);
}

void CFileServerLink::RequestBytes50(std::vector<std::uint8_t>& bytes) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestBytes50();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerBytes);
    const std::span<const std::uint8_t> block = answer->Block(0);
    // No bytes means the caller's vector stays as it was; RequestBytes44 differs and empties it.
    if (!block.empty()) bytes.assign(block.begin(), block.end());
}

void CFileServerLink::RequestText58(std::string& text) {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestText58();
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerText58);
    if (!answer->text.empty()) text = answer->text;
}

bool CFileServerLink::RequestFlag45() {
    if (m_bConsoleDiskAbsent) return false;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestFlag45();
    return m_pReader->ReadExpected(kAnswerFlag)->Flag(0);
}

bool CFileServerLink::RequestFlag57() {
    // The fixed result is true here and false in RequestFlag45, so the two cannot share one
    // default.
    if (m_bConsoleDiskAbsent) return true;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestFlag57();
    return m_pReader->ReadExpected(kAnswerFlag)->Flag(0);
}

bool CFileServerLink::SendText46(std::string_view name) {
    if (m_bConsoleDiskAbsent) return true;
    CheckName(name);
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendText46(name);
    return m_pReader->ReadExpected(kAnswerFlag)->Flag(0);
}

std::uint8_t CFileServerLink::RequestByte43(std::int32_t value, bool flag) {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestByte43(value, flag);
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerByte43);
    return answer->bytes.empty() ? 0 : answer->bytes[0];
}

void CFileServerLink::RequestBytes44(std::int32_t value, std::vector<std::uint8_t>& bytes) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    ServerSettings settings;
    ReadServerSettings(settings);
    // Declared after the lock and therefore destroyed before it: the normal time-out is back
    // before another thread can use the link.
    const TimeoutRestore restore(*this, settings.Timeout);
    SetTimeout(kBytes44Timeout);
    m_pWriter->RequestFlag45();
    // The flag's value is not used, but its answer has to be read here or it would arrive in place
    // of the bytes.
    m_pReader->ReadExpected(kAnswerFlag);
    m_pWriter->RequestBytes44(value);
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerBytes);
    const std::span<const std::uint8_t> block = answer->Block(0);
    bytes.assign(block.begin(), block.end());
}

bool CFileServerLink::SendWords39(std::int32_t a, const std::array<std::int32_t, 11>& words,
                                  const std::array<std::int32_t, 2>& pair) {
    if (m_bConsoleDiskAbsent) return false;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendWords39(a, words, pair);
    return m_pReader->ReadExpected(kAnswerFlag)->Flag(0);
}

// The mutex guards the thread object alone and is separate from the transaction lock, which the
// worker needs in order to finish.
void CFileServerLink::JoinFlushWorker() {
    std::lock_guard guard(m_FlushWorkerLock);
    if (m_FlushWorker.joinable()) m_FlushWorker.join();
}

// Runs one worker at a time. The caller must not hold the transaction lock: the join waits for the
// previous worker, which may itself be waiting for that lock.
void CFileServerLink::StartFlushWorker(HWND window, UINT message) {
    std::lock_guard guard(m_FlushWorkerLock);
    // Assigning to a thread that is still joinable ends the program, so the previous worker is
    // joined even when it has long finished.
    if (m_FlushWorker.joinable()) m_FlushWorker.join();
    m_FlushWorker = std::thread([this, window, message] {
        WPARAM failed = 0;
        try {
            CFastSingleLock lock(GetTransactionLock());
            m_pWriter->Flush();
            m_pReader->ReadExpected(kAnswerStatus);
        } catch (const CGenericError&) {
            failed = 1;
        }
        // Posted after the lock has been released, so the receiver can use the link at once. The
        // first parameter is 0 for success and 1 for a failed exchange.
        korvane::PostMessage(window, message, failed, 0);
    });
}

void CFileServerLink::StartBackgroundFlush(HWND window, UINT message) {
    if (m_bLocal) return;
    {
        // The inner scope gives the lock back before StartFlushWorker, which may have to join a
        // worker waiting for it. The start command has no answer read here; the worker's flush
        // does the waiting, and without a window there is no worker.
        CFastSingleLock lock(GetTransactionLock());
        m_pWriter->StartBackgroundFlush();
    }
    if (window != nullptr) StartFlushWorker(window, message);
}

void CFileServerLink::StartSizedBackgroundFlush(HWND window, UINT message, bool flag) {
    if (m_bLocal) return;
    {
        CFastSingleLock lock(GetTransactionLock());
        m_pWriter->StartSizedBackgroundFlush(kSizedFlushBytes, flag);
    }
    if (window != nullptr) StartFlushWorker(window, message);
}

bool CFileServerLink::IoWrite(bool flag, const IoAddress& address, std::int32_t kind,
                              std::span<const std::uint8_t> data) {
    // On consoles without a disk only these two kinds are sent; others report failure with no
    // exchange.
    if (m_bConsoleDiskAbsent && kind != kIoValue6 && kind != kIoArray10) return false;
    CFastSingleLock lock(GetTransactionLock());
    // Only a false flag leads to another attempt. A time-out or an answer of the wrong type throws
    // out of the loop at once.
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        m_pWriter->IoWrite(flag, address, kind, data);
        if (m_pReader->ReadExpected(kAnswerFlag)->Flag(0)) return true;
    }
    return false;
}

namespace {

// Least significant byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12,
// and -1 becomes four bytes of FF.
std::array<std::uint8_t, 4> WordBytes(std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u >> 16),
            static_cast<std::uint8_t>(u >> 24)};
}

}  // namespace

bool CFileServerLink::IoWriteRecord(bool flag, const IoAddress& address, const std::array<std::int32_t, 4>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto bytes = WordBytes(values[i]);
        // Each value goes out under its own kind, kIoRecord1 plus its index, so the four record
        // kinds must stay consecutive. The first failure ends the call, and values already written
        // are not taken back.
        if (!IoWrite(flag, address, kIoRecord1 + static_cast<std::int32_t>(i), bytes)) return false;
    }
    return true;
}

bool CFileServerLink::IoWriteValue(bool flag, const IoAddress& address, std::int32_t kind, std::int32_t value) {
    if (kind != kIoValue5 && kind != kIoValue6) throw std::invalid_argument("an I/O value is of kind 5 or 6");
    const auto bytes = WordBytes(value);
    return IoWrite(flag, address, kind, bytes);
}

bool CFileServerLink::IoWriteZero(bool flag, const IoAddress& address) {
    const auto bytes = WordBytes(0);
    return IoWrite(flag, address, kIoZero7, bytes);
}

bool CFileServerLink::IoWriteText(bool flag, const IoAddress& address, std::int32_t kind, std::string_view text) {
    // A wrong kind is a programming error and is thrown before anything is sent, unlike a refusal
    // by the console, which returns false.
    if (kind != kIoText0 && kind != kIoText8 && kind != kIoText9)
        throw std::invalid_argument("an I/O text is of kind 0, 8 or 9");
    return IoWrite(flag, address, kind,
                   {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool CFileServerLink::IoWriteArray(bool flag, const IoAddress& address, std::span<const std::int32_t> entries) {
    std::vector<std::uint8_t> bytes;
    // Four bytes for each entry, in WordBytes order: the entries 1 and 2 give 01 00 00 00 02 00 00
    // 00.
    bytes.reserve(entries.size() * 4);
    for (const std::int32_t entry : entries) {
        const auto word = WordBytes(entry);
        bytes.insert(bytes.end(), word.begin(), word.end());
    }
    return IoWrite(flag, address, kIoArray10, bytes);
}

bool CFileServerLink::SendRecord66(std::span<const std::uint8_t, CXLTF::kRecord66Bytes> record) {
    CFastSingleLock lock(GetTransactionLock());
    // Follows the same rule as IoWrite: repeat on a false flag, up to kRetryCount times.
    for (int attempt = 0; attempt < kRetryCount; ++attempt) {
        m_pWriter->SendRecord66(record);
        if (m_pReader->ReadExpected(kAnswerFlag)->Flag(0)) return true;
    }
    return false;
}

void CFileServerLink::SendRecord33(const FileDate& record) {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendRecord33(record);
    CheckStatus();
}

void CFileServerLink::SendCode56(std::int32_t code, std::uint8_t value) {
    CFastSingleLock lock(GetTransactionLock());
    // Code 21 has to be preceded by code 83 with value 0; the shared lock keeps any other command
    // from coming between them.
    if (code == 21) m_pWriter->SendCode56(83, 0);
    m_pWriter->SendCode56(code, value);
}

void CFileServerLink::SendGenericCommand(std::uint8_t command, std::span<const std::uint8_t> data) {
    CFastSingleLock lock(GetTransactionLock());
    // Nothing is read back, so this suits commands the console does not answer; an answer would be
    // left for the next exchange to trip over.
    m_pWriter->SendGenericCommand(command, data);
}

void CFileServerLink::RequestRecord49(bool flag, std::uint8_t byte, const std::array<std::int32_t, 5>& a,
                                      const std::array<std::int32_t, 5>& b, std::int32_t word,
                                      std::array<std::uint8_t, 2>& pair, std::array<std::uint8_t, 160>& record) {
    if (m_bConsoleDiskAbsent) return;
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->RequestRecord49(flag, byte, a, b, word);
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerRecord49);
    // Bytes the answer lacks become 0, whereas record below is replaced only by a block of exactly
    // 160 bytes and otherwise keeps its contents.
    for (std::size_t i = 0; i < pair.size(); ++i) pair[i] = i < answer->bytes.size() ? answer->bytes[i] : 0;
    const std::span<const std::uint8_t> block = answer->Block(0);
    if (block.size() == record.size()) std::copy(block.begin(), block.end(), record.begin());
}

void CFileServerLink::ExchangeTable64(std::int32_t& n, std::vector<std::int32_t>& words, std::vector<std::int32_t>& rows,
                                      std::vector<std::int32_t>& pairs) {
    if (m_bConsoleDiskAbsent) return;
    // n goes in as the number of entries and comes back as the console's count. A negative n
    // counts as 0.
    const auto count = static_cast<std::size_t>(std::max(n, 0));
    // For n of 3 the arrays need at least 3, 33 and 6 elements. The test must come before the
    // spans are cut, because first with too large a count is undefined behaviour.
    if (words.size() < count || rows.size() < 11 * count || pairs.size() < 2 * count)
        throw std::invalid_argument("ExchangeTable64: the arrays hold fewer entries than n");
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->ExchangeTable64(std::span(words).first(count), std::span(rows).first(11 * count),
                               std::span(pairs).first(2 * count));
    const CXLFFResponseContainer answer = m_pReader->ReadExpected(kAnswerTable);
    n = answer->tableCount;
    words = answer->tableWords;
    rows = answer->tableRows;
    pairs = answer->tablePairs;
}

void CFileServerLink::SendBlock42(std::span<const std::uint8_t, CXLTF::kBlock42Bytes> data) {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendBlock42(data);
}

void CFileServerLink::SendByte68(std::uint8_t value) {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendByte68(value);
}

void CFileServerLink::SendSignal59() {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendSignal59();
}

void CFileServerLink::SendSignal62() {
    CFastSingleLock lock(GetTransactionLock());
    m_pWriter->SendSignal62();
}

bool CFileServerLink::DownloadFile(std::uint8_t target, const std::string& path) {
    std::vector<std::uint8_t> data;
    // The limit is the largest size there is, so the file is read whole; an empty file is refused
    // like an unreadable one.
    if (!ReadMappedFile(path, std::numeric_limits<std::size_t>::max(), data) || data.empty()) return false;
    return Download(target, data);
}

int CFileServerLink::GetMrdFaderCount() {
    CFastSingleLock lock(GetTransactionLock());
    RootDirectory();
    // Tested first because entering a missing folder would create it. The link stays inside the
    // entry after the count is read.
    if (!Exists(kMrdFaders)) return kMrdFadersMissing;
    ChangeDirectory(kMrdFaders);
    std::vector<std::uint8_t> data;
    ReadWholeFile(data);
    if (data.size() >= 4) {
        // The count is stored least significant byte first: 0C 01 00 00 is 12 plus 256, or 268.
        // The top byte is widened to unsigned before the shift, since a value of 128 or more would
        // not fit a signed int.
        const std::int32_t count = static_cast<std::int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                             static_cast<std::uint32_t>(data[3]) << 24);
        // A count must lie from 1 to one below the path limit; zero, negative and larger values,
        // like a file under four bytes, fall back to the default.
        if (count >= 1 && count < m_pWriter->GetPathLimit()) return count;
    }
    return kMrdFadersDefault;
}

void CFileServerLink::GetRecentList(std::vector<std::string>& list) {
    CFastSingleLock lock(GetTransactionLock());
    list = m_Recent;
}

void CFileServerLink::AddRecent(std::string_view name) {
    CFastSingleLock lock(GetTransactionLock());
    // The new text goes to the front and older entries equal to it apart from case are dropped: A,
    // B with b added becomes b, A. The oldest entries fall off the end beyond kRecentCapacity.
    std::vector<std::string> recent{std::string(name)};
    for (const std::string& entry : m_Recent) {
        if (!platform::equalsNoCase(entry, name)) recent.push_back(entry);
    }
    if (recent.size() > static_cast<std::size_t>(kRecentCapacity)) recent.resize(kRecentCapacity);
    m_Recent = std::move(recent);
    SaveRecent();
}

void CFileServerLink::LoadRecent() {
    m_Recent.clear();
    const CRegLM machine;
    for (int i = 0; i < kRecentCapacity; ++i) {
        std::string value;
        // A missing slot is passed over and not taken as the end, so a gap in the numbering closes
        // up in the loaded list.
        if (!machine.ReadString(kRecentKey, "MSU" + std::to_string(i), value, "")) continue;
        // Registry strings may carry their terminating zero and more after it; the value is cut at
        // the first one.
        value = value.substr(0, value.find('\0'));
        if (!value.empty()) m_Recent.push_back(value);
    }
}

void CFileServerLink::SaveRecent() {
    const CRegLM machine;
    for (std::size_t i = 0; i < m_Recent.size(); ++i) {
        // The slot number is the position in the list, so MSU0 holds the newest entry and loading
        // in number order restores the sequence.
        machine.WriteString(kRecentKey, "MSU" + std::to_string(i), m_Recent[i]);
    }
}

}  // namespace korvane
