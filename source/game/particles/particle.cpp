/*
 * Gives a pooled effect particle its starting state, keeps it in the live list and takes it apart
 * again. Spawn expects description, origin, rotation, owner and parent to be filled in; it raises
 * noise, runs SetUp and hands the particle to the manager. SetUp's order matters, because later
 * steps read earlier results: the frame turns direction and offset, and the colours depend on the
 * flags. The link and unlink methods change the shared list and its count together. Remove only
 * marks the particle, Unlink detaches it, and CanDelete puts it back in the pool.
 */
#include "game/particles/particle.h"

#include <cmath>

#include "game/actors/actor.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particleColor.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/soundShaders/soundShader.h"
#include "game/trail/trailManager.h"
#include "game/world/world.h"
#include "math/random.h"
#include "network/network.h"

QEL_DEFINE_CLASS(qelParticle, qelGameObject);

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;

// The head node is built on first use and without an owner, which marks the end of a walk with
// FirstLive and NextLive.
qelGameObjectNode& LiveList() {
    static qelGameObjectNode list;
    return list;
}

// Kept beside the list: spawning asks for it once per particle.
int32 s_liveCount = 0;

// A draw of 16384 gives 0.5; the divisor keeps draws below 32768 under 1.
float RandomFraction() { return static_cast<float>(qelMath::Rand()) / 32768.0f; }

qelVec3 RandomPart(const qelVec3& range) {
    // Drawn into locals because C++ leaves the evaluation order of arguments open; this fixes the
    // order of draws as x, y, z.
    const float x = RandomFraction() * range.x;
    const float y = RandomFraction() * range.y;
    const float z = RandomFraction() * range.z;
    return qelVec3(x, y, z);
}

// A whole random number from 0 to n (from n to 0 when negative), one draw;
// 64 bits so that n + 1 and 1 - n cannot overflow.
int64 WholeRandom(int64 n) {
    // With n = 5 the result is 0 to 5, with n = -5 it is -5 to 0. With n = 0 the result is 0, yet
    // a number is still drawn.
    const int64 r = qelMath::Rand();
    return n >= 1 ? r % (n + 1) : -(r % (1 - n));
}

// The frame whose forward axis (y) runs along the direction, z up as far as
// it can be; identity for a zero direction.
qelMatrix LookAlong(const qelVec3& forward) {
    qelMatrix frame;
    if (forward.UnitSq() == 0.0f) return frame;
    qelVec3 right = forward.Cross(qelVec3(0.0f, 0.0f, 1.0f));
    // A direction straight up or down has no cross product with z, so the x axis stands in as the
    // right side.
    if (right.UnitSq() < 1e-12f) right = qelVec3(1.0f, 0.0f, 0.0f);
    right.NormalizeExact();
    frame.SetRow(0, right);
    frame.SetRow(1, forward);
    frame.SetRow(2, right.Cross(forward));
    return frame;
}

qelGameMode* CurrentMode() { return qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr; }

}  // namespace

qelParticle::qelParticle() : m_liveNode(this) {}

qelParticle::~qelParticle() {
    // The manager is tested here, so a particle can still be destroyed when there is none.
    if (qelGame::cParticleManager) qelGame::cParticleManager->ForgetPending(this);
    RemoveTrails();
    UnlinkLive();
    m_owner.Release();
    m_parentParticle.Release();
    m_pickupActor.Release();
}

qelParticle* qelParticle::FirstLive() { return static_cast<qelParticle*>(LiveList().next->owner); }

qelParticle* qelParticle::NextLive() const {
    return m_liveNode.IsLinked() ? static_cast<qelParticle*>(m_liveNode.next->owner) : nullptr;
}

int32 qelParticle::LiveCount() { return s_liveCount; }

void qelParticle::LinkLiveBefore(qelGameObjectNode& at) {
    // Unlinking first turns a second call into a move within the list, so the particle is counted
    // once.
    UnlinkLive();
    m_liveNode.LinkBefore(at);
    s_liveCount++;
}

void qelParticle::UnlinkLive() {
    // Both Unlink and the destructor come through here; the test keeps the count from dropping
    // twice for one particle.
    if (!m_liveNode.IsLinked()) return;
    m_liveNode.Unlink();
    s_liveCount--;
}

// Detaches the particles without deleting them. The count is set directly because the nodes are
// unlinked here without going through UnlinkLive.
void qelParticle::ClearLive() {
    qelGameObjectNode& head = LiveList();
    while (head.IsLinked()) head.next->Unlink();
    s_liveCount = 0;
}

qelGameObjectNode& qelParticle::LiveListHead() { return LiveList(); }

qelActor* qelParticle::Owner() const {
    qelGameObject* owner = m_owner.Get();
    return owner && owner->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(owner) : nullptr;
}

