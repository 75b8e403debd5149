/*
 * Plays the console's file service in memory. Request bytes come in one at a time until the layout
 * of the request's tag is filled; the request is then carried out on a tree of nodes, and its
 * answers are queued until TakeAnswers fetches them. Tests prepare the tree, scripted tags and
 * faults beforehand and inspect the tree and counters afterwards. One mutex guards the shared
 * state: Handle, Answer, Find, Make, LayoutFor and BlockLimitFor do not lock and rely on a caller
 * that holds it.
 */
#include "testkit/consolelink/ConsoleFileServer.h"

#include <algorithm>
#include <utility>

#include "platform/system/NoCase.h"

namespace korvane::testkit {

namespace {

// Request layouts after the tag: d a 32-bit word, b a byte, L a block as long as the word before
// it, 7 a 7-byte date.
std::string_view LayoutOf(std::uint8_t tag) {
    // An L needs a d right before it. With "dddL" a 5-byte name makes a request of 1 + 12 + 5 = 18
    // bytes. An empty layout marks a tag that is no request.
    switch (tag) {
        case 1: case 2: case 4: return "dddL";
        case 3: case 5: case 12: case 13: case 19: case 29: case 30: case 31: case 35: case 52: case 53:
            return "dd";
        case 9: return "dddd";
        case 11: return "ddddL";
        case 14: case 36: return "dddLdL";
        case 18: return "dddLdLdL";
        case 38: case 61: return "dL";
        case 54: return "dd7";
        case 55: return "ddb";
        case 60: return "bd";
        case 15: return "dd";     // background flush
        case 17: return "dddb";   // sized background flush
        default: return {};
    }
}

std::uint32_t Le32(const std::uint8_t* bytes) {
    // The casts come before the shifts so that a top byte of 0x80 or more is not shifted into the
    // sign bit of an int.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void Put32(ConsoleFileServer::Bytes& out, std::uint32_t value) {
    // Low byte first, as Le32 reads it: 392 goes out as 88 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Fields are sorted by kind, so an index counts within its kind only. For "dddLdL", words[2] and
// words[3] are the two block lengths and blocks[1] is the second block. A 7-byte date lands in
// blocks as well.
struct Fields {
    std::vector<std::uint32_t> words;
    std::vector<ConsoleFileServer::Bytes> blocks;
    std::vector<std::uint8_t> bytes;
};

// More means that what has come so far fits but bytes are still missing; Bad means that a block
// length is over the limit.
enum class Measure { More, Whole, Bad };

// Whether the request is whole, and its fields when it is.
Measure Parse(const ConsoleFileServer::Bytes& request, std::string_view layout, Fields* fields,
              std::uint32_t maxBlock = ConsoleFileServer::kMaxRequestBlock) {
    // Starts behind the tag. An empty layout is therefore whole with the tag alone.
    std::size_t at = 1;
    std::uint32_t last = 0;
    for (char field : layout) {
        std::size_t size = 0;
        switch (field) {
            case 'd': size = 4; break;
            case 'b': size = 1; break;
            case 'x': size = 1; break;
            case '7': size = 7; break;
            case 'L':
                // Checked as soon as the length word is in, before any byte of the block is
                // awaited. A length equal to the limit is still accepted.
                if (last > maxBlock) return Measure::Bad;
                size = last;
                break;
        }
        if (request.size() < at + size) return Measure::More;
        const auto* bytes = request.data() + at;
        if (field == 'd') {
            last = Le32(bytes);
            if (fields) fields->words.push_back(last);
        } else if (field == 'b' || field == 'x') {
            if (fields) fields->bytes.push_back(*bytes);
        } else if (fields) {
            fields->blocks.emplace_back(bytes, bytes + size);
        }
        at += size;
    }
    return Measure::Whole;
}

std::string Text(const ConsoleFileServer::Bytes& block) { return std::string(block.begin(), block.end()); }

std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Empty pieces are dropped, so leading, doubled and trailing backslashes do not matter, and an
    // empty path gives no pieces, which Find and Make take as the root. A search without a hit is
    // cut to the path's size, which makes the rest the last piece and ends the loop.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (end > start) pieces.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

// One entry of the tree. It is file and folder at once: any node can hold data and also have
// entries, so reads and writes simply act on the node that was entered last.
struct ConsoleFileServer::Node {
    std::string name;
    Bytes data;
    std::string note;
    std::uint8_t attributes = 0;
    Date date{0, 0, 12, 1, 1, 1, 24};
    // Kept sorted by name without regard to case, which is the order a listing shows. Holding the
    // nodes by pointer keeps their addresses when the vector grows or is sorted; m_current relies
    // on that.
    std::vector<std::unique_ptr<Node>> entries;
    std::deque<std::string> growth;

    Node* Child(std::string_view wanted) const {
        for (const auto& entry : entries)
            if (platform::equalsNoCase(entry->name, wanted)) return entry.get();
        return nullptr;
    }
    // Finds the entry or makes it. An entry that exists keeps the spelling it was made with, even
    // if asked for in another case.
    Node& Enter(std::string_view wanted) {
        if (Node* found = Child(wanted)) return *found;
        auto node = std::make_unique<Node>();
        node->name = wanted;
        // Taken before the move empties the local pointer; the node itself stays where it is.
        Node& made = *node;
        entries.push_back(std::move(node));
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return platform::lessNoCase(a->name, b->name); });
        return made;
    }
};

ConsoleFileServer::ConsoleFileServer() : m_root(std::make_unique<Node>()) {}
// Defined here because destroying the root needs the complete Node, which only this source file
// has.
ConsoleFileServer::~ConsoleFileServer() = default;

bool ConsoleFileServer::IsRequestTag(std::uint8_t tag) const {
    std::lock_guard guard(m_mutex);
    // A scripted tag counts as a request even when its layout is empty.
    return m_scripts.contains(tag) || !LayoutFor(tag).empty();
}

// A script comes first, then the boot loader's extra request, then the built-in table. The view
// may refer to a script's stored layout, so it is to be used only while the lock is held.
std::string_view ConsoleFileServer::LayoutFor(std::uint8_t tag) const {
    const auto scripted = m_scripts.find(tag);
    if (scripted != m_scripts.end()) return scripted->second.layout;
    if (m_bootLoader && tag == kFlashMaskRequest) return "d";
    return LayoutOf(tag);
}

std::uint32_t ConsoleFileServer::BlockLimitFor(std::uint8_t tag) const {
    // A boot loader gets the whole file in a single block, so that one request has a limit of its
    // own.
    return m_bootLoader && tag == 61 ? kMaxBootFile : kMaxRequestBlock;
}

void ConsoleFileServer::SetBootLoader(bool on) {
    std::lock_guard guard(m_mutex);
    m_bootLoader = on;
}

// The action is run from Handle with m_mutex held, on the thread that delivered the last byte of
// the request. A call from it back into this object would lock the mutex a second time.
void ConsoleFileServer::OnBootFileStart(std::function<void(std::uint8_t type)> action) {
    std::lock_guard guard(m_mutex);
    m_onBootFileStart = std::move(action);
}

std::vector<std::uint8_t> ConsoleFileServer::BootFileTypes() const {
    std::lock_guard guard(m_mutex);
    return m_bootTypes;
}

std::vector<std::int32_t> ConsoleFileServer::FlashMasks() const {
    std::lock_guard guard(m_mutex);
    return m_flashMasks;
}

// Scripting a tag again replaces its layout and answers and starts from the first answer, but the
// requests received so far stay listed.
void ConsoleFileServer::Script(std::uint8_t tag, std::string layout, std::vector<Bytes> answers) {
    std::lock_guard guard(m_mutex);
    Scripted& script = m_scripts[tag];
    script.layout = std::move(layout);
    script.answers = std::move(answers);
    script.next = 0;
}

std::vector<ConsoleFileServer::Bytes> ConsoleFileServer::Requests(std::uint8_t tag) const {
    std::lock_guard guard(m_mutex);
    const auto scripted = m_scripts.find(tag);
    return scripted == m_scripts.end() ? std::vector<Bytes>{} : scripted->second.received;
}

bool ConsoleFileServer::InRequest() const {
    std::lock_guard guard(m_mutex);
    return m_inRequest;
}

// On a tag that is no request, returns false and leaves a request in progress as it was.
bool ConsoleFileServer::Begin(std::uint8_t tag) {
    if (!IsRequestTag(tag)) return false;
    BeginWith({&tag, 1});
    return true;
}

// Drops any request in progress and does not check the tag: an unknown one is whole after a single
// byte and is merely counted. Bytes beyond the end of the request are ignored.
void ConsoleFileServer::BeginWith(std::span<const std::uint8_t> bytes) {
    {
        // The lock is released before the loop, since Take locks for itself.
        std::lock_guard guard(m_mutex);
        m_request.clear();
        m_inRequest = true;
    }
    for (std::uint8_t byte : bytes) Take(byte);
}

void ConsoleFileServer::Take(std::uint8_t byte) {
    std::lock_guard guard(m_mutex);
    if (!m_inRequest) return;
    m_request.push_back(byte);
    // Measures the request again from its start with each byte. No fields are collected until it
    // is whole.
    switch (Parse(m_request, LayoutFor(m_request[0]), nullptr, BlockLimitFor(m_request[0]))) {
        case Measure::More: return;
        case Measure::Bad:
            // The rest of a bad request is ignored, because Take does nothing until the next Begin
            // or BeginWith.
            ++m_counters.badRequests;
            m_inRequest = false;
            m_request.clear();
            return;
        case Measure::Whole: {
            m_inRequest = false;
            // The state is made ready for the next request before this one is handled. The clear
            // gives the moved-from vector a known state.
            const Bytes request = std::move(m_request);
            m_request.clear();
            Handle(request);
            return;
        }
    }
}

std::vector<ConsoleFileServer::Bytes> ConsoleFileServer::TakeAnswers() {
    std::lock_guard guard(m_mutex);
    return std::exchange(m_answers, {});
}

// Sends an answer through at most one fault and queues what is left of it. The answer must hold at
// least its type byte.
void ConsoleFileServer::Answer(Bytes answer) {
    // The fault that applies to this answer, if any.
    std::optional<Fault> fault;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // Faults are tried in the order they were injected, and the first match is used up. The
        // type compared is that of the answer, not the tag of the request: a deletion status, for
        // instance, is matched by 4.
        if (!it->onType || *it->onType == answer[0]) {
            fault = it->fault;
            m_faults.erase(it);
            break;
        }
    }
    // Returns before the chain below, so silence leaves out the links too.
    if (fault == Fault::Silence) return;
    if (fault == Fault::WrongType) {
        answer.assign(1, 7);
        for (int i = 0; i < 5; ++i) Put32(answer, 0);
    } else if (fault == Fault::Lone26) {
        answer.assign(1, 26);
        Put32(answer, 0);
    } else if ((fault == Fault::Status392 || fault == Fault::Status5) && answer[0] == 4) {
        // Keeps the type and two words, 9 bytes, then puts a success flag of 0 and the code behind
        // them, 14 bytes in all. Answers of other types pass unchanged, though the fault is used
        // up.
        answer.resize(9);
        answer.push_back(0);
        Put32(answer, fault == Fault::Status392 ? 392 : 5);
    } else if (fault == Fault::CutShort) {
        // Half the length but never less than the type byte: 14 bytes become 7, and 1 stays 1.
        answer.resize(std::max<std::size_t>(1, answer.size() / 2));
    }
    // The links go out ahead of the answer. The count is not used up, so each later answer gets
    // them too until SetMoreChain changes it.
    for (unsigned i = 0; i < m_moreChain; ++i) {
        Bytes link{26};
        Put32(link, 5);
        m_answers.push_back(std::move(link));
    }
    m_answers.push_back(std::move(answer));
}

