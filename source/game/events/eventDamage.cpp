// The damage events and the spawn event of the level actions: they find the
// actors near a point by walking the world's actor area tree. A hit takes
// its share by distance, then by the mesh node it lands on; a weapon's blast
// also bleeds and kicks its player's view.
#include <cmath>

#include "core/assert.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/playerSpringBobComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/events/event.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/player.h"
#include "game/player/playerWeapon.h"
#include "game/player/puppet.h"
#include "game/events/radialDebugObject.h"
#include "game/world/world.h"
#include "math/matrix.h"
#include "math/random.h"
#include "renderer/skinnedMesh.h"
#include "system/system.h"

namespace {

constexpr int32 PUPPET_TYPE_ID = 20000;
// Children are followed on the sides of their split this far around the box.
constexpr float TREE_REACH = 128.0f;
constexpr int32 GORE_SOUND = 531;
constexpr int32 GORE_PARTICLE_FILE = 233;
constexpr float GORE_FLINCH = 5.12f;
// Mesh node kinds that bleed; the second with green blood.
constexpr uint8 NODE_KIND_BLOOD = 4;
constexpr uint8 NODE_KIND_GREEN_BLOOD = 5;
// Damage flag of a hit from a weapon whose entry allows the extra damage.
constexpr uint32 DF_WEAPON_EXTRA = 0x40;
constexpr float KICK_YAW = 0.025f;
constexpr float KICK_PITCH = -0.05f;

qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

bool IsPuppet(const qelGameObject* object) { return object && object->IsKindOf(qelPuppet::s_runtimeClass); }

qelParticle* AsParticle(qelGameObject* object) {
    return object && object->IsKindOf(qelParticle::s_runtimeClass) ? static_cast<qelParticle*>(object) : nullptr;
}

qelPlayerWeapon* AsWeapon(qelGameObject* object) {
    return object && object->IsKindOf(qelPlayerWeapon::s_runtimeClass) ? static_cast<qelPlayerWeapon*>(object) : nullptr;
}

qelRenderMeshComponent* MeshOf(const qelActor& actor) {
    auto* mesh = static_cast<qelRenderMeshComponent*>(actor.m_pRenderMeshComponent);
    return mesh && mesh->Mesh() ? mesh : nullptr;
}

qelPlayer* PlayerOf(const qelActor* actor) {
    return IsPuppet(actor) ? static_cast<const qelPuppet*>(actor)->m_pPlayer : nullptr;
}

qelGameMode* CurrentMode() { return qelGame::cLocal ? qelGame::cLocal->m_pGameModeObject.Get() : nullptr; }

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

float MeanScale(const qelVec3& s) { return std::sqrt((s.x * s.x + s.y * s.y + s.z * s.z) / 3.0f); }

bool Overlap(const qelBBox& a, const qelBBox& b, int32 axes) {
    for (int32 i = 0; i < axes; i++) {
        if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
    }
    return true;
}

// The distance from the point to the actor's cylinder: horizontally to its
// axis, vertically to the span it stands over.
float CylinderDistance(const qelActor& actor, const qelWorldComponent& world, const qelVec3& point) {
    const float dx = point.x - actor.vOrigin.x;
    const float dy = point.y - actor.vOrigin.y;
    const float bottom = actor.vOrigin.z + world.heightOffset;
    const float top = bottom + world.height;
    const float dz = point.z < bottom ? bottom - point.z : (point.z > top ? point.z - top : 0.0f);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Unless it is a puppet, the actor's mesh widens its box.
qelBBox CandidateBox(qelActor& actor, qelWorldComponent& world) {
    // The sweep for its own velocity, widened by twice its radius.
    qelBBox box = world.GetOwnMoveBounds() + 2.0f * world.radius;
    if (actor.Type == PUPPET_TYPE_ID) return box;
    if (const qelRenderMeshComponent* mesh = MeshOf(actor)) box.AddBox(mesh->RenderSet().bounds);
    return box;
}

// The thing a hit comes from as the damage record names it.
struct damageSource_t {
    qelParticle* particle = nullptr;  // the source when it is a particle
    qelActor* actor = nullptr;        // the source when it is an actor
    qelActor* owner = nullptr;        // the particle's owner, else the actor
};

damageSource_t DamageSource(qelGameObject* source) {
    damageSource_t from;
    from.particle = AsParticle(source);
    from.actor = AsActor(source);
    from.owner = from.particle ? from.particle->Owner() : from.actor;
    return from;
}

// Team mates do not hurt each other in a team game.
bool SameTeam(const qelActor& target, const damageSource_t& from) {
    qelGameMode* mode = CurrentMode();
    if (!mode || !mode->IsTeamGame() || !IsPuppet(&target)) return false;
    const qelActor* particleOwner = from.particle ? from.particle->Owner() : nullptr;
    const qelActor* shooter = IsPuppet(particleOwner) ? particleOwner : (IsPuppet(from.actor) ? from.actor : nullptr);
    const qelPlayer* hurt = PlayerOf(&target);
    const qelPlayer* shooting = PlayerOf(shooter);
    return hurt && shooting && hurt->m_team >= 0 && hurt->m_team == shooting->m_team;
}

uint32 NodeCount(const qelRenderMeshComponent* mesh) { return mesh ? mesh->Mesh()->m_nodes.Length() : 0; }

// A hit bone from the particle system is checked against the mesh it names.
int32 HitBoneOf(const qelParticle& particle, const qelActor& target) {
    const int32 bone = particle.HitBoneOn(&target);
    return bone >= 0 && static_cast<uint32>(bone) < NodeCount(MeshOf(target)) ? bone : -1;
}

// The node's hit flags with those of the same node of the visible attached meshes.
uint32 NodeHitFlags(const qelRenderMeshComponent& mesh, uint32 node) {
    uint32 flags = static_cast<uint32>(mesh.GetNodeFlagBits(static_cast<int32>(node)));
    for (const attachedMesh_t& attached : mesh.AttachedMeshes()) {
        if (!attached.visible || !attached.mesh.IsValid() || node >= attached.mesh->m_nodes.Length()) continue;
        flags |= attached.mesh->m_nodes[node].flags & 0xC0u;
    }
    return flags;
}

// The hit flags of the nodes whose boxes, placed where the nodes stand now,
// centre within the radius of the point.
uint32 NodesInReach(const qelRenderMeshComponent& mesh, const qelVec3& point, float radius) {
    const renderMeshPose_t& pose = mesh.RenderSet();
    const qelArray<qelMeshFormat::skinnedNode_t>& nodes = mesh.Mesh()->m_nodes;
    uint32 flags = 0;
    for (uint32 n = 0; n < nodes.Length() && n < pose.nodeMatrices.Length(); n++) {
        const qelBBox box(qelVec3(nodes[n].mins[0], nodes[n].mins[1], nodes[n].mins[2]),
                          qelVec3(nodes[n].maxs[0], nodes[n].maxs[1], nodes[n].maxs[2]));
        const qelBBox placed = box * (pose.nodeMatrices[n] * pose.model);
        if (placed.Center().Distance(point) <= radius) flags |= NodeHitFlags(mesh, n);
    }
    return flags;
}

// The area share by the distance to the target's cylinder; false beyond its reach.
bool AreaFallOff(const qelActor& target, const qelVec3& point, float radius, int32 hitBone, float& hits,
                 uint32& boneFlags) {
    const qelWorldComponent* world = WorldOf(&target);
    if (world && hitBone < 0) {
        const float reach = radius + world->radius;
        const float distance = CylinderDistance(target, *world, point);
        if (distance > reach) return false;
        // A point-sized blast at the target's axis hits in full.
        if (reach > 0.0f) hits *= 1.0f - distance / reach;
    }
    const qelRenderMeshComponent* mesh = MeshOf(target);
    if (mesh && target.Type != PUPPET_TYPE_ID) boneFlags |= NodesInReach(*mesh, point, radius);
    return true;
}

// A gory hit on a bleeding node: the hit sound, a spurt along the shot
// turned by the shooter, and the mesh flinching that way.
void Bleed(qelActor& target, qelRenderMeshComponent& mesh, const qelActor& shooter, int32 node, uint8 kind,
           const qelVec3& point, const actionArgs_t& args) {
    target.PlaySound(GORE_SOUND);
    const qelVec3 direction = qelMatrix(shooter.GetRotation()).TransformVector(qelVec3(args.v[3], args.v[4], args.v[5]));
    qelVec3 unit = direction;
    const bool aimed = unit.NormalizeExact();
    const qelWorldComponent* world = WorldOf(&target);
    const qelQuat rotation = aimed ? qelMatrix(direction).ToQuat() : qelQuat();
    const uint16 flags = kind == NODE_KIND_GREEN_BLOOD ? FXF_BLOOD | FXF_ALTERNATE_BLOOD : FXF_BLOOD;
    qelGame::cParticleManager->SpawnParticleByIndex(GORE_PARTICLE_FILE, &target, qelVec3(0.0f, 0.0f, 0.0f),
                                                    point + direction, rotation, world ? world->Region() : nullptr,
                                                    nullptr, flags);
    if (aimed) mesh.Flinch(node, point, unit * GORE_FLINCH);
}

// The node the hit lands on: the particle's flinch and the gore. A node's
// 32-bit value is its bone number (what traces report), so the record
// carries no damage multiplier and a node hit takes the damage as it is.
void HitNode(qelActor& target, const damageSource_t& from, const qelVec3& point, bool gore, const actionArgs_t& args,
             int32 hitBone, uint32& boneFlags) {
    qelRenderMeshComponent* mesh = MeshOf(target);
    if (!mesh) return;
    int32 node = hitBone;
    if (node < 0) {
        qelMeshFormat::skinnedNode_t closest;
        if (!mesh->FindClosestNode(point, &closest)) return;
        node = closest.index;
    }
    if (node < 0 || static_cast<uint32>(node) >= NodeCount(mesh)) return;
    const qelMeshFormat::skinnedNode_t& record = mesh->Mesh()->m_nodes[static_cast<uint32>(node)];
    if (from.particle && hitBone == node) {
        mesh->Flinch(node, point, from.particle->m_velocity);
        boneFlags |= static_cast<uint32>(mesh->GetNodeFlagBits(node));
    }
    if (!gore || !IsPuppet(from.actor)) return;
    if (record.kind != NODE_KIND_BLOOD && record.kind != NODE_KIND_GREEN_BLOOD) return;
    Bleed(target, *mesh, *from.actor, node, record.kind, point, args);
    boneFlags |= static_cast<uint32>(mesh->GetNodeFlagBits(node));
}

// The shooter's weapon entry allows the extra damage for its particles.
uint32 ParticleWeaponFlag(const damageSource_t& from) {
    if (!from.particle) return 0;
    const qelPlayer* player = PlayerOf(from.particle->Owner());
    return player && (player->WeaponFlags(from.particle->m_weaponID) & WEAPONFLAG_EXTRA_DAMAGE) ? DF_WEAPON_EXTRA : 0;
}

// A script's projectile carries no weapon of its own: the weapon is then the
// one its shooter holds, so a kill with it names the weapon.
int32 WeaponID(const damageSource_t& from) {
    if (from.particle && from.particle->m_weaponID >= 0) return from.particle->m_weaponID;
    if (const qelPlayer* player = PlayerOf(from.owner)) return player->CurrentWeaponID();
    if (const qelPlayerWeapon* weapon = AsWeapon(from.actor)) {
        return weapon->m_pOwner ? weapon->m_pOwner->CurrentWeaponID() : weapon->m_weaponID;
    }
    return -1;
}

// Where an area blast centres, how far it reaches and whom it comes from.
struct areaBlast_t {
    qelGameObject* source = nullptr;
    qelVec3 centre;
    float reach = 0.0f;
    bool gore = false;
    // A particle's owner is spared by its blast.
    const qelActor* spared = nullptr;
};

float AtLeastOne(float f) { return f < 1.0f ? 1.0f : f; }

// The view of the weapon's player kicks away from the blast's direction:
// the yaw and pitch springs swing out and settle.
void KickView(qelPuppet& puppet, const actionArgs_t& args) {
    qelVec3 direction(args.v[3], args.v[4], args.v[5]);
    if (!direction.NormalizeExact()) return;
    const qelMatrix m(direction);
    puppet.viewSprings[2].velocity = std::atan2(m[0][1], m[0][0]) * KICK_YAW;
    puppet.viewSprings[3].velocity = std::atan2(m[1][2], m[2][2]) * KICK_PITCH;
}

// A weapon's blast comes from its player's puppet, ahead of the eye.
bool WeaponBlast(qelPlayerWeapon& weapon, float half, const actionArgs_t& args, uint32& damageFlags,
                 areaBlast_t& blast) {
    qelActor* puppet = weapon.OwnerPuppet();
    if (!puppet) return false;
    blast.source = puppet;
    blast.gore = true;
    if ((weapon.m_weaponFlags & WEAPONFLAG_EXTRA_DAMAGE) && qelMath::Rand() % 1000 > 500) damageFlags |= DF_WEAPON_EXTRA;
    if (IsPuppet(puppet) && qelGame::cLocal && qelGame::cLocal->GetLocalPuppet(0) == puppet) {
        KickView(*static_cast<qelPuppet*>(puppet), args);
    }
    const qelVec3& s = puppet->vScale;
    blast.reach = half * MeanScale(qelVec3(AtLeastOne(s.x), AtLeastOne(s.y), AtLeastOne(s.z)));
    // The eye's height above the origin, while the spring bob holds it.
    auto* bob = static_cast<qelPlayerSpringBobComponent*>(puppet->FindComponent(&qelPlayerSpringBobComponent::s_runtimeClass));
    const float eye = bob ? bob->viewHeight - puppet->vOrigin.z : 0.0f;
    puppet->vOrigin.z += eye;
    blast.centre = qelActionEvent::EventPoint(puppet, qelVec3(0.0f, blast.reach, 0.0f));
    puppet->vOrigin.z -= eye;
    return true;
}

bool AreaBlast(qelGameObject* instigator, const qelVec3& position, float half, const actionArgs_t& args,
               uint32& damageFlags, areaBlast_t& blast) {
    if (qelPlayerWeapon* weapon = AsWeapon(instigator)) return WeaponBlast(*weapon, half, args, damageFlags, blast);
    blast.source = instigator;
    if (AsActor(instigator)) {
        blast.centre = qelActionEvent::EventPoint(instigator, position);
        blast.reach = half * MeanScale(instigator->vScale);
        return true;
    }
    blast.centre = instigator->vOrigin;
    blast.reach = half;
    if (const qelParticle* particle = AsParticle(instigator)) blast.spared = particle->Owner();
    return true;
}

bool IsCandidate(const qelActor& actor, const areaBlast_t& blast) {
    return !actor.IsStale() && &actor != blast.source && actor.m_pWorldComponent && &actor != blast.spared &&
           !(actor.Flags & AF_HIDDEN);
}

// The region a spawn starts in: an actor's own, or the one under a
// particle found from its current region; false for anything else.
bool SpawnRegion(qelGameObject* instigator, int32& region) {
    if (qelActor* actor = AsActor(instigator)) {
        const qelWorldComponent* world = WorldOf(actor);
        if (!world) return false;
        region = world->RegionIndex();
        return true;
    }
    const qelParticle* particle = AsParticle(instigator);
    if (!particle) return false;
    const qelRegion* found = g_pWorld ? g_pWorld->FindRegionAtPoint(particle->m_pRegion, particle->vOrigin) : nullptr;
    region = found ? g_pWorld->RegionIndex(found) : -1;
    return true;
}

}  // namespace

bool qelActionEvent::ActorsNear(const qelBBox& box, qelArray<qelActor*>& out) {
    qelAreaNode* root = g_pWorld ? g_pWorld->m_actorNodes.Root() : nullptr;
    if (!root) return true;
    const qelBBox wide = box + TREE_REACH;
    qelAreaNode* stack[ACTOR_NODES_COUNT];
    int32 count = 0;
    bool whole = true;
    stack[count++] = root;
    while (count > 0) {
        qelAreaNode* node = stack[--count];
        if (Overlap(node->m_bounds, box, 2)) {
            for (qelAreaLink* link = node->First(); link != node->End(); link = link->m_pNext) {
                if (link->m_pOwner) out.Push(static_cast<qelActor*>(link->m_pOwner));
            }
        }
        if (node->IsLeaf()) continue;
        qelAreaNode* children[2] = {wide.max[node->m_axis] > node->m_split ? node->m_pUpper : nullptr,
                                    wide.min[node->m_axis] < node->m_split ? node->m_pLower : nullptr};
        for (qelAreaNode* child : children) {
            if (!child) continue;
            // A damaged or runaway tree is cut off rather than overrun.
            if (count >= ACTOR_NODES_COUNT) {
                whole = false;
                continue;
            }
            stack[count++] = child;
        }
    }
    return whole;
}

void qelActionEvent::ApplyDamage(qelActor* target, qelGameObject* source, const qelVec3& point, bool area, bool gore,
                                 uint32 damageFlags, float radius, float damage, const actionArgs_t& args) {
    if (!target) return;
    const damageSource_t from = DamageSource(source);
    float hits = damage / 256.0f;
    if (damageFlags & DF_EXPLOSIVE) hits *= 2.0f;
    if (SameTeam(*target, from)) return;
    if (qelGame::cLocal && qelGame::cLocal->m_bNetworkGame && IsPuppet(target) && IsPuppet(from.actor)) hits *= 3.0f;
    int32 hitBone = -1;
    if (from.particle) {
        if (from.particle->m_pInfo && from.particle->m_pInfo->bNoSelfDamage && from.particle->Owner() == target) return;
        hitBone = HitBoneOf(*from.particle, *target);
    }
    const bool shotListenerOnly = (target->Flags & AF_NODAMAGE) != 0;
    if (shotListenerOnly && !(target->Flags & AF_HASSHOTLISTENER)) return;
    uint32 boneFlags = 0;
    if (!shotListenerOnly) {
        if (area && !AreaFallOff(*target, point, radius, hitBone, hits, boneFlags)) return;
        HitNode(*target, from, point, gore, args, hitBone, boneFlags);
        if (!(hits > 0.0f)) return;
    }
    qelDamageInfo info = {};
    info.inflictor = from.actor;
    info.particle = from.particle;
    info.source = from.owner;
    info.target = target;
    info.hits = hits;
    info.radius = radius;
    info.flags = damageFlags | ParticleWeaponFlag(from);
    for (int32 i = 0; i < 8; i++) info.hitValues[i] = args.v[i];
    info.boneID = hitBone;
    info.boneFlags = boneFlags;
    info.extra = WeaponID(from);
    if (!shotListenerOnly) {
        target->InflictDamage(info);
        return;
    }
    if (from.particle && from.particle->m_pInfo && from.particle->m_pInfo->bNoPreDamage) return;
    target->m_events.InvokePointer("OnPreDamage", &info);
}

void qelActionEvent::Action_RadialDamage(qelGameObject* target, qelGameObject* instigator, const qelVec3& position,
                                         const actionArgs_t& args) {
    if (!target || !instigator) return;
    const qelParticle* particle = AsParticle(instigator);
    if (particle && particle->Owner() == target) return;
    const qelVec3 centre = AsActor(instigator) ? EventPoint(instigator, position) : instigator->vOrigin;
    const float radius = MeanScale(instigator->vScale) * args.v[0] * RADIUS_UNIT;
    qelRadialDebugObject::PlaceIfShown(centre, radius);
    ApplyDamage(AsActor(target), instigator, centre, false, false, DF_NORMAL, radius, args.v[1], args);
}

void qelActionEvent::Action_AreaDamage(qelGameObject* instigator, const qelVec3& position, uint32 damageFlags,
                                       const actionArgs_t& args) {
    if (!instigator || !std::isfinite(args.v[0])) return;
    const float size = args.v[0] < 0.0f ? 32767.0f - args.v[0] : args.v[0];
    const float half = size * RADIUS_UNIT;
    areaBlast_t blast;
    if (!AreaBlast(instigator, position, half, args, damageFlags, blast)) return;
    qelRadialDebugObject::PlaceIfShown(blast.centre, blast.reach);
    const qelBBox query(blast.centre - qelVec3(half, half, half), blast.centre + qelVec3(half, half, half));
    qelArray<qelActor*> near(64);
    ActorsNear(query, near);
    // Hits are chosen before any lands: a hit may remove or move an actor.
    qelArray<qelActor*> hit(16);
    for (qelActor* candidate : near) {
        if (!IsCandidate(*candidate, blast)) continue;
        if (Overlap(CandidateBox(*candidate, *WorldOf(candidate)), query, 3)) hit.Push(candidate);
    }
    for (qelActor* candidate : hit) {
        ApplyDamage(candidate, blast.source, blast.centre, true, blast.gore, damageFlags, blast.reach, args.v[1], args);
    }
}

void qelActionEvent::Action_Spawn(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position) {
    const int32 typeID = args.Int(0);
    if (!g_pActorFactory || !g_pActorFactory->FindDefinition(typeID).IsValid()) {
        if (qelGame::cLocal) qelGame::cLocal->Warning("Action_Spawn - Unknown type ID (%i)\n", typeID);
        return;
    }
    const qelVec3 centre = EventPoint(instigator, position);
    const qelVec3 reach(SPAWN_REACH, SPAWN_REACH, SPAWN_REACH);
    const qelBBox box(centre - reach, centre + reach);
    qelArray<qelActor*> near(64);
    ActorsNear(box, near);
    int32 spawned = 0;
    for (qelActor* other : near) {
        if ((other->Flags & AF_EVENTSPAWNED) && !other->IsStale() && box.ContainsPoint(other->vOrigin)) spawned++;
    }
    if (spawned >= SPAWN_LIMIT) return;
    int32 region = -1;
    if (!SpawnRegion(instigator, region)) return;
    qelActor* spawn = g_pActorFactory->Spawn(typeID, centre, instigator->yaw, instigator->pitch, instigator->roll,
                                             true, static_cast<int16>(region));
    if (!spawn) return;
    const float scale = args.v[1] * 0.5f;
    spawn->vScale = qelVec3(scale, scale, scale);
    spawn->Flags |= AF_EVENTSPAWNED;
}
