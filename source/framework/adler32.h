#pragma once
// Adler-32 (RFC 1950): the word holds the sum a in its low 16 bits and the
// sum b in its high 16 bits.

#include "framework/hash.h"

class Adler32Hash final : public HashAlgorithm {
public:
    void Init(qelHash& hash) const override { hash.m_digest[0] = 1; }
    void Update(qelHash& hash, const void* bytes, uint64 count) const override;
    void Final(qelHash& hash) const override {}
    int32 DigestWords() const override { return 1; }
};
