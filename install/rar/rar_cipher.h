// rar_cipher.h - the RAR 2.0 cipher (archives written by RAR 2.x with a passphrase).
//
// A 16-byte block cipher: a 32-round Feistel network over four 32-bit words with a substitution
// table that depends on the passphrase. After every block the four key words are mixed with the
// CIPHERTEXT block, so blocks must be processed strictly in order from the first byte of an
// entry's packed data, and every entry starts again from the state that RarCipher20Setup made.
// Encrypted packed data are a whole number of blocks (the writer pads with zeros).
//
// Usage, one entry:
//     RarCipher20 start;                       // once per passphrase (the setup is not cheap)
//     RarCipher20Setup(&start, pass, passLength);
//     RarCipher20 c = start;                   // a copy per entry
//     RarCipher20Decrypt(&c, data, size);      // size a multiple of 16; may be called in pieces
//
// Any thread may call these on its own RarCipher20 records; nothing is allocated. The record holds
// key material: wipe it (RarCipher20Wipe) when done. Shared by the reader (install/rar) and the
// writer (tools/rarpack): keep this interface stable.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t RAR_CIPHER20_BLOCK = 16;           // bytes per cipher block
constexpr size_t RAR_CIPHER20_MAX_PASSPHRASE = 127; // longer passphrases are cut to this many bytes

struct RarCipher20 {
    uint32_t key[4];     // key words; change after every block
    uint8_t subst[256];  // byte substitution table; fixed after the setup
};

// Makes the initial state for one passphrase, taken as raw bytes (no code-page conversion; ASCII
// passphrases are what RAR 2.x archives use in practice). Only the first 127 bytes count.
// A null passphrase is treated as empty.
void RarCipher20Setup(RarCipher20* cipher, const char* passphrase, size_t length);

// Encrypts / decrypts one 16-byte block in place and advances the key.
void RarCipher20EncryptBlock(RarCipher20* cipher, uint8_t block[RAR_CIPHER20_BLOCK]);
void RarCipher20DecryptBlock(RarCipher20* cipher, uint8_t block[RAR_CIPHER20_BLOCK]);

// Whole runs of blocks in place. Return false (and touch nothing) unless size is a multiple of 16.
bool RarCipher20Encrypt(RarCipher20* cipher, uint8_t* data, size_t size);
bool RarCipher20Decrypt(RarCipher20* cipher, uint8_t* data, size_t size);

// Overwrites the record with zeros so no key material lingers in memory.
void RarCipher20Wipe(RarCipher20* cipher);
