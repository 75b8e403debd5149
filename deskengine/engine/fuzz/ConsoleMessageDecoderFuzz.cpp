// The engine's console-message decoder on the engine's unframed link, whatever the link carries.
// Byte 0 of the input chooses the handler: bit 0 clear, a recorder of the handler interface;
// set, the engine's console input with the actions of its joined parts recorded (bit 1:
// the automation link on; bits 2-7: which strips count as plug-in channels). The rest is the link.
//
// Held to: every message handed on is one the link carried (the Rev/Aux and monitor paths
// renamed as the decoder promises), whole, within its type's length and to its type's handler;
// nothing after a Rev/Aux ID beyond the panels in the same call; and, through the console input,
// no action reached with a path at or above 76 and no level taken from a fader the message does
// not carry.

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <string_view>

#include "deskengine/engine/ConsoleInput.h"
#include "deskengine/engine/EngineInputActions.h"
#include "deskengine/engine/ConsoleMessageDecoder.h"
#include "deskengine/base/FaderLaw.h"
#include "deskengine/base/MixSetupRecord.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/panellink/ConsolePanelMap.h"
#include "deskengine/panellink/tests/PanelLinkTestSupport.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

namespace {

using namespace korvane;
using Bytes = std::vector<std::uint8_t>;

// The longest message of each type the engine takes (written apart from the decoder's table).
const std::map<std::uint8_t, std::size_t> kLongest{
    {0x66, 8},  {0x67, 6},  {0x68, 22}, {0x69, 6},  {0x6A, 64}, {0x6B, 64}, {0x6C, 64}, {0x6D, 64}, {0x71, 6},
    {0x72, 64}, {0x73, 64}, {0x74, 64}, {0x76, 64}, {0x77, 64}, {0x79, 64}, {0x7A, 12}, {0x7B, 11},
};

// What the decoder may hand on for a carried message, or nothing.
std::optional<Bytes> AsHandedOn(Bytes m) {
    if (m.size() < 4) return std::nullopt;
    if (m[3] == 6 && m[2] <= 7) m[2] = static_cast<std::uint8_t>(64 + m[2]);
    if (m[1] == 0x7A && m[3] == 7) {
        m[2] = 72;
        m[3] = 6;
    }
    return m;
}

// Every message handed on, with the handler it reached.
struct Handed {
    std::uint8_t handler;  // the type the handler serves
    Bytes bytes;
};

class RecordingHandlers : public ConsoleMessageHandlers {
public:
    std::vector<Handed> handed;
    void Note(std::uint8_t handler, const ConsoleMessage& m) {
        handed.push_back({handler, Bytes(m.bytes().begin(), m.bytes().end())});
    }
    void OnConsoleButton(const ConsoleMessage& m) override { Note(0x67, m); }
    void OnFaderMessage(const ConsoleMessage& m) override { Note(0x68, m); }
    void OnDawKnob(const ConsoleMessage& m) override { Note(0x69, m); }
    void OnCommandsMessage(const ConsoleMessage& m) override { Note(0x73, m); }
    void OnGenericCommandReply(const ConsoleMessage& m) override { Note(0x74, m); }
    void OnInitStates(const ConsoleMessage& m) override { Note(0x7A, m); }
    void OnSnapshotData(const ConsoleMessage& m) override { Note(0x77, m); }
    void OnSingleRecall(const ConsoleMessage& m) override { Note(0x79, m); }
    void SendFireWireStatus(std::span<const std::uint8_t> record) override {
        FUZZ_CHECK(record.size() == 12 && record[0] == 28, "a FireWire record of %zu bytes", record.size());
        handed.push_back({0x7B, Bytes(record.begin() + 1, record.end())});
    }
    bool IsFireWireDebug() const override { return false; }
};

void CheckPath(const char* action, int path) {
    FUZZ_CHECK(path >= 0 && path < CConsoleInput::kPathCount, "%s reached with path %d", action, path);
}

// The position a fader message carries for the path, or nothing.
std::optional<int> CarriedFader(const ConsoleMessage& m, int path) {
    if (m.size() < 6) return std::nullopt;
    const int base = m.PanelTypeCode() == 6 ? 64 : m.Id() * 8;
    const int k = path - base;
    const int mask = m[4];
    if (k < 0 || k > 7 || (mask >> k & 1) == 0) return std::nullopt;
    const auto before = static_cast<std::size_t>(std::popcount(static_cast<unsigned>(mask & ((1 << k) - 1))));
    const std::size_t at = 6 + 2 * before;
    if (at + 2 > m.size()) return std::nullopt;
    return m[at] | m[at + 1] << 8;
}

// The actions of the parts joined to the input in the engine, checked and recorded.
class CheckedActions : public CEngineInputActions {
public:
    // input: the checked input made over these actions, after them.
    CheckedActions(CConsoleInput& input, const CConsoleInput::Links& links, std::uint8_t pluginBits)
        : CEngineInputActions(input, links), input(&input), m_PluginBits(pluginBits) {}
    const CConsoleInput* input;
    // The fader message being handled, or null.
    const ConsoleMessage* fader = nullptr;

