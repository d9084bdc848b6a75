/*
 * Gives an actor its skinned mesh: loads it, attaches or swaps in others, keeps the per-node
 * arrays, answers questions about nodes and fires the effects at the mesh's hot points. Spawn
 * loads the base mesh and sizes the overrides and both pose sets to its node count; later meshes
 * must have the same count, because they share those arrays. Tick then saves the last pose, queues
 * the next and runs the hot points that are switched on. The node search and the hot points place
 * things with the render set's matrices, while the part mask and the hot point mask select what
 * takes part.
 */
#include "game/components/renderMeshComponent.h"

#include "core/blockArchive.h"
#include "framework/dict.h"
#include "game/animation/animManager.h"
#include "game/actors/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/gameLoop.h"
#include "game/particles/particleManager.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/random.h"
#include "renderer/renderResources.h"
#include "renderer/skinnedMesh.h"
#include "rhi/rhi.h"
#include "rhi/rhiState.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelRenderMeshComponent, qelComponent);

namespace {

constexpr uint32 HOTPOINT_FLAGS = 1024;
constexpr uint32 HOTPOINT_FLAGS_KIND5 = 9216;
constexpr uint8 NODE_KIND_HOTPOINT_HEAVY = 5;
constexpr float RADIAL_DAMAGE_SCALE = 5.0f;
constexpr float RADIAL_DAMAGE_RADIUS_STEP = 128.0f;

// Null stands for an empty name or absent render resources as well as for a failed load, and the
// callers then leave things as they are.
qelSkinnedMesh* LoadMesh(const char* name) {
    if (!name || !name[0] || !g_pRenderResources) return nullptr;
    return g_pRenderResources->LoadSkinnedMesh(name, false);
}

// Drops the old contents and refills the array with copies of value. Room is made for one more
// than count, so a count of 0 still asks for one element of storage while the length is 0.
template <typename T>
void SetLength(qelArray<T>& array, uint32 count, const T& value) {
    array.Clear();
    if (array.Size() < count + 1) array.Resize(count + 1);
    for (uint32 i = 0; i < count; i++) array.Push(value);
}

uint32 NodeCount(const qelSkinnedMesh* mesh) { return mesh ? mesh->m_nodes.Length() : 0; }

}  // namespace

qelRenderMeshComponent::qelRenderMeshComponent() {
    // Without a render state no query is created and the pointer keeps its default.
    if (qelRHI::cState) m_pOcclusionQuery = qelRHI::cState->CreateOcclusionQuery();
}

qelRenderMeshComponent::~qelRenderMeshComponent() = default;

// A component without an owner counts as removed, so callers need no null test of their own.
bool qelRenderMeshComponent::OwnerRemoved() const {
    const qelActor* owner = GetOwner();
    return !owner || owner->IsStale();
}

// ---------------------------------------------------------------------------
// Keys and set-up

void qelRenderMeshComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    dict->GetString("mesh", m_meshName);
    dict->GetString("anim", m_animName);
    ApplyRenderAsWeapon(dict);
}

// Three outcomes: a missing key leaves the flag as it was, 0 clears it and another value sets it.
// That lets Spawn apply the definition without undoing a property that the definition does not
// mention.
void qelRenderMeshComponent::ApplyRenderAsWeapon(const qelDict* dict) {
    int32 value = 0;
    if (!dict || !dict->GetInt("bRenderAsWeapon", value)) return;
    if (value) {
        m_flags |= RMCF_RENDER_AS_WEAPON;
    } else {
        m_flags &= ~RMCF_RENDER_AS_WEAPON;
    }
}

// Writes the names of what is in use now, which after a swap is the swapped-in mesh. Without a
// mesh the animation is not written either.
void qelRenderMeshComponent::SaveProperties(qelDict& dict) {
    if (!m_pMesh.IsValid()) return;
    dict.Set("mesh", m_pMesh->GetName());
    if (m_pAnimTrack && m_pAnimTrack->AnimBlock()) dict.Set("anim", m_pAnimTrack->AnimBlock()->name.c_str());
}

