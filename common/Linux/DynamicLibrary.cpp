#include "common/DynamicLibrary.h"

#include "common/Error.h"

#include <fmt/format.h>

#include <dlfcn.h>

#include <utility>

DynamicLibraryHandle::~DynamicLibraryHandle()
{
  Unload();
}

DynamicLibraryHandle::DynamicLibraryHandle(DynamicLibraryHandle&& other) noexcept
  : m_module(std::exchange(other.m_module, nullptr))
{
}

DynamicLibraryHandle& DynamicLibraryHandle::operator=(DynamicLibraryHandle&& other) noexcept
{
  if (this != &other)
  {
    Unload();
    m_module = std::exchange(other.m_module, nullptr);
  }
  return *this;
}

bool DynamicLibraryHandle::Load(const char* file_name, Error* error)
{
  m_module = dlopen(file_name, RTLD_NOW | RTLD_LOCAL);
  if (m_module)
    return true;

  // dlerror() holds the loader's own description of why the library could not be loaded.
  const char* reason = dlerror();
  if (error)
    error->AssignText(fmt::format("Loading {} failed: {}", file_name, reason ? reason : "unknown reason"));
  return false;
}

void* DynamicLibraryHandle::FindSymbol(const char* name) const
{
  return m_module ? dlsym(m_module, name) : nullptr;
}

void DynamicLibraryHandle::Unload()
{
  if (m_module)
    dlclose(std::exchange(m_module, nullptr));
}

std::string DynamicLibraryHandle::VersionedFileName(const char* name, int major, int /*minor*/)
{
  return major < 0 ? fmt::format("lib{}.so", name) : fmt::format("lib{}.so.{}", name, major);
}
