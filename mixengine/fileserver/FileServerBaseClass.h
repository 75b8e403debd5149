#pragma once
// A file system of console files: named entries in a tree of folders, each with a data stream, a
// short note, attribute bits and a date. The current folder and the current entry belong to the
// file system; an entry is worked on after ChangeDirectory into it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

class CFileServerBaseClass {
public:
    // {second, minute, hour, day of week (0 = Sunday), day, month, year modulo 100}.
    using FileDate = std::array<std::uint8_t, 7>;

    virtual ~CFileServerBaseClass() = default;

    // Enters the sub-folder, creating it when missing.
    virtual void ChangeDirectory(std::string_view name) = 0;
    virtual void ParentDirectory() = 0;
    virtual bool Exists(std::string_view name) = 0;
    virtual void RootDirectory() = 0;
    // The current entry's whole data stream; its size (buffer empty for 0).
    virtual std::uint32_t ReadWholeFile(std::vector<std::uint8_t>& buffer) = 0;
    // Up to length bytes at position into buffer; position moves on by the count returned.
    virtual std::uint32_t Read(std::uint8_t* buffer, std::uint32_t& position, std::uint32_t length) = 0;
    virtual void WriteNew(std::span<const std::uint8_t> data) = 0;
    virtual std::uint32_t Write(std::span<const std::uint8_t> data, std::uint32_t& position, bool flush) = 0;
    virtual std::uint8_t GetAttributes() = 0;
    virtual void SetAttributes(std::uint8_t bits) = 0;
    virtual void Flush() = 0;
    virtual void Delete(std::string_view name) = 0;
    virtual void ListEntries(std::vector<std::string>& names, std::vector<std::string>& notes,
                             std::vector<std::string>& unusable) = 0;
    virtual void ListNames(std::vector<std::string>& names, std::vector<std::string>& notes) = 0;
    virtual void GetFileSize(std::uint32_t& size) = 0;
    virtual void GetFileTime(FileDate& date) = 0;
    virtual void SetFileTime(const FileDate& date) = 0;
    virtual void CreateEntry(std::string_view name, std::string_view note) = 0;
    virtual void SendCommand(std::string_view text, std::vector<std::uint8_t>& reply) = 0;
    virtual void ReadWholeFileAsText(std::string& text) = 0;
    virtual void Rename(std::string_view oldName, std::string_view newName) = 0;
    // Enters every folder of a Windows path from the root, creating those that are missing.
    virtual void MakePath(std::string_view path) = 0;
};

}  // namespace korvane
