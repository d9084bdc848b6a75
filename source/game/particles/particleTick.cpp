// A particle's tick: its life and delay, sprite animation, growth and
// fading, the copies it leaves between positions, its death, the behaviours
// of a few typed files and turning toward its owner's target. The motion
// itself is in particleMotion.cpp.

#include <algorithm>
#include <cmath>

#include "core/profiler.h"
#include "game/actors/actor.h"
#include "game/actors/actorAreaNodeIterator.h"
#include "game/cinema/cinemaPlayer.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/puppet.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "math/mathlib.h"
#include "math/random.h"
#include "network/network.h"
#include "renderer/skinnedMesh.h"

// Timed with the particles' ticks; it follows "Game Loop Time" in the list.
extern qelProfileItem g_particleTime;

namespace {

// Measured from the world origin and compared as a square, which spares a root for each particle
// and tick.
constexpr float WORLD_LIMIT = 20480.0f;
constexpr float PI = 3.14159265358979f;
// Grow uses these as upper bounds only. Nothing there holds a scale above zero, and DeathTest
// relies on that.
constexpr float SCALE_LIMIT_XY = 4096.0f;
constexpr float SCALE_LIMIT_Z = 400.0f;
// These are numbers that ParticleType returns, so they have to stay in step with the numbering of
// the particle files.
constexpr int32 HEAD_SEEKER = 11;
constexpr int32 HEAD_SEEKER_B = 297;
constexpr int32 PROXIMITY_TRIGGER = 34;
constexpr int32 PROXIMITY_DETONATOR = 87;
constexpr int32 PROXIMITY_INERT = 12;
constexpr uint8 HEAD_NODE_KIND = 64;
constexpr int32 PROXIMITY_ACTOR_TYPE = 20000;

bool IsFiniteVec(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float Length(const qelVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

bool CinemaPlaying() { return g_pCinemaPlayer && g_pCinemaPlayer->PathTrackPlaying(); }

bool HostOrLocal() {
    const netRole_t role = g_pNetwork ? g_pNetwork->GetRole() : NETROLE_LOCAL;
    return role == NETROLE_LOCAL || role == NETROLE_HOST;
}

// Checks the class before the cast, so null and objects that are not actors both give null and
// callers need a single test.
qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

qelRenderMeshComponent* MeshOf(const qelActor* actor) {
    return actor ? static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent) : nullptr;
}

// The world position of the first node of that kind; false without one.
bool NodeOfKind(const qelRenderMeshComponent& mesh, uint8 kind, qelVec3& position) {
    const qelSkinnedMesh* skinned = mesh.Mesh();
    if (!skinned) return false;
    const renderMeshPose_t& pose = mesh.RenderSet();
    // The loop is bounded by both arrays, because the pose can hold fewer matrices than the mesh
    // has nodes.
    for (uint32 n = 0; n < skinned->m_nodes.Length() && n < pose.nodeMatrices.Length(); n++) {
        if (skinned->m_nodes[n].kind != kind) continue;
        // The node matrix is relative to the model, so the model matrix has to follow it to reach
        // world space. The position is written only on success, which lets callers preset a
        // fallback.
        position = (pose.nodeMatrices[n] * pose.model).GetTranslation();
        return true;
    }
    return false;
}

}  // namespace

// Without a running game, time goes at normal speed.
float qelParticle::GameSpeed() { return qelGame::cLocal ? qelGame::cLocal->GetGameSpeedScale() : 1.0f; }

bool qelParticle::IsUnderWater() const {
    if (m_flags & FXF_UNDERWATER) return true;
    const qelRegionSet* set = m_pRegion ? m_pRegion->m_pRegionSet : nullptr;
    // The mask wants bit 0 set and bit 29 clear: 0x5 passes, 0x20000001 does not. The surface must
    // lie strictly above the particle.
    return set && (set->flags1 & 0x20000001u) == 1u && set->waterHeight > vOrigin.z;
}

// A target that is not an actor only has to exist; an actor also counts as gone while it is
// hidden, or during a cinema if it is flagged to hide then.
bool qelParticle::StuckTargetGone() const {
    qelGameObject* stuckTo = GetTarget();
    if (!stuckTo || stuckTo->IsStale()) return true;
    const qelActor* actor = AsActor(stuckTo);
    if (!actor) return false;
    return (actor->Flags & AF_HIDDEN) || ((actor->Flags & AF_HIDEINCINEMATICS) && CinemaPlaying());
}

void qelParticle::Tick() {
    if (m_bRemove || !m_pInfo) return;
    // Scripts and packets reach positions and velocities: what is not a
    // number has strayed as far as anything can.
    if (!IsFiniteVec(vOrigin) || !IsFiniteVec(m_velocity) || vOrigin.UnitSq() > WORLD_LIMIT * WORLD_LIMIT) {
        Remove();
        return;
    }
    // GetTarget is tested here as well because StuckTargetGone answers true for null: a sticking
    // particle without a target must not be removed on that account. The pickup goes first, while
    // it can still be reached through the particle.
    if ((m_flags & FXF_STICK_CHAR) && GetTarget() && StuckTargetGone()) {
        if (qelGameObject* pickup = m_pickupActor.Get()) pickup->Remove();
        m_pickupActor.Release();
        target.Release();
        Remove();
        return;
    }
    // Done before the delay is checked, so a pickup keeps its place with the particle even while
    // that waits.
    FollowWithPickup();
    const float speed = GameSpeed();
    // Life and delay are counted in units of four ticks at normal speed: with dt at 0.25, a life
    // of 30 lasts about 120 ticks, and twice that at half speed.
    const float dt = 0.25f * speed;
    m_delay -= dt;
    if (m_delay > 0.0f) return;
    // A particle that became a pickup lives no longer than the pickup does.
    if (m_flags & FXF_BECAME_PICKUP) {
        qelGameObject* pickup = m_pickupActor.Get();
        if (!pickup || pickup->IsStale()) {
            m_pickupActor.Release();
            Remove();
            return;
        }
    }
    g_particleTime.Begin();
    // The early returns are inside Live, so the timer's Begin and End stay paired whichever way
    // the tick ends.
    Live(dt, speed);
    g_particleTime.End();
}

void qelParticle::FollowWithPickup() {
    qelActor* pickup = AsActor(m_pickupActor.Get());
    if (!pickup) return;
    pickup->vOrigin = vOrigin;
    qelWorldComponent* world = WorldOf(pickup);
    // The region is set only when it differs, which saves the call on ticks without a change.
    if (world && world->Region() != m_pRegion) world->SetRegion(m_pRegion, false);
}

// One step of an active particle. The order counts: steering comes before Move so that it acts in
// the same tick, and life is lowered before DeathTest so that a life set to 0 by a type behaviour
// ends in that tick too. Any step may remove the particle, hence the repeated tests of m_bRemove.
void qelParticle::Live(float dt, float speed) {
    // The counter grows by the game speed at the end of each step: at speed 0.5 an emission comes
    // every second tick. At most one is made per step.
    if (m_emitCounter >= 1.0f) {
        m_emitCounter -= 1.0f;
        ImpactHere(IsUnderWater() ? IMPACT_EMIT_UNDERWATER : IMPACT_EMIT, ATTACH_OWN);
        if (m_bRemove) return;
    }
    if (m_flags & FXF_STICK_STATIC) m_settle = std::fmax(0.0f, m_settle - 6.0f * dt);
    // Must be taken before Move, since SpawnInBetweens fills the stretch between this point and
    // the new position.
    m_prevOrigin = vOrigin;
    Animate(speed);
    if (m_bRemove) return;
    m_angles += m_angleSpeed * dt;
    Grow(dt);
    Fade();
    RunTypeBehaviour(dt);
    if (m_bRemove) return;
    TurnTowardTarget();
    Move(dt, speed);
    if (m_bRemove) return;
    m_life -= dt;
    SpawnInBetweens();
    DeathTest();
    m_emitCounter += speed;
}

void qelParticle::Animate(float speed) {
    const particleInfo_s& d = *m_pInfo;
    if (!m_bAnimating || d.animtype == 6) return;
    float rate = 1.0f;
    // With friction set, the animation slows with the particle: at friction 60 and a velocity of
    // length 1 the rate is 1 / 60 * 30 = 0.5. A faster particle never exceeds the normal rate.
    if (d.groundFriction != 0.0f) rate = std::fmin(1.0f, Length(m_velocity) / d.groundFriction * 30.0f);
    // The cast drops the fraction: rate 0.5 at normal speed gives -7.5, so the counter falls by 7.
    // Below one whole step it does not fall at all and the sprite stands still.
    m_frameCounter += static_cast<int32>(-15.0f * rate * speed);
    if (m_spriteFrames <= 0 || m_frameCounter > 0) return;
    const int32 n = m_spriteFrames;
    const int32 f = m_spriteFrame;
    // With a single frame 2 * n - 2 is 0, so the lower bound of 1 keeps the remainder below from
    // dividing by zero.
    const int32 bounce = std::max(1, 2 * n - 2);
    if (f + 1 < n) {
        if (d.animtype == 3) {
            m_spriteFrame = f % bounce;
        } else if (d.animtype == 4) {
            m_spriteFrame = qelMath::RandMax(n);
        } else {
            m_spriteFrame = f + 1;
        }
        m_frameCounter = d.animSpeed;
        return;
    }
    // Reached on the last frame, where the type decides what follows: 0 ends the particle unless
    // it is permanent, 1 holds the last frame, 2 starts over, 4 goes on with random frames and 5
    // picks one at random and stops.
    switch (d.animtype) {
        case 0:
            if (!(m_flags & FXF_PERMANENT)) {
                m_bAnimating = false;
                // This removal makes no life-end impact, unlike the one in DeathTest.
                Remove();
                return;
            }
            m_spriteFrame = 0;
            m_frameCounter = d.animSpeed;
            return;
        case 1: m_bAnimating = false; return;
        case 2:
            m_spriteFrame = 0;
            m_frameCounter = d.animSpeed;
            return;
        case 3:
            m_spriteFrame = f % bounce;
            m_frameCounter = d.animSpeed;
            return;
        case 4:
            m_spriteFrame = qelMath::RandMax(n);
            m_frameCounter = d.animSpeed;
            return;
        case 5:
            m_spriteFrame = qelMath::RandMax(n);
            m_bAnimating = false;
            return;
        default:
            // The counter is not refilled here, so the test comes round each tick and the last
            // frame stays until a restart is asked for.
            if (m_bRestart) {
                m_spriteFrame = 0;
                m_bRestart = false;
            }
            return;
    }
}

void qelParticle::Grow(float dt) {
    const particleInfo_s& d = *m_pInfo;
    if (d.bScaleLerp) {
        // Linear growth adds the same amount each time: a growth of 2 at dt 0.25 adds 0.25 * 10.24
        // * 2 = 5.12. A negative growth can take the scale below zero, which DeathTest treats as
        // the end.
        vScale.x = std::fmin(SCALE_LIMIT_XY, vScale.x + dt * 10.24f * m_scaleGrowth.x);
        vScale.y = std::fmin(SCALE_LIMIT_XY, vScale.y + dt * 10.24f * m_scaleGrowth.y);
        vScale.z = std::fmin(SCALE_LIMIT_Z, vScale.z + dt * m_scaleGrowth.z);
        return;
    }
    // Here growth is a factor per unit of life, taken in part: scale 100 with growth 1.2 aims at
    // 120, and dt 0.25 covers a quarter of the way, giving 105. A factor of 1 leaves the scale
    // alone.
    vScale.x += (std::fmin(SCALE_LIMIT_XY, vScale.x * m_scaleGrowth.x) - vScale.x) * dt;
    vScale.y += (std::fmin(SCALE_LIMIT_XY, vScale.y * m_scaleGrowth.y) - vScale.y) * dt;
    vScale.z += (std::fmin(SCALE_LIMIT_Z, vScale.z * m_scaleGrowth.z) - vScale.z) * dt;
}

void qelParticle::Fade() {
    const particleInfo_s& d = *m_pInfo;
    // The file reader keeps the fade times at 0 or more and the life within
    // an int32; the divisors are kept at 1 or more all the same.
    int32 a = static_cast<int32>(std::clamp(m_white[3], 0.0f, 1.0f) * 255.0f);
    const int32 fadeIn = std::max(0, static_cast<int32>(d.fadeInTime));
    const int32 fadeOut = std::max(0, static_cast<int32>(d.fadeOutTime));
    // Each tick of the fade-in adds to the alpha stored by the last one: a fade-in of 4 gives 255
    // / 5 = 51, halved to 25 in whole numbers.
    if (d.frames - static_cast<int32>(m_life) < fadeIn) a = std::min(255, a + (255 / (fadeIn + 1)) / 2);
    if (m_life < static_cast<float>(fadeOut)) {
        // The fade-out replaces the alpha instead of adding to it, so it wins where the two
        // overlap. With fadeOut 9 and a life of 5 the alpha is 5 * 255 / 10, cut to 127. A
        // negative life gives 0.
        a = static_cast<int32>(std::clamp(m_life * 255.0f / static_cast<float>(fadeOut + 1), 0.0f, 255.0f));
    }
    m_white[3] = m_black[3] = static_cast<float>(a) / 255.0f;
}

// These events let DeathTest end a particle that sticks to something.
bool qelParticle::IsDamageEvent(int32 eventID) { return eventID == 3 || eventID == 15 || eventID == 17 || eventID == 19; }

void qelParticle::DeathTest() {
    if (m_bRemove) return;
    const particleInfo_s& d = *m_pInfo;
    const int32 deathKind = IsUnderWater() ? IMPACT_LIFE_END_UNDERWATER : IMPACT_LIFE_END;
    // A sticking particle outlasts its life unless its end does damage, as otherwise that damage
    // would never happen.
    if (IsSticking() && !IsDamageEvent(d.impacts[deathKind].eventID)) return;
    // The test is strict: a life of exactly 0 still goes on, and it is the subtraction in Live
    // that takes it below.
    if (!(vScale.x < 0.0f || vScale.y < 0.0f || m_life < 0.0f)) return;
    qelGameObject* owner = m_owner.Get();
    // A live owner keeps a permanent or restarted particle going with a full life. The restart
    // mark is used up, so each request buys one more life.
    if (owner && !owner->IsStale() && (d.bPermanent || (!d.bNoForcedRestart && m_bRestart))) {
        m_bRestart = false;
        m_life = static_cast<float>(d.frames);
        return;
    }
    // A particle known by number over the network is not ended by a client on its own judgement.
    if (NetID >= 0 && !HostOrLocal()) return;
    // The impact comes before Remove, while the particle still has its position and owner to give
    // to what it spawns.
    Impact(deathKind, nullptr, m_direction.ToQuat(), ATTACH_OWN);
    Remove();
    m_parentParticle.Release();
}

void qelParticle::SpawnInBetweens() {
    const particleInfo_s& d = *m_pInfo;
    if (d.inBetweens <= 0 || (m_flags & FXF_NO_INBETWEENS) || m_bRemove) return;
    qelParticleManager& manager = *qelGame::cParticleManager;
    if (!m_pFile || !manager.IsTypeID(m_pFile->typeID)) return;
    const qelStr& name = manager.TypeNames()[static_cast<uint32>(m_pFile->typeID)];
    // The copies come from the same file, so without FXF_NO_INBETWEENS each would spawn copies of
    // its own without end. FXF_BLOOD lets blood definitions pass the test in SpawnParticles.
    const uint16 flags = FXF_NOCOLLISION | FXF_ONE_FRAME_ONLY | FXF_NO_INBETWEENS | FXF_NO_SOUND | FXF_BLOOD;
    const qelVec3 path = vOrigin - m_prevOrigin;
    for (int32 i = 1; i <= d.inBetweens; i++) {
        // The points divide the path evenly and leave out both ends: with 3 copies they lie at
        // 1/4, 2/4 and 3/4 of the way.
        const qelVec3 point = m_prevOrigin + path * (static_cast<float>(i) / static_cast<float>(d.inBetweens + 1));
        manager.SpawnParticles(name, Owner(), m_velocity, point, m_velocity.ToQuat(), m_pRegion, this,
                               qelParticleManager::ATTACH_NONE, flags, qelParticleManager::NET_BY_DEFINITION);
    }
}

void qelParticle::TurnTowardTarget() {
    const particleInfo_s& d = *m_pInfo;
    qelActor* owner = Owner();
    if (!owner || !d.bProjectile || d.maxAngleChangePerFrame == 0.0f) return;
    qelActor* aimAt = AsActor(owner->GetTarget());
    qelWorldComponent* world = WorldOf(aimAt);
    if (!world) return;
    // Aims at the middle of the target's height, raised by the size of its height offset.
    const qelVec3 point = aimAt->vOrigin + qelVec3(0.0f, 0.0f, std::fabs(world->heightOffset) + world->height / 2.0f);
    qelVec3 toward = point - vOrigin;
    // At the aim point there is no way to turn: the direction stays.
    if (!toward.NormalizeExact()) return;
    const float angle = qelMath::FastACos(m_direction.Dot(toward));
    const float limit = d.maxAngleChangePerFrame * PI / 180.0f;
    // Turns by at most the limit: with 10 degrees allowed and 40 to go, the fraction is 0.25. An
    // angle of 0 takes the other branch, so it is never a divisor.
    const qelQuat turned = qelQuat::Slerp(m_direction.ToQuat(), toward.ToQuat(), angle > limit ? limit / angle : 1.0f);
    const float length = Length(m_velocity);
    // Forward is the local y axis. The length of the velocity was saved before, so turning changes
    // the course but not the speed.
    m_direction = qelMatrix(turned).TransformVector(qelVec3(0.0f, 1.0f, 0.0f));
    m_velocity = m_direction * length;
}

void qelParticle::RunTypeBehaviour(float) {
    const int32 type = ParticleType();
    if (type == HEAD_SEEKER || type == HEAD_SEEKER_B) {
        SeekHead();
    } else if ((type == PROXIMITY_TRIGGER || type == PROXIMITY_DETONATOR || type == PROXIMITY_INERT) && HostOrLocal()) {
        if (type == PROXIMITY_TRIGGER) ProximityTrigger();
        if (type == PROXIMITY_DETONATOR) ProximityDetonator();
    }
}

void qelParticle::SeekHead() {
    qelActor* aimAt = AsActor(GetTarget());
    qelRenderMeshComponent* mesh = MeshOf(aimAt);
    qelWorldComponent* world = WorldOf(aimAt);
    if (!mesh || !world) return;
    if (IsSticking()) {
        const bool dead = (aimAt->Flags & AF_DEAD) && aimAt->Health <= 0.0f;
        // Once attached there is nothing left to steer; the particle ends with its target's death
        // or hiding.
        if (dead || (aimAt->Flags & AF_HIDDEN)) {
            ImpactHere(IMPACT_LIFE_END, ATTACH_OWN);
            Remove();
        }
        return;
    }
    if (LifeFrames() <= 5) return;
    qelVec3 point = aimAt->vOrigin + qelVec3(0.0f, 0.0f, world->height / 2.0f);
    // Half the height stays as the aim point for puppets, and for others when the mesh has no such
    // node.
    if (!aimAt->IsKindOf(qelPuppet::s_runtimeClass)) NodeOfKind(*mesh, HEAD_NODE_KIND, point);
    qelVec3 d = point - vOrigin;
    float dist = Length(d);
    const float s = Length(m_velocity);
    // Exactly on the point there is no direction, and the divisions below would be by zero.
    if (dist == 0.0f) return;
    if (dist < 102.4f) {
        m_direction = d * (1.0f / dist);
    } else {
        if (dist > 153.6f) {
            // From farther off it aims 102.4 above the point, so it comes in from over the target.
            // The new distance cannot be 0: that would need a place 102.4 straight above the
            // point, which is nearer than 153.6.
            d.z = point.z + 102.4f - vOrigin.z;
            dist = Length(d);
        }
        // The pull toward the target grows as the distance shrinks: 0.04 beyond 1024, 0.14 at
        // 1024, 1 - 0.5 * 0.86 = 0.57 at 614.4, and the full 1 from 204.8 inward.
        const float w = dist <= 1024.0f ? 1.0f - std::fmax(0.0f, dist - 204.8f) / 819.2f * 0.86f : 0.04f;
        m_direction += (d * (1.0f / dist) - m_direction) * w;
    }
    m_velocity = m_direction * s;
}

void qelParticle::ProximityTrigger() {
    const float r = m_pInfo->extraScale * 256.0f;
    qelActor* owner = Owner();
    const qelBBox box(vOrigin - qelVec3(r, r, r), vOrigin + qelVec3(r, r, r));
    qelActor* enemy = qelFindClosestActor::Search(qelFindPFMEnemy::Instance(), box, owner);
    // The box reaches beyond the radius at its corners, so the distance is checked again. Life 0
    // becomes negative later in the same step, and DeathTest then sets off the impact.
    if (enemy && enemy->vOrigin.DistanceSq(vOrigin) < r * r) m_life = 0.0f;
    // Starts at 1 to count this particle itself.
    int32 near = 1;
    for (const qelParticle* p = FirstLive(); p; p = p->NextLive()) {
        if (p == this || p->m_bRemove) continue;
        const int32 type = p->ParticleType();
        // The crowd is counted within twice the radius, hence 4 * r * r: an extraScale of 0.5
        // gives r = 128 and a reach of 256.
        if ((type == PROXIMITY_TRIGGER || type == PROXIMITY_DETONATOR) && p->vOrigin.DistanceSq(vOrigin) < 4.0f * r * r) {
            near++;
        }
    }
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    // Outside the single-player mode, living actors of one fixed type other than the owner set it
    // off as well.
    if (mode && !mode->IsKindOf(qelGameModeSP::s_runtimeClass)) {
        for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
            qelActor* actor = AsActor(object);
            if (!actor || actor == owner || actor->Type != PROXIMITY_ACTOR_TYPE) continue;
            if ((actor->Flags & AF_DEAD) || !(actor->Health > 0.0f)) continue;
            if (actor->vOrigin.DistanceSq(vOrigin) < r * r) m_life = 0.0f;
        }
    }
    // Four together, this one included, end this one; the others make the same count in their own
    // ticks.
    if (near >= 4) m_life = 0.0f;
}

void qelParticle::ProximityDetonator() {
    const float r = m_pInfo->extraScale * 256.0f;
    for (qelParticle* p = FirstLive(); p; p = p->NextLive()) {
        if (p == this || p->m_bRemove || p->ParticleType() != PROXIMITY_TRIGGER) continue;
        if (p->vOrigin.DistanceSq(vOrigin) < r * r) {
            // Ends the first trigger in reach and stops, so one call sets off one trigger at most.
            // That trigger's own tick takes its life below 0 and makes the impact.
            p->m_life = 0.0f;
            return;
        }
    }
}
