#pragma once

// Setting the game up from the page: one install worker at a time.
namespace launcher {

// The page's "installiso". Window thread; returns at once.
void installFromImage();
// Waits for the install worker when one was started and not yet waited for.
void joinInstallWorker();

}  // namespace launcher
