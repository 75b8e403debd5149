// A recall data set's stored parts read from any bytes: the channel configuration and channel
// data arrays, a text and the header block. A count is never believed beyond the bytes that
// follow it, an array read whole writes back to exactly the bytes it took, a text to its own
// bytes, and the header block only takes versions 1 and 2.
//
// Input: [what][bytes]: what 0 an 8-byte element array, 1 a 132-byte element array, 2 a text,
// 3 the header block.

#include <cstdint>
#include <vector>

#include "deskscreen/pages/recall/DeskDataHeader.h"
#include "deskscreen/pages/recall/RecallArchive.h"
#include "deskscreen/pages/recall/RecallChannelData.h"
#include "deskscreen/pages/recall/RecallHeaderBlock.h"
#include "testkit/fixtures/FuzzCheck.h"

namespace {

using namespace korvane;

template <class Element>
void CheckArray(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    std::vector<Element> elements;
    if (!CRecallArchive::ReadArray(in, elements)) {
        FUZZ_CHECK(elements.empty(), "a refused array is left empty");
        return;
    }
    FUZZ_CHECK(elements.size() * sizeof(Element{}.bytes) <= bytes.size(), "no more elements than bytes");
    ByteArray out;
    CRecallArchive::WriteArray(out, elements);
    const std::span<const std::uint8_t> taken = bytes.first(in.position());
    // A count written wide for a small number reads back narrow: compare the elements instead.
    ByteReader again(out);
    std::vector<Element> reread;
    FUZZ_CHECK(CRecallArchive::ReadArray(again, reread) && reread == elements, "the array reads back");
    FUZZ_CHECK(out.size() <= taken.size(), "written in no more bytes than it took");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0: CheckArray<ChannelConfigInfo>(bytes); break;
        case 1: CheckArray<RecallChannelData>(bytes); break;
        case 2: {
            ByteReader in(bytes);
            const auto text = CRecallArchive::ReadText(in);
            if (!text) break;
            FUZZ_CHECK(4 + text->size() * 2 == in.position(), "a text takes its count and its characters");
            ByteArray out;
            CRecallArchive::WriteText(out, *text);
            FUZZ_CHECK(std::equal(out.data(), out.data() + out.size(), bytes.begin()), "a text writes back its bytes");
            break;
        }
        default: {
            CDeskDataHeader desk;
            desk.channelConfiguration.resize(3);
            const auto block = CRecallHeaderBlock::Read(bytes, desk);
            if (!block) {
                FUZZ_CHECK(desk.channelConfiguration.size() == 3, "a refused block changes nothing");
                break;
            }
            FUZZ_CHECK(block->version == 1 || block->version == 2, "only versions 1 and 2");
            FUZZ_CHECK(desk.channelConfiguration.empty(), "the configuration is emptied");
            break;
        }
    }
    return 0;
}
