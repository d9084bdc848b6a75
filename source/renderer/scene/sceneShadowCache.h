#pragma once
// The cache of level shadows: one entry per shadow-casting placement, keyed
// by the placement, holding what was captured for it and the occlusion query
// of its sun volume. Entries live until the level is left.

#include <cstdint>

#include "framework/hashMap.h"
#include "framework/refCount.h"
#include "math/frustum.h"
#include "renderer/renderView.h"
#include "renderer/scene/sceneShadowCaster.h"
#include "rhi/rhiResources.h"

struct shadowCacheEntry_t {
    // The orthographic sun view the map was captured with.
    qelRenderView lightView;
    qelRefCountPtr<qelRHITexture> shadowMap;
    // Made by the occlusion pass the first time it meets the entry.
    qelRefCountPtr<qelRHIOcclusionQuery> query;
    // The caster's sun volume at capture time.
    qelFrustum volume;
    // The map's GPU memory.
    uint64 bytes = 0;
};

// A placement's address as the cache's key, bucketed by the shadow cache's
// own 64-bit mix.
struct shadowCacheKey_t {
    // Implicit: any address is a key.
    shadowCacheKey_t(const void* key) : address(key) {}  // NOLINT
    const void* address;
};

template <>
struct qelHashKeyTraits<shadowCacheKey_t> {
    static uint64 Hash(const shadowCacheKey_t& key) {
        return qelRenderScene_ShadowCacheHash(static_cast<uint64>(reinterpret_cast<uintptr_t>(key.address)));
    }
    static bool Equal(const shadowCacheKey_t& a, const shadowCacheKey_t& b) { return a.address == b.address; }
};

using sceneShadowCache_t = qelHashMap<shadowCacheKey_t, shadowCacheEntry_t>;
