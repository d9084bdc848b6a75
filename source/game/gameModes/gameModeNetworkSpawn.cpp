// Where network players come into a level and come back after a death: the
// spawn spots, the choice among them, the puppets at the level's start and
// the common respawn.

#include "core/assert.h"
#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetwork.h"
#include "game/levelData/regionFlags.h"
#include "game/particles/particle.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/world/region.h"
#include "game/world/world.h"
#include "math/random.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace {

constexpr int32 ACTOR_PUPPET = 20000;
constexpr int32 ACTOR_WARP_DESTINATION = 20001;

qelRegion* RegionOf(const qelActor& actor) {
    const auto* world = static_cast<const qelWorldComponent*>(actor.m_pWorldComponent);
    return world ? world->m_pRegion : nullptr;
}

// A warp destination inside a teleport region would send the player on.
bool IsSpawnSpot(const qelActor& actor) {
    const qelRegion* region = RegionOf(actor);
    // An actor without a region is refused, since a respawn passes the spot's region index to the
    // teleport.
    if (!region) return false;
    if (actor.Type == qelGameModeNetwork::ACTOR_MP_PLAYER_START) return true;
    if (actor.Type != ACTOR_WARP_DESTINATION) return false;
    // A region without a region set carries no teleport flag, so its warp destination counts as a
    // spot.
    return !region->m_pRegionSet || !(region->m_pRegionSet->flags1 & RSF_TELEPORT);
}

// Squared distances order the same way as real ones, so comparing them needs no square root.
float DistanceSquared(const qelVec3& a, const qelVec3& b) {
    const qelVec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// A puppet that counts when spots are weighed: its player plays and it lives.
bool LivingPlayer(qelPlayer& player) {
    const qelPuppet* puppet = player.Puppet();
    return player.m_state == PLAYER_INLEVEL && puppet && puppet->Health > 0.0f;
}

}  // namespace

int32 qelGameModeNetwork::RegionIndexOf(const qelActor& actor) {
    const qelRegion* region = RegionOf(actor);
    return region && g_pWorld ? g_pWorld->RegionIndex(region) : -1;
}

void qelGameModeNetwork::CollectSpawnSpots() { CollectSpawnSpots(m_spawnSpots); }

// Appends without emptying the array first, so a caller that wants a fresh list must clear it. The
// order matters as well: the host sends a spot as its index, and the receiver looks that index up
// in its own list.
void qelGameModeNetwork::CollectSpawnSpots(qelArray<qelActor*>& spots) {
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        if (IsSpawnSpot(*actor)) spots.Push(actor);
    }
}

int32 qelGameModeNetwork::ChooseSpawnSpot(const qelPlayer& player) {
    // The list is filled on first use and kept until PreNewMap empties it, so the actor pointers
    // in it must not outlive the level.
    if (m_spawnSpots.Length() == 0) CollectSpawnSpots();
    return FarthestFromTheLiving(m_spawnSpots, &player);
}

// For each spot the distance to its nearest living player is found, and the spot where that
// distance is largest wins. If spot 0 has players at squared distances 100 and 900 and spot 1 at
// 400 and 500, the nearest are 100 and 400, so spot 1 is chosen. Between equal spots the lower
// index stays.
int32 qelGameModeNetwork::FarthestFromTheLiving(const qelArray<qelActor*>& spots, const qelPlayer* ignored) {
    const int32 count = static_cast<int32>(spots.Length());
    if (count == 0) return -1;
    int32 best = -1;
    float bestDistance = 0.0f;
    for (int32 i = 0; i < count; i++) {
        const qelVec3& spot = spots[static_cast<uint32>(i)]->vOrigin;
        float nearest = 0.0f;
        bool any = false;
        for (int32 id = 0; id < SCORE_ROWS; id++) {
            qelPlayer* other = qelGame::cLocal->GetPlayer(id);
            if (!other || other == ignored || !LivingPlayer(*other)) continue;
            const float d = DistanceSquared(spot, other->Puppet()->vOrigin);
            if (!any || d < nearest) nearest = d;
            any = true;
        }
        if (nearest > bestDistance) {
            bestDistance = nearest;
            best = i;
        }
    }
    // With no living player to measure, or with one exactly on each spot, the nearest distance is
    // 0 everywhere and never beats the starting 0. So best is still -1 and the choice is random.
    return best >= 0 ? best : qelMath::RandMax(count);
}

