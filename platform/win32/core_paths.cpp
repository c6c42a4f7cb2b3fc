// core_paths.cpp - folders of the user on Windows: the make-directory field offers C:\ZORURI, as
// the installer always has.
//
// Any thread. Owns nothing.
#include "platform/platform.h"

#include <cstdio>

int PlatformDefaultDirectoryPath(char* buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) return 0;
    int n = std::snprintf(buffer, (size_t)bufferSize, "%s", "C:\\ZORURI");
    return n < 0 ? 0 : (n < bufferSize ? n : bufferSize - 1);
}
