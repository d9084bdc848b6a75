/*
 * Turns the owning actor into a mount for a puppet that touches it. OnCollide starts the ride: it
 * stores the rider, swaps the weapon, and hides the mount and makes it non-solid. From then on
 * Tick crushes nearby enemies while PF_MOUNTED is set, calls Dismount once the flag is gone, and
 * uses EndRide when the rider is stale or lacks a component. A null m_pRider means that nobody
 * rides, and most of the logic hangs on it. Spawn must run before SetupCallbacks, because it
 * resets the home region that SetupCallbacks fills in.
 */
#include "game/components/ridingComponent.h"

#include <cmath>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "framework/array.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/ai/enemyAIComponent.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/levelData/regionFlags.h"
#include "game/ai/noiseWalk.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/screenShake/screenShake.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "math/bounds.h"
#include "math/mathlib.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelRidingComponent, qelComponent);

namespace {

const qelVec3 KNOCKBACK_SHAKE(50.0f, 50.0f, 100.0f);

qelWorldComponent* WorldOf(const qelActor& actor) { return static_cast<qelWorldComponent*>(actor.m_pWorldComponent); }

qelMovementComponent* MovementOf(const qelActor& actor) {
    return static_cast<qelMovementComponent*>(actor.m_pMovementComponent);
}

qelModeStateComponent* ModeStateOf(const qelActor& actor) {
    return static_cast<qelModeStateComponent*>(actor.m_pModeStateComponent);
}

// The living enemies the rider's box reaches in the actor tree, gathered
// first and crushed after the walk: a death may take its actor out of the
// node the walk is reading.
class qelCrushWalk : public qelNoiseWalk {
public:
    qelCrushWalk(const qelActor& owner, const qelActor& rider, float ownerRadius)
        : m_owner(owner), m_rider(rider), m_ownerRadius(ownerRadius) {}

    void Hear(qelActor& actor, qelEnemyAIComponent&) override {
        // The rider and the mount are both within reach of the box, so they are ruled out by
        // address.
        if (&actor == &m_rider || &actor == &m_owner) return;
        const qelWorldComponent* world = WorldOf(actor);
        if (!world) return;
        // Reach is half the sum of the two radii: 30 and 50 give 40. The squared distance is
        // compared with the squared reach, which avoids a square root.
        const float reach = (world->radius + m_ownerRadius) * 0.5f;
        const qelVec3 d = actor.vOrigin - m_rider.vOrigin;
        if (d.x * d.x + d.y * d.y + d.z * d.z > reach * reach) return;
        victims.Push(&actor);
    }
    void ReportOverflow() override {
        g_pSystem->Warning("qelRidingComponent: more than %d actor nodes pending; the crush stops short\n",
                           ACTOR_NODES_COUNT);
    }

    qelArray<qelActor*> victims{16};

private:
    // These references are held only for the length of one RideTick, where the walk is a local
    // object.
    const qelActor& m_owner;
    const qelActor& m_rider;
    float m_ownerRadius;
};

}  // namespace

qelRidingComponent::qelRidingComponent() = default;
qelRidingComponent::~qelRidingComponent() { m_pRider.Release(); }

// The unchecked cast relies on m_pRider holding nothing but puppets: OnCollide tests the class
// first, and a loaded link is registered as LINK_PUPPET.
qelPuppet* qelRidingComponent::Rider() const { return static_cast<qelPuppet*>(m_pRider.Get()); }

qelWorldComponent* qelRidingComponent::OwnerWorld() const {
    const qelActor* owner = GetOwner();
    return owner ? WorldOf(*owner) : nullptr;
}

// ---------------------------------------------------------------------------
// Set-up