qelActor* qelGameModeNetwork::FindPlayerStart(int32 playerID) {
    const char* mode = GetClass()->m_pName;
    qelPlayer* player = CheckedPlayer(playerID, "FindPlayerStart");
    if (!player) return nullptr;
    qelActor* start = nullptr;
    qActorIterator actors;
    while (qelActor* actor = actors.GetNext()) {
        // Only a network start with a region will do here; warp destinations serve for respawns
        // but not for creating the puppet.
        if (actor->Type == ACTOR_MP_PLAYER_START && RegionOf(*actor)) {
            start = actor;
            break;
        }
    }
    if (!start) {
        qelGame::cLocal->Error("%s::FindPlayerStart: Invalid player spawns\n", mode);
        return nullptr;
    }
    qelActor* puppet = g_pActorFactory->Spawn(ACTOR_PUPPET, start->vOrigin, start->yaw, start->pitch, start->roll,
                                              false, static_cast<int16>(RegionIndexOf(*start)));
    if (!puppet) {
        qelGame::cLocal->Error("%s::FindPlayerStart: Unable to spawn player\n", mode);
        return nullptr;
    }
    puppet->TID = start->TID;
    qelAssert(puppet->IsKindOf(qelPuppet::s_runtimeClass) && "pPlayerActor->InstanceOf<qelPuppet>()");
    // The puppet is attached to its player record before its components are spawned; keep this
    // order, as component start-up may look for the player.
    player->AttachPuppet(puppet, playerID);
    puppet->SpawnComponents();
    return puppet;
}

// The authority picks the spot and sends its index, so the peers place the puppet at the same one
// instead of choosing for themselves. RespawnPlayer is virtual, so a mode's own respawn rules
// apply here too.
void qelGameModeNetwork::RespawnAndBroadcast(int32 playerID) {
    if (!g_pNetwork->IsAuthority()) return;
    if (!CheckedPlayer(playerID, "RespawnAndBroadcast")) return;
    const int32 index = RespawnPlayer(playerID, -1);
    g_pNetwork->PushCommand(qelNetProtocol::Send::RespawnPlayer(static_cast<uint8>(playerID), index));
}

int32 qelGameModeNetwork::RespawnPlayer(int32 playerID, int32 startIndex) {
    return RespawnCommon(playerID, startIndex, true);
}

int32 qelGameModeNetwork::RespawnCommon(int32 playerID, int32 startIndex, bool detachParticles) {
    qelPlayer* player = CheckedPlayer(playerID, "RespawnPlayer");
    if (!player) return -1;
    qelPuppet* puppet = player->Puppet();
    if (puppet && detachParticles) {
        for (qelParticle* particle = qelParticle::FirstLive(); particle; particle = particle->NextLive()) {
            particle->OnActorRemoved(puppet);
        }
    }
    player->m_state = PLAYER_INLEVEL;
    player->m_bAltAmmo = 0;
    if (auto* world = puppet ? static_cast<qelWorldComponent*>(puppet->m_pWorldComponent) : nullptr) {
        // Clears the non-solid flag, so a puppet that lost its collision, for instance on death,
        // comes back solid.
        world->m_flags &= static_cast<uint16>(~WCF_NONSOLID);
    }
    player->ResetForSpawn();
    player->BuildWeaponList();
    // Host and clients alike: the player comes back holding what he owns,
    // not the weapon he died with.
    player->HoldOwnedWeapon();
    if (qelPlayerWeapon* weapon = player->WeaponActor()) weapon->Raise();
    if (puppet) {
        puppet->ResetMovement();
        AfterMovementReset(*puppet);
        // Must follow ResetForSpawn, so that the puppet gets the new life's health and not the
        // value left from the death.
        puppet->Health = player->m_health;
    }
    player->SetupSkin(player->m_skinName.c_str(), false);
    int32 index = startIndex;
    if (index == -1) index = ChooseSpawnSpot(*player);
    // When the index came from the host, ChooseSpawnSpot was not called and the list may still be
    // empty; without this the index would match no spot and the puppet would stay where it is.
    if (m_spawnSpots.Length() == 0) CollectSpawnSpots();
    if (puppet && index >= 0 && index < static_cast<int32>(m_spawnSpots.Length())) {
        const qelActor& spot = *m_spawnSpots[static_cast<uint32>(index)];
        puppet->Teleport(spot.vOrigin, spot.yaw, RegionIndexOf(spot), false);
    }
    // Raised after the teleport, so handlers see the puppet at its new place.
    if (puppet) puppet->m_events.Invoke("OnRespawn");
    return index;
}

bool qelGameModeNetwork::WeaponDefined(int32 weapon, const char* operation) {
    if (qelGame::cLocal->m_weaponDefs.GetEntry(weapon)) return true;
    static uint64 s_reported = 0;
    // One bit per weapon remembers what was reported, so weapon 5 uses bit 5 (value 32) and is
    // named once per program run, whichever operation asks first. An id outside 0 to 63 gets no
    // bit and is reported on each ask in developer mode.
    const uint64 bit = weapon >= 0 && weapon < 64 ? uint64(1) << weapon : 0;
    if (developer.GetInt() <= 0 || (s_reported & bit)) return false;
    s_reported |= bit;
    qelGame::cLocal->Warning("%s: weapon %d has no definition; nothing given\n", operation, weapon);
    return false;
}

int32 qelGameModeNetwork::AmmoMaximum(const qelPlayer& player, int32 weapon) {
    // An id outside the player's weapon list answers 0, the same as a weapon that uses no ammo.
    if (weapon < 0 || weapon >= player.WeaponCount()) return 0;
    const playerAmmo_t* ammo = player.m_weapons[static_cast<uint32>(weapon)].pAmmo;
    return ammo && ammo->info ? ammo->info->max : 0;
}
