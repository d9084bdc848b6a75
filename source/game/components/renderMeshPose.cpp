// The render mesh's pose: the model matrix and bounds of the owner, the
// node matrices and transform records of the skeleton, the per-node effects,
// and the job task that computes them on a worker thread between ticks.
//
// Workers write only the compute set of their own component and read the
// owner, the track, the mesh and the component's effect state unlocked: the
// main thread changes none of these between the end of a tick (submit) and
// the start of the next one (wait).

#include <cmath>
#include <cstring>

#include "core/jobTask.h"
#include "core/session.h"
#include "game/actors/actor.h"
#include "game/components/animTrackComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/puppet.h"
#include "math/angle.h"
#include "renderer/skinnedMesh.h"

namespace {

// Angle per unit of curve value and chain strength. A fresh flinch reads 0.8 from the curve, so
// the struck node, at strength 4, turns 0.8 * 0.175 * 4 = 0.56.
constexpr float FLINCH_STEP = 0.175f;
constexpr float WAGGLE_STEP = 0.35f;
constexpr float BIGHEAD_SCALE = 2.0f;
constexpr float BIGLIMB_SCALE = 1.5f;
constexpr float STICK_SCALE = 0.5f;

// Indexed by the part of the flinch already run, FLINCH_TICKS minus the timer, so 26 entries are
// needed for 0 to 25 inclusive. The negative stretch after index 8 swings the node back past its
// rest pose, and the closing 0 lets the flinch end without a jump.
const float s_flinchCurve[26] = {0.8f,       0.9f,       0.914584f,  0.844435f,  0.711762f,  0.538774f, 0.347679f,
                                 0.160684f,  0.0f,       -0.117057f, -0.192729f, -0.23415f,  -0.248454f, -0.242774f,
                                 -0.224245f, -0.2f,      -0.17596f,  -0.153195f, -0.131565f, -0.110927f, -0.09114f,
                                 -0.072061f, -0.05355f,  -0.035464f, -0.017661f, 0.0f};

// A smooth closed curve in 0..1: it dips to 0 at index 11 and peaks at 1 at
// index 20.
const float s_waggleTable[qelRenderMeshComponent::WAGGLE_TABLE_SIZE] = {
    0.5118f, 0.6133f, 0.7257f, 0.8109f, 0.837f, 0.7398f, 0.6093f, 0.4077f, 0.2169f, 0.0785f,
    0.0395f, 0.0f, 0.0343f, 0.1262f, 0.2593f, 0.417f, 0.583f, 0.7407f, 0.8738f, 0.9657f,
    1.0f, 0.9943f, 0.9779f, 0.9523f, 0.9189f, 0.8789f, 0.8338f, 0.7849f, 0.7335f, 0.6811f,
    0.629f, 0.5784f, 0.5309f, 0.4878f, 0.4504f, 0.42f, 0.3932f, 0.3658f, 0.3382f, 0.3107f,
    0.2836f, 0.2575f, 0.2325f, 0.2091f, 0.1876f, 0.1685f, 0.152f, 0.1385f, 0.1285f, 0.1222f,
    0.12f, 0.1257f, 0.142f, 0.1675f, 0.2007f, 0.2403f, 0.2849f, 0.333f, 0.3834f, 0.4345f,
    0.485f, 0.5336f, 0.5788f, 0.6191f, 0.6534f, 0.68f, 0.7026f, 0.7253f, 0.748f, 0.7703f,
    0.792f, 0.8129f, 0.8326f, 0.851f, 0.8678f, 0.8827f, 0.8954f, 0.9058f, 0.9135f, 0.9183f,
    0.92f, 0.9141f, 0.8973f, 0.871f, 0.8368f, 0.7961f, 0.7503f, 0.7009f, 0.6494f, 0.5971f,
    0.5456f, 0.4962f, 0.4506f, 0.41f, 0.376f, 0.35f, 0.3283f, 0.3064f, 0.2848f, 0.2641f,
    0.2446f, 0.2268f, 0.2112f, 0.1982f, 0.1884f, 0.1822f, 0.18f, 0.1823f, 0.1891f, 0.2003f,
    0.2157f, 0.2352f, 0.2588f, 0.2862f, 0.3173f, 0.352f, 0.3902f, 0.4721f, 0.5217f, 0.5553f,
};

// The Hamilton product a ⊗ b.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) {
    return qelQuat(a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
                   a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z));
}

