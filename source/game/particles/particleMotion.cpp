// A particle's motion for one tick: acceleration, sway, drag, gravity and
// resting, then the move, free or traced through the world and its actors,
// with the collision responses and sticking.

#include <cmath>

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/collision/clipFlags.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/puppet.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "math/random.h"
#include "renderer/skinnedMesh.h"

namespace {

// Advances a particle by one tick, starting in Move: velocity is updated first, then the position,
// either directly or through a trace. The trace result stays in m_clip, which the hit handlers,
// Respond and the sticking code all read, so nothing may overwrite it before they finish. World
// hits run their impact first, stop if that removed the particle, and only then apply the
// response, the decal and the removal that response 1 asks for. Sticking sets a flag that makes
// later ticks bypass this path, and a particle stuck to an actor just follows its joint.
constexpr int32 HEAD_SEEKER = 11;
constexpr int32 HEAD_SEEKER_B = 297;
constexpr int32 DRILL_SPAWN_TYPE = 600;
constexpr uint8 HEAD_NODE_KIND = 64;
// CollisionMove leaves a particle one contact normal off the surface, which is a height of 1 on a
// flat floor, so the limit has to lie slightly above that.
constexpr float REST_HEIGHT = 1.01f;
constexpr float SLIDE_FACTOR = 10.496f;
// A bounce shorter than this (squared) slides instead.
constexpr float SHORT_STEP_SQUARED = 16.7772f;

float Length(const qelVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// (1 - f)^0.25 of a friction clamped to 0..1.
float Damping(float friction) { return std::pow(1.0f - std::fmin(1.0f, std::fmax(0.0f, friction)), 0.25f); }

qelRenderMeshComponent* MeshOf(const qelActor* actor) {
    return actor ? static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent) : nullptr;
}

bool IsHeadSeeker(int32 type) { return type == HEAD_SEEKER || type == HEAD_SEEKER_B; }

// The world matrix of a node of the mesh's pose; false for a bad index.
bool NodeMatrix(const qelRenderMeshComponent& mesh, int32 node, qelMatrix& out) {
    const renderMeshPose_t& pose = mesh.RenderSet();
    if (node < 0 || static_cast<uint32>(node) >= pose.nodeMatrices.Length()) return false;
    out = pose.nodeMatrices[static_cast<uint32>(node)] * pose.model;
    return true;
}

bool IsNetworkGame() {
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    return mode && mode->IsNetworkGame();
}

// Impact kinds come from maps and meshes: what is not one counts as 0.
int32 KindOf(int32 kind) { return kind >= 0 && kind < NUM_IMPACT_KINDS ? kind : 0; }

}  // namespace

// The order counts: drag acts on the velocity after acceleration and sway, and gravity is added
// after drag. A resting particle gets ground friction on x and y in place of gravity.
void qelParticle::Move(float dt, float speed) {
    const particleInfo_s& d = *m_pInfo;
    if (m_flags & FXF_STICK_CHAR) {
        FollowJoint();
        return;
    }
    if (m_flags & FXF_STICK_STATIC) return;
    Accelerate(dt);
    Sway(speed);
    // Friction 0 keeps all of the velocity, 0.5 keeps about 0.84 of it, and 1 or more stops the
    // particle.
    m_velocity *= Damping((m_flags & FXF_UNDERWATER) ? d.waterFriction : d.airFriction);
    if (IsResting()) {
        const float damping = Damping(d.groundFriction);
        m_velocity.x *= damping;
        m_velocity.y *= damping;
    } else {
        m_velocity.z += m_gravity / 15.0f * dt;
    }
    // Velocity is distance per 15 units of dt: a velocity of 30 with a dt of 0.5 moves the
    // particle by 1.
    const qelVec3 step = m_velocity * (dt / 15.0f);
    // Without a region there is nothing to trace through, unless the definition collides with
    // polygons.
    if ((!m_pRegion && !d.bPolygonCollision) || (m_flags & FXF_NOCOLLISION)) {
        vOrigin += step;
        return;
    }
    CollisionMove(step, dt);
}

