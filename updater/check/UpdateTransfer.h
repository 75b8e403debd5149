#pragma once
// The update server's folder as SuiteUpdater reads it: HKLM "Software\ZETVELK\Korvane"
// "UpdateBaseAddress" names the server ("https://host" or "http://host:port"; a trailing "/" is
// left out), its folder is "/ftp/Korvane/" and each file name is appended escaped. Texts are
// read whole up to a limit; files are copied to disk block by block, with the cancel flag read
// before each block and the running total reported after it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HttpClient.h"

namespace korvane {

class UpdateTransfer {
public:
    static constexpr std::string_view kBaseAddressValueName = "UpdateBaseAddress";
    static constexpr std::string_view kFolder = "/ftp/Korvane/";
    static constexpr std::string_view kUserAgent = "AutoUpdateAgent";

    using Status = platform::HttpClient::Status;
    using Progress = std::function<void(std::uint64_t total)>;

    // The server's address from the settings; nullopt when none is set or it is not an http or
    // https address.
    static std::optional<std::string> BaseAddress();

    explicit UpdateTransfer(std::string baseAddress);

    std::string UrlOf(std::string_view name) const;

    // The first `limit` bytes of a file (fewer when it is shorter), read in a loop to the limit
    // or the file's end.
    Status Read(std::string_view name, std::size_t limit, std::string& text) const;
    // The most DownloadToFile takes of one file unless told otherwise: far above any installer.
    static constexpr std::uint64_t kDownloadLimit = std::uint64_t{4} << 30;

    // Copies a file to target (made anew, mode 0600). Cancelled when the flag was set, SinkFailed
    // when the file could not be written or its body passed `limit` bytes (the partial file is
    // removed and the event log says so): a server that never ends a body never fills the disk.
    Status DownloadToFile(std::string_view name, const std::filesystem::path& target, const std::atomic<bool>& cancel,
                          const Progress& progress, std::uint64_t limit = kDownloadLimit) const;

private:
    std::string m_Base;
    platform::HttpClient m_Client;
};

}  // namespace korvane
