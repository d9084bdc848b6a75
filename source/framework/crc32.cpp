/*
 * Computes CRC-32 eight bytes at a time from tables built at compile time, with a byte-wise loop
 * for the unaligned start and the tail. Crc32_Update takes and returns finished CRC values, and
 * the hash class keeps such a value in its digest word between calls.
 */
#include "framework/crc32.h"

#include <array>
#include <cstring>

namespace {

constexpr uint32 CRC32_POLYNOMIAL = 0xEDB88320u;
constexpr int32 SLICES = 8;

using qelCrcTables = std::array<std::array<uint32, 256>, SLICES>;

// Table 0 is the byte-wise table; table n advances table n-1 by one more zero
// byte, so eight look-ups fold eight bytes into the register at once.
constexpr qelCrcTables MakeTables() {
    qelCrcTables tables{};
    for (uint32 i = 0; i < 256; i++) {
        uint32 c = i;
        for (int32 bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
        tables[0][i] = c;
    }
    for (int32 n = 1; n < SLICES; n++) {
        for (uint32 i = 0; i < 256; i++) {
            const uint32 previous = tables[n - 1][i];
            // Feeding a zero byte is one byte-wise step: shift out the low byte and fold in its
            // table 0 entry.
            tables[n][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

constexpr qelCrcTables s_tables = MakeTables();

inline uint32 UpdateByte(uint32 reg, uint8 value) { return (reg >> 8) ^ s_tables[0][(reg ^ value) & 0xFF]; }

inline uint32 LoadLittleEndian32(const uint8* p) {
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

uint32 UpdateRegister(uint32 reg, const uint8* p, uint64 count) {
    // Single bytes until the address is 4-byte aligned, when the data goes on past it.
    const uint64 misalignment = reinterpret_cast<uintptr_t>(p) & 3;
    // An address ending in binary 11 needs one byte, one ending in 01 needs three. Input no longer
    // than the lead is left whole to the last loop.
    uint64 lead = misalignment ? 4 - misalignment : 0;
    if (count > lead) {
        for (; lead > 0; lead--, count--) reg = UpdateByte(reg, *p++);
    }
    for (; count >= 8; count -= 8, p += 8) {
        // The register covers just the first four bytes; the other four enter as they are.
        const uint32 low = LoadLittleEndian32(p) ^ reg;
        const uint32 high = LoadLittleEndian32(p + 4);
        // The first byte has seven more behind it and so uses table 7; the eighth has none and
        // uses table 0.
        reg = s_tables[7][low & 0xFF] ^ s_tables[6][(low >> 8) & 0xFF] ^ s_tables[5][(low >> 16) & 0xFF] ^
              s_tables[4][low >> 24] ^ s_tables[3][high & 0xFF] ^ s_tables[2][(high >> 8) & 0xFF] ^
              s_tables[1][(high >> 16) & 0xFF] ^ s_tables[0][high >> 24];
    }
    for (; count > 0; count--) reg = UpdateByte(reg, *p++);
    return reg;
}

}  // namespace

uint32 Crc32_Update(uint32 crc, const void* bytes, uint64 count) {
    if (!bytes) return crc;
    // Undoing the final complement on entry lets a CRC be continued: updating with "ab" and then
    // "c" equals one update with "abc".
    return ~UpdateRegister(~crc, static_cast<const uint8*>(bytes), count);
}

uint32 Crc32_Compute(const void* bytes, uint64 count) { return Crc32_Update(0, bytes, count); }

void CRC32Hash::Update(qelHash& hash, const void* bytes, uint64 count) const {
    hash.m_digest[0] = Crc32_Update(hash.m_digest[0], bytes, count);
}