void qelParticle::FollowJoint() {
    qelRenderMeshComponent* mesh = MeshOf(static_cast<qelActor*>(GetTarget()));
    qelMatrix joint;
    if (!mesh || !GetTarget()->IsKindOf(qelActor::s_runtimeClass) || !NodeMatrix(*mesh, m_joint, joint)) return;
    // The offset is in the joint's own space, so the particle turns and moves with it. If the mesh
    // or node is gone the function has already left and the position stays.
    vOrigin = joint.TransformPoint(m_stickOffset);
}

void qelParticle::Accelerate(float dt) {
    const particleInfo_s& d = *m_pInfo;
    const float a = d.acceleration;
    // Leaving here also skips the limit test below, so minmaxVelocity does not bound an
    // unaccelerated particle in this function.
    if (a == 0.0f) return;
    const float k = dt * 2.0f * a;
    m_velocity += m_direction * k;
    const float s = Length(m_velocity);
    const float limit = d.minmaxVelocity;
    if ((a > 0.0f && s > limit) || (a < 0.0f && limit > s)) m_velocity = m_direction * k * limit;
}

// Swings the velocity along two axes across the direction of travel. Each tick takes out the sine
// term of the old phase and puts in that of the new one, so the swing does not pile up: with
// amplitude 10, going from phase 0 to a quarter turn adds 10, and going on to a half turn takes it
// away again.
void qelParticle::Sway(float speed) {
    const particleInfo_s& d = *m_pInfo;
    const qelVec3 up(0.0f, 0.0f, 1.0f);
    const float elapsed = static_cast<float>(d.frames) - m_life;
    for (int32 i = 0; i < 2; i++) {
        if (!(m_swayAmplitude[i] > 0.0f)) continue;
        float fade = 1.0f;
        // Five frames into a fade of 20 the factor is 0.25; it scales both the amplitude and the
        // advance of the phase.
        if (static_cast<float>(d.sineWaveFadeIn) > elapsed) fade = std::fmin(1.0f, elapsed / d.sineWaveFadeIn);
        // The cross product is not normalised, so the sway weakens as the direction steepens and
        // vanishes for one pointing straight up or down.
        const qelVec3 side = m_direction.Cross(up);
        const qelVec3 axis = i == 0 ? side : m_direction.Cross(side);
        const float amplitude = fade * m_swayAmplitude[i];
        m_velocity -= axis * (std::sin(m_swayPhase[i]) * amplitude);
        m_swayPhase[i] += fade * m_swayFrequency[i] * speed;
        m_velocity += axis * (std::sin(m_swayPhase[i]) * amplitude);
        const float length = Length(m_velocity);
        if (d.minmaxVelocity > 0.0f && length > d.minmaxVelocity) m_velocity *= d.minmaxVelocity / length;
    }
}

// Only floor response 3 can rest, and only at a vertical speed of at most 1. Move asks before it
// traces, so the polygon case judges by the contact of an earlier trace.
bool qelParticle::IsResting() const {
    const particleInfo_s& d = *m_pInfo;
    if (d.onCollideFloor != 3 || std::fabs(m_velocity.z) > 1.0f) return false;
    if (d.bPolygonCollision) return m_clip.clipResult == CR_FLOOR && m_velocity.Dot(m_clip.vContactNormal) >= 0.0f;
    return m_pRegion && m_pRegion->PointInside(vOrigin) && vOrigin.z - m_pRegion->GetFloorHeight(vOrigin) < REST_HEIGHT;
}

uint32 qelParticle::TraceFlags() const {
    const particleInfo_s& d = *m_pInfo;
    uint32 flags = CF_PARTICLE;
    if (d.bPolygonCollision) flags |= CF_POLYCOLLISION | CF_COLLIDEJOINTS;
    // This must follow the polygon case, which sets the joint flag: in a network game joints are
    // not collided with at all.
    if (IsNetworkGame()) flags &= ~static_cast<uint32>(CF_COLLIDEJOINTS);
    if (IsHeadSeeker(ParticleType())) flags &= ~static_cast<uint32>(CF_COLLIDECORPSES);
    return flags;
}