// Matrices here act on row vectors, so scaling the first three rows scales along the node's own
// axes, before its rotation. The translation row is left alone: a scaled node stays on its joint.
void ScaleRows(qelMatrix& matrix, float x, float y, float z) {
    matrix.SetRow(0, matrix.GetRow(0) * x);
    matrix.SetRow(1, matrix.GetRow(1) * y);
    matrix.SetRow(2, matrix.GetRow(2) * z);
}

uint32 CheatFlags() { return qelGame::cLocal ? qelGame::cLocal->m_cheatFlags : 0; }

bool InEditor() { return qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR; }

}  // namespace

// Computes one component's pose between two game ticks.
class qelJobTaskRenderMesh : public qelJobTask {
public:
    explicit qelJobTaskRenderMesh(qelRenderMeshComponent* component) : qelJobTask(component) {}
    void Execute() override {
        auto* component = static_cast<qelRenderMeshComponent*>(m_pObject);
        // The owner can go away between queueing and running, so it is checked here again and not
        // only when the job is added.
        const qelActor* owner = component->GetOwner();
        if (!owner || owner->IsStale()) return;
        component->UpdateTransform();
        component->UpdateSkeleton();
    }
};

const float* qelRenderMeshComponent::WaggleTable() { return s_waggleTable; }

const float* qelRenderMeshComponent::FlinchCurve() { return s_flinchCurve; }

// ---------------------------------------------------------------------------
// The two sets

void qelRenderMeshComponent::SavePreviousPose() {
    // Copies and does not swap, because the compute set must keep its values: the next
    // UpdateTransform and ComputeNode take their "previous" model, rotation and position from it.
    // The transforms share the index of the node matrices, so both arrays must be kept at the same
    // length.
    const uint32 count = m_renderSet.nodeMatrices.Length();
    for (uint32 n = 0; n < count && n < m_computeSet.nodeMatrices.Length(); n++) {
        m_renderSet.nodeMatrices[n] = m_computeSet.nodeMatrices[n];
        m_renderSet.transforms[n] = m_computeSet.transforms[n];
    }
    m_renderSet.model = m_computeSet.model;
    m_renderSet.prevModel = m_computeSet.prevModel;
    m_renderSet.rotation = m_computeSet.rotation;
    m_renderSet.bounds = m_computeSet.bounds;
}

void qelRenderMeshComponent::QueuePoseJob() {
    if (JobTask_UseTasks()) {
        // An owner ticked more than once in a game tick (a network puppet
        // running each command its player sent) queues one pose job: two
        // would pose the same component on two job threads at once, and the
        // second has nothing to do once the first has run.
        if (m_poseJobRound == JobTask_QueueRound()) return;
        m_poseJobRound = JobTask_QueueRound();
        JobTask_Add<qelJobTaskRenderMesh>(this);
        return;
    }
    // Without job tasks the pose is computed at once on the calling thread, after the same kind of
    // owner check that the job makes for itself.
    if (OwnerRemoved()) return;
    UpdateTransform();
    UpdateSkeleton();
}

void qelRenderMeshComponent::UpdateTransform() {
    const qelActor* owner = GetOwner();
    // Runs once per owner tick. A second run in the same tick would copy the new model over
    // prevModel and lose the movement since the last tick.
    if (!m_pMesh.IsValid() || !owner || m_lastTransformTick == owner->gameTicks) return;
    m_lastTransformTick = owner->gameTicks;
    renderMeshPose_t& set = m_computeSet;
    set.prevModel = set.model;

    // With row vectors the leftmost factor applies first: the mesh is given a half turn, then the
    // owner's yaw, then the world component's tilt. FlinchRotation undoes the half turn and the
    // yaw, so a change here must be matched there.
    qelMatrix rotation = qelMatrix(qelMath::PI, 2) * qelMatrix(qelGameObject::RotationFromAngles(owner->yaw, 0, 0));
    if (const auto* world = static_cast<const qelWorldComponent*>(owner->m_pWorldComponent)) {
        rotation = rotation * qelMatrix(world->Tilt());
    }
    // Stored before any scaling, so this matrix stays a pure rotation while the model matrix also
    // carries the owner's scale.
    set.rotation = rotation;
    set.model = rotation;
    ScaleRows(set.model, owner->vScale.x, owner->vScale.y, owner->vScale.z);
    // Multiplies with the owner's scale and does not replace it: an owner scaled 2 ends at 2 *
    // 0.35 = 0.7.
    if (m_flags & RMCF_TINYMODE) ScaleRows(set.model, TINY_SCALE, TINY_SCALE, TINY_SCALE);

    qelBBox local;
    const qelArray<qelMeshFormat::skinnedNode_t>& nodes = m_pMesh->m_nodes;
    // The node boxes are placed with the render set, the last saved pose, since UpdateSkeleton
    // fills the compute set's nodes only after this. The bounds therefore trail the skeleton they
    // are stored with by one pose.
    for (uint32 n = 0; n < m_renderSet.nodeMatrices.Length() && n < nodes.Length(); n++) {
        const qelBBox box(qelVec3(nodes[n].mins[0], nodes[n].mins[1], nodes[n].mins[2]),
                          qelVec3(nodes[n].maxs[0], nodes[n].maxs[1], nodes[n].maxs[2]));
        local.AddBox(box * m_renderSet.nodeMatrices[n]);
    }
    if (InEditor()) {
        local.AddBox(qelBBox(qelVec3(m_pMesh->m_mins[0], m_pMesh->m_mins[1], m_pMesh->m_mins[2]),
                             qelVec3(m_pMesh->m_maxs[0], m_pMesh->m_maxs[1], m_pMesh->m_maxs[2])));
    }
    // The model matrix has no translation yet, so the origin is added by hand. Setting the
    // translation first would count the origin twice in the bounds.
    set.bounds = local * set.model + owner->vOrigin;
    set.model.SetTranslation(owner->vOrigin);
}

