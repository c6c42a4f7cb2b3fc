// nfo_text.cpp - reads a release's NFO text file the way a text-mode stream would, and turns its
// bytes into UTF-8 for display: code page 437 (the NFO tradition), or UTF-8 when the file is that.
// A file that is missing or cannot be read becomes one line that says so and where it was looked for.
// Paths are UTF-8 and reach the system through the platform's files by name, so a release in a
// folder named in any script is found, and named whole in that line, on Windows too.
//
// Any thread (pure functions); allocates only the returned strings.
#include "front/front.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

std::string ReadNfoText(const char* path)
{
    std::string text;
    std::FILE* file = PlatformOpenFile(path, "rb");
    if (!file) return text;

    // Text mode: CR LF reads as LF, a lone CR stays, Ctrl-Z ends the text. Every line, long or
    // short, is kept whole and ended with CR LF; a last line without a line feed counts too.
    std::string line;
    bool pendingCr = false;
    bool ended = false;
    char buffer[4096];
    size_t got;
    while (!ended && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        for (size_t i = 0; i < got; i++) {
            char c = buffer[i];
            if (c == 0x1A) {
                ended = true;
                break;
            }
            if (pendingCr) {
                pendingCr = false;
                if (c == '\n') {
                    text += line;
                    text += "\r\n";
                    line.clear();
                    continue;
                }
                line += '\r';
            }
            if (c == '\r') pendingCr = true;
            else if (c == '\n') {
                text += line;
                text += "\r\n";
                line.clear();
            } else {
                line += c;
            }
        }
    }
    std::fclose(file);
    if (pendingCr) line += '\r';
    if (!line.empty()) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Unicode code points of bytes 0x80..0xFF in code page 437.
static const unsigned short Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

std::string Cp437ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char c : bytes) {
        unsigned cp = c < 0x80 ? c : Cp437High[c - 0x80];
        if (cp < 0x80) {
            out += (char)cp;
        } else if (cp < 0x800) {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        } else {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool IsUtf8Text(const std::string& bytes)
{
    bool beyondAscii = false;
    const unsigned char* p = (const unsigned char*)bytes.data();
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        unsigned c = *p;
        if (c < 0x80) {
            p++;
            continue;
        }
        beyondAscii = true;
        int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || end - p <= more) return false;
        unsigned value = c & (0x3Fu >> more);
        for (int i = 1; i <= more; i++) {
            if ((p[i] & 0xC0) != 0x80) return false;
            value = value << 6 | (p[i] & 0x3Fu);
        }
        static const unsigned Least[4] = {0, 0x80, 0x800, 0x10000};
        if (value < Least[more] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        p += 1 + more;
    }
    return beyondAscii;
}

std::string NfoTextToUtf8(const std::string& bytes)
{
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return IsUtf8Text(bytes.substr(3)) || bytes.size() == 3 ? bytes.substr(3) : Cp437ToUtf8(bytes.substr(3));
    // Code page 437 art (blocks, box lines) is never valid UTF-8 beyond a stray pair; a text written
    // as UTF-8 (a Euro sign, Chinese) is, and would be garbled read as 437.
    if (IsUtf8Text(bytes)) return bytes;
    return Cp437ToUtf8(bytes);
}

std::string NfoViewerText(const std::string& folder, const char* fileName)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != PLATFORM_PATH_SEPARATOR)
        path += PLATFORM_PATH_SEPARATOR;
    path += fileName;
    // UTF-8 said as such: on Windows a plain char path would be read in the ANSI code page.
    std::filesystem::path systemPath(std::u8string_view((const char8_t*)path.c_str()));
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(systemPath, error);
    if (!std::filesystem::exists(status))
        return std::string("\"") + fileName + "\" was not found in " + folder + "\r\n";
    std::FILE* probe = std::filesystem::is_regular_file(status) ? PlatformOpenFile(path.c_str(), "rb") : nullptr;
    if (!probe)
        return std::string("\"") + fileName + "\" in " + folder + " could not be read\r\n";
    std::fclose(probe);
    return NfoTextToUtf8(ReadNfoText(path.c_str()));
}

std::string NfoViewerTextHere(const char* fileName)
{
    // A full path (the copy of an NFO a single-file installer carries) is split into its folder
    // and name; a plain name is looked up in the current directory.
    std::vector<char> full(PLATFORM_PATH_BYTES);
    if (PlatformFullPath(fileName, full.data(), (int)full.size()) > 0) {
        std::string path = full.data();
        size_t cut = path.find_last_of(PLATFORM_PATH_SEPARATOR == '/' ? "/" : "/\\");
        if (cut != std::string::npos && cut + 1 < path.size())
            return NfoViewerText(path.substr(0, cut == 0 ? 1 : cut), path.c_str() + cut + 1);
    }
    std::vector<char> folder(PLATFORM_PATH_BYTES);
    PlatformCurrentDirectory(folder.data(), (int)folder.size());
    return NfoViewerText(folder.data(), fileName);
}