void qelParticle::CollisionMove(const qelVec3& step, float dt) {
    const particleInfo_s& d = *m_pInfo;
    uint32 flags = TraceFlags();
    // With all three responses at 0 the particle moves without a trace, and its region is left as
    // it was.
    if (d.onCollideActor == 0 && d.onCollideWall == 0 && d.onCollideFloor == 0) {
        vOrigin += step;
        return;
    }
    if (IsDamageEvent(d.impacts[IMPACT_BLOOD].eventID) || IsDamageEvent(d.impacts[IMPACT_BLOOD_GREEN].eventID)) {
        flags |= CF_EXPANDJOINTNODES;
    }
    if (d.onCollideWall == 0) flags &= ~static_cast<uint32>(CF_CLIPEDGES);
    if (d.onCollideFloor == 0) flags &= ~static_cast<uint32>(CF_COLLIDECEILING | CF_COLLIDEFLOOR);
    if (d.onCollideActor == 0) flags |= CF_NOCLIPSTATICS | CF_NOCLIPACTORS;
    // HitActor reads these flags to learn whether joints took part in the trace.
    m_lastTraceFlags = flags;
    // Saved before the trace overwrites m_clip, to recognise a repeated contact with the same
    // collider and joint.
    const qelWorldComponent* rememberedCollider = m_clip.pContactCollider;
    const int16 rememberedJoint = m_clip.wBoneID;
    const qelVec3 end = vOrigin + step;
    m_trace.Trace(m_clip, m_pRegion, vOrigin, end, flags, Owner(), 0.0f);
    if (m_clip.clipResult == CR_NONE) {
        vOrigin = end;
        if (m_clip.bHitWater) CrossWater(end);
        UpdateRegion();
        return;
    }
    const bool actorHit = m_clip.clipResult == CR_OBJECT && m_clip.pContactCollider && d.onCollideActor != 0;
    bool moveToContact = true;
    if (actorHit) {
        // A fraction of 0 means the move began in contact. The bouncing particle is let through
        // without an impact, since moving to the contact would hold it there.
        if (d.onCollideActor == 3 && m_clip.fraction == 0.0f) {
            vOrigin = end;
            return;
        }
        if (d.onCollideActor == 7 && d.impacts[KindOf(m_clip.impactType)].eventID >= 0) {
            // A separate result keeps the actor's contact in m_clip for HitActor, while this
            // second trace asks whether the way is free once actors are ignored.
            qelClipInfo again;
            const uint32 passFlags = (flags | CF_NOCLIPACTORS) & ~static_cast<uint32>(CF_COLLIDEJOINTS | CF_POLYCOLLISION);
            m_trace.Trace(again, m_pRegion, vOrigin, end, passFlags, Owner(), 0.0f);
            if (again.clipResult == CR_NONE) {
                vOrigin = end;
                const qelActor* hitActor = m_clip.pContactCollider->GetOwner();
                // Still in the same non-solid collider and joint as at the last trace: the
                // particle flies on without a second impact.
                if (m_clip.pContactCollider == rememberedCollider && m_clip.wBoneID == rememberedJoint && hitActor &&
                    (m_clip.pContactCollider->m_flags & WCF_NONSOLID)) {
                    return;
                }
                moveToContact = false;
            }
        }
    }
    if (moveToContact) vOrigin = m_clip.vInterceptVector + m_clip.vContactNormal;
    // In polygon mode every contact that is not an actor hit goes to HitPolygon, whether it is a
    // wall, a floor or a ceiling.
    if ((flags & CF_POLYCOLLISION) && !actorHit) {
        HitPolygon(dt);
        return;
    }
    if (actorHit) {
        HitActor(dt);
    } else if (m_clip.clipResult == CR_EDGE) {
        HitWall(dt);
    } else if (m_clip.clipResult == CR_FLOOR || m_clip.clipResult == CR_CEILING) {
        HitFloor(dt);
    }
    if (!m_bRemove && !d.bPolygonCollision) UpdateRegion();
}

