/*
 * Computes MD5 over a caller-held qelHash record, so the algorithm object keeps no state of its
 * own. Init must come first, then Update as often as needed, then Final once. Update and Final
 * hand Md5Compress to the shared block helpers, and it folds 64-byte blocks into the four digest
 * words.
 */
#include "framework/md5.h"

#include "framework/blockHash.h"

namespace {

constexpr uint32 MD5_SINES[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int32 MD5_SHIFTS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must stay within 1 to 31, since shifting a 32-bit value by 32 is undefined; the shift table
// runs from 4 to 23.
inline uint32 RotateLeft(uint32 x, int32 n) { return (x << n) | (x >> (32 - n)); }

void Md5Compress(uint32* digest, const uint8* block) {
    uint32 m[16];
    for (int32 i = 0; i < 16; i++) {
        const uint8* p = block + i * 4;
        // Assembling words from bytes, low byte first, gives the same result on any host byte
        // order and needs no aligned block.
        m[i] = uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
    }
    uint32 a = digest[0], b = digest[1], c = digest[2], d = digest[3];
    for (int32 i = 0; i < 64; i++) {
        uint32 f;
        int32 g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Odd multipliers modulo 16 make each round read every word once, in a new order: step
            // 16 takes word 1, step 17 word 6.
            g = (5 * i + 1) & 15;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        const uint32 rotated = RotateLeft(a + f + MD5_SINES[i] + m[g], MD5_SHIFTS[i]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    // Adding to the old digest, modulo 2^32, chains this block to those before it.
    digest[0] += a;
    digest[1] += b;
    digest[2] += c;
    digest[3] += d;
}

inline uint32 ByteSwap(uint32 x) { return (x >> 24) | ((x >> 8) & 0xFF00) | ((x << 8) & 0xFF0000) | (x << 24); }

}  // namespace

void MD5Hash::Init(qelHash& hash) const {
    hash.m_digest[0] = 0x67452301;
    hash.m_digest[1] = 0xefcdab89;
    hash.m_digest[2] = 0x98badcfe;
    hash.m_digest[3] = 0x10325476;
}

void MD5Hash::Update(qelHash& hash, const void* bytes, uint64 count) const {
    BlockHash_Update(hash, bytes, count, Md5Compress);
}

void MD5Hash::Final(qelHash& hash) const {
    BlockHash_Pad(hash, Md5Compress);
    // The bit count goes in low byte first, after padding and before the last compression.
    for (int32 i = 0; i < 4; i++) hash.m_block[56 + i] = uint8(hash.m_bitCount >> (8 * i));
    Md5Compress(hash.m_digest, hash.m_block);
    // 0x67452301 would become 0x01234567. The swapped words no longer serve as chaining state, so
    // the record needs Init before reuse.
    for (int32 i = 0; i < 4; i++) hash.m_digest[i] = ByteSwap(hash.m_digest[i]);
}
