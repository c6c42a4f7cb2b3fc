// ui_dialogs.cpp - the system's modal dialogs on Windows: message boxes with the program's
// captions, icons and buttons, and the destination folder chooser titled as the caller asks (the
// folder-picking file dialog where the system has it, the shell's folder browser otherwise),
// opening in the last folder chosen or else in the user's own folder.
//
// Every dialog is bracketed by BeginDialogFrames / EndDialogFrames, so the scene goes on drawing
// behind it (ui_dialog_frames.cpp).
//
// Thread: user-interface thread only (the dialogs are modal; the music plays on its own thread).
// Owns nothing between calls; COM is started once for the chooser and left running.
#include "platform/win32/win32_internal.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

static HWND NativeOwner(WindowHandle owner) { return owner && owner->hwnd ? owner->hwnd : nullptr; }

// Escape answers No in a Yes/No box. The system's box ignores Escape when it has no Cancel button
// (its dialog procedure drops the IDCANCEL that Escape sends), so a box made on this thread is
// subclassed while it is shown, and its IDCANCEL ends it with IDNO.
static HHOOK   EscapeHook = nullptr;
static WNDPROC BoxProc = nullptr;

static LRESULT CALLBACK EscapeIsNoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        EndDialog(hwnd, IDNO);
        return 0;
    }
    return CallWindowProcW(BoxProc, hwnd, message, wParam, lParam);
}

static LRESULT CALLBACK EscapeHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && !BoxProc) {
        HWND box = (HWND)wParam;
        wchar_t className[16] = L"";
        GetClassNameW(box, className, 16);
        if (lstrcmpW(className, L"#32770") == 0)   // the box itself, a system dialog
            BoxProc = (WNDPROC)SetWindowLongPtrW(box, GWLP_WNDPROC, (LONG_PTR)EscapeIsNoProc);
    }
    return CallNextHookEx(EscapeHook, code, wParam, lParam);
}

static int YesNoBox(HWND owner, const std::wstring& text, const std::wstring& caption, unsigned flags)
{
    BoxProc = nullptr;
    EscapeHook = SetWindowsHookExW(WH_CBT, EscapeHookProc, nullptr, GetCurrentThreadId());
    int answer = MessageBoxW(owner, text.c_str(), caption.c_str(), flags);
    if (EscapeHook) UnhookWindowsHookEx(EscapeHook);
    EscapeHook = nullptr;
    BoxProc = nullptr;
    return answer == IDYES ? IDYES : IDNO;
}

int PlatformMessageBox(WindowHandle owner, const char* text, const char* caption, unsigned flags)
{
    std::wstring wideText = Widen(text);
    std::wstring wideCaption = Widen(caption);
    BeginDialogFrames();
    int answer = (flags & MB_TYPEMASK) == MB_YESNO
                     ? YesNoBox(NativeOwner(owner), wideText, wideCaption, flags)
                     : MessageBoxW(NativeOwner(owner), wideText.c_str(), wideCaption.c_str(), flags);
    EndDialogFrames();
    return answer;
}

// The chosen folder as the caller wants it: UTF-8, no trailing separator except on a drive's root
// (C:\). FOLDER_NO_PATH when there is none or it does not fit the caller's buffer (which then
// stays untouched).
static FolderChoice StorePath(const wchar_t* wide, char* buffer, int bufferSize)
{
    std::wstring path = wide ? wide : L"";
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.size() == 2 && path[1] == L':') path += L'\\';
    if (path.empty()) return FOLDER_NO_PATH;
    std::string utf8 = Narrow(path.c_str(), path.size());
    if (utf8.size() + 1 > (size_t)bufferSize) return FOLDER_NO_PATH;
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
    return FOLDER_CHOSEN;
}

// Where the chooser opens: the folder the buffer names (the last one chosen) when it still
// exists, else the user's own folder; empty when neither is known.
static std::wstring StartFolder(const char* buffer)
{
    std::wstring last = Widen(buffer);
    if (!last.empty()) {
        DWORD attributes = GetFileAttributesW(last.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return last;
    }
    wchar_t profile[MAX_PATH] = L"";
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile))) return profile;
    return std::wstring();
}

// The file dialog in folder mode. Sets *shown when it could be shown at all (then its answer is
// final); FOLDER_NO_CHOOSER with *shown false when the system has no such dialog.
static FolderChoice ChooseWithFileDialog(HWND owner, const std::wstring& title, const std::wstring& start, char* buffer,
                                 int bufferSize, bool* shown)
{
    *shown = false;
    IFileOpenDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                (void**)&dialog)) || !dialog)
        return FOLDER_NO_CHOOSER;
    FolderChoice choice = FOLDER_NO_CHOOSER;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Folders of the file system only; the OK button refuses anything else. A typed folder that
    // does not exist yet is returned, not refused: the install action offers to create it.
    options &= ~(FILEOPENDIALOGOPTIONS)(FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR);
    dialog->SetTitle(title.c_str());
    IShellItem* folder = nullptr;
    if (!start.empty() && SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem, (void**)&folder)) &&
        folder) {
        dialog->SetFolder(folder);
        folder->Release();
    }
    HRESULT shownResult = dialog->Show(owner);
    if (shownResult == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        *shown = true;
        choice = FOLDER_CANCELLED;
    } else if (SUCCEEDED(shownResult)) {
        *shown = true;
        choice = FOLDER_NO_PATH;
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item)) && item) {
            wchar_t* path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                choice = StorePath(path, buffer, bufferSize);
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
    return choice;
}

// The browser shows the tree from the desktop down with the start folder selected.
static int CALLBACK BrowserCallback(HWND hwnd, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

// The shell's folder browser, from the desktop down, file-system folders only.
static FolderChoice ChooseWithBrowser(HWND owner, const std::wstring& title, const std::wstring& start,
                                      char* buffer, int bufferSize)
{
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return FOLDER_NO_CHOOSER;
    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info;
    std::memset(&info, 0, sizeof info);
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    info.lpfn = BrowserCallback;
    info.lParam = start.empty() ? 0 : (LPARAM)start.c_str();
    FolderChoice choice = FOLDER_CANCELLED;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (list) {
        // Long paths: the browser itself is limited to MAX_PATH, the buffer here is not.
        std::wstring path(32768, L'\0');
        choice = SHGetPathFromIDListEx(list, &path[0], 32768, GPFIDL_DEFAULT) ? StorePath(path.c_str(), buffer, bufferSize)
                                                                              : FOLDER_NO_PATH;
        allocator->Free(list);
    }
    allocator->Release();
    return choice;
}

FolderChoice PlatformChooseFolder(WindowHandle owner, const char* title, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return FOLDER_NO_CHOOSER;
    static bool comStarted = false;
    if (!comStarted) {
        HRESULT r = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        comStarted = SUCCEEDED(r) || r == RPC_E_CHANGED_MODE;
    }
    std::wstring wideTitle = Widen(title);
    HWND native = NativeOwner(owner);
    bool shown = false;
    std::wstring start = StartFolder(buffer);
    BeginDialogFrames();
    FolderChoice choice = ChooseWithFileDialog(native, wideTitle, start, buffer, bufferSize, &shown);
    if (!shown) choice = ChooseWithBrowser(native, wideTitle, start, buffer, bufferSize);
    EndDialogFrames();
    return choice;
}
