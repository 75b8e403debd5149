#pragma once
// What the engine's automation side sends to MixEngine and asks of it: the record tags, and the
// questions about one control. Nothing here waits for MixEngine. A question goes out and its
// answer comes later, in a later pass of the loop, as an event: either to the handler given with
// the question (AskReadModeAnswerLater), or as what is known the next time the same question
// about the same control is asked (the Last...AskAgain questions, which answer what MixEngine
// said last and ask again). The engine's automation part (CAutomationControl) is the outlet: it
// keeps what MixEngine answered, the deadlines and the quiet time after a missed answer. Tests
// use RecordingAutomationHost.

#include <functional>

#include "common/wire/ByteArray.h"

namespace korvane {

class CMixEngineOutlet {
public:
    // MixEngine's read mode of a control and whether it holds it (its null flag: the console must
    // not change it now). "No automation answer" holds nothing.
    struct ReadModeAnswer {
        int mode = 0;
        bool null = false;
    };

    // One encoded RECORD tag; dropped when there is no automation link.
    virtual void SendTag(const ByteArray& message) = 0;

    // Asks MixEngine the control's read mode; then is handed the answer when it comes (a later
    // pass), or "no automation answer" when none comes in time, or at once inside the call
    // without a link.
    virtual void AskReadModeAnswerLater(int path, int section, int subMode, std::function<void(ReadModeAnswer)> then) = 0;
    // What MixEngine answered last about the control, asking it again so that the next call
    // knows its answer: the read mode, the meta mode and the read-null query's null value; "no
    // automation answer" (0 for a null value) while none is known.
    virtual ReadModeAnswer LastReadModeAskAgain(int path, int section, int subMode) = 0;
    virtual int LastMetaModeAskAgain(int path, int section, int parameter) = 0;
    virtual int LastNullValueAskAgain(int path, int section, int parameter) = 0;

protected:
    ~CMixEngineOutlet() = default;
};

}  // namespace korvane
