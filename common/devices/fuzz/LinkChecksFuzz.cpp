// The link checks of the automation and file-server protocols as every console link makes them,
// against a console answering any bytes: a check sends its tag and nothing else; it passes
// exactly when the answer's first byte is the check's reply, fails for any other byte, and an
// empty answer is a link error, never anything else.
//
// Input: byte 0 bit 1 the file-server check; the rest is the answer.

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
    explicit ScriptedLink(std::span<const std::uint8_t> answer) : m_Answer(answer.begin(), answer.end()) {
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
    const bool fileServer = (flags & 2) != 0;
    const auto answer = input.rest();
    ScriptedLink link(answer);
    const std::uint8_t tag = fileServer ? CGenericLinkAdaptor::kFileServerCheckTag : CGenericLinkAdaptor::kAutomationCheckTag;
    const std::uint8_t reply =
        fileServer ? CGenericLinkAdaptor::kFileServerCheckReply : CGenericLinkAdaptor::kAutomationCheckReply;

    std::optional<bool> passed;
    try {
        passed = fileServer ? link.CheckFileServerLink() : link.CheckAutomationLink();
    } catch (const CGenericCommunicationsDeviceError&) {
        // a link error: the checkers count it as a failed check
    }
    FUZZ_CHECK(link.written == std::vector<std::uint8_t>{tag}, "the check sent %zu bytes", link.written.size());
    const bool whole = !answer.empty();
    FUZZ_CHECK(passed.has_value() == whole, "a %s answer %s", whole ? "whole" : "missing", passed ? "taken" : "a link error");
    if (passed) FUZZ_CHECK(*passed == (answer[0] == reply), "answer %d %s", answer[0], *passed ? "passed" : "failed");
    return 0;
}
