#include "vemux/GS/Renderers/Common/GSFastList.h"

#include "common/Assertions.h"
#include "common/TextUtil.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

void GSFastListReportFull(const char* function)
{
  ReportAssertionFailure("\\vemux\\vemux\\GS\\Renderers\\Common\\GSFastList", 220, function,
                         "FastList size maxed out at USHRT_MAX (65535) elements, cannot grow futhermore.");
}

std::string GSFastListGrowFunctionName(const char* pretty_function)
{
  // g++ writes "bool FastList<T>::Grow() [with T = GSTexture*]", clang "[T = GSTexture *]", and
  // each names the anonymous namespace its own way.
  const std::string_view text(pretty_function);
  constexpr std::string_view marker = "T = ";
  const size_t start = text.find(marker);
  if (start == std::string_view::npos)
    return "FastList::Grow";
  std::string_view type_text = text.substr(start + marker.size());
  type_text = type_text.substr(0, type_text.find_first_of(";]"));
  std::string type(type_text);
  TextUtil::ReplaceEvery(type, "(anonymous namespace)", "{anonymous}");
  if (!type.empty() && type.back() == '*')
  {
    type.pop_back();
    while (!type.empty() && type.back() == ' ')
      type.pop_back();
    return "FastList<class " + type + " *>::Grow";
  }
  return "FastList<struct " + type + ">::Grow";
}

void GSFastListOutOfMemory(size_t bytes)
{
  std::fprintf(stderr, "FastList: out of memory: cannot allocate %zu bytes for its slots\n", bytes);
  std::fflush(stderr);
  std::abort();
}
