/*
 * Reads, writes, watches, deletes and exports settings in the registry store, relative to a root
 * hive and a view held by the object. The number reads meet in QueryNumber, and the typed writes
 * that reach the store meet in Write, which creates the key first. SetRootKey must have chosen the
 * root beforehand, since reads and writes fail while it is empty. Guarded turns store faults into
 * failed results, so callers test results instead of catching. Export walks a key recursively and
 * prints it as REGEDIT4 text.
 */
#include "common/registry/GenericRegistryObject.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include <errno.h>

#include "platform/registry/RegistryChangeWatch.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/EventLog.h"
#include "platform/system/SuiteRoot.h"

namespace korvane {

using platform::RegistryKey;
using platform::RegistryStatus;
using platform::RegistryStore;
using platform::RegistryValue;
using platform::ValueType;

namespace {

// A fault of the store's file (a database it cannot reach in time, a full disk, a file it cannot
// open) is logged, each different fault once per process, so that a setting that reads as its
// default or a write that is lost is never silent.
void ReportStoreFault(const std::system_error& error) noexcept {
    // The function is noexcept, so an exception from the set, the strings or the log would end the
    // process if it got past this block.
    try {
        static std::mutex mutex;
        static std::set<std::string> told;
        std::lock_guard lock(mutex);
        // The error text is the key: a repeated text is not inserted again and returns here, while
        // a fault with a different text is logged once more.
        if (!told.insert(error.what()).second) return;
        platform::EventLog(program_invocation_short_name)
            .error(std::string("The settings store failed (") + error.what() +
                   "): settings read as their defaults and changes are not kept");
    } catch (...) {
        // Logging is all that is left to do; the caller's result says the operation failed.
    }
}

// The store throws only for faults of its file; the callers of this family rely on results, so
// such a fault gives the failed result (a read keeps its default), after it is logged.
template <typename Result, typename Action>
Result Guarded(Result failed, Action&& action) noexcept {
    // Only std::system_error is turned into a result. Any other exception meets the noexcept
    // boundary and ends the process, so an action must not use exceptions of its own for ordinary
    // outcomes.
    try {
        return action();
    } catch (const std::system_error& error) {
        ReportStoreFault(error);
        return failed;
    }
}

bool IsText(ValueType type) { return type == ValueType::String || type == ValueType::ExpandString; }

// The store keeps text without a terminating zero, so a text value always has data, even an
// empty one.
bool HasData(const RegistryValue& value) { return IsText(value.type) || !value.data.empty(); }

// The view points into the given bytes and must not outlive them. It ends at the first zero byte,
// or at the end of the data when there is none: the bytes of "42", a zero and "9" give "42".
std::string_view TextOf(const std::vector<std::uint8_t>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(end - bytes.begin())};
}

// Leading blanks, an optional sign, digits up to the first other character; 0 without digits.
// Saturates where atoi's result would be undefined.
std::int32_t DecimalPrefix(std::string_view text) {
    // Examples: " -12ab" gives -12, "abc" gives 0 and "3000000000" gives 2147483647.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The negative limit, 2147483648, does not fit in 32 bits, hence the 64-bit type; negated at
    // the end it gives exactly the smallest 32-bit number.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Clamping at each digit keeps the product small, at most 21474836489 before the clamp, so
        // a text of any length cannot overflow the 64-bit sum.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), limit);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::string Joined(std::string_view stem, std::string_view suffix) {
    std::string name(stem);
    name += suffix;
    return name;
}

// The order matters. ReadRect needs the left and top edges before it can add the width and height,
// and WriteRect matches its numbers to these suffixes by index.
constexpr std::array<std::string_view, 4> kRectSuffixes{".X", ".Y", ".CX", ".CY"};

// --- REGEDIT4 -----------------------------------------------------------------------------

class RegFileWriter {
public:
    // The file is borrowed: whoever opened it closes it, after the last call to this writer.
    explicit RegFileWriter(std::FILE* file) : m_file(file) {}

