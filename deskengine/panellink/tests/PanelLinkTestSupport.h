#pragma once
// Doubles shared by the panel link's tests: a scripted link device, a status window that keeps
// its lines, and a catcher for the device error codes.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDevice.h"
#include "common/devices/ConsoleLinkSwitches.h"
#include "deskengine/panellink/ConsoleMessageSink.h"
#include "deskengine/panellink/ConsoleMessage.h"
#include "deskengine/base/DebugTraceWindow.h"

namespace korvane {
inline void PrintTo(const PanelAddress& panel, std::ostream* out) {
    *out << "(" << int(panel.id) << ", " << int(panel.type) << ")";
}
}  // namespace korvane

#include "testkit/fixtures/DeviceCalls.h"

namespace korvane::testsupport {

using ByteVector = std::vector<std::uint8_t>;

// Reads take the scripted input; when it runs out a read either throws ReadTimeout (as a serial
// port does) or delivers nothing. Writes collect the output, or throw the scripted code.
class ScriptedLink : public CGenericCommunicationsDevice, public ConsoleLinkSwitches {
public:
    std::deque<std::uint8_t> input;
    ByteVector output;
    bool timeoutWhenEmpty = true;
    std::optional<int> writeError;
    int writes = 0;

    explicit ScriptedLink(bool framed = false, std::string name = "Test Link", int number = 7)
        : ConsoleLinkSwitches(static_cast<CGenericCommunicationsDevice&>(*this)) {
        SetFramed(framed);
        m_strName = std::move(name);
        m_nLinkNumber = number;
        m_bOpen = true;
    }

    void Feed(const ByteVector& bytes) { input.insert(input.end(), bytes.begin(), bytes.end()); }

    int GetHandle() override { return -1; }
    void Open(int) override { m_bOpen = true; }
    void Close() override { m_bOpen = false; }
    int BytesAvailable() override { return static_cast<int>(input.size()); }
    void Write(const void* data, int length) override {
        if (writeError) ThrowError(*writeError);
        ++writes;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        output.insert(output.end(), bytes, bytes + length);
    }
    void Read(void* buffer, std::uint32_t length, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(length, input.size()));
        std::copy_n(input.begin(), got, static_cast<std::uint8_t*>(buffer));
        input.erase(input.begin(), input.begin() + got);
        if (got < length && timeoutWhenEmpty) ThrowError(CGenericCommunicationsDeviceError::ReadTimeout);
    }
};

// A status window that keeps what it is given.
class KeptLinesWindow : public DebugTraceWindow {
public:
    void Open(std::string_view title, std::function<void()> onClosed) override {
        std::lock_guard guard(m_mutex);
        if (m_open) return;  // as the window does: an open window stays as it is
        m_open = true;
        m_title = title;
        m_onClosed = std::move(onClosed);
        ++m_opens;
    }
    bool IsOpen() const override {
        std::lock_guard guard(m_mutex);
        return m_open;
    }
    void AddLine(std::string_view line) override {
        std::lock_guard guard(m_mutex);
        m_lines.emplace_back(line);
    }
    void RequestClose() override { CloseByHand(); }
    // As the operator closing it.
    void CloseByHand() {
        std::function<void()> onClosed;
        {
            std::lock_guard guard(m_mutex);
            m_open = false;
            onClosed = std::move(m_onClosed);
        }
        if (onClosed) onClosed();
    }
    std::vector<std::string> Lines() const {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }
    std::string Title() const {
        std::lock_guard guard(m_mutex);
        return m_title;
    }
    int Opens() const {
        std::lock_guard guard(m_mutex);
        return m_opens;
    }

private:
    mutable std::mutex m_mutex;
    bool m_open = false;
    int m_opens = 0;
    std::string m_title;
    std::function<void()> m_onClosed;
    std::vector<std::string> m_lines;
};

using testkit::thrownCode;

}  // namespace korvane::testsupport
