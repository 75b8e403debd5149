// The console's commands message (0x73) from any bytes: the input is a run of messages, each a
// length byte (cut to 1-64) and its bytes, handed to the commands part in turn, starting with
// the external monitors on and a remembered source from the input's first byte.
//
// Held to: only the commands block's bytes 8-42 and the external-monitor record's bytes 1-19
// change, the talkback buffer beyond its 12 bytes never; every screen record is a single value
// (16 bytes), the commands record (44) or the external-monitor record (29), and a single value
// names an index inside its block.

#include <algorithm>
#include <array>
#include <vector>

#include "deskengine/engine/ConsoleCommands.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/links/MdacEngine.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

std::int32_t Int32(const Bytes& b, std::size_t at) {
    return static_cast<std::int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    static const std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    fuzz::InputReader input(data, size);
    mix->SetDefaults();
    mix->extMonRecord[0] = 25;
    mix->extMonRecord[1] = 1;
    mix->extMonRecord[28] = input.byte();
    const CStripState blockBefore = mix->commandsBlock;
    const auto extMonBefore = mix->extMonRecord;

    std::vector<Bytes> screen;
    MdacEngineState state;
    state.revAuxBuffer.fill(0xA5);
    std::int32_t changed = 0;
    CConsoleCommands::Links links;
    links.mixSetup = mix.get();
    links.toScreen = [&screen](std::span<const std::uint8_t> b) { screen.emplace_back(b.begin(), b.end()); };
    links.setPending = [](int update) { FUZZ_CHECK(update == 1 || update == 3 || update == 11); };
    links.talkback = &state;
    links.sendButtonStates = [](const ConsoleMessage& m) { FUZZ_CHECK(m.size() >= 8); };
    links.getSelMode = [] { return 5; };
    links.setSelMode = [](int mode) { FUZZ_CHECK(mode == 0 || mode == 10); };
    links.markMixChanged = [&changed] { changed = 1; };
    CConsoleCommands commands(std::move(links));
    commands.ResetDesk();

    while (!input.empty()) {
        const std::size_t length = std::clamp<std::size_t>(input.byte(), 1, ConsoleMessage::kMaxLength);
        const auto piece = input.take(length);
        if (piece.empty()) break;  // a length byte with no message after it
        Bytes bytes(piece.begin(), piece.end());
        bytes[0] = static_cast<std::uint8_t>(bytes.size());
        if (bytes.size() > 1) bytes[1] = 0x73;
        screen.clear();
        changed = 0;
        const bool taken = commands.OnCommandsMessage(ConsoleMessage::FromBytes(bytes));
        if (!taken) FUZZ_CHECK(screen.empty() && changed == 0);
        for (const Bytes& record : screen) {
            FUZZ_CHECK(record.size() == 16 || record.size() == 44 || record.size() == 29);
            if (record.size() != 16) continue;
            const std::int32_t kind = Int32(record, 4), index = Int32(record, 8);
            FUZZ_CHECK(Int32(record, 0) == 8 && kind >= 0 && kind <= 2);
            FUZZ_CHECK(index >= 0 && index < (kind == 2 ? 8 : 24));
        }
    }
    for (std::size_t i = 0; i < 8; ++i) FUZZ_CHECK(mix->commandsBlock.bytes[i] == blockBefore.bytes[i]);
    FUZZ_CHECK(mix->extMonRecord[0] == extMonBefore[0]);
    for (std::size_t i = 20; i < extMonBefore.size(); ++i) FUZZ_CHECK(mix->extMonRecord[i] == extMonBefore[i]);
    for (std::size_t i = CConsoleCommands::kTalkbackBytes; i < state.revAuxBuffer.size(); ++i)
        FUZZ_CHECK(state.revAuxBuffer[i] == 0xA5);
    return 0;
}
