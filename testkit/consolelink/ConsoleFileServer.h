#pragma once
// The console's file server as the PC's file-server client meets it, on an in-memory tree: the
// requests (a tag byte and its little-endian arguments) come in byte by byte, the answers go
// out as whole answers (a type byte and its fields). Written apart from MixEngine's request
// writer and answer reader, so that each checks the other.
//
// An entry has a data stream, a note, attribute bits, a date and entries of its own; names are
// matched ignoring case, listings come in name order ignoring case, as on a PC volume. Beside the
// files it answers the disk-space queries, commands (38), downloads (60, 61: answers 22 asking
// for the next bytes, then 13) and file sets (18, read back by 35).
//
// Tests put files in place (report files that grow each time their size is asked, software sets
// in "System software" with "#use" and "Buildnum"), read what the PC left, and put faults in the
// next answers: a wrong answer type, a status failure with a code, silence, an answer cut short,
// a lone type-26 answer; and "more" chains of type-26 answers before every answer.
//
// Thread-safe.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::testkit {

class ConsoleFileServer {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Date = std::array<std::uint8_t, 7>;

    // Requests longer than this are no file-server requests: the rest of the stream is dropped
    // up to the next request.
    static constexpr std::uint32_t kMaxRequestBlock = 65536;
    static constexpr std::size_t kListingSize = 32768;
    // The boot loader takes boot files up to this size in one block.
    static constexpr std::uint32_t kMaxBootFile = 16 * 1024 * 1024;
    static constexpr std::uint8_t kFlashMaskRequest = 67;

    enum class Fault {
        WrongType,   // a type-7 answer in its place
        Status392,   // a status answer without success, code 392
        Status5,     // the same with code 5
        Silence,     // no answer at all
        CutShort,    // only the first half of the answer
        Lone26,      // a type-26 answer with no "more" in its place
    };

    struct Counters {
        std::vector<std::uint8_t> requests;        // every request's tag, in order
        std::vector<std::uint32_t> readSizes;      // the counts read requests (9) asked for
        std::vector<std::uint32_t> writeSizes;     // the bytes of each write request (11)
        std::vector<std::string> commands;         // request 38's texts
        unsigned badRequests = 0;
        unsigned fileSetsSent = 0;
    };

    ConsoleFileServer();
    ~ConsoleFileServer();
    ConsoleFileServer(const ConsoleFileServer&) = delete;
    ConsoleFileServer& operator=(const ConsoleFileServer&) = delete;

    // Whether the tag starts a request the server knows (by its own table or a script).
    bool IsRequestTag(std::uint8_t tag) const;

    // The stream. Begin takes a tag byte that came where a request may start and tells whether it
    // is one (the request may already be whole: answers then come from Answers); Take gives the
    // request its next byte. Both leave the answers of a request that became whole in
    // TakeAnswers.
    bool InRequest() const;
    bool Begin(std::uint8_t tag);
    void Take(std::uint8_t byte);
    // Begin for a request whose first bytes a caller read before it knew (tag 1 after the probe's
    // word).
    void BeginWith(std::span<const std::uint8_t> bytes);
    std::vector<Bytes> TakeAnswers();

    // The tree; paths are entry names from the root separated by "\".
    void Put(std::string_view path, std::span<const std::uint8_t> data, std::string_view note = {});
    void PutText(std::string_view path, std::string_view text, std::string_view note = {});
    void MakeFolder(std::string_view path);
    // Each time the PC asks the entry's size, the next chunk is added to its data first.
    void GrowOnSize(std::string_view path, std::vector<std::string> chunks);
    // "System software\<set>" with its note and its "Buildnum" text.
    void InstallSoftware(std::string_view set, std::string_view note, std::string_view buildnum);
    // "System software\#use" whose note names the set in use.
    void UseSoftware(std::string_view set);
    bool Exists(std::string_view path) const;
    std::optional<Bytes> Data(std::string_view path) const;
    std::optional<std::string> Note(std::string_view path) const;
    std::uint8_t Attributes(std::string_view path) const;
    // Names of the entries in a folder, in listing order.
    std::vector<std::string> Entries(std::string_view path) const;
    // The current folder's path from the root.
    std::string CurrentFolder() const;

