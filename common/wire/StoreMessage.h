#pragma once
// DeskMessage type 14: store and snapshot commands with a path. DeskScreen sends an Action (load
// the store at the path, or save a snapshot under it); DeskEngine sends a Status in the same
// field.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/wire/ByteArray.h"
#include "common/wire/WireResult.h"

namespace korvane {

struct StoreMessage {
    static constexpr std::uint8_t kType = 14;
    static constexpr std::size_t kLength = 532;
    static constexpr std::size_t kPathUnits = 260;            // UTF-16 units, terminator included
    static constexpr std::size_t kMaxPath = kPathUnits - 1;   // characters before the terminator

    // What DeskScreen asks of DeskEngine.
    enum Action : std::int32_t {
        kLoad = 0,  // load the store at the path into the console
        kSave = 1,  // save the console's snapshot as a store under the path
    };
    // What DeskEngine tells DeskScreen.
    enum Status : std::int32_t {
        kLoadAsked = 0,     // the console's load key: the filing page shows and loads its selected store
        kSaveAsked = 1,     // the console's save key: the filing page shows and saves a snapshot
        kEnded = 3,         // the load or save under way has ended (also: none is under way)
        kEngineLoading = 4, // the engine loads a store of its own (the start-up's), path the store
        kDefaultSaved = 5,  // the default store is written (the save an exit or update waits for)
        kRefused = 6,       // a load or save DeskEngine could not take: the path field carries why
    };

    std::int32_t action = kLoad;  // an Action to DeskEngine, a Status to DeskScreen
    std::u16string path;

    // A path longer than 259 characters, or one holding a zero character, throws
    // std::invalid_argument: it could not arrive whole.
    ByteArray encode() const;
    // Refuses a path without its terminator inside the 260 characters and a length field that
    // disagrees with the path.
    static WireResult<StoreMessage> decode(std::span<const std::uint8_t> bytes);
    std::string describe() const;
    bool operator==(const StoreMessage&) const = default;
};

}  // namespace korvane