void qelParticle::CrossWater(const qelVec3& moved) {
    // The origin stands at the water point only while the impact runs, so the effects start on the
    // surface; the full move is restored afterwards.
    vOrigin = m_clip.vWaterPoint;
    m_flags |= FXF_UNDERWATER;
    ImpactHere(IMPACT_WATER_SURFACE, -3);
    vOrigin = moved;
    if (m_pInfo->bDestroyOnWaterSurface) Remove();
}

void qelParticle::UpdateRegion() {
    if (m_bRemove || m_pInfo->bPolygonCollision) return;
    qelRegion* region = m_clip.pContactRegion;
    // The contact region is tried first, and the world is searched only when the point lies
    // outside it.
    if (region && region->PointInside(vOrigin)) {
        m_pRegion = region;
    } else if (g_pWorld) {
        m_pRegion = g_pWorld->FindRegionAtPoint(nullptr, vOrigin);
    }
}

void qelParticle::HitPolygon(float dt) {
    const particleInfo_s& d = *m_pInfo;
    m_angleSpeed *= d.groundFriction;
    qelActor* hit = m_clip.pContactCollider ? m_clip.pContactCollider->GetOwner() : nullptr;
    Impact(KindOf(m_clip.impactType), hit, m_clip.vContactNormal.ToQuat(), -8);
    if (m_bRemove) return;
    if (d.bStickToStaticMesh) {
        StickIntoWorld();
        return;
    }
    // The wall response is used for floors and ceilings too, because polygon contacts are not told
    // apart here.
    Respond(d.onCollideWall, dt);
    AddImpactDecal(KindOf(m_clip.impactType));
    if (d.onCollideWall == 1) Remove();
}

void qelParticle::HitWall(float dt) {
    const particleInfo_s& d = *m_pInfo;
    // Leaves out impact, response, decal and removal alike, though CollisionMove has already
    // placed the particle at the contact.
    if (d.bNoWallSpawn) return;
    qelRegion* region = m_clip.pContactRegion ? m_clip.pContactRegion : m_pRegion;
    int32 kind = 0;
    int32 code = -1;
    if (region) {
        kind = region->m_pRegionSet ? KindOf(region->m_pRegionSet->wallImpact) : 0;
        for (int32 e = 0; e < 3; e++) {
            // The attach code is the index of the edge that was hit, 0 to 2, or -1 when none
            // matches.
            if (&region->m_edges[e] == m_clip.pEdge) code = e;
        }
    }
    m_angleSpeed *= d.groundFriction;
    Impact(kind, nullptr, m_clip.vContactNormal.ToQuat(), code);
    if (m_bRemove) return;
    Respond(d.onCollideWall, dt);
    AddImpactDecal(kind);
    if (d.onCollideWall == 1) Remove();
}

void qelParticle::HitFloor(float dt) {
    const particleInfo_s& d = *m_pInfo;
    if (d.bNoGroundSpawn) return;
    // Ceilings come here as well and use the region set's floor impact and the floor response.
    const int32 kind = m_pRegion && m_pRegion->m_pRegionSet ? KindOf(m_pRegion->m_pRegionSet->floorImpact) : 0;
    m_angleSpeed *= d.groundFriction;
    ImpactHere(kind, -3);
    if (m_bRemove) return;
    Respond(d.onCollideFloor, dt);
    AddImpactDecal(kind);
    if (d.onCollideFloor == 1) Remove();
}

