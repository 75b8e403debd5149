#pragma once
// A suite root made for a picture program's run (and removed afterwards), with a USB stick of its
// own: the windows pictured read and write their folders, stores and registry values there, so
// nothing of the operator's suite is shown or touched.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class GallerySuite {
public:
    GallerySuite();
    ~GallerySuite();
    GallerySuite(const GallerySuite&) = delete;
    GallerySuite& operator=(const GallerySuite&) = delete;

    bool ok() const { return !m_root.empty(); }
    const std::filesystem::path& stick() const { return m_stick; }
    // A small file standing in for a store at a Windows path of the suite.
    void Store(const std::string& windowsPath);

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
    std::filesystem::path m_root;
    std::filesystem::path m_stick;
};

}  // namespace korvane
