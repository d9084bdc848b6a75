// The receivers of the game-event messages: the host's damage, deaths,
// spawns, pickups and removals replayed on a client, and the weapon, play
// and team choices both sides exchange. DoCommand has read the fields and
// checked the role. Every field comes from a peer: a player, weapon, team
// or start spot that names nothing here is ignored with a counted warning,
// and objects are looked up by NETID and class before they are used.

#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameModeNetEvents.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/pickups/pickup.h"
#include "game/pickups/pickupFall.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "network/netGameText.h"
#include "network/netProtocol.h"
#include "network/network.h"

namespace Recv = qelNetProtocol::Recv;

namespace {

// The effect played where a pickup appears.
constexpr int32 PICKUP_SPAWN_PARTICLE = 285;

int32 s_ignored = 0;

void Ignore(const char* receiver, const char* what, int32 value) {
    s_ignored++;
    NetGame_Warning("qelNetProtocol::Recv::%s: ignored: %s %i\n", receiver, what, value);
}

bool Playing() { return qelGame::cLocal && qelGame::cLocal->m_gameState == GS_LEVEL; }

// Null for an id past the records; the receivers read such messages and
// leave them.
qelPlayer* Player(int32 id) {
    if (!qelGame::cLocal || id < 0 || id >= MAX_NETPLAYERS) return nullptr;
    return qelGame::cLocal->GetPlayer(id);
}

// The player a host takes a message about from the node: only the node's own.
qelPlayer* NodesPlayer(int32 node, int32 id) {
    qelPlayer* player = Player(id);
    if (!player) return nullptr;
    if (g_pNetwork->IsServer() && player->m_netNode != node) return nullptr;
    return player;
}

bool ValidWeapon(const qelPlayer& player, int32 weapon) { return weapon >= 0 && weapon < player.WeaponCount(); }

qelDamageInfo ReadDamage(qelNetFields& in, qelActor*& target) {
    target = g_pNetwork->GetNetActor(in.Int16());
    qelDamageInfo info = {};
    info.source = g_pNetwork->GetNetActor(in.Int16());
    info.hits = in.Float();
    info.radius = in.Float();
    info.flags = in.UInt32();
    in.DamageValues(info.hitValues);
    info.boneID = -1;
    return info;
}

qelRegion* RegionOf(const qelActor& actor) {
    const auto* world = static_cast<const qelWorldComponent*>(actor.m_pWorldComponent);
    return world ? world->Region() : nullptr;
}

void GiveFallingBody(qelActor& pickup) {
    if (qelMovementComponent* body = Pickup_AddFallingBody(pickup)) body->ApplyProperties(body->m_pDefinition);
}

// The actor of the type at the origin, or null (warned) when the factory
// makes none or it is not of the class the message spawns. Only pickups
// carry frame sets: any other actor would end the game when bound, so it is
// removed again, unbound.
qelActor* SpawnNetPickup(const char* receiver, int16 netID, uint32 typeID, const qelVec3& origin,
                         const qelRuntimeClass& kind) {
    qelActor* actor = g_pActorFactory ? g_pActorFactory->Spawn(static_cast<int32>(typeID), origin, 0.0f, 0.0f, 0.0f,
                                                               true, -1)
                                      : nullptr;
    if (!actor) {
        NetGame_Warning("qelNetProtocol::Recv::%s: Unknown object type ID: (%i)\n", receiver,
                        static_cast<int32>(typeID));
        return nullptr;
    }
    if (!actor->IsKindOf(kind)) {
        NetGame_Warning("qelNetProtocol::Recv::%s: What is %i? Because it isn't a pickup!\n", receiver,
                        static_cast<int32>(typeID));
        actor->Remove();
        return nullptr;
    }
    g_pNetwork->NetObjAssignIDForce(actor, netID);
    GiveFallingBody(*actor);
    return actor;
}

}  // namespace

int32 qelNetProtocol::IgnoredMessages() { return s_ignored; }

