// core_paths.cpp - folders of the user: the default path of the make-directory field, the
// account's home folder with "ZORURI" below it (the Windows build offers C:\ZORURI instead).
//
// User-interface thread (reads the environment). Owns nothing.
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
    path += "ZORURI";
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", path.c_str());
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}
