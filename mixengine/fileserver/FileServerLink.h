#pragma once
// MixEngine's client of the console's file server. Remote, every operation is a request on the
// console link (CXLTF) and the console's answers (CXLFF); local, every operation is carried out
// on PC folders by CFilerBackEnd. The server settings choose: local unless the boot link's entry
// (2) has its loopback flag set. Consoles without a disk (types 1, 6 and 8) answer most operations without
// asking anything.
//
// Every operation holds the link's transaction lock for its whole exchange, so operations and
// the console-service requests on one link object never mix their bytes, whatever the thread.
// Errors are CFileServerError (wrong answer type, failed status, end of data, refused delete,
// rename clashes, names and notes too long) and the link's CGenericCommunicationsDeviceError;
// after either the link is usable again.
//
// Every answer the console sends is bounded before it is used: a data answer carries at most
// the bytes asked for, a download's block never goes past the data, the file-set resend stops
// after the retry count.

#include <array>
#include <cstdint>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mixengine/console/TransputerLink.h"
#include "mixengine/console/XLFF.h"
#include "mixengine/console/XLTF.h"
#include "mixengine/fileserver/FileServerBaseClass.h"
#include "framework/windows/WinDefs.h"

namespace korvane {

class CFileServerLink : public CTransputerLink, public CFileServerBaseClass {
public:
    static constexpr std::uint32_t kBlockBytes = 32768;
    static constexpr int kBlockUnit = 1024;
    static constexpr int kRetryCount = 5;
    static constexpr int kRecentCapacity = 5;
    // Answer types.
    static constexpr std::uint8_t kAnswerExists = 1;
    static constexpr std::uint8_t kAnswerData = 3;
    static constexpr std::uint8_t kAnswerStatus = 4;
    static constexpr std::uint8_t kAnswerDiskSpace = 5;
    static constexpr std::uint8_t kAnswerFileSet = 11;
    static constexpr std::uint8_t kAnswerFlag = 13;
    static constexpr std::uint8_t kAnswerBytes = 16;
    static constexpr std::uint8_t kAnswerDate = 18;
    static constexpr std::uint8_t kAnswerAttributes = 19;
    static constexpr std::uint8_t kAnswerSize = 9;
    static constexpr std::uint8_t kAnswerDownload = 22;
    static constexpr std::uint8_t kAnswerText28 = 8;
    static constexpr std::uint8_t kAnswerWords40 = 14;
    static constexpr std::uint8_t kAnswerWords41 = 15;
    static constexpr std::uint8_t kAnswerByte43 = 20;
    static constexpr std::uint8_t kAnswerText58 = 21;
    static constexpr std::uint8_t kAnswerRack = 28;
    static constexpr std::uint8_t kAnswerRecord49 = 17;
    static constexpr std::uint8_t kAnswerTable = 23;
    static constexpr int kMrdFadersMissing = 160;
    static constexpr int kMrdFadersDefault = 24;
    // The console's code for a delete it refused.
    static constexpr std::uint32_t kDeleteRefusedCode = 392;
    // SendCommand's answer may take this long (seconds).
    static constexpr int kCommandTimeout = 500;
    // A download gives up after this many answers in a row that ask for nothing.
    static constexpr int kMaxIdleDownloadAnswers = 100;
    // The file-set's files are read up to this size.
    static constexpr std::size_t kFileSetFileBytes = 65536;
    static constexpr std::string_view kRecentKey = "SOFTWARE\\Zet Velk\\MRU MSU";
    static constexpr std::string_view kRecentValue = "MSU%d";
    static constexpr std::string_view kCommandFolder = "Current msu";
    static constexpr std::string_view kPanelMapperClass = "PanelMappingsUniqueClass";
    static constexpr std::string_view kVolumeName = "Halden Hard Disk";
    static constexpr std::string_view kVolumeShortName = "FSS";
    static constexpr int kBytes44Timeout = 200;
    static constexpr std::string_view kMrdFaders = "MRD FADERS";

    // Reads the server settings and the console type; attaches to no link (the owner does).
    explicit CFileServerLink(bool directRead = false);
    // The remote side over a transport of its own (a scripted console), whatever the settings say.
    explicit CFileServerLink(std::unique_ptr<CGenericCommunicationsDevice> device, bool directRead = false);
    ~CFileServerLink() override;