void ConsoleFileServer::Handle(const Bytes& request) {
    Fields f;
    const std::uint8_t tag = request[0];
    // Take has already found the request whole with the same layout and limit, so the result needs
    // no check here.
    Parse(request, LayoutFor(tag), &f, BlockLimitFor(tag));
    m_counters.requests.push_back(tag);
    // A script replaces the built-in handling entirely. With two answers, the third request and
    // those after it get the second again; with none, the request is recorded and stays
    // unanswered.
    if (const auto scripted = m_scripts.find(tag); scripted != m_scripts.end()) {
        Scripted& script = scripted->second;
        script.received.push_back(request);
        if (!script.answers.empty()) {
            Answer(script.answers[std::min(script.next, script.answers.size() - 1)]);
            ++script.next;
        }
        return;
    }
    Node& here = m_current.empty() ? *m_root : *m_current.back();
    // The common head of the file answers: the type and two zero words, 9 bytes.
    const auto fileAnswer = [](std::uint8_t type) {
        Bytes answer{type};
        Put32(answer, 0);
        Put32(answer, 0);
        return answer;
    };
    // Sets what request 31 will report. Requests that do not call it, such as flush, size or the
    // downloads, leave the earlier status in place.
    const auto ok = [this] {
        m_lastSuccess = true;
        m_lastCode = 0;
    };
    switch (tag) {
        case 1: {  // exists
            Bytes answer = fileAnswer(1);
            answer.push_back(here.Child(Text(f.blocks[0])) != nullptr ? 1 : 0);
            Answer(std::move(answer));
            ok();
            break;
        }
        case 2:  // change directory, making the entry when missing
            m_current.push_back(&here.Enter(Text(f.blocks[0])));
            ok();
            break;
        case 3:
            if (!m_current.empty()) m_current.pop_back();
            ok();
            break;
        case 4: {  // delete: a read-only entry stays
            const std::string name = Text(f.blocks[0]);
            const auto it = std::find_if(here.entries.begin(), here.entries.end(),
                                         [&](const auto& e) { return platform::equalsNoCase(e->name, name); });
            // Success is the default, also for a name that does not exist. Only a read-only entry
            // turns it into a failure with code 5.
            ok();
            if (it != here.entries.end()) {
                if ((*it)->attributes & 1) {
                    m_lastSuccess = false;
                    m_lastCode = 5;
                } else {
                    // The entry is a child of the current folder, so no pointer in m_current
                    // refers to it.
                    here.entries.erase(it);
                }
            }
            break;
        }
        case 5:
            m_current.clear();
            ok();
            break;
        case 9: {  // read
            const std::uint32_t position = f.words[2];
            const std::uint32_t count = f.words[3];
            m_counters.readSizes.push_back(count);
            Bytes answer = fileAnswer(3);
            // Both ends are cut to the data. With 10 bytes held, a read of 5 at position 8 gives
            // 2, and a read from position 20 gives 0.
            const std::size_t from = std::min<std::size_t>(position, here.data.size());
            const std::size_t n = std::min<std::size_t>(count, here.data.size() - from);
            Put32(answer, static_cast<std::uint32_t>(n));
            answer.insert(answer.end(), here.data.begin() + static_cast<std::ptrdiff_t>(from),
                          here.data.begin() + static_cast<std::ptrdiff_t>(from + n));
            Answer(std::move(answer));
            ok();
            break;
        }
        case 11: {  // write at a position, at most at the end; the stream ends after it
            const std::uint32_t position = f.words[2];
            const Bytes& data = f.blocks[0];
            m_counters.writeSizes.push_back(static_cast<std::uint32_t>(data.size()));
            if (data.empty() && position == 0) {
                here.data.clear();
            } else {
                const std::size_t start = std::min<std::size_t>(position, here.data.size());
                // Grows first so the copy has room, then cuts behind the new data. With 10 bytes
                // held, 3 bytes at position 4 leave 7; at position 20 they are appended at 10 and
                // leave 13.
                here.data.resize(std::max(here.data.size(), start + data.size()));
                std::copy(data.begin(), data.end(), here.data.begin() + static_cast<std::ptrdiff_t>(start));
                here.data.resize(start + data.size());
            }
            ok();
            break;
        }
        case 12: {  // flush
            Bytes answer = fileAnswer(4);
            answer.push_back(1);
            Put32(answer, 0);
            Answer(std::move(answer));
            break;
        }
        case 13: {  // listing
            Bytes listing;
            // One byte is held back for the zero note length written when a name fits but its note
            // does not. Even a name that ends exactly at kLast then keeps the listing within
            // kListingSize.
            constexpr std::size_t kLast = kListingSize - 1;
            for (const auto& entry : here.entries) {
                // Lengths are single bytes, so a longer name cannot be listed and is left out,
                // while a longer note is cut to 255. An entry "ab" with the note "x" becomes 02 61
                // 62 01 78.
                if (entry->name.size() > 255) continue;
                if (listing.size() + 1 + entry->name.size() > kLast) break;
                listing.push_back(static_cast<std::uint8_t>(entry->name.size()));
                listing.insert(listing.end(), entry->name.begin(), entry->name.end());
                const std::size_t noteLength = std::min<std::size_t>(entry->note.size(), 255);
                if (listing.size() + 1 + noteLength > kLast) {
                    listing.push_back(0);
                    break;
                }
                listing.push_back(static_cast<std::uint8_t>(noteLength));
                listing.insert(listing.end(), entry->note.begin(),
                               entry->note.begin() + static_cast<std::ptrdiff_t>(noteLength));
            }
            Bytes answer = fileAnswer(3);
            Put32(answer, static_cast<std::uint32_t>(listing.size()));
            answer.insert(answer.end(), listing.begin(), listing.end());
            Answer(std::move(answer));
            ok();
            break;
        }
        case 14:
            // Makes the entry when it is missing; otherwise only its note changes.
            here.Enter(Text(f.blocks[0])).note = Text(f.blocks[1]);
            ok();
            break;
        case 18:
            for (std::size_t i = 0; i < 3; ++i) m_fileSet[i] = f.blocks[i];
            ++m_counters.fileSetsSent;
            break;
        case 19:
        case 30: {
            Bytes answer = fileAnswer(5);
            // Request 19 reports the first used and total pair given to SetDiskSpace, request 30
            // the second.
            const std::size_t at = tag == 19 ? 0 : 2;
            Put32(answer, m_diskSpace[at]);
            Put32(answer, m_diskSpace[at + 1]);
            Answer(std::move(answer));
            break;
        }
        case 29: {  // size, after the entry's next growth
            // One chunk per size request is added before measuring, so a caller that polls the
            // size sees the file grow step by step and then stand still.
            if (!here.growth.empty()) {
                const std::string chunk = here.growth.front();
                here.growth.pop_front();
                here.data.insert(here.data.end(), chunk.begin(), chunk.end());
            }
            Bytes answer = fileAnswer(9);
            Put32(answer, 0);
            Put32(answer, static_cast<std::uint32_t>(here.data.size()));
            Answer(std::move(answer));
            break;
        }
        case 31: {  // status of the last request
            Bytes answer = fileAnswer(4);
            answer.push_back(m_lastSuccess ? 1 : 0);
            Put32(answer, m_lastCode);
            Answer(std::move(answer));
            // Comes after the answer is built: a failure is reported once, and a second status
            // request then gives success.
            ok();
            break;
        }
        case 35: {
            Bytes answer = fileAnswer(11);
            for (std::size_t i = 0; i < 3; ++i) {
                // A copy is spoiled, never the stored set, so read-backs match again once the
                // count has run out. An empty block gets one extra byte, as it has none to invert.
                Bytes block = m_fileSet[i];
                if (m_spoilReadBacks > 0 && i == 0) {
                    if (block.empty()) {
                        block.push_back(0);
                    } else {
                        block[0] ^= 0xFF;
                    }
                }
                Put32(answer, static_cast<std::uint32_t>(block.size()));
                answer.insert(answer.end(), block.begin(), block.end());
            }
            if (m_spoilReadBacks > 0) --m_spoilReadBacks;
            Answer(std::move(answer));
            break;
        }
        case 36: {  // rename, never over another entry
            const std::string from = Text(f.blocks[0]);
            const std::string to = Text(f.blocks[1]);
            Node* source = here.Child(from);
            Node* target = here.Child(to);
            // A target that is the source itself is allowed, which lets a rename change only the
            // case, "log" to "Log". A missing source or a taken name changes nothing, yet the
            // status is still success.
            if (source != nullptr && (target == nullptr || target == source)) {
                source->name = to;
                // The name is the sort key, so the order has to be restored after changing it.
                std::sort(here.entries.begin(), here.entries.end(),
                          [](const auto& a, const auto& b) { return platform::lessNoCase(a->name, b->name); });
            }
            ok();
            break;
        }
        case 38: {
            m_counters.commands.push_back(Text(f.blocks[0]));
            Bytes answer{16};
            Put32(answer, static_cast<std::uint32_t>(m_commandReply.size()));
            answer.insert(answer.end(), m_commandReply.begin(), m_commandReply.end());
            Answer(std::move(answer));
            break;
        }
        case 52: {
            Bytes answer = fileAnswer(18);
            answer.insert(answer.end(), here.date.begin(), here.date.end());
            Answer(std::move(answer));
            ok();
            break;
        }
        case 53: {
            Bytes answer = fileAnswer(19);
            answer.push_back(here.attributes);
            Answer(std::move(answer));
            ok();
            break;
        }
        case 54:
            std::copy(f.blocks[0].begin(), f.blocks[0].end(), here.date.begin());
            break;
        case 55:
            here.attributes = f.bytes[0];
            break;
        case 60: {  // download start: ask for the first bytes
            m_downloadTarget = f.bytes[0];
            m_downloadLeft = f.words[0];
            // A new download to the same target replaces the old one, so Downloaded gives the
            // latest only.
            m_downloaded[m_downloadTarget].clear();
            if (m_bootLoader) m_bootTypes.push_back(m_downloadTarget);
            // Runs before the first ask is queued, so the action can still affect what happens
            // before the sender gets its answer.
            if (m_bootLoader && m_onBootFileStart) m_onBootFileStart(m_downloadTarget);
            Bytes answer{22};
            // A boot loader takes the whole file in one block.
            const std::uint32_t ask = m_bootLoader ? m_downloadLeft : std::min(m_downloadChunk, m_downloadLeft);
            // With a chunk of 100 and 250 bytes to come, the asks are 100, 100 and 50. The
            // over-ask is added to each of them, so it can request more than is left.
            Put32(answer, ask + m_downloadOverAsk);
            Answer(std::move(answer));
            break;
        }
        case 61: {
            const Bytes& block = f.blocks[0];
            Bytes& into = m_downloaded[m_downloadTarget];
            into.insert(into.end(), block.begin(), block.end());
            // The cut to what is left keeps the unsigned count from wrapping when a block is
            // larger than expected.
            m_downloadLeft -= std::min<std::uint32_t>(m_downloadLeft, static_cast<std::uint32_t>(block.size()));
            // A boot loader is done after one block, whatever the count says; otherwise the next
            // chunk is requested until nothing is left.
            if (m_downloadLeft > 0 && !m_bootLoader) {
                Bytes answer{22};
                Put32(answer, std::min(m_downloadChunk, m_downloadLeft) + m_downloadOverAsk);
                Answer(std::move(answer));
            } else {
                Answer(Bytes{13, 1});
            }
            break;
        }
        case kFlashMaskRequest:
            // Kept as a signed number, so a word of 0xFFFFFFFF is listed as -1.
            m_flashMasks.push_back(static_cast<std::int32_t>(f.words[0]));
            break;
        default:
            break;
    }
}

