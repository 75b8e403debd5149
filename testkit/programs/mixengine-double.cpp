// MixEngine's end of the automation link: waits for DeskEngine (shared memory, or TCP port 6050
// with --tcp), greets it, prints one line per RECORD tag it receives and answers each frame
// request with the next frame given (then empty frames) until SIGTERM, SIGINT or SIGHUP.
//
//   korvane-mixengine-double [--tcp] [--frame HEX]... [--calibration LENGTH] [--stop-mid-frame BYTES]

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/CommandLine.h"
#include "testkit/fixtures/StopSignals.h"
#include "testkit/mixengine/MixEngineDouble.h"

namespace {

// "0A0B" -> {10, 11}; false for text that is not whole hex bytes.
bool ParseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    // Each byte takes two digits, so an odd length is refused before anything is stored. Empty
    // text passes and gives no bytes.
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character that is not a hex digit. For "0G" it stops after one
        // character, so the pair is refused. Bytes of earlier pairs stay in the vector, so a
        // caller must not use it after false.
        if (end != pair.c_str() + 2) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using korvane::ByteArray;
    using korvane::testkit::MixEngineDouble;
    const korvane::platform::CommandLine commandLine(
        argc, argv,
        "usage: korvane-mixengine-double [--tcp] [--frame HEX]... [--calibration LENGTH] [--stop-mid-frame BYTES]\n"
        "  MixEngine's end of the automation link in the current suite root (shared memory, or TCP port 6050\n"
        "  with --tcp): greets DeskEngine, prints each RECORD tag, answers frame requests with the frames given\n"
        "  (replay tags in hex; tag 2 is added), a tag 125 of LENGTH bytes, then a frame that stops after\n"
        "  BYTES bytes, then empty frames; stays until SIGTERM, SIGINT or SIGHUP\n");
    if (commandLine.helpAsked()) return commandLine.help();
    MixEngineDouble::Options options;
    std::vector<std::vector<ByteArray>> frames;
    // -1 means the option was not given. The two need different tests later: a calibration length
    // must be above 0, but stopping after 0 bytes is a valid request.
    long calibration = -1;
    long stopAfter = -1;
    const std::vector<std::string>& arguments = commandLine.arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        // A new vector for each argument, so one --frame never carries over bytes from another.
        std::vector<std::uint8_t> bytes;
        if (argument == "--tcp") {
            options.transport = MixEngineDouble::Transport::Tcp;
        } else if (argument == "--frame" && hasValue && ParseHex(arguments[i + 1], bytes)) {
            ++i;
            // Each --frame becomes a frame of its own holding one byte array, and repeated options
            // keep their command-line order.
            frames.push_back({ByteArray(std::span<const std::uint8_t>(bytes))});
        } else if (argument == "--calibration" && hasValue && std::atol(arguments[i + 1].c_str()) > 0) {
            calibration = std::atol(arguments[++i].c_str());
        } else if (argument == "--stop-mid-frame" && hasValue && std::atol(arguments[i + 1].c_str()) >= 0) {
            stopAfter = std::atol(arguments[++i].c_str());
        } else {
            return commandLine.refuseArgument(argument);
        }
    }
    korvane::testkit::StopSignals stopSignals;
    std::mutex printing;
    // The lock keeps each line and its flush together when the link and the main thread both
    // trace. The lambda holds a reference to the mutex, which is declared before the link and so
    // is destroyed after it.
    options.trace = [&printing](const std::string& line) {
        std::lock_guard lock(printing);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    MixEngineDouble link(options);
    // Everything is queued before Start, so the first frame request already finds it. The order is
    // the given frames, then the calibration record, then the cut-off frame, whatever the order of
    // the options.
    for (auto& frame : frames) link.QueueFrame(std::move(frame));
    if (calibration > 0) link.QueueFrame({MixEngineDouble::CalibrationRecord(1, static_cast<std::int32_t>(calibration))});
    if (stopAfter >= 0) {
        const ByteArray event = korvane::AutomationTags::encode(korvane::ReplayTag::autom_from_pc_request_gang_maps, {1});
        // The frame holds the same encoded record twice, and the second argument is the number of
        // bytes after which sending stops.
        link.QueueFrameStoppingAfter({event, event}, static_cast<std::size_t>(stopAfter));
    }
    link.Start();
    options.trace("listening");
    stopSignals.wait();
    // Stopped explicitly while the trace function and its mutex still exist.
    link.Stop();
    return 0;
}
