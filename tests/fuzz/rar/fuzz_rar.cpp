// libFuzzer target: any bytes as an archive file, listed and extracted entry by entry through the
// kit's public operations (by position in archive order, then by name in reverse order, which
// makes solid groups restart). The kit must fail cleanly, never crash, hang or read out of bounds.
#include "install/rar/rar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kry-fuzz-rar-" + std::to_string(getpid()) + ".rar";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    ArchiveSession kit;  // one per input: nothing carries over from the last one
    ArchiveEntry* head = nullptr;
    ListArchive(&kit, path.c_str(), &head);
    std::vector<const char*> names;
    for (ArchiveEntry* e = head; e && names.size() < 64; e = e->next) {
        unsigned char* out = nullptr;
        uint32_t got = 0;
        if (ExtractEntryAt(&kit, &out, &got, names.size(), path.c_str(), "password"))
            std::free(out);
        names.push_back(e->name);
        (void)EntryIsDirectory(e);
    }
    for (size_t i = names.size(); i-- > 0;) {
        unsigned char* out = nullptr;
        uint32_t got = 0;
        if (ExtractEntry(&kit, &out, &got, names[i], path.c_str(), i % 2 ? "" : "password"))
            std::free(out);
    }
    FreeArchiveList(&kit, head);
    return 0;
}
