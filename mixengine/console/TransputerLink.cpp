/*
 * Carries typed reads and writes from a link object to the transport of its console link. Attach
 * counts the object as a user in a process-wide table, and the first user of a link number makes
 * and opens the transport; Detach lowers the count, and the last user closes it. Reads and writes
 * then go through Device, which finds the transport in that table or uses the object's own one.
 * The read, write and transaction locks belong to the link object, while the table has a lock of
 * its own. Where both the read and the write lock are needed, the read lock is taken first.
 */
#include "mixengine/console/TransputerLink.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/base/FastSingleLock.h"
#include "common/devices/SharedLinkAdaptor.h"
#include "common/devices/SocketLinkAdaptor.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "framework/dialogs/MessageBox.h"
#include "platform/bus/MessageBus.h"
#include "platform/bus/WindowDirectory.h"
#include "platform/sync/NamedLock.h"
#include "platform/system/Clock.h"

namespace korvane {

namespace {

using Error = CGenericCommunicationsDeviceError;

// The process-wide link table. Link objects attach and detach on the start-up, boot and dialog
// paths, but a lock keeps the table whole should two ever do so at once.
struct LinkTable {
    std::recursive_mutex mutex;
    std::array<std::unique_ptr<CGenericCommunicationsDevice>, CTransputerLink::kLinkCount> device;
    std::array<int, CTransputerLink::kLinkCount> users{};
};

LinkTable& Table() {
    // Built on first use, so a link object made during static initialisation finds the table
    // ready.
    static LinkTable table;
    return table;
}

std::mutex g_handlerMutex;
CTransputerLink::LinkTakenHandler g_linkTaken;

void DefaultLinkTaken(std::uint32_t /*ownerProcess*/) {
    MessageBox(nullptr, CTransputerLink::kLinkTakenText, CTransputerLink::kLinkTakenCaption,
               MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL);
    std::exit(CTransputerLink::kLinkTakenExitCode);
}

void CheckLinkNumber(int link) {
    if (link < 0 || link >= CTransputerLink::kLinkCount)
        throw std::out_of_range("console link number " + std::to_string(link) + " is not 0..15");
}

template <typename T>
T FromLittleEndian(const std::uint8_t* p) {
    // Collected unsigned and cast at the end, so the sign comes out right: bytes FE FF read as a
    // 16-bit value give 0xFFFE, which is -2.
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
void ToLittleEndian(T value, std::uint8_t* p) {
    // The unsigned type of the same width comes first: -2 as a 16-bit value becomes 0xFFFE and is
    // written as FE FF.
    const auto v = static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void CTransputerLink::SetLinkTakenHandler(LinkTakenHandler handler) {
    std::lock_guard lock(g_handlerMutex);
    g_linkTaken = std::move(handler);
}

CTransputerLink::CTransputerLink() = default;

CTransputerLink::CTransputerLink(int link) {
    try {
        Attach(link);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws: release the
        // link here, or its count would never come back down.
        Detach();
        throw;
    }
}

CTransputerLink::CTransputerLink(std::unique_ptr<CGenericCommunicationsDevice> device)
    : m_pOwnDevice(std::move(device)) {}

// Taking both locks waits for a read or write still running on another thread before the link is
// let go.
CTransputerLink::~CTransputerLink() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    Detach();
}

int CTransputerLink::GetAutomationLinkType() {
    ServerSettings settings;
    ReadServerSettings(settings);
    return settings.LinkType[ServerSettings::AutomationLink];
}

int CTransputerLink::GetFileServerLinkType() {
    ServerSettings settings;
    ReadServerSettings(settings);
    return settings.LinkType[ServerSettings::FileServerLink];
}

void CTransputerLink::Attach(int link) {
    // Comes before anything is released, so a bad number leaves an earlier attachment as it was.
    CheckLinkNumber(link);
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    // Detach takes the read and write locks again on this thread, so CFastCriticalSection has to
    // allow re-entry by its holder.
    if (m_nLink >= 0) Detach();
    ServerSettings settings;
    ReadServerSettings(settings);
    LinkTable& table = Table();
    {
        std::lock_guard lock(table.mutex);
        // Set before the transport is made: CreateLinkDevice reads the number from here, and
        // Detach needs it to give the count back if Open throws.
        m_nLink = link;
        const auto n = static_cast<std::size_t>(link);
        table.users[n] += 1;
        if (table.users[n] == 1) {
            bool loopback = false;
            // The first settings entry with this link number decides. When no entry has it, the
            // link is not looped back and takes the file-server entry's type below.
            for (std::size_t i = 0; i < ServerSettings::LinkCount; ++i)
                if (settings.LinkNumber[i] == link) {
                    loopback = settings.LinkLoopback[i];
                    break;
                }
            if (!loopback) {
                const bool automation = link == settings.LinkNumber[ServerSettings::AutomationLink];
                CreateLinkDevice(automation ? settings.LinkType[ServerSettings::AutomationLink]
                                            : settings.LinkType[ServerSettings::FileServerLink]);
                // The slot is still empty when the type names no known transport; the object then
                // stays attached and counted, with nothing to open.
                if (table.device[n]) table.device[n]->Open(link);
            }
        }
    }
    const std::uint32_t message = platform::MessageBus::registerMessage(kTagDebuggingMessage);
    // Covers a debugger window that is open before this attach. On a link without a transport
    // SetTagDebugging does nothing.
    if (platform::WindowDirectory::find(CGenericCommunicationsDevice::kTagDebuggerClass))
        SetTagDebugging(true, message);
}

// Attach calls this with the table lock held and m_nLink set; it takes no lock itself and uses the
// number as an index.
void CTransputerLink::CreateLinkDevice(int type) {
    LinkTable& table = Table();
    const int link = m_nLink.load();
    auto& device = table.device[static_cast<std::size_t>(link)];
    if (device) {
        device.reset();
    } else {
        ClaimLinkOwnership();
    }
    if (type == ServerSettings::SocketLinkType) {
        device = std::make_unique<CSocketLinkAdaptor>(false);
    } else if (type == ServerSettings::SharedMemoryLinkType) {
        // MixEngine is the client of the shared link; the console side serves it.
        device = std::make_unique<CSharedLinkAdaptor>(kSharedLinkBufferSize, false, kSharedLinkBaseName);
    }
    if (device) device->SetLinkNumber(link);
}

void CTransputerLink::ClaimLinkOwnership() {
    const auto self = static_cast<std::uint32_t>(::getpid());
    CLocalMachineRegistryObject registry;
    // The stored process id counts only while the lock is held, so an id left behind by a process
    // that no longer holds it is ignored. A held lock alone is no refusal either: when this
    // process has link 0 and attaches link 1, the owner read back is itself and the claim goes on.
    if (platform::NamedLock::isHeld(kOwnershipLockName)) {
        std::uint32_t owner = 0;
        registry.ReadDword(kOwnerKey, kOwnerValue, owner, 0);
        if (owner != 0 && owner != self) {
            LinkTakenHandler handler;
            {
                std::lock_guard lock(g_handlerMutex);
                // Copied under the lock and called after it is released, so a handler may call
                // SetLinkTakenHandler without blocking on this mutex.
                handler = g_linkTaken;
            }
            if (handler) {
                handler(owner);
            } else {
                DefaultLinkTaken(owner);
            }
            // A handler that returns (a test) leaves this object without the marker.
            return;
        }
    }
    auto marker = std::make_unique<platform::NamedLock>(kOwnershipLockName);
    // A shared hold lets several link objects of this process each keep a marker, one for each
    // transport they made.
    marker->tryLockShared();
    registry.WriteDword(kOwnerKey, kOwnerValue, self);
    m_pOwnership = std::move(marker);
}

// May be called on an object that is not attached, as the destructor and Attach's failure path do:
// the table is then left alone.
void CTransputerLink::Detach() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    LinkTable& table = Table();
    const int link = m_nLink.load();
    if (link >= 0) {
        const auto n = static_cast<std::size_t>(link);
        std::lock_guard lock(table.mutex);
        // Counted whether or not the attach made a device, so a looped-back link's count
        // comes back to 0 as well.
        table.users[n] -= 1;
        // With two objects on link 0, the first detach takes the count from 2 to 1 and the
        // transport stays open for the other; the second takes it to 0 and closes it.
        if (table.users[n] <= 0) {
            if (auto& device = table.device[n]) {
                if (device->IsOpen()) device->Close();
                device.reset();
            }
            table.users[n] = 0;
        }
    }
    m_pOwnership.reset();
    m_nLink = -1;
}

CGenericCommunicationsDevice* CTransputerLink::DeviceOrNull() const {
    // An own transport wins over the table, so such an object works although its link number stays
    // -1.
    if (m_pOwnDevice) return m_pOwnDevice.get();
    const int link = m_nLink.load();
    if (link < 0) return nullptr;
    LinkTable& table = Table();
    std::lock_guard lock(table.mutex);
    // The pointer is used after the table lock is released. It stays good while this object is
    // attached, because its count keeps the last-user branch of Detach from running.
    return table.device[static_cast<std::size_t>(link)].get();
}

CGenericCommunicationsDevice& CTransputerLink::Device() const {
    CGenericCommunicationsDevice* device = DeviceOrNull();
    if (device == nullptr) throw Error(Error::GenericLinkError);
    return *device;
}

// Must not wait for the read lock: the blocked read it is meant to end holds that lock until it
// returns.
void CTransputerLink::Abort() {
    if (CGenericCommunicationsDevice* device = DeviceOrNull()) device->Abort();
}

bool CTransputerLink::IsOpen() const {
    CGenericCommunicationsDevice* device = DeviceOrNull();
    return device != nullptr && device->IsOpen();
}

void CTransputerLink::SetTagDebugging(bool on, std::uint32_t message) {
    if (CGenericCommunicationsDevice* device = DeviceOrNull()) device->SetTagDebugging(on, message);
}

int CTransputerLink::UsersOf(int link) {
    CheckLinkNumber(link);
    LinkTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.users[link];
}

bool CTransputerLink::HasDevice(int link) {
    CheckLinkNumber(link);
    LinkTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.device[link] != nullptr;
}

void CTransputerLink::ResetAllLinks() {
    for (std::string_view windowClass : kConsoleProgramClasses)
        if (platform::WindowDirectory::find(windowClass)) return;
    ServerSettings settings;
    ReadServerSettings(settings);
    const std::vector<int> links = settings.LinkType[ServerSettings::FileServerLink] == 1 ? std::vector<int>{0, 4, 8}
                                                                                          : std::vector<int>{0, 1};
    for (int link : links) {
        if (settings.LinkLoopback[static_cast<std::size_t>(link)]) continue;
        // Lives for one pass of the loop. Its destructor detaches, which closes the transport
        // again if nobody else in the process uses the link.
        CTransputerLink temporary(link);
        if (temporary.IsOpen()) temporary.ClearLink();
        // The pause comes before the temporary object is destroyed, so the link stays attached for
        // these 10 ms after the clear.
        platform::sleepMs(10);
    }
}

// Link control.

void CTransputerLink::SetTimeout(int seconds) { Device().SetTimeout(seconds); }

void CTransputerLink::ClearLink() { Device().LinkControl0(); }

// Both locks are held so that no read or write through this object is under way during the reset.
void CTransputerLink::ResetConsole() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    // Written before the link control call, so the mark is already there if that call throws.
    CLocalMachineRegistryObject().WriteDword(kHardwareKey, kInvalidAutomationValue, 1);
    Device().LinkControl1();
}

void CTransputerLink::FinishReset() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    Device().LinkControl2();
}

