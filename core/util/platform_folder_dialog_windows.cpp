// The folder picker on Windows: IFileOpenDialog with FOS_PICKFOLDERS (Vista
// and later), and SHBrowseForFolderW where that class cannot be created.
#if defined(_WIN32)

#include "util/platform_folder_dialog.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

#include "util/utf.h"

namespace velm {
namespace platform {

namespace {

std::wstring Wide(const std::string& text) {
  const std::u16string u = Utf8ToUtf16(text);
  return std::wstring(u.begin(), u.end());
}

std::string Narrow(const wchar_t* text) {
  const std::wstring w = text ? text : L"";
  return Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

// Releases a COM interface on every way out.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (p_) p_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  T** Out() { return &p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// Memory the shell hands out (a path, an item list), freed by CoTaskMemFree.
template <typename T>
class TaskMemory {
 public:
  explicit TaskMemory(T* p = nullptr) : p_(p) {}
  ~TaskMemory() { ::CoTaskMemFree(p_); }
  TaskMemory(const TaskMemory&) = delete;
  TaskMemory& operator=(const TaskMemory&) = delete;
  T** Out() { return &p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

// The pickers need COM on this thread. The host's main thread normally has
// it already (S_FALSE); each successful call is balanced, a thread in the
// other apartment model (RPC_E_CHANGED_MODE) is used as it is.
class ComApartment {
 public:
  ComApartment()
      : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

// kUnavailable when the picker class cannot be created on this system.
FolderChoice PickWithFileDialog(HWND owner, const std::wstring& title, std::string& folder) {
  ComRef<IFileOpenDialog> dialog;
  if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IFileOpenDialog, reinterpret_cast<void**>(dialog.Out()))) ||
      !dialog)
    return FolderChoice::kUnavailable;
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST |
                     FOS_NOCHANGEDIR);
  dialog->SetTitle(title.c_str());
  // Cancelled (HRESULT_FROM_WIN32(ERROR_CANCELLED)) or failed: no folder.
  if (FAILED(dialog->Show(owner))) return FolderChoice::kCancelled;
  ComRef<IShellItem> item;
  if (FAILED(dialog->GetResult(item.Out())) || !item) return FolderChoice::kCancelled;
  TaskMemory<wchar_t> path;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.Out())) || !path.get())
    return FolderChoice::kCancelled;
  folder = Narrow(path.get());
  return folder.empty() ? FolderChoice::kCancelled : FolderChoice::kChosen;
}

FolderChoice PickWithBrowseDialog(HWND owner, const std::wstring& title, std::string& folder) {
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  TaskMemory<ITEMIDLIST> items(::SHBrowseForFolderW(&info));
  if (!items.get()) return FolderChoice::kCancelled;
  // Room for a long path; the classic call stops at MAX_PATH.
  std::vector<wchar_t> path(32768, L'\0');
  if (!::SHGetPathFromIDListEx(items.get(), path.data(), static_cast<DWORD>(path.size()),
                               GPFIDL_DEFAULT))
    return FolderChoice::kCancelled;
  folder = Narrow(path.data());
  return folder.empty() ? FolderChoice::kCancelled : FolderChoice::kChosen;
}

}  // namespace

FolderChoice ChooseFolder(void* ownerWindow, const std::string& title, std::string& folder) {
  const ComApartment apartment;
  if (!apartment.Usable()) return FolderChoice::kUnavailable;
  const HWND owner = static_cast<HWND>(ownerWindow);
  const std::wstring wideTitle = Wide(title);
  const FolderChoice choice = PickWithFileDialog(owner, wideTitle, folder);
  if (choice != FolderChoice::kUnavailable) return choice;
  return PickWithBrowseDialog(owner, wideTitle, folder);
}

}  // namespace platform
}  // namespace velm

#endif
