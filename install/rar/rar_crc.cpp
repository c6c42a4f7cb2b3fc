// rar_crc.cpp - CRC-32 for RAR archives, table-driven, eight bytes per step.
//
// The checksum runs over every byte the kit unpacks, so it reads eight bytes per step with eight
// derived tables ("slicing by eight") instead of one byte per table look-up. All tables are built
// at compile time; nothing is allocated and any thread may call in.
#include "install/rar/rar_crc.h"

#include <array>

namespace {

constexpr uint32_t CRC_POLYNOMIAL = 0xEDB88320u;

// Table k maps a byte to its CRC contribution when followed by k zero bytes.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlicedTables()
{
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ CRC_POLYNOMIAL : (c >> 1);
        t[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; n++)
        for (int k = 1; k < 8; k++)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr std::array<std::array<uint32_t, 256>, 8> SlicedTables = MakeSlicedTables();

} // namespace

const uint32_t RarCrcTable[256] = {
#define KRY_CRC_ROW(i) SlicedTables[0][i], SlicedTables[0][i + 1], SlicedTables[0][i + 2], SlicedTables[0][i + 3], \
                       SlicedTables[0][i + 4], SlicedTables[0][i + 5], SlicedTables[0][i + 6], SlicedTables[0][i + 7]
    KRY_CRC_ROW(0),   KRY_CRC_ROW(8),   KRY_CRC_ROW(16),  KRY_CRC_ROW(24),  KRY_CRC_ROW(32),  KRY_CRC_ROW(40),
    KRY_CRC_ROW(48),  KRY_CRC_ROW(56),  KRY_CRC_ROW(64),  KRY_CRC_ROW(72),  KRY_CRC_ROW(80),  KRY_CRC_ROW(88),
    KRY_CRC_ROW(96),  KRY_CRC_ROW(104), KRY_CRC_ROW(112), KRY_CRC_ROW(120), KRY_CRC_ROW(128), KRY_CRC_ROW(136),
    KRY_CRC_ROW(144), KRY_CRC_ROW(152), KRY_CRC_ROW(160), KRY_CRC_ROW(168), KRY_CRC_ROW(176), KRY_CRC_ROW(184),
    KRY_CRC_ROW(192), KRY_CRC_ROW(200), KRY_CRC_ROW(208), KRY_CRC_ROW(216), KRY_CRC_ROW(224), KRY_CRC_ROW(232),
    KRY_CRC_ROW(240), KRY_CRC_ROW(248),
#undef KRY_CRC_ROW
};

uint32_t RarCrc32Update(uint32_t crc, const void* data, size_t size)
{
    const auto& t = SlicedTables;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
    while (size >= 8) {
        // Little-endian assembly by hand, so the result does not depend on the host's byte order.
        uint32_t lo = c ^ ((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
        uint32_t hi = (uint32_t)p[4] | (uint32_t)p[5] << 8 | (uint32_t)p[6] << 16 | (uint32_t)p[7] << 24;
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
            t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size--)
        c = t[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}