void qelParticle::SetOwner(qelActor* owner) { m_owner.Assign(owner); }

// The cast has no class check, so only particles may be stored as parent.
qelParticle* qelParticle::ParentParticle() const { return static_cast<qelParticle*>(m_parentParticle.Get()); }

// The bone number belongs to the actor that was hit, so asking about another actor gives -1.
int32 qelParticle::HitBoneOn(const qelActor* target) const {
    return m_clip.wBoneID >= 0 && target && ContactOwner() == target ? m_clip.wBoneID : -1;
}

qelActor* qelParticle::ContactOwner() const {
    return m_clip.pContactCollider ? m_clip.pContactCollider->GetOwner() : nullptr;
}

// With 60 frames in the description and a life of 45 the answer is 15. A random extra life starts
// it below zero: 60 minus 70 is -10.
int32 qelParticle::LifeFrames() const { return m_pInfo ? static_cast<int32>(m_pInfo->frames - m_life) : 0; }

void qelParticle::Spawn() {
    bStale = false;
    m_bRemove = false;
    // The noise is made at the position given to Spawn, before SetUp applies the random offset.
    if (m_pInfo->alert > 0) {
        qelGameMode* mode = CurrentMode();
        if (mode && mode->IsKindOf(qelGameModeSP::s_runtimeClass)) {
            static_cast<qelGameModeSP*>(mode)->EmitNoise(m_pInfo->alert, vOrigin, NOISE_RADIUS);
        }
    }
    SetUp();
    // Measured after SetUp, which clears the distance and may move the origin. Without a local
    // view the marker value stays.
    m_viewDistance = NO_VIEW_DISTANCE;
    qelVec3 view;
    if (qelParticleManager::LocalViewOrigin(0, view)) m_viewDistance = (vOrigin - view).Unit();
    qelGame::cParticleManager->LinkParticle(this);
}

// Particles are reused from the pool, so values of the previous life must go. The flags are not
// cleared, because SetUp still reads those set before the spawn.
void qelParticle::ResetLife() {
    m_velocity = m_direction = m_scaleGrowth = m_angles = m_angleSpeed = qelVec3(0.0f, 0.0f, 0.0f);
    m_spawnOffset = m_stickOffset = m_lastVelocity = m_prevOrigin = qelVec3(0.0f, 0.0f, 0.0f);
    m_speed = m_gravity = m_delay = m_life = m_viewDistance = m_emitCounter = m_settle = 0.0f;
    for (float* pair : {m_swayPhase, m_swayFrequency, m_swayAmplitude}) pair[0] = pair[1] = 0.0f;
    for (float& c : m_white) c = 0.0f;
    for (float& c : m_black) c = 0.0f;
    m_instances = m_spriteFrame = m_frameCounter = 0;
    vScale = qelVec3(1.0f, 1.0f, 1.0f);
    m_clip.Clear();
    m_joint = -1;
    m_weaponID = -1;
    m_bAnimating = m_bRestart = false;
    ResetOrientationCache();
}

void qelParticle::SetUp() {
    const particleInfo_s& d = *m_pInfo;
    qelActor* owner = Owner();
    qelParticle* parent = ParentParticle();
    ResetLife();
    if (d.bPermanent) m_flags |= FXF_PERMANENT;
    // Set before ApplyColors, which reads both flags to choose the blood colour.
    if (parent && (parent->m_flags & FXF_ALTERNATE_BLOOD)) m_flags |= FXF_BLOOD | FXF_ALTERNATE_BLOOD;
    if (!d.bPolygonCollision && owner && !m_pRegion && g_pWorld) m_pRegion = g_pWorld->FindRegionAtPoint(nullptr, vOrigin);
    m_ownerSerial = d.bForwardPropSwoosh && owner ? owner->objID : 0;
    if (d.bStickToSkinnedMesh && parent && (parent->m_flags & FXF_STICK_CHAR) && parent->GetTarget() &&
        !(m_flags & FXF_STICK_CHAR)) {
        // Copies the parent's contact, so the particle sticks to the same joint and spot. This has
        // to follow ResetLife, which clears those fields.
        m_flags |= FXF_STICK_CHAR;
        m_clip = parent->m_clip;
        m_joint = parent->m_joint;
        m_stickOffset = parent->m_stickOffset;
        SetTarget(parent->GetTarget());
    }
    if (d.spawnSound > 0 && owner && g_pSoundShaderManager) {
        g_pSoundShaderManager->PlaySound(d.spawnSound, 1.0f, owner, vOrigin, false, true, false);
    }
    const qelMatrix frame = SpawnFrame();
    m_spriteFrames = d.spriteFrames;
    m_spriteFrame = 0;
    m_bAnimating = m_spriteFrames > 1;
    m_frameCounter = d.animSpeed;
    m_instances = d.instances;
    // A negative maximum is an exact delay, a positive one the top of a random range: -5 waits 5,
    // while 5 waits 0 to 5.
    m_delay = d.maxDelay < 0 ? static_cast<float>(-d.maxDelay) : static_cast<float>(qelMath::Rand() % (d.maxDelay + 1));
    // With 30 frames, a random part of 10 gives a life of 30 to 40, and -10 gives 20 to 30.
    m_life = static_cast<float>(d.frames + WholeRandom(d.framesRandom));
    DrawRandomParts(frame);
    PlaceAtOffset(frame);
    m_velocity = m_direction * m_speed;
    if (d.bAddOffset) m_velocity += m_parentVelocity;
    ApplyColors();
    // ApplyColors fills only the first three values. The fourth starts at 1 without a fade-in and
    // at 0 with one.
    m_white[3] = m_black[3] = d.fadeInTime == 0 ? 1.0f : 0.0f;
    // Spawned after PlaceAtOffset, so the trail is made with the particle at its final starting
    // point.
    if (d.trail.Length() > 0) qelGame::cTrailManager->SpawnTrail(d.trail, this);
    m_emitCounter = 1.0f;
    m_lastVelocity = m_velocity;
}

