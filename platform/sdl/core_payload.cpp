// core_payload.cpp - what the payload reader needs of Linux: the program's own executable
// (/proc/self/exe, which names the file even when it was started through a link) and a private
// folder for the files a single-file installer carries (mkdtemp, mode 0700).
//
// Any thread. Owns nothing; the caller closes the file and removes the folder.
#include "platform/payload.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

std::FILE* OpenOwnExecutable(uint64_t* size)
{
    std::FILE* file = std::fopen("/proc/self/exe", "rb");
    if (!file) return nullptr;
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    *size = (uint64_t)st.st_size;
    return file;
}

std::string MakePrivateFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = (base && *base ? std::string(base) : std::string("/tmp")) + "/kry-installer-XXXXXX";
    if (!mkdtemp(&pattern[0])) return "";
    return pattern;
}

void RemovePrivateFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}