// With add false the pointer may end up null, so callers that need a track pass true.
void qelRenderMeshComponent::FindAnimTrack(bool add) {
    qelActor* owner = GetOwner();
    if (!owner) return;
    m_pAnimTrack = static_cast<qelAnimTrackComponent*>(owner->FindComponent(&qelAnimTrackComponent::s_runtimeClass));
    if (!m_pAnimTrack && add) {
        m_pAnimTrack =
            static_cast<qelAnimTrackComponent*>(owner->AddComponent(&qelAnimTrackComponent::s_runtimeClass));
    }
}

void qelRenderMeshComponent::SetupCallbacks() {
    FindAnimTrack(true);
    // Both pose sets have to start with equal lengths and contents.
    m_computeSet.nodeMatrices = m_renderSet.nodeMatrices;
    m_computeSet.transforms = m_renderSet.transforms;
}

void qelRenderMeshComponent::CopyFrom(const qelComponent& other) {
    qelComponent::CopyFrom(other);
    if (other.IsKindOf(qelRenderMeshComponent::s_runtimeClass)) {
        const auto& source = static_cast<const qelRenderMeshComponent&>(other);
        SetMesh(source.m_pMesh.Get());
        m_pBaseMesh = source.m_pBaseMesh;
        m_nodeOverrides = source.m_nodeOverrides;
        m_renderSet.nodeMatrices = source.m_renderSet.nodeMatrices;
        m_renderSet.transforms = source.m_renderSet.transforms;
        m_renderSet.bounds = source.m_renderSet.bounds;
    }
    // The track is looked up on this component's own owner; the source's pointer belongs to
    // another actor.
    FindAnimTrack(true);
}

// The mesh comes first, as it sizes the arrays that the pose steps at the end work on. A name from
// the component's own properties wins over the definition's, for the mesh as for the animation.
void qelRenderMeshComponent::Spawn() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    if (!owner) return;
    FindAnimTrack(false);
    qelStr name;
    if (m_meshName.Length() > 0) {
        InitBoneOffsets(m_meshName.c_str());
    } else if (m_pDefinition && m_pDefinition->GetString("mesh", name)) {
        InitBoneOffsets(name.c_str());
    }
    FindAnimTrack(true);
    if (m_pAnimTrack) {
        if (m_animName.Length() > 0) {
            m_pAnimTrack->LoadAnimSet(m_animName.c_str());
        } else if (m_pDefinition && m_pDefinition->GetString("anim", name)) {
            m_pAnimTrack->LoadAnimSet(name.c_str());
        }
    }
    // Needs the mesh in place: attaching is refused without one, and the random swap draws from
    // that mesh's alternatives.
    if (m_pDefinition) SpawnFromDefinition(m_pDefinition);
    UpdateSkeleton();
    UpdateTransform();
    // Makes the previous pose equal to the first one, so there is no blank pose to come from.
    SavePreviousPose();
    // The first pose belongs to no tick: the first tick poses again, on the
    // main thread as on a worker, or the two would pose a tick apart.
    m_lastTransformTick = -1;
    m_lastSkeletonTick = -1;
}

