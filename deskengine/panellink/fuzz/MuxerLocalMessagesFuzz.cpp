// The muxer's own messages as the engine's link brings them: link timing (0x15), the muxer's
// commands (0x16) and the firmware exchanges (0x04 to 0x06), with any length and any bytes,
// through a running muxer whose links 2 (115200 baud) and 4 (921600 baud) have simulated panels.
//
// The input is a run of messages: a byte choosing the type, a length byte (at most 64), the
// message's bytes but its type (byte 1). Two things keep one run short without hiding a fault: a
// timing message's read time-out is kept within 0..300 ms, its gap at most 50 ms and its RTS
// delay at most 1000 us (longer ones are the operator's to give and only make every later wait
// longer), and the panels answer every firmware message with one reply per device it names.
//
// After each run the muxer still runs and answers a count of its panels; everything it sent
// the engine is a whole message of a kind the muxer sends (its answers, link statistics,
// firmware replies, the panels' own messages); the links' timing stays what the timing message
// can give: gaps of at most 32767 ms, the 115200-baud link its own 100/20/20.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <memory>
#include <vector>

#include "common/devices/OccLink.h"
#include "common/names/RegistryNames.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "deskengine/panellink/ConsoleCommandWriters.h"
#include "deskengine/panellink/ConsoleMessageIo.h"
#include "deskengine/panellink/ConsoleMuxer.h"
#include "deskengine/panellink/tests/PanelDouble.h"
#include "testkit/console/LinkPorts.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using testsupport::ByteVector;
using testsupport::PanelDouble;
namespace Type = ConsoleMessageType;

class Host : public ConsoleMuxerHost {
public:
    void SetMainWindowTitle(std::string_view) override {}
    void PostQuit() override {}
    void EndProcess(int) override {}
    bool StopRequested() const override { return false; }
};

// Panels that tell who they are, answer polls with an end of stream and answer each firmware
// message once per device its mask names.
PanelDouble::Script Panels(std::vector<PanelAddress> panels) {
    return [panels](const ConsoleMessage& request) -> std::vector<ByteVector> {
        const PanelAddress at = request.Address();
        if (std::find(panels.begin(), panels.end(), at) == panels.end()) return {};
        switch (request.Type()) {
            case Type::ReadId: return {{8, 0x66, at.id, at.type, 0, 0x01, 0, 0x03}};
            case Type::Poll: return {{4, 0x65, at.id, at.type}};
            case Type::FirmwareStart:
            case Type::FirmwareData: {
                const std::uint8_t reply =
                    request.Type() == Type::FirmwareStart ? Type::FirmwareStartReply : Type::FirmwareDataReply;
                std::vector<ByteVector> replies;
                for (int device = 0; device < std::max(1, std::popcount(request[7])); ++device)
                    replies.push_back({9, reply, at.id, at.type, static_cast<std::uint8_t>(device), 1, 2, 3, 4});
                return replies;
            }
            default: return {};
        }
    };
}

// The muxer with its panels, and a reader that takes what the muxer sends the engine as it
// comes (a write on the engine's links returns only once the other side has taken it).
struct Rig {
    ~Rig() {
        stopping = true;
        muxer.reset();
        from.Abort();
        reader.join();
    }
    void Read() {
        while (!stopping) {
            ConsoleMessage message;
            try {
                if (!ReadMessage(from, message)) continue;
            } catch (const CGenericCommunicationsDeviceError&) {
                continue;
            }
            std::lock_guard guard(mutex);
            received.push_back(message);
            arrived.notify_all();
        }
    }

    CConsolePanelMap map;
    Host host;
    COccLink to{65, "ToConsoleLink"};
    COccLink from{65, "FromConsoleLink"};
    std::unique_ptr<PanelDouble> monitor;
    std::unique_ptr<PanelDouble> channels;
    std::unique_ptr<CConsoleMuxer> muxer;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<ConsoleMessage> received;
    std::thread reader;
};

Rig& TheRig() {
    static const std::unique_ptr<Rig> rig = [] {
        const auto& suite = fuzz::FuzzSuite(true);
        CCurrentUserRegistryObject user;
        user.WriteDword(SuiteRegistryKey, "NewComPort1", 0);
        user.WriteDword(SuiteRegistryKey, "ComPort", 0);
        user.WriteDword(SuiteRegistryKey, "ComPortTimeout", 200);
        auto made = std::make_unique<Rig>();
        made->from.SetTimeout(1);
        made->map.Reset();
        made->monitor = std::make_unique<PanelDouble>(kSerialLinks[2].defaultCom, Panels({{9, 7}}));
        made->channels = std::make_unique<PanelDouble>(kSerialLinks[4].defaultCom, Panels({{0, 1}}));
        testkit::blockUnservedPorts(suite.root());
        made->muxer = std::make_unique<CConsoleMuxer>(&made->host, &made->map, &made->to, &made->from);
        made->reader = std::thread(&Rig::Read, made.get());
        return made;
    }();
    return *rig;
}

