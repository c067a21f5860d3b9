#pragma once

#include "common/Logger.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

// Sends log lines of levels up to information (or up to `level`) to a scratch file while it
// lives, without timestamps, so that tests can read the messages a call wrote.
class LogRecorder
{
public:
  explicit LogRecorder(LogLevel level = 3)
  {
    char path[] = "/tmp/vemux-log-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0)
      close(fd);
    m_path = path;
    Logger::EnableTimestamps(false);
    Logger::SetFileSink(level, m_path);
  }
  ~LogRecorder()
  {
    Logger::SetFileSink(0, {});
    Logger::EnableTimestamps(true);
    unlink(m_path.c_str());
  }
  LogRecorder(const LogRecorder&) = delete;
  LogRecorder& operator=(const LogRecorder&) = delete;

  // Everything written so far, one message per line.
  std::string Text() const
  {
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::string m_path;
};
