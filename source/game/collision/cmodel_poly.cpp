// The polygon passes of traces: the exact triangles of the level's static
// meshes, and the triangles, joint boxes and platform shapes of actors.
// Candidates are gathered by the box their segment enters and tested
// nearest box first, until the hit found so far lies before the next box.

#include <algorithm>

#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/collision/cmodel_actor.h"
#include "game/collision/cmodel_meshTriangles.h"
#include "game/collision/cmodel_trace.h"
#include "game/components/movementComponent.h"
#include "game/components/platformComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/staticMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/world/world.h"
#include "math/frustum.h"
#include "math/line.h"
#include "renderer/skinnedMesh.h"
#include "renderer/staticMesh.h"

namespace {

// Material sort orders that traces read.
constexpr uint32 SORT_DEFAULT = 0;
constexpr uint32 SORT_WATER = 3;
// Actors of this type are never collided with once dead.
constexpr int32 TYPE_NEVER_CORPSE = 20000;
// CF_EXPANDJOINTNODES grows a joint's box by this much about its centre.
constexpr float JOINT_EXPANSION = 1.5f;
// The low bits of a node's flag byte: its type.
constexpr uint8 NODE_TYPE_BITS = 0x3;

template <typename T>
void SortCandidates(qelStack<T>& list, int32 (*compare)(const T&, const T&)) {
    std::stable_sort(list.Begin(), list.End(), [compare](const T& a, const T& b) { return compare(a, b) < 0; });
}

// The nearest hit so far lies before the candidate's box: nothing in it can win.
bool PassEnds(const qelClipInfo& clip, float entryFraction) {
    return clip.fraction <= 0.0f || clip.fraction < entryFraction;
}

// Where the segment crossed a triangle, and the normal of the side it met.
struct triangleHit_t {
    qelVec3 normal;
    float fraction;
};

// The segment crossing the triangle a, b, c, whose plane (through the
// corners, facing the side from which they run counter-clockwise) is given,
// from front to back, inside its edges.
bool CrossTrianglePlane(const qelVec3& a, const qelVec3& b, const qelVec3& c, const qelPlane& plane,
                        const qelVec3& start, const qelVec3& end, triangleHit_t& hit) {
    float fraction = 1.0f;
    if (!plane.LineIntersect(start, end, fraction, 0.0f, false)) return false;
    const qelVec3& normal = plane.normal;
    const qelVec3 x = start + (end - start) * fraction;
    const qelVec3* corners[3] = {&a, &b, &c};
    for (int32 edge = 0; edge < 3; edge++) {
        const qelVec3& p = *corners[edge];
        const qelVec3& q = *corners[(edge + 1) % 3];
        if (!(normal.Dot((p - x).Cross(q - x)) >= 0.0f)) return false;
    }
    hit.normal = normal;
    hit.fraction = fraction;
    return true;
}

bool CrossTriangle(const qelVec3& a, const qelVec3& b, const qelVec3& c, const qelVec3& start, const qelVec3& end,
                   triangleHit_t& hit) {
    return CrossTrianglePlane(a, b, c, qelPlane(a, b, c), start, end, hit);
}

// Whether the section's triangles are tested, and as water.
struct sectionTest_t {
    qelMaterial* material;
    bool water;
};

sectionTest_t TestOfSection(const qelStaticMesh::section_t& section, uint32 flags) {
    qelMaterial* material = section.material.Get();
    if (!material) return {nullptr, false};
    const bool water = material->m_sort == SORT_WATER && (flags & CF_COLLIDEWATER);
    if (material->m_sort != SORT_DEFAULT && !water) return {nullptr, false};
    return {material, water};
}

uint32 ClipResultOfNormal(const qelVec3& n) {
    const float z = qelMath::Fabs(n.z);
    return (z > qelMath::Fabs(n.x) && z > qelMath::Fabs(n.y)) ? CR_FLOOR : CR_EDGE;
}

// Keeps the crossing when it is nearer than the record's: a solid triangle
// stops the segment (true), water only marks where it was met.
bool RecordTriangleHit(qelCModelTrace& state, const triangleHit_t& found, const sectionTest_t& test) {
    qelClipInfo& clip = *state.m_pClipInfo;
    if (!(found.fraction < clip.fraction)) return false;
    const qelVec3 point = state.m_start + (state.m_end - state.m_start) * found.fraction;
    bool hit = false;
    if (test.water) {
        clip.vWaterPoint = point;
        clip.bHitWater = true;
    } else {
        clip.fraction = found.fraction;
        clip.vInterceptVector = point;
        clip.clipResult = ClipResultOfNormal(found.normal);
        hit = true;
    }
    clip.vContactNormal = found.normal;
    clip.impactType = static_cast<int32>(test.material->m_surfaceType);
    clip.pMaterial = test.material;
    return hit;
}

// The node's box, grown about its centre when the joints are expanded.
qelBBox NodeBox(const qelMeshFormat::skinnedNode_t& node, bool expand) {
    qelBBox box(qelVec3(node.mins[0], node.mins[1], node.mins[2]), qelVec3(node.maxs[0], node.maxs[1], node.maxs[2]));
    if (!expand) return box;
    const qelVec3 centre = box.Center();
    const qelVec3 half = box.Extents() * JOINT_EXPANSION;
    return qelBBox(centre - half, centre + half);
}

bool ExpandsJoints(const qelCModelTrace& state, qelRenderMeshComponent& component) {
    return (state.m_flags & CF_EXPANDJOINTNODES) && !(component.Flags() & RMCF_NOEXPANDJOINTS);
}

// The bounds of a moving actor's mesh reach where it is heading.
qelBBox WidenByVelocity(qelBBox box, const qelActor& actor) {
    const auto* movement = static_cast<const qelMovementComponent*>(actor.m_pMovementComponent);
    if (!movement) return box;
    for (int32 axis = 0; axis < 3; axis++) {
        const float v = movement->velocity[axis];
        if (v > 0.0f) box.max[axis] += v + 1.0f;
        if (v < 0.0f) box.min[axis] -= 1.0f - v;
    }
    return box;
}

// The type bits of node number bone, 0 when there is no such node.
int16 BoneType(const qelSkinnedMesh& mesh, int16 bone) {
    if (bone < 0 || static_cast<uint32>(bone) >= mesh.m_nodes.Length()) return 0;
    return static_cast<int16>(mesh.m_nodes[static_cast<uint32>(bone)].flags & NODE_TYPE_BITS);
}

// What a hit on a joint (or a shape standing for it) records beside the
// fraction and normal.
void RecordJointHit(qelCModelTrace& state, const qelSkinnedMesh& mesh, const qelMeshFormat::skinnedNode_t& node,
                    qelActor& owner, const qelVec3& intercept) {
    qelClipInfo& clip = *state.m_pClipInfo;
    clip.vInterceptVector = intercept;
    clip.impactType = node.kind;
    clip.pContactCollider = static_cast<qelWorldComponent*>(owner.m_pWorldComponent);
    clip.clipResult = CR_OBJECT;
    clip.wBoneID = static_cast<int16>(node.value);
    clip.wBoneType = BoneType(mesh, clip.wBoneID);
}

class actorParts_t {
public:
    explicit actorParts_t(qelCModelTrace& state) : m_state(state), m_clip(*state.m_pClipInfo) {}

