#pragma once
// The USB stick as the suite sees it: a drive letter of the suite root linked, as COM ports
// are, to the first mounted removable file system. The kernel's mount table names what is
// mounted where; a block device's sysfs "removable" flag (the device's own, else its disk's)
// says whether it is removable. Tests point both at files of their own.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::platform {

class UsbDrive {
public:
    struct Sources {
        std::filesystem::path mountTable = "/proc/self/mounts";
        std::filesystem::path sysBlock = "/sys/class/block";
    };
    struct Mount {
        std::string device;
        std::filesystem::path mountPoint;
        bool operator==(const Mount&) const = default;
    };

    // Where the mount table and the removable flags are read (process-wide).
    static void setSources(Sources sources);
    static Sources sources();

    // The mount table's entries (device, mount point), octal escapes ("\040") decoded; lines
    // without both fields are skipped.
    static std::vector<Mount> parseMountTable(std::string_view text);
    // The mount points of removable block devices ("/dev/..."), in mount-table order. The
    // kernel's table is read again only after a mount or an unmount; a plain file every time.
    static std::vector<std::filesystem::path> removableMounts();
    // The drive letter linked to the first removable mount: a letter of the suite root that is
    // already a link to it, else the first free letter from D, linked now. '\0' when nothing
    // removable is mounted (or no letter is free).
    static char driveLetter();
};

}  // namespace korvane::platform