    bool IsLocal() const { return m_bLocal; }
    bool IsCommandLoopback() const { return m_bCommandLoopback; }
    bool IsConsoleDiskAbsent() const { return m_bConsoleDiskAbsent; }

    // CFileServerBaseClass.
    void ChangeDirectory(std::string_view name) override;
    void ParentDirectory() override;
    bool Exists(std::string_view name) override;
    void RootDirectory() override;
    std::uint32_t ReadWholeFile(std::vector<std::uint8_t>& buffer) override;
    std::uint32_t Read(std::uint8_t* buffer, std::uint32_t& position, std::uint32_t length) override;
    void WriteNew(std::span<const std::uint8_t> data) override;
    std::uint32_t Write(std::span<const std::uint8_t> data, std::uint32_t& position, bool flush) override;
    std::uint8_t GetAttributes() override;
    void SetAttributes(std::uint8_t bits) override;
    void Flush() override;
    void Delete(std::string_view name) override;
    void ListEntries(std::vector<std::string>& names, std::vector<std::string>& notes,
                     std::vector<std::string>& unusable) override;
    void ListNames(std::vector<std::string>& names, std::vector<std::string>& notes) override;
    void GetFileSize(std::uint32_t& size) override;
    void GetFileTime(FileDate& date) override;
    void SetFileTime(const FileDate& date) override;
    void CreateEntry(std::string_view name, std::string_view note) override;
    void SendCommand(std::string_view text, std::vector<std::uint8_t>& reply) override;
    void ReadWholeFileAsText(std::string& text) override;
    void Rename(std::string_view oldName, std::string_view newName) override;
    void MakePath(std::string_view path) override;

    // Console services.
    void GetVolumeName(std::string& name, std::string& shortName) const;
    void GetDiskSpace(std::uint32_t& used, std::uint32_t& free, std::uint32_t& total);
    // Sends data to the console's download target (0 or 1) as the console asks for it; the
    // console's final flag. Never sends past the data: a console that asks for more than is
    // left gets what is left.
    bool Download(std::uint8_t target, std::span<const std::uint8_t> data);
    // Sends the three files and reads them back, again until they come back as sent, at most
    // the retry count of times; false when they never do or a file cannot be read ("File Error").
    bool SendFileSet(const std::string& first, const std::string& second, const std::string& third);

    // The console's answers to the service requests; consoles without a disk are asked nothing
    // and get the values given.
    // Answer 13's flag, or the rack configuration of answer 28 (nullopt with answer 13).
    std::optional<XlffRackConfiguration> GetRackConfiguration(bool& flag);
    // Answer 8's text, letters and digits only ("" without a disk).
    std::string RequestText28();
    std::array<std::int32_t, 22> RequestWords40();
    void RequestWords41(std::int32_t index, std::array<std::int32_t, 11>& record, std::array<std::int32_t, 2>& pair);
    // The bytes of answer 16; bytes is left as it was when it carries none.
    void RequestBytes50(std::vector<std::uint8_t>& bytes);
    // Answer 21's text; text is left as it was when it carries none.
    void RequestText58(std::string& text);
    bool RequestFlag45();
    bool RequestFlag57();                    // true without a disk
    bool SendText46(std::string_view name);  // true without a disk
    std::uint8_t RequestByte43(std::int32_t value, bool flag);
    // Under a 200 s time-out, the normal one put back afterwards, however the exchange ends.
    void RequestBytes44(std::int32_t value, std::vector<std::uint8_t>& bytes);
    bool SendWords39(std::int32_t a, const std::array<std::int32_t, 11>& words, const std::array<std::int32_t, 2>& pair);
    void SendRecord33(const FileDate& record);
    // Code 21 is preceded by code 83 with 0.
    void SendCode56(std::int32_t code, std::uint8_t value);
    void SendGenericCommand(std::uint8_t command, std::span<const std::uint8_t> data);
    // The record request: answer 17's two bytes and 160 bytes.
    void RequestRecord49(bool flag, std::uint8_t byte, const std::array<std::int32_t, 5>& a,
                         const std::array<std::int32_t, 5>& b, std::int32_t word, std::array<std::uint8_t, 2>& pair,
                         std::array<std::uint8_t, 160>& record);
    // Sends n entries (n words, n rows of 11 words, n pairs) and takes the console's table back
    // (answer 23, at most 2000 entries): n and the three arrays.
    void ExchangeTable64(std::int32_t& n, std::vector<std::int32_t>& words, std::vector<std::int32_t>& rows,
                         std::vector<std::int32_t>& pairs);
    void SendBlock42(std::span<const std::uint8_t, CXLTF::kBlock42Bytes> data);
    void SendByte68(std::uint8_t value);
    void SendSignal59();
    void SendSignal62();
    // The console's background flush (tag 15, or 17 with the size and the flag); nothing in
    // local mode. With a window, a worker then flushes (tag 12, one answer) and posts message to
    // the window: wParam 1 when that failed, else 0. One worker at a time: a new flush waits for
    // the last one's end, and so does the object's end.
    static constexpr std::int32_t kSizedFlushBytes = 204800;
    void StartBackgroundFlush(HWND window, UINT message);
    void StartSizedBackgroundFlush(HWND window, UINT message, bool flag);

