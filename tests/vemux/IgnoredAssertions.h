#pragma once

#include "common/Assertions.h"

#include <string>
#include <vector>

// While alive, every failed assertion is recorded and ignored, so a test can check what was
// reported and that the code went on as the report's caller intends.
class IgnoredAssertions
{
public:
  IgnoredAssertions() : m_previous(SetAssertionPolicy(Record)) { Reports().clear(); }
  ~IgnoredAssertions() { SetAssertionPolicy(m_previous); }
  IgnoredAssertions(const IgnoredAssertions&) = delete;
  IgnoredAssertions& operator=(const IgnoredAssertions&) = delete;

  // The report texts, each naming the function and holding the message.
  const std::vector<std::string>& reports() const { return Reports(); }

private:
  static std::vector<std::string>& Reports()
  {
    static std::vector<std::string> reports;
    return reports;
  }
  static AssertionChoice Record(const char* report_text)
  {
    Reports().emplace_back(report_text);
    return AssertionChoice::Ignore;
  }

  AssertionPolicy m_previous;
};