// Walks down from the root, not from the current folder, and gives null as soon as a piece is
// missing. An empty path gives the root.
ConsoleFileServer::Node* ConsoleFileServer::Find(std::string_view path) const {
    Node* node = m_root.get();
    for (const std::string& piece : SplitPath(path)) {
        node = node->Child(piece);
        if (node == nullptr) return nullptr;
    }
    return node;
}

// Like Find, but makes each missing piece on the way, so parent folders need not be created first.
ConsoleFileServer::Node& ConsoleFileServer::Make(std::string_view path) {
    Node* node = m_root.get();
    for (const std::string& piece : SplitPath(path)) node = &node->Enter(piece);
    return *node;
}

void ConsoleFileServer::Put(std::string_view path, std::span<const std::uint8_t> data, std::string_view note) {
    std::lock_guard guard(m_mutex);
    Node& node = Make(path);
    // Replaces data and note only. Attributes, date, entries and pending growth of an existing
    // node stay.
    node.data.assign(data.begin(), data.end());
    node.note = note;
}

void ConsoleFileServer::PutText(std::string_view path, std::string_view text, std::string_view note) {
    Put(path, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, note);
}

void ConsoleFileServer::MakeFolder(std::string_view path) {
    std::lock_guard guard(m_mutex);
    Make(path);
}

