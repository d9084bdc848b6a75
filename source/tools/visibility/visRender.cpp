// The visibility builder's pictures: the placements with their flat
// colours, the views from a sample point, one 128 x 128 render and the
// read-back that marks every placement whose colour it finds.

#include <algorithm>
#include <cmath>

#include "game/levelData/mapData.h"
#include "game/levelData/mapPlacement.h"
#include "math/angle.h"
#include "math/mathlib.h"
#include "renderer/matrixStack.h"
#include "renderer/renderResources.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/scene/sceneSurface.h"
#include "renderer/staticMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiResources.h"
#include "rhi/rhiState.h"
#include "system/system.h"
#include "tools/visibility/visibility.h"

namespace {

// Clear mask: colour, depth and stencil.
constexpr uint32 CLEAR_ALL = 7;

// Returns false for a null mesh and for one without vertices, and then leaves `out` untouched, so
// a caller may use the box only on true.
bool MeshBounds(const qelStaticMesh* mesh, qelBBox& out) {
    if (!mesh || mesh->m_vertexCount <= 0) return false;
    out = qelBBox(qelVec3(mesh->m_mins[0], mesh->m_mins[1], mesh->m_mins[2]),
                  qelVec3(mesh->m_maxs[0], mesh->m_maxs[1], mesh->m_maxs[2]));
    return true;
}

// The next colour of the counter as three byte values / 255.
void TakeColor(visMesh_t& mesh) {
    // Only the low 24 bits of the counter reach the colour. The first value, 104681 (0x0198E9),
    // gives red 233, green 152 and blue 1, so the mesh draws with those bytes over 255 and is
    // looked for as pixel 0xFF0198E9. The drawn colour and the searched value must come from the
    // same three bytes, or the placement would not be found.
    const uint32 value = Vis_ColorCounter();
    const uint32 bytes[3] = {value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF};
    for (int32 c = 0; c < 3; c++) mesh.color[c] = static_cast<float>(bytes[c]) / 255.0f;
    mesh.pixel = Vis_PixelValue(bytes[0], bytes[1], bytes[2]);
    Vis_SetColorCounter(Vis_AdvanceColor(value));
}

// The same test picks what is drawn in a picture and what is looked for in it, so both must run
// against the same view.
bool BoxInView(const qelRenderView& view, const qelBBox& box) {
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    return view.TestBoundingBox(corners);
}

bool IsCrawl(const visRegion_t& region) { return (region.flags & (VIS_REGION_CRAWL | VIS_REGION_ENTER_CRAWL)) != 0; }

// Draws the candidate's parts; true when a see-through part marks it at once.
bool DrawCandidate(visRender_t& render, const visMesh_t& candidate) {
    // A see-through part ends the drawing at once: the parts after it are left out, while the ones
    // before it stay in the picture and its depth and can still hide other placements.
    qelStaticMesh& mesh = *candidate.mesh;
    qelRHIState* state = qelRHI::cState;
    for (const qelStaticMesh::section_t& part : mesh.m_sections) {
        qelMaterial* material = part.material.Get();
        const uint32 sort = material ? material->m_sort : MSO_DEFAULT;
        // Whatever lies behind glass or water can be seen through it.
        if (sort == MSO_TRANSLUCENT || sort == MSO_WATER) return true;
        // The material is not null in this branch, because a part without one was given
        // MSO_DEFAULT above. Masked parts are drawn from both sides, so culling goes off here and
        // each other part sets it again for itself.
        if (sort == MSO_MASKED) {
            render.program->SetInt("uIsMasked", 1);
            material->BindSamplers(-1);
            state->SetCull(false);
        } else {
            // Set for each part, since a masked part before this one, in this mesh or the last,
            // may have left the switch at 1.
            render.program->SetInt("uIsMasked", 0);
            state->SetCull(!material || (material->m_state & MST_CULL) != 0);
        }
        if (part.indexCount <= 0) continue;
        state->DrawVertexLayout(RPT_TRIANGLES, mesh.m_pVertexBuffer.Get(), mesh.m_pIndexBuffer.Get(),
                                g_staticSurfaceLayout.elements, static_cast<int32>(g_staticSurfaceLayout.elementCount),
                                part.indexCount, part.firstIndex);
    }
    return false;
}

}  // namespace

