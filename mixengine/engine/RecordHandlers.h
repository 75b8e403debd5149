#pragma once
// The RECORD handler table: 155 slots by tag number, made from a table of the 93 handlers by the
// catalogue's tag names. A tag for an empty slot is a tag this program cannot follow, which ends
// it. Every tag is read whole before its handler looks at it; a handler refuses a count,
// partition or list outside the tables whole. Three tags (autom_read_ctrl, autom_touch_mode,
// auto_multimode_auto) are read and dropped, as the console side expects; every other filled
// slot acts (docs/mixengine.md).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "common/wire/AutomationTags.h"
#include "common/wire/TagMessage.h"
#include "mixengine/engine/PcAnswers.h"

namespace korvane {

class CConsoleLink;
class CControlModes;
class CEventEngine;
class CFramePass;
class CMixClear;

// The event engine's state and the count of refused tags: all that the handlers of partitions,
// pass settings and tables touch.
struct RecordStateParts {
    CEventEngine& events;
    std::function<void()> noteRefused;
};

// And the control modes: all that the handlers of modes, arming, punching to the end, collect
// touch and master touch touch.
struct RecordModeParts {
    CEventEngine& events;
    CControlModes& modes;
    std::function<void()> noteRefused;
};

// And the console link, the frame pass, the mix clear, the console side's answers and what the
// engine makes only while its loop runs (the PPC command server and the PC client's block buffer,
// asked for at each call): all that the handlers of frames, paths, touches, recording, pass
// control, the link tables, the generic command and the console's questions touch.
struct RecordPassParts {
    CEventEngine& events;
    CControlModes& modes;
    CConsoleLink& link;
    CFramePass& framePass;
    CMixClear& mixOps;
    CPcAnswers& answers;
    CPcAnswers::Host& loop;
    // The frame's start: the phase stored, the frame pass run, the frame answered.
    std::function<void(std::int32_t phase)> startFrame;
    std::function<void()> noteRefused;
};

// What the RECORD handlers work on, made once by the engine from its parts when they all exist:
// each group of handlers is given the parts it touches.
struct RecordHandlerParts {
    // The console side's answers for the PC client.
    CPcAnswers& answers;
    RecordStateParts state;
    RecordModeParts modes;
    RecordPassParts pass;
};

using RecordHandler = void (*)(const RecordHandlerParts& parts, const TagMessage& message);

// One handled tag by its catalogue name.
struct RecordHandlerEntry {
    RecordTag tag;
    RecordHandler handler;
};

class CRecordHandlerTable {
public:
    static constexpr int kSlots = 155;

    // Every handled tag once, by name; the slots are made from it.
    static std::span<const RecordHandlerEntry> Entries();
    // Whether a RECORD tag number has a handler.
    static bool IsHandled(int tag);
    // Every slot from the entries (the empty ones cleared, the others with their handler), and
    // the handlers' parts.
    void Fill(RecordHandlerParts parts);
    RecordHandler Get(int tag) const {
        return tag >= 0 && tag < kSlots ? m_Slots[static_cast<std::size_t>(tag)] : nullptr;
    }
    // Hands a message to the handler of its tag; only for a filled table and a handled tag.
    void Handle(int tag, const TagMessage& message) const { Get(tag)(*m_Parts, message); }
    int Count() const;

private:
    std::array<RecordHandler, kSlots> m_Slots{};
    std::optional<RecordHandlerParts> m_Parts;
};

}  // namespace korvane
