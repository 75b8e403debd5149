// The CPU-load monitor on injected samples: the warning after more than 480 averages above the
// threshold, the run broken by one average below it, failed samples left out, and the settings.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/registry/ConsoleConfig.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "launcher/monitors/CpuLoadMonitor.h"
#include "launcher/monitors/ShowToast.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/Eventually.h"
#include "testkit/fixtures/IdleChildInstall.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

struct Toast {
    std::string title, message, folder;
};

// Feeds a monitor from a queue and records its notifications. The lambdas in Make hold a pointer
// to the fixture, so a monitor must not outlive the test body. No sampling thread is started, so
// the queue and the list need no lock.
class CpuLoadMonitorTest : public ::testing::Test {
protected:
    CCpuLoadMonitor Make() {
        return CCpuLoadMonitor(
            false,
            [this]() -> std::optional<double> {
                // A drained queue reads as full load, not as a failed sample; a queued nullopt is
                // what stands for a failure.
                if (samples.empty()) return 100.0;
                const std::optional<double> next = samples.front();
                samples.pop_front();
                return next;
            },
            [this](const std::string& t, const std::string& m, const std::string& f) { toasts.push_back({t, m, f}); });
    }
    // Cycles until the queued samples are used; how many warnings came.
    int RunQueued(CCpuLoadMonitor& monitor) {
        // The loop ends only because each cycle takes one entry from the queue, failed samples
        // included.
        int warnings = 0;
        while (!samples.empty())
            if (monitor.Cycle()) ++warnings;
        return warnings;
    }

    testkit::ScopedSuite suite;
    std::deque<std::optional<double>> samples;
    std::vector<Toast> toasts;
};

TEST_F(CpuLoadMonitorTest, FullLoadWarnsAfterMoreThan480SamplesAndCountsAgain) {
    testkit::EventLogCapture log;
    CCpuLoadMonitor monitor = Make();
    // Two earlier seconds at full load in the ring: each second from now averages 100.
    monitor.AddSample(100.0);
    // On an empty ring the first two averages would be 33.3 and 66.7. The first is below even the
    // lower default threshold of 40, so the run would come out short of 480.
    monitor.AddSample(100.0);
    samples.assign(480, 100.0);
    EXPECT_EQ(RunQueued(monitor), 0) << "480 samples above the threshold are not enough";
    EXPECT_EQ(monitor.RunCount(), 480u);
    // One more sample makes the run 481, the first count that is more than kRunLimit.
    samples.assign(1, 100.0);
    EXPECT_EQ(RunQueued(monitor), 1);
    EXPECT_EQ(monitor.RunCount(), 0u) << "the run starts again";
    ASSERT_EQ(toasts.size(), 1u);
    EXPECT_EQ(toasts[0].title, "High CPU Load Warning");
    EXPECT_EQ(toasts[0].message,
              "The CPU loading is particularly high (100.0)\nIf this persists please use Task Manager to determine what "
              "is causing the issue.");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].text, toasts[0].message);
    // The ring still holds 100s after the warning, so these samples count from the first one and
    // the ring needs no new filling.
    samples.assign(480, 100.0);
    EXPECT_EQ(RunQueued(monitor), 0);
    samples.assign(1, 100.0);
    EXPECT_EQ(RunQueued(monitor), 1) << "a load that stays high warns again 481 samples later";
}

TEST_F(CpuLoadMonitorTest, OneAverageAtOrBelowTheThresholdBreaksTheRun) {
    CCpuLoadMonitor monitor = Make();
    monitor.SetThreshold(40);
    samples.assign(300, 100.0);
    // Three samples of 0 bring the three-sample average down to the threshold's side at the third.
    samples.insert(samples.end(), {0.0, 0.0, 0.0});
    // Over the three zeros the averages are 66.7, 33.3 and 0, so the run ends against the
    // threshold of 40. Without that break the 603 samples would be more than enough for a warning.
    samples.insert(samples.end(), 300, 100.0);
    EXPECT_EQ(RunQueued(monitor), 0);
    EXPECT_LT(monitor.RunCount(), 481u);
}

TEST_F(CpuLoadMonitorTest, AFailedSampleIsLeftOutOfTheAverageAndTheRun) {
    CCpuLoadMonitor monitor = Make();
    monitor.SetThreshold(40);
    // With these two in the ring each of the next three samples averages 60. From an empty ring
    // the averages would be 20, 40 and 60, and only the last is above 40.
    monitor.AddSample(60.0);
    monitor.AddSample(60.0);
    samples.assign({60.0, 60.0, 60.0});
    RunQueued(monitor);
    EXPECT_EQ(monitor.RunCount(), 3u);
    // Had the two failures been entered as zeros, the average would have dropped to 20 and broken
    // the run.
    samples.assign({std::nullopt, std::nullopt});
    RunQueued(monitor);
    EXPECT_DOUBLE_EQ(monitor.Average(), 60.0) << "a failed read enters nothing";
    EXPECT_EQ(monitor.RunCount(), 3u) << "nor breaks the run";
    // The run of 3 carries over, so 478 good samples bring it to 481. The failed one put among
    // them makes 479 cycles but must not count.
    samples.assign(478, 60.0);
    samples.insert(samples.begin() + 100, std::nullopt);
    // Checked before the cycles, because the warning sets the run back to 0.
    ASSERT_EQ(monitor.RunCount() + 478, 481u);
    EXPECT_EQ(RunQueued(monitor), 1) << "481 good samples, with a failed one among them";
}

