// rar_cipher.cpp - the RAR 2.0 block cipher: key setup from a passphrase, block encryption and
// decryption with the chained key update.
//
// Both directions share one round function and differ only in the order of the 32 rounds. The key
// words are XOR-ed with CRC-32 table entries of the ciphertext after each block, which is what makes
// the mode chained. Any thread may call in with its own RarCipher20; nothing is allocated.
#include "install/rar/rar_cipher.h"

#include "install/rar/rar_crc.h"

#include <cstring>

namespace {

// The substitution table every setup starts from (a constant of the format).
const uint8_t InitialSubst[256] = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,
    232, 1,   177, 233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137,
    255, 199, 147, 70,  92,  66,  246, 13,  216, 40,  62,  29,  217, 230, 86,  6,
    71,  24,  171, 196, 101, 113, 218, 123, 93,  91,  163, 178, 202, 67,  44,  235,
    107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144, 32,  193, 143, 36,
    158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174, 251,
    97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,
    164, 200, 31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,
    207, 120, 189, 210, 8,   226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,
    122, 38,  155, 170, 69,  172, 252, 238, 39,  134, 59,  128, 236, 27,  240, 80,
    131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201, 133, 74,  64,  20,  129,
    224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180, 58,  10,
    118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108,
    161, 56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225,
    0,   46,  169, 186, 68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,
    116, 184, 160, 96,  109, 37,  30,  106, 140, 104, 150, 5,   204, 117, 112, 84,
};

const uint32_t InitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

inline uint32_t Rol32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLe32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Each byte of x replaced through the substitution table, positions kept.
inline uint32_t Substitute(const RarCipher20* c, uint32_t x)
{
    return (uint32_t)c->subst[x & 0xFF] | (uint32_t)c->subst[(x >> 8) & 0xFF] << 8 |
           (uint32_t)c->subst[(x >> 16) & 0xFF] << 16 | (uint32_t)c->subst[x >> 24] << 24;
}

// The chained part of the mode: the key absorbs the ciphertext block.
inline void AbsorbCiphertext(RarCipher20* c, const uint8_t* z)
{
    for (int i = 0; i < 16; i += 4) {
        c->key[0] ^= RarCrcTable[z[i]];
        c->key[1] ^= RarCrcTable[z[i + 1]];
        c->key[2] ^= RarCrcTable[z[i + 2]];
        c->key[3] ^= RarCrcTable[z[i + 3]];
    }
}

// The Feistel network; `decrypt` only reverses the order in which the round keys are taken.
void TransformBlock(const RarCipher20* c, const uint8_t* in, uint8_t* out, bool decrypt)
{
    uint32_t a = LoadLe32(in) ^ c->key[0];
    uint32_t b = LoadLe32(in + 4) ^ c->key[1];
    uint32_t cc = LoadLe32(in + 8) ^ c->key[2];
    uint32_t d = LoadLe32(in + 12) ^ c->key[3];
    for (int i = 0; i < 32; i++) {
        int round = decrypt ? 31 - i : i;
        uint32_t k = c->key[round & 3];
        uint32_t ta = a ^ Substitute(c, (cc + Rol32(d, 11)) ^ k);
        uint32_t tb = b ^ Substitute(c, (d ^ Rol32(cc, 17)) + k);
        a = cc;
        b = d;
        cc = ta;
        d = tb;
    }
    StoreLe32(out, cc ^ c->key[0]);
    StoreLe32(out + 4, d ^ c->key[1]);
    StoreLe32(out + 8, a ^ c->key[2]);
    StoreLe32(out + 12, b ^ c->key[3]);
}

} // namespace

void RarCipher20EncryptBlock(RarCipher20* cipher, uint8_t block[RAR_CIPHER20_BLOCK])
{
    TransformBlock(cipher, block, block, false);
    AbsorbCiphertext(cipher, block);
}

void RarCipher20DecryptBlock(RarCipher20* cipher, uint8_t block[RAR_CIPHER20_BLOCK])
{
    uint8_t ciphertext[RAR_CIPHER20_BLOCK];
    std::memcpy(ciphertext, block, sizeof ciphertext);
    TransformBlock(cipher, block, block, true);
    AbsorbCiphertext(cipher, ciphertext);
}

void RarCipher20Setup(RarCipher20* cipher, const char* passphrase, size_t length)
{
    if (!passphrase)
        length = 0;
    if (length > RAR_CIPHER20_MAX_PASSPHRASE)
        length = RAR_CIPHER20_MAX_PASSPHRASE;

    // The passphrase zero-padded to 128 bytes: the swap loop reads one byte past an odd length and
    // the key loop encrypts whole 16-byte chunks.
    uint8_t buffer[128] = {};
    if (length)
        std::memcpy(buffer, passphrase, length);

    std::memcpy(cipher->key, InitialKey, sizeof cipher->key);
    std::memcpy(cipher->subst, InitialSubst, sizeof cipher->subst);

    for (int j = 0; j < 256; j++) {
        for (size_t i = 0; i < length; i += 2) {
            uint32_t n1 = RarCrcTable[(uint8_t)(buffer[i] - j)] & 0xFF;
            uint32_t n2 = RarCrcTable[(uint8_t)(buffer[i + 1] + j)] & 0xFF;
            for (uint32_t k = 1; n1 != n2; k++) {
                uint8_t* x = &cipher->subst[n1];
                uint8_t* y = &cipher->subst[(n1 + i + k) & 0xFF];
                uint8_t t = *x;
                *x = *y;
                *y = t;
                n1 = (n1 + 1) & 0xFF;
            }
        }
    }
    for (size_t i = 0; i < length; i += RAR_CIPHER20_BLOCK)
        RarCipher20EncryptBlock(cipher, buffer + i);

    volatile uint8_t* wipe = buffer;
    for (size_t i = 0; i < sizeof buffer; i++)
        wipe[i] = 0;
}

bool RarCipher20Encrypt(RarCipher20* cipher, uint8_t* data, size_t size)
{
    if (size % RAR_CIPHER20_BLOCK)
        return false;
    for (size_t i = 0; i < size; i += RAR_CIPHER20_BLOCK)
        RarCipher20EncryptBlock(cipher, data + i);
    return true;
}

bool RarCipher20Decrypt(RarCipher20* cipher, uint8_t* data, size_t size)
{
    if (size % RAR_CIPHER20_BLOCK)
        return false;
    for (size_t i = 0; i < size; i += RAR_CIPHER20_BLOCK)
        RarCipher20DecryptBlock(cipher, data + i);
    return true;
}

void RarCipher20Wipe(RarCipher20* cipher)
{
    volatile uint8_t* p = reinterpret_cast<volatile uint8_t*>(cipher);
    for (size_t i = 0; i < sizeof *cipher; i++)
        p[i] = 0;
}
