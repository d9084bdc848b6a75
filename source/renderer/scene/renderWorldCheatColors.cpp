// The static meshes' vertex colours while a colour cheat is on: dark for
// "darkcity", else a hue that runs along the world's diagonal.

#include <cmath>

#include "game/cheats/cheatFlags.h"
#include "game/world/world.h"
#include "math/color.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/renderWorld.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"

namespace {

// Masks out the other cheats, so that switching one of those does not touch the vertex colours.
constexpr uint32 CHEAT_COLOR_FLAGS = CHEAT_HUEVERTEXCOLORS | CHEAT_DARKCITY;
constexpr uint8 DARK_CHANNEL = 5;
constexpr float HUE_DEGREES = 360.0f;

bool HasVertices(const qelStaticMesh* mesh) {
    // The count is checked for being positive before the cast, since a negative one would turn
    // into a huge unsigned number. The length check keeps the fill from reading past the vertices.
    return mesh && mesh->m_vertexCount > 0 && mesh->m_vertices.Length() >= static_cast<uint32>(mesh->m_vertexCount);
}

void ColorPlacement(qelStaticMeshPlacement& placement, uint32 cheatFlags) {
    const qelStaticMesh* mesh = placement.mesh.Get();
    if (!HasVertices(mesh) || !qelRHI::cState) return;
    const uint32 count = static_cast<uint32>(mesh->m_vertexCount);
    // Four bytes per vertex and no initial data: the colours are written through the mapping
    // below.
    placement.colorBuffer = qelRHI::cState->CreateVertexBuffer(nullptr, count, 4, RBU_STATIC);
    qelRHIBuffer* buffer = placement.colorBuffer.Get();
    if (!buffer) return;
    buffer->Bind();
    if (void* mapped = buffer->AllocateAndMap(RBA_WRITE, false)) {
        qelRenderWorld_FillCheatColors(cheatFlags, mesh->m_vertices.begin(), mesh->m_vertexCount,
                                       placement.modelMatrix, static_cast<uint8*>(mapped));
        buffer->Unmap();
    }
    buffer->Unbind();
}

}  // namespace

void qelRenderWorld_FillCheatColors(uint32 cheatFlags, const qelMeshFormat::staticVertex_t* vertices, int32 count,
                                    const qelMatrix& transform, uint8* colors) {
    // The engine's fast inverse square root, as every other diagonal takes it.
    static const float diagonal = qelMath::InvSqrt(3.0f);
    for (int32 i = 0; i < count; i++) {
        uint8* color = colors + 4 * i;
        // Dark city wins when both cheats are on, and needs no vertex position.
        if (cheatFlags & CHEAT_DARKCITY) {
            color[0] = color[1] = color[2] = DARK_CHANNEL;
            continue;
        }
        const float* xyz = vertices[i].xyz;
        const qelVec3 p = transform.TransformPoint(qelVec3(xyz[0], xyz[1], xyz[2]));
        // The distance along the (1, 1, 1) diagonal, one degree of hue per unit. A vertex at (300,
        // 300, 300) gives about 519.6, which wraps to 159.6 degrees and a hue of about 0.443.
        // Taking the absolute value mirrors the hues about the origin.
        const float along = std::fabs((p.x + p.y + p.z) * diagonal);
        qelMath::HSVToRGB(std::fmod(along, HUE_DEGREES) / HUE_DEGREES, 1.0f, 1.0f, color[0], color[1], color[2]);
    }
}

void qelRenderWorld::UpdateCheatVertexColors() {
    const uint32 cheats = qelRenderWorld_CheatFlags() & CHEAT_COLOR_FLAGS;
    // Compares on with on and off with off, so the meshes are not rebuilt in each frame while
    // nothing has changed.
    if (!g_renderWorldCheatColors == !cheats) return;
    g_renderWorldCheatColors = cheats ? 1 : 0;
    for (uint32 c = 0; c < m_cells.Length(); c++) {
        if (!m_cells[c].section) continue;
        qelArray<qelStaticMeshPlacement>& placements = m_cells[c].section->placements;
        for (uint32 p = 0; p < placements.Length(); p++) {
            qelStaticMeshPlacement& placement = placements[p];
            if (cheats) {
                ColorPlacement(placement, cheats);
            } else {
                // The cheat overwrote the placement's lighting colours, so they are computed again
                // from the mesh, its bounds and its transform.
                m_scene.BuildVertexLighting(placement.mesh.Get(), placement.colorBuffer,
                                            qelBBox(placement.map.boundsMin, placement.map.boundsMax),
                                            placement.modelMatrix);
            }
        }
    }
}