void ConsoleFileServer::GrowOnSize(std::string_view path, std::vector<std::string> chunks) {
    std::lock_guard guard(m_mutex);
    Node& node = Make(path);
    node.growth.assign(chunks.begin(), chunks.end());
}

void ConsoleFileServer::InstallSoftware(std::string_view set, std::string_view note, std::string_view buildnum) {
    const std::string folder = "System software\\" + std::string(set);
    {
        // The lock covers only the note, as PutText takes it again through Put.
        std::lock_guard guard(m_mutex);
        Make(folder).note = note;
    }
    PutText(folder + "\\Buildnum", buildnum);
}

void ConsoleFileServer::UseSoftware(std::string_view set) {
    std::lock_guard guard(m_mutex);
    // The choice is stored as the note of the "#use" entry; the entry's data is not touched.
    Make("System software\\#use").note = set;
}

bool ConsoleFileServer::Exists(std::string_view path) const {
    std::lock_guard guard(m_mutex);
    return Find(path) != nullptr;
}

std::optional<ConsoleFileServer::Bytes> ConsoleFileServer::Data(std::string_view path) const {
    std::lock_guard guard(m_mutex);
    const Node* node = Find(path);
    if (node == nullptr) return std::nullopt;
    return node->data;
}

std::optional<std::string> ConsoleFileServer::Note(std::string_view path) const {
    std::lock_guard guard(m_mutex);
    const Node* node = Find(path);
    if (node == nullptr) return std::nullopt;
    return node->note;
}

