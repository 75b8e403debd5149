/*
 * Feeds prepared bytes through a link object to the reader and checks the answer records it
 * builds, the settings it stores and the errors it raises. An answer starts with a type byte,
 * which decides the layout of what follows; some types chain on to a further answer. Unexpected
 * types surface as file-server errors, while short reads and oversized counts surface as link
 * errors, and the tests keep the two apart. The last two tests bring in the writer, first against
 * the shared message catalogue and then in a full request and answer exchange with the simulator.
 */
#include "mixengine/console/XLFF.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/devices/GenericCommunicationsDeviceError.h"
#include "common/registry/CurrentUserRegistryObject.h"
#include "common/registry/LocalMachineRegistryObject.h"
#include "common/registry/ServerSettings.h"
#include "common/wire/FsLinkMessages.h"
#include "mixengine/console/FileServerError.h"
#include "mixengine/console/TransputerLink.h"
#include "mixengine/console/XLTF.h"
#include "testkit/consolelink/ConsoleLinkSimulator.h"
#include "testkit/consolelink/ScriptedLinkDevice.h"
#include "testkit/fixtures/ConsoleTypeFor.h"
#include "testkit/fixtures/DeviceCalls.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane {
namespace {

using testkit::ConsoleLinkSimulator;
using testkit::ConsoleTypeFor;
using testkit::ScopedSuite;
using testkit::ScriptedLinkDevice;
using testkit::thrownCode;
using Bytes = std::vector<std::uint8_t>;
using Code = CGenericCommunicationsDeviceError::ErrorCode;
using Fault = ConsoleLinkSimulator::StatusFault;

// Low byte first; each cast keeps the lowest eight bits of the shifted value. For example 392,
// which is 0x188, becomes 88 01 00 00.
Bytes Word(std::uint32_t w) { return {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                      static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)}; }

// Joins the parts in the order given with nothing between them, so scripts can be laid out field
// by field.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A reader on a scripted link.
struct Reader {
    // Not owned: the link holds the device, and this pointer lets a test ask how far the script
    // was read. Members are initialised in declaration order, so device has to stay above link;
    // below it, d would already be empty when d.get() runs. The reader comes last because it is
    // built from the link.
    ScriptedLinkDevice* device;
    CTransputerLink link;
    CXLFF reader;
    explicit Reader(Bytes script) : Reader(std::make_unique<ScriptedLinkDevice>(std::move(script))) {}
    explicit Reader(std::unique_ptr<ScriptedLinkDevice> d) : device(d.get()), link(std::move(d)), reader(link) {}
};

// Answer 4 is 14 bytes long: the type, two words, the success byte and the error code word.
Bytes Status(std::uint8_t success, std::uint32_t code) { return Cat({{4}, Word(0), Word(0), {success}, Word(code)}); }

// Gives the kind of a file-server error, or nullopt if the call returned normally. Other
// exceptions pass through and fail the test, so a link error cannot be mistaken for a protocol
// error. The two outputs are written only when an error was caught.
std::optional<std::uint32_t> ProtocolErrorOf(const std::function<void()>& call, std::uint32_t* expected = nullptr,
                                             std::uint32_t* received = nullptr) {
    try {
        call();
    } catch (const CFileServerError& error) {
        if (expected) *expected = error.GetExpected();
        if (received) *received = error.GetReceived();
        return error.GetKind();
    }
    return std::nullopt;
}

TEST(XlffTest, StatusAnswersCountAsSuccessOnlyWithTheByte1) {
    // The byte 2 shows that success means exactly 1 and not merely nonzero. The code 392 is kept
    // in the record in each case, even beside a success.
    for (const auto& [byte, success] : {std::pair{1, true}, std::pair{0, false}, std::pair{2, false}}) {
        Reader r(Status(static_cast<std::uint8_t>(byte), 392));
        const auto answer = r.reader.ReadExpected(4);
        EXPECT_EQ(answer->Success(), success) << byte;
        EXPECT_EQ(answer->ErrorCode(), 392u);
    }
}