void qelRenderMeshComponent::UpdateSkeleton() {
    const qelActor* owner = GetOwner();
    if (!m_pMesh.IsValid() || !owner || m_lastSkeletonTick == owner->gameTicks) return;
    m_lastSkeletonTick = owner->gameTicks;
    // Without a track the node matrices keep whatever they last held.
    if (!m_pAnimTrack) return;
    // A child list that loops back is cut there: each node is posed once.
    uint8 posed[MAX_BONE_MATRICES];
    std::memset(posed, 0, sizeof(posed));
    // Node 0 is the root and starts from identity, which leaves the node matrices in model space.
    // Nodes that cannot be reached from it through the child lists are not updated.
    ComputeNode(0, qelMatrix(), qelQuat(), posed);
}

// ---------------------------------------------------------------------------
// One node

float qelRenderMeshComponent::GetNodeScale(int32 node, int32& mode) const {
    float scale = 1.0f;
    mode = 0;
    const uint32 cheats = CheatFlags();
    const uint8 flags = m_pMesh->m_nodes[static_cast<uint32>(node)].flags;
    const int32 type = flags & 3;
    // Mode 1 scales add up down a chain, since children build on the scaled matrix: a big limb
    // node under another one is drawn at 1.5 * 1.5 = 2.25.
    if (type == 1 && (cheats & CHEAT_BIGHEADS)) {
        scale = BIGHEAD_SCALE;
        mode = 1;
    } else if ((type == 3 || type == 2) && (flags & 0xC0) == 0xC0 && (cheats & CHEAT_BIGLIMBS)) {
        scale = BIGLIMB_SCALE;
        mode = 1;
    }
    // Multiplies any scale chosen above but replaces its mode. With both cheats on, a type 1 node
    // gets 2.0 * 0.5 = 1.0 and no longer hands its enlargement to its children.
    if ((cheats & CHEAT_STICKMODE) && (m_flags & RMCF_STICKMODE)) {
        scale *= STICK_SCALE;
        mode = 2;
    }
    return scale;
}

