#pragma once
// The console input and the panels' generic-command replies made over it, each given the other
// as the engine's parts owner gives them: the input is handed the replies made after it, the
// replies the input made before them. For the tests and fuzz targets that drive the replies
// through the input's messages.

#include <utility>

#include "deskengine/engine/ConsoleInputParts.h"
#include "deskengine/engine/GenericReplies.h"

namespace korvane::enginetest {

struct InputWithReplies {
    // inputLinks.genericReplies and replyLinks.input are set here. pluginLink: what the input's
    // actions reach (none: no channel is a plug-in channel).
    InputWithReplies(CConsoleInput::Links inputLinks, CGenericReplies::Links replyLinks, CPluginLink* pluginLink = nullptr)
        : inputParts(WithReplies(std::move(inputLinks), &replies), pluginLink),
          replies(WithInput(std::move(replyLinks), &inputParts.Input())) {}
    InputWithReplies(const InputWithReplies&) = delete;
    InputWithReplies& operator=(const InputWithReplies&) = delete;

    CConsoleInput& Input() { return inputParts.Input(); }

    CConsoleInputParts inputParts;
    CGenericReplies replies;

private:
    static CConsoleInput::Links WithReplies(CConsoleInput::Links links, CGenericReplies* made) {
        links.genericReplies = made;
        return links;
    }
    static CGenericReplies::Links WithInput(CGenericReplies::Links links, CConsoleInput* input) {
        links.input = input;
        return links;
    }
};

}  // namespace korvane::enginetest
