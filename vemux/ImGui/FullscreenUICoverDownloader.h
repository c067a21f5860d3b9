// The cover downloader pop-up: cover address templates the player enters, and a worker thread that
// downloads a cover for every game without one while the pop-up shows its progress. GS thread;
// the worker reaches the interface only through GS-thread calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FullscreenUI {

// Opens the pop-up with an empty text and the switches off.
void OpenCoverDownloader();
void DrawCoverDownloaderWindow();
// Stops and joins a running worker, closes the pop-up and clears its inputs.
void CloseCoverDownloader();
// The worker: downloads from the templates, then queues the failure toast (after an error) and
// the emptying of the cover cache to the GS thread.
void CoverDownloaderThreadFunc(std::vector<std::string> url_templates);

namespace Internal {

// What a run reported so far, as the pop-up reads it.
struct CoverDownloadStatus
{
  bool running = false;
  bool error = false;
  std::string text;
  int32_t progress_max = 0;
  int32_t progress_value = 0;
};
CoverDownloadStatus CoverDownloaderStatus();
// The URL text box's contents.
char* CoverDownloaderText();
// A worker object exists, joined or not.
bool CoverDownloaderHasWorker();
bool CoverDownloaderUseTitles();

} // namespace Internal

} // namespace FullscreenUI