void qelRenderMeshComponent::ComputeNode(int32 node, const qelMatrix& parent, const qelQuat& parentRotation,
                                         uint8* posed) {
    const uint32 index = static_cast<uint32>(node);
    if (node < 0 || index >= m_pMesh->m_nodes.Length() || index >= m_computeSet.nodeMatrices.Length() ||
        index >= m_nodeOverrides.Length() || posed[index]) {
        return;
    }
    // Marked before the children are visited, so a node met again further down its own branch
    // returns at the check above.
    posed[index] = 1;
    const qelActor* owner = GetOwner();
    const qelAnimTrack& track = m_pAnimTrack->MainTrack();
    const int32 trackFlags = m_pAnimTrack->Flags();

    qelQuat rotation = track.GetNodeRotation(node, track.frame);
    qelVec3 translation = track.animation ? track.GetNodeTranslation(node, track.frame) : qelVec3(0.0f, 0.0f, 0.0f);
    if (trackFlags & ANF_BLEND) track.BlendNodePose(node, translation, rotation, track.blendWeight);
    if (node == 0) {
        // Only the horizontal part of the root's translation is dropped. Its z is kept, so the
        // animation can still raise and lower the body.
        if (owner->IsKindOf(qelPuppet::s_runtimeClass)) {
            translation.x = translation.y = 0.0f;
        } else if (trackFlags & ANF_ROOTMOTION) {
            // Blending in from an animation without root motion, the root
            // eases from where that one held it.
            if ((trackFlags & ANF_BLEND) && !(m_pAnimTrack->PrevFlags() & ANF_ROOTMOTION) &&
                track.m_pBlendingFromTrack.IsValid()) {
                // The old offset fades as the blend weight rises: with a start x of 8, a weight of
                // 0.25 leaves 6 and a weight of 1 leaves 0, which meets the plain root motion case
                // below.
                const qelVec3 start = AnimRootStartTranslation(track.animation);
                translation.x = (1.0f - track.blendWeight) * start.x;
                translation.y = (1.0f - track.blendWeight) * start.y;
            } else {
                translation.x = translation.y = 0.0f;
            }
        }
    }

    const nodeOverride_t& override = m_nodeOverrides[index];
    qelQuat overrideRotation = override.rotation;
    // Each node in the range gets the same turn. UpdateHeadTracking has already divided the whole
    // angle by the head node count, so the turns add up along the neck.
    if ((m_flags & RMCF_HEADTRACK) && node >= m_pMesh->m_headFirst && node <= m_pMesh->m_headLast) {
        qelQuat head = qelGameObject::RotationFromAngles(-m_headYaw, -m_headPitch, 0.0f);
        head.Normalize();
        overrideRotation = Hamilton(overrideRotation, head);
    }
    // The override applies first, in the node's own frame, and the animation after it. The
    // quaternion product stored in the transform record below states the same order, written right
    // to left; change both together.
    qelMatrix local = qelMatrix(overrideRotation) * qelMatrix(rotation);
    ScaleRows(local, override.scale.x, override.scale.y, override.scale.z);
    // The struck node turns with strength 4 and its ancestors with 3, 2 and 1, so the bend fades
    // towards the root. The root itself is left out, which also makes the zeros of an unused chain
    // harmless.
    if (m_flinchTimer > 0.0f && node != 0) {
        for (int32 i = 0; i < 4; i++) {
            if (m_flinchChain[i] == node) local = FlinchRotation(4 - i) * local;
        }
    }
    int32 mode = 0;
    const float scale = GetNodeScale(node, mode);
    local.SetTranslation(translation);

    qelMatrix drawn, passed;
    // Children build on the unshrunk matrix here, so each node is drawn thin while the joints keep
    // their distances and the scale does not pile up down the chain.
    if (mode == 2) {
        qelMatrix shrunk = local;
        ScaleRows(shrunk, scale, scale, scale);
        drawn = shrunk * parent;
        passed = local * parent;
    } else {
        if (mode == 1) ScaleRows(local, scale, scale, scale);
        drawn = passed = local * parent;
    }
    if (m_flags & RMCF_WAGGLE) {
        const qelMeshFormat::skinnedNode_t& record = m_pMesh->m_nodes[index];
        ApplyWaggle(record, drawn);
        if (mode == 2) ApplyWaggle(record, passed);
    }
    m_computeSet.nodeMatrices[index] = drawn;

    nodeTransform_t& transform = m_computeSet.transforms[index];
    // The record still holds the last computed pose at this point. The tick check in
    // UpdateSkeleton keeps these values from being overwritten twice in one tick.
    transform.prevRotation = transform.rotation;
    transform.prevPosition = transform.position;
    transform.prevPad = transform.pad;
    transform.rotation = Hamilton(parentRotation, Hamilton(rotation, overrideRotation));
    transform.position = drawn.GetTranslation();
    if (mode != 0) transform.rotation *= scale;

    const qelQuat passedRotation = transform.rotation;
    // A mesh may hold fewer child lists than nodes; a node past their end counts as a leaf.
    if (index >= m_pMesh->m_children.Length()) return;
    for (uint16 child : m_pMesh->m_children[index]) ComputeNode(child, passed, passedRotation, posed);
}

// ---------------------------------------------------------------------------
// Flinch

