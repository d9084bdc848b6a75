/*
 * Carries one player slot through its life: taking a puppet, resetting at several depths, ticking,
 * warping and reaching its weapon actors. Tick refreshes the viewport, copies the puppet's health
 * into the record, steps the weapons and ends with the warp check. A puppet has to be attached
 * before InitForActor, which reads the region from it. Puppet() checks the class of what the slot
 * holds, so steps that go through it do nothing for a slot without a real puppet.
 */
#include "game/player/player.h"

#include "game/cinema/cinemaPlayer.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "network/netProtocol.h"
#include "network/network.h"
#include "system/system.h"

namespace {

constexpr int32 ACTOR_PLAYER_START = 100;
constexpr int32 ACTOR_WARP_DESTINATION = 20001;

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

qelGameMode* Mode() { return qelGame::cLocal->m_pGameModeObject.Get(); }

// A tag of 0 or more wants the warp destination with that TID, while a negative tag takes any
// player start. Tag 7 accepts type 20001 with TID 7; tag -1 accepts type 100. Actors without a
// world component are refused because TeleportToActor reads the region from it unchecked.
bool IsTeleportTarget(const qelActor& actor, int32 tag) {
    if (!actor.m_pWorldComponent) return false;
    if (tag >= 0) return actor.Type == ACTOR_WARP_DESTINATION && actor.TID == tag;
    return actor.Type == ACTOR_PLAYER_START;
}

}  // namespace

qelPlayer::qelPlayer() : m_name(DEFAULT_NAME), m_skinName(DEFAULT_SKIN) {}

qelPlayer::~qelPlayer() {
    m_weapons.Empty();
    m_puppet.Release();
}

qelPuppet* qelPlayer::Puppet() const {
    qelGameObject* puppet = m_puppet.Get();
    return puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass) ? static_cast<qelPuppet*>(puppet) : nullptr;
}

// The weapon actors go with the puppet: both come back with the next
// InitForActor.
void qelPlayer::Reset() {
    // The reference is let go first, so ResetLifeState below finds no puppet and resets the record
    // alone.
    m_puppet.Release();
    ReleaseWeaponActors();
    m_pView = nullptr;
    m_bAltAmmo = 0;
    m_cmd.Clear();
    m_viewOffset.Clear();
    m_zoomAmount = 0.0f;
    ResetLifeState();
    BuildWeaponList();
}

void qelPlayer::InitForActor() {
    qelActor* actor = static_cast<qelActor*>(m_puppet.Get());
    qelAssert(actor && "m_pActor");
    if (!actor) return;
    qelWorldComponent* world = WorldOf(actor);
    qelAssert(world && "m_pActor->WorldComponent()");
    m_changeDelay = 0;
    m_pendingWeapon = -1;
    m_viewOffset.Clear();
    m_zoomAmount = 0.0f;
    // An unknown place is stored as -1.
    m_regionIndex = world && g_pWorld ? g_pWorld->RegionIndex(world->Region()) : -1;
    SpawnWeapons();
}

// Lighter than ResetLifeState: the current weapon, inventory, voice and alternate ammo choice
// survive.
void qelPlayer::ResetForSpawn() {
    m_health = BASE_HEALTH;
    m_changeDelay = 0;
    m_zoomAmount = 0.0f;
    m_lightTime = 0.0f;
    m_pendingWeapon = -1;
    m_previousWeapon = -1;
    if (qelPuppet* puppet = Puppet()) {
        puppet->ResetMovement();
        // Both copies of the health are set because Tick overwrites m_health with the puppet's
        // value.
        puppet->Health = BASE_HEALTH;
    }
    m_viewOffset.Clear();
}

void qelPlayer::ResetLifeState() {
    m_pendingWeapon = -1;
    m_previousWeapon = -1;
    m_currentWeapon = 0;
    m_changeDelay = 0;
    m_zoomAmount = 0.0f;
    m_lightTime = 0.0f;
    m_bAltAmmo = 0;
    m_health = BASE_HEALTH;
    m_viewOffset.Clear();
    m_inventory.Reset();
    m_voice.SetDefaults();
    if (qelPuppet* puppet = Puppet()) {
        puppet->jumpScale = 1.0f;
        // Undoes the non-solid flag that ResetActor sets. The cast is needed because ~ widens the
        // flag to int.
        if (qelWorldComponent* world = WorldOf(puppet)) world->m_flags &= static_cast<uint16>(~WCF_NONSOLID);
    }
}

