#include "vemux/GS/Renderers/Common/GSMessages.h"

#include "common/Logger.h"

#include <atomic>

namespace {

std::atomic<GSMessages::Sink> s_sink{nullptr};

} // namespace

void GSMessages::SetSink(Sink sink)
{
  s_sink.store(sink, std::memory_order_release);
}

bool GSMessages::HasSink()
{
  return s_sink.load(std::memory_order_acquire) != nullptr;
}

void GSMessages::QueueIconOSDMessage(std::string_view key, std::string_view icon, std::string_view message,
                                     float seconds)
{
  if (const Sink sink = s_sink.load(std::memory_order_acquire))
    sink(key, icon, message, seconds);
  else
    Logger::FormatAndWrite(3, 0, "OSD [{}]: {}", key, message);
}
