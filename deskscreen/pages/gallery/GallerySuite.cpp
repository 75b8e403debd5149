/*
 * Gives the process a throwaway suite root: the constructor points two environment variables into
 * a fresh temporary folder and hands the USB drive lookup a written mount table and sys tree. The
 * destructor clears those sources and restores the environment before it deletes the folder. Since
 * the environment belongs to the whole process, an instance must outlive the windows that read
 * their paths from it.
 */
#include "deskscreen/pages/gallery/GallerySuite.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/system/SuiteRoot.h"
#include "platform/system/UsbDrive.h"

namespace korvane {

GallerySuite::GallerySuite() {
    for (const char* name : {"KORVANE_ROOT", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        // Copied because setenv below may invalidate the pointer getenv returned.
        m_previous.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-gallery-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure m_root stays empty, so ok() is false.
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_root = pattern;
    ::setenv("KORVANE_ROOT", m_root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_root / "xdg-data").c_str(), 1);
    m_stick = m_root / "media" / "STICK";
    std::filesystem::create_directories(m_stick);
    std::filesystem::create_directories(m_root / "sys" / "sdz");
    std::ofstream(m_root / "sys" / "sdz" / "removable") << "1\n";
    std::ofstream(m_root / "mounts") << "/dev/sdz1 " << m_stick.string() << " vfat rw 0 0\n";
    platform::UsbDrive::setSources({m_root / "mounts", m_root / "sys"});
}

GallerySuite::~GallerySuite() {
    platform::UsbDrive::setSources({});
    for (const auto& [name, value] : m_previous) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ec);
}

void GallerySuite::Store(const std::string& windowsPath) {
    const auto file = platform::SuiteRoot::mapPath(windowsPath);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "store";
}

}  // namespace korvane