    void Gather(qelActor* actor);
    void ClipMeshes();
    void ClipJoints();

private:
    bool Skipped(const qelActor* actor) const;
    // False when the actor is done with.
    bool GatherStaticMesh(qelStaticMeshComponent& component);
    void GatherJoints(qelActor& actor, qelRenderMeshComponent& component);
    // True when the pass ends.
    bool ClipJoint(const cmodelJointCandidate_t& candidate);
    bool ClipJointBox(const cmodelJointCandidate_t& candidate, const qelSkinnedMesh& mesh,
                      const qelMeshFormat::skinnedNode_t& node, qelActor& owner);
    void ClipPlatform(qelPlatformComponent& platform, const qelSkinnedMesh& mesh,
                      const qelMeshFormat::skinnedNode_t& node, qelActor& owner);

    qelCModelTrace& m_state;
    qelClipInfo& m_clip;
};

bool actorParts_t::Skipped(const qelActor* actor) const {
    if (!actor || actor->IsStale() || actor == m_state.m_pMoverActor) return true;
    if (actor->Flags & AF_HIDDEN) return true;
    if (!(actor->Flags & AF_DEAD)) return false;
    return !(m_state.m_flags & CF_COLLIDECORPSES) || actor->Type == TYPE_NEVER_CORPSE;
}

void actorParts_t::Gather(qelActor* actor) {
    if (Skipped(actor)) return;
    const auto* world = static_cast<const qelWorldComponent*>(actor->m_pWorldComponent);
    const bool nonSolid = world && (world->m_flags & WCF_NONSOLID);
    auto* staticMesh = static_cast<qelStaticMeshComponent*>(actor->m_pStaticMeshComponent);
    if (staticMesh && !nonSolid && !GatherStaticMesh(*staticMesh)) return;
    auto* renderMesh = static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent);
    if (!renderMesh || !renderMesh->m_bActive) return;
    if (nonSolid && !(actor->Flags & AF_HASSHOTLISTENER)) return;
    GatherJoints(*actor, *renderMesh);
}

