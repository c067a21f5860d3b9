#pragma once

#include "ExceptionModel.h"

#include "common/Logger.h"
#include "common/OutputCapture.h"

#include <string>
#include <vector>

// The lines `fn` writes to the console at levels up to information, as the model's error and
// warning lines (told apart by their colour). Lines of other colours come back as warnings
// prefixed with "colour?".
template <typename F>
std::vector<eeref::LogLine> ConsoleLogLines(F&& fn)
{
  Logger::EnableTimestamps(false);
  Logger::SetConsoleSinkLevel(3);
  const CapturedOutput output = CaptureOutput(fn);
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);

  const std::string kError = "\x1b[31m\x1b[1m";
  const std::string kWarning = "\x1b[35m\x1b[1m";
  const std::string kReset = "\x1b[0m";
  std::vector<eeref::LogLine> lines;
  size_t start = 0;
  while (start < output.out.size())
  {
    size_t end = output.out.find('\n', start);
    if (end == std::string::npos)
      end = output.out.size();
    std::string line = output.out.substr(start, end - start);
    start = end + 1;
    if (line.size() >= kReset.size() && line.compare(line.size() - kReset.size(), kReset.size(), kReset) == 0)
      line.resize(line.size() - kReset.size());
    if (line.rfind(kError, 0) == 0)
      lines.push_back({eeref::LogLevel::Error, line.substr(kError.size())});
    else if (line.rfind(kWarning, 0) == 0)
      lines.push_back({eeref::LogLevel::Warning, line.substr(kWarning.size())});
    else
      lines.push_back({eeref::LogLevel::Warning, "colour?" + line});
  }
  return lines;
}