void qelRenderMeshComponent::Flinch(int32 node, const qelVec3& hitPoint, const qelVec3& direction) {
    if (!m_pMesh.IsValid() || !m_bCanFlinch) return;
    const uint32 count = m_pMesh->m_nodes.Length();
    // A hit is ignored while the timer is above FLINCH_RESTART, so rapid hits cannot hold the body
    // at the first, strongest part of the curve.
    if (node < 0 || static_cast<uint32>(node) >= count || m_flinchTimer > FLINCH_RESTART) return;
    if ((m_pMesh->m_nodes[static_cast<uint32>(node)].flags & 3) == 3) return;

    // Stores the struck node and up to three ancestors. If node 9 hangs from 5, 5 from 2 and 2
    // from the root, the chain is 9, 5, 2, 0. Past the root the entries stay -1, which matches no
    // node.
    int32 entry = node;
    for (int8& link : m_flinchChain) {
        link = static_cast<int8>(entry);
        if (entry >= 0) entry = entry < static_cast<int32>(count) ? m_pMesh->m_nodes[static_cast<uint32>(entry)].parent : -1;
    }
    m_flinchTimer = FLINCH_TICKS;

    const uint32 index = static_cast<uint32>(node);
    // The render set is used because it is the pose being drawn, the one the hit point belongs to.
    // A node without a matrix there falls back to the model's origin.
    const qelMatrix world = index < m_renderSet.nodeMatrices.Length()
                                ? m_renderSet.nodeMatrices[index] * m_renderSet.model
                                : m_renderSet.model;
    const qelVec3 toHit = hitPoint - world.GetTranslation();
    // The axis about which a push along the direction, applied at the hit point, would turn the
    // node. It is zero when the two vectors are parallel.
    const qelVec3 across = toHit.Cross(direction);
    m_flinchAxis = qelVec3(0.0f, 0.0f, 0.0f);
    // A hit along the line through the node, or without a direction, turns nothing.
    if (across.UnitSq() == 0.0f || toHit.UnitSq() == 0.0f || direction.UnitSq() == 0.0f) return;
    const qelVec3 acrossUnit = across * qelMath::InvSqrt(across.UnitSq());
    const qelVec3 toHitUnit = toHit * qelMath::InvSqrt(toHit.UnitSq());
    const qelVec3 directionUnit = direction * qelMath::InvSqrt(direction.UnitSq());
    // This works out to the sine of the angle between the two vectors; the clamp only absorbs
    // rounding. The axis is normalized afterwards, so the size of the flinch comes from the curve
    // and the place in the chain alone.
    float f = acrossUnit.Cross(toHitUnit).Dot(directionUnit);
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    if (f == 0.0f) return;
    m_flinchAxis = acrossUnit * f;
    m_flinchAxis.Normalize();
}

qelMatrix qelRenderMeshComponent::FlinchRotation(int32 strength) const {
    const float t = m_flinchTimer;
    const float whole = std::floor(t);
    const auto clampIndex = [](float value) {
        return static_cast<int32>(value < 0.0f ? 0.0f : (value > FLINCH_TICKS ? FLINCH_TICKS : value));
    };
    // Blends the two curve entries around the timer. At 20.25 the indices are 5 and 4, and the
    // value is 0.538774 + (0.711762 - 0.538774) * 0.25, about 0.582. A whole timer gives the same
    // index twice, and the clamp keeps a timer outside 0 to 25 within the table.
    const int32 i0 = clampIndex(FLINCH_TICKS - whole);
    const int32 i1 = clampIndex(FLINCH_TICKS - std::ceil(t));
    const float value = s_flinchCurve[i0] + (s_flinchCurve[i1] - s_flinchCurve[i0]) * (t - whole);

    const qelActor* owner = GetOwner();
    // The axis was found in world space. Turning it about z by the opposite of the yaw plus a half
    // turn brings it into the mesh's own frame.
    const float turn = qelAngle::Wrap(qelAngle::Wrap(-(owner ? owner->yaw : 0.0f)) + qelMath::PI);
    const float c = std::cos(turn), s = std::sin(turn);
    const qelVec3& axis = m_flinchAxis;
    const qelVec3 turned(axis.x * c - axis.y * s, axis.y * c + axis.x * s, axis.z);
    // Flinch starts the timer even when it finds no axis; such a flinch turns nothing.
    if (turned.UnitSq() == 0.0f) return qelMatrix();
    return qelMatrix(value * FLINCH_STEP * static_cast<float>(strength), turned);
}

// ---------------------------------------------------------------------------
// Waggle

