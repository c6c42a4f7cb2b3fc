// payload_lookup.cpp - the running installer's own payload: read once from its executable, then
// the lookups everything above platform/ reaches it through (FindEmbeddedResource's first step,
// FindEmbeddedText) and the damage report the entry shows.
//
// The payload is read once, on the first call of any function here (the entry calls
// PlatformPayloadDamage first thing; std::call_once), and is read-only afterwards, so a lookup
// takes no lock (the frame asks for its scroll text every turn). A refused payload counts as none
// for the lookups, so nothing ever starts with half of a release. A carried archive or NFO is
// copied, on its first lookup, into a private folder (MakePrivateFolder) under its release name,
// its CRC checked again as it is copied, under StageLock; the folder is removed at exit.
//
// Any thread. Owns the payload record, the staged copies and their folder (process lifetime).
#include "platform/payload.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct RunningPayload {
    PayloadStatus status = PAYLOAD_NONE;
    const char*   damage = nullptr;   // a fixed reason when status is PAYLOAD_DAMAGED
    Payload       payload;
    std::string   texts[TEXT_ID_COUNT];   // NUL-terminated copies of the text items
    std::string   folder;                 // the private folder of the staged files, or ""
    std::string   staged[3];              // by PayloadFileId: the staged copy's path, once made
};

std::once_flag PayloadRead;
std::mutex     StageLock;   // the staged copies and their folder
RunningPayload Running;

void RemoveStagedFiles()
{
    std::lock_guard<std::mutex> hold(StageLock);
    if (!Running.folder.empty()) RemovePrivateFolder(Running.folder);
    Running.folder.clear();
}

void Load()
{
    uint64_t size = 0;
    std::FILE* file = OpenOwnExecutable(&size);
    if (!file) return;   // the system does not say where we are: run as built
    PayloadSource source;
    source.file = file;
    source.size = size;
    const char* why = nullptr;
    Running.status = ReadPayload(source, ExecutableImageEnd(source), &Running.payload, &why);
    std::fclose(file);
    if (Running.status == PAYLOAD_DAMAGED) {
        Running.damage = why;
        return;
    }
    for (size_t i = 0; i < Running.payload.items.size(); i++) {
        const PayloadItem& it = Running.payload.items[i];
        if (it.kind != PAYLOAD_TEXT) continue;
        const std::vector<unsigned char>& b = Running.payload.bytes[i];
        Running.texts[it.id].assign(b.begin(), b.end());
    }
}

const PayloadItem* FindItem(uint32_t kind, uint32_t id, size_t* at)
{
    if (Running.status != PAYLOAD_OK) return nullptr;
    for (size_t i = 0; i < Running.payload.items.size(); i++) {
        const PayloadItem& it = Running.payload.items[i];
        if (it.kind == kind && it.id == id) {
            if (at) *at = i;
            return &it;
        }
    }
    return nullptr;
}

// The last part of a name, so a release's name can never place the copy elsewhere.
std::string BaseName(const char* name)
{
    std::string s = name ? name : "";
    size_t cut = s.find_last_of("/\\:");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    if (s.empty() || s == "." || s == "..") s = "release.bin";
    return s;
}

void LoadOnce() { std::call_once(PayloadRead, Load); }

// Copies the carried file into the private folder; called with StageLock held. The path, or
// "" when the copy could not be made whole.
std::string Stage(const PayloadItem& item, const char* name)
{
    if (Running.folder.empty()) {
        Running.folder = MakePrivateFolder();
        if (Running.folder.empty()) return "";
        std::atexit(RemoveStagedFiles);
    }
    std::string path = Running.folder + PLATFORM_PATH_SEPARATOR + BaseName(name);
    uint64_t size = 0;
    std::FILE* in = OpenOwnExecutable(&size);
    std::FILE* out = in ? PlatformOpenFile(path.c_str(), "wb") : nullptr;
    bool whole = in && out;
    if (whole) {
        PayloadSource source;
        source.file = in;
        source.size = size;
        std::vector<unsigned char> block(64u << 10);
        uint32_t crc = 0;
        for (uint64_t done = 0; whole && done < item.size;) {
            const size_t n = (size_t)std::min<uint64_t>(block.size(), item.size - done);
            whole = ReadPayloadSource(source, item.offset + done, block.data(), n) &&
                    std::fwrite(block.data(), 1, n, out) == n;
            crc = PayloadCrc32(crc, block.data(), n);
            done += n;
        }
        whole = whole && crc == item.crc;
    }
    if (out && std::fclose(out) != 0) whole = false;
    if (in) std::fclose(in);
    if (!whole) {
        std::remove(path.c_str());
        return "";
    }
    return path;
}

}  // namespace

bool FindPayloadItem(uint32_t kind, uint32_t id, const unsigned char** bytes, uint32_t* size)
{
    LoadOnce();
    size_t at = 0;
    const PayloadItem* it = FindItem(kind, id, &at);
    if (bytes) *bytes = nullptr;
    if (size) *size = 0;
    if (!it) return false;
    const std::vector<unsigned char>& b = Running.payload.bytes[at];
    if (bytes) *bytes = b.empty() ? nullptr : b.data();
    if (size) *size = (uint32_t)b.size();
    return true;
}

const unsigned char* FindPayloadResource(int id, const char* type, uint32_t* size, bool* carried)
{
    *carried = false;
    if (size) *size = 0;
    if (!type || id <= 0) return nullptr;
    std::string t;
    for (const char* p = type; *p; p++) t += (char)((*p >= 'a' && *p <= 'z') ? *p - 'a' + 'A' : *p);
    uint32_t kind = t == RESOURCE_BITMAP ? (uint32_t)PAYLOAD_BITMAP : t == "RGN" ? (uint32_t)PAYLOAD_REGION : t == "RAW" ? (uint32_t)PAYLOAD_MODULE : 0u;
    if (kind == 0) return nullptr;
    const unsigned char* bytes = nullptr;
    *carried = FindPayloadItem(kind, (uint32_t)id, &bytes, size);
    return bytes;
}

const char* FindEmbeddedText(int id, const char* builtIn)
{
    if (id < TEXT_CAPTION || id >= TEXT_ID_COUNT) return builtIn;
    LoadOnce();
    if (Running.status != PAYLOAD_OK) return builtIn;
    const bool carriedText = FindItem(PAYLOAD_TEXT, (uint32_t)id, nullptr) != nullptr;
    const char* text = carriedText ? Running.texts[id].c_str() : builtIn;
    const uint32_t fileId = id == TEXT_ARCHIVE_NAME ? (uint32_t)PAYLOAD_FILE_ARCHIVE : id == TEXT_NFO_NAME ? (uint32_t)PAYLOAD_FILE_NFO : 0u;
    if (fileId == 0) return text;
    const PayloadItem* file = FindItem(PAYLOAD_FILE, fileId, nullptr);
    if (!file) return text;
    std::lock_guard<std::mutex> hold(StageLock);
    if (Running.staged[fileId].empty()) Running.staged[fileId] = Stage(*file, text);
    // A copy that could not be made names nothing; the reader then reports it cannot open it.
    return Running.staged[fileId].empty() ? text : Running.staged[fileId].c_str();
}

const char* PlatformPayloadDamage()
{
    LoadOnce();
    return Running.status == PAYLOAD_DAMAGED ? Running.damage : nullptr;
}
