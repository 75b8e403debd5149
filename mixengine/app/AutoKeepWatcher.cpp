#include "mixengine/app/AutoKeepWatcher.h"

#include <condition_variable>
#include <mutex>

#include "common/registry/CurrentUserRegistryObject.h"
#include "mixengine/app/AutomationPrefs.h"
#include "mixengine/app/EngineNames.h"
#include "mixengine/engine/EngineFlags.h"
#include "mixengine/engine/StatusTrace.h"
#include "platform/process/Thread.h"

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
    std::mutex mutex;
    std::condition_variable_any wake;
    while (!stop.stop_requested()) {
        int frequency = 1;
        if (!registry.ReadInt(AutoKeepKey, AutoKeepValue, frequency, 1)) {
            Flags().RevisionThreshold = 1;
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, std::chrono::milliseconds(kRetryMs), [] { return false; });
            continue;
        }
        Flags().RevisionThreshold = RevisionThresholdFor(frequency);
        StatusTrace("Revision threshold set to %d\n", Flags().RevisionThreshold.load());
        registry.WaitForValueChange(AutoKeepKey, AutoKeepValue, std::nullopt, stop);
    }
}

}  // namespace korvane