// With 30 bytes waiting, it reads 30, finds nothing more, waits 500 ms and looks again; bytes that
// came meanwhile start another round, otherwise the loop ends. When nothing waits at the start,
// the loop is skipped and there is no pause.
void CTransputerLink::DrainInput() {
    CGenericCommunicationsDevice& device = Device();
    int n = device.BytesAvailable();
    std::vector<std::uint8_t> buffer;
    while (n > 0) {
        // At least 100 bytes long, though only n of them are asked for.
        buffer.resize(static_cast<std::size_t>(std::max(n, 100)));
        std::uint32_t got = 0;
        device.Read(buffer.data(), static_cast<std::uint32_t>(n), got);
        if (got < static_cast<std::uint32_t>(n)) device.ThrowError(Error::GenericLinkError);
        // Sleeps only when the input has run dry, so a steady stream is drained without pauses.
        if (device.BytesAvailable() == 0) platform::sleepMs(kDrainQuietMs);
        n = device.BytesAvailable();
    }
    device.DiscardInput();
}

int CTransputerLink::BytesAvailable() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    return Device().BytesAvailable();
}

// A probe or check sends a tag and reads its answer, so these three methods hold both locks; with
// the write lock alone, a read on another thread could take the answer.
int CTransputerLink::ProbeLink(int tries) {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    return Device().ProbeLink(tries);
}

