// The game's per-tick walk of the game-object list.

#include "core/cmd.h"
#include "game/sorvanGame.h"
#include "network/network.h"

namespace {

bool s_bFreezeObjects = false;

void Game_FreezeObjects_f() { s_bFreezeObjects = !s_bFreezeObjects; }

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
