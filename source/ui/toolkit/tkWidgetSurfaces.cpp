/*
 * Keeps a widget's surfaces in a growing array whose indices stay fixed, reusing emptied slots.
 * Replace does the freeing for Unmap and the destructor too.
 */
#include "ui/toolkit/tkWidgetSurfaces.h"

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkSurface.h"

qelTkWidgetSurfaces::~qelTkWidgetSurfaces() {
    for (int32 i = 0; i < m_count; i++) Replace(i, nullptr);
    QEL_TK_FREE(m_pEntries);
}

int32 qelTkWidgetSurfaces::Map(qelTkSurface* surface) {
    for (int32 i = 0; i < m_count; i++) {
        if (!m_pEntries[i].surface && !m_pEntries[i].texture) {
            m_pEntries[i] = {surface, 0, {0, 0, 1, 1}};
            return i;
        }
    }
    // Growing may move the array, so entry pointers from At do not outlive a Map. On failure the
    // old array and count stand.
    void* grown = QEL_TK_REALLOC(m_pEntries, sizeof(qelTkMappedSurface) * static_cast<size_t>(m_count + 1));
    if (!grown) {
        qelTkSurface::Free(surface);
        return -1;
    }
    m_pEntries = static_cast<qelTkMappedSurface*>(grown);
    m_pEntries[m_count] = {surface, 0, {0, 0, 1, 1}};
    return m_count++;
}

void qelTkWidgetSurfaces::Replace(int32 index, qelTkSurface* surface) {
    qelTkMappedSurface* entry = At(index);
    if (!entry) {
        qelTkSurface::Free(surface);
        return;
    }
    if (entry->surface != surface) qelTkSurface::Free(entry->surface);
    // Dropped even when the same surface is passed again, so changed pixels are uploaded anew.
    DropTexture(*entry);
    entry->surface = surface;
}

void qelTkWidgetSurfaces::DropTexture(qelTkMappedSurface& entry) {
    qelTkDriver* driver = qelTkGetDriver();
    if (entry.texture && driver) driver->DeleteTexture(entry.texture);
    entry.texture = 0;
    entry.coords = {0, 0, 1, 1};
}
