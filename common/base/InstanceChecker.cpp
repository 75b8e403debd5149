/*
 * Makes one copy of a program the first by a named lock taken in the constructor, and leads later
 * copies to its window through a registry value. The first copy stores its handle with
 * PublishWindow; a later one reads it in GetFirstInstanceWindow and posts the registered message
 * to it, which DispatchWakeUp in the first copy hands to the handler. Both names are built from
 * ProgramName at construction, so a program name set afterwards does not change them.
 */
#include "common/base/InstanceChecker.h"

#include <exception>

#include "common/base/ProgramName.h"
#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryValue.h"

namespace korvane {

using platform::Hive;
using platform::KeyKind;
using platform::MessageBus;
using platform::RegistryStatus;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::WindowDirectory;

CInstanceChecker::CInstanceChecker() {
    const std::string title = ProgramName::current();
    m_strMutexName = title + "Mutex";
    m_strHandleValueName = title + " Handle";
    try {
        m_wakeUpMessage = MessageBus::registerMessage(WakeUpMessageName);
    } catch (const std::exception&) {
        // Waking then fails; the guard itself still works.
    }
    try {
        auto lock = std::make_unique<platform::NamedLock>(m_strMutexName);
        // When another copy holds the name, the local lock object dies at the end of this block
        // and m_bFirstInstance stays false.
        if (lock->tryLock()) {
            m_pMutex = std::move(lock);
            m_bFirstInstance = true;
        }
    } catch (const std::exception&) {
        // m_pMutex stays null here, so nothing stops another copy that fails the same way from
        // counting as first too.
        m_bFirstInstance = true;
    }
}

CInstanceChecker::~CInstanceChecker() {
    if (!m_bFirstInstance) return;
    // The value goes before the name is let go: a copy that becomes first the moment after may
    // publish at once, and its handle must not be the one deleted.
    try {
        // Done even if this copy never published, which also clears a handle that a crashed copy
        // left under the same name.
        if (auto key = RegistryStore::instance().openKey(Hive::CurrentUser, CheckerKey)) {
            key->deleteValue(m_strHandleValueName);
        }
    } catch (const std::exception&) {
    }
    m_pMutex.reset();
}

void CInstanceChecker::PublishWindow(WindowHandle window) {
    if (!m_bFirstInstance || window == 0 || !WindowDirectory::isWindow(window)) return;
    try {
        RegistryStore& store = RegistryStore::instance();
        // The parent key is made first and without asking for the volatile kind; only the checker
        // key below it is volatile.
        if (store.createKey(Hive::CurrentUser, BaseKey).status != RegistryStatus::Ok) return;
        const auto checker = store.createKey(Hive::CurrentUser, CheckerKey, KeyKind::Volatile);
        if (checker.status != RegistryStatus::Ok) return;
        if (checker.key->setValue(m_strHandleValueName, RegistryValue::dword(window)) != RegistryStatus::Ok) return;
        // Published for other copies, which read the file: in it before anyone is told.
        store.flush(RegistryStore::kFlushBound);
    } catch (const std::exception&) {
        return;
    }
    // Reached only after the value was stored and flushed; each early return leaves m_published as
    // it was, and DispatchWakeUp refuses messages while it is 0.
    std::lock_guard guard(m_mutex);
    m_published = window;
}

CInstanceChecker::WindowHandle CInstanceChecker::GetFirstInstanceWindow() const {
    std::optional<RegistryValue> value;
    try {
        const auto key = RegistryStore::instance().openKey(Hive::CurrentUser, CheckerKey);
        if (!key) return 0;
        value = key->value(m_strHandleValueName);
    } catch (const std::exception&) {
        return 0;
    }
    if (!value || value->data.size() != sizeof(std::uint32_t)) return 0;
    const auto& d = value->data;
    // The lowest byte comes first: 34 12 00 00 gives 0x1234. The last byte is widened to unsigned
    // before the shift, because a value of 0x80 or more shifted by 24 would not fit a signed int.
    const WindowHandle window = static_cast<WindowHandle>(d[0] | d[1] << 8 | d[2] << 16 | std::uint32_t{d[3]} << 24);
    // A copy that crashed leaves its handle behind; its window went with it.
    return window != 0 && WindowDirectory::isWindow(window) ? window : 0;
}

bool CInstanceChecker::WakeFirstInstance(std::uint64_t wParam, std::int64_t lParam) const {
    if (!m_wakeUpMessage) return false;
    const WindowHandle window = GetFirstInstanceWindow();
    if (window == 0) return false;
    try {
        // True means that the message was posted, not that the first copy has handled it.
        return MessageBus::post(window, *m_wakeUpMessage, wParam, lParam) == MessageBus::PostResult::Posted;
    } catch (const std::exception&) {
        return false;
    }
}

void CInstanceChecker::SetWakeUpHandler(WakeUpHandler handler) {
    std::lock_guard guard(m_mutex);
    m_wakeUpHandler = std::move(handler);
}

bool CInstanceChecker::DispatchWakeUp(const platform::MessageBus::Message& message) const {
    WakeUpHandler handler;
    {
        std::lock_guard guard(m_mutex);
        if (!m_wakeUpMessage || message.message != *m_wakeUpMessage || m_published == 0 ||
            message.window != m_published) {
            return false;
        }
        // The handler is copied under the lock and called after it is released, so it may itself
        // call SetWakeUpHandler or PublishWindow without a deadlock.
        handler = m_wakeUpHandler;
    }
    if (handler) handler(message.window, message.wParam, message.lParam);
    return true;
}

}  // namespace korvane
