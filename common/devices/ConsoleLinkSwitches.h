#pragma once
// The two switches a device carries for console messages: framed (the serial panel links) or
// unframed (every other link), and whether failed framed reads are traced. A device that does
// not carry them is an unframed link with error tracing on. A device that carries them derives
// from this class too and hands itself to its constructor.

#include <atomic>

namespace korvane {

class CGenericCommunicationsDevice;

class ConsoleLinkSwitches {
public:
    explicit ConsoleLinkSwitches(CGenericCommunicationsDevice& device);
    virtual ~ConsoleLinkSwitches() = default;
    ConsoleLinkSwitches(const ConsoleLinkSwitches&) = delete;
    ConsoleLinkSwitches& operator=(const ConsoleLinkSwitches&) = delete;

    bool IsFramed() const { return m_bFramed.load(std::memory_order_relaxed); }
    void SetFramed(bool on) { m_bFramed.store(on, std::memory_order_relaxed); }
    bool GetErrorTrace() const { return m_bErrorTrace.load(std::memory_order_relaxed); }
    void SetErrorTrace(bool on) { m_bErrorTrace.store(on, std::memory_order_relaxed); }

    // The device's switches, or nullptr when it carries none.
    static ConsoleLinkSwitches* Of(CGenericCommunicationsDevice& device);

private:
    std::atomic<bool> m_bFramed{false};
    std::atomic<bool> m_bErrorTrace{true};
};

}  // namespace korvane
