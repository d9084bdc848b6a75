#pragma once
// Conversion of values between the host's byte order and a named one. The
// base class returns every value unchanged; qelEndianSDL converts.

#include "core/types.h"

class qelEndian {
public:
    constexpr qelEndian() = default;
    virtual ~qelEndian() = default;

    virtual uint16 SwapLE16(uint16 value) { return value; }
    virtual uint16 SwapBE16(uint16 value) { return value; }
    virtual uint32 SwapLE32(uint32 value) { return value; }
    virtual uint32 SwapBE32(uint32 value) { return value; }
    virtual uint64 SwapLE64(uint64 value) { return value; }
    virtual uint64 SwapBE64(uint64 value) { return value; }
};

extern qelEndian* g_pEndian;
