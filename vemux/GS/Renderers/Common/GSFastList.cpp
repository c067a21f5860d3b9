#include "vemux/GS/Renderers/Common/GSFastList.h"

#include "common/Assertions.h"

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
  // The compiler writes "bool FastList<T>::Grow() [with T = GSTexture*]".
  const std::string_view text(pretty_function);
  constexpr std::string_view marker = "T = ";
  const size_t start = text.find(marker);
  if (start == std::string_view::npos)
    return "FastList::Grow";
  std::string_view type = text.substr(start + marker.size());
  type = type.substr(0, type.find_first_of(";]"));
  if (!type.empty() && type.back() == '*')
  {
    type.remove_suffix(1);
    while (!type.empty() && type.back() == ' ')
      type.remove_suffix(1);
    return "FastList<class " + std::string(type) + " *>::Grow";
  }
  return "FastList<struct " + std::string(type) + ">::Grow";
}

void GSFastListOutOfMemory(size_t bytes)
{
  std::fprintf(stderr, "FastList: out of memory: cannot allocate %zu bytes for its slots\n", bytes);
  std::fflush(stderr);
  std::abort();
}
