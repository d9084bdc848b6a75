// What a particle does when something happens to it: the child particles,
// blood splats, sound and level event of an impact entry, the actor
// variant of it, and the decal a hit leaves.

#include <cmath>

#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/gameLoop.h"
#include "game/player/player.h"
#include "game/decals/bloodDecals.h"
#include "game/events/event.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/soundShaders/soundShader.h"
#include "math/random.h"
#include "renderer/scene/renderScene.h"
#include "renderer/scene/renderSceneCvars.h"

namespace {

// Turns an impact kind into effects by looking up the definition's entry for that kind and working
// through it in a fixed order: blood flags, child particle, sound, then level event. Both handlers
// do nothing once the particle is marked for removal or has no definition, and the collision code
// tests m_bRemove again after calling them. Kinds index the impact table without a check, so a
// caller must pass one below NUM_IMPACT_KINDS. Splats and decals read m_clip and therefore need
// the latest contact to be still in place.
constexpr float BLOOD_REACH = 1024.0f;
constexpr const char* IMPACT_DECAL_TEXTURE = "textures/decals/_simpleShadow.png";
constexpr float IMPACT_DECAL_DEPTH = 8.0f;
constexpr float IMPACT_DECAL_FADE_DELAY = 10.0f;

float Length(const qelVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

void qelParticle::ImpactHere(int32 kind, int32 attachCode) { Impact(kind, nullptr, m_direction.ToQuat(), attachCode); }

// Children inherit only the FXF_PASSON bits and always get FXF_BLOOD. The alternate colour is
// added for a green hit, or when this particle carries both blood flags itself.
uint16 qelParticle::ChildFlags(bool greenBlood) const {
    uint16 flags = static_cast<uint16>((m_flags & FXF_PASSON) | FXF_BLOOD);
    const bool ownGreen = (m_flags & FXF_BLOOD) && (m_flags & FXF_ALTERNATE_BLOOD);
    if (greenBlood || ownGreen) flags |= FXF_ALTERNATE_BLOOD;
    return flags;
}

void qelParticle::PlayImpactSound(const impactInfo_s& entry) {
    if (entry.soundID <= 0 || (m_flags & FXF_NO_SOUND) || !g_pSoundShaderManager) return;
    g_pSoundShaderManager->PlaySound(entry.soundID, 1.0f, Owner(), vOrigin, false, true, false);
}

void qelParticle::Impact(int32 kind, qelActor* hit, const qelQuat& rotation, int32 attachCode) {
    if (m_bRemove || !m_pInfo) return;
    const particleInfo_s& d = *m_pInfo;
    // A bBlood definition uses entry 0 for every kind below IMPACT_LIFE_END; kinds from there on
    // keep their own entry.
    const impactInfo_s& entry = d.bBlood && kind < IMPACT_LIFE_END ? d.impacts[0] : d.impacts[kind];
    if (kind == IMPACT_BLOOD) m_flags |= FXF_DREW_BLOOD;
    if (kind == IMPACT_BLOOD_GREEN) m_flags |= FXF_DREW_BLOOD | FXF_DREW_BLOOD_GREEN;
    // Respond changes m_velocity on contact and saves the value from before in m_lastVelocity,
    // which bRetainVelocity hands to the child instead.
    const qelVec3 parentVelocity = d.bRetainVelocity ? m_lastVelocity : m_velocity;
    if (entry.particle.Length() > 0) {
        const bool green = kind == IMPACT_BLOOD_GREEN;
        const int32 code = attachCode == ATTACH_OWN ? m_attachCode : attachCode;
        SpawnImpactChild(entry.particle, rotation, ChildFlags(green), code,
                         kind == IMPACT_EMIT ? qelParticleManager::NET_NEVER : qelParticleManager::NET_BY_DEFINITION,
                         parentVelocity);
        // This sits inside the child branch, so an entry that names no child particle lays no
        // splat either.
        if (d.bBlood) LayBloodSplat(parentVelocity, green || (m_flags & FXF_ALTERNATE_BLOOD));
    }
    PlayImpactSound(entry);
    if (entry.eventID >= 0) {
        qelActionEvent::RunAction(this, hit, entry.eventID, entry.params, qelVec3(0.0f, 0.0f, 0.0f));
    }
}

void qelParticle::LayBloodSplat(const qelVec3& parentVelocity, bool greenBlood) {
    qelVec3 u = parentVelocity;
    if (!u.NormalizeExact()) return;
    // Below 0.5 the path is more than 60 degrees away from the surface normal, too grazing for a
    // splat.
    if (std::fabs(u.Dot(m_clip.vContactNormal)) < 0.5f) return;
    const float s = std::fmin(Length(parentVelocity), BLOOD_REACH);
    // The start is pulled back along the path by a fifth of the capped speed. At speed 100 that is
    // 20 units back with 200 passed on; at speed 3000 the cap makes it 204.8 and 2048.
    Decals_SpawnBloodSplats(m_trace, vOrigin - u * (s * 0.2f), u, 2.0f * s, 0.0f, 0.0f, 1, true, greenBlood);
}

// Chooses between the entry of the given kind and a blood entry, separately for the child, the
// sound and the event, so the three can come from different entries.
void qelParticle::ActorImpact(qelActor* hit, int32 kind, int32 attachCode) {
    if (m_bRemove || !m_pInfo) return;
    const particleInfo_s& d = *m_pInfo;
    int32 b = kind == IMPACT_BLOOD_GREEN ? IMPACT_BLOOD_GREEN : IMPACT_BLOOD;
    // A damage event in the blood entry makes that entry serve for child, sound and event,
    // whatever kind was hit.
    const bool damage = IsDamageEvent(d.impacts[b].eventID);
    const impactInfo_s* entry = damage ? &d.impacts[b] : &d.impacts[kind];
    int32 shown = kind;
    if (IsUnderWater() && (kind == IMPACT_BLOOD || kind == IMPACT_BLOOD_GREEN)) {
        b = IMPACT_BLOOD_UNDERWATER;
        entry = &d.impacts[b];
        shown = b;
    }
    if (shown == IMPACT_BLOOD) m_flags |= FXF_DREW_BLOOD;
    if (shown == IMPACT_BLOOD_GREEN) m_flags |= FXF_DREW_BLOOD | FXF_DREW_BLOOD_GREEN;
    const qelVec3 parentVelocity = d.bRetainVelocity ? m_lastVelocity : m_velocity;
    if (entry->particle.Length() > 0) {
        const int32 code = attachCode == ATTACH_OWN ? m_attachCode : attachCode;
        SpawnImpactChild(entry->particle, m_direction.ToQuat(), ChildFlags(b == IMPACT_BLOOD_GREEN), code,
                         kind == IMPACT_EMIT ? qelParticleManager::NET_NEVER : qelParticleManager::NET_BY_DEFINITION,
                         parentVelocity);
    }
    // Without damage the sound comes from the kind's own entry, even when the child above came
    // from the underwater one.
    if (!damage) entry = &d.impacts[kind];
    PlayImpactSound(*entry);
    const bool ownCodeIsNoJoint = m_attachCode == -1 || m_attachCode < -3 || m_attachCode > 2;
    // With damage the entry is already that of b, so this matters for a plain hit on an actor: a
    // hit of kind 0 then runs the event of the blood entry. Own attach codes -3, -2 and 0 to 2
    // keep the kind's event.
    if ((hit || damage) && kind != b && ownCodeIsNoJoint) entry = &d.impacts[b];
    if (entry->eventID >= 0) {
        qelActionEvent::RunAction(this, hit, entry->eventID, entry->params, qelVec3(0.0f, 0.0f, 0.0f));
    }
}

// A sprite turned about a point off its centre is drawn away from its
// origin: its children start where it is seen, found as the draw matrix
// finds it for local player 0's view, but never through a wall.
qelVec3 qelParticle::ImpactChildPoint(qelRegion*& region) {
    region = m_pRegion;
    if (m_pInfo->staticmesh.Length() > 0 || (m_angles.x == 0.0f && m_angles.y == 0.0f)) return vOrigin;
    const qelPlayer* player = qelGame::cLocal ? qelGame::cLocal->GetLocalPlayer(0) : nullptr;
    if (!player || !player->m_pView) return vOrigin;
    qelMatrix turn;
    turn.RotateY(-m_angles.z);
    // m_angles.x and y hold the pivot's offset and z the turn; the negated sum leads from the
    // origin to the drawn centre before the view alignment is applied.
    const qelVec3 offset = (turn.GetRow(0) * m_angles.x + turn.GetRow(1) * m_angles.y) * -1.0f;
    const qelVec3 drawn = vOrigin + GetAlignmentMatrix(*player->m_pView).TransformVector(offset);
    if (!m_pRegion) return drawn;
    qelClipInfo clip;
    // When something is in the way the child starts at the intercept point, and it takes the
    // region the trace reports there.
    m_trace.Trace(clip, m_pRegion, vOrigin, drawn, CF_PARTICLE, Owner(), 0.0f);
    if (clip.pContactRegion) region = clip.pContactRegion;
    return clip.vInterceptVector;
}

void qelParticle::SpawnImpactChild(const qelStr& name, const qelQuat& rotation, uint16 flags, int32 attachCode,
                                   int32 netKind, const qelVec3& parentVelocity) {
    qelRegion* region = nullptr;
    const qelVec3 at = ImpactChildPoint(region);
    qelGame::cParticleManager->SpawnParticles(name, Owner(), parentVelocity, at, rotation, region, this, attachCode,
                                              static_cast<uint16>(flags | (m_flags & FXF_PASSON)), netKind);
}

void qelParticle::AddImpactDecal(int32 kind) {
    if (!m_pInfo->bCreateDecal || (kind != 0 && kind != 2 && kind != 3)) return;
    if (r_showDeferredDecals.GetInt() <= 0 || !g_pRenderScene) return;
    const qelVec3& normal = m_clip.vContactNormal;
    // Two units off the surface along the normal; the facing angles below use the reversed normal,
    // so the decal looks into the surface.
    const qelVec3 position = m_clip.vInterceptVector + normal * 2.0f;
    float yaw = 0.0f, pitch = 0.0f;
    Decals_FacingAngles(normal * -1.0f, yaw, pitch);
    // A Rand() of 0 gives size 3 and one of 16384 gives 4.
    const float size = 3.0f + 2.0f * static_cast<float>(qelMath::Rand()) / 32768.0f;
    g_pRenderScene->AddDeferredDecal(position, yaw, pitch, 0.0f, size, size, IMPACT_DECAL_DEPTH, IMPACT_DECAL_TEXTURE,
                                     true, false, IMPACT_DECAL_FADE_DELAY, false);
}
