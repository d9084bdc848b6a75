// The game's per-tick walk of the game-object list, its emptying at the end
// of a level, the mesh styles and the object statistics.

#include "core/cmd.h"
#include "core/statsOverlay.h"
#include "game/actors/actor.h"
#include "game/components/staticMeshComponent.h"
#include "game/sorvanGame.h"
#include "network/network.h"
#include "renderer/debugText.h"

namespace {

bool s_bFreezeObjects = false;
bool s_bStatObject = false;

void Game_FreezeObjects_f() { s_bFreezeObjects = !s_bFreezeObjects; }
void Game_StatObject_f() { s_bStatObject = !s_bStatObject; }

qelCommand s_statObjectCommand("statobject", Game_StatObject_f);
qelCommand s_freezeObjectsCommand("freezeobjects", Game_FreezeObjects_f);

bool IsPuppet(const qelGameObject& object) {
    const qelRuntimeClass* record = object.GetClass();
    return record && qelRuntimeClass::IsKindOf(record, "qelPuppet");
}

// Frozen objects are only released; in a network game the puppets are ticked
// by their owners' input commands instead.
bool PassedOver(const qelGameObject& object, bool frozen, bool networkGame) {
    if (!frozen && !networkGame) return false;
    const bool puppet = IsPuppet(object);
    return (frozen && !puppet) || (networkGame && puppet);
}

}  // namespace

bool qelSorvanGame::ObjectsFrozen() const { return s_bFreezeObjects; }

// The walk stands on the node before the current object, so that the object
// may be unlinked without losing the way, and reads the next node only after
// the object's Tick: objects linked meanwhile (at the tail) are reached in
// the same walk, and a Tick that takes its successor out does not leave the
// walk on a freed node.
void qelSorvanGame::TickGameObjects() {
    m_numTickedObjects = 0;
    const bool frozen = ObjectsFrozen();
    const bool networkGame = g_pNetwork->IsNetworkGame();
    qelGameObjectNode* previous = &m_gameObjects;
    while (previous->next != &m_gameObjects) {
        qelGameObjectNode* node = previous->next;
        qelGameObject* object = node->owner;
        object->Release();
        if (previous->next != node) continue;  // its Release took it out
        if (PassedOver(*object, frozen, networkGame)) {
            previous = node;
            continue;
        }
        object->Tick();
        m_numTickedObjects++;
        if (previous->next != node) continue;  // its Tick took it out
        if (object->bStale && object->refCount <= 0) {
            RemoveGameObject(object);
            continue;
        }
        previous = node;
    }
}

void qelSorvanGame::RemoveGameObject(qelGameObject* object) {
    if (!object) return;
    object->Unlink();
    if (object->refCount == 0 && object->CanDelete()) delete object;
}

// The players let go of their puppets first, and every object of its target,
// so that nothing left is still counted when the objects are deleted.
void qelSorvanGame::RemoveAllGameObjects() {
    for (qelPlayer& player : m_players) {
        player.ReleaseWeaponActors();
        player.m_puppet.Release();
        player.m_state = PLAYER_PRESENT;
    }
    qelArray<qelGameObject*> objects(64);
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        object->target.Release();
        object->Remove();
        objects.Push(object);
    }
    for (qelGameObject* object : objects) RemoveGameObject(object);
    while (m_gameObjects.IsLinked()) m_gameObjects.next->Unlink();
}

int32 qelSorvanGame::GetMeshStyle() {
    if (m_cheatFlags & CHEAT_MESHSTYLE1) return 1;
    if (m_cheatFlags & CHEAT_MESHSTYLE2) return 2;
    return 0;
}

// Respawning reloads the mesh, which picks the variant while the style's bit
// is set. Clearing a name equal to the variant lets a mesh go back to its
// definition's when the style is switched off.
void qelSorvanGame::ApplyMeshStyle(int32 cheatBit, bool resetName) {
    if (m_gameState != GS_LEVEL) return;
    uint32 style = 0;
    if (cheatBit == CHEAT_MESHSTYLE1) style = 1;
    if (cheatBit == CHEAT_MESHSTYLE2) style = 2;
    if (style == 0) return;
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsKindOf(qelActor::s_runtimeClass)) continue;
        auto* component = static_cast<qelStaticMeshComponent*>(
            static_cast<qelActor*>(object)->FindComponent(&qelStaticMeshComponent::s_runtimeClass));
        qelStr variant;
        if (!component || !component->GetCheatMesh(style, variant)) continue;
        if (resetName) component->ClearMeshNameIf(variant.c_str());
        component->Spawn();
    }
}

bool qelSorvanGame::ObjectStatsShown() const { return s_bStatObject; }

// One row per class with live factory-made objects, in class-list order.
void qelSorvanGame::DrawObjectStats() {
    if (!s_bStatObject) return;
    for (const qelRuntimeClass* record = g_classRegistry.First(); record; record = record->m_pNext) {
        const int32 count = qelObject::CountRegistered(*record);
        if (count > 0) Draw_DebugText(record->m_pName, "%i", count);
    }
    g_pStatsOverlay->Skip();
}
