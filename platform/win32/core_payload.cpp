// core_payload.cpp - what the payload reader needs of Windows: the program's own executable
// (GetModuleFileNameW, opened by its wide name) and a private folder for the files a single-file
// installer carries (a new folder under GetTempPathW, which lies in the user's profile).
//
// Any thread. Owns nothing; the caller closes the file and removes the folder.
#include "platform/payload.h"

#include "platform/platform.h"
#include "platform/win32/wide_text.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <io.h>
#include <string>

std::FILE* OpenOwnExecutable(uint64_t* size)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], (DWORD)path.size());
        if (n == 0) return nullptr;
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768) return nullptr;
        path.resize(path.size() * 2);
    }
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file) return nullptr;
    LARGE_INTEGER bytes;
    if (!GetFileSizeEx((HANDLE)_get_osfhandle(_fileno(file)), &bytes)) {
        std::fclose(file);
        return nullptr;
    }
    *size = (uint64_t)bytes.QuadPart;
    return file;
}

std::string MakePrivateFolder()
{
    wchar_t base[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return "";
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        wchar_t name[64];
        swprintf(name, 64, L"kry-installer-%lu-%u", (unsigned long)GetCurrentProcessId(),
                 (unsigned)(GetTickCount() + attempt));
        std::wstring folder = std::wstring(base) + name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) return Narrow(folder.c_str(), folder.size());
        if (GetLastError() != ERROR_ALREADY_EXISTS) return "";
    }
    return "";
}

void RemovePrivateFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(Widen(folder.c_str())), ec);
}
