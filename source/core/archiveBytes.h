#pragma once
// The raw fields the block and chunk archives share: 32-bit integers at any
// byte offset of a buffer (its alignment is the file's, not the host's), and
// a buffer duplicated for a copied archive.

#include <cstdlib>
#include <cstring>

#include "core/types.h"

inline int32 Archive_LoadInt32(const uint8* bytes) {
    int32 value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

inline void Archive_StoreInt32(uint8* bytes, int32 value) { std::memcpy(bytes, &value, sizeof(value)); }

// A copy from malloc, or null without data or when memory ran out.
inline uint8* Archive_CopyBytes(const uint8* data, int32 size) {
    if (!data) return nullptr;
    auto* copy = static_cast<uint8*>(std::malloc(static_cast<size_t>(size)));
    if (copy) std::memcpy(copy, data, static_cast<size_t>(size));
    return copy;
}