void qelRidingComponent::Spawn() {
    qelAssert(m_pOwner);
    qelActor* owner = GetOwner();
    if (!owner) return;
    // The placed position is kept because Dismount moves the owner to wherever the ride ended;
    // ReturnHome needs the original.
    homePosition = owner->vOrigin;
    homeRegion = -1;
    auto* world = static_cast<qelWorldComponent*>(owner->AddComponent(&qelWorldComponent::s_runtimeClass));
    if (world) world->m_flags |= WCF_INVOKE_COLLIDE_CALLBACK;
    if (!m_pDefinition) return;
    // A definition without a weapon leaves -1, and OnCollide then refuses every ride with a
    // warning.
    m_pDefinition->GetInt("overrideWeapon", overrideWeapon, -1);
    m_pDefinition->GetInt("knockbackSfx", knockbackSfx, -1);
    m_pDefinition->GetInt("crushSfx", crushSfx, -1);
    m_pDefinition->GetFloat("minKnockbackVelocity", minKnockbackVelocity, DEFAULT_MIN_KNOCKBACK_VELOCITY);
}

void qelRidingComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    if (!owner) return;
    // The home region is read here rather than in Spawn; -1 records that the mount has none, and
    // ReturnHome then works from the position alone.
    if (const qelWorldComponent* world = OwnerWorld()) homeRegion = world->m_pRegion ? world->RegionIndex() : -1;
    if (auto* ai = static_cast<qelEnemyAIComponent*>(owner->FindComponent(&qelEnemyAIComponent::s_runtimeClass))) {
        ai->m_aiFlags |= MOUNT_AI_FLAG;
    }
    owner->m_events.Add(qelMakeDelegate("OnCollide", this, &qelRidingComponent::OnCollide));
}

// ---------------------------------------------------------------------------
// Mounting

// Definition data may give the rider fewer components than the ride works
// with: the ride then ends, or never starts, with a warning naming the actor.
bool qelRidingComponent::HasRideComponents(const qelPuppet& rider) {
    // The tests run in order and name the first component that is absent. The mount's own world
    // component comes first, and in that case the warning names the mount instead of the rider.
    const char* missing = nullptr;
    const qelActor* lacking = &rider;
    if (!OwnerWorld()) {
        missing = "world";
        lacking = GetOwner();
    } else if (!WorldOf(rider)) {
        missing = "world";
    } else if (!MovementOf(rider)) {
        missing = "movement";
    } else if (!ModeStateOf(rider)) {
        missing = "mode state";
    } else if (!rider.m_pPlayer) {
        missing = "player";
    }
    if (!missing) return true;
    // Tick repeats this check on each tick of a ride, so the flag limits the warning to one per
    // mount.
    if (!m_bWarnedMissing && lacking) {
        g_pSystem->Warning("qelRidingComponent: actor (TID: %i, type %i) has no %s component; it cannot ride\n",
                           lacking->TID, lacking->Type, missing);
    }
    m_bWarnedMissing = true;
    return false;
}

void qelRidingComponent::SetWeaponMountAnim(qelPuppet& rider) const {
    const qelPlayerWeapon* weapon = rider.m_pPlayer ? rider.m_pPlayer->WeaponActor() : nullptr;
    auto* track = weapon ? static_cast<qelAnimTrackComponent*>(weapon->m_pAnimTrackComponent) : nullptr;
    if (!track) return;
    if (track->GetOwner()) {
        // An animation the track does not have is not set; the track is only marked as having
        // completed its cycle. A rider without a player, weapon or track was already let go above.
        if (track->CheckAnimID(WEAPON_MOUNT_ANIM)) {
            track->Set(WEAPON_MOUNT_ANIM, 0.0f, 0);
        } else {
            track->Flags() |= ANF_CYCLECOMPLETED;
        }
    }
    track->Flags() |= ANF_CYCLECOMPLETED;
}