    void OnFaderTouch(const ConsoleMessage& m) override { CheckPath("touch", m.Id()); }
    void OnSoloButton(const ConsoleMessage& m) override { CheckPath("solo", m.Id()); }
    void OnMuteButton(const ConsoleMessage& m) override { CheckPath("mute", m.Id()); }
    void OnSelButton(const ConsoleMessage& m) override { CheckPath("select", m.Id()); }
    void On8TSelButton(const ConsoleMessage& m) override { CheckPath("8T select", m.Id()); }
    void OnLocalSelButton(const ConsoleMessage& m) override { CheckPath("local select", m.Id()); }
    void OnGangButton(const ConsoleMessage& m) override { CheckPath("gang", m.Id()); }
    void OnFaderStatusButton(const ConsoleMessage& m) override { CheckPath("fader status", m.Id()); }
    void OnKnobSwitch(int path, int, int, bool, int, int) override { CheckPath("knob switch", path); }
    void MovePathValue(int path, int, int level, int panelType) override {
        CheckPath("move", path);
        if (fader == nullptr) return;
        const auto position = CarriedFader(*fader, path);
        FUZZ_CHECK(position.has_value(), "path %d moved by a fader message that does not carry it", path);
        const int k = path - (panelType == 6 ? 64 : fader->Id() * 8);
        FUZZ_CHECK(level == FaderToDb(*position, input->FaderLawFor(fader->Id(), panelType, k)),
                   "path %d moved to %d, not its position's level", path, level);
    }
    void ApplyDawFader(int path, bool) override { CheckPath("DAW fader", path); }
    bool IsPluginChannel(int path) const override {
        CheckPath("plug-in query", path);
        return (m_PluginBits >> (path % 6) & 1) != 0;
    }
    int PluginStripSpan(int path) const override {
        CheckPath("plug-in span", path);
        return 1 + path % 3;
    }
    bool IsDawBucketPath(int path) const override {
        CheckPath("DAW bucket", path);
        return false;
    }
    void SetControlValue(int path, int section, int parameter, int value, bool notify) override {
        CheckPath("control value", path);
        CEngineInputActions::SetControlValue(path, section, parameter, value, notify);
    }
    void SetKnobTouch(int path, int, int, bool) override { CheckPath("knob touch", path); }
    void SetPluginParameter(int path, int) override { CheckPath("plug-in parameter", path); }
    void MarkChanged(int, int path) override { CheckPath("mark", path); }
    // The talkback settings from the input instead of the registry: on, with a delay on odd runs.
    int ReadAutoTalkbackSetting(std::string_view name) const override {
        return name == "AutoTBDelay" ? (m_PluginBits & 1) * 3 : (m_PluginBits >> 1 & 1);
    }

private:
    std::uint8_t m_PluginBits;
};

// The checked actions, made before the input over them and gone after it, as in the engine.
struct CheckedActionsFirst {
    CheckedActionsFirst(CConsoleInput& input, const CConsoleInput::Links& links, std::uint8_t pluginBits)
        : m_Checked(input, links, pluginBits) {}
    CheckedActions m_Checked;
};

// The console input whose fader messages move only the levels of the faders they carry.
class CheckedInput : private CheckedActionsFirst, public CConsoleInput {
public:
    CheckedInput(Links links, std::uint8_t pluginBits)
        : CheckedActionsFirst(*this, links, pluginBits), CConsoleInput(std::move(links), m_Checked) {}