    // Write errors are not reported here; they stay in the stream's error flag, which Export tests
    // once at the end.
    void Text(std::string_view text) { std::fwrite(text.data(), 1, text.size(), m_file); }

    // A backslash and a double quote escaped; in string data every byte that is not
    // printable ASCII is left out, as the format has no way to carry it.
    void Quoted(std::string_view text, bool printableOnly) {
        Text("\"");
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\') {
                Text("\\\\");
            } else if (c == '"') {
                Text("\\\"");
            } else if (!printableOnly || (byte >= 0x20 && byte <= 0x7E)) {
                std::fputc(c, m_file);
            }
        }
        Text("\"");
    }

    void ValueLine(const platform::NamedValue& named) {
        // The key's unnamed value is written as a bare @, without quotes.
        if (named.name.empty()) {
            Text("@=");
        } else {
            Quoted(named.name, false);
            Text("=");
        }
        const auto& data = named.value.data;
        switch (named.value.type) {
            case ValueType::String: {
                const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
                Quoted(bytes, true);
                Text("\n");
                return;
            }
            case ValueType::Dword:
                if (data.size() >= 4) {
                    // The stored bytes are little-endian, so 01 02 00 00 prints as dword:00000201.
                    // The top byte is widened to unsigned first, because shifting it as an int
                    // could reach the sign bit.
                    const std::uint32_t number = data[0] | (data[1] << 8) | (data[2] << 16) |
                                                 (static_cast<std::uint32_t>(data[3]) << 24);
                    std::fprintf(m_file, "dword:%08x\n", number);
                    return;
                }
                break;  // too short for a number: its bytes as they are
            case ValueType::Binary:
                Text("hex:");
                Bytes(data);
                return;
            default:
                break;
        }
        // Types without a form of their own carry their type number, in hex, between the brackets,
        // so the type is not lost from the file.
        std::fprintf(m_file, "hex(%x):", static_cast<unsigned>(named.value.type));
        Bytes(data);
    }

    // Comma-separated pairs of hex digits; the first line holds 21 bytes, each further 20.
    void Bytes(const std::vector<std::uint8_t>& data) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            std::fprintf(m_file, "%02x", data[i]);
            // Leaving before the comma and the line break means the data never ends in a
            // continuation: 21 bytes fill exactly one line, and the backslash appears only when a
            // 22nd follows.
            if (i + 1 == data.size()) break;
            Text(",");
            if (i > 0 && i % 20 == 0) Text("\\\n");
        }
        Text("\n");
    }

private:
    std::FILE* m_file;
};

// Writes a key's heading and values, then its subkeys depth first, so a parent's block comes
// before its children's. With a value name it writes that single value and does not descend. A key
// that cannot be opened adds nothing, which also covers a subkey deleted after its name was
// listed.
void WriteKeyBlock(RegFileWriter& out, RegistryStore& store, platform::Hive hive, platform::RegistryView view,
                   const std::string& path, const std::string& fullName, std::string_view valueName) {
    const auto key = store.openKey(hive, path, view);
    if (!key) return;
    if (!valueName.empty()) {
        // Looked up before the heading is written, so a missing value does not leave an empty
        // block behind.
        auto value = key->value(valueName);
        if (!value) return;
        out.Text("[" + fullName + "]\n");
        out.ValueLine({std::string(valueName), std::move(*value)});
        out.Text("\n");
        return;
    }
    out.Text("[" + fullName + "]\n");
    for (const auto& named : key->values()) out.ValueLine(named);
    out.Text("\n");
    for (const std::string& subkey : key->subkeyNames()) {
        // path is what the store opens and fullName is what the file shows, with the root's name
        // in front; both grow by the same subkey at each level.
        const std::string subPath = path.empty() ? subkey : path + "\\" + subkey;
        WriteKeyBlock(out, store, hive, view, subPath, fullName + "\\" + subkey, {});
    }
}

}  // namespace

// Only the view is chosen here. The root is left to SetRootKey, which a derived class such as
// CCurrentUserRegistryObject calls in its constructor.
CGenericRegistryObject::CGenericRegistryObject(RegistryView view) { SetView(view); }

