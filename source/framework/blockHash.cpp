/*
 * Cuts input of any length into 64-byte blocks and hands each full one to the caller's compress
 * function, which folds it into the digest. Update may be called repeatedly, since a partial block
 * waits in the record; Pad then closes the message once.
 */
#include "framework/blockHash.h"

#include <cstring>

namespace {

constexpr int32 LENGTH_FIELD = 8;

}  // namespace

void BlockHash_Update(qelHash& hash, const void* bytes, uint64 count, qelBlockCompress compress) {
    if (!bytes || hash.m_bOverflow) return;
    const uint8* p = static_cast<const uint8*>(bytes);
    while (count > 0) {
        // The byte that makes the bit count wrap is still stored, then input stops.
        const uint64 untilWrap = ((uint64(1) << 32) - hash.m_bitCount) / 8;
        // Takes the least of the room in the block, the input left and the bytes before the wrap.
        uint64 take = uint64(qelHash::BLOCK_SIZE - hash.m_blockFill);
        if (count < take) take = count;
        if (untilWrap < take) take = untilWrap;
        std::memcpy(hash.m_block + hash.m_blockFill, p, take);
        hash.m_blockFill += static_cast<int32>(take);
        hash.m_bitCount += static_cast<uint32>(take * 8);
        p += take;
        count -= take;
        // Returns before the compress below, so a block filled by this last piece is left for Pad.
        if (take == untilWrap) {
            hash.m_bOverflow = 1;
            return;
        }
        if (hash.m_blockFill == qelHash::BLOCK_SIZE) {
            compress(hash.m_digest, hash.m_block);
            hash.m_blockFill = 0;
        }
    }
}

void BlockHash_Pad(qelHash& hash, qelBlockCompress compress) {
    // After an overflow the block may be full and not yet compressed.
    if (hash.m_blockFill >= qelHash::BLOCK_SIZE) {
        compress(hash.m_digest, hash.m_block);
        hash.m_blockFill = 0;
    }
    hash.m_block[hash.m_blockFill++] = 0x80;
    // With 55 bytes held, the marker makes 56 and the length still fits; with 56 it makes 57, so
    // another block is needed.
    if (hash.m_blockFill > qelHash::BLOCK_SIZE - LENGTH_FIELD) {
        std::memset(hash.m_block + hash.m_blockFill, 0, size_t(qelHash::BLOCK_SIZE - hash.m_blockFill));
        compress(hash.m_digest, hash.m_block);
        hash.m_blockFill = 0;
    }
    std::memset(hash.m_block + hash.m_blockFill, 0, size_t(qelHash::BLOCK_SIZE - hash.m_blockFill));
    hash.m_blockFill = 0;
}