TEST(XlffTest, AChainEndsWithItsLastAnswerAndAChainWithoutAnAnswerIsAProtocolError) {
    {
        // The nonzero word after type 26 says that another answer follows. The reader goes on to
        // the status and returns that one, so type is 4 and not 26.
        Reader r(Cat({{26}, Word(5), Status(1, 0)}));
        const auto answer = r.reader.ReadExpected(4);
        EXPECT_EQ(answer->type, 4);
        EXPECT_TRUE(answer->Success());
    }
    {
        // With the word 0 nothing follows and the chain ends on 26 itself. The error carries both
        // types: 4 was wanted, 26 was the last one received.
        Reader r(Cat({{26}, Word(0)}));
        std::uint32_t expected = 0;
        std::uint32_t received = 0;
        EXPECT_EQ(ProtocolErrorOf([&] { r.reader.ReadExpected(4); }, &expected, &received),
                  CFileServerError::ProtocolError);
        EXPECT_EQ(expected, 4u);
        EXPECT_EQ(received, 26u);
    }
    {
        // Here the answer is not part of a chain but simply of another type, and the error names
        // it as received.
        Reader r(Cat({{7}, Word(0), Word(0), Word(1), Word(2), Word(3)}));
        std::uint32_t received = 0;
        EXPECT_EQ(ProtocolErrorOf([&] { r.reader.ReadExpected(4); }, nullptr, &received), CFileServerError::ProtocolError);
        EXPECT_EQ(received, 7u);
    }
    {
        Bytes endless;
        // Each link of the chain is five bytes, a type and a nonzero word. The script holds ten
        // links more than the limit, so the error must come from the limit; running out of script
        // would raise a link error instead.
        for (int i = 0; i < CXLFF::kMaxChain + 10; ++i) endless = Cat({endless, {31}, Word(1)});
        Reader r(endless);
        EXPECT_EQ(ProtocolErrorOf([&] { r.reader.ReadAnswer(); }), CFileServerError::ProtocolError);
        // The position is exact: 50 bytes of the script are left unread.
        EXPECT_EQ(r.device->ReadPosition(), static_cast<std::size_t>(CXLFF::kMaxChain) * 5) << "the chain is cut there";
    }
}