bool actorParts_t::GatherStaticMesh(qelStaticMeshComponent& component) {
    const qelBBox& bounds = component.Bounds();
    float fraction = 1.0f;
    if (!bounds.Overlaps(m_state.m_moveBounds)) return false;
    if (!bounds.SegmentEntry(m_state.m_start, m_state.m_end, fraction)) return false;
    if (!component.Transform().IsFinite()) return true;
    cmodelMeshCandidate_t* candidate = m_state.m_meshCandidates.PushNew();
    candidate->component = &component;
    candidate->matrix = component.Transform();
    candidate->fraction = fraction;
    return true;
}

void actorParts_t::GatherJoints(qelActor& actor, qelRenderMeshComponent& component) {
    const renderMeshPose_t& pose = component.RenderSet();
    if (!WidenByVelocity(pose.bounds, actor).Overlaps(m_state.m_moveBounds)) return;
    const qelSkinnedMesh* mesh = component.Mesh();
    if (!mesh) return;
    const bool expand = ExpandsJoints(m_state, component);
    // The pose may hold fewer matrices than the mesh has nodes (a mesh
    // swapped since it was posed): only posed nodes can be hit.
    const uint32 count = qelMath::Min(mesh->m_nodes.Length(), pose.nodeMatrices.Length());
    for (uint32 i = 0; i < count; i++) {
        const qelMeshFormat::skinnedNode_t& node = mesh->m_nodes[i];
        if (!(node.partMask & component.PartMask())) continue;
        const qelMatrix matrix = pose.nodeMatrices[i] * pose.model;
        if (!matrix.IsFinite()) continue;
        float fraction = 1.0f;
        if (!(NodeBox(node, expand) * matrix).SegmentEntry(m_state.m_start, m_state.m_end, fraction)) continue;
        cmodelJointCandidate_t* candidate = m_state.m_jointCandidates.PushNew();
        candidate->component = &component;
        candidate->node = i;
        candidate->fraction = fraction;
        candidate->matrix = matrix;
    }
}

void actorParts_t::ClipMeshes() {
    SortCandidates(m_state.m_meshCandidates, CModel_CompareEntryFraction72);
    for (const cmodelMeshCandidate_t* it = m_state.m_meshCandidates.Begin(); it != m_state.m_meshCandidates.End();
         it++) {
        if (PassEnds(m_clip, it->fraction)) break;
        if (const qelStaticMesh* mesh = it->component->Mesh()) m_state.ClipMeshTriangles(*mesh, it->matrix);
    }
}

void actorParts_t::ClipJoints() {
    SortCandidates(m_state.m_jointCandidates, CModel_CompareEntryFraction12);
    for (const cmodelJointCandidate_t* it = m_state.m_jointCandidates.Begin(); it != m_state.m_jointCandidates.End();
         it++) {
        if (PassEnds(m_clip, it->fraction)) break;
        if (ClipJoint(*it)) break;
    }
}

bool actorParts_t::ClipJoint(const cmodelJointCandidate_t& candidate) {
    qelRenderMeshComponent& component = *candidate.component;
    const qelSkinnedMesh* mesh = component.Mesh();
    qelActor* owner = component.GetOwner();
    // The mesh may have changed under a candidate: a node it no longer has is not tested.
    if (!mesh || !owner || candidate.node >= mesh->m_nodes.Length()) return false;
    const qelMeshFormat::skinnedNode_t& node = mesh->m_nodes[candidate.node];
    auto* platform = static_cast<qelPlatformComponent*>(owner->m_pPlatformComponent);
    if (!platform) return ClipJointBox(candidate, *mesh, node, *owner);
    ClipPlatform(*platform, *mesh, node, *owner);
    return false;
}