void qelParticle::HitActor(float dt) {
    const particleInfo_s& d = *m_pInfo;
    qelActor* hit = m_clip.pContactCollider->GetOwner();
    int32 kind = KindOf(m_clip.impactType);
    // A puppet hit that carries no impact kind of its own counts as blood.
    if (kind == 0 && hit && hit->IsKindOf(qelPuppet::s_runtimeClass)) kind = IMPACT_BLOOD;
    m_angleSpeed *= d.groundFriction;
    if (IsHeadSeeker(ParticleType()) && hit && hit == GetTarget()) {
        const bool drilling = m_clip.wBoneType != 1 && (m_lastTraceFlags & CF_COLLIDEJOINTS) &&
                              !hit->IsKindOf(qelPuppet::s_runtimeClass);
        if (drilling) {
            // Each tick of contact costs 2 of life and has no impact until the life is used up.
            // From a life of 5 it falls to 3, 1 and -1, so the third contact runs the impact,
            // spawns the follow-up and removes the particle.
            m_life -= 2.0f;
            if (m_life <= 0.0f) {
                ActorImpact(hit, kind, ATTACH_OWN);
                qelGame::cParticleManager->Spawn(DRILL_SPAWN_TYPE, hit, vOrigin, m_rotation, qelVec3(0.0f, 0.0f, 0.0f));
                Remove();
            }
            return;
        }
        // StickToJoint sets the life to 0 when it succeeds, so this refill lasts only if sticking
        // fails.
        m_life = static_cast<float>(d.frames);
        StickToJoint(hit);
        hit->m_events.InvokePointer("OnBored", this);
    } else if (!IsHeadSeeker(ParticleType()) && hit) {
        if (d.bStickToSkinnedMesh) {
            StickToJoint(hit);
        } else {
            hit->m_events.InvokePointer("OnParticleImpact", this);
        }
    }
    ActorImpact(hit, kind, ATTACH_OWN);
    // A stuck particle must not get a response or be removed by response 1. If sticking failed the
    // flag is unset and the hit continues like any other.
    if (m_bRemove || (m_flags & FXF_STICK_CHAR)) return;
    Respond(d.onCollideActor, dt);
    if (d.onCollideActor == 1) Remove();
}

// Changes the velocity after a contact according to the response code. The component along the
// normal, `into`, is negative when the particle moves into the surface.
void qelParticle::Respond(int32 response, float dt) {
    const particleInfo_s& d = *m_pInfo;
    m_lastVelocity = m_velocity;
    const qelVec3& n = m_clip.vContactNormal;
    const float friction = m_clip.clipResult == CR_EDGE ? d.airFriction : d.groundFriction;
    const float into = m_velocity.Dot(n);
    switch (response) {
        case 2:
        case 5:
            // Pushes out in proportion to dt: at 0.1 an `into` of -10 adds 10.496 along the
            // normal, just over what cancels it.
            m_velocity -= n * (into * dt * SLIDE_FACTOR);
            m_velocity *= Damping(friction);
            return;
        case 3:
        case 6: {
            const qelVec3 step = m_velocity * (dt / 15.0f);
            // A step under about 4.1 units no longer bounces. Clearing z lets IsResting accept the
            // particle on a later tick.
            if (d.bounceEnergy < 1.0f && step.Dot(step) < SHORT_STEP_SQUARED) {
                m_velocity -= n * (into * dt * SLIDE_FACTOR);
                m_velocity.z = 0.0f;
                m_velocity *= Damping(friction);
                return;
            }
            // With a bounceEnergy of 0.5 an `into` of -100 becomes +50; with 0 the particle only
            // loses its part into the surface.
            m_velocity -= n * (into * (1.0f + d.bounceEnergy));
            qelVec3 direction = m_velocity;
            if (direction.NormalizeExact()) m_direction = direction;
            m_velocity *= Damping(friction);
            return;
        }
        case 4: {
            // The extra 0.001 leaves a slight motion away from the surface, and the speed is then
            // restored. Head-on at 100 only 0.1 along the normal remains, which scales up to 100
            // straight back.
            const qelVec3 deflected = m_velocity - n * (into * 1.001f);
            const float length = Length(deflected);
            if (length != 0.0f) m_velocity = deflected * (Length(m_velocity) / length);
            return;
        }
        case 7: return;
        // Covers 1 among others: the particle stops here and its caller removes it.
        default: m_velocity = qelVec3(0.0f, 0.0f, 0.0f); return;
    }
}

