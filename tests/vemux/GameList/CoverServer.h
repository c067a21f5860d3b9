// The cover server of scripts/fixtures/gamelist on a free port of 127.0.0.1, for as long as the
// object lives.
#pragma once

#include "GameListTestSupport.h"
#include "HelperProcess.h"

#include <string>
#include <vector>

// The cover server of scripts/fixtures/gamelist, with the log of the paths it was asked for.
class CoverServer
{
public:
  explicit CoverServer(const std::string& log)
    : m_log(log), m_helper({"/usr/bin/python3", GameListScript("cover-server.py"), log})
  {
    const std::string line = m_helper.ReadLine();
    EXPECT_EQ(line.rfind("port ", 0), 0u) << line;
    m_port = line.substr(5);
  }

  std::string Url(const std::string& path, const char* host = "127.0.0.1") const
  {
    return std::string("http://") + host + ":" + m_port + path;
  }
  // The server's next event line.
  std::string Event() { return m_helper.ReadLine(); }
  // Per request: the raw path, the path decoded, and encoded again as urllib.parse.quote does.
  std::vector<std::vector<std::string>> Requests() const
  {
    std::vector<std::vector<std::string>> requests;
    for (const std::string& line : SplitLines(ReadBytes(m_log)))
    {
      std::vector<std::string> fields;
      size_t start = 0;
      for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
      fields.push_back(line.substr(start));
      requests.push_back(fields);
    }
    return requests;
  }

private:
  std::string m_log;
  HelperProcess m_helper;
  std::string m_port;
};