bool Sent(const ConsoleMessage& message) {
    switch (message.Type()) {
        case Type::MuxerCommand:
        case Type::LinkStatistics:
        case Type::FirmwareStartReply:
        case Type::FirmwareDataReply:
        case Type::FirmwareEndReply:
        case 0x65:  // a panel's end of stream
            return true;
        default: return false;
    }
}

// A write on the engine's link, which a muxer that shut down ends with a link error.
template <typename Write>
bool Delivered(const Write& write) {
    try {
        return write();
    } catch (const CGenericCommunicationsDeviceError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Rig& rig = TheRig();
    CConsoleMuxer& muxer = *rig.muxer;
    fuzz::InputReader input(data, size);
    int counts = 0;  // count commands asked, each answered once
    for (int messages = 0; !input.empty() && messages < 8; ++messages) {
        static constexpr std::uint8_t kTypes[] = {Type::FirmwareStart, Type::FirmwareData, Type::FirmwareEnd,
                                                  Type::LinkTiming, Type::MuxerCommand};
        const std::uint8_t type = kTypes[input.byte() % std::size(kTypes)];
        const int length = std::min<int>(input.byte(), ConsoleMessage::kMaxLength);
        std::array<std::uint8_t, ConsoleMessage::kMaxLength> message{};
        if (length > 0) message[0] = input.byte();
        if (length > 1) message[1] = type;
        const auto rest = input.take(static_cast<std::size_t>(std::max(0, length - 2)));
        std::copy(rest.begin(), rest.end(), message.begin() + 2);
        if (type == Type::LinkTiming) {
            const std::int32_t timeout = std::clamp<std::int32_t>(
                static_cast<std::int32_t>(message[8] | message[9] << 8 | message[10] << 16 |
                                          static_cast<std::uint32_t>(message[11]) << 24),
                0, 300);
            for (int i = 0; i < 4; ++i) message[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(timeout >> (8 * i));
            // Long gaps and RTS delays are waits on every message that follows, in later runs too.
            const auto cap = [&](std::size_t at, std::int16_t most) {
                const auto value = static_cast<std::int16_t>(message[at] | message[at + 1] << 8);
                if (value <= most) return;
                message[at] = static_cast<std::uint8_t>(most);
                message[at + 1] = static_cast<std::uint8_t>(most >> 8);
            };
            cap(4, 1000);
            cap(12, 50);
        }
        if (type == Type::MuxerCommand && length > 4 && message[4] == CConsoleMuxer::enCountPanels) ++counts;
        FUZZ_CHECK(Delivered([&] { return SendMessage(rig.to, message.data(), length); }),
                   "the engine's link refused a message (shut down: %d)", muxer.IsShutDown() ? 1 : 0);
    }
    std::array<std::uint8_t, kMuxerBlockSize> block{};
    FUZZ_CHECK(Delivered([&] { return SendMuxerCommand(rig.to, CConsoleMuxer::enCountPanels, block.data()); }),
               "the engine's link refused the count (shut down: %d)", muxer.IsShutDown() ? 1 : 0);
    ++counts;
    std::unique_lock lock(rig.mutex);
    std::size_t seen = 0;
    while (counts > 0) {
        FUZZ_CHECK(rig.arrived.wait_for(lock, std::chrono::seconds(30), [&] { return rig.received.size() > seen; }),
                   "the muxer stopped answering (shut down: %d)", muxer.IsShutDown() ? 1 : 0);
        const ConsoleMessage& answer = rig.received[seen++];
        FUZZ_CHECK(Sent(answer), "the muxer sent a message of type 0x%02X", answer.Type());
        if (answer.Type() == Type::MuxerCommand && answer[4] == CConsoleMuxer::enCountPanels) --counts;
    }
    rig.received.clear();
    FUZZ_CHECK(!muxer.IsShutDown(), "the muxer shut down");
    CSerialComms* channel = muxer.GetLink(4);
    CSerialComms* monitor = muxer.GetLink(2);
    FUZZ_CHECK(channel != nullptr && monitor != nullptr, "a simulated link is missing");
    FUZZ_CHECK(channel->m_dwMessageGap <= 32767 && channel->m_dwPollGap <= 32767, "a gap of %u ms",
               channel->m_dwMessageGap.load());
    FUZZ_CHECK(monitor->m_dwMessageGap == 0 || monitor->m_dwMessageGap == 20, "the 115200-baud link's gap is %u",
               monitor->m_dwMessageGap.load());
    return 0;
}
