// GTK's file chooser behind the file-open dialog, shown by the web view module over the owner's
// page. GTK's open dialog only ever accepts a file that exists in a folder that exists, which is
// what FOS_PATHMUSTEXIST and FOS_FILEMUSTEXIST ask; FOS_FORCEFILESYSTEM keeps it to local files.
// The dialog's other options have no GTK counterpart.

#include "platform/filepicker/DialogState.h"
#include "platform/webview/GtkDialogs.h"
#include "platform/win32/Utf8Text.h"

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using win32_internal::narrow;

namespace {

class GtkDialog final : public filepicker_internal::DialogState {
public:
  HRESULT STDMETHODCALLTYPE Show(HWND owner) override
  {
    setup_.owner = owner;
    webview::OpenFileRequest request{
        narrow(setup_.title), {}, narrow(setup_.folder), (setup_.options & FOS_FORCEFILESYSTEM) != 0};
    for (const auto& [name, patterns] : setup_.types)
      request.types.push_back({narrow(name), narrow(patterns)});
    const std::optional<std::string> path = webview::chooseFileToOpen(owner, request);
    if (!path)
      return E_FAIL;
    if (path->empty())
      return HRESULT_FROM_WIN32(ERROR_CANCELLED);
    choose(win32_internal::widen(*path));
    return S_OK;
  }
};

}  // namespace

namespace filepicker_internal {

ComPtr<IFileOpenDialog> makeGtkDialog()
{
  return Make<GtkDialog>();
}

}  // namespace filepicker_internal
