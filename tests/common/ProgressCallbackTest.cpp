#include "common/Logger.h"
#include "common/ProgressCallback.h"

#include "common/OutputCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(NullProgress, IgnoresProgressAndNeverCancels)
{
  const std::unique_ptr<NullProgressCallbacks> owned = NullProgressCallbacks::Create();
  for (ProgressCallback* progress : {g_NullProgress, static_cast<ProgressCallback*>(owned.get())})
  {
    progress->SetAllowCancel(true);
    progress->SetCaption("caption");
    progress->SetStatusLine("status");
    progress->SetStepCount(10);
    progress->SetStepPosition(3);
    progress->AdvanceStep();
    EXPECT_FALSE(progress->WasCancelRequested());
    EXPECT_FALSE(progress->AllowsCancel());
  }
  EXPECT_NE(owned.get(), g_NullProgress);
}

TEST(NullProgress, SendsEveryMessageToTheLogUnchanged)
{
  struct Case { const char* slot; std::function<void(ProgressCallback*, const char*)> call; const char* color; bool detail; };
  const Case cases[] = {
    {"ReportError", [](ProgressCallback* p, const char* m) { p->ReportError(m); }, "\x1b[31m\x1b[1m", false},
    {"ReportWarning", [](ProgressCallback* p, const char* m) { p->ReportWarning(m); }, "\x1b[35m\x1b[1m", false},
    {"ReportInformation", [](ProgressCallback* p, const char* m) { p->ReportInformation(m); }, "\x1b[0m", false},
    {"ReportDebug", [](ProgressCallback* p, const char* m) { p->ReportDebug(m); }, "\x1b[0m", true},
    {"PresentModalError", [](ProgressCallback* p, const char* m) { p->PresentModalError(m); }, "\x1b[31m\x1b[1m", false},
    {"PresentModalInformation", [](ProgressCallback* p, const char* m) { p->PresentModalInformation(m); }, "\x1b[0m", false},
    {"AskModalConfirmation", [](ProgressCallback* p, const char* m) { EXPECT_FALSE(p->AskModalConfirmation(m)); }, "\x1b[0m", false},
  };
  const char* message = "100% done %s %d";
  Logger::EnableTimestamps(false);
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.slot);
    Logger::SetConsoleSinkLevel(3);
    EXPECT_EQ(CaptureOutput([&] { c.call(g_NullProgress, message); }).out,
              c.detail ? "" : std::string(c.color) + message + "\x1b[0m\n");
    Logger::SetConsoleSinkLevel(4);
    EXPECT_EQ(CaptureOutput([&] { c.call(g_NullProgress, message); }).out, std::string(c.color) + message + "\x1b[0m\n");
  }
  Logger::SetConsoleSinkLevel(0);
  Logger::EnableTimestamps(true);
}
