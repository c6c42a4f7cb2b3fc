// ui_file_manager.cpp - opening a folder in the desktop's file manager: `xdg-open` with the folder
// as its one argument, started without a shell (nothing in the path is ever parsed as a command)
// and detached, so the installer neither waits for the file manager nor leaves a zombie behind;
// without an xdg-open on the PATH it fails at once (the caller says so in the log).
//
// Thread: user-interface thread. Owns nothing; the child it starts is on its own.
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether a program of that name is on the PATH (the opener's own failure, after the fork, would go
// unseen: the installer does not wait for it).
static bool OnPath(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = (end > start ? dirs.substr(start, end - start) : std::string(".")) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

bool PlatformOpenFolder(const char* folder)
{
    struct stat st;
    if (!folder || folder[0] != '/' || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (!OnPath("xdg-open")) return false;
    // An absolute path starts with '/': xdg-open cannot take it for an option.
    std::string path = folder;
    char program[] = "xdg-open";
    char* argv[] = {program, path.data(), nullptr};
    // Two forks: the middle child ends at once and is reaped here; the grandchild, adopted by init,
    // runs the file manager's opener as long as it likes. Between fork and exec only calls that are
    // safe in a child of a threaded program.
    pid_t middle = fork();
    if (middle < 0) return false;
    if (middle == 0) {
        pid_t opener = fork();
        if (opener == 0) {
            execvp(program, argv);
            _exit(127);
        }
        _exit(opener < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