TEST(XlffTest, CountsBeyondTheirBoundsEndTheAnswerBeforeAnythingIsRead) {
    struct Case {
        const char* what;
        Bytes script;
        std::uint32_t dataLimit;
    };
    // The first row supplies all 101 bytes, so it fails because of the limit and not for lack of
    // data. The second stays under the caller's limit of 50000 and is still refused, which shows a
    // fixed bound beside the caller's. The other rows supply no data after the count, so a reader
    // that tried to fetch it would report a different error code.
    const Case cases[] = {
        {"data block above what was asked", Cat({{3}, Word(0), Word(0), Word(101), Bytes(101, 7)}), 100},
        {"data block above the largest request", Cat({{3}, Word(0), Word(0), Word(40000)}), 50000},
        {"reply block above the cap", Cat({{16}, Word(0x7FFFFFFF)}), CXLFF::kMaxDataBytes},
        {"table of 2001 entries", Cat({{23}, Word(2001)}), CXLFF::kMaxDataBytes},
        {"second table count too large", Cat({{23}, Word(0), Word(2001)}), CXLFF::kMaxDataBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(c.script);
        EXPECT_EQ(thrownCode([&] { r.reader.ReadAnswer(c.dataLimit); }), Code::DataTooLargeError);
        // Four bytes is one word, the size of a count. Anything larger would mean the reader had
        // started on a block before checking its length.
        EXPECT_LE(r.device->LargestRead(), 4u) << "no block was read";
    }
    // The limit is inclusive: exactly 100 bytes pass where 101 were refused.
    Reader exact(Cat({{3}, Word(0), Word(0), Word(100), Bytes(100, 7)}));
    EXPECT_EQ(exact.reader.ReadExpected(3, 100)->Block(0).size(), 100u);
}

TEST(XlffTest, AnswersAreReadByTheirLayouts) {
    {
        // The 99 is a stray byte after the answer. Stopping at position 5, the type plus one word,
        // leaves it for whatever is read next.
        Reader r(Cat({{21}, Word(0), {99}}));
        const auto answer = r.reader.ReadExpected(21);
        EXPECT_TRUE(answer->text.empty());
        EXPECT_EQ(r.device->ReadPosition(), 5u) << "a count of 0 reads no text";
    }
    {
        Reader r(Cat({{21}, Word(3), {'a', 'b', 'c'}}));
        EXPECT_EQ(r.reader.ReadExpected(21)->text, "abc");
    }
    {
        // Answer 23 holds three lists, each behind its own count: 2 and the words 1, 2; then 1 and
        // eleven words; then 1 and the words 8, 9. A count is in entries, so one row entry takes
        // eleven words and one pair entry two.
        Bytes script = Cat({{23}, Word(2), Word(1), Word(2), Word(1)});
        for (int i = 0; i < 11; ++i) script = Cat({script, Word(static_cast<std::uint32_t>(i))});
        script = Cat({script, Word(1), Word(8), Word(9)});
        Reader r(script);
        const auto answer = r.reader.ReadExpected(23);
        EXPECT_EQ(answer->tableWords, (std::vector<std::int32_t>{1, 2}));
        EXPECT_EQ(answer->tableRows.size(), 11u);
        EXPECT_EQ(answer->tablePairs, (std::vector<std::int32_t>{8, 9}));
        EXPECT_EQ(answer->tableCount, 1) << "the record keeps the last count";
    }
    {
        // As a signed word 0xFE000000 is -33554432. It is taken as zero entries and not as an
        // oversized count, so no error is raised.
        Reader r(Cat({{23}, Word(0), Word(0), Word(0xFE000000)}));
        const auto answer = r.reader.ReadExpected(23);
        EXPECT_TRUE(answer->tablePairs.empty());
        EXPECT_EQ(answer->tableCount, 0) << "a negative count is no entries";
    }
    {
        // Words are numbered from 0, so Word(3) is the fourth one, after the three zeros.
        Reader r(Cat({{9}, Word(0), Word(0), Word(0), Word(1234)}));
        EXPECT_EQ(r.reader.ReadExpected(9)->Word(3), 1234);
    }
    {
        // The script stops after the success byte, before the error code. The caller gets an
        // exception and no half-filled record.
        Reader r(Cat({{4}, Word(0), Word(0), {1}}));
        EXPECT_EQ(thrownCode([&] { r.reader.ReadAnswer(); }), Code::GenericLinkError) << "an answer cut short";
    }
}

TEST(XlffTest, TheRackConfigurationGoesIntoTheSettingsPerEngine) {
    struct Case {
        int consoleType;
        int engines;
    };
    for (const Case& c : {Case{4, 1}, Case{3, 4}}) {
        SCOPED_TRACE(c.engines);
        ScopedSuite suite;
        // With this setting at 0, console type 4 counts as one engine, while type 3 has four; the
        // expected script length depends on that count.
        CLocalMachineRegistryObject().WriteInt("Software\\Zet Velk Bravik\\Main", "Max Paths Mode", 0);
        const ConsoleTypeFor type(c.consoleType);
        // The fields are grouped by kind and not by engine: three bytes for each engine, then a
        // word for each, twelve rack bytes, another word and sixteen more words. That makes 87
        // bytes per engine after the type byte, so the script is 88 bytes for one engine and 349
        // for four.
        Bytes script{28};
        for (int e = 0; e < c.engines; ++e) script = Cat({script, {1, 0, 1}});
        for (int e = 0; e < c.engines; ++e) script = Cat({script, Word(10 + static_cast<std::uint32_t>(e))});
        for (int e = 0; e < c.engines; ++e)
            for (int r = 0; r < 12; ++r) script.push_back(static_cast<std::uint8_t>(e * 16 + r));
        // Engine 1 gets 0 and the others 3, so with four engines three are counted, and with a
        // single engine one.
        for (int e = 0; e < c.engines; ++e) script = Cat({script, Word(e == 1 ? 0 : 3)});
        for (int e = 0; e < c.engines; ++e)
            for (int k = 0; k < 16; ++k) script = Cat({script, Word(static_cast<std::uint32_t>(k))});
        Reader r(script);
        const auto answer = r.reader.ReadExpected(28);
        // Reading exactly to the end proves that the reader used the right engine count; a wrong
        // one would stop early or run out of bytes.
        EXPECT_EQ(r.device->ReadPosition(), script.size());
        ASSERT_TRUE(answer->rack);
        EXPECT_EQ(answer->rack->enginesWithZpk, c.engines == 1 ? 1 : 3);
        const CCurrentUserRegistryObject user;
        std::uint32_t value = 0;
        // The first engine's values carry no engine prefix. Its rack byte 11 was scripted as 0 *
        // 16 + 11.
        EXPECT_TRUE(user.ReadDword(CXLFF::kRackConfigKey, "Rack11", value, 0));
        EXPECT_EQ(value, 11u);
        // With four engines the value is there and equals 3 * 16 + 11 = 59; with one engine it
        // must not have been written at all.
        EXPECT_EQ(user.ReadDword(CXLFF::kRackConfigKey, "Engine3 Rack11", value, 0), c.engines == 4);
        if (c.engines == 4) {
            EXPECT_EQ(value, 3u * 16 + 11);
        }
        std::uint32_t wpk = 0;
        // The default of 99 matches neither expected count, so it could not pass for a stored
        // value.
        EXPECT_TRUE(user.ReadDword("Software\\ZetSettings\\ZULSERVER\\CardType", "WPK", wpk, 99));
        EXPECT_EQ(wpk, c.engines == 1 ? 1u : 3u);
    }
}

TEST(XlffTest, ListingsKeepNamesAndNotesAlignedAndSetAsideUnusableNames) {
    // An entry is a length byte and a name, then a length byte and a note. The lone 0 is an empty
    // name and has no note field: the 2 after it already starts the next entry, whose name holds
    // the control byte 0x01.
    const Bytes listing = Cat({{3, 'M', 'I', 'X', 2, 'n', '1'}, {0}, {2, 'a', 0x01, 0}, {1, 'B', 0}});
    std::vector<std::string> names, notes, unusable;
    EXPECT_TRUE(CXLFF::ParseListing(listing, names, notes, unusable));
    EXPECT_EQ(names, (std::vector<std::string>{"MIX", "B"}));
    // Notes of entries that were set aside are dropped with them, so notes[i] still belongs to
    // names[i].
    EXPECT_EQ(notes, (std::vector<std::string>{"n1", ""}));
    EXPECT_EQ(unusable, (std::vector<std::string>{"", std::string("a\x01", 2)}));

    // In order: a name length of 80 and a note length of 80, both refused although the bytes are
    // present; a name cut short; and a name with no note length after it.
    for (const Bytes& bad : {Cat({{80}, Bytes(80, 'x'), {0}}), Cat({{1, 'A', 80}, Bytes(80, 'x')}), Bytes{5, 'A'},
                             Bytes{1, 'A'}}) {
        EXPECT_FALSE(CXLFF::ParseListing(bad, names, notes, unusable));
        // The vectors still held the good listing before the first bad one, so a failed parse has
        // to clear them and not just leave them alone.
        EXPECT_TRUE(names.empty());
    }
}

// What DeskEngine's status handler sends on "FS_LINK" is read here by the same catalogue, and what
// the writer sends there unpacks by it.
TEST(XlffTest, TheSharedFsLinkMessagesReadAndWriteByOneCatalogue) {
    const Bytes text{'b', '7'};
    struct Answer {
        ByteArray bytes;
        std::uint8_t type;
        // The record keeps single bytes and words in separate lists, each in order of arrival.
        // Answer 4 packed as 0, 0, 1, 392 therefore reads back as the byte 1 and the words 0, 0,
        // 392.
        std::vector<std::uint8_t> bytesRead;
        std::vector<std::int32_t> wordsRead;
    };
    // For answer 21 the word 2 is the length of the text, which lands in the text field and not
    // among the bytes. Answer 24 is its type byte alone.
    const Answer answers[] = {
        {FsLinkMessages::pack(*FsLinkMessages::answer(4), {0, 0, 1, 392}), 4, {1}, {0, 0, 392}},
        {FsLinkMessages::pack(*FsLinkMessages::answer(20), {9}), 20, {9}, {}},
        {FsLinkMessages::pack(*FsLinkMessages::answer(21), {2, std::span<const std::uint8_t>(text)}), 21, {}, {2}},
        {FsLinkMessages::pack(*FsLinkMessages::answer(24), {}), 24, {}, {}},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.type);
        Reader r(Bytes(a.bytes.begin(), a.bytes.end()));
        const auto answer = r.reader.ReadExpected(a.type);
        EXPECT_EQ(answer->bytes, a.bytesRead);
        EXPECT_EQ(answer->words, a.wordsRead);
        EXPECT_EQ(r.device->ReadPosition(), a.bytes.size());
        if (a.type == 21) {
            EXPECT_EQ(answer->text, "b7");
        }
    }

    auto device = std::make_unique<ScriptedLinkDevice>();
    // Taken before the move below, after which the link owns the device.
    ScriptedLinkDevice& written = *device;
    CTransputerLink link(std::move(device));
    CXLTF writer(link);
    const struct {
        std::function<void()> send;
        std::uint8_t tag;
    } requests[] = {
        {[&] { writer.Status(); }, 31},
        {[&] { writer.RequestByte43(7, true); }, 43},
        {[&] { writer.SendCode56(21, 3); }, 56},
        {[&] { writer.RequestText58(); }, 58},
        {[&] { writer.SendGenericCommand(20, Word(4)); }, 63},
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.tag);
        // The device collects the output of all requests in one buffer, so the length before
        // sending marks where this one begins.
        const std::size_t start = written.Written().size();
        request.send();
        // The span is made after the send, because the buffer may have moved while growing.
        const std::span<const std::uint8_t> bytes = std::span<const std::uint8_t>(written.Written()).subspan(start);
        EXPECT_TRUE(FsLinkMessages::unpack(*FsLinkMessages::request(request.tag), bytes).ok());
    }
}

