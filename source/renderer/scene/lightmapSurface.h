#pragma once
// One lightmapped surface of a grid section: the lightmap page it samples and
// its triangles, drawn from the section's cell.

#include "framework/refCount.h"
#include "rhi/rhiResources.h"

struct lightmapSurface_t {
    int32 page = 0;
    qelRefCountPtr<qelRHIBuffer> vertexBuffer;  // 20-byte vertices: x, y, z, s, t
    qelRefCountPtr<qelRHIBuffer> indexBuffer;
};
