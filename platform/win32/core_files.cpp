// core_files.cpp - directories and files below a root folder on Windows, made so that nothing
// outside the root can be created or overwritten through names that came from an archive.
//
// Names arrive as UTF-8 with '/' between parts and become wide strings for CreateDirectoryW and
// CreateFileW, so non-ASCII entry names and folders work (a name that is not valid UTF-8 is an
// 8-bit name of an old archive and is read as code page 437, the DOS code page RAR 2.x wrote).
// Paths are used in the \\?\ form: no length limit of 260 characters, and no part is taken for a
// device ("CON", "NUL", "COM1") or silently changed (trailing dots and spaces dropped). Parts that
// Windows could not show or that would change the meaning of the path are refused: '\', ':' and
// the other reserved characters, control characters, "." and "..", device names, and a trailing
// dot or space.
//
// Reparse points (junctions, symbolic links, mount points) are the Windows form of the links the
// Linux layer refuses: every directory below the root is opened without following one, checked to
// be a plain directory, and kept open without delete sharing while the walk goes on, so none of
// them can be renamed or swapped for a link before the file is made. A file is created new, or an
// existing plain disk file is opened without following a reparse point and truncated.
//
// The reason of a failure is kept per thread (PlatformLastFileError), as GetLastError is. Also here:
// the 64-bit seek of a read stream (PlatformSeekFile) and the longest name part (255 UTF-16 units).
//
// Any thread; the caller serialises calls for one root. Owns the FileHandle records it returns.
#include "platform/platform.h"

#include "platform/utf16.h"

#include <windows.h>

#include <string>
#include <vector>

struct PlatformFileRec {
    HANDLE handle;
};

namespace {

thread_local FileError LastFileError = FILE_ERROR_NONE;

// Keeps the reason for a system error code and returns false for the caller.
bool Failed(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case 1295 /* ERROR_DISK_QUOTA_EXCEEDED */: LastFileError = FILE_ERROR_NO_SPACE; break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:      LastFileError = FILE_ERROR_NO_PERMISSION; break;
    case ERROR_FILE_TOO_LARGE:      LastFileError = FILE_ERROR_TOO_LARGE; break;
    case ERROR_DIRECTORY:
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: LastFileError = FILE_ERROR_IN_THE_WAY; break;
    default:                        LastFileError = FILE_ERROR_OTHER; break;
    }
    return false;
}

// A name as a wide string; false for an empty result. Well-formed UTF-8 goes through the one
// converter (platform/utf16.h); anything else is an 8-bit name of an old archive, read as code
// page 437 (not a UTF-8 rule: those bytes were never UTF-8).
bool WidenName(const std::string& text, std::wstring* wide)
{
    wide->clear();
    if (text.empty()) return false;
    std::u16string units;
    if (Utf8ToUtf16(text.data(), text.size(), &units)) {
        wide->assign(units.begin(), units.end());
        return true;
    }
    int n = MultiByteToWideChar(437, 0, text.data(), (int)text.size(), nullptr, 0);
    if (n <= 0) return false;
    wide->resize((size_t)n);
    return MultiByteToWideChar(437, 0, text.data(), (int)text.size(), &(*wide)[0], n) == n;
}

bool IsDeviceName(const std::wstring& part)
{
    // The base name before the first dot decides: "con.txt" names the console too.
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = (c >= L'a' && c <= L'z') ? (wchar_t)(c - 32) : c;
    static const wchar_t* const Names[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* name : Names)
        if (base == name) return true;
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0))
        return base[3] >= L'0' && base[3] <= L'9';
    return false;
}

bool UsablePart(const std::wstring& part)
{
    if (part.empty() || part == L"." || part == L"..") return false;
    for (wchar_t c : part)
        if (c < 32 || wcschr(L"<>:\"/\\|?*", c)) return false;
    if (part.back() == L'.' || part.back() == L' ') return false;
    return !IsDeviceName(part);
}

