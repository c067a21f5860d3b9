#include "platform/posix/SharedLibrary.h"

#include <dlfcn.h>

namespace posix {
namespace {

std::string loaderError(const char* fallback)
{
  const char* reason = dlerror();
  return reason ? reason : fallback;
}

}  // namespace

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
  if (this != &other) {
    if (handle_)
      dlclose(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

SharedLibrary::~SharedLibrary()
{
  if (handle_)
    dlclose(handle_);
}

bool SharedLibrary::open(const std::string& name, std::string* error)
{
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error)
      *error = loaderError("the library could not be loaded");
    return false;
  }
  if (handle_)
    dlclose(handle_);
  handle_ = handle;
  return true;
}

void* SharedLibrary::symbol(const char* name, std::string* error) const
{
  if (!handle_) {
    if (error)
      *error = "no library is loaded";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address && error)
    *error = loaderError("the symbol is missing");
  return address;
}

}  // namespace posix
