#include "mixengine/app/AutoKeepWatcher.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/base/AutomationPrefs.h"
#include "mixengine/base/EngineFlags.h"
#include "mixengine/base/EngineNames.h"
#include "mixengine/base/StatusTrace.h"
#include "platform/process/Thread.h"
#include "platform/registry/RegistryStore.h"

namespace korvane {

void CAutoKeepWatcher::Start() {
    m_Thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void CAutoKeepWatcher::Stop() {
    if (!m_Thread.joinable()) return;
    m_Thread.request_stop();
    m_Thread.join();
}

void CAutoKeepWatcher::Run(std::stop_token stop) {
    using namespace engine_names;
    platform::Thread::setCurrentName("MixEngAutoKeep");
    platform::Thread::setCurrentPriority(platform::Thread::Priority::Idle);
    CCurrentUserRegistryObject registry;
    platform::RegistryStore* store = nullptr;
    try {
        store = &platform::RegistryStore::instance();
    } catch (const std::system_error&) {
        // The reads below report the store's fault; each of them then goes to the store.
    }
    // The store's change count before the last read that found no value: while it stands, the
    // store holds what it held then, and the read every retry makes would find none again.
    // (A flag beside a number rather than an optional: gcc 12 reports the optional's value as
    // used uninitialised where it is not.)
    bool missing = false;
    std::uint64_t missingAt = 0;
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        int frequency = 1;
        const std::optional<std::uint64_t> changes = store != nullptr ? store->changeCount() : std::nullopt;
        const bool unchanged = changes && missing && *changes == missingAt;
        // The bytes first: the wait below starts from them, so that a change made after this
        // read, even before the wait begins, ends it.
        std::vector<std::uint8_t> read;
        if (!unchanged) registry.ReadBinary(AutoKeepKey, AutoKeepValue, read);
        if (unchanged || !registry.ReadInt(AutoKeepKey, AutoKeepValue, frequency, 1)) {
            missing = changes.has_value();
            missingAt = changes.value_or(0);
            Flags().RevisionThreshold = 1;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, std::chrono::milliseconds(kRetryMs), [] { return false; });
            continue;
        }
        missing = false;
        Flags().RevisionThreshold = RevisionThresholdFor(frequency);
        StatusTrace("Revision threshold set to %d\n", Flags().RevisionThreshold.load());
        registry.WaitForValueChangeFrom(AutoKeepKey, AutoKeepValue, read, std::nullopt, stop);
    }
}

}  // namespace korvane