bool CTransputerLink::CheckAutomationLink() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    return Device().CheckAutomationLink();
}

bool CTransputerLink::CheckFileServerLink() {
    CFastSingleLock read(m_ReadLock);
    CFastSingleLock write(m_WriteLock);
    return Device().CheckFileServerLink();
}

// Reads.

void CTransputerLink::ReadTag(std::uint8_t& tag) {
    CFastSingleLock read(m_ReadLock);
    Device().ReadTag(tag);
}

void CTransputerLink::ReadBool(bool& b) {
    std::uint8_t byte = 0;
    ReadByte(byte);
    // Only the byte 1 means true; 0, 2 and 255 all give false.
    b = byte == 1;
}

void CTransputerLink::ReadByte(std::uint8_t& b) { ReadBytes(&b, 1); }

void CTransputerLink::ReadShort(std::int16_t& v) {
    std::uint8_t bytes[2];
    ReadBytes(bytes, 2);
    v = FromLittleEndian<std::int16_t>(bytes);
}

void CTransputerLink::ReadInt(std::int32_t& v) {
    std::uint8_t bytes[4];
    ReadBytes(bytes, 4);
    v = FromLittleEndian<std::int32_t>(bytes);
}

void CTransputerLink::ReadBytes(void* p, int n) {
    // Returns before the transport is looked up, so an empty read succeeds even on a closed link,
    // where a longer one throws.
    if (n <= 0) return;
    CFastSingleLock read(m_ReadLock);
    CGenericCommunicationsDevice& device = Device();
    std::uint32_t got = 0;
    device.Read(p, static_cast<std::uint32_t>(n), got);
    // Some bytes may already be in p when this throws, so the caller must not use them.
    if (got < static_cast<std::uint32_t>(n)) device.ThrowError(Error::GenericLinkError);
}

