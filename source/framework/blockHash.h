#pragma once
// The input side shared by the 64-byte block digests (MD5, SHA-1): bytes are
// gathered into the record's block, the bit count grows by 8 per byte, and
// once it wraps past 2^32 the record stops taking input for good.

#include "framework/hash.h"

using qelBlockCompress = void (*)(uint32* digest, const uint8* block);

void BlockHash_Update(qelHash& hash, const void* bytes, uint64 count, qelBlockCompress compress);
// Appends 0x80 and zeros up to the length field (compressing an extra block
// when fewer than 8 bytes are free); the caller writes the length and
// compresses the last block.
void BlockHash_Pad(qelHash& hash, qelBlockCompress compress);
