#pragma once

#include "common/DynamicLibrary.h"

#include <string>

// A library the process loads at run time and keeps to its end, and functions looked up in it (or
// in the libraries it depends on). Problem() says why it cannot be used: it would not load, or a function looked up is
// missing; it is empty while every function was found.
class LoadedFunctions
{
public:
  explicit LoadedFunctions(const char* file_name);

  template <typename Function>
  void Find(Function*& slot, const char* name)
  {
    slot = reinterpret_cast<Function*>(m_handle.FindSymbol(name));
    if (!slot && m_problem.empty())
      m_problem = m_file_name + " has no " + name;
  }

  const std::string& Problem() const { return m_problem; }

private:
  DynamicLibraryHandle m_handle;
  std::string m_file_name;
  std::string m_problem;
};