CGenericRegistryObject::~CGenericRegistryObject() = default;

void CGenericRegistryObject::SetRootKey(Hive root) { m_root = root; }

void CGenericRegistryObject::SetView(RegistryView view) { m_view = view; }

// An empty result stands both for a key that is not there and for a store fault; the fault has
// been logged by then, but the caller cannot tell the two apart.
std::optional<RegistryKey> CGenericRegistryObject::OpenKey(Hive root, std::string_view key) const {
    return Guarded<std::optional<RegistryKey>>(std::nullopt,
                                               [&] { return RegistryStore::instance().openKey(root, key, m_view); });
}

// Write comes through here for each value, whether the key exists or not, and keys made this way
// are of the persistent kind.
std::optional<RegistryKey> CGenericRegistryObject::CreateKey(Hive root, std::string_view key) const {
    return Guarded<std::optional<RegistryKey>>(std::nullopt, [&] {
        return RegistryStore::instance().createKey(root, key, platform::KeyKind::Persistent, m_view).key;
    });
}

// Opens under the object's own root; without a root it gives the same empty result as a missing
// key.
std::optional<RegistryKey> CGenericRegistryObject::Open(std::string_view key) const {
    if (!m_root) return std::nullopt;
    return OpenKey(*m_root, key);
}

bool CGenericRegistryObject::KeyExists(std::string_view key) const { return Open(key).has_value(); }

bool CGenericRegistryObject::ValueExists(std::string_view key, std::string_view value) const {
    // Open has a guard of its own, but fetching the value goes to the store again and can fail
    // separately, so the whole sequence is guarded. The other methods that use an opened key do
    // the same.
    return Guarded(false, [&] {
        const auto opened = Open(key);
        return opened && opened->value(value).has_value();
    });
}

bool CGenericRegistryObject::DeleteValue(std::string_view key, std::string_view value) const {
    return Guarded(false, [&] {
        const auto opened = Open(key);
        return opened && opened->deleteValue(value) == RegistryStatus::Ok;
    });
}

// Needs a root like the rest, but goes to the store by path instead of opening the key first.
bool CGenericRegistryObject::DeleteKeyTree(std::string_view key) const {
    if (!m_root) return false;
    return Guarded(false,
                   [&] { return RegistryStore::instance().deleteTree(*m_root, key, m_view) == RegistryStatus::Ok; });
}

// False means there are no names to use: the key is missing, has no subkeys, or the store failed.
// The list is cleared first, so names from an earlier call never remain.
bool CGenericRegistryObject::EnumKeys(std::string_view key, std::vector<std::string>& names) const {
    names.clear();
    return Guarded(false, [&] {
        if (const auto opened = Open(key)) names = opened->subkeyNames();
        return !names.empty();
    });
}

// Follows EnumKeys: a key that exists but holds no values also gives false.
bool CGenericRegistryObject::EnumValues(std::string_view key, std::vector<std::string>& names) const {
    names.clear();
    return Guarded(false, [&] {
        if (const auto opened = Open(key)) names = opened->valueNames();
        return !names.empty();
    });
}

bool CGenericRegistryObject::WaitForValueChange(std::string_view key, std::string_view value,
                                                std::optional<platform::Clock::Millis> timeout,
                                                std::stop_token stop) const {
    // Without a starting value, the wait compares against the data found when the call begins.
    return WaitForChange(key, value, std::nullopt, timeout, std::move(stop));
}

bool CGenericRegistryObject::WaitForValueChangeFrom(std::string_view key, std::string_view value,
                                                    std::span<const std::uint8_t> from,
                                                    std::optional<platform::Clock::Millis> timeout,
                                                    std::stop_token stop) const {
    // Lets a caller wait from the data it last saw. If the stored bytes already differ, the call
    // returns true at once, so a change made between the caller's read and this call is not
    // missed. The bytes are copied into a vector of the wait's own.
    return WaitForChange(key, value, std::vector<std::uint8_t>(from.begin(), from.end()), timeout, std::move(stop));
}

