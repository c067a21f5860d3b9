#include "platform/richpresence/RichPresence.h"

#include "common/Error.h"

namespace {

RichPresence::Script* s_script = nullptr;

} // namespace

bool RichPresence::Initialize(std::string_view, Error* error)
{
  if (!s_script || !s_script->available)
  {
    Error::ReportText(error, "Rich presence is not available on this platform.");
    return false;
  }
  s_script->initializations++;
  return true;
}

void RichPresence::UpdatePresence(const Activity& activity)
{
  if (s_script)
    s_script->published.push_back(activity);
}

void RichPresence::ClearPresence()
{
  if (s_script)
    s_script->clears++;
}

void RichPresence::RunCallbacks()
{
  if (s_script)
    s_script->callback_runs++;
}

void RichPresence::Shutdown()
{
  if (s_script)
    s_script->shutdowns++;
}

void RichPresence::SetScriptForTests(Script* script)
{
  s_script = script;
}
