// The recall page's heaviest moment: a store's 20015-byte block arrives (type 20), then the live
// values of all 69 strips (type 21), each taken into the live block and verified against the
// stored one, with the panels and the large display worked out. The verify tick runs every
// 200 ms on the GUI thread, which also draws the screen: the whole of it, with its paint, is held
// to a hundredth of that tick (a few times what it takes today). The page is the real one, in its window (offscreen under ./bench), painting
// what changed.

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <vector>

#include "common/wire/DeskRecords.h"
#include "deskscreen/pages/recall/LSRecallWindow.h"
#include "deskscreen/pages/tests/MemoryPageSink.h"
#include "deskscreen/res/DeskScreenResources.h"
#include "testkit/main/BenchApplication.h"
#include "testkit/main/BenchGoal.h"

namespace {

using namespace korvane;

constexpr double kVerifyTickMs = 200.0;

const bool kGoals = testkit::AddBenchGoals({
    {"BM_StoredBlockAndAllSectionsVerified", "a stored block and 69 section answers taken and verified", nullptr,
     "ms", testkit::BenchGoal::Bound::AtMost, kVerifyTickMs / 100},
});

// The main window the page lives in, as DeskScreen's main dialog is for it.
class MainWindow : public CWnd {
public:
    MainWindow() { CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr); }
};

ByteArray StoredBlockMessage() {
    RecallBlockMessage message;
    message.block.putI32(0, 1);
    for (int strip = 0; strip < recall::kStrips; ++strip) {
        const std::size_t section = recall::kHeaderBytes + strip * recall::kStripBytes + recall::kSectionBytes;
        for (int i = 0; i < recall::kValues; ++i) message.block.putU8(section + i, static_cast<std::uint8_t>(40 + i));
        message.block.putU8(section + recall::kValues, static_cast<std::uint8_t>(recall::ControlCount(recall::KindOf(strip))));
    }
    return message.encode();
}

std::vector<ByteArray> SectionMessages() {
    std::vector<ByteArray> out;
    for (int strip = 0; strip < recall::kStrips; ++strip) {
        RecallSectionMessage message;
        message.strip = static_cast<std::uint8_t>(strip);
        for (int i = 0; i < recall::kValues; ++i) message.values[i] = static_cast<std::uint8_t>(40 + i + (i == 3 ? 30 : 0));
        message.validCount = static_cast<std::uint8_t>(recall::ControlCount(recall::KindOf(strip)));
        out.push_back(message.encode());
    }
    return out;
}

void BM_StoredBlockAndAllSectionsVerified(benchmark::State& state) {
    const ByteArray stored = StoredBlockMessage();
    const std::vector<ByteArray> sections = SectionMessages();
    testkit::BenchApplication();
    res::RegisterDeskScreenResources();
    MainWindow main;
    // No engine on the console link: the walk asks it for nothing.
    test::CMemoryPageSink link;
    link.SetOpen(false);
    CLSRecallWindow page(link);
    page.Create("", 0, CRect(0, 0, 640, 452), &main, CLSRecallWindow::kPageId);
    page.SetNumberOfChannels(64);
    page.Show(SW_SHOW);
    for (auto _ : state) {
        const auto block = RecallBlockMessage::decode(stored);
        if (!block.ok()) state.SkipWithError("the block does not decode");
        page.SetRequestPending(false);
        page.SetStoredData(std::span<const std::uint8_t, RecallBlockMessage::kBlockBytes>(block.value().block.data(),
                                                                                            RecallBlockMessage::kBlockBytes));
        page.SetCurrentStrip(0);
        page.ResetStrips();
        page.SetRecallActive(true);
        for (const ByteArray& bytes : sections) {
            const auto section = RecallSectionMessage::decode(bytes);
            const RecallSectionMessage& m = section.value();
            page.SetRequestPending(false);
            page.SetLiveSection(m.strip, 1, m.values, m.validCount);
            page.SetCurrentStrip(m.strip);
            page.SetStripState(m.strip, 1);
            page.SetMismatch(m.strip, 0);
            page.VerifyStrip(m.strip, true);
            page.OnVerifyTick();
        }
        // The GUI thread paints what the answers changed before it takes the next message.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page.GetCurrentControl());
    }
}
BENCHMARK(BM_StoredBlockAndAllSectionsVerified)->Unit(benchmark::kMillisecond);

}  // namespace
