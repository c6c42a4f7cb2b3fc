// kit_check.cpp - every check of a release folder, as findings that name the file and say what to
// do: the bitmaps' sizes, the window shape the region maker makes from the skin (every label and
// control inside it), the module in the installer's own loader and offline player (not silent in
// its first 30 s), the scroll texts and caption against what the outline fonts draw, the archive
// listed and tested entry by entry with the passphrase, and the NFO read as the viewer reads it.
//
// Single-threaded tool. Owns its kit session and offline player for the length of a check. The
// passphrase goes to the RAR kit only; findings say whether it opens the entries, never what it is.
#include "tools/kit/kit.h"

#include "front/front.h"
#include "install/rar/rar.h"
#include "music/file_callbacks.h"
#include "music/module_stream.h"
#include "music/music_player.h"
#include "music/song.h"
#include "music/sound_output.h"
#include "music/xm_loader.h"
#include "platform/dib_image.h"
#include "tools/region/region_maker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

// Defined with the PNG support. LoadBitmapFile reads its output as width * height * 3 bytes of
// RGB, top row first, with no row padding.
bool DecodePng(const std::vector<unsigned char>& bytes, int* width, int* height,
               std::vector<unsigned char>* rgb, std::string* why);

namespace {

// The skin and the scroll mask must be SKIN_W x SKIN_H, and the glow GLOW_SIZE square.
constexpr int SKIN_W = 546, SKIN_H = 282, GLOW_SIZE = 32;
constexpr int NFO_VIEWER_COLUMNS = 75;   // the viewer's 600-pixel box in its 8-pixel terminal face
constexpr int SCROLL_TEXT_LIMIT = 255;   // the longest line the scene prints

// What must lie inside the window's shape: the six labels (where they are clicked) and the
// controls laid over the skin (the log box, the make-directory field and its buttons), in window
// pixels as the program places them.
struct Spot {
    // x and y give the top-left corner in window pixels, and w and h the size. The labels are 1 x
    // 1, so only their click point is tested.
    const char* what;
    int x, y, w, h;
};
const Spot Spots[] = {
    {"the [X] label", 447, 68, 1, 1},       {"the [_] label", 419, 68, 1, 1},
    {"the [?] label", 391, 68, 1, 1},       {"the [NFO] label", 363, 68, 1, 1},
    {"the [INSTALL] label", 348, 100, 1, 1}, {"the [MAKEDIR] label", 346, 123, 1, 1},
    {"the log box", 46, 98, 224, 116},       {"the make-directory field", 61, 128, 180, 15},
    {"the OK button", 91, 148, 30, 25},      {"the Cancel button", 126, 148, 50, 25},
};

// Rectangles are half-open: left and top are inside, right and bottom are not. The scan is linear
// over every rectangle.
bool Inside(const std::vector<RegionRect>& rects, int x, int y)
{
    for (const RegionRect& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Block and Warn differ only in the blocks flag. CheckRelease fails on blocking findings alone, so
// a warning never stops a build.
void Block(CheckReport* r, const std::string& file, const std::string& text) { r->findings.push_back({file, text, true}); }
void Warn(CheckReport* r, const std::string& file, const std::string& text) { r->findings.push_back({file, text, false}); }

// Reads a bitmap and checks its size. The resource-form bytes when usable.
bool CheckBitmap(const ReleaseSettings& s, const std::string& file, int wantW, int wantH, const char* role,
                 CheckReport* report, std::vector<unsigned char>* dib)
{
    int w = 0, h = 0;
    std::string why;
    if (!LoadBitmapFile(JoinPath(s.folder, file), dib, &w, &h, &why)) {
        Block(report, file, std::string("the ") + role + " cannot be used: " + why +
                                "; save it as a 24-bit BMP or a PNG");
        return false;
    }
    if (w != wantW || h != wantH) {
        Block(report, file, std::string("the ") + role + " is " + std::to_string(w) + " x " + std::to_string(h) +
                                " pixels; it must be " + std::to_string(wantW) + " x " + std::to_string(wantH));
        return false;
    }
    return true;
}

// The skin must pass the size check first. Its pixels are then traced into the window's region,
// and every spot must fall inside it; a finding is added for each spot that does not.
void CheckSkin(const ReleaseSettings& s, CheckReport* report)
{
    std::vector<unsigned char> dib;
    if (!CheckBitmap(s, s.skin, SKIN_W, SKIN_H, "skin", report, &dib)) return;
    DibImage image;
    const char* why = nullptr;
    if (!ReadDib(dib.data(), dib.size(), &image, &why)) {
        Block(report, s.skin, std::string("the skin cannot be read: ") + why);
        return;
    }
    std::vector<RegionRect> rects = MakeRegionRects(image);
    // No rectangles means every pixel is the key colour. The window would have no shape, so the
    // spot tests are skipped.
    if (rects.empty()) {
        Block(report, s.skin, "the skin is all key colour (red 0, green 115, blue 255): the window would have no shape; "
                              "paint the window's face in other colours");
        return;
    }
    for (const Spot& spot : Spots) {
        // Tests the spot's four corner pixels; for a 1 x 1 label all four are the same pixel. For
        // the log box at (46, 98), 224 x 116, the corners are (46,98), (269,98), (46,213) and
        // (269,213).
        bool in = Inside(rects, spot.x, spot.y) && Inside(rects, spot.x + spot.w - 1, spot.y) &&
                  Inside(rects, spot.x, spot.y + spot.h - 1) && Inside(rects, spot.x + spot.w - 1, spot.y + spot.h - 1);
        if (!in)
            Block(report, s.skin, std::string(spot.what) + " at (" + std::to_string(spot.x) + ", " + std::to_string(spot.y) +
                                      ") falls outside the window's shape: paint the skin there in a colour other than the key colour");
    }
    // The note is added even when spots failed, so the rectangle count shows either way.
    report->notes.push_back("skin: " + std::to_string(rects.size()) + " rectangles in the window's shape");
}

void CheckModule(const ReleaseSettings& s, CheckReport* report)
{
    if (s.module.empty()) {
        report->notes.push_back("music: none (no module given)");
        return;
    }
    const std::string path = JoinPath(s.folder, s.module);
    MusicPlayer player;
    // The module goes through the installer's own player and loader rather than a separate parser,
    // so a refusal here is a refusal at install time.
    UseModuleFile(&player, path.c_str());
    if (!OpenOffline(&player, 44100)) {
        Block(report, s.module, "the offline player cannot start (out of memory)");
        return;
    }
    // On refusal, the player's own reason is shown when it gives one, and EndOffline releases the
    // player before returning.
    Song* song = LoadSong(&player, MODULE_RESOURCE_ID, nullptr);
    if (!song) {
        Block(report, s.module, std::string("the installer's player refuses the module: ") +
                                    (player.LoadFailureReason ? player.LoadFailureReason : "no reason given") +
                                    "; save it as an XM module (FastTracker 2 format)");
        EndOffline(&player);
        return;
    }
    // songLength is read before playback starts; it is reported as the number of orders.
    const int orders = song->songLength;
    if (!StartOffline(&player, song)) {
        Block(report, s.module, "the offline player cannot start (out of memory)");
        FreeSong(&player, song);
        return;
    }
    // 30 s at 44100 frames per second is 1,323,000 frames. The loop renders whole blocks, so the
    // total rounds up to the next multiple of BlockFrames.
    const int64_t wanted = 30LL * 44100;
    // Holds two 16-bit samples per frame.
    std::vector<int16_t> block((size_t)player.BlockFrames * 2);
    int peak = 0;
    for (int64_t done = 0; done < wanted; done += player.BlockFrames) {
        RenderBlock(&player, block.data());
        // The magnitude is taken in int, so -32768 gives 32768 and full scale prints as 100.0%.
        for (int16_t v : block) peak = std::max(peak, std::abs((int)v));
    }
    // The player is ended before the song is freed, the same order as the early-failure path
    // above.
    EndOffline(&player);
    FreeSong(&player, song);
    char line[160];
    std::snprintf(line, sizeof line, "music: %d orders; first 30 s rendered offline, peak %.1f%% of full scale",
                  orders, 100.0 * peak / 32768.0);
    report->notes.push_back(line);
    // Only a peak of exactly 0 blocks. A quiet but audible module only shows its peak in the note.
    if (peak == 0) Block(report, s.module, "the module is silent in its first 30 s: check its samples and volumes");
}

// The scene prints plain ASCII through its outline fonts.
void CheckPrintable(CheckReport* report, const char* key, const std::string& text)
{
    // An over-long text is reported, and the scan still goes on to the bytes. Both findings name
    // release.ini, with the key in the text.
    if (text.size() > SCROLL_TEXT_LIMIT)
        Block(report, "release.ini", std::string(key) + " is " + std::to_string(text.size()) + " characters; the scene prints at most " +
                                         std::to_string(SCROLL_TEXT_LIMIT) + ": shorten it");
    // Only bytes 32 to 126 pass. Tabs, line breaks and any byte above 127 block. Only the first
    // bad byte is reported, with a 1-based position: a tab as the third byte reads "character 3
    // (byte 0x09)".
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 32 || c > 126) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02X", c);
            Block(report, "release.ini", std::string(key) + ": character " + std::to_string(i + 1) + " (byte " + code +
                                             ") cannot be drawn by the scene's outline fonts: use plain ASCII letters, digits and punctuation");
            return;
        }
    }
}