void qelRidingComponent::OnCollide(void* other) {
    qelActor* owner = GetOwner();
    qelAssert(owner && OwnerWorld());
    // A mount carries one rider at a time, so touches during a ride do nothing.
    if (!owner || m_pRider) return;
    if (overrideWeapon < 0) {
        g_pSystem->Warning("qelRidingComponent::OnCollide: Component has no weapon ID!\n");
        return;
    }
    // The event passes an untyped pointer, which must point to a qelGameObject. The class test
    // below then narrows it to a puppet, so other actors that bump into the mount are ignored.
    auto* object = static_cast<qelGameObject*>(other);
    if (!object || !object->IsKindOf(qelPuppet::s_runtimeClass)) return;
    auto* rider = static_cast<qelPuppet*>(object);
    // A puppet already riding another mount is turned away. Once HasRideComponents has passed, the
    // world, player and mount pointers below can be used without further tests.
    if ((rider->PlayerFlags & PF_MOUNTED) || !HasRideComponents(*rider)) return;

    m_pRider = rider;
    rider->vOrigin = owner->vOrigin;
    rider->yaw = owner->yaw;
    rider->pitch = owner->pitch;
    // The current weapon has to be noted before ChangeWeapon replaces it; Dismount and the death
    // case in Tick hand it back.
    previousWeapon = rider->m_pPlayer->m_currentWeapon;
    rider->m_pPlayer->ChangeWeapon(overrideWeapon);
    SetWeaponMountAnim(*rider);
    qelWorldComponent* world = OwnerWorld();
    // The rider was moved by writing its origin directly, so its region is brought in line with
    // the mount's.
    if (world->m_pRegion) WorldOf(*rider)->SetRegion(world->m_pRegion, false);
    rider->PlayerFlags |= PF_MOUNTED;
    // Rider and mount now share one origin, so the mount must stop being solid for as long as the
    // ride lasts.
    world->m_flags |= WCF_NONSOLID;
    owner->Flags = (owner->Flags | AF_HIDDEN) & ~AF_IMPORTANT;
}

// ---------------------------------------------------------------------------
// Riding

void qelRidingComponent::Tick() {
    qelPuppet* rider = Rider();
    if (!rider) return;
    // Checked again on each tick because RideTick, Crush and Dismount use the rider's components
    // without testing them all. The stale test comes first, so a stale rider's components are not
    // looked at.
    if (rider->IsStale() || !HasRideComponents(*rider)) {
        EndRide(*rider);
        return;
    }
    // A dead rider gets its weapon back at once, since Dismount requests the change only for a
    // rider whose state is not PS_DEAD.
    if (rider->Flags & AF_DEAD) rider->m_pPlayer->SetCurrentWeapon(previousWeapon);
    // Clearing PF_MOUNTED on the rider is the signal to get off; the next tick sees it and runs
    // Dismount.
    if (rider->PlayerFlags & PF_MOUNTED) {
        RideTick();
    } else {
        Dismount();
    }
}

// The rider steps off where it is; the mount shows again and is solid.
void qelRidingComponent::EndRide(qelPuppet& rider) {
    // The rider is changed before its reference is released and is not used afterwards. Without
    // the flag cleared, OnCollide would refuse this puppet on any mount.
    rider.PlayerFlags &= ~static_cast<uint32>(PF_MOUNTED);
    m_pRider.Release();
    qelActor* owner = GetOwner();
    if (!owner) return;
    owner->Flags &= ~AF_HIDDEN;
    if (qelWorldComponent* world = OwnerWorld()) world->m_flags &= static_cast<uint16>(~WCF_NONSOLID);
}

void qelRidingComponent::RideTick() {
    qelActor* owner = GetOwner();
    qelPuppet* rider = Rider();
    qelAssert(owner && OwnerWorld());
    if (!owner || !rider || !OwnerWorld()) return;
    const float reach = OwnerWorld()->radius;
    const qelVec3 extent(reach, reach, reach);
    qelCrushWalk walk(*owner, *rider, reach);
    // The box is centred on the rider, because the hidden mount stays where it was until Dismount
    // moves it. Each half side is the mount's radius.
    walk.Walk(qelBBox(rider->vOrigin - extent, rider->vOrigin + extent));
    for (qelActor* enemy : walk.victims) {
        // An earlier death may have taken this one too.
        if (!enemy->IsStale() && !(enemy->Flags & AF_DEAD)) Crush(*enemy, *rider);
    }
}

