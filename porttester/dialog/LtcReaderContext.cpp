/*
 * Polls the LTC box from a thread of its own and puts its answers into the dialog's controls.
 * Start launches Run, which opens port start + 6, then sends one query per pass and reads seven
 * bytes back until the stop event is set. The controls belong to the GUI thread, so texts go there
 * as posted work. Run sets the started event once the port is open and clears both events as it
 * ends.
 */
#include "porttester/dialog/LtcReaderContext.h"

#include <fmt/printf.h>

#include <algorithm>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/names/RegistryNames.h"
#include "common/registry/RegCU.h"
#include "platform/process/Thread.h"
#include "platform/system/Clock.h"
#include "porttester/dialog/ComPortProbeDlg.h"

namespace korvane {

namespace {
constexpr int kReaderBox = 1061;
constexpr int kReaderText = 1027;
constexpr int kReaderStatus = 1036;
}  // namespace

LtcReaderContext::LtcReaderContext(CComPortProbeDlg& owner, platform::Event& started, platform::Event& stop)
    : m_owner(owner), m_started(started), m_stop(stop) {}

LtcReaderContext::~LtcReaderContext() {
    // Stop is signalled before the join; otherwise Run would keep polling and the join would not
    // return.
    m_stop.set();
    Join();
}

void LtcReaderContext::Start() {
    // Assigning to a std::thread that is still joinable terminates the program, so the ended run
    // is joined first.
    Join();
    m_thread = std::thread([this] { Run(); });
}

void LtcReaderContext::Join() {
    if (m_thread.joinable()) m_thread.join();
}

void LtcReaderContext::Run() {
    // The box answers within its short time-out only if its query goes out on time; where the
    // system refuses the raise the reader runs at the normal level.
    platform::Thread::setCurrentPriority(platform::Thread::Priority::AboveNormal);
    const auto show = [this](int id, std::string text) {
        m_owner.PostToDialog([id, text = std::move(text)](CComPortProbeDlg& dlg) { dlg.SetDlgItemText(id, text); });
    };
    int start = CComPortProbeDlg::kMinComPortStart;
    CRegCU().ReadInt(SuiteRegistryKey, "ComPortTest", start, CComPortProbeDlg::kMinComPortStart);
    // The setting is stored as typed, so the range is applied here too: 100000 becomes 236 and the
    // reader opens port 242.
    start = std::clamp(start, CComPortProbeDlg::kMinComPortStart, CComPortProbeDlg::kMaxComPortStart);
    m_port.Open(start + 6);
    if (!m_port.IsOpen()) {
        // Nothing can be read from a port that did not open: the test ends as failed.
        m_owner.PostToDialog([](CComPortProbeDlg& dlg) { dlg.CheckDlgButton(kReaderBox, 0); });
        show(kReaderText, "Port 9 failed to open");
        show(kReaderStatus, "Failed");
        m_started.reset();
        m_stop.reset();
        return;
    }
    m_started.set();
    int good = 0;
    int bad = 0;
    bool first = true;
    platform::Clock& clock = platform::Clock::instance();
    while (!m_stop.isSet()) {
        try {
            const std::uint8_t query = LtcReply::kQuery;
            m_port.Write(&query, 1);
            LtcReply reply;
            for (std::uint8_t& byte : reply.bytes) {
                std::uint32_t got = 0;
                m_port.Read(&byte, 1, got);
                // One missing byte gives up the whole reply: the catch below counts it as bad and
                // the loop queries afresh.
                if (got == 0) m_port.ThrowError(CGenericCommunicationsDeviceError::GenericLinkError);
            }
            if (reply.IsGood()) {
                ++good;
                bool changed = false;
                {
                    std::lock_guard lock(m_lastLock);
                    // first lets a new run show a reply equal to the one the previous run left in
                    // m_lastShown.
                    changed = first || reply.bytes != m_lastShown;
                    if (changed) m_lastShown = reply.bytes;
                }
                first = false;
                if (changed) show(kReaderText, reply.Text());
            } else {
                ++bad;
                show(kReaderText, "CheckSum Falied");
                show(kReaderStatus, fmt::sprintf("CheckSum Falied: Good:%d Bad:%d", good, bad));
            }
            clock.sleep(std::chrono::milliseconds(5));
        } catch (const CGenericCommunicationsDeviceError& error) {
            ++bad;
            std::string text;
            error.GetText(text);
            show(kReaderStatus, text);
        }
    }
    show(kReaderText, "Stopped");
    m_port.Close();
    // Cleared only after the close, so a slot seen idle has already given up the port.
    m_started.reset();
    m_stop.reset();
}

}  // namespace korvane
