#pragma once

#include <string>

// A library loaded at run time, for the parts of the launcher that only some modes need; the
// program itself then starts without them.
namespace posix {

class SharedLibrary {
public:
  SharedLibrary() = default;
  SharedLibrary(SharedLibrary&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Loads the library by path, or by file name through the system's search; every symbol is bound
  // at once and none is offered to libraries loaded later. False with the loader's reason.
  bool open(const std::string& name, std::string* error);
  bool loaded() const { return handle_ != nullptr; }
  // The address of an exported symbol; null with the loader's reason when there is none.
  void* symbol(const char* name, std::string* error) const;

private:
  void* handle_ = nullptr;
};

}  // namespace posix
