// The link checks of the automation and file-server protocols as every console link makes them,
// against a console answering any bytes, with and without the tag marker: a check sends its tag
// (after the marker where the link uses one) and nothing else; it passes exactly when the
// answer is the check's reply (behind the marker where the link uses one), fails for any other
// whole answer, and a cut answer or a missing marker is a link error, never anything else.
//
// Input: byte 0 bit 0 the marker off, bit 1 the file-server check; the rest is the answer.

#include <algorithm>
#include <deque>
#include <vector>

#include "common/devices/GenericLinkAdaptor.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

using namespace korvane;

namespace {

class ScriptedLink : public CGenericLinkAdaptor {
public:
    explicit ScriptedLink(std::span<const std::uint8_t> answer) : CGenericLinkAdaptor(64), m_Answer(answer.begin(), answer.end()) {
        m_bOpen = true;
    }
    void Open(int) override {}
    void Close() override {}
    int GetHandle() override { return 0; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + length);
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_Answer.size()));
        std::copy_n(m_Answer.begin(), got, static_cast<std::uint8_t*>(buffer));
        m_Answer.erase(m_Answer.begin(), m_Answer.begin() + got);
    }

    std::vector<std::uint8_t> written;

private:
    std::deque<std::uint8_t> m_Answer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzSuite();
    fuzz::InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const bool marker = (flags & 1) == 0;
    const bool fileServer = (flags & 2) != 0;
    const auto answer = input.rest();
    ScriptedLink link(answer);
    link.SetTagIdentifier(marker);
    const std::uint8_t tag = fileServer ? CGenericLinkAdaptor::kFileServerCheckTag : CGenericLinkAdaptor::kAutomationCheckTag;
    const std::uint8_t reply =
        fileServer ? CGenericLinkAdaptor::kFileServerCheckReply : CGenericLinkAdaptor::kAutomationCheckReply;

    std::optional<bool> passed;
    try {
        passed = fileServer ? link.CheckFileServerLink() : link.CheckAutomationLink();
    } catch (const CGenericCommunicationsDeviceError&) {
        // a link error: the checkers count it as a failed check
    }
    const std::vector<std::uint8_t> sent =
        marker ? std::vector<std::uint8_t>{CGenericCommunicationsDevice::kTagMarker, tag} : std::vector<std::uint8_t>{tag};
    FUZZ_CHECK(link.written == sent, "the check sent %zu bytes", link.written.size());
    const std::size_t needed = marker ? 2 : 1;
    const bool whole = answer.size() >= needed && (!marker || answer[0] == CGenericCommunicationsDevice::kTagMarker);
    FUZZ_CHECK(passed.has_value() == whole, "a %s answer %s", whole ? "whole" : "cut or unmarked",
               passed ? "taken" : "a link error");
    if (passed) FUZZ_CHECK(*passed == (answer[needed - 1] == reply), "answer %d %s", answer[needed - 1], *passed ? "passed" : "failed");
    return 0;
}
