#pragma once
// The registered window-message numbers of one program, obtained from the message bus by name
// when the program starts, before its first window exists. The same name gives the same number
// in every program of the suite, so handlers compare against these members and never against a
// fixed value. A name the program does not register stays unset and matches no message, as an
// unregistered message is to a Windows program just another number it ignores.

#include <cstdint>
#include <optional>

namespace korvane {

class RegisteredMessages {
public:
    // Who registers: every program registers the shared ten names except MixEngine and DeskLcd,
    // which register only msgZetShowTBIcons and msgZetConsoleLoopIsStrolling. DeskScreen and
    // DeskEngine also register TimecodeMessage, and DeskScreen FROMBravikMessage.
    enum class Program {
        DeskScreen,
        DeskEngine,
        SuiteLauncher,
        SuiteUpdater,
        HuiLink,
        LogicLink,
        NuendoLink,
        PreampLink,
        PreampHuiLink,
        MixEngine,
        DeskLcd,
    };

    // Registers the program's names in the current suite root through the message bus.
    explicit RegisteredMessages(Program program);

    using Number = std::optional<std::uint32_t>;
    Number msgServiceControl;
    Number msgShowHideAssign;
    Number msgToAssign;
    Number msgShowHideHUI;
    Number msgShowHideQ290;
    Number msgShowHideQ290PRE;
    Number msgKorvaneRKControl;
    Number msgHereAreThePmapMessages;
    Number msgZetConsoleLoopIsStrolling;
    Number msgZetShowTBIcons;
    Number TimecodeMessage;
    Number FROMBravikMessage;
};

}  // namespace korvane