// Takes the puppet out of play without releasing it: it stays attached, but hidden, non-solid and
// dead. With AF_DEAD set, CommandsToRun allows up to 15 queued commands a tick instead of 4.
void qelPlayer::ResetActor() {
    qelPuppet* puppet = Puppet();
    if (!puppet) return;
    if (qelPlayerWeapon* weapon = WeaponActorAt(m_currentWeapon)) weapon->StopLoopingSounds();
    for (qelParticle* particle = qelParticle::FirstLive(); particle; particle = particle->NextLive()) {
        if (!particle->m_bRemove) particle->OnActorRemoved(puppet);
    }
    if (qelWorldComponent* world = WorldOf(puppet)) world->m_flags |= WCF_NONSOLID;
    puppet->PlayerFlags |= PF_DEAD | PF_GOD;
    puppet->Flags |= AF_HIDDEN | AF_DEAD;
}

// Only the actor references go; the entries keep their owned flags and ammo pointers.
void qelPlayer::ReleaseWeaponActors() {
    for (playerWeaponEntry_t& entry : m_weapons) entry.actor.Release();
}

void qelPlayer::AttachPuppet(qelActor* puppet, int32 playerID) {
    m_puppet.Assign(puppet);
    m_id = playerID;
    // m_pPlayer belongs to qelPuppet, so another kind of actor is held but gets no link back, and
    // Puppet() returns null for it.
    if (puppet && puppet->IsKindOf(qelPuppet::s_runtimeClass)) static_cast<qelPuppet*>(puppet)->m_pPlayer = this;
}

void qelPlayer::Tick() {
    m_tickCount++;
    // Comes before the cinema test so that the viewport follows the window size and player count
    // even while a cinema stops the rest of the tick.
    UpdateViewport();
    if (g_pCinemaPlayer && g_pCinemaPlayer->Enabled()) return;
    qelPuppet* puppet = Puppet();
    if (puppet) m_health = puppet->Health;
    if (m_state == PLAYER_INLEVEL) {
        ShowCurrentWeaponMesh();
        if (qelGameMode* mode = Mode()) mode->CheckDeadPlayer(m_id);
        TickWeapons();
    } else if (m_state == PLAYER_OUTOFPLAY && qelGame::cLocal->IsLocalPlayer(this) && (m_cmd.buttons & BC_ATTACK)) {
        // Pressing attack while out of play asks to join the level. A client can only send the
        // request to the host; otherwise the mode is told directly.
        if (g_pNetwork->GetRole() == NETROLE_CLIENT) {
            g_pNetwork->PushCommand(qelNetProtocol::Send::PlayerInPlay(static_cast<uint8>(m_id)));
        } else if (qelGameMode* mode = Mode()) {
            mode->SetPlayerInPlay(m_id);
        }
    }
    if (m_lightTime > 0.0f) {
        m_lightTime -= TICK_SECONDS;
        if (m_lightTime < 0.0f) m_lightTime = 0.0f;
    }
    CheckWarpArea();
}

// Halves round toward 0; y counts from the bottom of the window, so the
// upper half is the one moved up by the height.
void qelPlayer::UpdateViewport() {
    // In a 1280x720 window with three local players, the first gets 1280x360 at y 360, and the
    // other two get 640x360 at y 0, with x 0 and 640. A player who is not local, or is alone,
    // keeps the whole window.
    playerViewport_t viewport{0, 0, g_pSystem->VideoWidth(), g_pSystem->VideoHeight()};
    const int32 local = qelGame::cLocal->GetLocalIndex(this);
    const int32 count = qelGame::cLocal->CountActiveLocalPlayers();
    if (local >= 0 && count >= 2 && count <= 4) {
        viewport.height /= 2;
        const bool upper = local == 0 || (count == 4 && local == 1);
        if (upper) viewport.y += viewport.height;
        if (count == 3 && local > 0) {
            viewport.width /= 2;
            if (local == 2) viewport.x += viewport.width;
        } else if (count == 4) {
            viewport.width /= 2;
            if (local == 1 || local == 3) viewport.x += viewport.width;
        }
    }
    m_viewport = viewport;
}

