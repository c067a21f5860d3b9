#pragma once

#include <string>

class Error;

// A library loaded at run time. Destroying a loaded handle unloads it.
class DynamicLibraryHandle
{
public:
  DynamicLibraryHandle() = default;
  ~DynamicLibraryHandle();
  DynamicLibraryHandle(const DynamicLibraryHandle&) = delete;
  DynamicLibraryHandle& operator=(const DynamicLibraryHandle&) = delete;
  DynamicLibraryHandle(DynamicLibraryHandle&& other) noexcept;
  DynamicLibraryHandle& operator=(DynamicLibraryHandle&& other) noexcept;

  // Loads by file name with the system's search order. Callers load into an empty handle.
  bool Load(const char* file_name, Error* error);
  void* FindSymbol(const char* name) const;
  void Unload();
  bool IsLoaded() const { return m_module != nullptr; }

  // The file name of a versioned library: "libname.so.major", or "libname.so" when major is
  // negative. The minor number is not part of Linux file names.
  static std::string VersionedFileName(const char* name, int major, int minor);

private:
  void* m_module = nullptr;
};
