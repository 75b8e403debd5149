#pragma once
// What the console boot's tests share: a suite whose file-server link (entry 0) is the console
// link simulator's link 0 with the boot loader and the file server on, the console type, the
// boot folders with files of known bytes, and a way to run a boot while the GUI thread serves
// the boot's windows and the test's clock moves.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/fixtures/CallOnThread.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::boottest {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kNormalTimeout = 37;

struct BootSetup {
    int consoleType = 1;
    bool loopbackFileServer = false;  // "FSSLoopbackMode"
    bool loopbackBootLink = true;     // link entry 2
    int bootFromWhat = 0;
    int controlCard = 1;
    bool simulator = true;
};

class BootSuite {
public:
    explicit BootSuite(const BootSetup& setup);
    ~BootSuite();

    testkit::ConsoleLinkSimulator& simulator() { return *m_simulator; }
    testkit::ManualTime& time() { return m_time; }

    // Distinct bytes for a file.
    static Bytes Pattern(std::size_t size, std::uint8_t seed);
    static void WriteFile(const std::string& windowsPath, const Bytes& bytes);
    static Bytes ReadFile(const std::string& windowsPath);

    // The main images and the boot files of a software set ("\": the default one) and the desk
    // setup in the analogue boot folder; another seed gives the set other bytes.
    void InstallBootFiles(const std::string& setFolder = "\\", std::uint8_t seed = 0);

    // Runs work on a thread of its own while the GUI thread handles events and the clock moves
    // with the window timers.
    template <typename T>
    T Run(std::function<T()> work) {
        testkit::CallOnThread<T> running(std::move(work));
        Pump(running);
        return running.result();
    }

    // As Run, with a look on the GUI thread before each step: the clock moves on only after a
    // look that returns true (events are handled either way).
    template <typename T>
    T Run(std::function<T()> work, const std::function<bool()>& beforeStep) {
        testkit::CallOnThread<T> running(std::move(work));
        Pump(running, beforeStep);
        return running.result();
    }

private:
    template <typename T>
    void Pump(testkit::CallOnThread<T>& running, const std::function<bool()>& beforeStep = {}) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!running.endsWithin(std::chrono::milliseconds(2)) && std::chrono::steady_clock::now() < limit) {
            if (!beforeStep || beforeStep())
                Step();
            else
                HandleEvents();
        }
    }
    void Step();
    void HandleEvents();

    testkit::ScopedSuite m_suite;
    testkit::ManualTime m_time;
    testkit::ConsoleTypeFor m_consoleType;
    std::unique_ptr<testkit::ConsoleLinkSimulator> m_simulator;
};

std::vector<std::uint32_t> TimeoutsSet(const testkit::ConsoleLinkSimulator::State& state);

}  // namespace korvane::boottest