void qelRenderMeshComponent::ApplyWaggle(const qelMeshFormat::skinnedNode_t& node, qelMatrix& matrix) const {
    const qelActor* owner = GetOwner();
    // The phase in the waggle table. The node count and the owner's ticks shift it so that
    // different actors tend not to sway in step, and the session's tics move it on.
    uint32 c = static_cast<uint32>(static_cast<uint16>(owner ? owner->gameTicks : 0)) / 113u +
               m_renderSet.nodeMatrices.Length() + static_cast<uint32>(g_pSession ? g_pSession->m_tics : 0);
    // Nodes without this bit run 40 entries ahead, a third of the 120-entry cycle, so they do not
    // move in unison with those that have it.
    if (!(node.flags & 4)) c += 40;
    const auto noise = [c](uint32 j) { return s_waggleTable[(c + j) % WAGGLE_TABLE_SIZE]; };
    const int32 type = node.flags & 3;
    const uint8 bits = node.flags & 0xC0;
    qelVec3 axis;
    float angle = 0.0f;
    // The table spans 0 to 1, so subtracting 0.5 centres the swing. After WAGGLE_STEP this case
    // reaches 0.175 either way, the two doubled cases 0.35 and the type 1 case 0.1225.
    if (type == 2 && bits == 0) {
        axis = qelVec3(1.0f, 0.0f, noise(12));
        angle = noise(0) - 0.5f;
    } else if (type == 2 && bits == 0x80) {
        axis = qelVec3(0.0f, 1.0f, noise(12));
        angle = (noise(0) - 0.5f) * 2.0f;
    } else if (type == 0 && bits == 0x40) {
        axis = qelVec3(noise(12), noise(42), noise(110));
        angle = (noise(30) - 0.5f) * 2.0f;
    } else if (type == 1 && bits == 0) {
        axis = qelVec3(0.0f, 0.0f, 1.0f);
        angle = (noise(70) - 0.5f) * 0.7f;
    } else {
        return;
    }
    if (axis.UnitSq() != 0.0f) axis.NormalizeExact();
    // The matrix is already in model space, so turning it with its translation in place would
    // swing the node around the model's origin. Taking the translation out and putting it back
    // turns the node where it stands.
    const qelVec3 translation = matrix.GetTranslation();
    matrix.SetTranslation(qelVec3(0.0f, 0.0f, 0.0f));
    matrix = matrix * qelMatrix(angle * WAGGLE_STEP, axis);
    matrix.SetTranslation(translation);
}

// ---------------------------------------------------------------------------
// Head tracking

void qelRenderMeshComponent::UpdateHeadTracking() {
    const qelActor* owner = GetOwner();
    if (!m_pMesh.IsValid() || !owner) return;
    // A mesh without head nodes is left alone; this also keeps the divisions by n below from
    // dividing by zero.
    if (m_pMesh->m_headFirst < 0 || m_pMesh->m_headLast < 0 || m_pMesh->m_headCount <= 0) return;
    const float n = static_cast<float>(m_pMesh->m_headCount);
    float yawTarget = 0.0f, pitchTarget = 0.0f;
    // With tracking off the targets stay 0, so the yaw eases back to the centre and the pitch to
    // its share of the offset.
    if (m_flags & RMCF_HEADTRACK) {
        qelVec3 eye = owner->vOrigin;
        if (const auto* world = static_cast<const qelWorldComponent*>(owner->m_pWorldComponent)) {
            eye.z += 0.9f * world->height + world->heightOffset;
        }
        const auto clampTurn = [](float value) {
            return value < -qelMath::HALF_PI ? -qelMath::HALF_PI : (value > qelMath::HALF_PI ? qelMath::HALF_PI : value);
        };
        // Both turns are limited to a quarter turn either way. The pitch offset is added after
        // this limit and can take the pitch beyond it.
        yawTarget = clampTurn(owner->GetDeltaFromPoint(m_headTrackPos));
        pitchTarget = clampTurn((m_headTrackPos - eye).ToPitch());
    }
    // The stored angle is one node's share, and each call closes a quarter of the gap left in the
    // total. With a target of 1.0 and two nodes it goes from 0 to 0.125, then to 0.21875, and
    // settles towards 0.5 per node.
    m_headYaw = ((yawTarget - n * m_headYaw) * 0.25f + n * m_headYaw) / n;
    m_headPitch = ((pitchTarget + m_headPitchOffset - n * m_headPitch) * 0.25f + n * m_headPitch) / n;
}