// A folder is only counted, since it is packed at build time. A file must be listed by the
// installer's RAR reader, and then each file entry is extracted with the release's passphrase to
// prove it opens.
void CheckArchive(const ReleaseSettings& s, CheckReport* report)
{
    const std::string path = JoinPath(s.folder, s.archive);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        size_t files = 0;
        // The walk stops at the first error, so the count covers the files reached up to that
        // point.
        for (auto it = std::filesystem::recursive_directory_iterator(path, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file(ec)) files++;
        if (files == 0) Block(report, s.archive, "the folder to pack holds no files: put the release's files in it");
        else report->notes.push_back("archive: a folder of " + std::to_string(files) + " files, packed at build time" +
                                     std::string(s.hasPassphrase ? " with the passphrase" : ""));
        return;
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        Block(report, s.archive, "not found: put the archive (or a folder of the release's files) there, or fix \"archive\" in release.ini");
        return;
    }
    ArchiveSession session;
    ArchiveEntry* head = nullptr;
    // Either a zero result or an empty listing blocks. The list is freed in both cases before
    // returning.
    if (ListArchive(&session, path.c_str(), &head) == 0 || !head) {
        Block(report, s.archive, std::string("the installer cannot list it: ") + ArchiveLastError(&session) +
                                     "; make a RAR 2.x archive (rarpack) or give a folder to pack");
        FreeArchiveList(&session, head);
        return;
    }
    int entries = 0, files = 0, encrypted = 0, failed = 0, lockedFailed = 0;
    std::string firstFailure;
    // index counts every entry, directories included, so ExtractEntryAt gets the entry's place in
    // the whole listing.
    size_t index = 0;
    for (ArchiveEntry* e = head; e; e = e->next, index++) {
        entries++;
        if (EntryIsDirectory(e)) continue;
        files++;
        if (EntryIsEncrypted(e)) encrypted++;
        unsigned char* data = nullptr;
        uint32_t size = 0;
        // The extracted bytes are freed at once; only whether extraction succeeded matters.
        if (ExtractEntryAt(&session, &data, &size, index, path.c_str(), s.passphrase.c_str())) {
            std::free(data);
            continue;
        }
        failed++;
        if (EntryIsEncrypted(e)) lockedFailed++;
        if (firstFailure.empty()) firstFailure = std::string(e->name) + ": " + ArchiveLastError(&session);
    }
    bool damaged = false;
    // The stop reason is read before the list is freed. It blocks only when the reader marks the
    // listing as damaged.
    const char* stop = ArchiveListStopReason(&session, &damaged);
    FreeArchiveList(&session, head);
    if (stop && damaged) Block(report, s.archive, std::string("the listing breaks off: ") + stop + "; pack the archive again");
    // Findings are chosen in order: encrypted entries with no passphrase; then every failure being
    // an encrypted entry and every encrypted entry failing, which means the wrong passphrase; then
    // any other failure. For example, 3 encrypted entries all failing gives the passphrase
    // message. One plain file failing as well gives failed 4 against lockedFailed 3, so the
    // general "4 of N" message is used.
    if (encrypted && !s.hasPassphrase)
        Block(report, s.archive, std::to_string(encrypted) + " entries are encrypted but release.ini sets no passphrase: add \"passphrase\"");
    else if (lockedFailed == encrypted && encrypted > 0 && failed == lockedFailed)
        Block(report, s.archive, "the passphrase does not open its " + std::to_string(encrypted) +
                                     " encrypted entries: give the passphrase the archive was made with");
    else if (failed)
        Block(report, s.archive, std::to_string(failed) + " of " + std::to_string(files) + " files do not extract (first: " +
                                     firstFailure + "); pack the archive again");
    // The summary lists counts only and says whether the passphrase is set or works, never its
    // value.
    report->notes.push_back("archive: " + std::to_string(entries) + " entries, " + std::to_string(files) + " files, " +
                            std::to_string(encrypted) + " encrypted; passphrase " +
                            (s.hasPassphrase ? (encrypted ? (lockedFailed ? "set, does not open every encrypted entry" : "set, opens every encrypted entry")
                                                          : "set (nothing is encrypted)")
                                             : "not set"));
}

