// core_diagnostic.cpp - a line for whoever looks into a problem. The program is a GUI-subsystem
// program: no console opens beside it, and what a console program would print on standard error
// goes to the debugger (OutputDebugString; DebugView or a debugger shows it). When the program was
// started with a standard error handed to it (a file or a pipe: a shell under Wine, a test), the
// line is written there too, so a test reading the program's output reads it as on Linux.
// Any thread. Owns nothing.
#include "platform/platform.h"

#include "platform/win32/wide_text.h"

#include <string>

void PlatformDiagnostic(const char* line)
{
    std::string text = std::string(line ? line : "") + "\n";
    std::wstring wide = Widen(text.c_str());
    OutputDebugStringW(wide.c_str());
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}
