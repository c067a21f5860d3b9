#pragma once

#include <cstddef>
#include <cstdint>

// An owned file descriptor, closed when the owner goes away. Every descriptor the launcher opens
// is close-on-exec, so a started program inherits only what it is handed explicitly.
namespace launcher {

class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();
  // Closes the descriptor and reports whether the close succeeded (a late write error shows here).
  bool close();

private:
  int fd_ = -1;
};

// Reads exactly size bytes at offset; false on an error or a short read.
bool readFullyAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);
// Writes all size bytes; false on an error.
bool writeFully(int fd, const void* data, std::size_t size);

}  // namespace launcher
