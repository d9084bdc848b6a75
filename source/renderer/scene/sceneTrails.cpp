// The trail pass: every trail the particle pass gathered becomes a ribbon
// of bands between consecutive live edges, each edge a cross-section of the
// definition's shape points whose size and colour move from the first to
// the second values as the edge ages, and fade with the trail's end.

#include <cmath>

#include "game/particles/particle.h"
#include "game/trail/trail.h"
#include "game/trail/trailEdge.h"
#include "game/trail/trailInfo.h"
#include "renderer/batchedVertices.h"
#include "renderer/draw2D.h"
#include "renderer/matrixStack.h"
#include "renderer/scene/renderSceneLocal.h"
#include "renderer/uniformBlocks.h"
#include "rhi/rhi.h"
#include "rhi/rhiShaderManager.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float POINT_SCALE = 50.0f;
constexpr uint16 FLAGS_GREEN_BLOOD = 0x400 | 0x2000;

// Clamped before the cast, because converting a float outside 0 to 255 to uint8 is undefined. The
// fraction is dropped: 254.9 gives 254.
uint8 Truncated(float value) { return static_cast<uint8>(std::fmin(255.0f, std::fmax(0.0f, value))); }

// The basis that looks from the view at A along the way from B.
void LookBasis(qelMatrix& m, const qelVec3& view, const qelVec3& a, const qelVec3& b, const qelVec3& scale) {
    qelVec3 f = a - view;
    f.NormalizeExact();
    qelVec3 t = a - b;
    t.NormalizeExact();
    // Takes out of t its part along f, leaving s square to the line of sight. With f = (0, 0, 1)
    // and t = (0.6, 0, 0.8) the dot is 0.8, s becomes (1, 0, 0) and r becomes (0, 1, 0).
    qelVec3 s = t - f * t.Dot(f);
    s.NormalizeExact();
    qelVec3 r = f.Cross(s);
    r.NormalizeExact();
    m.SetRow(0, r * scale.x);
    m.SetRow(1, s * scale.y);
    m.SetRow(2, f * scale.z);
    m.SetTranslation(a);
}

}  // namespace

// Guards the divisions in AddTrailCrossSection, which tests nothing itself: by edgeTime, by the
// point count less one, and by timeToFadeOut once the trail is fading.
bool qelRenderSceneLocal::TrailIsDrawable(const qelTrail& trail) {
    const trailInfo_s* info = trail.m_pInfo;
    if (!info || info->edges.Length() < 2 || !(info->edgeTime > 0.0f)) return false;
    // A fading trail divides by its fade time.
    return trail.m_remaining > info->timeToFadeOut || info->timeToFadeOut > 0.0f;
}

void qelRenderSceneLocal::AddTrailCrossSection(const qelTrail& trail, const qelTrailEdge& edge) {
    const trailInfo_s& info = *trail.m_pInfo;
    // Eases from 1 on a fresh edge, whose m_life equals edgeTime, to 0 on a spent one. At a
    // quarter of its life left, d is about 0.15, so w is about 0.85 and the second values
    // dominate.
    float d = 0.5f - 0.5f * std::cos(PI * edge.m_life / info.edgeTime);
    // The same easing over the trail's last stretch pulls all its edges towards the second values
    // together. At m_remaining 0, d is 0 whatever the edge's age.
    if (trail.m_remaining <= info.timeToFadeOut) d *= 0.5f - 0.5f * std::cos(PI * trail.m_remaining / info.timeToFadeOut);
    const float w = 1.0f - d;
    const qelMatrix& basis = edge.m_matrix;
    const uint32 count = info.edges.Length();
    for (uint32 i = 0; i < count; i++) {
        const trailEdgePoint_t& shape = info.edges[i];
        // The local point is in the axes of the edge's matrix, whose rows already carry vScale
        // when BuildTrailBases made them.
        const qelVec3 local =
            shape.point1 * (info.startScale * POINT_SCALE * (1.0f - w)) + shape.point2 * (info.endScale * POINT_SCALE * w);
        const qelVec3 at = basis.GetRow(0) * local.x + basis.GetRow(1) * local.y + basis.GetRow(2) * local.z +
                           basis.GetTranslation();
        const auto mixed = [w](float a, float b) { return Truncated(a * (1.0f - w) + b * w); };
        // The second texture coordinate runs across the shape from 0 to 1, so three points get 0,
        // 0.5 and 1. The first runs along the trail.
        g_batchedVertices.AddVertexRGBA(at.x, at.y, at.z, static_cast<float>(info.segments) * edge.m_textureCoord,
                                        static_cast<float>(i) / static_cast<float>(count - 1),
                                        mixed(shape.color1.x, shape.color2.x), mixed(shape.color1.y, shape.color2.y),
                                        mixed(shape.color1.z, shape.color2.z), mixed(shape.color1.w, shape.color2.w));
    }
}

void qelRenderSceneLocal::AddTrailBands(const qelTrail& trail, bool draw) {
    const uint16 count = static_cast<uint16>(trail.m_pInfo->edges.Length());
    // Walks from the newest edge to older ones and stops at the first spent edge, so nothing older
    // than that is drawn.
    for (const qelTrailEdge* s = trail.LastEdge(); s;) {
        const qelTrailEdge* p = trail.PrevEdge(s);
        if (!p || !(s->m_life > 0.0f) || !(p->m_life > 0.0f)) break;
        AddTrailCrossSection(trail, *s);
        AddTrailCrossSection(trail, *p);
        // Vertices 0 to count - 1 belong to s, and count to 2 * count - 1 to p. With three points,
        // j = 0 gives triangles 0, 3, 4 and 0, 4, 1, and j = 1 gives 1, 4, 5 and 1, 5, 2.
        for (uint16 j = 0; j + 1 < count; j++) {
            g_batchedVertices.AddTriangle(j, static_cast<uint16>(count + j), static_cast<uint16>(count + j + 1));
            g_batchedVertices.AddTriangle(j, static_cast<uint16>(count + j + 1), static_cast<uint16>(j + 1));
        }
        // A closed shape also joins its last point to its first: with three points, triangles 2,
        // 5, 3 and 2, 3, 0.
        if (trail.m_pInfo->loop) {
            g_batchedVertices.AddTriangle(static_cast<uint16>(count - 1), static_cast<uint16>(2 * count - 1), count);
            g_batchedVertices.AddTriangle(static_cast<uint16>(count - 1), count, 0);
        }
        if (draw) g_batchedVertices.DrawTriangles();
        s = p;
    }
}