// The first matching case wins: the owner's orientation, no direction, a projectile's aim, then
// the particle's own rotation.
qelMatrix qelParticle::SpawnFrame() {
    const particleInfo_s& d = *m_pInfo;
    qelActor* owner = Owner();
    if (d.bUseSourceOrientation && owner) {
        auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
        qelMatrix frame(world ? world->GetRotation() : owner->GetRotation());
        // The owner's position goes into the frame, so PlaceAtOffset gets a world point from it
        // without adding vOrigin.
        frame.SetTranslation(frame.GetTranslation() + owner->vOrigin);
        m_flags |= FXF_ATTACH_TO_PLAYER;
        return frame;
    }
    if (d.bNoDirection) return m_attachCode == -8 ? qelMatrix(m_rotation) : qelMatrix();
    if (d.bProjectile) return LookAlong(AimDirection());
    return qelMatrix(m_rotation);
}

qelVec3 qelParticle::AimDirection() const {
    qelActor* owner = Owner();
    qelVec3 toward = vOrigin;
    if (owner && owner->IsKindOf(qelPuppet::s_runtimeClass)) {
        // A player's shot leaves along the view it was fired with: toward
        // the puppet itself it would fly back into the floor at its feet.
        toward = qelMatrix(m_rotation).TransformVector(qelVec3(0.0f, 1.0f, 0.0f));
    } else if (owner && owner->GetTarget()) {
        qelGameObject* target = owner->GetTarget();
        qelVec3 point = target->vOrigin;
        if (target->IsKindOf(qelActor::s_runtimeClass)) {
            auto* world = static_cast<qelWorldComponent*>(static_cast<qelActor*>(target)->m_pWorldComponent);
            // Aims above the target's origin, at 70 percent of its height: a height of 2 raises
            // the point by 1.4.
            if (world) point.z += 0.7f * world->height;
        }
        toward = point - vOrigin;
    } else if (qelActor* puppet = qelGame::cLocal ? qelGame::cLocal->GetLocalPuppet(0) : nullptr) {
        toward = puppet->vOrigin - vOrigin;
    }
    // A zero vector stays zero, and LookAlong then answers with the identity frame.
    if (toward.UnitSq() > 0.0f) toward.NormalizeExact();
    return toward;
}

void qelParticle::DrawRandomParts(const qelMatrix& frame) {
    const particleInfo_s& d = *m_pInfo;
    // Here and below, the base value plus a random share of its range: base 2 with range 4 gives 2
    // up to 6.
    vScale = d.scale + RandomPart(d.scaleRandom);
    m_scaleGrowth = d.scaleInc + RandomPart(d.scaleIncRandom);
    m_speed = d.velocity + RandomFraction() * d.velocityRandom;
    m_angles = d.rotation + RandomPart(d.rotationRandom);
    m_angleSpeed = d.rotationInc + RandomPart(d.rotationIncRandom);
    m_gravity = d.gravity + RandomFraction() * d.gravityRandom;
    // Phases are given in turns and kept in radians, so 0.25 becomes a quarter circle. The index
    // reads x, then y.
    for (int32 i = 0; i < 2; i++) m_swayPhase[i] = ((&d.phase.x)[i] + RandomFraction() * (&d.phaseRandom.x)[i]) * TWO_PI;
    for (int32 i = 0; i < 2; i++) m_swayAmplitude[i] = (&d.amplitude.x)[i] + RandomFraction() * (&d.amplitudeRandom.x)[i];
    for (int32 i = 0; i < 2; i++) {
        // A frequency of 1 makes a full turn in 60 steps, about 0.105 radians a step.
        m_swayFrequency[i] = ((&d.frequency.x)[i] + RandomFraction() * (&d.frequencyRandom.x)[i]) * TWO_PI / 60.0f;
    }
    qelVec3 direction = d.direction + RandomPart(d.directionRandom);
    if (direction.UnitSq() > 0.0f) {
        direction.NormalizeExact();
        direction = frame.TransformPoint(direction);
    }
    m_direction = direction;
}

