// Demangles thousands of generated names, and byte mutations of them, in each style through
// legacy_demangle_filter and through c++filt 2.16 (package binutils-h8300-hms), one process of
// each per style and option set. Every line on which the two differ must be a case of the
// difference table.
#include "syb/legacy_demangler/FilterRunner.h"
#include "syb/legacy_demangler/LegacyDemanglerDifferences.h"
#include "syb/legacy_demangler/LegacyNameGenerator.h"

#include "syb/legacy_demangler/legacy_demangler.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kCxxStyles[] = {"auto", "gnu", "lucid", "arm", "hp", "edg"};

std::string filter_options(const std::string& style, bool params)
{
  return std::string(params ? "" : " -p") + " -s " + style;
}

class LegacyDemanglerDifferential : public ::testing::Test
{
protected:
  FilterRunner reference(const std::string& style, bool params) const
  {
    return FilterRunner("h8300-hms-c++filt -n" + filter_options(style, params), m_folder.path());
  }

  FilterRunner ours(const std::string& style, bool params) const
  {
    return FilterRunner(std::string(VEMUX_BINARY_DIR) + "/tests/syb/legacy_demangler/legacy_demangle_filter"
                          + filter_options(style, params),
                        m_folder.path());
  }

  // Compares the two filters on the names and fails for every difference the table does not
  // explain; returns how many lines each case of the table explained.
  void compare(const std::string& style, bool params, const std::vector<std::string>& names)
  {
    SCOPED_TRACE(style + (params ? "" : " -p"));
    const std::vector<std::optional<std::string>> expected = reference(style, params).run(names);
    const std::vector<std::optional<std::string>> actual = ours(style, params).run(names);
    ASSERT_EQ(expected.size(), names.size());
    ASSERT_EQ(actual.size(), names.size());
    const ReferenceAfterFiller after_filler = [this](const Mismatch& m, const std::string& filler) {
      return reference(m.style, m.params).run({filler, m.name}).at(1);
    };
    for (std::size_t i = 0; i < names.size(); i++)
    {
      ASSERT_TRUE(actual[i].has_value()) << "legacy_demangle_filter crashed on " << names[i];
      if (expected[i] == actual[i])
        continue;
      const Mismatch mismatch{style, params, names[i], expected[i], *actual[i]};
      if (const LegacyDifference* difference = explain_mismatch(mismatch, after_filler))
        m_explained[difference->case_name]++;
      else
        ADD_FAILURE() << names[i] << "\n  c++filt 2.16: " << expected[i].value_or("(crashed)")
                      << "\n  ours:         " << *actual[i];
    }
    m_lines += names.size();
  }

  void TearDown() override
  {
    std::string summary;
    for (const auto& [name, count] : m_explained)
      summary += "\n  " + std::to_string(count) + "  " + name;
    RecordProperty("compared_lines", static_cast<int>(m_lines));
    std::printf("%zu lines compared; differences explained by the table:%s\n", m_lines, summary.c_str());
  }

  ScratchFolder m_folder;
  std::map<std::string, int> m_explained;
  std::size_t m_lines = 0;
};

TEST_F(LegacyDemanglerDifferential, GeneratedNamesReadAsTheReferenceReadsThem)
{
  LegacyNameGenerator generator(20261215);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++)
    names.push_back(generator.cxx_name());
  for (const char* style : kCxxStyles)
  {
    compare(style, true, names);
    compare(style, false, names);
  }
}

TEST_F(LegacyDemanglerDifferential, MutatedNamesReadAsTheReferenceReadsThem)
{
  LegacyNameGenerator generator(77);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++)
    names.push_back(generator.mutate(generator.cxx_name()));
  for (const char* style : kCxxStyles)
    compare(style, true, names);
}

TEST_F(LegacyDemanglerDifferential, GnatNamesReadAsTheReferenceReadsThem)
{
  LegacyNameGenerator generator(5);
  std::vector<std::string> names;
  for (int i = 0; i < 3000; i++)
  {
    const std::string name = generator.gnat_name();
    names.push_back(i % 3 == 2 ? generator.mutate(name) : name);
  }
  compare("gnat", true, names);
}

// Each row of the table holds: the rules read its example as stated, c++filt 2.16 reads (or
// crashes on) it as stated, and the row's test recognises it.
TEST_F(LegacyDemanglerDifferential, DifferenceTableExamplesHold)
{
  for (std::size_t i = 0; i < kLegacyDifferenceCount; i++)
  {
    const LegacyDifference& row = kLegacyDifferences[i];
    SCOPED_TRACE(row.case_name);
    int style = 0;
    for (const syb::LegacyDemangleStyle& entry : syb::style_table)
      if (std::string(entry.name) == row.style)
        style = entry.bits;
    char* demangled = syb::legacy_demangle(row.example, syb::LEGACY_OPT_PARAMS | syb::LEGACY_OPT_QUALIFIERS | style);
    EXPECT_EQ(demangled ? std::string(demangled) : std::string(row.example), row.ours);
    std::free(demangled);

    const ReferenceAfterFiller after_filler = [this](const Mismatch& m, const std::string& filler) {
      return reference(m.style, m.params).run({filler, m.name}).at(1);
    };
    const std::optional<std::string> expected = reference(row.style, true).run({row.example}).at(0);
    switch (row.reading)
    {
      case ReferenceReading::text:
        EXPECT_EQ(expected, std::optional<std::string>(row.reference));
        break;
      case ReferenceReading::crashes:
        EXPECT_EQ(expected, std::nullopt);
        break;
      case ReferenceReading::past_the_name:
      {
        const Mismatch example{row.style, true, row.example, std::nullopt, row.ours};
        EXPECT_NE(after_filler(example, std::string(400, 'A')), after_filler(example, std::string(400, 'z')));
        break;
      }
    }

    const Mismatch mismatch{row.style, true, row.example, expected, row.ours};
    EXPECT_EQ(explain_mismatch(mismatch, after_filler), &row);
  }
}

} // namespace
