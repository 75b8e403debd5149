#pragma once
// Runs a verified installer: the one file, made executable for its owner only, started
// directly (no shell, no arguments) with the suite's environment, so that it installs into
// this suite's program folder; exit status 0 means installed. The wait has a limit, after
// which the installer is ended and counts as failed.

#include <chrono>
#include <filesystem>
#include <optional>

namespace korvane {

class InstallerRun {
public:
    static constexpr std::chrono::milliseconds kWaitLimit{std::chrono::hours(1)};

    struct Outcome {
        bool started = false;
        std::optional<int> exitStatus;  // 128 + signal when a signal ended it; none after the limit
        bool installed() const { return started && exitStatus == 0; }
    };

    static Outcome Run(const std::filesystem::path& installer, std::chrono::milliseconds limit = kWaitLimit);
};

}  // namespace korvane
