#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets (or, with a null value, removes) one environment variable for the life of the object and
// restores it afterwards. Only for tests that run no other thread.
class EnvironmentOverride
{
public:
  EnvironmentOverride(const char* name, const char* value) : m_name(name)
  {
    if (const char* old = std::getenv(name))
      m_old = old;
    Apply(value);
  }
  ~EnvironmentOverride() { Apply(m_old ? m_old->c_str() : nullptr); }
  EnvironmentOverride(const EnvironmentOverride&) = delete;
  EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
  void Apply(const char* value)
  {
    if (value)
      setenv(m_name.c_str(), value, 1);
    else
      unsetenv(m_name.c_str());
  }

  std::string m_name;
  std::optional<std::string> m_old;
};
