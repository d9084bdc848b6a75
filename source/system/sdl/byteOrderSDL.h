/*
 * Implements the qelEndian interface without state of its own.
 */
#pragma once
// Byte-order conversion through SDL's swaps.

#include "system/byteOrder.h"

class qelEndianSDL : public qelEndian {
public:
    // Being constexpr, it allows g_endianSDL to be declared constinit.
    constexpr qelEndianSDL() = default;

    uint16 SwapLE16(uint16 value) override;
    uint16 SwapBE16(uint16 value) override;
    uint32 SwapLE32(uint32 value) override;
    uint32 SwapBE32(uint32 value) override;
    uint64 SwapLE64(uint64 value) override;
    uint64 SwapBE64(uint64 value) override;
};
