// Two threads demangling at once (the symbol worker and a module hook, say) give what one
// thread alone gives: every call keeps its own state, class-template literals included.
#include "syb/legacy_demangler/LegacyNameGenerator.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Job
{
  std::string name;
  int options;
};

std::string demangle(const Job& job)
{
  char* text = syb::legacy_demangle(job.name.c_str(), job.options);
  std::string result = text ? text : "(null)";
  std::free(text);
  return result;
}

// A class template in the ARM and EDG form, "Name__pt__<count>_<arguments>", as a counted
// class name.
std::string class_template(const std::string& name, const char* anchor, const std::string& arguments)
{
  const std::string segment = name + anchor + std::to_string(arguments.size() + 1) + "_" + arguments;
  return std::to_string(segment.size()) + segment;
}

std::vector<Job> template_names()
{
  constexpr int P = syb::LEGACY_OPT_PARAMS | syb::LEGACY_OPT_QUALIFIERS;
  std::vector<Job> jobs;
  LegacyNameGenerator generator(99);
  for (int i = 0; i < 1500; i++)
  {
    // Class templates with numeric literals in the ARM style and in the default style (which
    // knows the EDG forms), and generated GNU names.
    const std::string n = std::to_string(i);
    jobs.push_back({"f__" + class_template("Foo", "__pt__", "XiL" + n) + "Fv", P | syb::LEGACY_STYLE_ARM});
    jobs.push_back({"g__" + class_template("Bar", "__tm__", "L-" + n) + "Fi", P});
    jobs.push_back({generator.cxx_name(), P});
  }
  return jobs;
}

TEST(LegacyDemanglerThreads, TwoThreadsGiveTheSingleThreadedResults)
{
  const std::vector<Job> jobs = template_names();
  std::vector<std::string> expected;
  for (const Job& job : jobs)
    expected.push_back(demangle(job));

  std::vector<std::vector<std::string>> results(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; t++)
  {
    threads.emplace_back([&, t] {
      // The two threads walk the names in opposite orders so that different names overlap.
      for (int round = 0; round < 3; round++)
        for (std::size_t i = 0; i < jobs.size(); i++)
          results[t].push_back(demangle(jobs[t == 0 ? i : jobs.size() - 1 - i]));
    });
  }
  for (std::thread& thread : threads)
    thread.join();

  for (int t = 0; t < 2; t++)
  {
    ASSERT_EQ(results[t].size(), 3 * jobs.size());
    for (std::size_t k = 0; k < results[t].size(); k++)
    {
      const std::size_t i = k % jobs.size();
      const std::size_t job = t == 0 ? i : jobs.size() - 1 - i;
      ASSERT_EQ(results[t][k], expected[job]) << jobs[job].name;
    }
  }
  EXPECT_EQ(expected[0], "Foo<(int)0>::f(void)");
  EXPECT_EQ(expected[1], "Bar<-0>::g(int)");
}

} // namespace