    // Faults apply to the next answers, in the order given; onType limits one to the next answer
    // of that type.
    void InjectFault(Fault fault, std::optional<std::uint8_t> onType = std::nullopt);
    // Every answer is preceded by this many type-26 answers saying more is coming.
    void SetMoreChain(unsigned links);
    void SetCommandReply(std::string_view reply);
    // Disk space answers (5) for requests 19 and 30: used and total.
    void SetDiskSpace(std::uint32_t used, std::uint32_t total, std::uint32_t used2, std::uint32_t total2);
    // A download asks for at most this many bytes each time; overAsk adds this much to each ask.
    void SetDownloadAsk(std::uint32_t chunk, std::uint32_t overAsk = 0);
    Bytes Downloaded(std::uint8_t target) const;
    // The console's boot loader: a download (60 with the boot-file type and the length, answer 22,
    // then 61 with the whole file in one block, answer 13) is a boot file, taken whole up to
    // kMaxBootFile; Downloaded(type) gives its bytes (for type 22 the desk-setup mask first).
    // The flash mask (67 and a word) is taken without an answer. Faults on answer 22 make a
    // refused, silent or cut-short boot file.
    void SetBootLoader(bool on);
    // Runs at each boot file's start (tag 60), before the console answers it: what the PC's side
    // does to the file while the console takes its length (the server's lock is held).
    void OnBootFileStart(std::function<void(std::uint8_t type)> action);
    // The boot-file types in the order they came.
    std::vector<std::uint8_t> BootFileTypes() const;
    std::vector<std::int32_t> FlashMasks() const;
    // The next n read-backs of a file set come back with a changed byte.
    void SpoilFileSetReadBacks(unsigned n);

    Counters counters() const;

    // A request outside the file server's own table: its layout after the tag (d a 32-bit word,
    // b a byte, x one raw byte, 7 seven bytes, L a block as long as the word before it) and the
    // whole answers (type byte first) it gets, one per request, the last one again after that;
    // none: no answer.
    void Script(std::uint8_t tag, std::string layout, std::vector<Bytes> answers);
    // Every whole request of a scripted tag, as it came (tag first).
    std::vector<Bytes> Requests(std::uint8_t tag) const;

private:
    struct Node;
    struct PendingFault {
        Fault fault;
        std::optional<std::uint8_t> onType;
    };

    struct Scripted {
        std::string layout;
        std::vector<Bytes> answers;
        std::size_t next = 0;
        std::vector<Bytes> received;
    };

    std::string_view LayoutFor(std::uint8_t tag) const;
    std::uint32_t BlockLimitFor(std::uint8_t tag) const;
    Node* Find(std::string_view path) const;
    Node& Make(std::string_view path);
    void Handle(const Bytes& request);
    void Answer(Bytes answer);

    mutable std::mutex m_mutex;
    std::unique_ptr<Node> m_root;
    std::vector<Node*> m_current;
    Bytes m_request;
    bool m_inRequest = false;
    bool m_lastSuccess = true;
    std::uint32_t m_lastCode = 0;
    std::vector<Bytes> m_answers;
    std::deque<PendingFault> m_faults;
    unsigned m_moreChain = 0;
    Bytes m_commandReply;
    std::array<std::uint32_t, 4> m_diskSpace{1000, 4000, 1000, 4000};
    std::uint32_t m_downloadChunk = 4096;
    std::uint32_t m_downloadOverAsk = 0;
    std::uint8_t m_downloadTarget = 0;
    std::uint32_t m_downloadLeft = 0;
    std::map<std::uint8_t, Bytes> m_downloaded;
    std::array<Bytes, 3> m_fileSet;
    unsigned m_spoilReadBacks = 0;
    bool m_bootLoader = false;
    std::function<void(std::uint8_t)> m_onBootFileStart;
    std::vector<std::uint8_t> m_bootTypes;
    std::vector<std::int32_t> m_flashMasks;
    Counters m_counters;
    std::map<std::uint8_t, Scripted> m_scripts;
};

}  // namespace korvane::testkit
