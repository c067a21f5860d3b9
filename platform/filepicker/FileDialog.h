#pragma once

// The part of the shell's file-open dialog the launcher uses: file types, title, options, start
// folder, showing it with an owner, and the chosen item's file-system path.
//
// The dialog is GTK's file chooser, shown by the web view module (platform/webview/GtkDialogs.h);
// while a test has installed scripted answers (FilePickerTest.h), it is the scripted dialog.

#include "platform/win32/Com.h"

struct COMDLG_FILTERSPEC {
  LPCWSTR pszName;
  LPCWSTR pszSpec;
};

using FILEOPENDIALOGOPTIONS = DWORD;
constexpr FILEOPENDIALOGOPTIONS FOS_NOCHANGEDIR = 0x00000008;
constexpr FILEOPENDIALOGOPTIONS FOS_FORCEFILESYSTEM = 0x00000040;
constexpr FILEOPENDIALOGOPTIONS FOS_PATHMUSTEXIST = 0x00000800;
constexpr FILEOPENDIALOGOPTIONS FOS_FILEMUSTEXIST = 0x00001000;

enum SIGDN : int {
  SIGDN_FILESYSPATH = static_cast<int>(0x80058000),
};

struct IShellItem : IUnknown {
  static const IID& iid();
  virtual HRESULT STDMETHODCALLTYPE GetDisplayName(SIGDN kind, LPWSTR* name) = 0;
};

struct IFileOpenDialog : IUnknown {
  static const IID& iid();
  virtual HRESULT STDMETHODCALLTYPE SetFileTypes(UINT count, const COMDLG_FILTERSPEC* types) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR title) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* options) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS options) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* folder) = 0;
  // Modal; HRESULT_FROM_WIN32(ERROR_CANCELLED) when the player cancels.
  virtual HRESULT STDMETHODCALLTYPE Show(HWND owner) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) = 0;
};

extern const CLSID CLSID_FileOpenDialog;

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
// A shell item for an existing file-system entry; fails for a path that does not exist.
HRESULT SHCreateItemFromParsingName(LPCWSTR path, void* bindContext, REFIID riid, void** object);
