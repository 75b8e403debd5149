#pragma once
// What every page test shares: a suite of its own, the screen's resources, a recording answerer
// for message boxes, and the sink that stands for DeskEngine's end of the console link, with the
// page's messages read back from it decoded.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "framework/dialogs/MessageBox.h"
#include "framework/windows/WinDefs.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
class CWnd;
}

namespace korvane::test {

// The sink's next message decoded as Record; nullopt when none waits (another kind of message
// fails the test).
template <class Record>
std::optional<Record> NextSent(CMemoryPageSink& sink) {
    const std::vector<std::uint8_t> bytes = sink.Next();
    if (bytes.empty()) return std::nullopt;
    const auto decoded = Record::decode(bytes);
    EXPECT_TRUE(decoded.ok()) << "another record than expected";
    if (!decoded.ok()) return std::nullopt;
    return decoded.value();
}

class PageTest : public ::testing::Test {
public:
    // The main dialog's window the page sits on: a visible 640 x 480 popup.
    static void OpenMain(CWnd& window, UINT classStyle = 0);

protected:
    PageTest();
    ~PageTest() override;

    // The next message the page sent, decoded as Record.
    template <class Record>
    std::optional<Record> Next() {
        return NextSent<Record>(sink);
    }
    bool NothingSent() const { return sink.Empty(); }
    // The texts of the message boxes shown, in order.
    std::vector<std::string> BoxTexts() const;

    testkit::ScopedSuite suite;
    CMemoryPageSink sink;
    std::vector<MessageBoxRequest> boxes;
    // What every message box is answered with; nullopt: the box's own default.
    std::optional<int> answer = IDOK;
};

}  // namespace korvane::test
