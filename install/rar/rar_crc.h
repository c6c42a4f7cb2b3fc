// rar_crc.h - the CRC-32 that RAR archives use everywhere (file checksums, header checks, and the
// table the RAR 2.0 cipher mixes into its key).
//
// It is the ordinary ZIP/PNG CRC-32: reflected polynomial 0xEDB88320, register preset to all ones,
// final complement. "123456789" gives 0xCBF43926. A header check ("CRC16") is the low half of the
// CRC-32 of the header bytes; there is no separate 16-bit polynomial in the format.
//
// Any thread may call these; they read only constant tables and allocate nothing.
// Shared by the reader (install/rar) and the writer (tools/rarpack): keep this interface stable.
#pragma once

#include <cstddef>
#include <cstdint>

// The 256-entry table of the polynomial: entry n is n shifted right eight times, XOR-ing
// 0xEDB88320 whenever a one bit falls out. RarCrcTable[1] = 0x77073096, [255] = 0x2D02EF8D.
extern const uint32_t RarCrcTable[256];

// Continues a CRC-32 over more bytes, zlib style: pass 0 to start, then the previous result.
// RarCrc32Update(RarCrc32Update(0, a, n), b, m) equals the CRC of a followed by b.
uint32_t RarCrc32Update(uint32_t crc, const void* data, size_t size);

// CRC-32 of one buffer.
inline uint32_t RarCrc32(const void* data, size_t size) { return RarCrc32Update(0, data, size); }

// Header check value: the low 16 bits of the CRC-32 of the bytes.
inline uint16_t RarCrc16(const void* data, size_t size) { return (uint16_t)(RarCrc32(data, size) & 0xFFFF); }
