/*
 * Runs level action events by number. RunAction copies the arguments, records the event if
 * recording is on, rejects numbers out of range, then sends it either to RunActorEvent, for types
 * that need an actor instigator, or to its own switch. Most handlers turn the event's position
 * into a world point through EventPoint, and particle and region events then look up a region with
 * EventRegion. The one piece of state kept here is the record trail, shared by Record, Recorded
 * and SetRecording.
 */
#include "game/events/event.h"

#include <cmath>

#include "framework/recordTrail.h"
#include "game/actors/actor.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/hud/hud.h"
#include "game/components/modeStateComponent.h"
#include "game/components/scriptComponent.h"
#include "game/particles/particle.h"
#include "game/particles/particleManager.h"
#include "game/player/playerWeapon.h"
#include "game/screenShake/screenShake.h"
#include "game/levelData/regionFlags.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/soundShaders/soundShader.h"
#include "game/world/world.h"
#include "math/matrix.h"
#include "renderer/renderView.h"
#include "renderer/skinnedMesh.h"
#include "system/system.h"

namespace {

// The particle and region events find their region from the instigator.
constexpr uint32 PARTICLE_CLIP_FLAGS = 0x20CC006;
constexpr uint32 REGION_CLIP_FLAGS = 0x20CC067;
// A mesh with a node of this kind bleeds: its bursts carry the shading flag.
constexpr uint8 NODE_KIND_BLEEDING = 5;
// Block and unblock events leave regions without this bit alone.
constexpr uint16 REGION_SWITCHABLE = 0x2;
// The enemy AI's mode for an alerted enemy.
constexpr int32 ALERT_MODE = 55;

qelActor* AsActor(qelGameObject* object) {
    return object && object->IsKindOf(qelActor::s_runtimeClass) ? static_cast<qelActor*>(object) : nullptr;
}

qelWorldComponent* WorldOf(const qelActor* actor) {
    return actor ? static_cast<qelWorldComponent*>(actor->m_pWorldComponent) : nullptr;
}

qelRenderMeshComponent* MeshOf(const qelActor* actor) {
    return actor ? static_cast<qelRenderMeshComponent*>(actor->m_pRenderMeshComponent) : nullptr;
}

bool IsZero(const qelVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The region of a particle or region event, and the point moved toward it.
qelRegion* EventRegion(qelActor* instigator, const qelVec3& position, qelVec3& point, uint32 clipFlags) {
    // A zero position means the instigator's own region and leaves the point untouched. With a
    // known region the search starts from there and overwrites the point with the place it
    // reached, so callers must use the point after this call. Otherwise the whole world is
    // searched for the region around the point. Null means no region was found.
    qelWorldComponent* world = WorldOf(instigator);
    if (IsZero(position)) return world ? world->Region() : nullptr;
    if (world && world->Region()) {
        qelVec3 reached;
        qelRegion* region = world->GetNearPositionAndRegion(point, reached, clipFlags);
        point = reached;
        return region;
    }
    return g_pWorld ? g_pWorld->FindRegionAtPoint(nullptr, point) : nullptr;
}

bool HasNodeOfKind(const qelRenderMeshComponent* mesh, uint8 kind) {
    const qelSkinnedMesh* skinned = mesh ? mesh->Mesh() : nullptr;
    if (!skinned) return false;
    for (const qelMeshFormat::skinnedNode_t& node : skinned->m_nodes) {
        if (node.kind == kind) return true;
    }
    return false;
}

void SpawnParticles(qelActor* instigator, const actionArgs_t& args, const qelVec3& position) {
    qelVec3 point = qelActionEvent::EventPoint(instigator, position);
    qelRegion* region = EventRegion(instigator, position, point, PARTICLE_CLIP_FLAGS);
    // Without a region nothing is spawned.
    if (!region) return;
    const int32 typeID = args.Int(0);
    qelWorldComponent* world = WorldOf(instigator);
    // The world component's rotation takes precedence over the object's own.
    const qelQuat rotation = world ? world->GetRotation() : instigator->GetRotation();
    const bool bleeding = HasNodeOfKind(MeshOf(instigator), NODE_KIND_BLEEDING);
    const uint16 flags = bleeding ? FXF_BLOOD | FXF_ALTERNATE_BLOOD : FXF_BLOOD;
    qelGame::cParticleManager->SpawnParticleByIndex(typeID, instigator, qelVec3(0.0f, 0.0f, 0.0f), point, rotation,
                                                    region, nullptr, flags);
}

void SetRegionsBlocked(qelActor* instigator, const qelVec3& position, bool blocked) {
    qelVec3 point = qelActionEvent::EventPoint(instigator, position);
    qelRegion* region = EventRegion(instigator, position, point, REGION_CLIP_FLAGS);
    // The event ends here, with nothing flooded, if no region is found or the one found cannot be
    // switched.
    if (!region || !(region->m_flags & REGION_SWITCHABLE)) return;
    qelRegion::FloodSetBlocked(region, !blocked, region->Tag());
    region->ClearMark();
}

// The instigator is the sound's source: the sound follows it, stops with it
// (a removed emitter, type 32) and counts as its one loop of that type.
void PlayAtPoint(qelActor* instigator, const actionArgs_t& args, const qelVec3& position, bool loop) {
    if (!g_pSoundShaderManager) return;
    g_pSoundShaderManager->PlaySound(args.Int(0), 1.0f, instigator, qelActionEvent::EventPoint(instigator, position),
                                     loop, false, false);
}

void RegionSound(qelActor* instigator, const actionArgs_t& args, const qelVec3& position) {
    qelWorldComponent* world = WorldOf(instigator);
    if (!world || !world->Region()) return;
    // The automap colour serves as the match key: with 3 as the second argument, the sound plays
    // only while the instigator is in a region of colour 3.
    if (world->Region()->AutomapColor() != args.Int(1)) return;
    PlayAtPoint(instigator, args, position, false);
}

void AreaDamageNearTarget(qelActor* instigator, const actionArgs_t& args, const qelVec3& position) {
    qelActor* target = AsActor(instigator->GetTarget());
    if (!target) return;
    const qelVec3 point = qelActionEvent::EventPoint(instigator, position);
    // Only the height difference to the target is limited; its horizontal distance does not matter
    // here. The target is just the trigger, since the area damage that follows hits whatever it
    // finds around the point.
    if (std::fabs(target->vOrigin.z - point.z) > qelActionEvent::NEAR_TARGET_HEIGHT) return;
    qelActionEvent::Action_AreaDamage(instigator, position, DF_EXPLOSIVE, args);
}

void ToggleHotPoint(qelActor* instigator, const actionArgs_t& args, bool on) {
    qelRenderMeshComponent* mesh = MeshOf(instigator);
    // The mask keeps the index within 0 to 31: 33 becomes 1 and -1 becomes 31.
    if (mesh) mesh->ToggleHotPoint(args.Int(0) & 31, on);
}

// The sample is logged even when nothing plays. RunAction passes its actor pointer, so an
// instigator that is not an actor arrives as null and stays silent.
void Voice(qelActor* instigator, const actionArgs_t& args) {
    g_pSystem->DPrintf("Playing RAX sample ID: %i\n", args.Int(0));
    if (instigator && qelGame::cLocal) qelGame::cLocal->PlayVoice(args.Int(0));
}

// The fade's point: ahead of the instigator along its forward vector,
// scaled by it; the position itself without an instigator.
qelVec3 FadePoint(const qelGameObject* instigator, const qelVec3& position) {
    if (!instigator) return position;
    const qelVec3& s = instigator->vScale;
    const qelMatrix facing(instigator->GetForwardVector().ToQuat());
    // The offset is scaled axis by axis before it is turned; the other order would stretch it
    // along the world's axes.
    return instigator->vOrigin + facing.TransformVector(qelVec3(position.x * s.x, position.y * s.y, position.z * s.z));
}

// The cast keeps the low eight bits: 300 becomes 44 and -1 becomes 255.
uint8 ArgByte(const actionArgs_t& args, int32 i) { return static_cast<uint8>(args.Int(i)); }

// Only a point the first local player can see fades that player's screen.
void ScreenFade(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position) {
    if (!qelGame::cLocal || !g_pHud) return;
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    if (!player || !player->m_pView) return;
    if (!player->m_pView->TestSphere(FadePoint(instigator, position), 1.0f)) return;
    // Halves the argument into seven bits: 255 gives 127 and 200 gives 100, while 256 wraps to 0.
    const uint8 alpha = static_cast<uint8>((args.Int(0) >> 1) & 0x7f);
    g_pHud->Flash(player, qelColor4b{ArgByte(args, 1), ArgByte(args, 2), ArgByte(args, 3), alpha}, ArgByte(args, 4),
                  ArgByte(args, 5), ArgByte(args, 6));
}

void Shake(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position, bool flag) {
    if (!instigator) return;
    // The second and third arguments trade places in the vector. The fourth is scaled by 10.24, so
    // 100 becomes 1024.
    qelScreenShakeEmitter::SpawnShake(qelVec3(args.v[0], args.v[2], args.v[1]),
                                      instigator->LocalVectorToWorldSpace(position), args.v[3] * 10.24f, flag);
}

void UserEvent(qelActor* instigator, const actionArgs_t& args, const qelVec3& position) {
    auto* script = static_cast<qelScriptComponent*>(instigator->FindComponent(&qelScriptComponent::s_runtimeClass));
    // The script gets a pointer into RunAction's local copy of the arguments, so it must copy any
    // it wants to keep.
    if (script) script->UserEvent(args.v, qelActionEvent::EventPoint(instigator, position));
}

// Enemies near the point that may be alerted: alive, hurtable, visible, with
// an enemy AI and a mode machine and no script of their own.
bool CanAlert(const qelActor& actor, const qelVec3& point, float reach) {
    // The negated comparison also turns away a NaN health.
    if (actor.IsStale() || !(actor.Health > 0.0f)) return false;
    if (actor.Flags & (AF_NODAMAGE | AF_HIDDEN | AF_DEAD)) return false;
    if (actor.vOrigin.Distance(point) > reach) return false;
    return actor.m_pModeStateComponent && actor.HasComponent("qelEnemyAIComponent") &&
           !actor.FindComponent(&qelScriptComponent::s_runtimeClass);
}

void AlertAndDamage(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position) {
    const qelVec3 point = qelActionEvent::EventPoint(instigator, position);
    // One unit of the argument is 0.08 world units, so 1000 reaches 80. A negative argument gives
    // a negative reach and alerts nobody, though Action_AreaDamage reads the same value as a very
    // large size.
    const float reach = args.v[0] * 10.24f / 128.0f;
    qActorIterator it;
    while (qelActor* actor = it.GetNext()) {
        if (!CanAlert(*actor, point, reach)) continue;
        // Modes are set before the damage below, so an enemy that is hit is already alerted when
        // the damage lands.
        static_cast<qelModeStateComponent*>(actor->m_pModeStateComponent)->SetMode(ALERT_MODE, false);
    }
    qelActionEvent::Action_AreaDamage(instigator, position, DF_EXPLOSIVE, args);
}

// An animation frame of a weapon fires one of its particles, which its
// script then hears of.
void WeaponParticle(qelGameObject* instigator, const actionArgs_t& args) {
    // Unlike the actor events, this one receives the instigator unchecked, so the class test has
    // to come before the cast.
    if (!instigator || !instigator->IsKindOf(qelPlayerWeapon::s_runtimeClass)) return;
    auto* weapon = static_cast<qelPlayerWeapon*>(instigator);
    weapon->OnFiredParticleFromAnim(weapon->FireParticle(args.Int(0)));
}

void Unidentified(int32 type) {
    g_pSystem->Warning("qelActionEvent::RunAction: Event type %i needs to be identified\n", type);
}

// The types whose handler needs an actor instigator and gets nothing else.
bool RunActorEvent(qelActor* actor, int32 type, const actionArgs_t& args, const qelVec3& position) {
    switch (type) {
    case 1: case 8: case 24: SpawnParticles(actor, args, position); return true;
    case 6: SetRegionsBlocked(actor, position, true); return true;
    case 7: SetRegionsBlocked(actor, position, false); return true;
    case 22: UserEvent(actor, args, position); return true;
    case 25: AreaDamageNearTarget(actor, args, position); return true;
    case 26: ToggleHotPoint(actor, args, true); return true;
    case 27: ToggleHotPoint(actor, args, false); return true;
    case 29: RegionSound(actor, args, position); return true;
    case 31: PlayAtPoint(actor, args, position, true); return true;
    case 32: if (g_pSoundShaderManager) g_pSoundShaderManager->StopLoopingSounds(actor); return true;
    default: return false;
    }
}

bool IsActorEvent(int32 type) {
    switch (type) {
    case 1: case 6: case 7: case 8: case 22: case 24: case 25: case 26: case 27: case 29: case 31: case 32: return true;
    default: return false;
    }
}

// Built on first use, so it is ready however early the first event or SetRecording call comes.
qelRecordTrail<actionEventRecord_t>& Trail() {
    static qelRecordTrail<actionEventRecord_t> trail;
    return trail;
}

void Record(qelGameObject* instigator, qelGameObject* target, int32 type, const actionArgs_t& args,
            const qelVec3& position) {
    if (!Trail().IsRecording()) return;
    actionEventRecord_t record;
    record.instigator = instigator;
    record.target = target;
    record.type = type;
    for (int32 i = 0; i < 8; i++) record.args[i] = args.v[i];
    record.position = position;
    Trail().Add(record);
}

}  // namespace

// Converts without undefined behaviour: NaN and infinities become 0, values outside the int32
// range are clamped, and the rest are cut toward zero, so -1.9 gives -1. The upper limit is
// 2147483520 because the next float up is 2147483648, one past the largest int32.
int32 actionArgs_t::ToInt(float f) {
    if (!std::isfinite(f)) return 0;
    // The largest floats that still fit an int32 either way.
    if (f >= 2147483520.0f) return 2147483520;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32>(f);
}

// Without an instigator the position is taken as a world point already. With one it is an offset
// in the instigator's space, and a zero offset means its origin. An actor's world component does
// the conversion when there is one; otherwise the object's own transform does.
qelVec3 qelActionEvent::EventPoint(const qelGameObject* instigator, const qelVec3& position) {
    if (!instigator) return position;
    if (IsZero(position)) return instigator->vOrigin;
    // The const is cast away just to fit AsActor's parameter.
    const qelActor* actor = AsActor(const_cast<qelGameObject*>(instigator));
    if (qelWorldComponent* world = WorldOf(actor)) return world->LocalToWorld(position);
    return instigator->LocalVectorToWorldSpace(position);
}

void qelActionEvent::RunAction(qelGameObject* instigator, qelGameObject* target, int32 type, const float* argv,
                               const qelVec3& position) {
    if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
    actionArgs_t args;
    for (int32 i = 0; argv && i < 8; i++) args.v[i] = argv[i];
    // Recorded before any check of type or instigator, so the trail also holds events that are
    // rejected or do nothing.
    Record(instigator, target, type, args, position);
    if (type < 0 || type > EV_LAST) {
        Unidentified(type);
        return;
    }
    qelActor* actor = AsActor(instigator);
    if (IsActorEvent(type)) {
        // An actor event from something that is not an actor is dropped silently, and still
        // returns here so that it cannot fall into the switch below.
        if (actor) RunActorEvent(actor, type, args, position);
        return;
    }
    switch (type) {
    case 0: case 23: Action_PlaySound(instigator, args, position); return;
    // The target goes first here, ahead of the instigator, unlike in the other handlers.
    case 2: Action_RadialDamage(target, instigator, position, args); return;
    case 3: case 4: case 15: Action_AreaDamage(instigator, position, DF_NORMAL, args); return;
    case 17: Action_AreaDamage(instigator, position, DF_EXPLOSIVE, args); return;
    case 19: Action_AreaDamage(instigator, position, DF_EXTREME, args); return;
    case 9: ScreenFade(instigator, args, position); return;
    case 12: Shake(instigator, args, position, true); return;
    case 13: Shake(instigator, args, position, false); return;
    // Accepted and ignored, without the warning that unidentified types give.
    case 21: return;
    case 28: Action_Spawn(instigator, args, position); return;
    case 30: Voice(actor, args); return;
    case 33: AlertAndDamage(instigator, args, position); return;
    // Nothing here touches the instigator after its removal; callers should not count on it either
    // once this event has run.
    case 34: if (instigator) instigator->Remove(); return;
    case 11: WeaponParticle(instigator, args); return;
    case 5: case 10: case 14: case 16: case 18: case 20: Unidentified(type); return;
    default: return;
    }
}

// Picks who makes the sound. A weapon passes it to the puppet that owns it, and a mesh drawn as a
// weapon passes it to the first local puppet; in both cases the position is unused, and without a
// puppet there is no sound. Other actors play it at the event's point, without looping.
void qelActionEvent::Action_PlaySound(qelGameObject* instigator, const actionArgs_t& args, const qelVec3& position) {
    qelActor* actor = AsActor(instigator);
    if (!actor) return;
    // A weapon's sounds come from the player holding it.
    if (actor->IsKindOf(qelPlayerWeapon::s_runtimeClass)) {
        if (qelActor* puppet = static_cast<qelPlayerWeapon*>(actor)->OwnerPuppet()) puppet->PlaySound(args.Int(0));
        return;
    }
    qelRenderMeshComponent* mesh = MeshOf(actor);
    if (mesh && (mesh->Flags() & RMCF_RENDER_AS_WEAPON)) {
        qelActor* puppet = qelGame::cLocal ? qelGame::cLocal->GetLocalPuppet(0) : nullptr;
        if (puppet) puppet->PlaySound(args.Int(0));
        return;
    }
    PlayAtPoint(actor, args, position, false);
}

// Returns the trail's own list, so a reference held by a reader sees events added later.
qelArray<actionEventRecord_t>& qelActionEvent::Recorded() { return Trail().Records(); }

// Record checks this switch on each event, so events run while it is off leave no entry.
void qelActionEvent::SetRecording(bool on) { Trail().SetRecording(on); }
