#pragma once
// The automation link's sending side: the one device on which MixEngine sends its REPLAY tags to
// the console side (DeskEngine). Over shared memory it is the channel "REPLAY_LINK" (this
// program's role 0; RECORD tags come on "RECORD_LINK"); over TCP it is the one connection
// accepted on port 6050, bound to this computer's loopback address, which carries both
// directions. Every send of the attached link goes to a writer thread of the link's own
// (kWriterName), so no send waits on the console side, which may stop reading at any time:
// - over TCP the writes wait in the connection's queue; a console side that takes nothing for
//   the write time-out (CGenericSocketAdaptor::kWriteTimeoutMs) is dropped;
// - on the memory channel, whose time-out is none, the bytes wait in the writer's queue
//   (CPeerWriter) while the console side holds a block unread, and go in blocks of at most
//   kHeldPiece once it reads again; a console side that lets more than the queue's limit wait
//   is dropped.
// A drop is logged and closes the connection or the channel, as a failed write does, and every
// send after that throws as a failed write does. The bring-up waits for the console side, but
// Cancel from another thread ends that wait, so a program asked to end never hangs in it.
//
// The value sender thins the replayed values under load, and the two client entry points take
// the PPC clients' values to the engine's tables and on to the console side.

#include <array>
#include <initializer_list>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/StarConsoleLink.h"
#include "common/wire/AutomationTags.h"
#include "mixengine/events/EventEngine.h"

namespace korvane {

class CPeerWriter;
class CServerSocketAdaptor;

class CConsoleLink : public StarConsoleLink {
public:
    static constexpr int kAutomationPort = 6050;
    static constexpr const char* kChannelName = "REPLAY_LINK";
    // The writer thread of the TCP connection or the memory channel.
    static constexpr const char* kWriterName = "AutoLinkWrite";

    explicit CConsoleLink(CEventEngine& engine);
    ~CConsoleLink() override;
    CConsoleLink(const CConsoleLink&) = delete;
    CConsoleLink& operator=(const CConsoleLink&) = delete;

    // Builds the device by the process's link flags and waits for the console side: attach on
    // shared memory (not when offline), one accepted client on TCP. No device when the
    // automation link is not enabled. Returns once the device is there or the wait was ended.
    void BringUp();
    // Any thread: ends a wait of BringUp (the device stays closed) or of a send under way.
    void Cancel();
    bool Cancelled() const { return m_bCancelled.load(); }
    CGenericCommunicationsDevice* GetDevice() const;
    // Takes a device (tests, and the TCP bring-up).
    void SetDevice(std::unique_ptr<CGenericCommunicationsDevice> device);

    // A frame's tags go out as one write: while a frame is held, what the senders write is
    // gathered, and the release hands it to the writer, which writes it in pieces of at most
    // kHeldPiece bytes, in order. The console side reads a stream, so it sees the same bytes; the
    // link's handshake is paid once a frame instead of once a tag, and the engine never waits for
    // the console side to take a piece. Engine thread only.
    static constexpr std::size_t kHeldPiece = 0x10000;
    void HoldFrame();
    void ReleaseFrame();
    // Any catalogue tag, held with the frame or written at once.
    bool Send(ReplayTag tag, std::initializer_list<TagArg> args);
    bool Send(const AutomationTag& tag, std::initializer_list<TagArg> args);

    // Single-tag senders; nothing goes out without an open device.
    void SendReplayEvent(int path, int process, int control, std::int16_t value, bool notifyClients);
    void SendReplayMode(int path, int process, int control, int mode);
    void SendArmed(int flag);
    void SendDone(int flag);
    void SendKeepMode(int a, int b);
    void SendMetaMode(int mode);
    void SendMtrMtiState(int which, int partition, int state, int flag);
    void SendRecallK7ModeChange(int a, int b);
    void SendGenericCommand(int code, std::span<const std::int32_t> values);
    void SendNullDirection(int path, int process, int direction);
    void SendFaderDirState(int a, int number, int b);
    void SendIoRoute(int route, int a, std::int32_t b, int c);

    // The control's last-sent value becomes its console value (the console side moved it itself).
    void SyncLastSent(int path, int process, int control);

    // Whether thinning leaves this value out (only while running with thinning on).
    bool ShouldSkip(int path, int process, int control, std::int16_t value) const;
    // Milliseconds by which the replay runs behind the wall clock.
    void SetLateness(int ms) { m_nLateness = ms; }
    // Where a passed-on value goes besides the console side (PPC clients, meters, PC client).
    void SetBroadcast(std::function<void(int path, int process, int control, int value)> broadcast) {
        m_Broadcast = std::move(broadcast);
    }

    // Whether a value crossed the replay value since a safety entry of the control was made (the
    // frame pass keeps them).
    void SetCrossedSafety(std::function<bool(int path, int process, int control, std::int16_t value, std::int16_t replay)> check) {
        m_CrossedSafety = std::move(check);
    }

    // From the PPC clients (engine thread).
    void HandleClientRecord(int path, int process, int control, int value) override;
    void SendClientValue(int kind, int path, const std::uint8_t* data, int length) override;

private:
    std::int16_t* LastSent(int path, int process, int control);
    const std::int16_t* LastSent(int path, int process, int control) const;
    void BringUpTcp();

    CEventEngine& m_Engine;
    mutable std::mutex m_Mutex;  // guards the listener and device pointers against Cancel
    std::unique_ptr<CServerSocketAdaptor> m_pListener;
    std::shared_ptr<CGenericCommunicationsDevice> m_pDevice;
    // The memory channel's writer, made once the console side has attached (engine thread only;
    // the TCP connection queues its writes itself).
    std::unique_ptr<CPeerWriter> m_pChannelWriter;
    std::atomic<bool> m_bCancelled{false};
    int m_nLateness = 0;
    CEventEngine::ValueTable m_LastSent;
    std::function<void(int, int, int, int)> m_Broadcast;
    std::optional<int> m_nClientConsoleType;
    bool Out(std::span<const std::uint8_t> message);
    // The bytes to the memory channel's writer; a writer that dropped the console side throws
    // GenericLinkError, as a failed write does.
    void Post(std::span<const std::uint8_t> bytes);
    std::function<bool(int, int, int, std::int16_t, std::int16_t)> m_CrossedSafety;
    bool m_bHolding = false;
    std::vector<std::uint8_t> m_Held;
    // The catalogue lays replay_event out as its tag and one 6-byte block: the value sender, run
    // for every replayed value, writes those 7 bytes itself (checked against the catalogue once).
    bool m_bFastReplayEvent = false;
};

}  // namespace korvane