void qelRenderMeshComponent::SpawnFromDefinition(const qelDict* dict) {
    ApplyRenderAsWeapon(dict);
    qelArray<qelStr> attach;
    dict->GetStringArray("attachMesh", attach);
    for (const qelStr& name : attach) AddAttachedMesh(name.c_str());
    qelArray<int32> show;
    dict->GetIntArray("showAttachedMesh", show);
    // Lists of different lengths cannot be paired, so the attached meshes then stay invisible, as
    // AddAttachedMesh leaves them.
    if (show.Length() == attach.Length()) {
        for (uint32 i = 0; i < show.Length(); i++) SetAttachedMeshVisibility(i, show[i] != 0);
    }
    int32 randomize = 0;
    dict->GetInt("bRandomizeMeshes", randomize);
    const int32 alternatives = m_pAltMeshes ? static_cast<int32>(m_pAltMeshes->Length()) : 0;
    if (randomize && alternatives >= 1) {
        // One more choice than there are alternatives, since 0 is the base mesh. With three
        // alternatives, a random 0.1 gives 0 and 0.8 gives 3.2, cut to the third.
        SwapOutMesh(static_cast<int32>(static_cast<float>(alternatives + 1) * qelMath::RandFloat()));
    }
    int32 altTextures = 0;
    dict->GetInt("numRandomAltTextures", altTextures);
    // The test for a positive count also keeps the remainder from dividing by zero.
    if (altTextures > 0) m_altTexture = qelMath::Rand() % altTextures;
}

// ---------------------------------------------------------------------------
// Meshes

void qelRenderMeshComponent::SetMesh(qelSkinnedMesh* mesh) {
    m_pMesh = mesh;
    // Points into the mesh and copies nothing, so it must not be used after that mesh is gone.
    m_pAltMeshes = mesh ? &mesh->m_meshSet : nullptr;
}

void qelRenderMeshComponent::SizeNodeArrays(uint32 count) {
    // The count must stay below the limit; a mesh with exactly MAX_BONE_MATRICES nodes already
    // trips this.
    qelAssert(count < static_cast<uint32>(MAX_BONE_MATRICES));
    SetLength(m_nodeOverrides, count, nodeOverride_t());
    for (renderMeshPose_t* set : {&m_renderSet, &m_computeSet}) {
        SetLength(set->nodeMatrices, count, qelMatrix());
        SetLength(set->transforms, count, nodeTransform_t());
    }
}

// Makes the named mesh the base that later swaps return to, and resets the overrides and both
// poses. If the load fails, the present mesh and its arrays stay untouched.
void qelRenderMeshComponent::InitBoneOffsets(const char* name) {
    qelSkinnedMesh* mesh = LoadMesh(name);
    if (!mesh) return;
    m_nodeOverrides.Clear();
    m_renderSet.nodeMatrices.Clear();
    SetMesh(mesh);
    m_pBaseMesh = mesh;
    SizeNodeArrays(NodeCount(mesh));
}

uint32 qelRenderMeshComponent::AddAttachedMesh(const char* name) {
    if (!m_pMesh.IsValid() || !name || !name[0]) return 0;
    qelSkinnedMesh* mesh = LoadMesh(name);
    if (!mesh) return 0;
    // An attached mesh has no pose of its own. Its hot points index the main mesh's nodes and
    // matrices, so the node counts must agree.
    if (NodeCount(mesh) != NodeCount(m_pMesh.Get())) {
        g_pSystem->Warning("qelRenderMeshComponent::AddAttachedMesh: File %s does not match the same number of bones (%i/%i)\n",
                           name, static_cast<int32>(NodeCount(mesh)), static_cast<int32>(NodeCount(m_pMesh.Get())));
        return 0;
    }
    attachedMesh_t* entry = m_attachedMeshes.PushNew();
    entry->mesh = mesh;
    // Stays off until SetAttachedMeshVisibility turns it on.
    entry->visible = false;
    return m_attachedMeshes.Length() - 1;
}

// Bit 0 of the part mask is the mesh's own; attached mesh i is bit i + 1.
void qelRenderMeshComponent::SetAttachedMeshVisibility(uint32 index, bool visible) {
    if (index >= m_attachedMeshes.Length()) return;
    m_attachedMeshes[index].visible = visible;
    // Index 30 takes the top bit of the mask, and a higher one would shift past 32 bits. Such a
    // mesh keeps its visible flag but has no bit in the mask.
    if (index >= 31) return;
    // Index 2 gives bit 3, the value 8. The shift is done unsigned, because index 30 reaches the
    // sign bit.
    const int32 bit = static_cast<int32>(1u << (index + 1));
    m_partMask = visible ? (m_partMask | bit) : (m_partMask & ~bit);
}