    // I/O writes (tag 48), each repeated until the console's answer 13 says it is done or the
    // retry count is used up; true when done. Without a console disk only kinds 6 and 10 are
    // sent (the others give false).
    enum IoWriteKind : std::int32_t {
        kIoText0 = 0,
        kIoRecord1 = 1,  // kinds 1 to 4: the four values of one card record
        kIoValue5 = 5,
        kIoValue6 = 6,
        kIoZero7 = 7,
        kIoText8 = 8,
        kIoText9 = 9,
        kIoArray10 = 10,
    };
    using IoAddress = std::array<std::int32_t, 4>;
    // The four values of a card record as kinds 1, 2, 3 and 4, one after another; stops at the
    // first one not done.
    bool IoWriteRecord(bool flag, const IoAddress& address, const std::array<std::int32_t, 4>& values);
    // Kind 5 or 6.
    bool IoWriteValue(bool flag, const IoAddress& address, std::int32_t kind, std::int32_t value);
    bool IoWriteZero(bool flag, const IoAddress& address);
    // Kind 0, 8 or 9.
    bool IoWriteText(bool flag, const IoAddress& address, std::int32_t kind, std::string_view text);
    bool IoWriteArray(bool flag, const IoAddress& address, std::span<const std::int32_t> entries);

    // Tag 66 with its 14-byte record (the kind's record, 2..8, made by the caller), repeated as
    // the I/O writes are; true when done.
    bool SendRecord66(std::span<const std::uint8_t, CXLTF::kRecord66Bytes> record);

    // A PC file (a Windows path) sent by Download; false when it cannot be read or is empty.
    bool DownloadFile(std::uint8_t target, const std::string& path);
    // The first word of "MRD FADERS" in the root when it lies in 1 .. path limit - 1; 160 when
    // there is no such entry, else 24.
    int GetMrdFaderCount();

    // The commands sent lately, newest first.
    void GetRecentList(std::vector<std::string>& list);
    void AddRecent(std::string_view name);

    // Cuts a Windows path's folder part into its folder names (empty pieces dropped).
    static std::vector<std::string> SplitFolders(std::string_view path);

private:
    // Reads the settings and makes the writer and the reader.
    void Setup(bool directRead);
    void CheckStatus();
    void StartFlushWorker(HWND window, UINT message);
    void JoinFlushWorker();
    bool IoWrite(bool flag, const IoAddress& address, std::int32_t kind, std::span<const std::uint8_t> data);
    void LoadRecent();
    void SaveRecent();
    const void* Key() const { return static_cast<const CTransputerLink*>(this); }

    std::unique_ptr<CXLTF> m_pWriter;
    std::unique_ptr<CXLFF> m_pReader;
    bool m_bConsoleDiskAbsent = false;
    bool m_bLocal = false;
    bool m_bCommandLoopback = false;
    std::vector<std::string> m_Recent;
    std::mutex m_FlushWorkerLock;
    std::thread m_FlushWorker;
};

}  // namespace korvane