std::uint8_t ConsoleFileServer::Attributes(std::string_view path) const {
    std::lock_guard guard(m_mutex);
    const Node* node = Find(path);
    // A missing entry gives 0, the same as one without attributes; Exists tells them apart.
    return node == nullptr ? 0 : node->attributes;
}

std::vector<std::string> ConsoleFileServer::Entries(std::string_view path) const {
    std::lock_guard guard(m_mutex);
    std::vector<std::string> names;
    if (const Node* node = Find(path))
        for (const auto& entry : node->entries) names.push_back(entry->name);
    return names;
}

std::string ConsoleFileServer::CurrentFolder() const {
    std::lock_guard guard(m_mutex);
    std::string path;
    // Joins the names as stored, so the spelling may differ in case from what was requested. The
    // root gives an empty string.
    for (const Node* node : m_current) path += (path.empty() ? "" : "\\") + node->name;
    return path;
}

void ConsoleFileServer::InjectFault(Fault fault, std::optional<std::uint8_t> onType) {
    std::lock_guard guard(m_mutex);
    // Without a type the fault takes the next answer, whatever it is. Several faults may wait at
    // once, each for one answer.
    m_faults.push_back({fault, onType});
}

void ConsoleFileServer::SetMoreChain(unsigned links) {
    std::lock_guard guard(m_mutex);
    m_moreChain = links;
}

