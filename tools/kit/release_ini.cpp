// release_ini.cpp - reads a release folder's release.ini: "[section]" lines, "key = value" lines,
// ";" comments (a whole line, or after a blank inside a line). Every key the kit knows is listed
// in one table; an unknown section or key, a key given twice, a line of another form and a bad
// value are findings with the line number, never silently ignored.
//
// Single-threaded. The passphrase's value is kept in the settings and in no finding.
#include "tools/kit/kit.h"

#include <cstdio>
#include <fstream>

namespace {

// TEXT and SECRET values get only the length limit; NAME, YESNO and PATH get their own checks in
// ReadReleaseIni.
enum ValueKind { VALUE_TEXT, VALUE_PATH, VALUE_NAME, VALUE_YESNO, VALUE_SECRET };

// One row per accepted key. A key whose row has required set and that is absent from the file
// becomes a finding after the last line is read.
struct KeySpec {
    const char* section;
    const char* key;
    ValueKind   kind;
    bool        required;
};

// A row's index is also its index into ReadReleaseIni's seen array. A new key needs a row here and
// a branch in Set.
const KeySpec Keys[] = {
    {"release", "name", VALUE_NAME, true},
    {"release", "caption", VALUE_TEXT, false},
    {"release", "archive", VALUE_PATH, true},
    {"release", "nfo", VALUE_PATH, true},
    {"release", "passphrase", VALUE_SECRET, false},
    {"release", "note", VALUE_TEXT, false},
    {"release", "support", VALUE_TEXT, false},
    {"release", "directory", VALUE_NAME, false},
    {"release", "single-file", VALUE_YESNO, false},
    {"scene", "skin", VALUE_PATH, true},
    {"scene", "mask", VALUE_PATH, false},
    {"scene", "glow", VALUE_PATH, false},
    {"scene", "credits", VALUE_TEXT, false},
    {"scene", "greetings", VALUE_TEXT, false},
    {"music", "module", VALUE_PATH, false},
};

// Spaces, tabs, CR and LF are stripped from both ends, so CRLF files read like LF files; an
// all-blank line gives "".
std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// The line without its comment: ";" at the start or after a blank.
std::string StripComment(const std::string& line)
{
    // A ";" right after text is kept: "a;b" stays whole, while "a ;b" becomes "a ".
    for (size_t i = 0; i < line.size(); i++)
        if (line[i] == ';' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

// 1 to 64 ASCII letters, digits, ".", "_" or "-", not starting with ".": "My.Release-2" passes,
// while ".hidden" and "my release" fail.
bool IsName(const std::string& v)
{
    if (v.empty() || v.size() > 64 || v[0] == '.') return false;
    for (char c : v)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-'))
            return false;
    return true;
}

// Called only for values that passed every check, and copies each into its field. An empty
// passphrase leaves hasPassphrase false. Credits and greetings mark themselves present even when
// empty. single-file is true only for "yes".
void Set(ReleaseSettings* r, const std::string& section, const std::string& key, const std::string& v)
{
    if (section == "release") {
        if (key == "name") r->name = v;
        else if (key == "caption") r->caption = v;
        else if (key == "archive") r->archive = v;
        else if (key == "nfo") r->nfo = v;
        else if (key == "passphrase") { r->passphrase = v; r->hasPassphrase = !v.empty(); }
        else if (key == "note") r->note = v;
        else if (key == "support") r->support = v;
        else if (key == "directory") r->directory = v;
        else if (key == "single-file") r->singleFile = v == "yes";
    } else if (section == "scene") {
        if (key == "skin") r->skin = v;
        else if (key == "mask") r->mask = v;
        else if (key == "glow") r->glow = v;
        else if (key == "credits") { r->credits = v; r->hasCredits = true; }
        else if (key == "greetings") { r->greetings = v; r->hasGreetings = true; }
    } else if (section == "music") {
        if (key == "module") r->module = v;
    }
}

}  // namespace

// out is reset first, so keys that are not given keep their defaults. Reading goes on past bad
// lines, so one run reports every problem in the file. The result is false when any finding was
// added.
bool ReadReleaseIni(const std::string& folder, ReleaseSettings* out, std::vector<Finding>* findings)
{
    *out = ReleaseSettings();
    out->folder = folder;
    const std::string file = "release.ini";
    std::ifstream in(JoinPath(folder, file), std::ios::binary);
    // A missing or unreadable file gives one finding against "release.ini" with no line number.
    if (!in) {
        findings->push_back({file, "not found in " + folder + ": run \"kry-kit new FOLDER\" for a starting one", true});
        return false;
    }
    bool ok = true;
    // Every line finding blocks and is tagged "release.ini:N".
    auto bad = [&](int line, const std::string& what) {
        findings->push_back({file + ":" + std::to_string(line), what, true});
        ok = false;
    };
    std::string section;
    // Indexed like Keys and marked once a known key is reached.
    bool seen[sizeof Keys / sizeof Keys[0]] = {};
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        lineNo++;
        // Only on the first line, that fixed three-byte mark is dropped, so the first section
        // header still starts with "[".
        if (lineNo == 1 && raw.size() >= 3 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw = raw.substr(3);
        std::string line = Trim(StripComment(raw));
        if (line.empty()) continue;
        // The name is trimmed inside the brackets, so "[ scene ]" names scene. A header without
        // "]" leaves the previous section in force.
        if (line[0] == '[') {
            if (line.back() != ']') {
                bad(lineNo, "a section line must end with \"]\"");
                continue;
            }
            section = Trim(line.substr(1, line.size() - 2));
            if (section != "release" && section != "scene" && section != "music") {
                bad(lineNo, "unknown section [" + section + "]: the sections are [release], [scene] and [music]");
                // "?" marks an unknown section, so its keys are skipped without further findings
                // until the next valid header.
                section = "?";
            }
            continue;
        }
        // The split is at the first "=", so values may contain "=": "caption = a=b" gives the
        // value "a=b".
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            bad(lineNo, "expected \"key = value\" or \"[section]\"");
            continue;
        }
        std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (section.empty()) {
            bad(lineNo, "\"" + key + "\" comes before any section");
            continue;
        }
        if (section == "?") continue;   // already reported
        int found = -1;
        // A known key under another section is unknown here: "skin" in [release] is a finding.
        for (size_t k = 0; k < sizeof Keys / sizeof Keys[0]; k++)
            if (section == Keys[k].section && key == Keys[k].key) found = (int)k;
        if (found < 0) {
            std::string known;
            for (const KeySpec& k : Keys)
                if (section == k.section) known += std::string(known.empty() ? "" : ", ") + k.key;
            bad(lineNo, "unknown key \"" + key + "\" in [" + section + "] (known: " + known + ")");
            continue;
        }
        const KeySpec& spec = Keys[found];
        // seen is set before the value checks, so a second line for a key is reported even when
        // the first had a bad value. A bad value also counts as given for the required-key check.
        if (seen[found]) {
            bad(lineNo, "\"" + key + "\" is given twice");
            continue;
        }
        seen[found] = true;
        if (spec.kind == VALUE_NAME && !IsName(value)) {
            bad(lineNo, "\"" + key + "\" must be 1 to 64 letters, digits, \".\", \"_\" or \"-\", not starting with \".\"");
            continue;
        }
        if (spec.kind == VALUE_YESNO && value != "yes" && value != "no") {
            bad(lineNo, "\"" + key + "\" must be yes or no");
            continue;
        }
        // An empty path is refused; an optional file is left out by removing its line.
        if (spec.kind == VALUE_PATH && value.empty()) {
            bad(lineNo, "\"" + key + "\" names no file: give a path relative to release.ini or remove the line");
            continue;
        }
        // The limit applies to every kind, the passphrase included. The message names the key and
        // never the value.
        if (value.size() > 4096) {
            bad(lineNo, "\"" + key + "\" is longer than 4096 bytes");
            continue;
        }
        Set(out, section, key, value);
    }
    // Required keys are checked only after the whole file, so each missing one gives one finding
    // against the file.
    for (size_t k = 0; k < sizeof Keys / sizeof Keys[0]; k++)
        if (Keys[k].required && !seen[k])
        {
            findings->push_back({file, std::string("\"") + Keys[k].key + "\" is missing from [" + Keys[k].section + "]: add it", true});
            ok = false;
        }
    return ok;
}