void qelParticle::SpawnPickup() {
    const int32 type = m_pInfo->pickupType;
    if (type < 0 || !g_pActorFactory) return;
    const int32 region = m_pRegion && g_pWorld ? g_pWorld->RegionIndex(m_pRegion) : -1;
    qelActor* pickup = g_pActorFactory->Spawn(type, vOrigin, 0.0f, 0.0f, 0.0f, true, static_cast<int16>(region));
    if (!pickup) return;
    m_pickupActor.Assign(pickup);
    // Set only once the actor exists, so a failed spawn leaves the particle without the flag.
    m_flags |= FXF_BECAME_PICKUP;
}

void qelParticle::StickIntoWorld() {
    qelVec3 direction = m_velocity;
    // The direction has to be taken before the velocity is cleared, since the depth offset below
    // runs along it.
    if (direction.NormalizeExact()) m_direction = direction;
    m_velocity = qelVec3(0.0f, 0.0f, 0.0f);
    m_flags |= FXF_STICK_STATIC;
    SpawnPickup();
    const float r = static_cast<float>(qelMath::Rand() % 10000);
    // Backs out along the path by a random part of 0.375 times stickDepth: a depth of 16 and an r
    // of 5000 give 3 units. The pickup was spawned before this and stands at the contact point.
    vOrigin += m_direction * (-0.375f * m_pInfo->stickDepth * r * 0.0001f);
    m_settle = 128.0f;
    m_life = 0.0f;
    RemoveTrails();
}

// Ties the particle to a node of the actor's mesh. Every failure returns before FXF_STICK_CHAR,
// the target and the joint are set, so FollowJoint never sees a half-made bond; the trails are
// gone in either case.
bool qelParticle::StickToJoint(qelActor* actor) {
    RemoveTrails();
    qelRenderMeshComponent* mesh = MeshOf(actor);
    if (!mesh || !mesh->Mesh()) return false;
    const qelSkinnedMesh& skinned = *mesh->Mesh();
    int32 node = m_clip.wBoneID;
    if (node < 0 || static_cast<uint32>(node) >= skinned.m_nodes.Length()) {
        node = -1;
        // Without a usable node from the trace, a head seeker takes the first node of
        // HEAD_NODE_KIND and moves there, while other particles take the node closest to them.
        if (IsHeadSeeker(ParticleType())) {
            for (uint32 n = 0; n < skinned.m_nodes.Length() && node < 0; n++) {
                if (skinned.m_nodes[n].kind == HEAD_NODE_KIND) node = static_cast<int32>(n);
            }
            qelMatrix head;
            if (node < 0 || !NodeMatrix(*mesh, node, head)) return false;
            vOrigin = head.GetTranslation() + qelVec3(8.0f, 8.0f, 8.0f);
        } else {
            qelMeshFormat::skinnedNode_t closest;
            if (!mesh->FindClosestNode(vOrigin, &closest)) return false;
            node = closest.index;
        }
    }
    qelMatrix joint;
    // A joint squashed flat has no inverse: the hit stays a plain actor impact.
    if (!NodeMatrix(*mesh, node, joint)) return false;
    const float determinant = joint.GetRow(0).Dot(joint.GetRow(1).Cross(joint.GetRow(2)));
    // Rejects infinite, NaN and denormal determinants as well as zero.
    if (!std::isnormal(determinant)) return false;
    const qelMatrix inverse = joint.Inverse();
    // The particle sits midway between hit point and joint origin. With an unrotated joint at x 4
    // and a hit at x 10, midway is 7 and the stored offset 3, from which FollowJoint gets 7 again.
    const qelVec3 halfway = (m_clip.vInterceptVector + joint.GetTranslation()) * 0.5f;
    m_stickOffset = inverse.TransformPoint(halfway);
    qelVec3 direction = m_velocity;
    if (direction.NormalizeExact()) m_direction = direction;
    m_velocity = qelVec3(0.0f, 0.0f, 0.0f);
    m_flags |= FXF_STICK_CHAR;
    m_life = 0.0f;
    SetTarget(actor);
    m_joint = static_cast<int16>(node);
    yaw = actor->yaw;
    pitch = actor->pitch;
    roll = actor->roll;
    SpawnPickup();
    return true;
}
