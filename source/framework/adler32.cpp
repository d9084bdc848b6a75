#include "framework/adler32.h"

namespace {

constexpr uint32 ADLER_MODULUS = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulus is taken.
constexpr uint64 ADLER_RUN = 5552;

}  // namespace

void Adler32Hash::Update(qelHash& hash, const void* bytes, uint64 count) const {
    if (!bytes) return;
    const uint8* p = static_cast<const uint8*>(bytes);
    uint32 a = hash.m_digest[0] & 0xFFFF;
    uint32 b = hash.m_digest[0] >> 16;
    while (count > 0) {
        const uint64 run = count < ADLER_RUN ? count : ADLER_RUN;
        for (uint64 i = 0; i < run; i++) {
            a += p[i];
            b += a;
        }
        a %= ADLER_MODULUS;
        b %= ADLER_MODULUS;
        p += run;
        count -= run;
    }
    hash.m_digest[0] = (b << 16) | a;
}
