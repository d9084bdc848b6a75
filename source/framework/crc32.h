#pragma once
// CRC-32 with the reflected polynomial 0xEDB88320: the register starts at all
// ones and the result is its complement.

#include "framework/hash.h"

class CRC32Hash final : public HashAlgorithm {
public:
    // The record's word stays 0, whose complement is the starting register.
    void Init(qelHash& hash) const override {}
    void Update(qelHash& hash, const void* bytes, uint64 count) const override;
    // Every Update already leaves the finished CRC in the word.
    void Final(qelHash& hash) const override {}
    int32 DigestWords() const override { return 1; }
};