void CheckNfo(const ReleaseSettings& s, CheckReport* report)
{
    const std::string path = JoinPath(s.folder, s.nfo);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        Block(report, s.nfo, "not found: put the release's NFO there, or fix \"nfo\" in release.ini");
        return;
    }
    // The NFO is read and converted to UTF-8 the same way the viewer does it. The encoding shown
    // in the note is judged from the raw bytes.
    std::string raw = ReadNfoText(path.c_str());
    std::string text = NfoTextToUtf8(raw);
    const bool utf8 = IsUtf8Text(raw);
    size_t widest = 0, width = 0, lines = 0;
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = (unsigned char)text[i];
        if (c == '\n') {
            widest = std::max(widest, width);
            width = 0;
            lines++;
        } else if (c != '\r' && (c & 0xC0) != 0x80) {
            width++;
        }
    }
    widest = std::max(widest, width);
    report->notes.push_back("nfo: " + std::to_string(lines) + " lines read as " + (utf8 ? "UTF-8" : "code page 437") +
                            ", widest " + std::to_string(widest) + " characters (the viewer shows " +
                            std::to_string(NFO_VIEWER_COLUMNS) + ")");
    // Lines wider than the viewer only warn, because the viewer wraps them; this never blocks a
    // build.
    if (widest > (size_t)NFO_VIEWER_COLUMNS)
        Warn(report, s.nfo, "its widest line has " + std::to_string(widest) + " characters; the viewer shows " +
                                std::to_string(NFO_VIEWER_COLUMNS) + " and wraps the rest");
}

}  // namespace

