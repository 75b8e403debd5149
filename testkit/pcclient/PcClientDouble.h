#pragma once
// The automation front end as MixEngine meets it: the one client of MixEngine's PC-client port
// 6020 + n, or a client of the console-link bridge (data port 1000 + 2n, service port
// 1001 + 2n), which MixEngine passes on to the same port. It sends FROMPC requests by the tag
// catalogue and reads every TOPC answer by it; automation data (ACS_auto_data) is put back
// together table by table, inline chunks and pieces from the shared block buffer
// ("SharedZULServerBuffer") alike, and each piece is acknowledged by setting
// "SharedZULServerSync", unless the double is told to withhold it. It sends mixes as
// ACS_recv_auto_data chunks and pass-load requests, and can leave in mid-transfer and come back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/wire/AutomationTags.h"
#include "common/wire/ByteArray.h"
#include "platform/net/TcpSocket.h"

namespace korvane::testkit {

class PcClientDouble {
public:
    enum class Route { Direct, Bridge };
    static constexpr int kPcBasePort = 6020;
    static constexpr int kBridgeBasePort = 1000;
    static constexpr std::uint8_t kBridgeGreeting = 0x70;
    static constexpr std::int32_t kChunk = 30000;
    static constexpr std::int32_t kBufferFlag = 0x8000;
    static constexpr std::chrono::milliseconds kWithin{std::chrono::seconds(20)};

    struct Options {
        int linkNumber = 1;
        Route route = Route::Direct;
    };

    // A table of automation data as it came: its kind (without the buffer flag), the length the
    // sender announced and the bytes so far; complete once every part has come.
    struct Table {
        std::int32_t kind = 0;
        std::int32_t length = 0;
        std::int32_t parts = 0;
        std::int32_t partsReceived = 0;
        bool throughBuffer = false;
        std::vector<std::uint8_t> bytes;
        bool complete() const { return parts > 0 && partsReceived == parts; }
    };

    explicit PcClientDouble(Options options);
    ~PcClientDouble();
    PcClientDouble(const PcClientDouble&) = delete;
    PcClientDouble& operator=(const PcClientDouble&) = delete;

    // Connects (again), retrying until MixEngine listens, within the time.
    bool connect(std::chrono::milliseconds within = kWithin);
    void disconnect();
    bool connected() const;

    // One FROMPC request by the catalogue (arguments after the tag number), or raw bytes.
    bool send(FromPcTag tag, std::initializer_list<TagArg> args);
    bool sendBytes(std::span<const std::uint8_t> bytes);

    // The next TOPC tag, read whole by the catalogue; nullopt when none came in time, the link
    // ended or the bytes could not be read. Automation data is taken into its table as it passes.
    std::optional<TagMessage> next(std::chrono::milliseconds within = kWithin);
    // Reads tags until one satisfies the predicate (returned) or the time runs out.
    std::optional<TagMessage> waitFor(const std::function<bool(const TagMessage&)>& wanted,
                                      std::chrono::milliseconds within = kWithin);
    std::optional<TagMessage> waitFor(TopcTag tag, std::chrono::milliseconds within = kWithin);

    // Everything read so far, in order, and the tables of automation data by kind (the latest
    // transfer of each kind).
    const std::vector<TagMessage>& received() const { return m_Received; }
    const std::map<std::int32_t, Table>& tables() const { return m_Tables; }
    void forgetTables() { m_Tables.clear(); }
    void forgetReceived() { m_Received.clear(); }
    std::size_t unreadable() const { return m_nUnreadable; }
    // Bridge connections whose first byte was not the greeting (let go, and tried again).
    std::size_t wrongGreetings() const { return m_nWrongGreetings; }

    // Buffer pieces: acknowledged at once (the default) or held back.
    void withholdSync(bool withhold) { m_bWithholdSync = withhold; }
    // Pieces seen through the shared block buffer.
    int bufferPieces() const { return m_nBufferPieces; }

    // A mix for MixEngine: each table as ACS_recv_auto_data chunks of at most 30,000 bytes
    // (events, type 1, counted in events; the others in bytes), then the end of the transfer
    // (type 0).
    bool sendMix(std::int32_t handle, const std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>& tables);
    // One chunk as it stands, for tests of refusals.
    bool sendAutoData(std::int32_t a, std::int32_t type, std::int32_t total, std::int32_t chunk, std::int32_t chunks,
                      std::span<const std::uint8_t> data);
    // A pass-load request: the flags and the pass file's path (type 100).
    bool requestPassLoad(std::int32_t handle, std::int32_t flags, const std::string& path);

    // How the double reads one TOPC tag: the tag byte, then what the catalogue says it needs.
    using ReadExact = std::function<bool(std::uint8_t* into, std::size_t count)>;
    static std::optional<TagMessage> readTopcTag(const ReadExact& readExact);

private:
    bool write(std::span<const std::uint8_t> bytes);
    bool readExact(std::uint8_t* into, std::size_t count, std::chrono::steady_clock::time_point deadline);
    void takeAutoData(const TagMessage& message);

    Options m_Options;
    std::unique_ptr<platform::TcpSocket> m_pData;
    std::unique_ptr<platform::TcpSocket> m_pService;
    std::vector<TagMessage> m_Received;
    std::map<std::int32_t, Table> m_Tables;
    std::size_t m_nUnreadable = 0;
    std::size_t m_nWrongGreetings = 0;
    bool m_bWithholdSync = false;
    int m_nBufferPieces = 0;
};

}  // namespace korvane::testkit
