#pragma once

#include <cstdint>
#include <memory>

// How long operations report progress and messages and learn that the user cancelled.
class ProgressCallback
{
public:
  constexpr ProgressCallback() = default;
  virtual ~ProgressCallback();

  virtual bool WasCancelRequested() const = 0;
  virtual bool AllowsCancel() const = 0;
  virtual void SetAllowCancel(bool allow) = 0;
  // The title of the whole operation.
  virtual void SetCaption(const char* caption) = 0;
  virtual void SetStatusLine(const char* status) = 0;
  // The number of steps (the range), and how many are done.
  virtual void SetStepCount(uint32_t count) = 0;
  virtual void SetStepPosition(uint32_t position) = 0;
  virtual void AdvanceStep() = 0;

  virtual void ReportError(const char* message) = 0;
  virtual void ReportWarning(const char* message) = 0;
  virtual void ReportInformation(const char* message) = 0;
  virtual void ReportDebug(const char* message) = 0;
  virtual void PresentModalError(const char* message) = 0;
  virtual bool AskModalConfirmation(const char* question) = 0;
  virtual void PresentModalInformation(const char* message) = 0;

protected:
  ProgressCallback(const ProgressCallback&) = default;
  ProgressCallback& operator=(const ProgressCallback&) = default;
};

// Ignores progress, is never cancelled and sends every message to the log.
class NullProgressCallbacks : public ProgressCallback
{
public:
  constexpr NullProgressCallbacks() = default;

  static std::unique_ptr<NullProgressCallbacks> Create();

  bool WasCancelRequested() const override;
  bool AllowsCancel() const override;
  void SetAllowCancel(bool allow) override;
  void SetCaption(const char* caption) override;
  void SetStatusLine(const char* status) override;
  void SetStepCount(uint32_t count) override;
  void SetStepPosition(uint32_t position) override;
  void AdvanceStep() override;
  void ReportError(const char* message) override;
  void ReportWarning(const char* message) override;
  void ReportInformation(const char* message) override;
  void ReportDebug(const char* message) override;
  void PresentModalError(const char* message) override;
  bool AskModalConfirmation(const char* question) override;
  void PresentModalInformation(const char* message) override;
};

// The shared null object, for callers that were given no callback.
extern ProgressCallback* const g_NullProgress;