TEST_F(CpuLoadMonitorTest, TheFirstSamplesCountTheEmptySlotsAsZero) {
    CCpuLoadMonitor monitor = Make();
    monitor.SetThreshold(40);
    // The ring starts as three zeros, so one sample of 90 averages 90 / 3 = 30, which is under the
    // threshold.
    samples.assign({90.0});
    EXPECT_FALSE(monitor.IsOverloaded());
    EXPECT_DOUBLE_EQ(monitor.Average(), 30.0);
    EXPECT_EQ(monitor.RunCount(), 0u);
    samples.assign({90.0});
    // Sample alone also updates the run: (90 + 90 + 0) / 3 = 60 is above 40, so the count becomes
    // 1.
    monitor.Sample();
    EXPECT_DOUBLE_EQ(monitor.Average(), 60.0);
    EXPECT_EQ(monitor.RunCount(), 1u);
}

// One settings combination and the threshold it must give. Without a warning value nothing is
// written, so the default for the console type applies; warningAsText stores the number as a
// string instead of a DWORD.
struct SettingsCase {
    int consoleType;
    std::optional<std::uint32_t> warning;
    double threshold;
    bool warningAsText = false;
};

class CpuLoadSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(CpuLoadSettingsTest, TheThresholdComesFromTheSettingOrTheConsoleType) {
    testkit::ScopedSuite suite;
    const SettingsCase& c = GetParam();
    // The current configuration is read, changed and written back so that only the console type
    // differs.
    ConsoleConfiguration configuration = GetConsoleConfiguration();
    configuration.BravikConsoleType = c.consoleType;
    SetConsoleConfiguration(configuration);
    if (c.warning && c.warningAsText) {
        CCurrentUserRegistryObject().WriteString(CCpuLoadMonitor::kSettingsKey, "CPUWarning", std::to_string(*c.warning));
    } else if (c.warning) {
        CCurrentUserRegistryObject().WriteDword(CCpuLoadMonitor::kSettingsKey, "CPUWarning", *c.warning);
    }
    // The monitor must be built after the settings are written, because it reads them once, in its
    // constructor. The source and notifier do nothing here.
    const CCpuLoadMonitor monitor(false, [] { return std::optional<double>(); }, [](auto&, auto&, auto&) {});
    EXPECT_DOUBLE_EQ(monitor.Threshold(), c.threshold);
    EXPECT_EQ(CCpuLoadMonitor::ToastFolder(), c.consoleType == 8 ? "C:\\Korvane\\" : "");
}

// The value 95 on both types shows that the setting wins over either default, 55 that it may be
// stored as text, and the unset cases give the defaults 70 and 40.
INSTANTIATE_TEST_SUITE_P(Settings, CpuLoadSettingsTest,
                         ::testing::Values(SettingsCase{8, 95, 95}, SettingsCase{3, 95, 95}, SettingsCase{3, 55, 55, true},
                                           SettingsCase{8, std::nullopt, 70}, SettingsCase{3, std::nullopt, 40}),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) {
                             // Test names must be unique and made of letters, digits or
                             // underscores; the second-last case becomes "Type8Unset" and the
                             // third "Type3Set55AsText".
                             return "Type" + std::to_string(info.param.consoleType) +
                                    (info.param.warning ? "Set" + std::to_string(*info.param.warning) : "Unset") +
                                    (info.param.warningAsText ? "AsText" : "");
                         });

// The notifier's stand-in, installed as the notifier in the default folder.
std::filesystem::path InstalledStub() {
    namespace fs = std::filesystem;
    // The stub is looked for beside the running test binary, so the working directory does not
    // matter.
    const fs::path from = fs::read_symlink("/proc/self/exe").parent_path() / "korvane-notifier-stub";
    if (!fs::exists(from)) {
        ADD_FAILURE() << from << " is not built";
        return {};
    }
    // The Windows path is mapped to a real directory, the one ShowToast falls back to when its
    // folder is empty.
    const fs::path where = platform::SuiteRoot::mapPath("C:\\bravik\\");
    fs::create_directories(where);
    fs::copy_file(from, where / kToastProgram, fs::copy_options::overwrite_existing);
    return where / kToastProgram;
}

// A file that does not exist yet gives an empty list, so callers can poll before the notifier has
// written its line.
std::vector<std::string> ToastCalls(const std::filesystem::path& root) {
    std::ifstream in(root / "log" / "VelkToast.calls");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ShowToastTest, TheNotifierGetsTitleMessagePictureAndAppIdAsTheyStand) {
    testkit::ScopedSuite suite;
    const auto stub = InstalledStub();
    ASSERT_FALSE(stub.empty());
    // Quotes, an ampersand, a semicolon and a command substitution would all be changed or run by
    // a shell; the text must arrive unaltered.
    const std::string message = "load \"high\" (97.5) & more; $(rm -rf /)";
    EXPECT_TRUE(ShowToast("High CPU Load Warning", message, ""));
    // ShowToast returns without waiting for the program, so its recorded call may appear later.
    ASSERT_TRUE(testkit::eventually([&] { return ToastCalls(suite.root()).size() == 1; }));
    EXPECT_EQ(ToastCalls(suite.root())[0],
              "-t|High CPU Load Warning|-m|" + message + "|-p|C:\\bravik\\VelkToast.png|-silent|-appID|launcher_tests");
}

TEST(ShowToastTest, AMissingNotifierShowsNothingAndFailsQuietly) {
    testkit::ScopedSuite suite;
    EXPECT_FALSE(ShowToast("Zet-Velk Information", "Zet-Velk Monitor Process Started", "C:\\Korvane\\"));
}

}  // namespace
}  // namespace korvane
