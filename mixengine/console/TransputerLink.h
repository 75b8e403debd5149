#pragma once
// The object through which MixEngine talks to one of the console's sixteen links. The link's
// transport comes from the server settings (4: the console link server over TCP, 8: the shared
// link "FS_LINK"); one transport per link number is shared by every link object of the process
// and lives from its first attach to its last detach. The object that makes a link's transport
// marks system-wide that this process talks to the console: a shared hold of the named lock
// "TransputerLinkMutex" and the process id as HKLM "SOFTWARE\ZETVELK\LinkMutex" "OwnerProcess".
// A second process that wants a link while another live process holds the marker is refused:
// the error box, then exit code -1.
//
// Reads hold the read lock, writes the write lock, so one thread may read while another writes.
// The transaction lock is never taken here: the file-server client holds it around each whole
// exchange (transaction lock, then its handler lock, then the read or write lock).
//
// An attach that makes no transport (the link's entry is looped back, or its type is neither 4
// nor 8) leaves the object attached to a closed link: IsOpen is false, and every read or write
// throws GenericLinkError.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/base/FastCriticalSection.h"
#include "common/devices/GenericCommunicationsDevice.h"

namespace korvane {

namespace platform {
class NamedLock;
}

class CTransputerLink {
public:
    static constexpr int kLinkCount = 16;
    static constexpr std::string_view kSharedLinkBaseName = "FS_LINK";
    static constexpr std::uint32_t kSharedLinkBufferSize = 0x20000;
    static constexpr std::string_view kOwnershipLockName = "TransputerLinkMutex";
    static constexpr std::string_view kOwnerKey = "SOFTWARE\\ZETVELK\\LinkMutex";
    static constexpr std::string_view kOwnerValue = "OwnerProcess";
    static constexpr std::string_view kHardwareKey = "SOFTWARE\\ZETVELK\\Hardware";
    static constexpr std::string_view kInvalidAutomationValue = "InvalidAutomation";
    static constexpr std::string_view kTagDebuggingMessage = "Tag Debugging";
    static constexpr std::string_view kLinkTakenCaption = "Error";
    static constexpr std::string_view kLinkTakenText =
        "You can not start this program now.\nAnother process is already communicating with the console.";
    static constexpr int kLinkTakenExitCode = -1;
    // DrainInput ends once the link has been quiet this long.
    static constexpr int kDrainQuietMs = 500;
    // ResetAllLinks leaves the links alone while a window of one of these classes exists.
    static constexpr std::string_view kConsoleProgramClasses[] = {
        "MixEngineUniqueClass", "FileKeeperUniqueClass", "SlotPlannerUniqueClass", "SlotPlannerWPKUniqueClass",
        "SlotPlannerZPKUniqueClass"};

    // What happens when another live process holds the link: by default the error box and the
    // end of the process with kLinkTakenExitCode. Tests put their own in place.
    using LinkTakenHandler = std::function<void(std::uint32_t ownerProcess)>;
    static void SetLinkTakenHandler(LinkTakenHandler handler);

    CTransputerLink();
    // Attaches at once; an error of the attach leaves nothing attached behind it.
    explicit CTransputerLink(int link);
    // A link object over a transport of its own, outside the link table and without the
    // ownership marker (tests and fuzz targets speak to a scripted console this way).
    explicit CTransputerLink(std::unique_ptr<CGenericCommunicationsDevice> device);
    virtual ~CTransputerLink();
    CTransputerLink(const CTransputerLink&) = delete;
    CTransputerLink& operator=(const CTransputerLink&) = delete;

    // Attaches to link 0..15 (std::out_of_range for another number). Throws what the
    // transport's Open throws; the object then stays attached and Detach releases it.
    void Attach(int link);
    void Detach();
    // Ends a blocked read at once; takes no lock.
    virtual void Abort();
    bool IsOpen() const;
    int GetLinkNumber() const { return m_nLink; }
    void SetTagDebugging(bool on, std::uint32_t message);
    CFastCriticalSection& GetTransactionLock() { return m_TransactionLock; }

    static int GetAutomationLinkType();
    static int GetFileServerLinkType();
    // Clears every configured link once, unless another console program's window exists.
    static void ResetAllLinks();

    // Link control.
    void SetTimeout(int seconds);
    void ClearLink();
    void ResetConsole();
    void FinishReset();
    // Reads and drops whatever arrives until the link has been quiet for kDrainQuietMs.
    void DrainInput();
    int BytesAvailable();
    int ProbeLink(int tries);
    bool CheckAutomationLink();
    bool CheckFileServerLink();

    // Reads: a short read throws GenericLinkError.
    void ReadTag(std::uint8_t& tag);
    void ReadBool(bool& b);
    void ReadByte(std::uint8_t& b);
    void ReadShort(std::int16_t& v);
    void ReadInt(std::int32_t& v);
    void ReadLong(std::int32_t& v) { ReadInt(v); }
    void ReadBytes(void* p, int n);
    void ReadInts(std::int32_t* p, int n);
    void ReadIntMatrix(std::int32_t* p, int rows, int cols);
    // The raw read: up to n bytes, got says how many came; no check.
    void Read(void* p, int n, int& got);

    // Writes, little-endian.
    void WriteTag(std::uint8_t tag);
    void WriteBool(bool b);
    void WriteByte(std::uint8_t b);
    void WriteShort(std::int16_t v);
    void WriteInt(std::int32_t v);
    void WriteLong(std::int32_t v) { WriteInt(v); }
    void Write(const void* p, int n);
    void WriteInts(const std::int32_t* p, int n);
    void WriteBlock(const void* p, int n);
    void SendFile(const std::string& path, bool withLength,
                  const CGenericCommunicationsDevice::SendFileProgress& progress = {});

    // The process-wide table, for tests and traces.
    static int UsersOf(int link);
    static bool HasDevice(int link);

private:
    // The link's transport; GenericLinkError when the attach made none or nothing is attached.
    CGenericCommunicationsDevice& Device() const;
    CGenericCommunicationsDevice* DeviceOrNull() const;
    void CreateLinkDevice(int type);
    void ClaimLinkOwnership();

    CFastCriticalSection m_ReadLock;
    CFastCriticalSection m_WriteLock;
    CFastCriticalSection m_TransactionLock;
    std::unique_ptr<platform::NamedLock> m_pOwnership;
    std::unique_ptr<CGenericCommunicationsDevice> m_pOwnDevice;
    // Read without a lock by Abort and IsOpen on other threads.
    std::atomic<int> m_nLink{-1};
};

}  // namespace korvane