bool actorParts_t::ClipJointBox(const cmodelJointCandidate_t& candidate, const qelSkinnedMesh& mesh,
                                const qelMeshFormat::skinnedNode_t& node, qelActor& owner) {
    qelFrustum volume(NodeBox(node, ExpandsJoints(m_state, *candidate.component)));
    volume.Transform(candidate.matrix);
    const qelVec3& start = m_state.m_start;
    // Starting inside a joint with nothing hit yet: the trace stops where it began.
    if (candidate.fraction <= 0.0f && m_clip.clipResult == CR_NONE && volume.ContainsPoint(start)) {
        m_clip.fraction = 0.0f;
        qelVec3 direction = m_state.m_velocity;
        direction.NormalizeExact();
        m_clip.vContactNormal = direction;
        RecordJointHit(m_state, mesh, node, owner, start);
        return true;
    }
    qelVec3 normal;
    if (volume.ClipSegment(start, m_state.m_end, m_clip.fraction, &normal, m_state.m_radius)) {
        m_clip.vContactNormal = normal;
        RecordJointHit(m_state, mesh, node, owner, start + (m_state.m_end - start) * m_clip.fraction);
    }
    return false;
}

void actorParts_t::ClipPlatform(qelPlatformComponent& platform, const qelSkinnedMesh& mesh,
                                const qelMeshFormat::skinnedNode_t& node, qelActor& owner) {
    const qelVec3& start = m_state.m_start;
    qelVec3 normal;
    if (platform.collisionType == PCT_CYLINDER && platform.collisionRadius > 0.0f && platform.collisionHeight > 0.0f) {
        const qelCylinder cylinder{platform.collisionRadius, platform.collisionHeight};
        if (!qelMath::LineCylinderIntersect(cylinder, owner.vOrigin, start, m_state.m_end, m_clip.fraction, &normal)) {
            return;
        }
        m_clip.vContactNormal = normal;
        m_clip.vInterceptVector = start + (m_state.m_end - start) * m_clip.fraction;
        m_clip.pContactCollider = static_cast<qelWorldComponent*>(owner.m_pWorldComponent);
        m_clip.clipResult = CR_OBJECT;
        return;
    }
    const qelFrustum volume = platform.GetCollisionBox();
    if (volume.ClipSegment(start, m_state.m_end, m_clip.fraction, &normal, m_state.m_radius)) {
        m_clip.vContactNormal = normal;
        RecordJointHit(m_state, mesh, node, owner, start + (m_state.m_end - start) * m_clip.fraction);
    }
}

bool SectionReachable(const qelBBox& cell, const qelBBox& move) {
    return cell.min.x <= move.max.x && move.min.x <= cell.max.x && cell.min.y <= move.max.y &&
           move.min.y <= cell.max.y;
}

}  // namespace

int32 CModel_CompareFraction(const cmodelStaticCandidate_t& a, const cmodelStaticCandidate_t& b) {
    return a.fraction < b.fraction ? -1 : 1;
}

int32 CModel_CompareEntryFraction72(const cmodelMeshCandidate_t& a, const cmodelMeshCandidate_t& b) {
    return a.fraction < b.fraction ? -1 : 1;
}

int32 CModel_CompareEntryFraction12(const cmodelJointCandidate_t& a, const cmodelJointCandidate_t& b) {
    return a.fraction < b.fraction ? -1 : 1;
}

bool qelCModelTrace::ClipStaticMeshes() {
    qelAssert(m_pCollider == nullptr);
    qelAssert(m_pClipInfo);
    m_staticCandidates.Clear();
    for (qelGridSection& section : g_pWorld->m_gridBounds) {
        if (!SectionReachable(section.bounds, m_moveBounds)) continue;
        for (qelStaticMeshPlacement& placement : section.placements) {
            if (placement.map.flags & SMF_NOPOLYGONCOLLISION) continue;
            const qelBBox bounds(placement.map.boundsMin, placement.map.boundsMax);
            float fraction = 1.0f;
            if (!bounds.SegmentEntry(m_start, m_end, fraction)) continue;
            cmodelStaticCandidate_t* candidate = m_staticCandidates.PushNew();
            candidate->object = &placement;
            candidate->fraction = fraction;
        }
    }
    SortCandidates(m_staticCandidates, CModel_CompareFraction);
    bool hit = false;
    for (const cmodelStaticCandidate_t* it = m_staticCandidates.Begin(); it != m_staticCandidates.End(); it++) {
        if (PassEnds(*m_pClipInfo, it->fraction)) break;
        qelStaticMeshPlacement& object = *it->object;
        if (object.mesh.Get() && object.modelMatrix.IsFinite() && ClipPlacedTriangles(object)) {
            hit = true;
        }
    }
    return hit;
}

