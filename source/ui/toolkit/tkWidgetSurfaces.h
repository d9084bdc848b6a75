#pragma once
// A widget's mapped surfaces: the pictures it draws through the driver's
// blitSurfaceFrom, each with the texture handle and texture coordinates the
// driver fills when it uploads the surface (0: not uploaded). The widget
// owns the surfaces; dropping one deletes its texture through the toolkit's
// driver (which forgets itself when it is destroyed, taking its textures).

#include "core/types.h"

struct qelTkSurface;

struct qelTkTexCoord {
    float x;
    float y;
    float w;
    float h;
};

struct qelTkMappedSurface {
    qelTkSurface* surface;
    uint32 texture;
    qelTkTexCoord coords;
};

class qelTkWidgetSurfaces {
public:
    qelTkWidgetSurfaces() = default;
    ~qelTkWidgetSurfaces();
    qelTkWidgetSurfaces(const qelTkWidgetSurfaces&) = delete;
    qelTkWidgetSurfaces& operator=(const qelTkWidgetSurfaces&) = delete;

    // Takes the surface (which may be null) into a free slot and returns its
    // index, or -1 when memory runs out (the surface is then freed).
    int32 Map(qelTkSurface* surface);
    // Puts another surface in the slot, freeing the old one and its texture.
    void Replace(int32 index, qelTkSurface* surface);
    // Frees the surface and its texture and leaves the slot free.
    void Unmap(int32 index) { Replace(index, nullptr); }

    int32 Count() const { return m_count; }
    qelTkMappedSurface* At(int32 index) { return index >= 0 && index < m_count ? &m_pEntries[index] : nullptr; }
    qelTkSurface* SurfaceAt(int32 index) {
        qelTkMappedSurface* entry = At(index);
        return entry ? entry->surface : nullptr;
    }

private:
    void DropTexture(qelTkMappedSurface& entry);

    qelTkMappedSurface* m_pEntries = nullptr;
    int32 m_count = 0;
};