void Vis_LoadSections(const qelMapData& map, qelArray<visSection_t>& sections) {
    sections.Clear();
    // The grid bounds hold two floats, x and y, per cell, hence the half; the smaller count keeps
    // the reads below inside the list.
    const uint32 cells = std::min(map.sections.Length(), map.cellMins.Length() / 2);
    // The loop reads both lists with one index, so lists of different lengths load no section at
    // all.
    if (map.cellMaxs.Length() != map.cellMins.Length()) return;
    // Runs on across sections: cells with 2 and 3 placements get bits 0 to 1 and 2 to 4. A
    // placement whose mesh fails still uses up its number, so the later bits keep matching the
    // map's placement order.
    int32 bit = 0;
    for (uint32 i = 0; i < map.sections.Length(); i++) {
        visSection_t* section = sections.PushNew();
        section->meshes.Clear();
        // A section the grid bounds do not cover keeps its placements' bounds alone.
        section->bounds.Clear();
        if (i < cells) {
            // The z range starts inside out, so the first placement with a mesh replaces both ends
            // through min and max below.
            section->bounds = qelBBox(qelVec3(map.cellMins[2 * i], map.cellMins[2 * i + 1], 1e30f),
                                      qelVec3(map.cellMaxs[2 * i], map.cellMaxs[2 * i + 1], -1e30f));
        }
        for (const mapPlacementEntry_t& placement : map.sections[i].placements) {
            visMesh_t* mesh = section->meshes.PushNew();
            *mesh = visMesh_t();
            // Taken before the mesh is loaded, so a failed load uses up a colour too and does not
            // shift the colours of the placements after it.
            TakeColor(*mesh);
            mesh->bit = bit++;
            mesh->mesh = g_pRenderResources->LoadStaticMesh(placement.meshName.c_str(), RBU_STATIC, false);
            qelBBox meshBounds;
            if (!MeshBounds(mesh->mesh.Get(), meshBounds)) {
                g_pSystem->Warning("buildvis: placement %d (%s) has no mesh; it is never marked\n", mesh->bit,
                                   placement.meshName.c_str());
                // A mesh that loaded but has no vertices also comes here. Dropping the reference
                // lets Vis_FindCandidates skip both cases with its one validity test.
                mesh->mesh = qelRefCountPtr<qelStaticMesh>();
                continue;
            }
            mesh->transform = MapPlacement_Matrix(placement.record);
            mesh->bounds = MapPlacement_Bounds(placement.record, &meshBounds);
            section->bounds.min.z = std::min(section->bounds.min.z, mesh->bounds.min.z);
            section->bounds.max.z = std::max(section->bounds.max.z, mesh->bounds.max.z);
        }
    }
}

// The candidates are pointers into the sections' own mesh arrays, so the sections must neither
// grow nor go away while the list is in use.
void Vis_FindCandidates(qelArray<visSection_t>& sections, const qelBBox& regionBounds, float zFar,
                        qelArray<visMesh_t*>& candidates) {
    candidates.Clear();
    for (visSection_t& section : sections) {
        for (visMesh_t& mesh : section.meshes) {
            if (!mesh.mesh.IsValid()) continue;
            // Height is not compared. With a far of 5000 and a region ending at x = 100, a mesh
            // starting at x = 5100 still counts, as 5100 - 5000 <= 100. The test is a widened
            // square and may let in more than the view reaches; each view's own box test drops
            // those later.
            const bool overlaps = mesh.bounds.min.x - zFar <= regionBounds.max.x &&
                                  mesh.bounds.max.x + zFar >= regionBounds.min.x &&
                                  mesh.bounds.min.y - zFar <= regionBounds.max.y &&
                                  mesh.bounds.max.y + zFar >= regionBounds.min.y;
            if (overlaps) candidates.Push(&mesh);
        }
    }
}

// The far distance is not set here, because it changes with the region: the build sets it before
// it renders a region's first sample.
void Vis_SetupView(qelRenderView& view) {
    view.m_zNear = VIS_Z_NEAR;
    view.m_width = static_cast<float>(VIS_VIEW_SIDE);
    view.m_height = static_cast<float>(VIS_VIEW_SIDE);
    view.m_aspect = 1.0f;
    view.SetFov(VIS_FOV);
}

// Needed before the first picture and again after anything else has drawn, as the progress text
// changes the viewport, depth test and blending. The program must already be found, since it is
// bound without a check.
void Vis_SetRenderState(visRender_t& render) {
    qelRHIState* state = qelRHI::cState;
    state->SetScissor(false);
    state->SetDepthTest(true);
    state->SetDepthMask(1);
    state->SetActiveTextureUnit(0);
    state->SetCull(true);
    state->SetCullFace(RCM_BACK);
    state->SetBlend(false);
    render.program->Bind();
    // Alpha 1 matters: cleared pixels must read back as VIS_BACKGROUND, whose top byte is 0xFF.
    state->SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    state->SetViewport(0, 0, VIS_VIEW_SIDE, VIS_VIEW_SIDE);
}

