/*
 * Computes SHA-1 digests over 64-byte blocks, with the running state held in the caller's qelHash.
 * Init has to come first, then Update as often as needed, then Final once, which leaves the result
 * in m_digest. The block hash helpers receive Sha1Compress as a callback.
 */
#include "framework/sha1.h"

#include "framework/blockHash.h"

namespace {

inline uint32 RotateLeft(uint32 x, int32 n) { return (x << n) | (x >> (32 - n)); }

void Sha1Compress(uint32* digest, const uint8* block) {
    uint32 w[80];
    // Words are assembled high byte first whatever the host order: bytes 61 62 63 80 give
    // 0x61626380.
    for (int32 i = 0; i < 16; i++) {
        const uint8* p = block + i * 4;
        w[i] = (uint32(p[0]) << 24) | (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | uint32(p[3]);
    }
    for (int32 i = 16; i < 80; i++) w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32 a = digest[0], b = digest[1], c = digest[2], d = digest[3], e = digest[4];
    for (int32 i = 0; i < 80; i++) {
        uint32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        // The sum wraps modulo 2^32 and must be formed before the shift below overwrites a to e.
        const uint32 next = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = next;
    }
    digest[0] += a;
    digest[1] += b;
    digest[2] += c;
    digest[3] += d;
    digest[4] += e;
}

}  // namespace

void SHA1Hash::Init(qelHash& hash) const {
    hash.m_digest[0] = 0x67452301;
    hash.m_digest[1] = 0xEFCDAB89;
    hash.m_digest[2] = 0x98BADCFE;
    hash.m_digest[3] = 0x10325476;
    hash.m_digest[4] = 0xC3D2E1F0;
}

void SHA1Hash::Update(qelHash& hash, const void* bytes, uint64 count) const {
    BlockHash_Update(hash, bytes, count, Sha1Compress);
}

void SHA1Hash::Final(qelHash& hash) const {
    BlockHash_Pad(hash, Sha1Compress);
    // The bit count goes in high byte first, so 24 bits put 0, 0, 0, 24 in bytes 60 to 63.
    for (int32 i = 0; i < 4; i++) hash.m_block[60 + i] = uint8(hash.m_bitCount >> (24 - 8 * i));
    Sha1Compress(hash.m_digest, hash.m_block);
}
