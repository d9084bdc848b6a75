#pragma once
// MD5 (RFC 1321). After Final each digest word is byte-swapped, so that the
// hex text of the record (most significant nibble first) is the standard text.

#include "framework/hash.h"

class MD5Hash final : public HashAlgorithm {
public:
    void Init(qelHash& hash) const override;
    void Update(qelHash& hash, const void* bytes, uint64 count) const override;
    void Final(qelHash& hash) const override;
    int32 DigestWords() const override { return 4; }
};
