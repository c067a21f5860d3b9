#pragma once

// The page's "manual" and "manualpick": pictures of the manual's pages, rendered once.
namespace launcher {

// Window thread. Reuses a complete set of pictures unless pick; otherwise finds the PDF
// (remembered, the assets' copy, or the dialog) and starts the render worker.
void openManual(bool pick);
// Waits for the render worker when one was started and not yet waited for.
void joinManualWorker();

}  // namespace launcher
