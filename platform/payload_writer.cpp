// payload_writer.cpp - appends a release's items, their index and the trailer to an executable
// image (format: payload.h). Used by the release kit and the tests; the installer never writes.
//
// Any thread; pure function over its arguments. The output is a function of the input alone
// (no time, no padding of unknown content), so the kit's builds are reproducible.
#include "platform/payload.h"

#include "platform/platform.h"

static void PutLe32(std::vector<unsigned char>* out, uint32_t v)
{
    for (int i = 0; i < 4; i++) out->push_back((unsigned char)(v >> (8 * i)));
}

static void PutLe64(std::vector<unsigned char>* out, uint64_t v)
{
    PutLe32(out, (uint32_t)v);
    PutLe32(out, (uint32_t)(v >> 32));
}

std::vector<unsigned char> AppendPayload(const std::vector<unsigned char>& image,
                                         const std::vector<PayloadPart>& parts)
{
    uint64_t total = image.size() + PAYLOAD_TRAILER_BYTES + parts.size() * PAYLOAD_INDEX_ENTRY_BYTES;
    for (const PayloadPart& part : parts) total += part.bytes.size();
    std::vector<unsigned char> out;
    out.reserve((size_t)total);   // one allocation: a single-file release may carry hundreds of MB
    out = image;
    std::vector<unsigned char> index;
    const uint64_t start = image.size();
    for (const PayloadPart& part : parts) {
        const uint64_t at = out.size();
        out.insert(out.end(), part.bytes.begin(), part.bytes.end());
        if (part.kind == PAYLOAD_TEXT && part.id == TEXT_PASSPHRASE)
            PayloadScramble(out.data() + at, part.bytes.size());
        PutLe32(&index, part.kind);
        PutLe32(&index, part.id);
        PutLe64(&index, at);
        PutLe64(&index, part.bytes.size());
        PutLe32(&index, PayloadCrc32(0, out.data() + at, part.bytes.size()));
        PutLe32(&index, 0);
    }
    const uint64_t indexAt = out.size();
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), PAYLOAD_MAGIC, PAYLOAD_MAGIC + 8);
    PutLe32(&out, PAYLOAD_VERSION);
    PutLe32(&out, (uint32_t)parts.size());
    PutLe64(&out, start);
    PutLe64(&out, indexAt);
    PutLe32(&out, (uint32_t)index.size());
    PutLe32(&out, PayloadCrc32(0, index.data(), index.size()));
    return out;
}
