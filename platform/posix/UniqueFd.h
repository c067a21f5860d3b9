#pragma once

// An owned file descriptor, closed when the owner goes away. Every descriptor opened here is
// close-on-exec, so a started program inherits only what it is handed explicitly.
namespace posix {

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

}  // namespace posix
