/*
 * Asks the message bus for a number per name and stores each in its member, widening the set in
 * steps according to the program.
 */
#include "common/names/RegisteredMessages.h"

#include <string_view>

#include "common/names/WindowMessageNames.h"
#include "platform/bus/MessageBus.h"

namespace korvane {

namespace {

RegisteredMessages::Number registered(std::string_view name) {
    return platform::MessageBus::registerMessage(name);
}

}  // namespace

RegisteredMessages::RegisteredMessages(Program program) {
    msgZetShowTBIcons = registered(MessageName::msgZetShowTBIcons);
    msgZetConsoleLoopIsStrolling = registered(MessageName::msgZetConsoleLoopIsStrolling);
    // Leaving here keeps the remaining members at nullopt, and an empty optional compares unequal
    // to every received number.
    if (program == Program::MixEngine || program == Program::DeskLcd) return;

    msgServiceControl = registered(MessageName::msgServiceControl);
    msgShowHideAssign = registered(MessageName::msgShowHideAssign);
    msgToAssign = registered(MessageName::msgToAssign);
    msgShowHideHUI = registered(MessageName::msgShowHideHUI);
    msgShowHideQ290 = registered(MessageName::msgShowHideQ290);
    msgShowHideQ290PRE = registered(MessageName::msgShowHideQ290PRE);
    msgKorvaneRKControl = registered(MessageName::msgKorvaneRKControl);
    // The bus is given the constant's text, which has no "msg" in front here, unlike the member's
    // name.
    msgHereAreThePmapMessages = registered(MessageName::msgHereAreThePmapMessages);
    if (program == Program::DeskScreen || program == Program::DeskEngine)
        TimecodeMessage = registered(MessageName::TimecodeMessage);
    // DeskScreen passes both tests and so holds 2 + 8 + 2 = 12 numbers, DeskEngine 11.
    if (program == Program::DeskScreen) FROMBravikMessage = registered(MessageName::FROMBravikMessage);
}

}  // namespace korvane