// The node arrays stay as they are: a mesh of another node count would
// leave them unlike the mesh, so it is refused.
void qelRenderMeshComponent::SwapOutMesh(int32 index) {
    // Replaces the whole mask, attached bits included: index 0 leaves 1 and index 2 leaves 4.
    m_partMask = index >= 0 && index < 32 ? static_cast<int32>(1u << index) : 0;
    if (!m_pBaseMesh.IsValid()) return;
    const int32 alternatives = m_pAltMeshes ? static_cast<int32>(m_pAltMeshes->Length()) : 0;
    // An index outside the alternatives, 0 among them, goes back to the base mesh.
    qelSkinnedMesh* mesh = m_pBaseMesh.Get();
    const char* name = m_pBaseMesh->GetName();
    if (index >= 1 && index <= alternatives) {
        // Index 1 is the first alternative, at place 0 of the list.
        name = (*m_pAltMeshes)[static_cast<uint32>(index - 1)].c_str();
        mesh = LoadMesh(name);
    }
    if (!mesh) return;
    if (NodeCount(mesh) != m_nodeOverrides.Length()) {
        g_pSystem->Warning("qelRenderMeshComponent::SwapOutMesh: File %s does not match the same number of bones (%i/%i)\n",
                           name, static_cast<int32>(NodeCount(mesh)), static_cast<int32>(m_nodeOverrides.Length()));
        return;
    }
    // Kept aside before SetMesh, which points m_pAltMeshes at the new mesh's own set.
    const qelArray<qelStr>* alternativesOfBase = m_pAltMeshes;
    SetMesh(mesh);
    // The set names the base mesh's alternatives; a swapped-in mesh keeps them.
    if (mesh != m_pBaseMesh.Get()) m_pAltMeshes = alternativesOfBase;
}

void qelRenderMeshComponent::ToggleHotPoint(int32 index, bool on) {
    // The mask has 32 bits, so a larger or negative index has nothing to switch and is ignored.
    if (index < 0 || index >= 32) return;
    const uint32 bit = 1u << index;
    m_hotPointMask = on ? (m_hotPointMask | bit) : (m_hotPointMask & ~bit);
}

// Builds a quaternion from an angle in radians and an axis, which must have length 1 for the
// result to be a pure rotation. A quarter turn about z gives (0, 0, 0.707, 0.707). It replaces the
// node's override and does not add to it.
void qelRenderMeshComponent::SetRotationOffset(int32 node, float angle, float x, float y, float z) {
    if (node < 0 || static_cast<uint32>(node) >= m_nodeOverrides.Length()) return;
    const float half = qelAngle::Wrap(angle) * 0.5f;
    const float s = std::sin(half);
    m_nodeOverrides[static_cast<uint32>(node)].rotation = qelQuat(x * s, y * s, z * s, std::cos(half));
}

void qelRenderMeshComponent::SetNodeRotation(int32 node, const qelQuat& rotation) {
    if (node < 0 || static_cast<uint32>(node) >= m_nodeOverrides.Length()) return;
    m_nodeOverrides[static_cast<uint32>(node)].rotation = rotation;
}

void qelRenderMeshComponent::SetScale(int32 node, const qelVec3& scale) {
    if (node < 0 || static_cast<uint32>(node) >= m_nodeOverrides.Length()) return;
    m_nodeOverrides[static_cast<uint32>(node)].scale = scale;
}

// ---------------------------------------------------------------------------
// Node queries