void qelRidingComponent::Crush(qelActor& enemy, qelPuppet& rider) {
    // Health goes straight to zero and OnDeath is called directly, so the enemy dies whatever
    // health it had left.
    enemy.Health = 0.0f;
    qelDamageInfo info = {};
    info.inflictor = &rider;
    info.source = &rider;
    info.hits = 1.0f;
    info.radius = 1.0f;
    info.flags = DF_NORMAL;
    info.hitValues[0] = 1.0f;
    info.hitValues[1] = 1.0f;
    info.boneID = -1;
    info.extra = -1;

    qelMovementComponent* body = MovementOf(enemy);
    const qelVec3& riderVelocity = MovementOf(rider)->velocity;
    // Only horizontal speed counts: a velocity of (3, 4, 10) gives 5, so a fall alone does not
    // knock an enemy away.
    const float speed = std::sqrt(riderVelocity.x * riderVelocity.x + riderVelocity.y * riderVelocity.y);
    // The threshold itself is enough for a knockback. An enemy without a movement component cannot
    // be thrown and is crushed in place, however fast the rider moves.
    if (body && speed >= minKnockbackVelocity) {
        // The push follows the rider's yaw, not its velocity: yaw 0 sends the enemy along +y, with
        // KNOCKBACK_LIFT upwards.
        body->velocity = qelVec3(qelMath::Sin(rider.yaw) * KNOCKBACK_SPEED, qelMath::Cos(rider.yaw) * KNOCKBACK_SPEED,
                                 KNOCKBACK_LIFT);
        body->airFriction = KNOCKBACK_AIR_FRICTION;
        // The flag must change before OnDeath, which receives this info.
        info.flags = DF_EXPLOSIVE;
        rider.PlaySound(knockbackSfx);
        qelScreenShakeEmitter::SpawnShake(KNOCKBACK_SHAKE, rider.vOrigin, KNOCKBACK_SHAKE_RADIUS, true);
    } else {
        rider.PlaySound(crushSfx);
    }
    enemy.OnDeath(info);
    // Set after OnDeath, so that the crushed mode replaces whatever mode the death left.
    if (qelModeStateComponent* modes = ModeStateOf(enemy)) modes->SetMode(CRUSHED_MODE, true);
}

// ---------------------------------------------------------------------------
// Dismounting

void qelRidingComponent::Dismount() {
    qelActor* owner = GetOwner();
    qelPuppet* rider = Rider();
    qelAssert(owner && OwnerWorld() && rider);
    if (!owner || !rider) return;
    // These pointers are used below without null tests and depend on the HasRideComponents check
    // in Tick. Another caller would have to make the same check first.
    qelWorldComponent* world = OwnerWorld();
    qelWorldComponent* riderWorld = WorldOf(*rider);
    qelMovementComponent* riderBody = MovementOf(*rider);

    // Only a living rider is put into the jump; a dead one keeps the state and mode of its death.
    if (!(rider->Flags & AF_DEAD)) {
        rider->state = PS_AIR;
        rider->PlayerFlags |= PF_JUMPING | PF_HASJUMPED | PF_NOAIRFRICTION;
        ModeStateOf(*rider)->SetMode(DISMOUNT_MODE, false);
    }

    world->m_flags &= static_cast<uint16>(~WCF_NONSOLID);
    owner->Flags &= ~AF_HIDDEN;
    owner->yaw = rider->yaw;
    owner->pitch = 0.0f;
    // The mount takes the rider's position before the rider is moved back below; in the other
    // order it would land on top of the rider. Its pitch is zeroed so that it stands level.
    owner->vOrigin = rider->vOrigin;
    if (world->m_pRegion && riderWorld->m_pRegion) world->SetRegion(riderWorld->m_pRegion, false);
    world->LinkArea();

    const float y = rider->yaw;
    // The gap covers both radii plus the clearance, so the two do not overlap: radii of 24 and 32
    // give 56 plus DISMOUNT_CLEARANCE.
    const float back = riderWorld->radius + world->radius + DISMOUNT_CLEARANCE;
    // Facing is (sin yaw, cos yaw), so subtracting it puts the rider behind the mount: at yaw 0 it
    // moves along -y.
    rider->vOrigin.x -= back * qelMath::Sin(y);
    rider->vOrigin.y -= back * qelMath::Cos(y);
    rider->vOrigin.z += DISMOUNT_RISE;
    // The search starts from the rider's present region. When no region holds the new point, the
    // rider keeps the region it had and is not linked again.
    if (qelRegion* landing = g_pWorld->FindRegionAtPoint(riderWorld->m_pRegion, rider->vOrigin)) {
        riderWorld->SetRegion(landing, false);
        riderWorld->LinkArea();
    }
    // The speed is applied along the facing, so the sign of DISMOUNT_BACK_SPEED decides between
    // forward and backward.
    riderBody->velocity = qelVec3(qelMath::Sin(y) * DISMOUNT_BACK_SPEED, qelMath::Cos(y) * DISMOUNT_BACK_SPEED,
                                  DISMOUNT_UP_SPEED);
    riderBody->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND;

    qelPlayer* player = rider->m_pPlayer;
    // The old weapon is requested through the pending slot with a delay, not switched at once. If
    // it can no longer be used, no change is requested.
    if (rider->state != PS_DEAD && player->CanUseWeapon(previousWeapon, false)) {
        player->m_pendingWeapon = previousWeapon;
        player->m_changeDelay = DISMOUNT_WEAPON_DELAY;
    }
    SetWeaponMountAnim(*rider);
    // From here the mount can take a new rider, as OnCollide tests this pointer.
    m_pRider.Release();

    const qelRegion* region = world->m_pRegion;
    // Read after the mount has taken the rider's region, so the flags are those of the place where
    // it was left. Without a region or region set they count as 0, and the mount stays.
    const uint32 setFlags = region && region->m_pRegionSet ? region->m_pRegionSet->flags1 : 0u;
    if (setFlags & (RSF_DEATHPIT | RSF_DAMAGE)) ReturnHome(*world);
}

