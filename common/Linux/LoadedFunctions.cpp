#include "common/Linux/LoadedFunctions.h"

#include "common/Error.h"

LoadedFunctions::LoadedFunctions(const char* file_name) : m_file_name(file_name)
{
  Error error;
  if (!m_handle.Load(file_name, &error))
    m_problem = error.description;
}