void CTransputerLink::ReadInts(std::int32_t* p, int n) {
    if (n <= 0) return;
    // All values come in one ReadBytes call, so another thread's read cannot fall between them,
    // and p is untouched if the read fails.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 4);
    ReadBytes(bytes.data(), static_cast<int>(bytes.size()));
    for (int i = 0; i < n; ++i) p[i] = FromLittleEndian<std::int32_t>(&bytes[static_cast<std::size_t>(i) * 4]);
}

void CTransputerLink::ReadIntMatrix(std::int32_t* p, int rows, int cols) {
    if (rows <= 0 || cols <= 0) return;
    // The matrix is one unbroken run: 2 rows of 3 columns are read as 6 integers, 24 bytes.
    ReadInts(p, rows * cols);
}

void CTransputerLink::Read(void* p, int n, int& got) {
    // Cleared first, so the caller sees 0 for an empty request and when the transport throws.
    got = 0;
    if (n <= 0) return;
    CFastSingleLock read(m_ReadLock);
    std::uint32_t count = 0;
    Device().Read(p, static_cast<std::uint32_t>(n), count);
    got = static_cast<int>(count);
}

// Writes.

void CTransputerLink::WriteTag(std::uint8_t tag) {
    CFastSingleLock write(m_WriteLock);
    Device().WriteTag(tag);
}

void CTransputerLink::WriteBool(bool b) { WriteByte(b ? 1 : 0); }

void CTransputerLink::WriteByte(std::uint8_t b) { Write(&b, 1); }

void CTransputerLink::WriteShort(std::int16_t v) {
    std::uint8_t bytes[2];
    ToLittleEndian(v, bytes);
    Write(bytes, 2);
}

void CTransputerLink::WriteInt(std::int32_t v) {
    std::uint8_t bytes[4];
    ToLittleEndian(v, bytes);
    Write(bytes, 4);
}

void CTransputerLink::Write(const void* p, int n) {
    if (n <= 0) return;
    CFastSingleLock write(m_WriteLock);
    Device().Write(p, n);
}

void CTransputerLink::WriteInts(const std::int32_t* p, int n) {
    if (n <= 0) return;
    // Encoded into one buffer and sent by one Write, so the write lock is taken once and another
    // thread's write cannot land between two values.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 4);
    for (int i = 0; i < n; ++i) ToLittleEndian(p[i], &bytes[static_cast<std::size_t>(i) * 4]);
    Write(bytes.data(), static_cast<int>(bytes.size()));
}

void CTransputerLink::WriteBlock(const void* p, int n) {
    if (n <= 0) return;
    CFastSingleLock write(m_WriteLock);
    Device().WriteBlock(static_cast<const std::uint8_t*>(p), static_cast<std::uint32_t>(n));
}

void CTransputerLink::SendFile(const std::string& path, bool withLength,
                               const CGenericCommunicationsDevice::SendFileProgress& progress) {
    // Held for the whole file: other writes through this object wait until it is sent, while reads
    // can go on.
    CFastSingleLock write(m_WriteLock);
    Device().SendFile(path, withLength, progress);
}

}  // namespace korvane
