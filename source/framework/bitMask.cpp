/*
 * Owns a heap byte array and sets, clears and tests single bits in it. Allocate is the one place
 * that makes an array, zeroed and replacing the old one, so a change of size drops the former
 * bits.
 */
#include "framework/bitMask.h"

#include <cstring>

#include "core/assert.h"

qelBitMask::qelBitMask(int32 count, unit_t unit) {
    if (unit == BITS) {
        qelAssert(count > 0);
        // Rounds up to whole words: 65 bits give (65 + 63) >> 6 = 2 words, 16 bytes. The sum is
        // 64-bit because count + 63 could overflow an int32.
        if (count > 0) Allocate(static_cast<int32>(((static_cast<int64>(count) + 63) >> 6) * 8));
        return;
    }
    const int32 size = count;
    qelAssert(size > 0);
    if (size > 0) Allocate(size);
}

// The member initializers have already made this mask empty, so Allocate's delete[] meets a null
// pointer.
qelBitMask::qelBitMask(const qelBitMask& other) { *this = other; }

qelBitMask::~qelBitMask() { delete[] m_pMask; }

qelBitMask& qelBitMask::operator=(const qelBitMask& other) {
    if (this == &other || !other.m_pMask) return *this;
    Assign(other.m_pMask, other.m_dwSize);
    return *this;
}

void qelBitMask::Assign(const void* bytes, int32 size) {
    qelAssert(size > 0);
    if (size <= 0 || !bytes) return;
    // An equal size keeps the array and any pointer from GetMask.
    if (size != m_dwSize) Allocate(size);
    std::memcpy(m_pMask, bytes, static_cast<size_t>(size));
}

void qelBitMask::Allocate(int32 size) {
    delete[] m_pMask;
    m_pMask = new uint8[static_cast<size_t>(size)]();
    m_dwSize = size;
}

void qelBitMask::SetBit(int32 bit) {
    qelAssert(m_pMask);
    if (m_pMask && Contains(bit)) m_pMask[bit >> 3] |= static_cast<uint8>(1u << (bit & 7));
}

void qelBitMask::ClearBit(int32 bit) {
    qelAssert(m_pMask);
    if (m_pMask && Contains(bit)) m_pMask[bit >> 3] &= static_cast<uint8>(~(1u << (bit & 7)));
}

bool qelBitMask::TestBit(int32 bit) const {
    if (!m_pMask || !Contains(bit)) return false;
    return (m_pMask[bit >> 3] & (1u << (bit & 7))) != 0;
}

void qelBitMask::Clear() {
    if (m_pMask) std::memset(m_pMask, 0, static_cast<size_t>(m_dwSize));
}

void qelBitMask::Release() {
    delete[] m_pMask;
    m_pMask = nullptr;
    m_dwSize = 0;
}

bool qelBitMask::CheckAllocated() const {
    qelAssert(m_pMask);
    return m_pMask != nullptr;
}
