#pragma once
// The frame pass and the server sender with the parts the engine gives them, outside a running
// engine: a real undo store (in the suite root of the test) and real PC answers, and the engine
// loop's parts absent (no PPC command server, so no client asks anything, and no block buffer:
// tables go inline). Refused answers are counted; the connect reply's fourth flag is
// fullModeTables.

#include <cstdint>

#include "mixengine/engine/FramePass.h"
#include "mixengine/engine/PcAnswers.h"
#include "mixengine/engine/ServerSender.h"
#include "mixengine/files/UndoStore.h"

namespace korvane::enginetest {

class FramePassParts final : public CFramePass::PpcClients, public CPcAnswers::Host, public CServerSender::Host {
public:
    FramePassParts(CEventEngine& events, CControlModes& modes, CConsoleLink& link)
        : m_Events(events),
          answers(events, modes, *this),
          pass(events, modes, link, answers, undo, *this),
          sender(events, modes, pass.Pending(), answers, *this) {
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
    bool FullModeTables() const override { return fullModeTables; }

private:
    CEventEngine& m_Events;

public:
    std::uint64_t refusedTags = 0;
    bool fullModeTables = false;
    CUndoStore undo;
    CPcAnswers answers;
    CFramePass pass;
    CServerSender sender;
};

}  // namespace korvane::enginetest
