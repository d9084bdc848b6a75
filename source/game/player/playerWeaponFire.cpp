// The weapon's shots: where they start (the eye plus the muzzle offset
// turned by the puppet, pulled back to a wall in between), the ammo they
// spend, and the particles they spawn by file name (scripts) or by number
// (animation frames). A number outside the particle table fires nothing.

#include "game/collision/clipFlags.h"
#include "game/collision/clipInfo.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "math/matrix.h"

namespace {

constexpr uint32 MUZZLE_TRACE_FLAGS = CF_CLIPEDGES | CF_IGNOREBLOCKERS | CF_DROPOFF | CF_NOCLIPSTATICS |
                                      CF_NOCLIPACTORS | CF_ALLOWCRAWL | CF_ALLOWRESTRICTEDAREAS |
                                      CF_CHECKLINKEDBRIDGES | CF_COLLIDECEILING | CF_COLLIDEFLOOR;

// Multiplies v as a row vector: each component scales one row of the matrix, elements 0 to 2, 4 to
// 6 and 8 to 10. The remaining elements are not read, so the result is turned but never moved.
qelVec3 Rotated(const qelQuat& rotation, const qelVec3& v) {
    const qelMatrix m(rotation);
    const float* e = m.m;
    return qelVec3(v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
                   v.x * e[2] + v.y * e[6] + v.z * e[10]);
}

qelParticleManager* Particles() { return qelGame::cParticleManager; }

}  // namespace

qelVec3 qelPlayerWeapon::GetProjectileStart(const qelVec3& offset, qelRegion*& region) const {
    // Stays null on both early returns below, and the callers hand it on to the spawn as it is.
    region = nullptr;
    const qelPuppet* puppet = OwnerPuppet();
    if (!puppet) return vOrigin;
    qelVec3 eye = puppet->vOrigin;
    // The spring bob's viewHeight is taken as a world height and replaces z outright, while the
    // definition's is relative to the puppet's origin and has to be added to it.
    eye.z = puppet->springBob ? puppet->springBob->viewHeight : puppet->vOrigin.z + puppet->activeDef.viewHeight;
    // The weapon's own offset is taken off before the turn, so both are in the puppet's axes.
    // FireParticle passes zero: with a projectileOffset of (4, 0, -2) the vector turned is (-4, 0,
    // 2).
    const qelVec3 point = eye + Rotated(puppet->GetRotation(), offset - projectileOffset);
    auto* world = static_cast<qelWorldComponent*>(puppet->m_pWorldComponent);
    if (!world) return point;
    qelClipInfo clip;
    world->HitScan(clip, eye, point, MUZZLE_TRACE_FLAGS, 0.0f);
    region = clip.pContactRegion;
    return clip.vInterceptVector;
}

void qelPlayerWeapon::MarkFired() {
    m_weaponFlags |= WEAPON_FIRED;
    fireTick = gameTicks;
}

// Consuming can flip the owner's m_bAltAmmo or ask for another weapon, so whatever depends on the
// ammo mode must be read before this call.
void qelPlayerWeapon::SpendAmmo() {
    if (!m_pOwner) return;
    if (InAltMode()) {
        m_pOwner->ConsumeAltAmmo(ammoConsumption);
    } else {
        m_pOwner->ConsumeAmmo(ammoConsumption);
    }
}

qelParticle* qelPlayerWeapon::FireProjectile(const qelStr& fileName, const qelVec3& offset) {
    qelRegion* region = nullptr;
    const qelVec3 start = GetProjectileStart(offset, region);
    SpendAmmo();
    qelPuppet* puppet = OwnerPuppet();
    qelParticle* particle = nullptr;
    if (Particles()) {
        const qelQuat rotation = puppet ? puppet->GetRotation() : GetRotation();
        particle = Particles()->SpawnParticles(fileName, puppet, qelVec3(0.0f, 0.0f, 0.0f), start, rotation, region,
                                               nullptr, qelParticleManager::ATTACH_NONE, 0,
                                               qelParticleManager::NET_BY_DEFINITION);
    }
    // Ammo is spent and the shot marked whether or not a particle came back, so a null result does
    // not mean that nothing was fired.
    MarkFired();
    return particle;
}

int32 qelPlayerWeapon::ChosenProjectile() const {
    const bool alt = InAltMode();
    // A ready scope outranks the ammo mode. In alternate mode with altProjectileSnipe -1,
    // projectileSnipe 12 and altProjectileParticle 9, the scoped shot is 12, not 9.
    if (alt && ScopeReady() && altProjectileSnipe >= 0) return altProjectileSnipe;
    if (ScopeReady() && projectileSnipe >= 0) return projectileSnipe;
    if (alt && altProjectileParticle >= 0) return altProjectileParticle;
    return projectileParticle;
}

// The weapon's own projectile number stands for whichever of its four the
// scope and the ammo mode choose, and only that shot spends ammo. A number
// outside the table fires nothing and spends nothing.
qelParticle* qelPlayerWeapon::FireParticle(int32 particleNumber) {
    if ((m_weaponFlags & WEAPON_FIREONLYIFTRACKING) && !GetTarget()) return nullptr;
    qelRegion* region = nullptr;
    const qelVec3 start = GetProjectileStart(qelVec3(0.0f, 0.0f, 0.0f), region);
    const bool ownShot = particleNumber == projectileParticle;
    const int32 number = ownShot ? ChosenProjectile() : particleNumber;
    qelParticleManager* particles = Particles();
    if (!particles || !particles->IsTypeID(number)) return nullptr;
    // The number is already fixed here. Spending the last round may change the ammo mode, and
    // choosing afterwards could give the wrong projectile.
    if (ownShot) {
        SpendAmmo();
        MarkFired();
    }
    qelPuppet* puppet = OwnerPuppet();
    const qelQuat rotation = puppet ? puppet->GetRotation() : GetRotation();
    qelParticle* particle = particles->SpawnParticleByIndex(number, puppet, qelVec3(0.0f, 0.0f, 0.0f), start,
                                                            rotation, region, nullptr, 0);
    // Even if the spent round asked for a weapon change, that only set m_pendingWeapon, so
    // m_currentWeapon still names the weapon that fired.
    if (particle && m_pOwner) particle->m_weaponID = m_pOwner->m_currentWeapon;
    return particle;
}

// FireParticle returns null when nothing fired; the script is then not called.
void qelPlayerWeapon::OnFiredParticleFromAnim(qelParticle* particle) {
    if (particle) CallScript(METHOD_FIREDPARTICLE, particle);
}