bool qelRenderMeshComponent::FindClosestNode(const qelVec3& point, qelMeshFormat::skinnedNode_t* out) const {
    if (!GetOwner() || !m_pMesh.IsValid() || !out) return false;
    const qelArray<qelMeshFormat::skinnedNode_t>& nodes = m_pMesh->m_nodes;
    float best = 0.0f;
    int32 found = -1;
    // Bounded by both arrays, since a node without a matrix cannot be placed.
    for (uint32 n = 0; n < nodes.Length() && n < m_renderSet.nodeMatrices.Length(); n++) {
        // A node takes part if it shares at least one bit with the part mask, so hidden parts are
        // not found.
        if ((nodes[n].partMask & m_partMask) == 0) continue;
        const qelBBox box(qelVec3(nodes[n].mins[0], nodes[n].mins[1], nodes[n].mins[2]),
                          qelVec3(nodes[n].maxs[0], nodes[n].maxs[1], nodes[n].maxs[2]));
        const qelBBox placed = box * (m_renderSet.nodeMatrices[n] * m_renderSet.model);
        // Measured to the middle of the placed box and not to its surface, so a large box around
        // the point can lose to a small one nearby. Squares are enough for comparing.
        const float distance = placed.Center().DistanceSq(point);
        // The first candidate is taken whatever its distance; on a tie the lower node index stays.
        if (found < 0 || distance < best) {
            best = distance;
            found = static_cast<int32>(n);
        }
    }
    // On failure out is left untouched.
    if (found < 0) return false;
    *out = nodes[static_cast<uint32>(found)];
    return true;
}

int32 qelRenderMeshComponent::FindNodeByType(int32 type) const {
    if (!m_pMesh.IsValid()) return -1;
    for (uint32 n = 0; n < m_pMesh->m_nodes.Length(); n++) {
        // The type is the low two bits of the flags, so values outside 0 to 3 match nothing. The
        // first matching node is returned.
        if ((m_pMesh->m_nodes[n].flags & 3) == type) return static_cast<int32>(n);
    }
    return -1;
}

int32 qelRenderMeshComponent::GetNodeType(int32 node) const {
    // A bad index gives 0, the same as a node of type 0.
    if (!m_pMesh.IsValid() || node < 0 || static_cast<uint32>(node) >= NodeCount(m_pMesh.Get())) return 0;
    return m_pMesh->m_nodes[static_cast<uint32>(node)].flags & 3;
}

int32 qelRenderMeshComponent::IsNodeFlagged(int32 node) const {
    if (!m_pMesh.IsValid() || node < 0 || static_cast<uint32>(node) >= NodeCount(m_pMesh.Get())) return 0;
    // Returns the bit itself, 4 or 0, so test it against zero and not against 1.
    return m_pMesh->m_nodes[static_cast<uint32>(node)].flags & 4;
}

int32 qelRenderMeshComponent::GetNodeFlagBits(int32 node) const {
    if (!m_pMesh.IsValid() || node < 0 || static_cast<uint32>(node) >= NodeCount(m_pMesh.Get())) return 0;
    // The two bits are not shifted down: the results are 0, 64, 128 and 192.
    return m_pMesh->m_nodes[static_cast<uint32>(node)].flags & 0xC0;
}

// ---------------------------------------------------------------------------
// The tick and hot points

void qelRenderMeshComponent::Tick() {
    if (!m_pMesh.IsValid()) return;
    qelActor* owner = GetOwner();
    if (owner && !(owner->Flags & AF_HIDDEN) && !owner->IsStale()) {
        // The current pose must be saved before the job that replaces it is queued. Hidden and
        // stale owners skip both, but their timer, hot points and head tracking still run.
        SavePreviousPose();
        QueuePoseJob();
    }
    // Runs with the game speed, so at half speed the timer lasts twice as many ticks. The last
    // step may take it a little below 0.
    if (m_flinchTimer > 0.0f) m_flinchTimer -= qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f;
    RunHotPoints();
    UpdateHeadTracking();
}

void qelRenderMeshComponent::RunHotPoints() {
    qelActor* owner = GetOwner();
    // RunHotPoint uses the world component without testing it, so this check has to come before.
    if (!owner || !owner->m_pWorldComponent) return;
    RunHotPoints(*m_pMesh);
    for (const attachedMesh_t& attached : m_attachedMeshes) {
        if (attached.mesh.IsValid()) RunHotPoints(*attached.mesh);
    }
}

