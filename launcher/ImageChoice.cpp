#include "launcher/ImageChoice.h"

#include "launcher/DiscCheck.h"
#include "launcher/Launcher.h"
#include "launcher/PageHost.h"
#include "launcher/PagePost.h"
#include "platform/filepicker/FileDialog.h"
#include "platform/posix/FileStatus.h"
#include "platform/win32/Wrl.h"

#include <vector>

using Microsoft::WRL::ComPtr;

namespace launcher {
namespace {

struct DialogSetup {
  const wchar_t* title;
  std::vector<COMDLG_FILTERSPEC> types;
  std::filesystem::path folder;  // empty: the dialog's default
};

std::filesystem::path showDialog(const DialogSetup& setup)
{
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog))))
    return {};
  dialog->SetFileTypes(static_cast<UINT>(setup.types.size()), setup.types.data());
  dialog->SetTitle(setup.title);
  FILEOPENDIALOGOPTIONS options = 0;
  if (SUCCEEDED(dialog->GetOptions(&options)))
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
  if (!setup.folder.empty()) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(fromUtf8(pathToUtf8(setup.folder)).c_str(), nullptr, IID_PPV_ARGS(&folder))))
      dialog->SetFolder(folder.Get());
  }
  if (FAILED(dialog->Show(mainWindow.load())))
    return {};
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(&item)) || !item)
    return {};
  LPWSTR name = nullptr;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name)) || !name)
    return {};
  const std::filesystem::path path = pathFromUtf8(toUtf8(name));
  CoTaskMemFree(name);
  return path;
}

}  // namespace

std::filesystem::path pickDiscImage()
{
  const std::string remembered = launcherIni.get("game", "iso", "");
  return showDialog({L"Select your Talvoro (USA) disc image",
                     {{L"PS2 disc images (*.iso, *.bin, *.img)", L"*.iso;*.bin;*.img"}, {L"All files", L"*.*"}},
                     remembered.empty() ? std::filesystem::path() : pathFromUtf8(remembered).parent_path()});
}

std::filesystem::path pickManualPdf()
{
  return showDialog({L"Select your Talvoro manual (PDF)", {{L"PDF manual (*.pdf)", L"*.pdf"}}, {}});
}

void browseForImage()
{
  const std::filesystem::path image = pickDiscImage();
  if (image.empty())
    return;
  const DiscCheck check = checkDiscImage(image, kGameSerial);
  if (check.ok) {
    launcherIni.set("game", "iso", pathToUtf8(image));
    (void)launcherIni.save(exeDir / "launcher.ini");
  }
  sendToPage(fromUtf8(std::string(check.ok ? "iso:ok|" : "iso:bad|") + pathToUtf8(image) + "|" + check.message));
}

bool isIsoFound()
{
  const std::string image = launcherIni.get("game", "iso", "");
  return !image.empty() && posix::entryExists(pathFromUtf8(image));
}

}  // namespace launcher
