#pragma once
// The way every program reaches its settings: an object names a hive and a view, and each call
// names the key path under that hive, opens the key, does its work and lets it go again. Reads
// take a default and leave it in place when the value is missing or unusable, so callers never
// test for missing settings. No call throws; each reports through its result.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "common/registry/Rect.h"
#include "platform/system/Clock.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryValue.h"

namespace korvane {

class CGenericRegistryObject {
public:
    using Hive = platform::Hive;
    using RegistryView = platform::RegistryView;

    // No hive yet: every call fails until SetRootKey names one.
    explicit CGenericRegistryObject(RegistryView view = RegistryView::Default);
    virtual ~CGenericRegistryObject();
    CGenericRegistryObject(const CGenericRegistryObject&) = default;
    CGenericRegistryObject& operator=(const CGenericRegistryObject&) = default;

    void SetRootKey(Hive root);
    void SetView(RegistryView view);

    // The key under the given hive, or nullopt. CreateKey makes a missing key (and the keys on
    // the way) persistent.
    std::optional<platform::RegistryKey> OpenKey(Hive root, std::string_view key) const;
    std::optional<platform::RegistryKey> CreateKey(Hive root, std::string_view key) const;

    bool KeyExists(std::string_view key) const;
    bool ValueExists(std::string_view key, std::string_view value) const;
    bool DeleteValue(std::string_view key, std::string_view value) const;
    // The key with every subkey and value below it.
    bool DeleteKeyTree(std::string_view key) const;
    // Empty the list, then append the names of the direct subkeys (values); true when there
    // was at least one.
    bool EnumKeys(std::string_view key, std::vector<std::string>& names) const;
    bool EnumValues(std::string_view key, std::vector<std::string>& names) const;

    // Blocks until the value's bytes differ from those it held when the call began (it may be
    // created, changed or deleted). Writing the same bytes again does not end the wait. True on
    // a change; false when the key does not exist or is deleted, when the time-out passes (on
    // the suite clock; nullopt waits without one) or when stop is requested.
    bool WaitForValueChange(std::string_view key, std::string_view value,
                            std::optional<platform::Clock::Millis> timeout = std::nullopt,
                            std::stop_token stop = {}) const;
    // The same from bytes the caller read before (empty: the value missing): true at once when
    // the value holds other bytes already, so that a change made between the caller's read and
    // the wait is not lost.
    bool WaitForValueChangeFrom(std::string_view key, std::string_view value, std::span<const std::uint8_t> from,
                                std::optional<platform::Clock::Millis> timeout = std::nullopt,
                                std::stop_token stop = {}) const;

    // Numbers are read from REG_DWORD (exactly 4 bytes) or from REG_SZ as decimal text, read
    // the way the C library's atoi reads, saturating at the 32-bit limits. Other types leave
    // the default. The result tells whether the value has data, whatever its type; a text
    // value always has (an empty one reads as 0).
    bool ReadDword(std::string_view key, std::string_view value, std::uint32_t& out, std::uint32_t def) const;
    bool ReadInt(std::string_view key, std::string_view value, int& out, int def) const;
    bool ReadLong(std::string_view key, std::string_view value, std::int32_t& out, std::int32_t def) const;
    // The low 8 bits of the number.
    bool ReadByte(std::string_view key, std::string_view value, std::uint8_t& out, std::uint8_t def) const;
    // Non-zero is true.
    bool ReadBool(std::string_view key, std::string_view value, bool& out, bool def) const;
    // A flag byte: 1 or 0 from the value, else the default byte as it is.
    bool ReadFlag(std::string_view key, std::string_view value, std::uint8_t& out, const std::uint8_t& def) const;