    void OnFaderMessage(const ConsoleMessage& message) override {
        m_Checked.fader = &message;
        const auto before = m_Links.mixSetup->mixValues;
        CConsoleInput::OnFaderMessage(message);
        m_Checked.fader = nullptr;
        // Every level that moved is one of a fader the message carries.
        for (int path = 0; path < CConsoleInput::kPathCount; ++path) {
            const auto p = static_cast<std::size_t>(path);
            if (before[p] == m_Links.mixSetup->mixValues[p]) continue;
            FUZZ_CHECK(CarriedFader(message, path).has_value(), "path %d moved by a fader message that does not carry it",
                       path);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    if (size < 1) return 0;
    const std::uint8_t mode = data[0];
    const std::span<const std::uint8_t> line(data + 1, size - 1);

    // What the link carries: a length byte (at most 64) and that many bytes, up to a message cut short.
    struct Carried {
        std::size_t end;  // the offset after it on the link
        Bytes bytes;
    };
    std::vector<Carried> carried;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t length = line[at];
        if (length > ConsoleMessage::kMaxLength || line.size() - at - 1 < length) break;
        carried.push_back({at + 1 + length, Bytes(line.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                  line.begin() + static_cast<std::ptrdiff_t>(at + 1 + length))});
        at += 1 + length;
    }

    testsupport::ScriptedLink link(false);
    link.Feed(fuzz::toVector(line));
    // One record for every run, set back to the defaults each time (making one costs far more).
    static const std::unique_ptr<MixSetupRecord> defaults = MixSetupRecord::CreateNew();
    static const std::unique_ptr<MixSetupRecord> mix = MixSetupRecord::CreateNew();
    *mix = *defaults;
    testsupport::ScriptedLink toConsole(false);
    CConsolePanelMap map;
    RecordingHandlers recorder;
    std::unique_ptr<CheckedInput> input;
    ConsoleMessageHandlers* handlers = &recorder;
    if ((mode & 1) != 0) {
        CConsoleInput::Links links;
        links.toConsole = &toConsole;
        links.panelMap = &map;
        links.mixSetup = mix.get();
        links.toScreen = [](std::span<const std::uint8_t>) {};
        links.toMixEngine = [](const ByteArray&) {};
        input = std::make_unique<CheckedInput>(std::move(links), static_cast<std::uint8_t>(mode >> 2));
        input->SetAutomationLink(((mode >> 1) & 1) != 0);
        handlers = input.get();
    }
    CConsoleMessageDecoder decoder(&link, handlers);

    std::size_t next = 0;  // the first carried message not read yet
    for (int call = 0; !link.input.empty() && call < 1024; ++call) {
        const std::size_t handedBefore = recorder.handed.size();
        bool failed = false;
        try {
            decoder.DecodeMessages();
        } catch (const CGenericCommunicationsDeviceError&) {
            failed = true;  // a message cut short or over-long: the link fails
        }
        const std::size_t consumed = line.size() - link.input.size();
        // What the messages read in this call give, by rules written apart from the decoder.
        std::vector<Handed> expected;
        std::size_t read = 0;
        bool ended = false;
        for (; next < carried.size() && carried[next].end <= consumed; ++next, ++read) {
            FUZZ_CHECK(!ended, "call %d: read on after a Rev/Aux ID beyond the panels", call);
            const Bytes& m = carried[next].bytes;
            if (m.size() >= 4 && m[3] == 6 && m[2] > 8) {
                ended = true;
                continue;
            }
            const auto handed = AsHandedOn(m);
            if (!handed) continue;
            const std::uint8_t type = (*handed)[1];
            const auto longest = kLongest.find(type);
            if (longest == kLongest.end() || handed->size() > longest->second) continue;
            switch (type) {
            case 0x67: case 0x68: case 0x69: case 0x73: case 0x74: case 0x77: case 0x79: case 0x7A:
                expected.push_back({type, *handed});
                break;
            case 0x7B: {
                Bytes record = *handed;
                record.resize(11, 0);
                expected.push_back({type, record});
                break;
            }
            default:
                break;
            }
        }
        FUZZ_CHECK(read <= static_cast<std::size_t>(CConsoleMessageDecoder::kMaxMessagesPerPass),
                   "call %d read %zu messages", call, read);
        if (failed) break;
        if (input != nullptr) continue;  // the engine's input took them; its checks ran in its actions
        FUZZ_CHECK(recorder.handed.size() - handedBefore == expected.size(), "call %d handed on %zu messages, not %zu",
                   call, recorder.handed.size() - handedBefore, expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const Handed& got = recorder.handed[handedBefore + i];
            FUZZ_CHECK(got.handler == expected[i].handler, "call %d: type 0x%02X reached the handler of 0x%02X", call,
                       expected[i].handler, got.handler);
            FUZZ_CHECK(got.bytes == expected[i].bytes, "call %d: message %zu of type 0x%02X handed on changed", call, i,
                       expected[i].handler);
        }
    }
    return 0;
}