// Makes one picture for each direction and eye height. Four directions give yaws of 0, 90, 180 and
// 270 degrees; one direction gives yaw 0 alone, which is how the straight up and down views are
// asked for. The view's far distance must be set before the call.
void Vis_RenderViewsFromPoint(visRender_t& render, float pitch, int32 directions, const qelVec3& sample,
                              const visRegion_t& region, qelArray<visMesh_t*>& candidates, qelBitMask& row) {
    qelRenderView& view = render.view;
    float heights[4];
    const int32 eyes = Vis_EyeHeights(region, sample, heights);
    for (int32 j = 0; j < directions; j++) {
        view.m_yaw = qelAngle::Wrap(static_cast<float>(j) * qelMath::TWO_PI / static_cast<float>(directions));
        view.m_pitch = qelAngle::Wrap(pitch);
        view.m_roll = 0.0f;
        // The game's own eye: pitch up is negative about x, yaw turned half round.
        view.m_orientation = qelQuat(-view.m_pitch, 0.0f, qelAngle::Wrap(view.m_yaw + qelMath::PI));
        for (int32 e = 0; e < eyes; e++) {
            view.m_origin = qelVec3(sample.x, sample.y, heights[e]);
            // Both ways fill the projection that Vis_RenderView loads; crawl regions take the
            // matrix built in visSamples.cpp instead of the view's own setup.
            if (IsCrawl(region)) {
                view.m_current.projection = Vis_ProjectionMatrix(VIS_FOV, view.m_zNear, view.m_zFar);
            } else {
                view.SetupProjection();
            }
            view.SetupModelView();
            // Rebuilt for every eye and direction, after origin, orientation and projection are
            // set, because the box tests in the drawing and in the read-back use this view.
            view.BuildFrustum();
            view.UploadViewBlock();
            Vis_RenderView(render, candidates, row);
        }
    }
}

void Vis_RenderView(visRender_t& render, qelArray<visMesh_t*>& candidates, qelBitMask& row) {
    qelRHIState* state = qelRHI::cState;
    const qelRenderView& view = render.view;
    state->Clear(CLEAR_ALL);
    render.program->Bind();
    g_pMatrixStack->Load(MM_PROJECTION, view.m_current.projection);
    g_pMatrixStack->Load(MM_MODELVIEW, view.m_current.modelView);
    for (visMesh_t* candidate : candidates) {
        if (!BoxInView(view, candidate->bounds)) continue;
        const qelStaticMesh& mesh = *candidate->mesh;
        // A mesh without buffers has nothing to draw; the others still do.
        if (!mesh.m_pVertexBuffer.IsValid() || !mesh.m_pIndexBuffer.IsValid()) continue;
        // Both skips stand before the push, so every push meets its pop and the stack is level
        // again for the next candidate.
        g_pMatrixStack->Push();
        // With row vectors the left factor applies first: the placement's transform, then the
        // view's.
        g_pMatrixStack->LoadCurrent(candidate->transform * view.m_current.modelView);
        render.program->SetVec3("uVisColor", candidate->color);
        // Marked without looking at pixels; the read-back then passes over it because its bit is
        // set.
        if (DrawCandidate(render, *candidate)) row.SetBit(candidate->bit);
        g_pMatrixStack->Pop();
    }
    state->PipelineSync();
    render.renders++;
    Vis_ReadBack(render, candidates, row);
}

// Sorting comes first because std::unique only joins equal neighbours: 5, 3, 5, 3 becomes 3, 5 and
// returns 2. What lies past the returned count is left over and must not be read.
int32 Vis_DistinctPixels(uint32* pixels, int32 count) {
    if (count <= 0) return 0;
    std::sort(pixels, pixels + count);
    return static_cast<int32>(std::unique(pixels, pixels + count) - pixels);
}

void Vis_ReadBack(visRender_t& render, qelArray<visMesh_t*>& candidates, qelBitMask& row) {
    // A copy of the pointer is handed over, so render.pixels, which the build frees later, cannot
    // be changed by the call.
    void* destination = render.pixels;
    qelRHI::cState->ReadPixels(&destination, true);
    const uint32* distinct = render.pixels;
    const uint32* distinctEnd = distinct + Vis_DistinctPixels(render.pixels, VIS_PIXEL_COUNT);
    for (visMesh_t* candidate : candidates) {
        // Bits are only ever set here, so the row gathers what all samples and directions of the
        // region saw. Placements already marked or outside this view need no search.
        if (row.TestBit(candidate->bit) || !BoxInView(render.view, candidate->bounds)) continue;
        // A colour equal to the background would be found in any picture with an empty pixel, so
        // such a placement is not looked for.
        if (candidate->pixel == VIS_BACKGROUND) continue;
        if (std::binary_search(distinct, distinctEnd, candidate->pixel)) {
            row.SetBit(candidate->bit);
        }
    }
}
