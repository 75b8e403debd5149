// Messages to a simulated converter card, as the engine's side of the converter link could send
// them: any bytes are recorded as a configuration only when they are one, and every poll answer is
// a list of well-formed statuses of the card.

#include <vector>

#include "testkit/console/ConverterModel.h"
#include "testkit/fixtures/FuzzCheck.h"
#include "testkit/fixtures/FuzzSuite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    using testkit::ConverterModel;
    fuzz::FuzzSuite();
    fuzz::InputReader in(data, size);
    ConverterModel model(static_cast<std::uint8_t>(in.byte() % 5), testkit::ConverterCard{});
    std::size_t configurations = 0;
    while (!in.empty()) {
        const std::uint8_t length = in.byte() % (testkit::PanelMessage::kMaxSize + 1);
        const auto bytes = in.take(length);
        const testkit::PanelMessage message(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        model.observe(message);
        if (message.type() == ConverterModel::kConfigurationType && message.size() >= 13) ++configurations;
        FUZZ_CHECK(model.configurations().size() == configurations, "%zu configurations recorded, %zu sent",
                   model.configurations().size(), configurations);
        if (in.byte() % 2 == 0) {
            const auto answer = model.answerPoll();
            FUZZ_CHECK(answer.has_value(), "a card that was never silenced kept silent");
            for (const testkit::PanelMessage& status : *answer) {
                FUZZ_CHECK(status.size() == 11 && status.at(0) == 11 && status.type() == ConverterModel::kStatusType &&
                               status.panel().id == model.id(),
                           "a malformed status: %s", status.describe().c_str());
            }
        }
    }
    return 0;
}
