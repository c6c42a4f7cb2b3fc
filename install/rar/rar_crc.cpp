// rar_crc.cpp - CRC-32 for RAR archives: carry-less multiplication where the processor has it,
// otherwise tables, eight bytes per step.
//
// The checksum runs over every byte the kit unpacks. On x86 processors with PCLMULQDQ (checked
// once, at run time) long buffers are folded 64 bytes per step: four 128-bit lanes are each
// multiplied by x^512 mod P and added to the next 64 bytes, then the lanes are folded into one,
// and that one's 16 bytes finish through the tables (their CRC from a zero register is the CRC of
// everything folded into them). Elsewhere, and for short buffers and the tail, eight bytes per
// step with eight derived tables ("slicing by eight"). All tables are built at compile time;
// nothing is allocated and any thread may call in.
#include "install/rar/rar_crc.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KRY_CRC_FOLDING 1
#endif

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

namespace {

// Slicing by eight over the register c (already complemented); returns the register.
uint32_t SlicedUpdate(uint32_t c, const unsigned char* p, size_t size)
{
    const auto& t = SlicedTables;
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
    return c;
}

#if KRY_CRC_FOLDING
// Folding constants of the reflected polynomial (x^n mod P, bit-reflected and shifted one place
// for the reflected product): by 512 bits (four lanes) and by 128 bits (one lane).
constexpr long long FOLD_512_LOW = 0x154442bd4, FOLD_512_HIGH = 0x1c6e41596;
constexpr long long FOLD_128_LOW = 0x1751997d0, FOLD_128_HIGH = 0x0ccaa009e;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i k, __m128i next)
{
    __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
    __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// Folds the first (size / 16) * 16 bytes, size >= 64, into the register c; sets *used.
__attribute__((target("pclmul,sse2"))) uint32_t FoldedUpdate(uint32_t c, const unsigned char* p, size_t size,
                                                             size_t* used)
{
    const unsigned char* const start = p;
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128((const __m128i*)p), _mm_cvtsi32_si128((int)c));
    __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 16));
    __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 32));
    __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 48));
    p += 64;
    size -= 64;
    const __m128i k512 = _mm_set_epi64x(FOLD_512_HIGH, FOLD_512_LOW);
    while (size >= 64) {
        x0 = Fold(x0, k512, _mm_loadu_si128((const __m128i*)p));
        x1 = Fold(x1, k512, _mm_loadu_si128((const __m128i*)(p + 16)));
        x2 = Fold(x2, k512, _mm_loadu_si128((const __m128i*)(p + 32)));
        x3 = Fold(x3, k512, _mm_loadu_si128((const __m128i*)(p + 48)));
        p += 64;
        size -= 64;
    }
    const __m128i k128 = _mm_set_epi64x(FOLD_128_HIGH, FOLD_128_LOW);
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    x = Fold(x, k128, x3);
    while (size >= 16) {
        x = Fold(x, k128, _mm_loadu_si128((const __m128i*)p));
        p += 16;
        size -= 16;
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128((__m128i*)rest, x);
    *used = (size_t)(p - start);
    return SlicedUpdate(0, rest, sizeof rest);
}

bool HasCarrylessMultiply()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

const bool CarrylessMultiply = HasCarrylessMultiply();
#endif

} // namespace

uint32_t RarCrc32Update(uint32_t crc, const void* data, size_t size)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t c = ~crc;
#if KRY_CRC_FOLDING
    if (size >= 256 && CarrylessMultiply) {
        size_t used = 0;
        c = FoldedUpdate(c, p, size, &used);
        p += used;
        size -= used;
    }
#endif
    return ~SlicedUpdate(c, p, size);
}
