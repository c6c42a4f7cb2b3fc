// core_diagnostic.cpp - a line for whoever looks into a problem, on standard error.
// Any thread (one fprintf: lines of two threads do not interleave). Owns nothing.
#include "platform/platform.h"

void PlatformDiagnostic(const char* line) { std::fprintf(stderr, "%s\n", line ? line : ""); }
