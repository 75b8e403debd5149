/*
 * Moves a ServerSettings record to and from the local machine's registry, one named value per
 * field. Twelve links are stored under indexed names, while links 0 and 1 also have older names of
 * their own. The key's Version value decides which names a read trusts for those two links. A read
 * is also a migration: it fills in missing indexed names and marks the key, so it changes the
 * registry.
 */
#include "common/registry/ServerSettings.h"

#include <string>

#include "common/registry/LocalMachineRegistryObject.h"

namespace korvane {

namespace {

// The number is not padded, so link 3 gives "Link Type 3". Reader and writer share these names;
// another spelling would make stored values look missing.
std::string Indexed(std::string_view base, std::size_t link) { return std::string(base) + " " + std::to_string(link); }

std::string LinkTypeName(std::size_t link) { return Indexed("Link Type", link); }
std::string LinkLoopbackName(std::size_t link) { return Indexed("Link Loopback", link); }
std::string LinkNumberName(std::size_t link) { return Indexed("Link Number", link); }

constexpr std::size_t kFileServer = ServerSettings::FileServerLink;
constexpr std::size_t kAutomation = ServerSettings::AutomationLink;

void WriteLink(const CLocalMachineRegistryObject& reg, const ServerSettings& s, std::size_t link) {
    reg.WriteInt(ServerSettings::Key, LinkTypeName(link), s.LinkType[link]);
    reg.WriteBool(ServerSettings::Key, LinkLoopbackName(link), s.LinkLoopback[link]);
    reg.WriteInt(ServerSettings::Key, LinkNumberName(link), s.LinkNumber[link]);
}

}  // namespace

ServerSettings& ReadServerSettings(ServerSettings& s) {
    const CLocalMachineRegistryObject reg;
    const std::string_view key = ServerSettings::Key;

    int debugMachine = 0;
    reg.ReadInt(key, "DebugMachine", debugMachine, 0);
    reg.ReadInt(key, "MixEngineLinkType", s.MixEngineLinkType, 0);
    reg.ReadBool(key, "MixEngineReboot", s.MixEngineReboot, false);
    reg.ReadBool(key, "MixEngineEnable", s.MixEngineEnable, false);
    reg.ReadBool(key, "SlotPlannerEnable", s.SlotPlannerEnable, false);
    reg.ReadBool(key, "PanelMapperEnable", s.PanelMapperEnable, false);
    reg.ReadInt(key, "Timeout", s.Timeout, 213);
    reg.ReadBool(key, "SharedMemComms", s.SharedMemComms, true);
    reg.ReadBool(key, "PanelMapperLoopback", s.PanelMapperLoopback, false);
    // The stored switch counts only on a machine with a non-zero DebugMachine. Elsewhere it reads
    // as false, and writing the record back then stores false.
    if (debugMachine == 0) s.PanelMapperLoopback = false;

    reg.ReadInt(ServerSettings::LinkDelayKey, "Value", s.TransputerDelay, 20);

    int version = 0;
    reg.ReadInt(key, "Version", version, 0);
    std::size_t first = 0;
    // A missing Version reads as 0, so an empty key comes this way too. The defaults here match
    // the indexed ones: link 0 gets type 0 and number 0, link 1 type 0 and number 1.
    if (version == 0) {
        reg.ReadInt(key, "CardLinkType", s.LinkType[kAutomation], 0);
        reg.ReadBool(key, "AutoLoopbackMode", s.LinkLoopback[kAutomation], false);
        reg.ReadInt(key, "AutoLinkNo", s.LinkNumber[kAutomation], 1);
        reg.ReadInt(key, "CardFSSLinkType", s.LinkType[kFileServer], 0);
        reg.ReadBool(key, "FSSLoopbackMode", s.LinkLoopback[kFileServer], false);
        reg.ReadInt(key, "FSSLinkNo", s.LinkNumber[kFileServer], 0);
        // Keeps the loop below from overwriting links 0 and 1 with indexed values or defaults.
        first = 2;
    }
    for (std::size_t link = first; link < ServerSettings::LinkCount; ++link) {
        // The fallbacks must agree with the member initialisers in the header: a missing link 5
        // gets type 1 and number 5, no loopback.
        reg.ReadInt(key, LinkTypeName(link), s.LinkType[link], link > 1 ? 1 : 0);
        reg.ReadBool(key, LinkLoopbackName(link), s.LinkLoopback[link], false);
        reg.ReadInt(key, LinkNumberName(link), s.LinkNumber[link], static_cast<int>(link));
    }

    if (version == 0) {
        // From now on links 0 and 1 are read from the indexed names. Those still missing get
        // what the older names held, or the next read would fall back to the defaults; those
        // already written are newer than the older names and stay.
        for (const std::size_t link : {kFileServer, kAutomation}) {
            if (!reg.ValueExists(key, LinkTypeName(link))) reg.WriteInt(key, LinkTypeName(link), s.LinkType[link]);
            if (!reg.ValueExists(key, LinkLoopbackName(link))) {
                reg.WriteBool(key, LinkLoopbackName(link), s.LinkLoopback[link]);
            }
            if (!reg.ValueExists(key, LinkNumberName(link))) {
                reg.WriteInt(key, LinkNumberName(link), s.LinkNumber[link]);
            }
        }
    }
    // Comes after the carry-over, because a key marked earlier and then interrupted would never
    // have its older names read again.
    reg.WriteInt(key, "Version", 1);
    return s;
}

void WriteServerSettings(const ServerSettings& s) {
    const CLocalMachineRegistryObject reg;
    const std::string_view key = ServerSettings::Key;

    reg.WriteBool(key, "MixEngineReboot", s.MixEngineReboot);
    reg.WriteInt(key, "Timeout", s.Timeout);
    // Both extra names get the same number, but ReadServerSettings takes only Timeout, so a change
    // to either alone has no effect there.
    reg.WriteInt(key, "FSSTimeout", s.Timeout);
    reg.WriteInt(key, "AutoTimeout", s.Timeout);
    reg.WriteBool(key, "PanelMapperEnable", s.PanelMapperEnable);
    reg.WriteBool(key, "MixEngineEnable", s.MixEngineEnable);
    reg.WriteBool(key, "SlotPlannerEnable", s.SlotPlannerEnable);
    reg.WriteInt(key, "MixEngineLinkType", s.MixEngineLinkType);
    reg.WriteInt(ServerSettings::LinkDelayKey, "Value", s.TransputerDelay);
    reg.WriteBool(key, "SharedMemComms", s.SharedMemComms);
    reg.WriteBool(key, "PanelMapperLoopback", s.PanelMapperLoopback);
    for (std::size_t link = 0; link < ServerSettings::LinkCount; ++link) {
        WriteLink(reg, s, link);
        // The older names are kept up to date for readers that still use them.
        if (link == kFileServer) {
            reg.WriteInt(key, "CardFSSLinkType", s.LinkType[kFileServer]);
            reg.WriteBool(key, "FSSLoopbackMode", s.LinkLoopback[kFileServer]);
        } else if (link == kAutomation) {
            reg.WriteInt(key, "CardLinkType", s.LinkType[kAutomation]);
            reg.WriteBool(key, "AutoLoopbackMode", s.LinkLoopback[kAutomation]);
        }
    }
}

}  // namespace korvane