void ConsoleFileServer::SetCommandReply(std::string_view reply) {
    std::lock_guard guard(m_mutex);
    m_commandReply.assign(reply.begin(), reply.end());
}

void ConsoleFileServer::SetDiskSpace(std::uint32_t used, std::uint32_t total, std::uint32_t used2, std::uint32_t total2) {
    std::lock_guard guard(m_mutex);
    m_diskSpace = {used, total, used2, total2};
}

void ConsoleFileServer::SetDownloadAsk(std::uint32_t chunk, std::uint32_t overAsk) {
    std::lock_guard guard(m_mutex);
    m_downloadChunk = chunk;
    m_downloadOverAsk = overAsk;
}

ConsoleFileServer::Bytes ConsoleFileServer::Downloaded(std::uint8_t target) const {
    std::lock_guard guard(m_mutex);
    const auto found = m_downloaded.find(target);
    return found == m_downloaded.end() ? Bytes{} : found->second;
}

void ConsoleFileServer::SpoilFileSetReadBacks(unsigned n) {
    std::lock_guard guard(m_mutex);
    // Counts read-backs, not blocks: with 2, the next two answers to request 35 are spoiled and
    // the third is right.
    m_spoilReadBacks = n;
}

ConsoleFileServer::Counters ConsoleFileServer::counters() const {
    std::lock_guard guard(m_mutex);
    return m_counters;
}

}  // namespace korvane::testkit