// The third-person weapon mesh is the attachment whose place in the list is
// the current weapon's mesh index.
void qelPlayer::ShowCurrentWeaponMesh() {
    const qelPlayerWeapon* weapon = WeaponActor();
    qelPuppet* puppet = Puppet();
    if (!weapon || !puppet || !puppet->m_pRenderMeshComponent) return;
    auto* mesh = static_cast<qelRenderMeshComponent*>(puppet->m_pRenderMeshComponent);
    // Every attachment is set on each call, so a weapon change also hides the previous mesh. An
    // index that matches none hides them all.
    const uint32 count = mesh->AttachedMeshes().Length();
    for (uint32 i = 0; i < count; i++) {
        mesh->SetAttachedMeshVisibility(i, static_cast<int32>(i) == weapon->charMeshIndex);
    }
}

void qelPlayer::CheckWarpArea() {
    qelPuppet* puppet = Puppet();
    if (!puppet || !(puppet->PlayerFlags & PF_INWARPAREA)) return;
    qelWorldComponent* world = WorldOf(puppet);
    if (!world || !world->Region() || (world->m_flags & WCF_ON_PLATFORM)) return;
    qelRegion* region = world->Region();
    const qelRegionSet* set = region->m_pRegionSet;
    if (!set || !(set->flags1 & RSF_TELEPORT)) return;
    if (!world->OnGround() && !(set->flags1 & RSF_TELEPORTAIR)) return;
    // Cleared before the warp so that one entry triggers it once. If no target is found, nothing
    // is tried again until the flag is set anew.
    puppet->PlayerFlags &= ~static_cast<uint32>(PF_INWARPAREA);
    if (set->flags3 & RSF3_LOCALTELEPORT) {
        TeleportToActor(set->args[2], true);
    } else if (qelGameMode* mode = Mode()) {
        mode->PlayerEnteredLevelWarp(m_id, region);
    }
}

// The first matching actor in iteration order wins. Without a match the puppet stays where it is
// and the result is false.
bool qelPlayer::TeleportToActor(int32 tag, bool effect) {
    qelPuppet* puppet = Puppet();
    if (!puppet) return false;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        if (!IsTeleportTarget(*actor, tag)) continue;
        const qelWorldComponent* place = WorldOf(actor);
        const int32 region = g_pWorld ? g_pWorld->RegionIndex(place->Region()) : -1;
        puppet->Teleport(actor->vOrigin, actor->yaw, region, effect);
        // Other callers may arrive with the flag still set; clearing it keeps a pending area warp
        // from firing after this one.
        puppet->PlayerFlags &= ~static_cast<uint32>(PF_INWARPAREA);
        return true;
    }
    return false;
}

qelPlayerWeapon* qelPlayer::WeaponActorAt(int32 index) const {
    if (index < 0 || index >= WeaponCount()) return nullptr;
    qelGameObject* weapon = m_weapons[static_cast<uint32>(index)].actor.Get();
    return weapon && weapon->IsKindOf(qelPlayerWeapon::s_runtimeClass) ? static_cast<qelPlayerWeapon*>(weapon)
                                                                          : nullptr;
}

qelPlayerWeapon* qelPlayer::WeaponActor() const { return WeaponActorAt(m_currentWeapon); }

void qelPlayer::SetWeaponActor(qelPlayerWeapon* weapon) {
    // The weapon's own number comes first, then the current entry, with a negative current index
    // read as 0. Weapon 5 on a list of three entries grows the list to six and fills the last.
    const int32 index = weapon && weapon->m_weaponID >= 0 ? weapon->m_weaponID : (m_currentWeapon < 0 ? 0 : m_currentWeapon);
    while (WeaponCount() <= index) m_weapons.PushNew();
    // The reference is taken only after the list has grown, since growing may move the entries.
    playerWeaponEntry_t& entry = m_weapons[static_cast<uint32>(index)];
    entry.actor.Assign(weapon);
    entry.owned = weapon != nullptr;
    m_currentWeapon = index;
    if (weapon) weapon->m_pOwner = this;
}

uint32 qelPlayer::WeaponFlags(int32 weaponID) const {
    const qelPlayerWeapon* weapon = WeaponActorAt(weaponID);
    return weapon ? weapon->m_weaponFlags : 0;
}
