// core_files.cpp - directories and files below a root folder, made with descriptor-relative POSIX
// calls so that no symbolic link below the root is ever followed: a planted link cannot carry a
// write outside the root. Names are split on '/' and walked one directory at a time; a new file
// in a folder that exists is opened in one call that itself refuses links (openat2).
//
// Also the 64-bit seek of a read stream (PlatformSeekFile) and the file system's longest name part.
//
// Any thread; the caller serialises calls for one root. Owns the FileHandle records it returns.
// The reason of a failure is kept per thread (PlatformLastFileError), as errno is.
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

struct PlatformFileRec {
    int fd;
};

static thread_local FileError LastFileError = FILE_ERROR_NONE;

// Keeps the reason for errno (set by the call that failed) and returns false for the caller.
static bool Failed(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:  LastFileError = FILE_ERROR_NO_SPACE; break;
    case EACCES:
    case EPERM:
    case EROFS:   LastFileError = FILE_ERROR_NO_PERMISSION; break;
    case EFBIG:   LastFileError = FILE_ERROR_TOO_LARGE; break;
    case ELOOP:
    case ENOTDIR:
    case EISDIR:
    case ENXIO:   LastFileError = FILE_ERROR_IN_THE_WAY; break;
    default:      LastFileError = FILE_ERROR_OTHER; break;
    }
    return false;
}

FileError PlatformLastFileError() { return LastFileError; }

static std::vector<std::string> SplitPath(const char* relative)
{
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = relative; ; p++) {
        if (*p == '/' || *p == 0) {
            if (!part.empty() && part != ".") parts.push_back(part);
            part.clear();
            if (*p == 0) break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// Opens the directory that holds the last part (or the last part itself when wantLeafDir), making
// missing directories when makeDirs. Returns a directory descriptor or -1.
static int WalkDirectories(const char* root, const std::vector<std::string>& parts, size_t count, bool makeDirs)
{
    int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return Failed(errno), -1;
    for (size_t i = 0; i < count; i++) {
        const std::string& name = parts[i];
        if (name == "..") {
            close(dir);
            return -1;
        }
        int next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && makeDirs) {
            if (mkdirat(dir, name.c_str(), 0777) == 0 || errno == EEXIST)
                next = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        int error = errno;
        close(dir);
        if (next < 0) {
            Failed(error);
            return -1;
        }
        dir = next;
    }
    return dir;
}

bool PlatformMakeDirectoryUnder(const char* root, const char* relative, bool makeParents)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty()) return false;
    int parent = WalkDirectories(root, parts, parts.size() - 1, makeParents);
    if (parent < 0) return false;
    const char* leaf = parts.back().c_str();
    bool ok = false;
    if (parts.back() != ".." && (mkdirat(parent, leaf, 0777) == 0 || errno == EEXIST)) {
        struct stat st;
        ok = fstatat(parent, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        if (!ok) LastFileError = FILE_ERROR_IN_THE_WAY;
    } else {
        Failed(errno);
    }
    close(parent);
    return ok;
}

// Opens root/path (parts joined by '/', no "." or "..") in one call that refuses to pass any
// symbolic link or leave root (openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH). -1 with errno;
// ENOSYS where the kernel has no openat2 (before Linux 5.6).
static int OpenBeneath(const char* root, const std::string& path, int flags, mode_t mode)
{
#ifdef SYS_openat2
    int dir = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct open_how how = {};
    how.flags = (uint64_t)flags;
    how.mode = mode;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
    int fd = (int)syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how);
    int error = errno;
    close(dir);
    errno = error;
    return fd;
#else
    (void)root, (void)path, (void)flags, (void)mode;
    errno = ENOSYS;
    return -1;
#endif
}

FileHandle PlatformCreateFileUnder(const char* root, const char* relative, bool makeParents)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty() || parts.back() == "..") return LastFileError = FILE_ERROR_OTHER, nullptr;
    for (const std::string& part : parts)
        if (part == "..") return LastFileError = FILE_ERROR_OTHER, nullptr;
    // Non-blocking open: a FIFO planted under that name would otherwise wait for a reader forever
    // and hang the caller before the check below could refuse it (with no reader the open fails).
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    // The usual case, a file in a folder that is there: one call from the root. Anything else (a
    // missing folder, a link in the way, a kernel or sandbox without the call) takes the walk
    // below, one folder at a time, whose failure is the one reported.
    std::string joined;
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    int fd = OpenBeneath(root, joined, flags, 0666);
    int error = errno;
    if (fd < 0) {
        int parent = WalkDirectories(root, parts, parts.size() - 1, makeParents);
        if (parent < 0) return nullptr;
        fd = openat(parent, parts.back().c_str(), flags, 0666);
        error = errno;
        close(parent);
    }
    if (fd < 0) return Failed(error), nullptr;
    // Only a regular file may be written: a FIFO or device under that name is refused.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        LastFileError = FILE_ERROR_IN_THE_WAY;
        return nullptr;
    }
    // Blocking again (F_SETFL sets only the status flags; none but O_NONBLOCK was asked for).
    fcntl(fd, F_SETFL, 0);
    PlatformFileRec* file = new PlatformFileRec();
    file->fd = fd;
    return file;
}

