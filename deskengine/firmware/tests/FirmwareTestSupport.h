#pragma once
// What the firmware tests share: a suite root, the manual clock, the event log captured, the
// fake muxer, a sink that records what the exchanges show, HEX texts built with sound checksums,
// and image files written into the firmware folder.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "FakeFirmwareMuxer.h"
#include "common/names/PanelNames.h"
#include "deskengine/firmware/FirmwareUpdate.h"
#include "deskengine/firmware/FirmwareUpdateSink.h"
#include "platform/system/SuiteRoot.h"
#include "testkit/fixtures/EventLogCapture.h"
#include "testkit/fixtures/ManualTime.h"
#include "testkit/fixtures/ScopedSuite.h"

namespace korvane::firmwaretest {

struct LogLine {
    std::string text;
    int image;
};

class RecordingSink final : public FirmwareUpdateSink {
public:
    void SetStatus(std::string_view text) override { statuses.emplace_back(text); }
    void AddLogLine(std::string_view text, int image, bool) override { log.push_back({std::string(text), image}); }
    void SetPanelProgress(int percent) override { progress.push_back(percent); }
    void ShowTimeText(bool show) override { timeShown = show; }
    void SetTimeText(std::string_view text) override { timeTexts.emplace_back(text); }
    void EnableWindow(bool enable) override { windowEnabled = enable; }
    void EnableProgramAndReset(bool enable) override { programEnabled = enable; }
    void ShowSelectedFile(std::string_view path) override { selectedFile = path; }

    bool SawStatus(std::string_view part) const {
        for (const auto& s : statuses)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    std::string LastStatus() const { return statuses.empty() ? std::string() : statuses.back(); }

    std::vector<std::string> statuses;
    std::vector<LogLine> log;
    std::vector<int> progress;
    std::vector<std::string> timeTexts;
    bool timeShown = false;
    bool windowEnabled = true;
    bool programEnabled = true;
    std::string selectedFile = "unset";
};

// One HEX record line with its checksum.
inline std::string HexLine(int type, int address, const std::vector<std::uint8_t>& data) {
    std::string line = fmt::format(":{:02X}{:04X}{:02X}", data.size(), address & 0xFFFF, type);
    unsigned sum = static_cast<unsigned>(data.size()) + ((address >> 8) & 0xFF) + (address & 0xFF) +
                   static_cast<unsigned>(type);
    for (std::uint8_t b : data) {
        line += fmt::format("{:02X}", b);
        sum += b;
    }
    line += fmt::format("{:02X}", (0x100 - (sum & 0xFF)) & 0xFF);
    return line;
}

// A small image: count data records of 16 bytes from address 0, then the end record.
inline std::string SmallHexImage(int count, std::string_view lineEnd = "\n") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::vector<std::uint8_t> data(16);
        for (int j = 0; j < 16; ++j) data[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(i * 16 + j);
        text += HexLine(0, i * 16, data);
        text += lineEnd;
    }
    text += HexLine(1, 0, {});
    text += lineEnd;
    return text;
}

class FirmwareFixture {
public:
    FirmwareFixture() : update(muxer, sink) {}

    // Writes the file of a firmware-folder name; returns its Windows path.
    std::string WriteImage(std::string_view fileName, const std::string& contents) {
        const std::string windowsPath = std::string(FirmwareFolder) + std::string(fileName);
        const std::filesystem::path local = platform::SuiteRoot::mapPath(windowsPath);
        std::filesystem::create_directories(local.parent_path());
        std::ofstream(local, std::ios::binary) << contents;
        return windowsPath;
    }

    // Messages of a type (byte 1) the exchange wrote, and download starts with a command.
    int CountWritten(std::uint8_t type) const {
        int n = 0;
        for (const auto& m : muxer.Written())
            if (m.size() > 1 && m[1] == type) ++n;
        return n;
    }
    int CountStarts(std::uint8_t c1, std::uint8_t c2) const {
        int n = 0;
        for (const auto& m : muxer.Written())
            if (m.size() > 5 && m[1] == 0x04 && m[4] == c1 && m[5] == c2) ++n;
        return n;
    }

    testkit::ScopedSuite suite;
    testkit::ManualTime time;
    testkit::EventLogCapture events;
    FakeFirmwareMuxer muxer;
    RecordingSink sink;
    CFirmwareUpdate update;
};

}  // namespace korvane::firmwaretest