// Returns true once the value's bytes differ from the starting ones, and false on timeout, on a
// stop request, on a store fault or when the key cannot be opened. It does not wait for a missing
// key to appear.
bool CGenericRegistryObject::WaitForChange(std::string_view key, std::string_view value,
                                           std::optional<std::vector<std::uint8_t>> from,
                                           std::optional<platform::Clock::Millis> timeout,
                                           std::stop_token stop) const {
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        // A missing value counts as empty bytes, so deleting a value that had data ends the wait,
        // while creating an empty one does not. Only the data is compared, so a change of type
        // with the same bytes goes unnoticed.
        const auto bytesNow = [&] {
            const auto current = opened->value(value);
            return current ? current->data : std::vector<std::uint8_t>{};
        };
        // The watch exists before the "before" copy is taken, so a write that lands between
        // the two still ends the wait.
        platform::RegistryChangeWatch watch(*opened, platform::RegistryChangeWatch::Scope::Subtree);
        // Declared after the watch and so destroyed before it; the callback's destructor waits for
        // a running callback, which therefore never touches a dead watch. If stop was already
        // requested, the callback runs right here.
        std::stop_callback onStop(stop, [&watch] { watch.cancel(); });
        platform::Clock& clock = platform::Clock::instance();
        // Fixed once, so that wake-ups for other values do not prolong the wait: 500 ms from
        // uptime 10000 gives 10500, and a wake-up at 10200 leaves 300. A negative timeout counts
        // as 0.
        const std::uint64_t deadline =
            timeout ? clock.uptimeMs() + static_cast<std::uint64_t>(std::max<std::int64_t>(timeout->count(), 0)) : 0;
        std::vector<std::uint8_t> before = bytesNow();
        // Compared only after the watch exists, for the same reason as the copy above: a write
        // after this comparison is still reported by the watch.
        if (from && *from != before) return true;
        for (;;) {
            std::optional<platform::Clock::Millis> remaining;
            if (timeout) {
                const std::uint64_t now = clock.uptimeMs();
                // The times are unsigned, so subtracting past the deadline would wrap to a huge
                // wait; the test turns that case into 0.
                remaining = platform::Clock::Millis(now >= deadline ? 0 : deadline - now);
            }
            if (watch.wait(remaining) != platform::ChangeWaitResult::Changed) return false;
            std::vector<std::uint8_t> after = bytesNow();
            // The watch covers the key's whole subtree and reports writes to other values too, so
            // a wake-up alone proves nothing and the loop waits again for the time that remains.
            if (after != before) return true;
            before = std::move(after);
        }
    });
}

// --- reads --------------------------------------------------------------------------------

bool CGenericRegistryObject::QueryNumber(Hive root, std::string_view key, std::string_view value,
                                         std::uint32_t& out, std::uint32_t def) const {
    // The default is in place before anything can fail. Text is parsed as a decimal prefix, so "12
    // dB" gives 12, and text without digits gives 0 instead of the default. The result tells
    // whether the value holds data, not whether a number came from it: a non-empty binary value
    // gives true and leaves the default.
    out = def;
    return Guarded(false, [&] {
        const auto opened = OpenKey(root, key);
        if (!opened) return false;
        const auto stored = opened->value(value);
        if (!stored) return false;
        if (stored->type == ValueType::String) {
            out = static_cast<std::uint32_t>(DecimalPrefix(TextOf(stored->data)));
        } else if (stored->type == ValueType::Dword) {
            out = stored->asDword().value_or(def);
        }
        return HasData(*stored);
    });
}

bool CGenericRegistryObject::ReadDword(std::string_view key, std::string_view value, std::uint32_t& out,
                                       std::uint32_t def) const {
    // Set here as well, because without a root the && below stops before QueryNumber, which would
    // otherwise set it.
    out = def;
    return m_root && QueryNumber(*m_root, key, value, out, def);
}

