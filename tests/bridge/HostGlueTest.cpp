// The host services a front end would provide, as the bridge answers them: reports go to the
// log, unsupported work is reported and dropped, the rest answer without a user interface.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Assertions.h"
#include "common/Logger.h"
#include "common/OutputCapture.h"
#include "common/ProgressCallback.h"
#include "vemux/Host/HostServices.h"
#include "vemux/VM/VMManager.h"

namespace {

// Console colour sequences of the two report colours, and the reset that ends every line.
constexpr char kInfoColour[] = "\x1b[37m";
constexpr char kErrorColour[] = "\x1b[31m\x1b[1m";
constexpr char kReset[] = "\x1b[0m";

class HostReports : public testing::Test
{
protected:
  void SetUp() override { Logger::EnableTimestamps(false); }
  void TearDown() override
  {
    Logger::SetConsoleSinkLevel(0);
    Logger::EnableTimestamps(true);
  }
};

struct ReportCase
{
  const char* what;
  LogLevel console_level;
  void (*report)(std::string_view title, std::string_view message);
  const char* title;
  const char* message;
  std::string out;  // what standard output receives
  std::string err;  // what standard error receives
};

TEST_F(HostReports, ReportsEndInTheLogWithTheirLevelAndColour)
{
  const std::vector<ReportCase> cases = {
      {"info with a title", 3, Host::ReportInfoAsync, "Controller", "Pad connected",
       std::string(kInfoColour) + "ReportInfoAsync: Controller: Pad connected" + kReset + "\n", ""},
      {"info without a title", 3, Host::ReportInfoAsync, "", "Pad connected",
       std::string(kInfoColour) + "ReportInfoAsync: Pad connected" + kReset + "\n", ""},
      {"info with an empty message", 4, Host::ReportInfoAsync, "Controller", "", "", ""},
      {"info while the console takes only warnings", 2, Host::ReportInfoAsync, "Controller", "Pad connected", "", ""},
      {"error with a title", 1, Host::ReportErrorAsync, "GS", "Failed to open",
       "", std::string(kErrorColour) + "ReportErrorAsync: GS: Failed to open" + kReset + "\n"},
      {"error without a title", 4, Host::ReportErrorAsync, "", "Failed to open",
       "", std::string(kErrorColour) + "ReportErrorAsync: Failed to open" + kReset + "\n"},
      {"error with an empty message", 4, Host::ReportErrorAsync, "GS", "", "", ""},
      {"error while every sink is off", 0, Host::ReportErrorAsync, "GS", "Failed to open", "", ""},
  };
  for (const ReportCase& c : cases)
  {
    SCOPED_TRACE(c.what);
    Logger::SetConsoleSinkLevel(c.console_level);
    const CapturedOutput output = CaptureOutput([&] { c.report(c.title, c.message); });
    EXPECT_EQ(output.out, c.out);
    EXPECT_EQ(output.err, c.err);
  }
}

std::string g_assertion_report;

AssertionChoice RecordAndIgnore(const char* text)
{
  g_assertion_report = text;
  return AssertionChoice::Ignore;
}

TEST(HostGlue, WorkForTheCPUThreadIsReportedAsAnAssertionAndDroppedUnrun)
{
  auto ran = std::make_shared<bool>(false);
  std::function<void()> work = [ran] { *ran = true; };
  const AssertionPolicy previous = SetAssertionPolicy(RecordAndIgnore);
  g_assertion_report.clear();
  const std::string err = CaptureOutput([&] { Host::RunOnCPUThread(std::move(work), true); }).err;
  SetAssertionPolicy(previous);

  EXPECT_FALSE(*ran);
  EXPECT_EQ(ran.use_count(), 1) << "the callable was kept somewhere";
  EXPECT_NE(err.find("assertion failed in function Host::RunOnCPUThread: Not implemented"), std::string::npos) << err;
  EXPECT_NE(g_assertion_report.find("\n\nNot implemented\n\n"), std::string::npos) << g_assertion_report;
}

TEST(HostGlue, StopRequestMovesTheMachineToStopping)
{
  struct StateCase
  {
    VMState state;
    bool live;
  };
  constexpr StateCase kStates[] = {
      {VMState::None, false},    {VMState::Starting, false},  {VMState::Running, true},
      {VMState::Paused, true},   {VMState::Resetting, true},  {VMState::Stopping, false},
  };
  for (const StateCase& c : kStates)
  {
    SCOPED_TRACE(static_cast<int>(c.state));
    VMManager::ChangeVMState(c.state);
    EXPECT_EQ(VMManager::IsVMLive(), c.live);
    Host::RequestVMStop();
    EXPECT_EQ(VMManager::GetState(), VMState::Stopping);
    EXPECT_FALSE(VMManager::IsVMLive());
  }
  VMManager::ChangeVMState(VMState::None);
}

TEST(HostGlue, FileSelectorAnswersOnceWithAnEmptyPathAndLetsGoOfItsArguments)
{
  std::vector<std::string> paths;
  auto token = std::make_shared<int>(0);
  Host::FileSelectorCallback callback = [&paths, token](const std::string& path) { paths.push_back(path); };
  Host::OpenFileSelectorStub("Select Disc Image", false, std::move(callback), {"*.iso", "*.chd"});
  EXPECT_EQ(paths, std::vector<std::string>{""});
  EXPECT_EQ(token.use_count(), 1) << "the callback was kept somewhere";
}

TEST(HostGlue, ServicesWithoutAUserInterfaceAnswerEmpty)
{
  EXPECT_EQ(Host::ReadClipboardText(), "");

  const std::unique_ptr<ProgressCallback> first = Host::MakeNullProgress();
  const std::unique_ptr<ProgressCallback> second = Host::MakeNullProgress();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second) << "each call makes a new object";
  EXPECT_NE(dynamic_cast<NullProgressCallbacks*>(first.get()), nullptr);
  EXPECT_FALSE(first->WasCancelRequested());
}

}  // namespace
