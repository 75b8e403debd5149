#pragma once
// A frame pass with the parts the engine gives it, outside a running engine: a real undo store
// (in the suite root of the test) and real PC answers, and the engine loop's parts absent (no PPC
// command server, so no client asks anything, and no block buffer). Refused answers are counted.

#include <cstdint>

#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/files/UndoStore.h"

namespace korvane::enginetest {

class FramePassParts final : public CFramePass::PpcClients, public CPcAnswers::Host {
public:
    FramePassParts(CEventEngine& events, CControlModes& modes, CConsoleLink& link)
        : m_Events(events), answers(events, modes, *this), pass(events, modes, link, answers, undo, *this) {
        // As in the engine: a buffer lent to the undo store is written again only once copied.
        events.Store().waitForCopies = [this] { undo.WaitForCopies(); };
    }
    ~FramePassParts() {
        undo.WaitForCopies();
        m_Events.Store().waitForCopies = nullptr;
    }
    FramePassParts(const FramePassParts&) = delete;
    FramePassParts& operator=(const FramePassParts&) = delete;

    void PollClients() override {}
    bool TakeRefreshRequest() override { return false; }
    void SendRefresh() override {}
    bool TakeFullRefreshRequest() override { return false; }

    void NoteRefusedTag() override { ++refusedTags; }
    CFramePass& FramePass() override { return pass; }
    CSharedBlockBuffer* BlockBuffer() override { return nullptr; }
    CStarCommand* Star() override { return nullptr; }

private:
    CEventEngine& m_Events;

public:
    std::uint64_t refusedTags = 0;
    CUndoStore undo;
    CPcAnswers answers;
    CFramePass pass;
};

}  // namespace korvane::enginetest