bool CGenericRegistryObject::ReadInt(std::string_view key, std::string_view value, int& out, int def) const {
    std::uint32_t number = 0;
    const bool result = ReadDword(key, value, number, static_cast<std::uint32_t>(def));
    // Negative numbers pass through the unsigned type unchanged: a default of -1 travels as
    // 0xFFFFFFFF and comes back as -1.
    out = static_cast<int>(number);
    return result;
}

bool CGenericRegistryObject::ReadLong(std::string_view key, std::string_view value, std::int32_t& out,
                                      std::int32_t def) const {
    std::uint32_t number = 0;
    const bool result = ReadDword(key, value, number, static_cast<std::uint32_t>(def));
    out = static_cast<std::int32_t>(number);
    return result;
}

bool CGenericRegistryObject::ReadByte(std::string_view key, std::string_view value, std::uint8_t& out,
                                      std::uint8_t def) const {
    std::uint32_t number = 0;
    const bool result = ReadDword(key, value, number, def);
    // Keeps the low byte only, so a stored 0x1FF reads as 0xFF.
    out = static_cast<std::uint8_t>(number & 0xFF);
    return result;
}

bool CGenericRegistryObject::ReadBool(std::string_view key, std::string_view value, bool& out, bool def) const {
    std::uint32_t number = 0;
    const bool result = ReadDword(key, value, number, def ? 1 : 0);
    // Any number but 0 is true. Text goes through the decimal parser, so "1" is true while the
    // word "true" has no digits and reads as false.
    out = number != 0;
    return result;
}

bool CGenericRegistryObject::ReadFlag(std::string_view key, std::string_view value, std::uint8_t& out,
                                      const std::uint8_t& def) const {
    std::uint32_t number = 0;
    const bool result = ReadDword(key, value, number, def);
    // A stored number is reduced to 0 or 1, but the default is passed on as it is: a stored 5
    // gives 1, a default of 5 gives 5. As out is written only here, out and def may be the same
    // object.
    out = result ? (number != 0 ? 1 : 0) : def;
    return result;
}

bool CGenericRegistryObject::ReadString(std::string_view key, std::string_view value, std::string& out,
                                        std::string_view def) const {
    out.assign(def);
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        const auto stored = opened->value(value);
        // Expandable strings are not accepted here; they give false and the default, like a
        // missing value.
        if (!stored || (stored->type != ValueType::String && stored->type != ValueType::Binary)) return false;
        // An empty string value replaces the default with empty text, whereas an empty binary
        // value leaves the default in place; both return true.
        if (HasData(*stored)) out.assign(TextOf(stored->data));
        return true;
    });
}

bool CGenericRegistryObject::ReadBinary(std::string_view key, std::string_view value,
                                        std::vector<std::uint8_t>& out) const {
    out.clear();
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        // The bytes are taken whatever the value's type. True means only that the key was opened,
        // so a missing value shows as true with an empty vector.
        if (auto stored = opened->value(value)) out = std::move(stored->data);
        return true;
    });
}

// The buffer is filled first, so data shorter than the buffer leaves the fill byte in the rest.
bool CGenericRegistryObject::ReadFixedBinary(std::string_view key, std::string_view value,
                                             std::span<std::uint8_t> buffer, std::size_t& size,
                                             std::uint8_t fill) const {
    std::fill(buffer.begin(), buffer.end(), fill);
    size = 0;
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        const auto stored = opened->value(value);
        if (!stored || !HasData(*stored)) return false;
        // This is the stored size, not the number of bytes copied: 12 stored bytes with a buffer
        // of 8 give size 12 and the first 8 bytes. It is set before the type test, so it can be
        // non-zero even when the result is false.
        size = stored->data.size();
        if (stored->type != ValueType::String && stored->type != ValueType::Binary) return false;
        std::copy_n(stored->data.begin(), std::min(buffer.size(), stored->data.size()), buffer.begin());
        return true;
    });
}