bool Recv::SimOnDamage(int32, qelNetFields& in) {
    qelActor* target = nullptr;
    qelDamageInfo info = ReadDamage(in, target);
    if (!target) {
        NetGame_Printf("qelNetProtocol::Recv::SimOnDamage: target is NULL\n");
    } else if (Playing()) {
        target->Damage(info);
    }
    return true;
}

bool Recv::SimOnDeath(int32, qelNetFields& in) {
    qelActor* target = nullptr;
    qelDamageInfo info = ReadDamage(in, target);
    if (!target) {
        NetGame_Printf("qelNetProtocol::Recv::SimOnDeath: target is NULL\n");
    } else if (Playing()) {
        target->OnDeath(info);
    }
    return true;
}

// The host sends the spot its respawn used, -1 when it found none; a
// lower number names nothing. A spot past the mode's list is the mode's
// respawn to leave alone, since only it holds the list.
bool Recv::RespawnPlayer(int32, qelNetFields& in) {
    const uint8 id = in.Byte();
    const int32 spot = in.Int32();
    qelPlayer* player = Player(id);
    if (!player || !player->Puppet() || !Playing() || !gameModeNet::HasMode()) return true;
    if (spot < -1) {
        Ignore("RespawnPlayer", "start spot", spot);
        return true;
    }
    gameModeNet::RespawnPlayer(id, spot);
    return true;
}

bool Recv::SpawnParticle(int32, qelNetFields& in) {
    const qelNetParticleSpawn spawn = in.ParticleSpawn();
    if (!Playing() || !qelGame::cParticleManager) return true;
    qelParticle* particle = qelGame::cParticleManager->SpawnNetParticleClient(
        spawn.typeID, spawn.definition, g_pNetwork->GetNetActor(spawn.owner), spawn.velocity, spawn.origin,
        spawn.rotation, g_pNetwork->GetNetParticle(spawn.source), spawn.impact, static_cast<uint16>(spawn.flags));
    if (particle && spawn.netID != -1) g_pNetwork->NetObjAssignIDForce(particle, spawn.netID);
    return true;
}

bool Recv::SpawnPickup(int32, qelNetFields& in) {
    const int16 netID = in.Int16();
    const uint32 typeID = in.UInt32();
    const qelVec3 origin = in.Vec3();
    if (!Playing()) return true;
    qelActor* pickup = SpawnNetPickup("SpawnPickup", netID, typeID, origin, qelPickup::s_runtimeClass);
    if (pickup && qelGame::cParticleManager) {
        qelGame::cParticleManager->SpawnParticleByIndex(PICKUP_SPAWN_PARTICLE, pickup, qelVec3(0.0f, 0.0f, 0.0f),
                                                        pickup->vOrigin, qelQuat(), RegionOf(*pickup), nullptr, 0);
    }
    return true;
}

bool Recv::SpawnModdedWeapon(int32, qelNetFields& in) {
    const int16 netID = in.Int16();
    const uint32 typeID = in.UInt32();
    const qelVec3 origin = in.Vec3();
    const int32 value = in.Int32();
    if (!Playing()) return true;
    qelActor* weapon = SpawnNetPickup("SpawnModdedWeapon", netID, typeID, origin, qelWeaponPickup::s_runtimeClass);
    if (weapon) static_cast<qelWeaponPickup*>(weapon)->giveAmmo = value;
    return true;
}

bool Recv::PickupObject(int32, qelNetFields& in) {
    const int16 netID = in.Int16();
    const uint8 id = in.Byte();
    qelGameObject* object = g_pNetwork->NetObjGet(netID);
    if (!Playing() || !object) return true;
    if (!object->IsKindOf(qelPickup::s_runtimeClass)) {
        NetGame_Warning("qelNetProtocol::Recv::PickupObject: What is NetID %i? Because it isn't a pickup!\n",
                        static_cast<int32>(object->NetID));
        return true;
    }
    qelPlayer* player = Player(id);
    qelPuppet* pawn = player ? player->Puppet() : nullptr;
    if (!pawn) {
        Ignore("PickupObject", "a player without a pawn", id);
        return true;
    }
    static_cast<qelPickup*>(object)->OnTouch(pawn);
    return true;
}

