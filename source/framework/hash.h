#pragma once
// Checksums and digests behind one interface: CRC-32 (ISO 3309 / IEEE 802.3),
// Adler-32 (RFC 1950), MD5 (RFC 1321) and SHA-1 (FIPS 180). The algorithms are
// stateless; all state lives in the qelHash record passed to every call, so a
// record can be fed incrementally, compared and written as hexadecimal text.

#include "core/types.h"

enum qelHashKind : int32 {
    HASH_CRC32 = 0,
    HASH_ADLER32 = 1,
    HASH_MD5 = 2,
    HASH_SHA1 = 3,
    HASH_KIND_COUNT
};

class qelHash;

class HashAlgorithm {
public:
    virtual void Init(qelHash& hash) const = 0;
    virtual void Update(qelHash& hash, const void* bytes, uint64 count) const = 0;
    virtual void Final(qelHash& hash) const = 0;
    virtual int32 DigestWords() const = 0;

    // Null for a kind outside 0..3.
    static const HashAlgorithm* ForKind(int32 kind);
};

class qelHash {
public:
    static constexpr int32 MAX_DIGEST_WORDS = 5;
    static constexpr int32 BLOCK_SIZE = 64;

    // Zeroes the record, stores the kind and starts the algorithm.
    void Init(int32 kind);
    void InitCRC32() { Init(HASH_CRC32); }
    void InitSHA1() { Init(HASH_SHA1); }
    // Init, one Update, and Final when finish is set.
    void Compute(int32 kind, const void* bytes, uint64 count, bool finish);
    void Update(const void* bytes, uint64 count);
    void Final();

    // Same kind and the same digest words (as many as the kind has).
    bool operator==(const qelHash& other) const;
    bool operator!=(const qelHash& other) const { return !(*this == other); }

    int32 DigestWords() const;
    // Eight lower-case hex digits per digest word, word 0 first. The block
    // comes from the heap tag "static"; the caller frees it.
    char* ToHexString() const;
    // Up to 40 hex digits into the five words, most significant nibble first;
    // a character that is not a hex digit counts as 0. The kind is kept.
    void FromHexString(const char* text);

    uint32 m_digest[MAX_DIGEST_WORDS];
    uint32 m_bitCount;  // message length in bits (MD5, SHA-1)
    uint8 m_block[BLOCK_SIZE];
    int32 m_blockFill;
    int32 m_bOverflow;  // the bit count wrapped: further input is ignored
    int32 m_kind;
};

// CRC-32 of a buffer in one call, eight bytes per step.
uint32 Crc32_Compute(const void* bytes, uint64 count);
// Continues a finished CRC-32 over more bytes (0 starts a new one), so data
// that arrives in pieces gives the same value as Crc32_Compute over the whole.
uint32 Crc32_Update(uint32 crc, const void* bytes, uint64 count);
