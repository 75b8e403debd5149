#pragma once
// The file-server link's request writer: one request per tag, each written in one step under
// the handler lock as the tag byte (after the link's marker byte when tag identifiers are on)
// and its arguments, little-endian, with no length and no padding. CXLTF_T is the writer for
// the consoles without a disk of their own (types 1, 6 and 8): it sends only the requests such
// a console serves and makes the others write nothing.
//
// Every request has its layout in one table (Request): format letters as TagMessage packs them,
// b a byte, d a 32-bit word, p a block whose length is the word before it (or a fixed size).
// Names longer than kMaxNameBytes and notes longer than kMaxNoteBytes are refused with
// CFileServerError before a byte is sent. Engine count and path limit come from the hardware
// description's path mode.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "common/wire/TagMessage.h"
#include "mixengine/console/GenericLinkProtocolHandler.h"

namespace korvane {

struct XltfRequest {
    std::uint8_t tag;
    std::uint8_t slot;
    // TagMessage format of the whole request, tag byte first; empty for the requests laid out by
    // the "FS_LINK" catalogue (common/wire/FsLinkMessages), which DeskEngine's status handler reads.
    std::string_view format;
    // CXLTF_T sends it too.
    bool keptWithoutDisk;
    std::string_view use;
};

class CXLTF : public CGenericLinkProtocolHandler {
public:
    static constexpr std::size_t kMaxNameBytes = 28;
    static constexpr std::size_t kMaxNoteBytes = 40;
    static constexpr std::size_t kBlock42Bytes = 225;
    static constexpr std::size_t kRecord66Bytes = 14;
    static constexpr std::size_t kDateBytes = 7;
    // The pause after every I/O write (tag 48): HKLM "SOFTWARE\ZETVELK\DEBUG" "IODelay", read
    // once per process; outside 0..1000 it is kIoDelayFallbackMs.
    static constexpr std::string_view kIoDelayKey = "SOFTWARE\\ZETVELK\\DEBUG";
    static constexpr std::string_view kIoDelayValue = "IODelay";
    static constexpr int kIoDelayFallbackMs = 40;
    static constexpr int kRecord66PauseMs = 40;

    // The 71 requests, in slot order (tags 65 and 67 have none: the link check and the flash
    // mask are written by their own users).
    static std::span<const XltfRequest> Requests();
    static const XltfRequest* Request(std::uint8_t tag);
    // The request's layout, from the shared catalogue where the table defers to it.
    static std::string_view Format(const XltfRequest& request);

    explicit CXLTF(CTransputerLink& link);
    ~CXLTF() override;

    // Whether this writer sends the tag at all.
    virtual bool Sends(std::uint8_t tag) const { return Request(tag) != nullptr; }
    // Writes the request by its layout (arguments after the tag), under the handler lock. A tag
    // this writer does not send writes nothing and gives false. Arguments that do not fit the
    // layout throw std::invalid_argument.
    bool Send(std::uint8_t tag, std::initializer_list<TagArg> args);

    // The requests MixEngine makes, by the operation that makes them.
    bool Exists(std::string_view name);                 // 1
    bool ChangeDirectory(std::string_view name);        // 2
    bool ParentDirectory();                             // 3
    bool Delete(std::string_view name);                 // 4
    bool RootDirectory();                               // 5
    bool ReadBlock(std::int32_t position, std::int32_t count);                     // 9
    bool WriteBlock(std::int32_t position, std::span<const std::uint8_t> data);    // 11
    bool Flush();                                       // 12
    bool ListEntries();                                 // 13
    bool CreateEntry(std::string_view name, std::string_view note);  // 14
    bool StartBackgroundFlush();                        // 15
    bool StartSizedBackgroundFlush(std::int32_t size, bool flag);   // 17
    bool SendFileSet(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                     std::span<const std::uint8_t> c);  // 18
    bool DiskSpace();                                   // 19
    bool RequestText28();                               // 28
    bool GetFileSize();                                 // 29
    bool DiskSpaceSecond();                             // 30
    bool Status();                                      // 31
    bool SendRecord33(std::span<const std::uint8_t, kDateBytes> record);  // 33
    bool ReadFileSetBack();                             // 35
    bool Rename(std::string_view oldName, std::string_view newName);      // 36
    bool SendCommand(std::string_view text);            // 38
    bool SendWords39(std::int32_t a, std::span<const std::int32_t, 11> words, std::span<const std::int32_t, 2> pair);
    bool RequestWords40();                              // 40
    bool RequestWords41(std::int32_t index);            // 41
    bool SendBlock42(std::span<const std::uint8_t, kBlock42Bytes> data);  // 42
    bool RequestByte43(std::int32_t value, bool flag);  // 43
    bool RequestBytes44(std::int32_t value);            // 44
    bool RequestFlag45();                               // 45
    bool SendText46(std::string_view name);             // 46
    bool RequestRackConfiguration();                    // 47
    bool IoWrite(bool flag, const std::array<std::int32_t, 4>& address, std::int32_t kind,
                 std::span<const std::uint8_t> data);   // 48, then the I/O delay
    bool RequestRecord49(bool flag, std::uint8_t byte, std::span<const std::int32_t, 5> a,
                         std::span<const std::int32_t, 5> b, std::int32_t word);
    bool RequestBytes50();                              // 50
    bool GetFileTime();                                 // 52
    bool GetAttributes();                               // 53
    bool SetFileTime(std::span<const std::uint8_t, kDateBytes> date);     // 54
    bool SetAttributes(std::uint8_t bits);              // 55
    bool SendCode56(std::int32_t a, std::uint8_t b);    // 56
    bool RequestFlag57();                               // 57
    bool RequestText58();                               // 58
    bool SendSignal59();                                // 59
    bool DownloadStart(std::uint8_t target, std::int32_t size);           // 60
    bool DownloadBlock(std::span<const std::uint8_t> data);               // 61
    bool SendSignal62();                                // 62
    bool SendGenericCommand(std::uint8_t command, std::span<const std::uint8_t> data);  // 63
    // Tag 64 with n entries: n words, n rows of 11 words, n pairs; the spans must hold that many.
    bool ExchangeTable64(std::span<const std::int32_t> words, std::span<const std::int32_t> rows,
                         std::span<const std::int32_t> pairs);
    bool SendRecord66(std::span<const std::uint8_t, kRecord66Bytes> record);  // 66, then a pause
    bool SendByte68(std::uint8_t b);                    // 68
    // 69: written only for console types 1 and 6.
    bool SendFlag69(bool flag);
    // 70: the first byte only when the hardware has more than one engine.
    bool SendRackBytes70(std::uint8_t engineByte, std::uint8_t a, std::uint8_t b, std::uint8_t c,
                         std::span<const std::uint8_t, 13> block);
    bool SendWord71(std::int32_t word);                 // 71
    bool SendSignal72();                                // 72

    int GetEngineCount() const { return m_nEngineCount; }
    int GetPathLimit() const { return m_nPathLimit; }
    int GetConsoleType() const { return m_nConsoleType; }
    // The I/O delay in force for this process (reads the setting on first use).
    static int IoDelayMs();
    // Tests: read the setting again on next use.
    static void ForgetIoDelay();

private:
    bool SendPacked(std::uint8_t tag, std::span<const TagArg> args);

    int m_nConsoleType;
    int m_nEngineCount;
    int m_nPathLimit;
};

class CXLTF_T : public CXLTF {
public:
    explicit CXLTF_T(CTransputerLink& link) : CXLTF(link) {}
    bool Sends(std::uint8_t tag) const override;
};

}  // namespace korvane