bool Recv::RemoveObject(int32, qelNetFields& in) {
    const int16 netID = in.Int16();
    qelGameObject* object = g_pNetwork->NetObjGet(netID);
    if (!Playing() || !object) return true;
    if (object->IsKindOf(qelPuppet::s_runtimeClass)) {
        qelGame::cLocal->Error(
            "qelNetProtocol::Recv::RemoveObject: Ignoring attempt to remove qelPuppet (bad timing or wrong task)");
        return true;
    }
    g_pNetwork->NetObjReleaseID(object);
    object->Remove();
    return true;
}

bool Recv::BeginIntermission(int32, qelNetFields& in) {
    const int32 seconds = in.Int32();
    gameModeNet::BeginIntermission(static_cast<float>(seconds));
    return true;
}

bool Recv::RoundReset(int32, qelNetFields&) {
    gameModeNet::RoundReset();
    return true;
}

bool Recv::RoundStart(int32, qelNetFields&) {
    gameModeNet::RoundStart();
    return true;
}

bool Recv::FragTagMonkey(int32, qelNetFields& in) {
    const int32 id = in.Int32();
    if (id >= MAX_NETPLAYERS || id < -1) {
        Ignore("FragTagMonkey", "player", id);
        return true;
    }
    gameModeNet::SetTagged(id);
    return true;
}

bool Recv::GiveWeapon(int32, qelNetFields& in) {
    const int32 id = in.Int32();
    const int32 weapon = in.Int32();
    const int32 amount = in.Int32();
    qelPlayer* player = Player(id);
    if (!player) return true;
    if (!ValidWeapon(*player, weapon)) {
        Ignore("GiveWeapon", "weapon", weapon);
        return true;
    }
    player->GiveWeapon(weapon, amount);
    player->ChangeWeapon(weapon);
    return true;
}

bool Recv::AutoSwitchWeapon(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    const bool autoSwitch = in.Byte() != 0;
    qelPlayer* player = NodesPlayer(node, id);
    if (!player) return true;
    player->m_bAutoSwitch = autoSwitch ? 1 : 0;
    if (g_pNetwork->IsServer()) g_pNetwork->PushCommand(qelNetProtocol::Send::AutoSwitchWeapon(id, autoSwitch));
    return true;
}

bool Recv::SelectWeapon(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    const int32 weapon = in.Int32();
    qelPlayer* player = NodesPlayer(node, id);
    if (!player || !Playing()) return true;
    if (!ValidWeapon(*player, weapon)) {
        Ignore("SelectWeapon", "weapon", weapon);
        return true;
    }
    player->ChangeWeapon(weapon);
    return true;
}

bool Recv::PlayerOutOfPlay(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    if (NodesPlayer(node, id) && Playing()) gameModeNet::SetPlayerOutOfPlay(id);
    return true;
}

bool Recv::PlayerInPlay(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    if (NodesPlayer(node, id) && Playing()) gameModeNet::SetPlayerInPlay(id);
    return true;
}

bool Recv::PlayerEliminated(int32, qelNetFields& in) {
    const uint8 id = in.Byte();
    const uint8 flag = in.Byte();
    if (id < MAX_NETPLAYERS) gameModeNet::SetInRound(id, flag != 0);
    return true;
}

// Teams are numbered 0 and 1; the team tables index with the number.
bool Recv::SetTeam(int32, qelNetFields& in) {
    const uint8 id = in.Byte();
    const int32 team = in.Int32();
    qelPlayer* player = Player(id);
    if (!player) return true;
    if (team != 0 && team != 1) {
        Ignore("SetTeam", "team", team);
        return true;
    }
    player->m_team = team;
    return true;
}

bool Recv::TeamChangeRequest(int32 node, qelNetFields& in) {
    const uint8 id = in.Byte();
    const int32 team = in.Int32();
    if (!NodesPlayer(node, id) || !Playing()) return true;
    if (team != 0 && team != 1) {
        Ignore("TeamChangeRequest", "team", team);
        return true;
    }
    gameModeNet::ChangeTeam(id, team);
    return true;
}
