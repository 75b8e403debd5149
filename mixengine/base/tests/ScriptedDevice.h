#pragma once
// A device that reads back the bytes a test gives it and keeps what is written to it. A read
// takes what is there up to its length; with nothing left it ends short, as a link that went
// away does.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/wire/AutomationTags.h"

namespace korvane::enginetest {

class ScriptedDevice : public CGenericCommunicationsDevice {
public:
    explicit ScriptedDevice(std::vector<std::uint8_t> input = {}) : m_Input(input.begin(), input.end()) {
        m_bOpen = true;
    }

    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    int GetHandle() override { return 0; }
    void Write(const void* data, int length) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        written.insert(written.end(), bytes, bytes + length);
        ++writes;
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        largestRead = std::max(largestRead, length);
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_Input.size()));
        std::copy_n(m_Input.begin(), got, static_cast<std::uint8_t*>(buffer));
        m_Input.erase(m_Input.begin(), m_Input.begin() + got);
    }
    // What is there, up to length and to piece when that is set (a peer whose bytes trickle in).
    void ReadAvailable(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        Read(buffer, piece > 0 ? std::min(length, piece) : length, got);
    }
    void Feed(const std::vector<std::uint8_t>& bytes) { m_Input.insert(m_Input.end(), bytes.begin(), bytes.end()); }
    std::size_t Remaining() const { return m_Input.size(); }
    // Every REPLAY tag written since the last call, read by the catalogue; a stream the catalogue
    // cannot read ends the list early and leaves ok false.
    std::vector<TagMessage> TakeReplayTags(bool& ok) {
        std::vector<TagMessage> messages;
        std::span<const std::uint8_t> rest(written);
        ok = true;
        while (!rest.empty()) {
            const TagMeasure measure = AutomationTags::measure(TagDirection::Replay, rest);
            if (measure.state != TagMeasure::State::Complete) {
                ok = false;
                break;
            }
            messages.push_back(AutomationTags::decode(TagDirection::Replay, rest.first(measure.bytes)).value());
            rest = rest.subspan(measure.bytes);
        }
        written.clear();
        return messages;
    }

    std::vector<std::uint8_t> written;
    int writes = 0;
    std::uint32_t largestRead = 0;
    std::uint32_t piece = 0;

private:
    std::deque<std::uint8_t> m_Input;
};

}  // namespace korvane::enginetest