bool PlatformWriteFile(FileHandle file, const void* data, size_t size)
{
    if (!file) return LastFileError = FILE_ERROR_OTHER, false;
    // A file size limit would otherwise end the process with SIGXFSZ instead of failing the write.
    static bool ignoring = (std::signal(SIGXFSZ, SIG_IGN), true);
    (void)ignoring;
    const unsigned char* p = (const unsigned char*)data;
    while (size > 0) {
        ssize_t n = write(file->fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(errno);
        if (n == 0) return Failed(ENOSPC);
        p += n;
        size -= (size_t)n;
    }
    return true;
}

bool PlatformCloseFile(FileHandle file)
{
    if (!file) return true;
    bool ok = close(file->fd) == 0;
    if (!ok) Failed(errno);
    delete file;
    return ok;
}

void PlatformRemoveFileUnder(const char* root, const char* relative)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty()) return;
    int parent = WalkDirectories(root, parts, parts.size() - 1, false);
    if (parent < 0) return;
    unlinkat(parent, parts.back().c_str(), 0);
    close(parent);
}

bool PlatformSetOpenFileTime(FileHandle file, int64_t unixSeconds)
{
    if (!file) return LastFileError = FILE_ERROR_OTHER, false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = (time_t)unixSeconds;
    times[1].tv_nsec = 0;
    if (futimens(file->fd, times) != 0) return Failed(errno), false;
    return true;
}

bool PlatformSetFileTimeUnder(const char* root, const char* relative, int64_t unixSeconds)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty()) return LastFileError = FILE_ERROR_OTHER, false;
    int parent = WalkDirectories(root, parts, parts.size() - 1, false);
    if (parent < 0) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays
    times[1].tv_sec = (time_t)unixSeconds;
    times[1].tv_nsec = 0;
    bool ok = utimensat(parent, parts.back().c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
    if (!ok) Failed(errno);
    close(parent);
    return ok;
}

bool PlatformFileExistsUnder(const char* root, const char* relative)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty()) return false;
    FileError kept = LastFileError;   // asking is not a failure of the install
    int parent = WalkDirectories(root, parts, parts.size() - 1, false);
    LastFileError = kept;
    if (parent < 0) return false;
    struct stat st;
    bool exists = fstatat(parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    close(parent);
    return exists;
}

bool PlatformFolderExistsUnder(const char* root, const char* relative)
{
    std::vector<std::string> parts = SplitPath(relative);
    if (parts.empty()) return false;
    FileError kept = LastFileError;   // asking is not a failure of the install
    int dir = WalkDirectories(root, parts, parts.size(), false);
    LastFileError = kept;
    if (dir < 0) return false;
    close(dir);
    return true;
}

bool PlatformNameFitsUnder(const char* root, const char* relative)
{
    long longest = root ? pathconf(root, _PC_NAME_MAX) : -1;
    if (longest <= 0) longest = NAME_MAX;   // not told (no such folder yet): the usual limit
    for (const std::string& part : SplitPath(relative ? relative : ""))
        if (part.size() > (size_t)longest) return false;
    return true;
}

bool PlatformSeekFile(std::FILE* file, uint64_t offset)
{
    if (!file || offset > (uint64_t)INT64_MAX) return false;
    return fseeko(file, (off_t)offset, SEEK_SET) == 0;
}

bool PlatformFreeDiskSpace(const char* folder, uint64_t* bytes)
{
    struct statvfs fs;
    if (!folder || statvfs(folder, &fs) != 0) return false;
    *bytes = (uint64_t)fs.f_bavail * (uint64_t)fs.f_frsize;   // what an unprivileged user may use
    return true;
}

bool PlatformPathIsLink(const char* path)
{
    struct stat st;
    return path && lstat(path, &st) == 0 && S_ISLNK(st.st_mode);
}
