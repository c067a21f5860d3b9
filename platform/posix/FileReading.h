#pragma once

#include "platform/posix/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Reading files and devices.
namespace posix {

// What may be opened for reading: regular files, and block devices where a disc may be read.
enum class Readable { Files, FilesAndBlockDevices };
// Opens an existing file for reading; invalid on failure and for every other kind of entry. The
// open itself never waits (a FIFO would wait for a writer). When size is given it receives the
// size, and a file whose size cannot be learnt counts as not opened.
UniqueFd openForReading(const std::filesystem::path& path, std::uint64_t* size = nullptr,
                        Readable readable = Readable::Files);
// Opens a device for reading and writing, else for reading only; invalid when neither works.
UniqueFd openDevice(const std::filesystem::path& path);
// Reads exactly size bytes at offset; false on an error or a short read.
bool readFullyAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// Waits for data and reads what there is, at most size bytes; 0 at the end or on an error.
std::size_t readSome(int fd, void* buffer, std::size_t size);
// Appends the whole file to data; false when it cannot be opened or read.
bool readWholeFile(const std::filesystem::path& path, std::string* data);

}  // namespace posix