// A file starting with the 8-byte PNG signature is decoded and turned into a 24-bit bottom-up DIB
// here. Any other file must start with "BM" and pass ReadDib. On success, *dib holds a 40-byte
// info header followed by the rows.
bool LoadBitmapFile(const std::string& path, std::vector<unsigned char>* dib, int* width, int* height, std::string* why)
{
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes)) {
        *why = "the file cannot be read (missing?)";
        return false;
    }
    static const unsigned char PngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), PngMagic, 8) == 0) {
        std::vector<unsigned char> rgb;
        if (!DecodePng(bytes, width, height, &rgb, why)) return false;
        // The limit keeps both sizes within 15 bits, as the header requires here.
        if (*width > 32767 || *height > 32767) {
            *why = "the PNG is larger than 32767 pixels";
            return false;
        }
        // Each row is padded to a multiple of 4 bytes. A 546-pixel skin gives 1638 bytes, rounded
        // up to 1640; a 32-pixel glow gives 96.
        const uint32_t rowBytes = ((uint32_t)*width * 3 + 3) & ~3u;
        // The header and padding start zeroed. Unset fields, such as compression at offset 16,
        // stay 0, which means uncompressed.
        dib->assign(40 + (size_t)rowBytes * (size_t)*height, 0);
        unsigned char* h = dib->data();
        auto put32 = [](unsigned char* p, uint32_t v) { for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i)); };
        // The fields are written little-endian: header size, width, and a positive height
        // (bottom-up rows), then planes 1 at offset 12, bit count 24 at offset 14, image size at
        // 20, and both resolution fields at 24 and 28.
        put32(h, 40);
        put32(h + 4, (uint32_t)*width);
        put32(h + 8, (uint32_t)*height);
        h[12] = 1;
        h[14] = 24;
        put32(h + 20, rowBytes * (uint32_t)*height);
        put32(h + 24, 2834);
        put32(h + 28, 2834);
        for (int y = 0; y < *height; y++) {
            // PNG row y is stored as DIB row height-1-y. Each pixel's bytes are reordered from RGB
            // to the BGR order that BMP uses.
            unsigned char* row = h + 40 + (size_t)(*height - 1 - y) * rowBytes;
            const unsigned char* src = rgb.data() + (size_t)y * (size_t)*width * 3;
            for (int x = 0; x < *width; x++) {
                row[3 * x + 0] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x + 0];
            }
        }
        return true;
    }
    DibImage image;
    const char* reason = nullptr;
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        *why = "it is neither a BMP nor a PNG file";
        return false;
    }
    if (!ReadDib(bytes.data(), bytes.size(), &image, &reason)) {
        *why = reason ? reason : "not a 24-bit uncompressed BMP";
        return false;
    }
    // Copies dibSize bytes starting at the info header ReadDib points to. This is the resource
    // form without the file's own leading header.
    dib->assign(image.info, image.info + image.dibSize);
    *width = image.width;
    *height = image.height;
    return true;
}

bool CheckRelease(const ReleaseSettings& s, CheckReport* report)
{
    // Every check runs even after an earlier one blocks, so a single run lists all the problems.
    CheckSkin(s, report);
    // A scratch buffer shared by the mask and glow checks; its content is thrown away.
    std::vector<unsigned char> dib;
    if (!s.mask.empty()) CheckBitmap(s, s.mask, SKIN_W, SKIN_H, "scroll mask", report, &dib);
    if (!s.glow.empty()) CheckBitmap(s, s.glow, GLOW_SIZE, GLOW_SIZE, "particle glow", report, &dib);
    CheckModule(s, report);
    if (s.hasCredits) CheckPrintable(report, "credits", s.credits);
    if (s.hasGreetings) CheckPrintable(report, "greetings", s.greetings);
    if (!s.caption.empty()) CheckPrintable(report, "caption", s.caption);
    CheckArchive(s, report);
    CheckNfo(s, report);
    // Any blocking finding in report->findings fails the check, including findings already there
    // when the call began.
    for (const Finding& f : report->findings)
        if (f.blocks) return false;
    return true;
}
