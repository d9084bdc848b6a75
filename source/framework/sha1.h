/*
 * Plugs SHA-1 into the HashAlgorithm interface, keeping the running state in the qelHash passed
 * in.
 */
#pragma once
// SHA-1 (FIPS 180).

#include "framework/hash.h"

class SHA1Hash final : public HashAlgorithm {
public:
    void Init(qelHash& hash) const override;
    void Update(qelHash& hash, const void* bytes, uint64 count) const override;
    void Final(qelHash& hash) const override;
    int32 DigestWords() const override { return 5; }
};
