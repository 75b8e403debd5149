#pragma once
// Maps a drive letter to the embedded host's disk share: the drive is its folder in the suite
// root ("N:" is <root>/N), and the share ("\\host\share") is mounted there as a CIFS share where
// this machine can mount one (run as root, with mount.cifs installed). An existing mount stays.
// Where it cannot (an information) or the mount fails (a warning), the event log says exactly
// what the operator must run.
// No user name means the current credentials (a guest mount); a password never goes on a
// command line, so mount.cifs asks for it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class CMapHostDrive {
public:
    // What the mapping asks of the machine; the defaults are the real ones.
    struct System {
        // Whether this process may mount a share (root, and mount.cifs is there).
        std::function<bool()> canMount;
        // Whether something is mounted at the folder already.
        std::function<bool(const std::string& folder)> isMounted;
        // Runs mount.cifs with the arguments and waits for it; true when it mounted.
        std::function<bool(const std::vector<std::string>& arguments)> mount;
    };
    static constexpr int kMountWaitMs = 30000;
    // HKLM "EmbeddedHostShare": the host's share as "\\host\share". Unset or empty, it is the
    // "Hard Disk" share of the host's address.
    static constexpr const char* kShareValueName = "EmbeddedHostShare";
    static constexpr const char* kDefaultShareName = "Hard Disk";

    CMapHostDrive();
    explicit CMapHostDrive(System system);

    // True when the share is mounted at the drive's folder (now or already); the outcome is
    // logged either way.
    bool Map(std::string_view localName, std::string_view remoteName, std::string_view user, std::string_view password);

    // The share the drive maps to: the setting, else the default share on the given host.
    static std::string ConfiguredShare(const std::string& host);

    // mount.cifs's arguments for the share at the folder: "//host/share", the folder, the options.
    static std::vector<std::string> MountArguments(std::string_view remoteName, const std::string& folder,
                                                   std::string_view user);

private:
    System m_System;
};

}  // namespace korvane
