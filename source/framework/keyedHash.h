#pragma once
// SipHash-2-4, a hash under a secret key: without the key, nobody can make
// two texts share a hash on purpose. The tables keyed by names read from a
// file hash them under a key drawn at random once a run (qelOutsideName), so
// that a file built to put every name in one bucket, which would make each
// lookup walk them all, cannot be built.

#include <cstddef>
#include <cstring>

#include "core/types.h"
#include "framework/hashMap.h"
#include "framework/kstring.h"

// SipHash-2-4 of the bytes under the 128-bit key (its two halves, each the
// little-endian reading of eight key bytes).
uint64 qelSipHash(uint64 key0, uint64 key1, const void* bytes, size_t count);
// The same under the run's key, drawn from the system's random source the
// first time it is asked for.
uint64 qelRunKeyedHash(const void* bytes, size_t count);

// A name that comes from outside (a file), as the key of a qelHashMap: it
// is looked up as a qelStr, and hashed under the run's key.
struct qelOutsideName {
    qelOutsideName(const qelStr& name) : text(name) {}  // a name converts where a key is asked for
    qelStr text;
};

template <>
struct qelHashKeyTraits<qelOutsideName> {
    static uint64 Hash(const char* key) { return qelRunKeyedHash(key, std::strlen(key)); }
    static uint64 Hash(const qelStr& key) { return qelRunKeyedHash(key.c_str(), static_cast<size_t>(key.Length())); }
    static uint64 Hash(const qelOutsideName& key) { return Hash(key.text); }
    static bool Equal(const qelOutsideName& a, const char* b) { return std::strcmp(a.text.c_str(), b) == 0; }
    static bool Equal(const qelOutsideName& a, const qelStr& b) { return a.text == b; }
    static bool Equal(const qelOutsideName& a, const qelOutsideName& b) { return a.text == b.text; }
};
