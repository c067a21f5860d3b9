#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO that nobody writes to. An ordinary open of it for reading waits for a writer; a call that
// still waits after a few seconds is let go by writers that come and go, so that a check on it
// fails instead of hanging the test.
class UnwrittenFifo
{
public:
  explicit UnwrittenFifo(std::string path) : m_path(std::move(path))
  {
    EXPECT_EQ(mkfifo(m_path.c_str(), 0600), 0) << m_path;
  }
  ~UnwrittenFifo() { unlink(m_path.c_str()); }
  UnwrittenFifo(const UnwrittenFifo&) = delete;
  UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

  const std::string& Path() const { return m_path; }

  // Runs the call on a thread of its own; true when it returned with no writer ever coming.
  bool ReturnsAlone(const std::function<void()>& call) const
  {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
      return true;
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    {
      const int writer = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (writer >= 0)
        close(writer);
    }
    return false;
  }

private:
  std::string m_path;
};
