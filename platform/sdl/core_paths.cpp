// core_paths.cpp - folders of the user: the default path of the make-directory field, the
// account's home folder with "ZORURI" (or the folder name a kit-built release carries) below it
// (the Windows build offers C:\ZORURI instead).
// Files by name: the current directory, full paths, and opening a file by its path (plain POSIX
// calls: Linux names are bytes, UTF-8 by convention).
//
// User-interface thread (reads the environment); the files-by-name functions on any thread. Owns
// nothing.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

int PlatformDefaultDirectoryPath(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "";
    }
    std::string path = home;
    if (path.empty() || path.back() != '/') path += '/';
    path += FindEmbeddedText(TEXT_DIRECTORY_NAME, "ZORURI");   // a release may name its own
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", path.c_str());
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}

int PlatformCurrentDirectory(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    std::string path(PLATFORM_PATH_BYTES, '\0');
    if (!getcwd(&path[0], path.size())) return 0;
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", path.c_str());
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}

int PlatformFullPath(const char* path, char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    buffer[0] = 0;
    if (!path || !*path) return 0;
    std::string full;
    if (path[0] != '/') {
        std::string folder(PLATFORM_PATH_BYTES, '\0');
        if (!getcwd(&folder[0], folder.size())) return 0;
        full = folder.c_str();
        if (full.back() != '/') full += '/';
    }
    full += path;
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", full.c_str());
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}

std::FILE* PlatformOpenFile(const char* path, const char* mode)
{
    return path && mode ? std::fopen(path, mode) : nullptr;
}