void qelRenderSceneLocal::BuildTrailBases(const qelRenderView& view, qelTrail& trail) {
    qelTrailEdge* first = trail.FirstEdge();
    qelTrailEdge* newest = trail.LastEdge();
    if (!first || first == newest) return;
    qelMatrix working;
    working.SetRow(0, qelVec3(first->vScale.x, 0.0f, 0.0f));
    working.SetRow(1, qelVec3(0.0f, first->vScale.y, 0.0f));
    working.SetRow(2, qelVec3(0.0f, 0.0f, first->vScale.z));
    working.SetTranslation(qelVec3(0.0f, 0.0f, 0.0f));
    for (qelTrailEdge* e = first; e && e != newest; e = trail.NextEdge(e)) {
        // The run of edges at e's position: a zero-length step builds nothing.
        qelTrailEdge* last = e;
        while (trail.NextEdge(last) && trail.NextEdge(last)->vOrigin == e->vOrigin) last = trail.NextEdge(last);
        qelTrailEdge* next = trail.NextEdge(last);
        if (next) {
            LookBasis(working, view.m_origin, last->vOrigin, next->vOrigin, last->vScale);
            e->m_matrix = working;
        } else {
            // The run reaches the newest edge, so there is no direction to take: the rows stay as
            // they were and only the position is set.
            e->m_matrix.SetTranslation(e->vOrigin);
        }
    }
    // The newest edge has no later edge to point along, so it keeps its own axes and takes its
    // scale and position here.
    qelMatrix& m = newest->m_matrix;
    m.SetRow(0, m.GetRow(0) * newest->vScale.x);
    m.SetRow(1, m.GetRow(1) * newest->vScale.y);
    m.SetRow(2, m.GetRow(2) * newest->vScale.z);
    m.SetTranslation(newest->vOrigin);
}

void qelRenderSceneLocal::DrawTrail(qelRenderView& view, qelTrail& trail) {
    if (!trail.m_pInfo) return;
    // The edges are updated first, because both the bases and the edge count below are taken from
    // them.
    if (trail.m_flags & TRAIL_FORWARDPROP) trail.UpdateEdges();
    if (trail.m_flags & TRAIL_SCREENALIGN) BuildTrailBases(view, trail);
    if (trail.EdgeCount() < 2 || !TrailIsDrawable(trail)) return;
    const trailInfo_s& info = *trail.m_pInfo;
    qelRHIState* state = qelRHI::cState;
    // Trails write no depth. DrawTrails turns depth writes back on once, after the last trail.
    state->SetDepthMask(0);
    if (info.material.IsValid()) {
        if (g_materialParamsBlock.Get()) {
            materialParams_t params = {};
            params.diffuseColor[0] = info.blackColor.x / 255.0f;
            params.diffuseColor[1] = info.blackColor.y / 255.0f;
            params.diffuseColor[2] = info.blackColor.z / 255.0f;
            params.diffuseColor[3] = 1.0f;
            g_materialParamsBlock->Update(&params, 0, sizeof(params));
        }
        if (g_fxParamsBlock.Get()) {
            const qelGameObject* owner = trail.m_pOwner.Get();
            // The kind is tested before the cast, since an owner need not be a particle. Both bits
            // must be set: 0x400 alone does not count as green.
            const bool green = owner && owner->IsKindOf(qelParticle::s_runtimeClass) &&
                               (static_cast<const qelParticle*>(owner)->m_flags & FLAGS_GREEN_BLOOD) == FLAGS_GREEN_BLOOD;
            const fxParams_t fx = {green ? 1 : 0, 0.0f, {0.0f, 0.0f}};
            g_fxParamsBlock->Update(&fx, 0, sizeof(fx));
        }
        if (info.shader) info.shader->Bind();
        info.material->Bind(-1);
    } else {
        // Without a material the state is set by hand: the vertex colours over plain white, alpha
        // blended, and visible from both sides.
        state->SetBlend(true);
        state->SetCull(false);
        state->SetBlendFunc(RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA, RBF_SRC_ALPHA, RBF_ONE_MINUS_SRC_ALPHA);
        qelRHI::cShaderManager->BindDefaultShader();
        Draw_BindWhite();
    }
    AddTrailBands(trail, true);
}

void qelRenderSceneLocal::DrawTrails(qelRenderView& view) {
    if (m_trailLists.Count() == 0) return;
    g_pMatrixStack->Load(0, view.m_current.projection);
    g_pMatrixStack->Load(1, view.m_current.modelView);
    for (uint32 i = 0; i < m_trailLists.Count(); i++) {
        qelGameObjectNode* head = m_trailLists[i];
        // Each list is a ring that ends where it began, at its head. The next node is read before
        // the current trail is drawn.
        for (qelGameObjectNode* node = head->next; node != head;) {
            qelGameObjectNode* next = node->next;
            if (node->owner) DrawTrail(view, *static_cast<qelTrail*>(node->owner));
            node = next;
        }
    }
    qelRHI::cState->SetDepthMask(1);
}
