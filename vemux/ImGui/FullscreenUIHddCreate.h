// Hard-disk image creation for the settings pages: each image is written on a worker thread of
// its own while a progress dialog shows how far it got; a toast reports the outcome.
#pragma once

#include "vemux/DEV9/ATA/HddCreate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace FullscreenUI {

class HddCreateInProgress final : public HddCreate
{
public:
  HddCreateInProgress(std::string path, uint64_t size, std::string progress_id);
  ~HddCreateInProgress() override;

  // UI thread. Deletes an existing file at `path` and starts writing an image of `size_gb` GiB;
  // true when the worker runs. Refused while another creation writes the same path.
  static bool StartCreation(const std::string& path, int size_gb);

  const std::string& Path() const { return filePath; }
  const std::string& ProgressId() const { return progress_id; }
  bool Canceled() const { return canceled; }

protected:
  void Init() override;
  void Cleanup() override;
  void SetFileProgress(uint64_t current_size) override;

private:
  const std::string progress_id;
  int required_mib = 0;
};

// Cancels every running creation and waits for its worker, which removes its partial file. Called
// when the interface shuts down.
void CancelHddCreations();

namespace Internal {

// The creations registered now.
size_t RunningHddCreations();
// Tests: called on the worker before each progress report with the MiB written; null for none.
void SetHddProgressHookForTests(std::function<void(HddCreateInProgress&, int written_mib)> hook);
// Tests: starts the worker thread instead of std::thread (it may throw std::system_error); null
// restores std::thread.
void SetHddWorkerStartForTests(std::function<std::thread(std::function<void()>)> start);

} // namespace Internal

} // namespace FullscreenUI
