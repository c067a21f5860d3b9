#include "common/Linux/LoadedFunctions.h"

#include "common/Error.h"

#include <dlfcn.h>

LoadedFunctions::LoadedFunctions(const char* file_name) : m_file_name(file_name)
{
  Error error;
  if (!m_handle.Load(file_name, &error))
  {
    m_problem = error.description;
    return;
  }
  // The library stays in the process once loaded: the threads, connections and allocations it
  // makes may outlive the objects that use it, up to the process's end.
  if (void* pinned = dlopen(file_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
    dlclose(pinned);
}
