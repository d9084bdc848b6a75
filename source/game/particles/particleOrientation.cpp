// The particle's draw matrix: the orientation its attach code picks for a
// view, its drawn size, and the matrix that the scene and the trails place
// it with.

#include <cmath>
#include <mutex>

#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/world/region.h"
#include "math/mathlib.h"
#include "renderer/renderView.h"
#include "renderer/sprite.h"

namespace {

// At this field of view the correction in GetDrawScale is exactly 1; FOV_WEIGHT sets how far other
// angles are pulled back toward it.
constexpr float REFERENCE_FOV = 47.5f;
constexpr float FOV_WEIGHT = 0.25f;
constexpr float BASE_SCALE = 0.1f;
constexpr float MESH_SCALE = 25.0f / 256.0f;
// Depth follows neither vScale.x nor vScale.y. For a mesh the constants cancel, 25/256 * 10.24 =
// 1, so its depth factor is just the draw scale times vScale.z.
constexpr float DEPTH_PER_UNIT = 10.24f;
constexpr float USER_SCALE_PER_UNIT = 0.002f;
constexpr float USER_SCALE_NEAR = 16.0f;
constexpr float USER_SCALE_RANGE = 2032.0f;
// How far a particle stands off its own direction or the wall it was born on.
constexpr float STAND_OFF = 5.12f;
constexpr int8 ALIGN_BACK_OFF_WALL = 4;
constexpr float SETTLE_START = 128.0f;
constexpr float DEGREES = qelMath::PI / 180.0f;

// The numbers go into save games as they stand, so renumbering a code would change how saved
// particles are drawn.
enum attachCode_t : int8 {
    AC_OWN_DIRECTION = -8,
    AC_PARENT_DIRECTION = -7,
    AC_UPRIGHT = -6,
    AC_QUARTER_TURN = -5,
    AC_FACE_VIEW = -4,
    AC_FLOOR = -3,
    AC_CEILING = -2,
    AC_NONE = -1,
};

const qelMatrix& QuarterTurn() {
    static std::once_flag s_once;
    static qelMatrix s_quarterTurn;
    // Built once even when several threads ask first; afterwards every caller shares the same
    // matrix by const reference.
    std::call_once(s_once, [] { s_quarterTurn = qelMatrix(qelMath::HALF_PI, 0); });
    return s_quarterTurn;
}

// True when the key differs from the input, which it then takes.
bool TakeKey(float (&key)[4], float a, float b, float c, float d) {
    // The comparison is exact, with no tolerance: the smallest change in an input makes the caller
    // rebuild its matrix.
    if (key[0] == a && key[1] == b && key[2] == c && key[3] == d) return false;
    key[0] = a, key[1] = b, key[2] = c, key[3] = d;
    return true;
}

bool TakePlaneKey(float (&key)[4], const qelPlane& plane) {
    return TakeKey(key, plane.normal.x, plane.normal.y, plane.normal.z, plane.d);
}

qelVec3 FastNormalized(const qelVec3& v) { return v * qelMath::InvSqrt(v.UnitSq()); }

// Quaternion product a * b with w as the scalar part. The operands can't be swapped without
// changing the resulting rotation.
qelQuat Hamilton(const qelQuat& a, const qelQuat& b) {
    return qelQuat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                   a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float WrapToHalfTurn(float angle) {
    // An infinite angle would never leave the loops below, since subtracting a turn leaves it
    // infinite. Both ends of the range are kept, and 3.5 becomes about -2.78.
    if (!std::isfinite(angle)) return 0.0f;
    while (angle > qelMath::PI) angle -= qelMath::TWO_PI;
    while (angle < -qelMath::PI) angle += qelMath::TWO_PI;
    return angle;
}

void ScaleRow(qelMatrix& m, int32 row, float factor) { m.SetRow(row, m.GetRow(row) * factor); }

// A basis whose z axis runs along the vector, x level with the ground.
qelMatrix AlongVector(const qelVec3& along) {
    const qelVec3 up(0.0f, 0.0f, 1.0f);
    qelMatrix basis;
    const qelVec3 z = FastNormalized(along);
    const qelVec3 x = FastNormalized(up.Cross(z));
    basis.SetRow(2, z);
    basis.SetRow(0, x);
    // For a vector along world x the rows come out as z = (1, 0, 0), x = (0, 1, 0) and y = (0, 0,
    // -1).
    basis.SetRow(1, FastNormalized(x.Cross(z)));
    return basis;
}

}  // namespace

void qelParticle::ResetOrientationCache() {
    m_orientation.Identity();
    // For the rotation key this is the identity quaternion, which agrees with the identity matrix
    // just set. For the two plane keys it is a plane with a zero normal, which no real plane has,
    // so the first floor or ceiling request builds its matrix.
    for (float (*key)[4] : {&m_floorKey, &m_ceilingKey, &m_rotationKey}) TakeKey(*key, 0.0f, 0.0f, 0.0f, 1.0f);
    m_pSprite = nullptr;
}

// The particle's own region wins; the region of its owner's world component is the fallback. Null
// makes GetAlignmentMatrix use the spawn rotation whatever the attach code says.
const qelRegion* qelParticle::AlignmentRegion() const {
    if (m_pRegion) return m_pRegion;
    const qelActor* owner = Owner();
    const auto* world = owner ? static_cast<const qelWorldComponent*>(owner->m_pWorldComponent) : nullptr;
    return world ? world->Region() : nullptr;
}

const qelMatrix& qelParticle::SpawnRotationMatrix() {
    if (TakeKey(m_rotationKey, m_rotation.x, m_rotation.y, m_rotation.z, m_rotation.w)) {
        m_orientation = qelMatrix(m_rotation);
    }
    return m_orientation;
}

// The result refers to m_orientation, to the shared quarter turn or to a matrix inside the view,
// so use or copy it before the next call that may rewrite m_orientation.
const qelMatrix& qelParticle::GetAlignmentMatrix(const qelRenderView& view) {
    const qelRegion* region = AlignmentRegion();
    if (!region) return SpawnRotationMatrix();
    switch (m_attachCode) {
        case AC_OWN_DIRECTION:
            m_orientation = qelMatrix(m_direction);
            return m_orientation;
        case AC_PARENT_DIRECTION: {
            const qelParticle* parent = ParentParticle();
            m_orientation = qelMatrix(parent ? parent->m_direction : m_direction);
            return m_orientation;
        }
        case AC_UPRIGHT:
            return view.m_current.yaw;
        case AC_QUARTER_TURN:
            return QuarterTurn();
        case AC_FACE_VIEW:
            return view.m_current.axis;
        case AC_FLOOR:
            if (TakePlaneKey(m_floorKey, region->m_floorPlane)) {
                m_orientation = qelMatrix(qelVec3(0.0f, 1.0f, 0.0f));
                m_orientation.RotateX(-qelMath::HALF_PI);
            }
            return m_orientation;
        case AC_CEILING:
            // Matrices multiply row vectors here, so the left factor acts first: the basis from
            // the ceiling normal, then the quarter turn. The work is repeated only when the plane
            // differs from the key.
            if (TakePlaneKey(m_ceilingKey, region->m_ceilingPlane)) {
                m_orientation = qelMatrix(region->m_ceilingPlane.normal) * QuarterTurn();
            }
            return m_orientation;
        // AC_NONE lands here together with every value the enum doesn't name.
        default:
            return SpawnRotationMatrix();
    }
}

float qelParticle::GetDrawScale(const qelRenderView& view) {
    float a = 1.0f;
    if (m_pInfo && m_pInfo->bUserScale) {
        const float d = std::sqrt((vOrigin - view.m_origin).UnitSq());
        m_viewDistance = d;
        const float f = std::min(std::max(0.0f, d - USER_SCALE_NEAR) / USER_SCALE_RANGE, 1.0f);
        // Multiplying by the distance offsets the shrinking of perspective, so nearScale and
        // farScale act as sizes on screen. With near 1, far 3 and d = 1032, f is 0.5 and a is 2 *
        // 1032 * 0.002 = 4.128.
        a = ((m_pInfo->farScale - m_pInfo->nearScale) * f + m_pInfo->nearScale) * d * USER_SCALE_PER_UNIT;
    }
    const float fov = view.m_fov;
    // Only a quarter of the gap to the reference angle is closed: a view of 90 gives (-42.5 * 0.25
    // + 90) / 47.5, about 1.67, and so a scale near 0.167 when a is 1.
    return ((REFERENCE_FOV - fov) * FOV_WEIGHT + fov) / REFERENCE_FOV * a * BASE_SCALE;
}

float qelParticle::FrameHeight(const qelSprite* sheet, int32 frame) {
    if (!sheet || frame < 0 || static_cast<uint32>(frame) >= sheet->m_frames.Length()) return 0.0f;
    return static_cast<float>(sheet->m_frames[static_cast<uint32>(frame)].height);
}

// The quad turns about its bottom edge and stands on its position; a
// degenerate width lifts nothing rather than dividing by it.
float qelParticle::BottomLift(float drawScale) {
    // m_pInfo is read unchecked; GetOrientationMatrix has already returned for a particle without
    // a definition.
    if (!m_pInfo->bAlignOnBottom || vScale.x == 0.0f || !std::isfinite(vScale.x)) return 0.0f;
    if (!m_pSprite && m_pInfo->sprite.Length() > 0) m_pSprite = qelSprite::Get(m_pInfo->sprite.c_str());
    // With vScale (2, 3, 1), a frame 32 high and a draw scale of 0.1 the lift is 1.5 * 32 * 0.1 =
    // 4.8. A missing sheet or frame counts as height 0 and gives no lift.
    return vScale.y / vScale.x * FrameHeight(m_pSprite, m_spriteFrame) * vScale.z * drawScale;
}

// Three cases: for a local player's actor the spawn offset is turned with the view and added to
// the view's origin; with any other owner the point is half the world component's height above the
// owner's origin; with no owner it is the particle's own origin.
qelVec3 qelParticle::AttachedToPlayerPosition(const qelRenderView& view) const {
    qelActor* owner = Owner();
    if (owner && qelGame::cLocal && qelGame::cLocal->IsLocalPlayerActor(owner)) {
        const qelPlayer* player = qelGame::cLocal->FindPlayerByView(&view);
        const qelPlayerWeapon* weapon = player ? player->WeaponActor() : nullptr;
        // Half of the weapon's yaw is added to the view's, so the offset follows the weapon only
        // partly. If no player or weapon matches this view, the view's yaw stands alone.
        const float yaw = WrapToHalfTurn(view.m_yaw + (weapon ? weapon->yaw * 0.5f : 0.0f));
        const float pitch = view.m_pitch;
        qelQuat q = Hamilton(qelQuat(std::sin(pitch / 2.0f), 0.0f, 0.0f, std::cos(pitch / 2.0f)),
                             qelQuat(0.0f, 0.0f, std::sin(yaw / 2.0f), std::cos(yaw / 2.0f)));
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (length != 0.0f) q = q * (1.0f / length);
        return view.m_origin + qelMatrix(q).TransformVector(m_spawnOffset);
    }
    if (!owner) return vOrigin;
    const auto* world = static_cast<const qelWorldComponent*>(owner->m_pWorldComponent);
    return owner->vOrigin + qelVec3(0.0f, 0.0f, world ? world->height * 0.5f : 0.0f);
}

// The stuck-to joint carries the particle; its direction turns as the
// target has turned since the particle stuck.
qelVec3 qelParticle::BasePosition(const qelRenderView& view, qelVec3& meshDirection) const {
    // Set before the first return, so the caller gets a usable direction on every path; only a
    // particle stuck to an actor's joint replaces it.
    meshDirection = m_direction;
    if (m_flags & FXF_ATTACH_TO_PLAYER) return AttachedToPlayerPosition(view);
    const qelGameObject* target = GetTarget();
    if (!(m_flags & FXF_STICK_CHAR) || !target || !target->IsKindOf(qelActor::s_runtimeClass)) return vOrigin;
    const auto* mesh = static_cast<const qelRenderMeshComponent*>(static_cast<const qelActor*>(target)->m_pRenderMeshComponent);
    // The joint index may come from a save or not suit the mesh the target now has, so it is
    // checked against the current node list before use.
    if (!mesh || m_joint < 0 || static_cast<uint32>(m_joint) >= mesh->RenderSet().nodeMatrices.Length()) return vOrigin;
    const renderMeshPose_t& pose = mesh->RenderSet();
    qelMatrix turn(target->pitch - pitch, 0);
    turn *= qelMatrix(target->roll - roll, 1);
    turn *= qelMatrix(target->yaw - yaw, 2);
    meshDirection = turn.TransformVector(m_direction);
    // Row vector order: the joint matrix carries the offset first, then the model matrix.
    return m_stickOffset * (pose.nodeMatrices[static_cast<uint32>(m_joint)] * pose.model);
}

// Negative amplitudes sway the drawing only; positive ones move the particle.
void qelParticle::AddSway(qelVec3& position) const {
    if (m_life <= 0.0f) return;
    const float elapsed = static_cast<float>(m_pInfo->frames) - m_life;
    const float fadeIn = static_cast<float>(m_pInfo->sineWaveFadeIn);
    const float fade = fadeIn > elapsed ? elapsed / fadeIn : 1.0f;
    const qelVec3 up(0.0f, 0.0f, 1.0f);
    // Both axes are perpendicular to the direction, the first also level. They aren't normalized,
    // so the sway shrinks as the direction nears vertical and vanishes for one pointing straight
    // up.
    const qelVec3 axes[2] = {m_direction.Cross(up), m_direction.Cross(m_direction.Cross(up))};
    for (int32 i = 0; i < 2; i++) {
        // An amplitude of -2 at a phase of a quarter turn and full fade adds 2 along the axis.
        if (m_swayAmplitude[i] < 0.0f) position += axes[i] * (-m_swayAmplitude[i] * std::sin(m_swayPhase[i]) * fade);
    }
}

qelMatrix qelParticle::LocalRotation(bool mesh, const qelVec3& meshDirection, qelVec3& size) const {
    const qelVec3& r = m_angles;
    qelMatrix q;
    if (!mesh) {
        q.RotateY(-r.z);
        // For a sprite the x and y of m_angles are offsets, not angles; only z turns it. The
        // caller scales just the rows afterwards, so these offsets keep their size.
        if (r.x != 0.0f || r.y != 0.0f) q.SetTranslation(q.GetTranslation() - (q.GetRow(0) * r.x + q.GetRow(1) * r.y));
        return q;
    }
    if (m_attachCode == AC_PARENT_DIRECTION) {
        // A particle at rest has no course to point along, so the mesh direction stands in. The
        // result is already a world orientation, which is why the caller skips the alignment
        // matrix for this case.
        const qelVec3 along = m_velocity.UnitSq() == 0.0f ? meshDirection : m_velocity;
        return qelMatrix(r.x - qelMath::HALF_PI, r.y, r.z).MultiplyAffine(AlongVector(along));
    }
    if (m_attachCode == AC_QUARTER_TURN) {
        q.RotateX(-qelMath::HALF_PI);
        qelMatrix turn;
        turn.RotateX(-qelMath::HALF_PI);
        const qelVec3 turned = turn.TransformVector(qelVec3(size.x, size.y, size.z));
        // The scales must follow the turned axes: width stays, while depth and height trade places
        // up to sign. The caller scales the rows with this changed size.
        size = turned;
        return q;
    }
    return qelMatrix(r.x + qelMath::HALF_PI, r.y, r.z + qelMath::PI);
}

// A particle that just stuck in the world shakes about its embedded end,
// dying away as settle falls.
void qelParticle::ApplySettleWobble(qelMatrix& result) const {
    if (!(m_flags & FXF_STICK_STATIC) || m_settle <= 0.0f) return;
    // Squaring makes the shake fade faster than settle: 64 gives t = 0.25, and the second angle is
    // then sin(630 degrees) * 1.25, or -1.25 degrees. At 128 both sines complete whole turns, so
    // the motion starts from rest.
    const float t = (m_settle / SETTLE_START) * (m_settle / SETTLE_START);
    const float a1 = std::sin(t * 360.0f * 3.0f * DEGREES) * t * 5.0f * DEGREES * 0.25f;
    const float a2 = std::sin(t * 360.0f * 7.0f * DEGREES) * t * 5.0f * DEGREES;
    const qelVec3 pivot(0.0f, -m_pInfo->stickDepth / 2.0f, 0.0f);
    qelMatrix wobble;
    // The pivot is moved to the origin, the two turns are applied and it is moved back, so the
    // embedded end stays put.
    wobble.SetTranslation(qelVec3(0.0f, 0.0f, 0.0f) - pivot);
    wobble *= qelMatrix(a1, 2);
    wobble *= qelMatrix(a2, 0);
    qelMatrix back;
    back.SetTranslation(pivot);
    wobble *= back;
    // On the left, the wobble acts in the particle's own space before scale and placement, so
    // stickDepth is measured in unscaled units.
    result = wobble * result;
}

qelMatrix& qelParticle::GetOrientationMatrix(qelMatrix& out, const qelRenderView& view) {
    if (!m_pInfo) {
        out = qelMatrix(m_rotation);
        out.SetTranslation(vOrigin);
        return out;
    }
    const particleInfo_s& d = *m_pInfo;
    const bool mesh = d.staticmesh.Length() > 0;
    const float s = GetDrawScale(view);
    const float lift = BottomLift(s);
    qelVec3 meshDirection;
    qelVec3 position = BasePosition(view, meshDirection);
    AddSway(position);

    const float u = s * vScale.z * (mesh ? MESH_SCALE : BASE_SCALE);
    qelVec3 size(u * vScale.x, u * DEPTH_PER_UNIT, u * vScale.y);  // width, depth, height
    qelMatrix q = LocalRotation(mesh, meshDirection, size);
    // Must come before the rows are scaled, while row 2 still has unit length. An unturned sprite
    // has row 2 pointing up, so both terms cancel and only the raise of the position remains.
    if (lift != 0.0f) q.SetTranslation(q.GetTranslation() + q.GetRow(2) * lift - qelVec3(0.0f, 0.0f, lift));
    if (m_attachCode == AC_OWN_DIRECTION) position += m_direction * STAND_OFF;
    if (m_attachCode == AC_UPRIGHT || m_attachCode == AC_FACE_VIEW || m_attachCode == AC_NONE) position.z += lift;
    // Scaling before the alignment stretches the particle along its own axes, whichever way it
    // ends up facing.
    ScaleRow(q, 0, size.x * d.extraScale);
    ScaleRow(q, 1, size.y * d.extraScale);
    ScaleRow(q, 2, size.z * d.extraScale);

    out = mesh && m_attachCode == AC_PARENT_DIRECTION ? q : q.MultiplyAffine(GetAlignmentMatrix(view));
    // Added after the multiplication, so the alignment turns the local offsets but not the world
    // position.
    out.SetTranslation(out.GetTranslation() + position);
    if (d.alignment == ALIGN_BACK_OFF_WALL && d.onCollideWall != 0) {
        out.SetTranslation(out.GetTranslation() - qelMatrix(m_rotation).GetRow(1) * STAND_OFF);
    }
    ApplySettleWobble(out);
    return out;
}
