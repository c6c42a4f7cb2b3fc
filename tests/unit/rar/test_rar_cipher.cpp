// Known-answer tests of the CRC-32 and the RAR 2.0 cipher, from the format notes' check values.
#include "install/rar/rar_cipher.h"
#include "install/rar/rar_crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(RarCrc, CheckValuesAndTable)
{
    EXPECT_EQ(RarCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(RarCrc32("", 0), 0u);
    EXPECT_EQ(RarCrcTable[1], 0x77073096u);
    EXPECT_EQ(RarCrcTable[128], 0xEDB88320u);
    EXPECT_EQ(RarCrcTable[255], 0x2D02EF8Du);
    // 13-byte main headers: the header check is taken from offset 2 on.
    const uint8_t plain[11] = {0x73, 0, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t solid[11] = {0x73, 0x08, 0, 0x0D, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(RarCrc16(plain, sizeof plain), 0x90CF);
    EXPECT_EQ(RarCrc16(solid, sizeof solid), 0xD03B);
}

TEST(RarCrc, ChunkedEqualsWholeForEveryAlignment)
{
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i * 131 + (i >> 3));
    uint32_t whole = RarCrc32(data.data(), data.size());
    // A plain bitwise CRC as an independent reference.
    uint32_t ref = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        ref ^= b;
        for (int k = 0; k < 8; k++)
            ref = (ref & 1) ? (ref >> 1) ^ 0xEDB88320u : ref >> 1;
    }
    EXPECT_EQ(whole, ~ref);
    for (size_t split = 0; split < 20; split++) {
        uint32_t c = RarCrc32Update(0, data.data(), split);
        c = RarCrc32Update(c, data.data() + split, data.size() - split);
        EXPECT_EQ(c, whole) << "split at " << split;
    }
}

// Long buffers take the folding path where the processor has it: every length around its steps
// (64-byte rounds, 16-byte tail, table tail) and every start alignment must give the bitwise CRC.
TEST(RarCrc, LongBuffersAgreeWithTheBitwiseReference)
{
    std::vector<uint8_t> data(70000);
    uint32_t x = 12345;
    for (uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 23);
    }
    auto bitwise = [](uint32_t crc, const uint8_t* p, size_t n) {
        uint32_t c = ~crc;
        while (n--) {
            c ^= *p++;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        return ~c;
    };
    const size_t sizes[] = {255, 256, 257, 271, 319, 320, 321, 335, 1000, 4109, 65536, 69993};
    for (size_t size : sizes)
        for (size_t offset = 0; offset < 4; offset++) {
            const uint8_t* p = data.data() + offset;
            EXPECT_EQ(RarCrc32(p, size), bitwise(0, p, size)) << size << " bytes at +" << offset;
            // Continued from a register that is not the start value.
            uint32_t head = RarCrc32(p, 7);
            EXPECT_EQ(RarCrc32Update(head, p + 7, size - 7), bitwise(head, p + 7, size - 7)) << size << " continued";
        }
}

TEST(RarCipher20, KeySetupFromPassword)
{
    RarCipher20 c;
    RarCipher20Setup(&c, "password", 8);
    EXPECT_EQ(c.key[0], 0xE916E9B7u);
    EXPECT_EQ(c.key[1], 0x906709BBu);
    EXPECT_EQ(c.key[2], 0xB0AF998Bu);
    EXPECT_EQ(c.key[3], 0x6DEBD1A5u);
    const uint8_t subst[16] = {246, 69, 1, 27, 2, 42, 35, 224, 7, 209, 40, 94, 0, 26, 201, 239};
    EXPECT_EQ(std::memcmp(c.subst, subst, 16), 0);
}

TEST(RarCipher20, EncryptDecryptKnownBlock)
{
    RarCipher20 start;
    RarCipher20Setup(&start, "password", 8);

    RarCipher20 enc = start;
    uint8_t block[16] = {};
    RarCipher20EncryptBlock(&enc, block);
    const uint8_t expected[16] = {0x16, 0x7E, 0xB4, 0x2E, 0x28, 0xBF, 0x40, 0xDB,
                                  0xCE, 0x19, 0xD3, 0xEC, 0x2D, 0x07, 0xD7, 0x73};
    EXPECT_EQ(std::memcmp(block, expected, 16), 0);
    EXPECT_EQ(enc.key[0], 0x117447DEu);
    EXPECT_EQ(enc.key[1], 0x860BC6FEu);
    EXPECT_EQ(enc.key[2], 0x0D126B97u);
    EXPECT_EQ(enc.key[3], 0xC08C59E3u);

    RarCipher20 dec = start;
    RarCipher20DecryptBlock(&dec, block);
    const uint8_t zero[16] = {};
    EXPECT_EQ(std::memcmp(block, zero, 16), 0);
    EXPECT_EQ(std::memcmp(dec.key, enc.key, sizeof enc.key), 0) << "both sides chain on the ciphertext";

    // First block of the stored fixture entry, encrypted with "password".
    RarCipher20 fix = start;
    uint8_t fixture[16] = {0x2D, 0x42, 0x2A, 0xE3, 0xE5, 0x20, 0x6E, 0x81,
                           0x32, 0x39, 0xC6, 0x37, 0xF0, 0xAE, 0xFF, 0x18};
    RarCipher20DecryptBlock(&fix, fixture);
    EXPECT_EQ(std::memcmp(fixture, "RAR 1.5 and 2.0 ", 16), 0);
}

TEST(RarCipher20, RoundTripOfRunsAndPassphraseLengths)
{
    const std::string longest(140, '7');  // longer than the 127 bytes that count
    const char* passes[] = {"", "x", "password", "a somewhat longer passphrase of 40 bytes", longest.c_str()};
    for (const char* pass : passes) {
        RarCipher20 start;
        RarCipher20Setup(&start, pass, std::strlen(pass));
        std::vector<uint8_t> data(160);
        for (size_t i = 0; i < data.size(); i++)
            data[i] = (uint8_t)(i * 7);
        std::vector<uint8_t> original = data;
        RarCipher20 e = start;
        ASSERT_TRUE(RarCipher20Encrypt(&e, data.data(), data.size()));
        EXPECT_NE(data, original);
        RarCipher20 d = start;
        ASSERT_TRUE(RarCipher20Decrypt(&d, data.data(), 64)); // in two pieces: the chain carries over
        ASSERT_TRUE(RarCipher20Decrypt(&d, data.data() + 64, 96));
        EXPECT_EQ(data, original) << "passphrase length " << std::strlen(pass);
        EXPECT_FALSE(RarCipher20Decrypt(&d, data.data(), 15));
    }
    // Only the first 127 bytes of a passphrase count.
    std::string longPass(200, 'q');
    RarCipher20 a, b;
    RarCipher20Setup(&a, longPass.c_str(), 200);
    RarCipher20Setup(&b, longPass.c_str(), 127);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    RarCipher20Wipe(&a);
    for (uint8_t byte : a.subst)
        EXPECT_EQ(byte, 0);
}
