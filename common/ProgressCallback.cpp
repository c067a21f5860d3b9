#include "common/ProgressCallback.h"

#include "common/Logger.h"

namespace {

constinit NullProgressCallbacks s_null_progress;

} // namespace

constinit ProgressCallback* const g_NullProgress = &s_null_progress;

ProgressCallback::~ProgressCallback() = default;

std::unique_ptr<NullProgressCallbacks> NullProgressCallbacks::Create()
{
  return std::make_unique<NullProgressCallbacks>();
}

bool NullProgressCallbacks::WasCancelRequested() const
{
  return false;
}

bool NullProgressCallbacks::AllowsCancel() const
{
  return false;
}

void NullProgressCallbacks::SetAllowCancel(bool)
{
}

void NullProgressCallbacks::SetCaption(const char*)
{
}

void NullProgressCallbacks::SetStatusLine(const char*)
{
}

void NullProgressCallbacks::SetStepCount(uint32_t)
{
}

void NullProgressCallbacks::SetStepPosition(uint32_t)
{
}

void NullProgressCallbacks::AdvanceStep()
{
}

// Messages are passed as arguments, never as formats, so a '%' in them is printed as it is.
void NullProgressCallbacks::ReportError(const char* message)
{
  LogError("%s", message);
}

void NullProgressCallbacks::ReportWarning(const char* message)
{
  LogWarning("%s", message);
}

void NullProgressCallbacks::ReportInformation(const char* message)
{
  LogInfo("%s", message);
}

void NullProgressCallbacks::ReportDebug(const char* message)
{
  LogVerbose("%s", message);
}

void NullProgressCallbacks::PresentModalError(const char* message)
{
  LogError("%s", message);
}

bool NullProgressCallbacks::AskModalConfirmation(const char* question)
{
  LogInfo("%s", question);
  return false;
}

void NullProgressCallbacks::PresentModalInformation(const char* message)
{
  LogInfo("%s", message);
}