void qelRenderMeshComponent::RunHotPoints(const qelSkinnedMesh& mesh) {
    for (const qelMeshFormat::hotPoint_t& point : mesh.m_hotPoints) {
        // One shared bit is enough, and the point then fires on each tick until its bit is
        // switched off.
        if ((static_cast<uint32>(point.mask) & m_hotPointMask) == 0) continue;
        RunHotPoint(mesh, point);
    }
}

namespace {

void SpawnEffect(qelActor* owner, uint16 effect, const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                 uint32 flags) {
    // Index 0 means no effect, so a hot point may use one of its two particles and leave the other
    // empty.
    if (effect == 0) return;
    qelGame::cParticleManager->SpawnParticleByIndex(effect, owner, qelVec3(0.0f, 0.0f, 0.0f), position, rotation,
                                                    region, nullptr, static_cast<uint16>(flags));
}

}  // namespace

void qelRenderMeshComponent::RunHotPoint(const qelSkinnedMesh& mesh, const qelMeshFormat::hotPoint_t& point) {
    qelActor* owner = GetOwner();
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    const uint32 node = point.node;
    // The node comes from the mesh data and may belong to an attached mesh, so it is checked
    // against the arrays it indexes below.
    if (node >= m_renderSet.nodeMatrices.Length() || node >= NodeCount(m_pMesh.Get())) return;
    const uint32 flags =
        m_pMesh->m_nodes[node].kind == NODE_KIND_HOTPOINT_HEAVY ? HOTPOINT_FLAGS_KIND5 : HOTPOINT_FLAGS;
    const qelVec3 local(point.xyz[0], point.xyz[1], point.xyz[2]);
    // The node's matrix is applied first and the model matrix second, the same order as in
    // FindClosestNode.
    const qelVec3 position = local * (m_renderSet.nodeMatrices[node] * m_renderSet.model);
    const qelQuat rotation = world->GetRotation();

    // The whole mask is compared here, not one bit of it, so a point with further bits set is
    // handled as an ordinary one.
    if (static_cast<uint32>(point.mask) == HOTPOINT_SURFACE) {
        // Surface effects sit where a test move from the owner toward the
        // point ends, so a point poking through a wall leaves its mark on it.
        qelVec3 reached;
        qelRegion* region = world->GetNearPositionAndRegion(position, reached, CF_NEARREGIONTEST);
        if (!region) return;
        // The direction is stored relative to the owner and turned with it before it becomes the
        // effect's orientation.
        const qelVec3 direction = m_surfaceDirection * rotation;
        const qelQuat orientation = qelMatrix(direction).ToQuat();
        SpawnEffect(owner, point.particle1, reached, orientation, region, flags);
        SpawnEffect(owner, point.particle2, reached, orientation, region, flags);
        return;
    }
    // Here particle1 is a marker and particle2 a size, so neither must reach SpawnEffect.
    if (point.particle1 == HOTPOINT_RADIAL_DAMAGE) {
        if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
        float args[8] = {};
        args[0] = RADIAL_DAMAGE_SCALE * owner->vScale.Unit();
        // With particle2 at 2 this gives 256. The first argument grows with the length of the
        // owner's scale: a scale of 1 on each axis has length 1.73 and gives about 8.66.
        args[1] = static_cast<float>(point.particle2) * RADIAL_DAMAGE_RADIUS_STEP;
        qelActionEvent::RunAction(owner, nullptr, qelActionEvent::EV_RADIALDAMAGE, args, qelVec3(0.0f, 0.0f, 0.0f));
        return;
    }
    SpawnEffect(owner, point.particle1, position, rotation, world->m_pRegion, flags);
    SpawnEffect(owner, point.particle2, position, rotation, world->m_pRegion, flags);
}

// Empties the list and leaves m_partMask as it was.
void qelRenderMeshComponent::RemoveAttachedMeshes() { m_attachedMeshes.Empty(); }