// Splits the relative path on '/' (empty and "." parts dropped) into usable wide parts.
bool SplitPath(const char* relative, std::vector<std::wstring>* parts)
{
    parts->clear();
    if (!relative) return false;
    std::string part;
    for (const char* p = relative; ; p++) {
        if (*p == '/' || *p == 0) {
            if (!part.empty() && part != ".") {
                std::wstring wide;
                if (!WidenName(part, &wide) || !UsablePart(wide)) return false;
                parts->push_back(wide);
            }
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return !parts->empty();
}

// The root as an absolute \\?\ path without a trailing separator.
bool RootPath(const char* root, std::wstring* path)
{
    std::wstring wide;
    if (!root || !WidenName(root, &wide)) return false;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    if (wide.compare(0, 4, L"\\\\?\\") != 0) {
        DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
        if (n == 0) return false;
        std::wstring full((size_t)n, L'\0');
        n = GetFullPathNameW(wide.c_str(), n, &full[0], nullptr);
        if (n == 0 || n >= full.size()) return false;
        full.resize(n);
        if (full.compare(0, 2, L"\\\\") == 0)
            wide = L"\\\\?\\UNC\\" + full.substr(2);   // \\server\share\...
        else
            wide = L"\\\\?\\" + full;
    }
    while (wide.size() > 7 && wide.back() == L'\\') wide.pop_back();
    *path = wide;
    return true;
}

// Whether the name is a reparse point as the directory lists it. Wine shows a Unix symbolic link
// as a reparse point only here, not through a handle opened on it; on Windows both agree. The
// handle is opened first and held without delete sharing, so the name cannot change in between.
bool NamedLink(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The attributes of an open file or folder. Only the attributes are asked for: the fuller
// GetFileInformationByHandle also looks up the volume, which costs Wine a few hundred microseconds
// on every call, and installs call this for every folder of every file's path.
bool HandleAttributes(HANDLE h, DWORD* attributes)
{
    FILE_ATTRIBUTE_TAG_INFO info;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return false;
    *attributes = info.FileAttributes;
    return true;
}

// Opens a directory without following a reparse point at its own name (the root may be one: the
// user chose it) and keeps it from being renamed or deleted while the handle is open.
HANDLE OpenDirectory(const std::wstring& path, bool isRoot)
{
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (isRoot ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DWORD attributes = 0;
    bool plain = HandleAttributes(h, &attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                 (isRoot || (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !NamedLink(path)));
    if (!plain) {
        CloseHandle(h);
        SetLastError(ERROR_DIRECTORY);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

// The chain of open directories from the root down to the folder that holds a path's last part.
struct DirectoryWalk {
    std::vector<HANDLE> held;   // root first; each kept open until the walk ends
    std::wstring path;          // \\?\ path of the last directory reached
    ~DirectoryWalk() { for (HANDLE h : held) CloseHandle(h); }
};

// Walks the first count parts below the root, making missing directories when makeDirs.
bool Walk(const char* root, const std::vector<std::wstring>& parts, size_t count, bool makeDirs,
          DirectoryWalk* walk)
{
    if (!RootPath(root, &walk->path)) return LastFileError = FILE_ERROR_OTHER, false;
    HANDLE h = OpenDirectory(walk->path, true);
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    walk->held.push_back(h);
    for (size_t i = 0; i < count; i++) {
        std::wstring next = walk->path + L"\\" + parts[i];
        h = OpenDirectory(next, false);
        DWORD error = GetLastError();
        if (h == INVALID_HANDLE_VALUE && makeDirs && GetFileAttributesW(next.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (CreateDirectoryW(next.c_str(), nullptr))
                h = OpenDirectory(next, false);
            error = GetLastError();
        }
        if (h == INVALID_HANDLE_VALUE) {
            // Something that is not a plain folder (a file, a reparse point) stands on the way.
            if (GetFileAttributesW(next.c_str()) != INVALID_FILE_ATTRIBUTES) return LastFileError = FILE_ERROR_IN_THE_WAY, false;
            return Failed(error);
        }
        walk->held.push_back(h);
        walk->path = next;
    }
    return true;
}

}  // namespace

bool PlatformMakeDirectoryUnder(const char* root, const char* relative, bool makeParents)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return LastFileError = FILE_ERROR_OTHER, false;
    DirectoryWalk walk;
    if (!Walk(root, parts, parts.size() - 1, makeParents, &walk)) return false;
    std::wstring leaf = walk.path + L"\\" + parts.back();
    DWORD made = CreateDirectoryW(leaf.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return Failed(made);
    HANDLE h = OpenDirectory(leaf, false);   // it may have existed already: it must be a folder
    if (h == INVALID_HANDLE_VALUE) return LastFileError = FILE_ERROR_IN_THE_WAY, false;
    CloseHandle(h);
    return true;
}

FileHandle PlatformCreateFileUnder(const char* root, const char* relative, bool makeParents)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return LastFileError = FILE_ERROR_OTHER, nullptr;
    DirectoryWalk walk;
    if (!Walk(root, parts, parts.size() - 1, makeParents, &walk)) return nullptr;
    std::wstring leaf = walk.path + L"\\" + parts.back();

    HANDLE h = CreateFileW(leaf.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)) {
        // Something has that name already: only a plain disk file is overwritten, never what a
        // reparse point leads to, never a directory, pipe or device.
        h = CreateFileW(leaf.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        // A folder (or a link to one) under that name cannot be opened for writing.
        if (h == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED &&
            (GetFileAttributesW(leaf.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            error = ERROR_DIRECTORY;
        if (h != INVALID_HANDLE_VALUE) {
            DWORD attributes = 0;
            bool plain = GetFileType(h) == FILE_TYPE_DISK && HandleAttributes(h, &attributes) &&
                         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
                         !NamedLink(leaf);
            if (!plain || !SetEndOfFile(h)) {
                error = plain ? GetLastError() : ERROR_DIRECTORY;
                CloseHandle(h);
                h = INVALID_HANDLE_VALUE;
            }
        }
    }
    if (h == INVALID_HANDLE_VALUE) return Failed(error), nullptr;
    PlatformFileRec* file = new PlatformFileRec();
    file->handle = h;
    return file;
}

bool PlatformWriteFile(FileHandle file, const void* data, size_t size)
{
    if (!file) return LastFileError = FILE_ERROR_OTHER, false;
    const unsigned char* p = (const unsigned char*)data;
    while (size > 0) {
        DWORD chunk = size > 0x40000000u ? 0x40000000u : (DWORD)size;
        DWORD written = 0;
        if (!WriteFile(file->handle, p, chunk, &written, nullptr)) return Failed(GetLastError());
        if (written == 0) return Failed(ERROR_DISK_FULL);
        p += written;
        size -= written;
    }
    return true;
}

bool PlatformCloseFile(FileHandle file)
{
    if (!file) return true;
    bool ok = CloseHandle(file->handle) != 0;
    if (!ok) Failed(GetLastError());
    delete file;
    return ok;
}

void PlatformRemoveFileUnder(const char* root, const char* relative)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return;
    DirectoryWalk walk;
    if (!Walk(root, parts, parts.size() - 1, false, &walk)) return;
    // DeleteFileW removes a link itself, never what it points to.
    DeleteFileW((walk.path + L"\\" + parts.back()).c_str());
}

// FILETIME counts 100 ns from 1601-01-01 UTC.
static FILETIME FileTimeOf(int64_t unixSeconds)
{
    uint64_t ticks = (uint64_t)(unixSeconds + 11644473600LL) * 10000000ULL;
    FILETIME time;
    time.dwLowDateTime = (DWORD)ticks;
    time.dwHighDateTime = (DWORD)(ticks >> 32);
    return time;
}

// A time set through the handle is kept: the system does not change it again when it closes.
bool PlatformSetOpenFileTime(FileHandle file, int64_t unixSeconds)
{
    if (!file) return LastFileError = FILE_ERROR_OTHER, false;
    FILETIME written = FileTimeOf(unixSeconds);
    if (!SetFileTime(file->handle, nullptr, nullptr, &written)) return Failed(GetLastError());
    return true;
}

bool PlatformSetFileTimeUnder(const char* root, const char* relative, int64_t unixSeconds)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return LastFileError = FILE_ERROR_OTHER, false;
    DirectoryWalk walk;
    if (!Walk(root, parts, parts.size() - 1, false, &walk)) return false;
    // Folders open only with backup semantics; a reparse point is changed itself, not followed.
    HANDLE h = CreateFileW((walk.path + L"\\" + parts.back()).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Failed(GetLastError());
    FILETIME written = FileTimeOf(unixSeconds);
    bool ok = SetFileTime(h, nullptr, nullptr, &written) != 0;
    if (!ok) Failed(GetLastError());
    CloseHandle(h);
    return ok;
}

bool PlatformPathIsLink(const char* path)
{
    std::wstring wide;
    if (!path || !WidenName(path, &wide)) return false;
    DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FileError PlatformLastFileError() { return LastFileError; }

bool PlatformFileExistsUnder(const char* root, const char* relative)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return false;
    FileError kept = LastFileError;   // asking is not a failure of the install
    DirectoryWalk walk;
    bool walked = Walk(root, parts, parts.size() - 1, false, &walk);
    LastFileError = kept;
    if (!walked) return false;
    DWORD attributes = GetFileAttributesW((walk.path + L"\\" + parts.back()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

bool PlatformFolderExistsUnder(const char* root, const char* relative)
{
    std::vector<std::wstring> parts;
    if (!SplitPath(relative, &parts)) return false;
    FileError kept = LastFileError;   // asking is not a failure of the install
    DirectoryWalk walk;
    bool walked = Walk(root, parts, parts.size(), false, &walk);
    LastFileError = kept;
    return walked;
}

bool PlatformNameFitsUnder(const char* root, const char* relative)
{
    // Parts are counted in UTF-16 units, as the file systems count them; the \\?\ form lifts the
    // 260-unit limit of the whole path up to 32767.
    std::wstring rootPath;
    size_t total = RootPath(root, &rootPath) ? rootPath.size() : 0;
    std::string part;
    for (const char* p = relative ? relative : ""; ; p++) {
        if (*p == '/' || *p == 0) {
            std::wstring wide;
            if (!part.empty() && WidenName(part, &wide)) {
                if (wide.size() > 255) return false;
                total += 1 + wide.size();
            }
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return total <= 32767;
}

bool PlatformSeekFile(std::FILE* file, uint64_t offset)
{
    if (!file || offset > (uint64_t)INT64_MAX) return false;
    return _fseeki64(file, (long long)offset, SEEK_SET) == 0;
}

bool PlatformFreeDiskSpace(const char* folder, uint64_t* bytes)
{
    std::wstring wide;
    if (!folder || !WidenName(folder, &wide)) return false;
    ULARGE_INTEGER available;   // what this user may still use (quotas included)
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}
