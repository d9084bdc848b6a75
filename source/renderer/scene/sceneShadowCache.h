#pragma once
// The cache of level shadows: one entry per shadow-casting placement, keyed
// by the placement, holding what was captured for it and the occlusion query
// of its sun volume. Entries live until the scene shuts down.

#include "framework/hashMap.h"
#include "framework/refCount.h"
#include "math/frustum.h"
#include "renderer/renderView.h"
#include "rhi/rhiResources.h"

struct shadowCacheEntry_t {
    // The orthographic sun view the map was captured with.
    qelRenderView lightView;
    qelRefCountPtr<qelRHITexture> shadowMap;
    // Made by the occlusion pass the first time it meets the entry.
    qelRefCountPtr<qelRHIOcclusionQuery> query;
    // The caster's sun volume at capture time.
    qelFrustum volume;
};

using sceneShadowCache_t = qelHashMap<const void*, shadowCacheEntry_t>;