void qelParticle::PlaceAtOffset(const qelMatrix& frame) {
    const particleInfo_s& d = *m_pInfo;
    m_spawnOffset = d.translation + RandomPart(d.translationRandom);
    // Without an offset the particle stays where it is and no trace is made.
    if (m_spawnOffset.UnitSq() == 0.0f) return;
    qelVec3 point = frame.TransformPoint(m_spawnOffset);
    if (!d.bUseSourceOrientation) point += vOrigin;
    vOrigin = qelParticleManager::TraceSpawnOffset(*this, vOrigin, point);
}

void qelParticle::ApplyColors() {
    const particleInfo_s& d = *m_pInfo;
    // The random ranges are fractions scaled to a byte: 0.1 becomes 25. They must lie between 0
    // and 1 to fit.
    const int32 h = static_cast<uint8>(d.hueRandom * 255.0f);
    const int32 s = static_cast<uint8>(d.saturationRandom * 255.0f);
    const int32 b = static_cast<uint8>(d.brightnessRandom * 255.0f);
    // With h = 25 the shift runs from -25 to 24. A range of 0 is handled apart, since a remainder
    // by zero is not allowed.
    const int32 hue = h != 0 ? static_cast<int8>(qelMath::Rand() % (2 * h) - h) : 0;
    const int32 saturation = s != 0 ? qelMath::Rand() % s : 0;
    const int32 brightness = b != 0 ? qelMath::Rand() % b : 0;
    // The three shifts are drawn once, outside this function, so both colours change together.
    const auto vary = [&](const qelVec3& colour, float (&out)[4]) {
        particleRGB_t c{static_cast<int32>(colour.x * 255.0f), static_cast<int32>(colour.y * 255.0f),
                        static_cast<int32>(colour.z * 255.0f)};
        c = qelParticleColor::Darken(qelParticleColor::Saturate(qelParticleColor::ShiftHue(c, hue), saturation),
                                     brightness);
        out[0] = static_cast<float>(c.r) / 255.0f;
        out[1] = static_cast<float>(c.g) / 255.0f;
        out[2] = static_cast<float>(c.b) / 255.0f;
    };
    vary(d.whiteColor1, m_white);
    vary(d.blackColor1, m_black);
    if ((m_flags & FXF_BLOOD) && (m_flags & FXF_ALTERNATE_BLOOD)) {
        // Swapping red and green turns a red such as 0.8, 0.1, 0.1 into the green 0.1, 0.8, 0.1.
        std::swap(m_white[0], m_white[1]);
        std::swap(m_black[0], m_black[1]);
    }
}

void qelParticle::Remove() {
    // When the network layer answers false the particle is left wholly as it was.
    if (!g_pNetwork->NetObjRemove(this)) return;
    qelParticle* parent = ParentParticle();
    // Has to come before the releases, which drop the parent. The call repeats up the chain while
    // the parents are sticking too.
    if (IsSticking() && parent && parent->IsSticking()) parent->Remove();
    m_pickupActor.Release();
    target.Release();
    m_parentParticle.Release();
    m_owner.Release();
    m_bRemove = true;
    bStale = true;
}

void qelParticle::Unlink() {
    qelGame::cParticleManager->ForgetPending(this);
    RemoveTrails();
    // The test keeps the description's count from falling below zero.
    if (m_pInfo && m_pInfo->aliveCount > 0) m_pInfo->aliveCount--;
    UnlinkLive();
    m_parentParticle.Release();
    m_owner.Release();
    qelGameObject::Unlink();
}

// Returning false tells the caller not to delete: the pool now holds the particle for reuse.
bool qelParticle::CanDelete() {
    qelParticleManager::Pool().Push(this);
    return false;
}

void qelParticle::OnActorRemoved(qelActor* actor) {
    // Only particles stuck to this very actor react; others with the same target go on.
    if (!(m_flags & FXF_STICK_CHAR) || GetTarget() != actor) return;
    target.Release();
    // The pickup goes with the particle, and must be removed before its reference is released.
    if (qelGameObject* pickup = m_pickupActor.Get()) pickup->Remove();
    m_pickupActor.Release();
    Remove();
}