// The status exchange against the console link server: tag 31 and two words, answer 4.
TEST(XlffTest, TheStatusExchangeAgainstTheLinkServer) {
    struct Case {
        const char* what;
        Fault fault;
        std::uint32_t code;
        std::optional<bool> success;         // the answer read
        std::optional<std::uint32_t> kind;   // a file-server error
        std::optional<int> linkError;        // a link error
    };
    // Each row fills in exactly one of the three outcomes. A failure status is still a proper
    // answer, whereas a wrong type becomes a file-server error and missing bytes become a link
    // error.
    const Case cases[] = {
        {"answered", Fault::None, 0, true, std::nullopt, std::nullopt},
        {"failure 392", Fault::Failure, 392, false, std::nullopt, std::nullopt},
        {"failure 5", Fault::Failure, 5, false, std::nullopt, std::nullopt},
        {"wrong answer type", Fault::WrongType, 0, std::nullopt, CFileServerError::ProtocolError, std::nullopt},
        {"silence", Fault::Silence, 0, std::nullopt, std::nullopt, Code::GenericLinkError},
        {"cut short", Fault::CutShort, 0, std::nullopt, std::nullopt, Code::GenericLinkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedSuite suite(ScopedSuite::Ports::Leased);
        testkit::ManualTime time;
        ServerSettings settings;
        ReadServerSettings(settings);
        settings.LinkType[0] = ServerSettings::SocketLinkType;
        WriteServerSettings(settings);
        ConsoleLinkSimulator::Options options;
        options.statusExchange = true;
        options.statusFault = c.fault;
        options.statusFailureCode = c.code;
        ConsoleLinkSimulator server(0, options);
        CTransputerLink link(0);
        ASSERT_TRUE(link.IsOpen());
        // The timeout is set after attaching and before the exchange, since the silent and
        // cut-short cases end by a read that is never satisfied.
        link.SetTimeout(2);
        CXLTF writer(link);
        CXLFF reader(link);
        std::optional<bool> success;
        std::optional<std::uint32_t> kind;
        std::optional<int> linkError;
        std::uint64_t elapsed = 0;
        // The exchange runs while the manual clock moves, so that a read waiting for its timeout
        // can end.
        time.runWhileTimeMoves(
            [&] {
                try {
                    writer.Status();
                    const auto answer = reader.ReadExpected(4);
                    success = answer->Success();
                    // Inside the try block, so the code is compared only when an answer was read.
                    EXPECT_EQ(answer->ErrorCode(), c.code);
                } catch (const CFileServerError& error) {
                    kind = error.GetKind();
                } catch (const CGenericCommunicationsDeviceError& error) {
                    linkError = error.GetErrorCode();
                }
                return 0;
            },
            elapsed);
        // Comparing the optionals also checks absence: a row that expects an error fails if an
        // answer was read as well.
        EXPECT_EQ(success, c.success);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(linkError.has_value(), c.linkError.has_value());
        // One request per case, whatever the fault: a failed exchange is not repeated on its own.
        EXPECT_EQ(server.state().statusRequests, 1u);
    }
}

}  // namespace
}  // namespace korvane