// Left over a pit or a damaging floor, the mount would be lost: it goes back
// where it was placed, without region events.
void qelRidingComponent::ReturnHome(qelWorldComponent& world) {
    if (homeRegion < 0) {
        // With no home region on record, SetPosition gets only the point to work from.
        world.SetPosition(homePosition, false);
        return;
    }
    // Origin and region are both set before LinkArea, which links the mount at its new place.
    GetOwner()->vOrigin = homePosition;
    world.SetRegionIndex(homeRegion, false);
    world.LinkArea();
}

// ---------------------------------------------------------------------------
// Saves

void qelRidingComponent::Serialize(qelBlockArchive& archive) {
    // The blocks are read back by position, so their order must stay the same as in Deserialize.
    qelComponent::Serialize(archive);
    archive.Write(overrideWeapon);
    archive.Write(previousWeapon);
    // The rider is saved as an object link, not a pointer; Deserialize reads it as an int32 id,
    // where 0 stands for no rider.
    qelSaveManager::WriteObjectLink(archive, m_pRider.Get());
    archive.Write(knockbackSfx);
    archive.Write(crushSfx);
    archive.Write(minKnockbackVelocity);
    archive.Write(homePosition);
    archive.Write(homeRegion);
}

void qelRidingComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    int32 riderID = 0;
    ReadSavedBlock(archive, overrideWeapon, "override weapon");
    ReadSavedBlock(archive, previousWeapon, "previous weapon");
    ReadSavedBlock(archive, riderID, "rider");
    ReadSavedBlock(archive, knockbackSfx, "knockback sound");
    ReadSavedBlock(archive, crushSfx, "crush sound");
    ReadSavedBlock(archive, minKnockbackVelocity, "minimum knockback velocity");
    ReadSavedBlock(archive, homePosition, "home position");
    ReadSavedBlock(archive, homeRegion, "home region");
    // Any rider held before the load is dropped first, so a failed load or an id of 0 leaves the
    // mount free.
    m_pRider.Release();
    if (archive.HasFailed() || riderID == 0 || !g_pSaveManager) return;
    // Resolved once every object is loaded; an id that names no puppet
    // leaves the mount without a rider.
    g_pSaveManager->AddObjectLink(LINK_PUPPET, &m_pRider, static_cast<uint64>(static_cast<uint32>(riderID)));
}
