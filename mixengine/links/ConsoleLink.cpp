/*
 * Connects the engine to the console side and carries replayed and client-made control values
 * there as encoded tags. BringUp waits for the peer and puts the device in place; the senders then
 * pass each message to Out, which gathers, queues or writes it. SendReplayEvent first asks
 * ShouldSkip, which measures the last-sent table against the engine's console table, so a new
 * value belongs in the console table before it is sent. The mutex covers the pointers shared with
 * Cancel and is not held during the waits.
 */
#include "mixengine/links/ConsoleLink.h"

#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "common/devices/OccLink.h"
#include "common/devices/GenericSocketAdaptor.h"
#include "common/devices/PeerWriter.h"
#include "common/devices/ServerSocketAdaptor.h"
#include "common/devices/SharedOcclink.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/TagSender.h"

namespace korvane {

namespace {

// Thinning thresholds: a move smaller than these is left out while the replay runs late.
constexpr int kLateMs = 200;
// From this lateness on, both steps double: 16 becomes 32 and 192 becomes 384.
constexpr int kVeryLateMs = 1000;
constexpr int kFaderStep = 16;
constexpr int kLevelStep = 192;

}  // namespace

CConsoleLink::CConsoleLink(CEventEngine& engine) : m_Engine(engine) {
    m_LastSent = engine.Tables().ConsoleValues;
    const AutomationTag& event = AutomationTags::get(ReplayTag::replay_event);
    const std::span<const TagBlockSize> blocks = event.blockSizes();
    // The hand-built message fits only one fixed block of 6 bytes: path 2, process 1, control 1,
    // value 2. With any other layout SendReplayEvent goes through the encoder.
    m_bFastReplayEvent = event.hasLayout() && std::string_view(event.format) == "%b%p" && blocks.size() == 1 &&
                         blocks[0].kind == TagBlockSize::Kind::Fixed && blocks[0].bytes == 6;
}

CConsoleLink::~CConsoleLink() {
    // Aborts an open device first, so the writer's teardown does not wait on a console side that
    // has stopped reading.
    Cancel();
    // Before the channel goes: the writer's last wait is on it.
    m_pChannelWriter.reset();
}

CGenericCommunicationsDevice* CConsoleLink::GetDevice() const {
    std::lock_guard lock(m_Mutex);
    return m_pDevice.get();
}

void CConsoleLink::SetDevice(std::unique_ptr<CGenericCommunicationsDevice> device) {
    std::lock_guard lock(m_Mutex);
    m_pDevice = std::move(device);
}

void CConsoleLink::BringUp() {
    EngineFlags& flags = Flags();
    if (!flags.AutomationLinkEnabled) return;
    if (flags.AutomationLinkSharedMemory) {
        auto channel = std::make_shared<CSharedOcclink>(false, COccLink::kDefaultSize, kChannelName);
        {
            // Stored before Open, so Cancel can reach the channel during the wait. Cancel sets its
            // flag before it takes the lock: either it finds this channel, or the test below sees
            // the flag.
            std::lock_guard lock(m_Mutex);
            m_pDevice = channel;
            if (m_bCancelled) return;
        }
        if (flags.EngineOffline) return;
        // Waits without the lock; holding it here would block Cancel, which needs it to close the
        // channel.
        channel->Open(1);
        std::lock_guard lock(m_Mutex);
        if (m_bCancelled || !channel->IsOpen()) return;
        // The session the console side attached: the engine thread's sends wait in the writer's
        // queue while the console side holds a block unread.
        m_pChannelWriter = std::make_unique<CPeerWriter>(*channel, kWriterName);
        return;
    }
    BringUpTcp();
}

void CConsoleLink::BringUpTcp() {
    auto listener = std::make_unique<CServerSocketAdaptor>();
    CServerSocketAdaptor* server = listener.get();
    {
        std::lock_guard lock(m_Mutex);
        if (m_bCancelled) return;
        m_pListener = std::move(listener);
    }
    // One client only: the listener goes as soon as one is accepted (or the wait ends), so a
    // second client is refused.
    CServerSocketAdaptor::Socket socket;
    if (server->Listen(kAutomationPort)) socket = server->Accept(CServerSocketAdaptor::kForever);
    std::lock_guard lock(m_Mutex);
    // Closed and dropped under the lock, so Cancel cannot call Abort on a listener that is being
    // destroyed.
    server->CloseListener();
    m_pListener.reset();
    if (!socket || m_bCancelled) return;
    auto device = std::make_shared<CGenericSocketAdaptor>(socket, true);
    // The engine thread writes the frames' answers: they wait in the connection's queue, so a
    // console side that stops reading holds up no frame; it is dropped after the write time-out.
    device->QueueWrites(kWriterName);
    m_pDevice = std::move(device);
}

void CConsoleLink::Post(std::span<const std::uint8_t> bytes) {
    using Error = CGenericCommunicationsDeviceError;
    if (!m_pChannelWriter->Post(bytes)) throw Error(Error::GenericLinkError);
}

// Picks the route for an encoded message. With a channel writer, a refusal comes as an exception,
// not as false. Without one, a message sent during a hold is kept only if the device is open;
// otherwise it is dropped and false returned.
bool CConsoleLink::Out(std::span<const std::uint8_t> message) {
    if (m_pChannelWriter) {
        // A held frame goes to the writer whole at its release, which fails once the console side
        // was dropped.
        if (m_bHolding) m_Held.insert(m_Held.end(), message.begin(), message.end());
        else Post(message);
        return true;
    }
    if (m_bHolding) {
        CGenericCommunicationsDevice* device = GetDevice();
        if (device == nullptr || !device->IsOpen()) return false;
        m_Held.insert(m_Held.end(), message.begin(), message.end());
        return true;
    }
    return SendPacked(GetDevice(), message);
}

bool CConsoleLink::Send(const AutomationTag& tag, std::initializer_list<TagArg> args) {
    const ByteArray message = AutomationTags::encode(tag, args);
    return Out(message.span());
}

bool CConsoleLink::Send(ReplayTag tag, std::initializer_list<TagArg> args) {
    return Send(AutomationTags::get(tag), args);
}

void CConsoleLink::HoldFrame() { m_bHolding = true; }

void CConsoleLink::ReleaseFrame() {
    m_bHolding = false;
    if (m_Held.empty()) return;
    // Taken out first, so a link error on the way leaves nothing behind for the next frame.
    std::vector<std::uint8_t> held;
    held.swap(m_Held);
    if (m_pChannelWriter) {
        // The writer cuts the frame into blocks of at most kHeldPiece bytes itself.
        static_assert(kHeldPiece == CPeerWriter::kPieceBytes);
        Post(held);
    } else {
        CGenericCommunicationsDevice* device = GetDevice();
        // A held frame of 150000 bytes goes out as 65536, 65536 and 18928, so a tag may be split
        // between two pieces.
        for (std::size_t at = 0; at < held.size(); at += kHeldPiece)
            SendPacked(device,
                       std::span<const std::uint8_t>(held).subspan(at, std::min(kHeldPiece, held.size() - at)), true);
    }
    // The buffer goes back before it is cleared: clear keeps the capacity, so the next frame need
    // not allocate afresh.
    m_Held.swap(held);
    m_Held.clear();
}

void CConsoleLink::Cancel() {
    m_bCancelled = true;
    std::lock_guard lock(m_Mutex);
    if (m_pListener) m_pListener->Abort();
    if (!m_pDevice) return;
    // An attach under way ends with Close; a write the console side no longer takes, with Abort.
    if (m_pDevice->IsOpen()) m_pDevice->Abort();
    else m_pDevice->Close();
}

std::int16_t* CConsoleLink::LastSent(int path, int process, int control) {
    return m_Engine.Value(m_LastSent, path, process, control);
}

const std::int16_t* CConsoleLink::LastSent(int path, int process, int control) const {
    return m_Engine.Value(m_LastSent, path, process, control);
}

// Makes the next thinning measure from the position the console side already has, not from the one
// last sent.
void CConsoleLink::SyncLastSent(int path, int process, int control) {
    std::int16_t* last = LastSent(path, process, control);
    const std::int16_t* console = m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    if (last != nullptr && console != nullptr) *last = *console;
}

// A repeat of the last-sent value in a standard process is left out at any lateness; other values
// are weighed only from 200 ms behind. A missing table entry lets the value through.
bool CConsoleLink::ShouldSkip(int path, int process, int control, std::int16_t value) const {
    if (!m_Engine.Run().running || !Flags().ThinningOnTheFly) return false;
    const std::int16_t* last = LastSent(path, process, control);
    const std::int16_t* console = m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    if (last == nullptr || console == nullptr) return false;
    if (m_Engine.IsStandard(process) && value == *last) return true;
    if (m_nLateness < kLateMs) return false;
    // The move is read from the console table, not from value, so the caller must have stored the
    // new value there. From 500 to 520 is a move of 20: for process 0 it is sent at 300 ms late
    // (limit 16) and left out at 1200 ms (limit 32).
    const int moved = std::abs(std::abs(int{*last}) - std::abs(int{*console}));
    const int scale = m_nLateness < kVeryLateMs ? 1 : 2;
    if (process == 0 || process == 1) return moved <= kFaderStep * scale;
    if (process == 4 && control <= 2) return moved <= kLevelStep * scale;
    return false;
}

void CConsoleLink::SendReplayEvent(int path, int process, int control, std::int16_t value, bool notifyClients) {
    // A skipped value also skips the broadcast and leaves last-sent alone, so small moves add up:
    // after 500, with a limit of 16, 510 is left out but 520 goes.
    if (ShouldSkip(path, process, control, value)) return;
    const auto p = static_cast<std::uint16_t>(path);
    const auto v = static_cast<std::uint16_t>(value);
    // Path and value go low byte first: path 258 gives 2, 1 and value -2 gives 254, 255. Process
    // and control are cut to one byte each.
    const std::array<std::uint8_t, 7> message{static_cast<std::uint8_t>(ReplayTag::replay_event),
                                              static_cast<std::uint8_t>(p & 0xFF),
                                              static_cast<std::uint8_t>(p >> 8),
                                              static_cast<std::uint8_t>(process),
                                              static_cast<std::uint8_t>(control),
                                              static_cast<std::uint8_t>(v & 0xFF),
                                              static_cast<std::uint8_t>(v >> 8)};
    if (m_bFastReplayEvent) {
        Out(message);
    } else {
        // The encoder writes the tag byte itself, so the block starts after it.
        Send(ReplayTag::replay_event, {std::span<const std::uint8_t>(message).subspan(1)});
    }
    if (notifyClients && m_Broadcast) m_Broadcast(path, process, control, value);
    std::int16_t* last = LastSent(path, process, control);
    const std::int16_t* console = m_Engine.Value(m_Engine.Tables().ConsoleValues, path, process, control);
    if (last != nullptr && console != nullptr) *last = *console;
}

void CConsoleLink::SendReplayMode(int path, int process, int control, int mode) {
    Send(ReplayTag::replay_mode, {path, process, control, mode});
}

void CConsoleLink::SendArmed(int flag) { Send(ReplayTag::autom_armed, {flag}); }
void CConsoleLink::SendDone(int flag) { Send(ReplayTag::autom_done, {flag}); }
void CConsoleLink::SendKeepMode(int a, int b) { Send(ReplayTag::autom_keepmode, {a, b}); }
void CConsoleLink::SendMetaMode(int mode) { Send(ReplayTag::autom_curr_meta_mode, {mode}); }
void CConsoleLink::SendMtrMtiState(int which, int partition, int state, int flag) {
    Send(ReplayTag::autom_inform_MTR_MTI_state, {which, partition, state, flag});
}
void CConsoleLink::SendRecallK7ModeChange(int a, int b) {
    Send(ReplayTag::autom_from_pc_recallK7_mode_change, {a, b});
}

// The count goes ahead of the values: three values send 3 and a 12-byte block, none sends 0 and an
// empty block.
void CConsoleLink::SendGenericCommand(int code, std::span<const std::int32_t> values) {
    ByteArray block;
    for (std::int32_t value : values) block.i32(value);
    Send(ReplayTag::autom_from_pc_generic_command, {code, static_cast<std::int32_t>(values.size()), block});
}

void CConsoleLink::SendNullDirection(int path, int process, int direction) {
    ByteArray block;
    block.i16(static_cast<std::int16_t>(path)).u8(static_cast<std::uint8_t>(process)).u8(static_cast<std::uint8_t>(direction));
    Send(ReplayTag::autom_null_directions, {block});
}

void CConsoleLink::SendFaderDirState(int a, int number, int b) {
    Send(ReplayTag::autom_from_pc_set_fader_dir_state, {a, number, b});
}

void CConsoleLink::SendIoRoute(int route, int a, std::int32_t b, int c) {
    Send(ReplayTag::autom_from_pc_set_io_route, {route, a, b, c});
}

// A client's value is either followed (stored, marked changed and sent), recorded as well when the
// control is in mode 2 during a running pass, or ignored in the remaining modes.
void CConsoleLink::HandleClientRecord(int path, int process, int control, int value) {
    CEventEngine& e = m_Engine;
    std::int16_t* console = e.Value(e.Tables().ConsoleValues, path, process, control);
    std::uint32_t* mode = e.Word(e.Tables().Mode, path, process);
    // A mode word packs two bits per control, so its 32 bits hold controls 0 to 15 and a higher
    // one has no field.
    if (console == nullptr || mode == nullptr || control >= 16) return;
    const auto v = static_cast<std::int16_t>(value);
    const bool extra = !e.IsStandard(process);
    const int modeField = CEventEngine::Field(*mode, control);
    // The console entry is written before the send because ShouldSkip and the new last-sent value
    // both read it.
    auto sendChanged = [&](int changedField) {
        *console = v;
        CEventEngine::SetField(*e.Word(e.Tables().Changed, path, process), control, changedField);
        SendReplayEvent(path, process, control, v, extra);
    };
    const int partition = e.Paths().pathPartition[static_cast<std::size_t>(path)] % CEventEngine::kPartitions;
    const bool collected = CEventEngine::Field(*e.Word(e.Tables().Collected, path, process), control) != 0;
    // Mode 2 counts as stopped while the partition is record safe, or while its mtiState is 2 and
    // the control is collected.
    const bool followAsStopped =
        modeField == 1 || !e.Run().running ||
        (modeField == 2 && (e.Partitions().recordSafe[static_cast<std::size_t>(partition)] ||
                            (e.Partitions().mtiState[static_cast<std::size_t>(partition)] == 2 && collected)));
    if (followAsStopped) {
        if (v != *console) sendChanged(1);
        return;
    }
    if (modeField != 2) return;
    if ((CEventEngine::Field(*e.Word(e.Tables().Touch, path, process), control) & 2) != 0) return;
    std::int16_t* recorded = e.Value(e.Tables().RecordedValues, path, process, control);
    std::int16_t* replay = e.Value(e.Tables().ReplayValues, path, process, control);
    if (m_CrossedSafety && m_CrossedSafety(path, process, control, v, *replay)) {
        // The value crossed the pass's: the control goes back to following it.
        *console = v;
        // The replay value is recorded here, not v, and SendReplayEvent is not called. With the
        // mode field cleared below, later client values stop at the mode 2 test while the engine
        // runs.
        e.RecordEvent(path, process, control, *replay, *recorded, 1, true, true);
        CEventEngine::SetField(*mode, control, 0);
        // Sets the upper touch bit, the one tested above: for control 3 that is 2 << 6, bit 7 of
        // the word.
        if (CEventEngine::Field(*e.Word(e.Tables().TouchNotMode, path, process), control) != 0)
            *e.Word(e.Tables().Touch, path, process) |= 2u << (2 * control);
        e.ListPath(path);
        return;
    }
    if (v == *recorded) return;
    e.RecordEvent(path, process, control, v, *recorded, 1, true, true);
    sendChanged(2);
}

void CConsoleLink::SendClientValue(int kind, int path, const std::uint8_t* data, int length) {
    if (!m_nClientConsoleType) {
        CConsoleConfig config;
        m_nClientConsoleType = GetConsoleConfiguration().BravikConsoleType;
    }
    const int type = *m_nClientConsoleType;
    // A negative length has to stop here, as the cast below would turn it into a huge size.
    if (Flags().EngineOffline || type == 1 || type == 6 || type == 8 || length < 0) return;
    // Null data gives an empty block whatever the length, and the count sent is the block's own:
    // null with length 12 sends 0.
    const std::span<const std::uint8_t> block(data, data == nullptr ? 0 : static_cast<std::size_t>(length));
    Send(ReplayTag::autom_from_star_command_data,
            {kind, path, static_cast<std::int32_t>(block.size()), block});
}

}  // namespace korvane