bool CGenericRegistryObject::ReadDouble(std::string_view key, std::string_view value, double& out,
                                        double def) const {
    std::array<std::uint8_t, sizeof(double)> bytes{};
    std::size_t size = 0;
    if (!ReadFixedBinary(key, value, bytes, size, 0)) {
        out = def;
        return false;
    }
    // Copies the bytes in the machine's own order, the counterpart of WriteDouble; memcpy avoids
    // reading a byte array through a double pointer.
    std::memcpy(&out, bytes.data(), sizeof out);
    return true;
}

bool CGenericRegistryObject::ReadMultiString(std::string_view key, std::string_view value,
                                             std::vector<std::string>& out) const {
    out.clear();
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        const auto stored = opened->value(value);
        if (stored && HasData(*stored)) {
            // A value that cannot be read as a list leaves out empty, and the call still returns
            // true, since the result reports only that the key was opened.
            if (auto texts = stored->asMultiString()) out = std::move(*texts);
        }
        return true;
    });
}

// Stored as position and size, returned as edges: .X 100 and .CX 300 give left 100 and right 400.
// Edges are replaced one by one, so when .CY is missing the result is false with only bottom still
// at its default.
bool CGenericRegistryObject::ReadRect(std::string_view key, std::string_view stem, Rect& out,
                                      const Rect& def) const {
    out = def;
    return Guarded(false, [&] {
        const auto opened = Open(key);
        if (!opened) return false;
        for (const std::string_view suffix : kRectSuffixes) {
            const auto stored = opened->value(Joined(stem, suffix));
            const auto number = stored ? stored->asDword() : std::nullopt;
            if (!number) return false;
            // Restores the sign of a position stored as an unsigned number: 0xFFFFFFF6 becomes
            // -10.
            const auto signedNumber = static_cast<std::int32_t>(*number);
            // Wrapping sums, as the 32-bit edges always were.
            const auto plus = [](std::int32_t a, std::int32_t b) {
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
            };
            if (suffix == ".X") {
                out.left = signedNumber;
            } else if (suffix == ".Y") {
                out.top = signedNumber;
            } else if (suffix == ".CX") {
                out.right = plus(out.left, signedNumber);
            } else {
                out.bottom = plus(out.top, signedNumber);
            }
        }
        return true;
    });
}

// --- writes -------------------------------------------------------------------------------

bool CGenericRegistryObject::Write(std::string_view key, std::string_view value, const RegistryValue& data) const {
    if (!m_root) return false;
    return Guarded(false, [&] {
        // Creating the key first lets a value be written under a path that does not exist yet.
        // Success needs both steps, the key and then the value.
        const auto created = CreateKey(*m_root, key);
        return created && created->setValue(value, data) == RegistryStatus::Ok;
    });
}

bool CGenericRegistryObject::WriteString(std::string_view key, std::string_view value, std::string_view text) const {
    return Write(key, value, RegistryValue::string(text));
}

bool CGenericRegistryObject::WriteDword(std::string_view key, std::string_view value, std::uint32_t number) const {
    return Write(key, value, RegistryValue::dword(number));
}

bool CGenericRegistryObject::WriteInt(std::string_view key, std::string_view value, int number) const {
    return WriteDword(key, value, static_cast<std::uint32_t>(number));
}

bool CGenericRegistryObject::WriteLong(std::string_view key, std::string_view value, std::int32_t number) const {
    return WriteDword(key, value, static_cast<std::uint32_t>(number));
}

bool CGenericRegistryObject::WriteByte(std::string_view key, std::string_view value, std::uint32_t number) const {
    // The wider parameter is cut to its low byte, so 300 is stored as 44.
    return WriteDword(key, value, number & 0xFF);
}

bool CGenericRegistryObject::WriteBool(std::string_view key, std::string_view value, bool flag) const {
    return WriteDword(key, value, flag ? 1 : 0);
}

bool CGenericRegistryObject::WriteBinary(std::string_view key, std::string_view value,
                                         std::span<const std::uint8_t> data) const {
    return Write(key, value, RegistryValue::binary(data));
}

