// libFuzzer target over the appended-data reader: the image end from ELF or PE headers, then the
// trailer, index and items, with the image end found, unknown (0), and taken from the input's
// first bytes. Any input must give NONE, OK or DAMAGED with a reason, never a crash or a read
// outside the input.
#include "platform/payload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PayloadSource s;
    s.memory = data;
    s.size = size;
    const uint64_t ends[3] = {ExecutableImageEnd(s), 0, size >= 2 ? (uint64_t)(data[0] | data[1] << 8) : 1};
    for (uint64_t end : ends) {
        Payload p;
        const char* why = nullptr;
        PayloadStatus status = ReadPayload(s, end, &p, &why);
        if (status == PAYLOAD_DAMAGED && (!why || !p.items.empty())) std::abort();
        if (status == PAYLOAD_OK && p.items.size() != p.bytes.size()) std::abort();
    }
    return 0;
}
