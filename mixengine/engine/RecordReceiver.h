#pragma once
// The reader of the console side's RECORD tags. Over shared memory it owns its channel
// ("RECORD_LINK", this program's role 0); over TCP it reads the automation link's own
// connection, which then carries both directions. A handler reads its tag's arguments through
// ReadMessage, field by field as the tag catalogue lays them out; a block is read in pieces, so
// it may be larger than a channel holds. A block above kMaxBlockBytes (far above anything the
// console side or the PC client sends) is never held: when it ends its message the bytes are
// read past and only that message is refused (MessageRefused), else the stream cannot be
// followed and the read fails as a link error.
//
// The receiver's own reads go through a buffer (CLinkReadBuffer): each time it runs short it
// takes what the link holds in one read, so a burst of tags costs one read of the link (and, on
// shared memory, one hand-off of its block) rather than one per field; TakeHeldTag hands out the
// tags that are already there whole. Its reader thread and the engine thread read it in turn,
// never at once.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/LinkReadBuffer.h"
#include "common/devices/OccLink.h"
#include "common/wire/AutomationTags.h"

namespace korvane {

class CRecordReceiver {
public:
    static constexpr int kTagCount = 155;
    static constexpr const char* kChannelName = "RECORD_LINK";
    static constexpr std::size_t kMaxBlockBytes = kMaxStreamedTagBlockBytes;

    // A message read past whole and refused; the link stays in step.
    class MessageRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // sharedMemory: makes the receiver's own channel (not yet attached).
    explicit CRecordReceiver(bool sharedMemory);
    ~CRecordReceiver();
    CRecordReceiver(const CRecordReceiver&) = delete;
    CRecordReceiver& operator=(const CRecordReceiver&) = delete;

    // Attaches the own channel, waiting until the console side comes or Abort is called.
    void Attach();
    // The automation link's device (TCP): read, not owned.
    void SetDevice(CGenericCommunicationsDevice* device) { m_pDevice.store(device); }
    // Ends an attach or a read under way (any thread).
    void Abort();
    CGenericCommunicationsDevice* GetDevice() const { return m_pDevice.load(); }
    bool OwnsDevice() const { return m_pOwned != nullptr; }

    // Reads the rest of a message whose tag byte has been read; short reads and layouts the
    // stream cannot be followed past throw GenericLinkError, a block above the limit that ends
    // its message throws MessageRefused once it has been read past.
    TagMessage ReadMessage(const AutomationTag& tag, std::uint8_t tagByte);
    // The same from any device (the typed tags' ReadFrom).
    static TagMessage ReadMessageFrom(CGenericCommunicationsDevice* device, const AutomationTag& tag,
                                      std::uint8_t tagByte);
    std::uint8_t ReadByte();
    // For the reader thread: the next tag's byte, with the rest of its message read as its bytes
    // come (the link's own time-out holds), so that ReadMessage then takes it without waiting: a
    // tag split across the link's blocks is never waited for by the thread that handles it.
    // Reads no further than the tag byte for a tag the catalogue cannot read or that is not
    // handled (the dispatcher refuses it at once); a message refused for an oversized block is
    // read past here and refused by ReadMessage.
    std::uint8_t ReadTag(const std::function<bool(std::uint8_t tag)>& handled);
    // One byte, true when it is 1.
    bool ReadFlagByte();
    // The next tag's byte, taken, when what has been read holds that tag's whole message by the
    // catalogue (ReadMessage then reads it without waiting); nullopt otherwise.
    std::optional<std::uint8_t> TakeHeldTag();
    // The next tag's byte, taken, when no input to come can make what is held a message that is
    // handled (a tag the catalogue does not know or has no layout for, a layout it refuses, or a
    // tag handled says is not), so that the dispatcher refuses it now; nullopt otherwise. After
    // TakeHeldTag and this one, what is held is the start of a handled tag whose rest is to come.
    std::optional<std::uint8_t> TakeUnreadableTag(const std::function<bool(std::uint8_t tag)>& handled);

    // For the reader thread while the engine thread dispatches (it touches nothing the engine
    // reads): waits until the own channel has a block for the next read, for at most the link's
    // time-out; Ended at once without an own channel (over TCP the next read waits itself).
    COccLink::BlockWait AwaitInput();
    // After the engine has let go of the receiver: whether a read would find input without
    // waiting (bytes held, or a block on the link). True where the link cannot tell.
    bool InputWaiting();
    // Throws away what has been read and not yet taken (the stream was given up).
    void DropInput() {
        m_Input.Clear();
        m_Read.reset();
    }
    // How many bytes have been read and not yet taken.
    std::size_t HeldBytes() const { return m_Input.Held().size(); }

    // Written by the engine thread, read by the diagnostics.
    std::array<std::atomic<std::int32_t>, kTagCount> tagCounts{};

private:
    static TagMessage ReadMessageThrough(CLinkReadBuffer& input, CGenericCommunicationsDevice* device,
                                         const AutomationTag& tag, std::uint8_t tagByte);
    static void ReadExactly(CLinkReadBuffer& input, CGenericCommunicationsDevice* device, std::uint8_t* into,
                            std::uint32_t count);
    static void Skip(CLinkReadBuffer& input, CGenericCommunicationsDevice* device, std::size_t count);

    // A message ReadTag read whole, or why it was refused; the reader thread writes it before
    // it hands the tag to the engine thread, which takes it in ReadMessage.
    struct ReadAhead {
        std::uint8_t tagByte = 0;
        std::optional<TagMessage> message;
        std::string refusal;
    };

    std::unique_ptr<COccLink> m_pOwned;
    std::optional<ReadAhead> m_Read;
    std::atomic<CGenericCommunicationsDevice*> m_pDevice{nullptr};
    CLinkReadBuffer m_Input;
};

}  // namespace korvane