bool CGenericRegistryObject::WriteDouble(std::string_view key, std::string_view value, double number) const {
    std::array<std::uint8_t, sizeof(double)> bytes{};
    // The value is stored as raw binary of the double's own size, so it reads back bit for bit,
    // without the rounding of a text form.
    std::memcpy(bytes.data(), &number, sizeof number);
    return WriteBinary(key, value, bytes);
}

bool CGenericRegistryObject::WriteRect(std::string_view key, std::string_view stem, const Rect& rect) const {
    // Unsigned subtraction wraps instead of overflowing, which makes it the exact inverse of the
    // sums in ReadRect, even for edges far apart.
    const auto minus = [](std::int32_t a, std::int32_t b) {
        return static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b);
    };
    const std::array<std::uint32_t, 4> numbers{static_cast<std::uint32_t>(rect.left),
                                               static_cast<std::uint32_t>(rect.top), minus(rect.right, rect.left),
                                               minus(rect.bottom, rect.top)};
    bool all = true;
    for (std::size_t i = 0; i < kRectSuffixes.size(); ++i) {
        // The write stands left of the &&, so the remaining values are still written after one has
        // failed; the result is true only if all four succeeded.
        all = WriteDword(key, Joined(stem, kRectSuffixes[i]), numbers[i]) && all;
    }
    return all;
}

bool CGenericRegistryObject::WriteMultiString(std::string_view, std::string_view,
                                              const std::vector<std::string>&) const {
    return false;
}

// --- export -------------------------------------------------------------------------------

bool CGenericRegistryObject::ExportCurrentUser(std::string_view path, std::string_view key,
                                               std::string_view openMode) const {
    // The empty value name selects the whole key with its subkeys; the overload that takes a name
    // exports that one value.
    return Export("HKEY_CURRENT_USER", path, key, {}, openMode);
}

bool CGenericRegistryObject::ExportCurrentUser(std::string_view path, std::string_view key, std::string_view value,
                                               std::string_view openMode) const {
    return Export("HKEY_CURRENT_USER", path, key, value, openMode);
}

bool CGenericRegistryObject::ExportLocalMachine(std::string_view path, std::string_view key,
                                                std::string_view openMode) const {
    return Export("HKEY_LOCAL_MACHINE", path, key, {}, openMode);
}

bool CGenericRegistryObject::ExportLocalMachine(std::string_view path, std::string_view key, std::string_view value,
                                                std::string_view openMode) const {
    return Export("HKEY_LOCAL_MACHINE", path, key, value, openMode);
}

// rootName goes into the headings only, while the data comes from the object's own root, so the
// export method called must match the hive the object is rooted at. A key or value that does not
// exist adds nothing to the file and is not an error.
bool CGenericRegistryObject::Export(std::string_view rootName, std::string_view path, std::string_view key,
                                    std::string_view value, std::string_view openMode) const {
    return Guarded(false, [&] {
        const std::string mode(openMode);
        // The mode is passed to fopen as it is, so the caller decides whether the file is replaced
        // ("w") or extended ("a").
        std::FILE* file = std::fopen(platform::SuiteRoot::mapPath(path).c_str(), mode.c_str());
        if (file == nullptr) return false;
        // Closes the file if a store fault is thrown in the middle of the walk.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
        RegFileWriter out(file);
        // The signature line belongs at the top once, so it is written only when the file is
        // empty; several exports can then be appended to one file. The seek comes first because
        // the starting position of an appending stream is not the same everywhere.
        if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) == 0) out.Text("REGEDIT4\n\n");
        if (m_root) {
            WriteKeyBlock(out, RegistryStore::instance(), *m_root, m_view, std::string(key),
                          std::string(rootName) + "\\" + std::string(key), value);
        }
        // The error flag must be read before the file is closed, as the stream is gone afterwards.
        const bool written = std::ferror(file) == 0;
        // Closing flushes buffered text and can itself fail, on a full disk for example, so its
        // result counts too. release keeps the guard from closing the file a second time.
        return std::fclose(closer.release()) == 0 && written;
    });
}

}  // namespace korvane
