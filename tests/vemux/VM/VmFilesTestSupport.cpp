#include "VmFilesTestSupport.h"

#include "vemux/ImGui/ImGuiManagerState.h"

#include <algorithm>
#include <fstream>

std::string VmFixture(const std::string& name)
{
  return std::string(VM_FIXTURES_DIR) + "/" + name;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
  std::ofstream(path, std::ios::binary)
    .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> LogLines(const LogCapture& log)
{
  std::vector<std::string> lines;
  const std::string text = log.Text();
  size_t start = 0;
  while (start < text.size())
  {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return lines;
}

size_t CountLines(const LogCapture& log, const std::string& part)
{
  const std::vector<std::string> lines = LogLines(log);
  return static_cast<size_t>(
    std::count_if(lines.begin(), lines.end(), [&part](const std::string& line) { return line.find(part) != std::string::npos; }));
}

std::vector<std::string> TakePostedMessages()
{
  std::vector<std::string> messages;
  for (const auto& entry : ImGuiManager::Internal::TakePostedOSDMessages())
    messages.push_back(entry.key + "|" + entry.text);
  return messages;
}