void qelCModelTrace::ClipActorParts() {
    if (!(m_flags & CF_COLLIDEJOINTS) || (m_flags & CF_NOCLIPACTORS)) return;
    qelAssert(m_pCollider == nullptr);
    qelAssert(m_pClipInfo);
    m_meshCandidates.Clear();
    m_jointCandidates.Clear();
    actorParts_t parts(*this);
    CModelActor_WalkAreaNodes(g_pWorld->m_actorNodes, m_moveBounds,
                              [&parts](void* owner) { parts.Gather(static_cast<qelActor*>(owner)); });
    parts.ClipMeshes();
    parts.ClipJoints();
}

bool qelCModelTrace::ClipMeshTriangles(const qelStaticMesh& mesh, const qelMatrix& transform) {
    qelAssert(m_pClipInfo);
    bool hit = false;
    for (const qelStaticMesh::section_t& section : mesh.m_sections) {
        const sectionTest_t test = TestOfSection(section, m_flags);
        if (!test.material || !CModel_SectionBox(section, transform).Overlaps(m_moveBounds)) continue;
        CModel_ForEachTriangle(mesh, section, transform,
                               [this, &test, &hit](const qelVec3& p0, const qelVec3& p1, const qelVec3& p2) {
                                   triangleHit_t found;
                                   // Seen from behind, the triangle walked the other way round faces the segment.
                                   if (!CrossTriangle(p0, p1, p2, m_start, m_end, found) &&
                                       !((m_flags & CF_NOBACKFACECULLING) &&
                                         CrossTriangle(p2, p1, p0, m_start, m_end, found))) {
                                       return;
                                   }
                                   hit |= RecordTriangleHit(*this, found, test);
                               });
    }
    return hit;
}

bool qelCModelTrace::ClipPlacedTriangles(qelStaticMeshPlacement& placement) {
    const qelStaticMesh& mesh = *placement.mesh;
    if (cm_plaintriangles.GetBool()) return ClipMeshTriangles(mesh, placement.modelMatrix);
    qelAssert(m_pClipInfo);
    qelCModelMeshTriangles& kept = placement.collisionTriangles;
    if (!kept.MadeFrom(mesh, placement.modelMatrix)) kept.Make(mesh, placement.modelMatrix);
    bool hit = false;
    const qelCModelMeshTriangles::section_t* sections = kept.Sections();
    const qelCModelMeshTriangles::run_t* runs = kept.Runs();
    const qelCModelMeshTriangles::triangle_t* triangles = kept.Triangles();
    for (uint32 s = 0; s < kept.SectionCount(); s++) {
        const sectionTest_t test = TestOfSection(mesh.m_sections[s], m_flags);
        if (!test.material || !sections[s].box.Overlaps(m_moveBounds)) continue;
        for (uint32 r = sections[s].firstRun; r < sections[s].endRun; r++) {
            float entry = 1.0f;
            if (!runs[r].box.SegmentEntry(m_start, m_end, entry)) continue;
            for (uint32 t = runs[r].first; t < runs[r].end; t++) {
                const qelCModelMeshTriangles::triangle_t& triangle = triangles[t];
                const qelVec3& p0 = triangle.corners[0];
                const qelVec3& p1 = triangle.corners[1];
                const qelVec3& p2 = triangle.corners[2];
                triangleHit_t found;
                if (!CrossTrianglePlane(p0, p1, p2, triangle.plane, m_start, m_end, found) &&
                    !((m_flags & CF_NOBACKFACECULLING) &&
                      CrossTrianglePlane(p2, p1, p0, triangle.back, m_start, m_end, found))) {
                    continue;
                }
                hit |= RecordTriangleHit(*this, found, test);
            }
        }
    }
    return hit;
}
