#pragma once
// A set of bits over a zeroed byte array: bit b lives in byte b >> 3 at value
// 1 << (b & 7). Visibility, reject and region tests keep their rows in it.
// Bits outside the array are never set and always test false.

#include "core/types.h"

class qelBitMask {
public:
    enum unit_t { BITS, BYTES };

    // An empty mask: no bytes.
    qelBitMask() = default;
    // Room for count bits in whole 64-bit words, or count bytes.
    explicit qelBitMask(int32 count, unit_t unit = BITS);
    qelBitMask(const qelBitMask& other);
    ~qelBitMask();

    // Takes a copy of the other's bytes; an empty other or the same mask
    // leaves this one as it is.
    qelBitMask& operator=(const qelBitMask& other);

    // Replaces the bytes by a copy of size bytes.
    void Assign(const void* bytes, int32 size);

    void SetBit(int32 bit);
    void ClearBit(int32 bit);
    bool TestBit(int32 bit) const;
    void Clear();
    // Frees the bytes: the mask is empty again.
    void Release();
    // Reports a mask without bytes through the engine assertion; true when
    // the bytes exist.
    bool CheckAllocated() const;

    int32 GetSize() const { return m_dwSize; }
    const uint8* GetMask() const { return m_pMask; }
    uint8* GetMask() { return m_pMask; }

private:
    void Allocate(int32 size);
    bool Contains(int32 bit) const { return bit >= 0 && (bit >> 3) < m_dwSize; }

    int32 m_dwSize = 0;
    uint8* m_pMask = nullptr;
};