    // REG_SZ or REG_BINARY, up to the first zero byte. False, with the default, when the value
    // is missing or of another type.
    bool ReadString(std::string_view key, std::string_view value, std::string& out, std::string_view def) const;
    // The value's bytes whatever its type (empty when it has none); false only when the key
    // does not open.
    bool ReadBinary(std::string_view key, std::string_view value, std::vector<std::uint8_t>& out) const;
    // Fills the buffer with the fill byte, then copies the start of a REG_SZ or REG_BINARY
    // value into it; size gets the stored size (0 when the value has no data).
    bool ReadFixedBinary(std::string_view key, std::string_view value, std::span<std::uint8_t> buffer,
                         std::size_t& size, std::uint8_t fill) const;
    // The first 8 bytes of a REG_SZ or REG_BINARY value (missing bytes are zero).
    bool ReadDouble(std::string_view key, std::string_view value, double& out, double def) const;
    // The texts of a REG_MULTI_SZ value up to the first empty one; false only when the key
    // does not open.
    bool ReadMultiString(std::string_view key, std::string_view value, std::vector<std::string>& out) const;
    // Four REG_DWORD values stem+".X", ".Y", ".CX", ".CY" (left, top, width, height). Stops at
    // the first one missing, keeping what was read and the default for the rest.
    bool ReadRect(std::string_view key, std::string_view stem, Rect& out, const Rect& def) const;

    // Each write creates the key when it is missing.
    bool WriteString(std::string_view key, std::string_view value, std::string_view text) const;
    bool WriteDword(std::string_view key, std::string_view value, std::uint32_t number) const;
    bool WriteInt(std::string_view key, std::string_view value, int number) const;
    bool WriteLong(std::string_view key, std::string_view value, std::int32_t number) const;
    // A REG_DWORD holding the low 8 bits.
    bool WriteByte(std::string_view key, std::string_view value, std::uint32_t number) const;
    // A REG_DWORD holding 1 or 0.
    bool WriteBool(std::string_view key, std::string_view value, bool flag) const;
    bool WriteBinary(std::string_view key, std::string_view value, std::span<const std::uint8_t> data) const;
    // REG_BINARY, the 8 bytes of the double.
    bool WriteDouble(std::string_view key, std::string_view value, double number) const;
    // True when all four values were written.
    bool WriteRect(std::string_view key, std::string_view stem, const Rect& rect) const;
    // Multi-strings are read only: writes nothing and answers false.
    bool WriteMultiString(std::string_view key, std::string_view value, const std::vector<std::string>& texts) const;

    // Append a key with its values and its whole subtree (or one value of it: an empty value
    // name means the whole key) to a REGEDIT4 text file, opened with the C library's open mode.
    // The data come from this object's hive; the name written is the variant's. The path may
    // be a Windows path. True when the file was opened and written.
    bool ExportCurrentUser(std::string_view path, std::string_view key, std::string_view openMode) const;
    bool ExportCurrentUser(std::string_view path, std::string_view key, std::string_view value,
                           std::string_view openMode) const;
    bool ExportLocalMachine(std::string_view path, std::string_view key, std::string_view openMode) const;
    bool ExportLocalMachine(std::string_view path, std::string_view key, std::string_view value,
                            std::string_view openMode) const;

protected:
    // The core of the number readers: out gets the default first; true when the value has data.
    bool QueryNumber(Hive root, std::string_view key, std::string_view value, std::uint32_t& out,
                     std::uint32_t def) const;

private:
    std::optional<platform::RegistryKey> Open(std::string_view key) const;
    bool Write(std::string_view key, std::string_view value, const platform::RegistryValue& data) const;
    // Both waits: from the given bytes, or (none) from those the value holds when the watch is set.
    bool WaitForChange(std::string_view key, std::string_view value, std::optional<std::vector<std::uint8_t>> from,
                       std::optional<platform::Clock::Millis> timeout, std::stop_token stop) const;
    bool Export(std::string_view rootName, std::string_view path, std::string_view key, std::string_view value,
                std::string_view openMode) const;

    std::optional<Hive> m_root;
    RegistryView m_view = RegistryView::Default;
};

}  // namespace korvane
