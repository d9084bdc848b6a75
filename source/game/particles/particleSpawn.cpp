// Spawning: the tests each definition of a file passes before it makes
// particles, the pool the particles come from, the live list they join and
// the network messages of network particles.

#include <cmath>

#include "core/cvar.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/collision/clipFlags.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/components/worldComponent.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "math/random.h"
#include "network/network.h"
#include "network/netProtocol.h"
#include "renderer/renderView.h"
#include "system/system.h"

// Turns a request, by name or by number, into live particles. The spawn calls narrow down to
// SpawnParticles, which walks the definitions of a file, filters them and has MakeParticle fill
// and start each particle; on a host, networked ones are then announced through SpawnNetParticle.
// With a role that is neither local nor host, SpawnParticles passes networked definitions over,
// and SpawnNetParticleClient makes those particles from the values it is handed. Both roads raise
// the aliveCount of the definition and draw on the same pool. A null return is an ordinary result,
// so callers have to allow for it.
qelCvar g_violencelevel("g_violencelevel", "0", "Violence level for blood effects and deaths", CVF_INT | CVF_SAVED,
                        0.0f, 2.0f);

namespace {

// NaN and infinity both fail, and one bad component is enough to refuse the spawn.
bool IsFinite(const qelVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool IsFinite(const qelQuat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Without a network object the role is local, so a host or client role also tells the caller that
// g_pNetwork is not null.
netRole_t Role() { return g_pNetwork ? g_pNetwork->GetRole() : NETROLE_LOCAL; }

// No game or no mode object counts as no network game, which makes SpawnParticles read the plain
// definition list.
bool IsNetworkMode() {
    qelGameMode* mode = qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr;
    return mode && mode->IsNetworkGame();
}

// A start-game, load or warp switch is pending: nothing of the old level may
// appear.
bool SwitchPending() {
    const uint8 pending = qelGame::cLocal ? qelGame::cLocal->m_pendingGameState : 0;
    return pending == GAMESTATE_STARTGAME || pending == GAMESTATE_LOAD || pending == GAMESTATE_WARP;
}

// The definition's alignment can override the caller's code. Alignments 0, 1, 5 and 6 force a
// fixed code; 2 keeps -5, -3 or -2 and turns the rest into -3; 3 accepts only codes of 0 or more.
// So a code of 7 becomes -3 under alignment 2, stays 7 under 3 and becomes -4 under 0. ATTACH_SKIP
// makes the caller drop the definition.
int32 AttachCodeFor(int32 alignment, int32 code) {
    switch (alignment) {
        case 0: return -4;
        case 1: return -5;
        case 2: return code == -5 || code == -3 || code == -2 ? code : -3;
        case 3: return code >= 0 ? code : qelParticleManager::ATTACH_SKIP;
        case 5: return -6;
        case 6: return -7;
        default: return code;
    }
}

// A parent particle decides alone, even when its own value is -1; the owner is looked at only
// without a parent, and only a puppet with a player gives an id.
int32 OwnerPlayerOf(const qelParticle* parent, const qelActor* owner) {
    if (parent) return parent->m_ownerPlayer;
    if (owner && owner->IsKindOf(qelPuppet::s_runtimeClass)) {
        const qelPlayer* player = static_cast<const qelPuppet*>(owner)->m_pPlayer;
        return player ? player->m_id : -1;
    }
    return -1;
}

// Null for no actor and for an actor without a world component.
qelRegion* RegionOf(const qelActor* actor) {
    auto* world = actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
    return world ? world->Region() : nullptr;
}

}  // namespace

bool qelParticleManager::s_bShowStats = false;

// A static inside the function is built on the first call, so code that runs during start-up can
// use the pool without depending on the order in which globals are built.
qelStack<qelParticle*>& qelParticleManager::Pool() {
    static qelStack<qelParticle*> pool(POOL_STEP);
    return pool;
}

// The origin is written only when the result is true; on false the caller's vector keeps what it
// had.
bool qelParticleManager::LocalViewOrigin(int32 slot, qelVec3& origin) {
    if (!qelGame::cLocal || !qelGame::cLocal->IsLocalPlayerActive(slot)) return false;
    const qelPlayer* player = qelGame::cLocal->GetLocalPlayer(slot);
    if (!player || !player->m_pView) return false;
    origin = player->m_pView->m_origin;
    return true;
}

// Returns the last particle made, not the first. Null also comes back when the definitions were
// all filtered out or when an existing instance was restarted instead, so null does not mean that
// nothing happened.
qelParticle* qelParticleManager::SpawnParticles(const qelStr& name, qelActor* owner, const qelVec3& parentVelocity,
                                                const qelVec3& position, const qelQuat& rotation, qelRegion* region,
                                                qelParticle* parentParticle, int32 attachCode, uint16 flags,
                                                int32 netKind) {
    if (SwitchPending()) return nullptr;
    if (!IsFinite(position) || !IsFinite(rotation) || !IsFinite(parentVelocity)) return nullptr;
    prtFile_s* file = Load(name.c_str());
    qelArray<particleInfo_s>& list = IsNetworkMode() ? file->netParticle : file->particle;
    bool bloodSeen = false;
    bool noBloodDropped = true;
    qelParticle* last = nullptr;
    for (uint32 i = 0; i < file->particle.Length(); i++) {
        particleInfo_s& d = list[i];
        // A child of a latched parent is networked too, whatever its own definition says, unless
        // the caller passed NET_NEVER. NET_ALWAYS overrules the definition the other way.
        const bool parentLatched = parentParticle && parentParticle->m_pInfo && parentParticle->m_pInfo->bNetLatched;
        const bool networked = netKind != NET_NEVER && (netKind == NET_ALWAYS || d.bNetSpawned || d.bNetLatched || parentLatched);
        // Only a local game or the host decides on networked definitions; anywhere else a particle
        // made here would come on top of the one made by SpawnNetParticleClient.
        if (networked && Role() != NETROLE_LOCAL && Role() != NETROLE_HOST) continue;
        // Definitions without blood that follow a blood one are its substitutes. With the order
        // blood, smoke and FXF_BLOOD set, level 0 makes the blood and skips the smoke; level 2
        // drops the blood, clears noBloodDropped and so lets the smoke through. A definition
        // placed before the first blood one is made in both cases, so the order within the file
        // matters.
        if (d.bBlood) {
            bloodSeen = true;
            if (!(flags & FXF_BLOOD) || g_violencelevel.GetInt() >= 2) {
                noBloodDropped = false;
                continue;
            }
        } else if (bloodSeen && noBloodDropped) {
            continue;
        }
        const int32 code = AttachCodeFor(d.alignment, attachCode);
        if (code == ATTACH_SKIP) continue;
        if (!PassesSpawnTests(d, position)) continue;
        // The sum is taken in 64 bits so that two large file values cannot overflow. A negative
        // random part can pull it to 0 or below, which makes nothing.
        const int64 count = static_cast<int64>(d.instances) + WholeRandomCount(d.instancesRandom);
        if (count <= 0) continue;
        // This comes before the loop: a live instance of this owner stands for the whole batch,
        // however many instances the definition asks for.
        if (owner && d.bActorInstance && RestartsInstance(d, owner)) continue;
        const int64 made = count < MAX_INSTANCES_PER_CALL ? count : MAX_INSTANCES_PER_CALL;
        for (int64 n = 0; n < made; n++) {
            // MakeParticle raises aliveCount, so the limit can be reached in the middle of a
            // batch. Projectiles are exempt from it but not from the overall limit two lines down.
            if (d.aliveCount >= MAX_ALIVE_PER_DEFINITION && !d.bProjectile) continue;
            if (d.bUseSourceOrientation && !owner) continue;
            // This leaves only the inner loop: the remaining definitions still run their tests,
            // and one of them may yet restart an instance.
            if (qelParticle::LiveCount() >= MAX_LIVE_PARTICLES) break;
            qelParticle* p = MakeParticle(file, d, owner, parentVelocity, position, rotation, region, parentParticle,
                                          code, flags);
            last = p;
            if (networked && Role() == NETROLE_HOST) {
                // Velocity and rotation are read back from the particle after its Spawn, since the
                // receiver uses them as final values. The index i must be the place in the
                // definition list, because the receiver looks the definition up by it.
                SpawnNetParticle(p, file->typeID, static_cast<int32>(i), owner, p->m_velocity, position, p->m_rotation,
                                 region, parentParticle, code, flags);
            }
        }
    }
    return last;
}

// Gives a whole number between 0 and n, both included, on either side of zero. With a draw of 10,
// n = 3 gives 10 % 4 = 2 and n = -3 gives -(10 % 4) = -2. For n = 0 the divisor is 1, so the
// result is 0 and there is no division by zero.
int64 qelParticleManager::WholeRandomCount(int64 n) {
    const int64 r = qelMath::Rand();
    return n >= 1 ? r % (n + 1) : -(r % (1 - n));
}

// The probability and distance tests.
bool qelParticleManager::PassesSpawnTests(const particleInfo_s& d, const qelVec3& position) const {
    // Probability is a percentage tested in steps of a tenth: 25 becomes 250, so draws 0 to 249
    // pass and 250 to 999 fail. At 100, or for a definition that spawns a light, no number is
    // drawn.
    if (d.probability != 100 && !d.bSpawnLight && qelMath::Rand() % 1000 >= d.probability * 10) return false;
    if (!d.bNoSpawnNear && !d.bNoSpawnFar) return true;
    bool near = false;
    for (int32 slot = 0; slot < 4 && !near; slot++) {
        qelVec3 view;
        // A slot without an active player or a view cannot count as near. With no view in any
        // slot, near stays false: a bNoSpawnNear definition then passes and a bNoSpawnFar one does
        // not.
        if (!LocalViewOrigin(slot, view)) continue;
        const qelVec3 delta = view - position;
        const float squared = delta.x * delta.x + delta.y * delta.y + delta.z * delta.z;
        // The comparisons differ so that a particle exactly on the limit is refused under both
        // flags: it counts as near for bNoSpawnNear and as far for bNoSpawnFar. If both flags are
        // set, bNoSpawnNear decides.
        near = d.bNoSpawnNear ? squared <= NEAR_DISTANCE_SQUARED : squared < NEAR_DISTANCE_SQUARED;
    }
    return d.bNoSpawnNear ? !near : near;
}

// Only one live particle of the definition per owner: a repeated spawn
// restarts it unless the definition says not to.
bool qelParticleManager::RestartsInstance(const particleInfo_s& d, qelActor* owner) const {
    for (qelParticle* p = qelParticle::FirstLive(); p; p = p->NextLive()) {
        // Definitions are compared by address, so the same effect from another list is another
        // definition. Particles already marked for removal do not block a new one.
        if (p->m_pInfo != &d || p->Owner() != owner || p->m_bRemove) continue;
        // The mark is only a request; DeathTest answers it by refilling the life when the particle
        // would otherwise end. True is returned even without the mark, so the caller still makes
        // no second instance.
        if (!d.bNoForcedRestart) p->m_bRestart = true;
        return true;
    }
    return false;
}

qelParticle* qelParticleManager::MakeParticle(prtFile_s* file, particleInfo_s& d, qelActor* owner,
                                              const qelVec3& parentVelocity, const qelVec3& position,
                                              const qelQuat& rotation, qelRegion* region,
                                              qelParticle* parentParticle, int32 attachCode, uint16 flags) {
    // The particle may have come out of the pool, so the fields below are written every time, null
    // pointers included.
    qelParticle* p = AllocParticle();
    p->vOrigin = position;
    p->m_rotation = rotation;
    p->m_parentVelocity = parentVelocity;
    p->m_flags = flags;
    p->m_pFile = file;
    p->m_pRegion = region;
    p->m_attachCode = static_cast<int8>(attachCode);
    p->m_pInfo = &d;
    p->m_owner.Assign(owner);
    p->m_parentParticle.Assign(parentParticle);
    p->m_ownerPlayer = OwnerPlayerOf(parentParticle, owner);
    // Spawn comes after the assignments so that it finds the definition, owner, parent and
    // position in place.
    p->Spawn();
    d.aliveCount++;
    return p;
}

qelParticle* qelParticleManager::SpawnParticleByIndex(int32 typeID, qelActor* owner, const qelVec3& parentVelocity,
                                                      const qelVec3& position, const qelQuat& rotation,
                                                      qelRegion* region, qelParticle* parentParticle, uint16 flags) {
    // The test must come first, as a negative number would turn into a huge index in the cast
    // below.
    if (!IsTypeID(typeID)) return nullptr;
    return SpawnParticles(m_typeNames[static_cast<uint32>(typeID)], owner, parentVelocity, position, rotation, region,
                          parentParticle, ATTACH_NONE, flags, NET_BY_DEFINITION);
}

qelParticle* qelParticleManager::Spawn(const qelStr& name, qelActor* actor, const qelQuat& rotation,
                                       const qelVec3& parentVelocity) {
    // Without an actor the effect appears at the world origin, and in either case it starts
    // without a region.
    const qelVec3 position = actor ? actor->vOrigin : qelVec3(0.0f, 0.0f, 0.0f);
    return SpawnParticles(name, actor, parentVelocity, position, rotation, nullptr, nullptr, ATTACH_NONE, 0,
                          NET_BY_DEFINITION);
}

// The spawns by number read the region through the actor: none without one.
qelParticle* qelParticleManager::Spawn(int32 typeID, qelActor* actor, const qelQuat& rotation,
                                       const qelVec3& parentVelocity) {
    if (!actor) return nullptr;
    return Spawn(typeID, actor, actor->vOrigin, rotation, parentVelocity);
}

qelParticle* qelParticleManager::Spawn(int32 typeID, qelActor* actor, const qelVec3& position,
                                       const qelQuat& rotation, const qelVec3& parentVelocity) {
    if (!actor || !IsTypeID(typeID)) return nullptr;
    return SpawnParticles(m_typeNames[static_cast<uint32>(typeID)], actor, parentVelocity, position, rotation,
                          RegionOf(actor), nullptr, ATTACH_NONE, 0, NET_BY_DEFINITION);
}

bool qelParticleManager::SpawnNetParticle(qelParticle* particle, int32 typeID, int32 definitionIndex, qelActor* owner,
                                          const qelVec3& velocity, const qelVec3& position, const qelQuat& rotation,
                                          qelRegion* region, qelParticle* parentParticle, int32 attachCode,
                                          uint16 flags) {
    if (!particle) return false;
    if (!IsTypeID(typeID)) {
        g_pSystem->Warning("qelParticleManager::SpawnNetParticle: %s does not have a valid typeID",
                           particle->GetClass()->m_pName);
        return false;
    }
    int32 netID = -1;
    if (particle->m_pInfo && particle->m_pInfo->bNetLatched) {
        // Only latched particles need a number by which later messages can find them. One that
        // already has a number keeps it; the others are sent with -1. g_pNetwork is used without a
        // test, so call this only with a network running.
        netID = particle->NetID >= 0 ? particle->NetID : g_pNetwork->NetObjAssignID(particle);
    }
    qelNetParticleSpawn spawn;
    spawn.netID = static_cast<int16>(netID);
    spawn.typeID = typeID;
    spawn.definition = static_cast<uint8>(definitionIndex);
    spawn.owner = owner ? owner->NetID : int16(-1);
    spawn.velocity = velocity;
    spawn.origin = position;
    spawn.rotation = rotation;
    spawn.region = region && g_pWorld ? g_pWorld->RegionIndex(region) : -1;
    spawn.source = parentParticle ? parentParticle->NetID : int16(-1);
    // The code is negative for several alignments and travels as an unsigned byte: -4 is sent as
    // 252, and the int8 cast in MakeParticle turns 252 back into -4.
    spawn.impact = static_cast<uint8>(attachCode);
    spawn.flags = static_cast<int16>(flags);
    g_pNetwork->PushCommand(qelNetProtocol::Send::SpawnParticle(spawn));
    return true;
}

// Makes exactly one particle of one definition. The blood, probability, distance and instance
// tests are not repeated here, since the sender has already made those choices and a second random
// draw could differ.
qelParticle* qelParticleManager::SpawnNetParticleClient(int32 typeID, int32 definitionIndex, qelActor* owner,
                                                        const qelVec3& velocity, const qelVec3& position,
                                                        const qelQuat& rotation, qelParticle* parentParticle,
                                                        int32 attachCode, uint16 flags) {
    if (!IsTypeID(typeID)) {
        g_pSystem->Warning("qelParticleManager::SpawnNetParticleClient: %d is not a valid typeID", typeID);
        return nullptr;
    }
    if (!IsFinite(position) || !IsFinite(rotation) || !IsFinite(velocity)) return nullptr;
    prtFile_s* file = Load(m_typeNames[static_cast<uint32>(typeID)].c_str());
    const netRole_t role = Role();
    qelArray<particleInfo_s>& list =
        role == NETROLE_HOST || role == NETROLE_CLIENT ? file->netParticle : file->particle;
    // The index comes from outside, so it is checked against the list chosen for this role before
    // it is used.
    if (definitionIndex < 0 || static_cast<uint32>(definitionIndex) >= list.Length()) {
        g_pSystem->Warning("qelParticleManager::SpawnNetParticleClient: %s does not have the index %d",
                           file->name.c_str(), definitionIndex);
        return nullptr;
    }
    particleInfo_s& d = list[static_cast<uint32>(definitionIndex)];
    if (d.aliveCount >= MAX_ALIVE_PER_DEFINITION && !d.bProjectile) return nullptr;
    // The parent velocity is zero because the velocity handed in is already the final one; adding
    // a parent's again would count it twice.
    qelParticle* p = MakeParticle(file, d, owner, qelVec3(0.0f, 0.0f, 0.0f), position, rotation, nullptr,
                                  parentParticle, attachCode, flags);
    // This replaces what MakeParticle worked out: here the player comes from the parent particle
    // or is -1, even when the owner is a puppet.
    p->m_ownerPlayer = parentParticle ? parentParticle->m_ownerPlayer : -1;
    // Velocity and rotation are set after MakeParticle, so whatever Spawn did with them gives way
    // to the values handed in.
    p->m_velocity = velocity;
    p->m_rotation = rotation;
    return p;
}

qelParticle* qelParticleManager::AllocParticle() {
    qelStack<qelParticle*>& pool = Pool();
    if (pool.Count() == 0) return qelObject::ConstructObject<qelParticle>();
    qelParticle* particle = pool.Top();
    pool.Pop();
    // A pooled particle is not constructed again, so it has to be put back on the game object list
    // by hand.
    particle->m_node.LinkBefore(qelGameObject::List());
    return particle;
}

// Keeps particles of one definition side by side in the live list and, within such a group,
// ordered from the farthest to the nearest by m_viewDistance.
void qelParticleManager::LinkParticle(qelParticle* particle) {
    // Unlinking first keeps the search below from finding the particle itself as the start of its
    // group.
    particle->UnlinkLive();
    qelGameObjectNode& head = qelParticle::LiveListHead();
    qelGameObjectNode* first = head.next;
    while (first != &head && static_cast<qelParticle*>(first->owner)->m_pInfo != particle->m_pInfo) first = first->next;
    if (first == &head) {
        // First of its kind: linking before the head of the ring puts it at the end of the list,
        // linking before head.next puts it at the front.
        particle->LinkLiveBefore(particle->m_pInfo && particle->m_pInfo->bDrawOnBottom ? head : *head.next);
        return;
    }
    qelGameObjectNode* at = first;
    while (at != &head) {
        auto* other = static_cast<qelParticle*>(at->owner);
        // Stops at the end of the group or at the first nearer particle. In a group at 90, 60 and
        // 30, a new one at 60 passes 90 and the equal 60 and goes in before 30.
        if (other->m_pInfo != particle->m_pInfo || particle->m_viewDistance > other->m_viewDistance) break;
        at = at->next;
    }
    particle->LinkLiveBefore(*at);
}

void qelParticleManager::RemoveAll() {
    qelGameObjectNode& head = qelParticle::LiveListHead();
    for (qelGameObjectNode* node = head.next; node != &head;) {
        // The next node is taken beforehand, as removing the particle may unlink the node being
        // visited.
        qelGameObjectNode* next = node->next;
        auto* particle = static_cast<qelParticle*>(node->owner);
        particle->RemoveTrails();
        particle->Remove();
        node = next;
    }
}

// A particle placed off its spawn point stops where the world does: from
// its region by the particle rules, or without one against the level's
// static meshes alone. The spawn's own clip record is left as it was.
qelVec3 qelParticleManager::TraceSpawnOffset(qelParticle& particle, const qelVec3& from, const qelVec3& to) {
    const particleInfo_s& d = *particle.m_pInfo;
    qelActor* source = d.bNoHitSource ? particle.Owner() : nullptr;
    qelClipInfo clip;
    if (particle.m_pRegion && !d.bPolygonCollision) {
        particle.m_trace.Trace(clip, particle.m_pRegion, from, to, CF_PARTICLE, source, 0.0f);
        // The trace may end in another region than it began in; the particle has to follow, or
        // later work would start from the wrong one.
        if (clip.pContactRegion) particle.m_pRegion = clip.pContactRegion;
    } else {
        particle.m_trace.Trace(clip, nullptr, from, to, CF_POLYCOLLISION | CF_NOCLIPACTORS, source, 0.0f);
    }
    return clip.vInterceptVector;
}
