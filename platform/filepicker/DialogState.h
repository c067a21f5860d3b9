#pragma once

// What the file-open dialogs share: the shell item of a path, and a dialog that keeps its set-up
// and its result for the one Show that the kind of dialog carries out. Internal to the file dialog
// stand-in.

#include "platform/filepicker/FileDialog.h"
#include "platform/win32/Wrl.h"

#include <string>
#include <utility>
#include <vector>

namespace filepicker_internal {

struct DialogSetup {
  HWND owner = nullptr;
  std::wstring title;
  std::vector<std::pair<std::wstring, std::wstring>> types;
  FILEOPENDIALOGOPTIONS options = 0;
  std::wstring folder;  // empty: the dialog's default
};

class ShellItem final : public Microsoft::WRL::Details::RefCounted<IShellItem> {
public:
  explicit ShellItem(std::wstring path) : path_(std::move(path)) {}
  const std::wstring& path() const { return path_; }
  HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN kind, LPWSTR* name) override;

private:
  std::wstring path_;
};

class DialogState : public Microsoft::WRL::Details::RefCounted<IFileOpenDialog> {
public:
  HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) override;
  HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) override;
  HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* options) override;
  HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS options) override;
  HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* folder) override;
  HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) override;

protected:
  // The file the player chose, which GetResult answers.
  void choose(std::wstring path);

  DialogSetup setup_;

private:
  Microsoft::WRL::ComPtr<ShellItem> result_;
};

// A dialog of the scripted answers when a test has installed them, else null.
Microsoft::WRL::ComPtr<IFileOpenDialog> makeScriptedDialog();
// GTK's file chooser, shown by the web view module.
Microsoft::WRL::ComPtr<IFileOpenDialog> makeGtkDialog();

}  // namespace filepicker_internal
