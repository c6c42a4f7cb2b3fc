// plant_link.h - plants a directory link for the tests that check that nothing is written through
// one: a symbolic link on Linux; on Windows a symbolic link, and under Wine (whose
// CreateSymbolicLinkW makes nothing) a Unix symbolic link made by /bin/ln, which Wine shows to
// Windows programs as a reparse point, as it would be on Windows. Returns false when no link
// could be made.
#pragma once

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

#ifdef _WIN32
// Under Wine: runs a Unix command (Wine starts Unix programs through CreateProcess) on the Unix
// names of two Windows paths, "PROGRAM ARGS 'first' 'second'"; false when not under Wine.
inline bool RunUnixOnPaths(const char* programAndArgs, const std::filesystem::path& first,
                           const std::filesystem::path* second, bool (*done)(const std::filesystem::path&))
{
    typedef char* (__cdecl * UnixNameFn)(const wchar_t*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    UnixNameFn unixName = kernel ? (UnixNameFn)(void*)GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    if (!unixName) return false;
    std::string command = programAndArgs;
    for (const std::filesystem::path* p : {&first, second}) {
        if (!p) continue;
        char* name = unixName(std::filesystem::absolute(*p).c_str());
        if (!name) return false;
        command += std::string(" \"") + name + "\"";
        HeapFree(GetProcessHeap(), 0, name);
    }
    std::wstring wide(command.begin(), command.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Wine does not always signal the end of a Unix child, so the outcome itself is watched too.
    const std::filesystem::path& watched = second ? *second : first;
    bool finished = false;
    for (int waited = 0; waited < 20000 && !finished; waited += 20)
        finished = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0 || done(watched);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return done(watched);
}
#endif

inline bool PlantDirectoryLink(const std::filesystem::path& target, const std::filesystem::path& link)
{
#ifdef _WIN32
    auto isLink = [](const std::filesystem::path& p) {
        DWORD attributes = GetFileAttributesW(p.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    };
    CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */);
    if (isLink(link)) return true;
    return RunUnixOnPaths("/bin/ln -s", target, &link, isLink);
#else
    std::error_code error;
    std::filesystem::create_directory_symlink(target, link, error);
    return !error;
#endif
}

// Removes a folder tree that may hold planted links (the links themselves, never what they lead
// to). Under Wine /bin/rm does it: Wine's removal refuses a Unix link to a folder.
inline void RemoveTreeWithLinks(const std::filesystem::path& dir)
{
    std::error_code error;
#ifdef _WIN32
    // The C++ library here cannot tell a link from a folder and would empty what it leads to.
    auto gone = [](const std::filesystem::path& p) { return GetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES; };
    if (gone(dir) || RunUnixOnPaths("/bin/rm -rf", dir, nullptr, gone)) return;
#endif
    std::filesystem::remove_all(dir, error);
}
