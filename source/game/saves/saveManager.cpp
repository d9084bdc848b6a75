#include "game/saves/saveManager.h"

#include <cstring>

#include "core/assert.h"
#include "core/blockArchive.h"
#include "core/classRegistry.h"
#include "game/actors/actor.h"
#include "game/gameLoop.h"
#include "game/gameModes/gameMode.h"
#include "game/gameObject.h"
#include "game/player/player.h"
#include "system/system.h"

namespace {

struct linkListInfo_t {
    const char* className;
    const char* listName;
};

constexpr linkListInfo_t LINK_LISTS[LINK_LIST_COUNT] = {
    {"qelGameObject", "game-object"},
    {"qelActor", "actor"},
    {"qelPuppet", "puppet"},
    {"qelPlayerWeapon", "weapon"},
    {"qelParticle", "particle"},
};

qelSaveManagerLocal s_saveManager;

// The id of a link block: its first 8 bytes (the 4 id bytes and the padding).
uint64 ReadLinkID(qelBlockArchive& archive) {
    uint64 id = 0;
    archive.ReadNext(id);
    return id;
}

// A load that fails half-way leaves the list as it found it: the objects it
// made are unlinked (an actor lets go of its components there) and freed.
// Their links were never resolved, so nothing outside them counts them.
void DiscardObjectsAfter(qelGameObjectNode* lastBefore) {
    while (lastBefore->next != &qelGameObject::List()) {
        qelGameObject* object = lastBefore->next->owner;
        object->Unlink();
        if (object->CanDelete()) delete object;
    }
}

}  // namespace

qelSaveManager* g_pSaveManager = &s_saveManager;

const char* qelSaveManager::ListClassName(objectLinkList_t list) { return LINK_LISTS[list].className; }

const char* qelSaveManager::ListName(objectLinkList_t list) { return LINK_LISTS[list].listName; }

// ---------------------------------------------------------------------------
// Writing and reading links

void qelSaveManager::WriteObjectLink(qelBlockArchive& archive, const qelGameObject* object) {
    archive.Write(qelGameObject::LinkID(object));
}

void qelSaveManager::ReadObjectLink(qelBlockArchive& archive, objectLinkList_t list, qelRef& reference) {
    const uint64 id = ReadLinkID(archive);
    if (id != 0) AddObjectLink(list, &reference, id);
}

void qelSaveManager::WriteObjectLinkArray(qelBlockArchive& archive, const qelArray<qelRef>& links) {
    qelBlockArchive nested(qelBlockArchive::NEW);
    for (const qelRef& link : links) WriteObjectLink(nested, link.Get());
    archive.AddArchive(nested);
}

void qelSaveManager::ReadObjectLinkArray(qelBlockArchive& archive, objectLinkList_t list, qelArray<qelRef>& links) {
    qelBlockArchive nested;
    links.Empty();
    if (!archive.ReadNextArchive(nested)) return;
    const int32 count = nested.GetBlockCount();
    for (int32 i = 0; i < count; i++) links.PushNew();
    // Queued only once the array has stopped growing: the links hold addresses.
    for (qelRef& link : links) ReadObjectLink(nested, list, link);
}

// ---------------------------------------------------------------------------
// The object list in a save

void qelSaveManager::WriteGameObjects(qelBlockArchive& archive) {
    qelBlockArchive list(qelBlockArchive::NEW);
    for (qelGameObject* object = qelGameObject::First(); object; object = object->Next()) {
        if (!object->IsStale()) list.WriteObject(*object);
    }
    archive.Write(qelGameObject::GetSerialCounter());
    archive.AddArchive(list);
}

// A save from a build with more classes than this one still loads: an
// object of a class unknown here is left out with a warning.
static bool ReadListedObject(qelBlockArchive& list, int32 block) {
    qelBlockArchive record;
    qelStr className;
    if (!list.GetArchive(block, record) || !record.ReadNextString(className)) return false;
    if (!qelRuntimeClass::Find(className.c_str())) {
        g_pSystem->Warning("qelSaveManager::ReadGameObjects: skipping object %d of unknown class \"%s\"\n", block,
                           className.c_str());
        return true;
    }
    list.SetCursor(block - 1);
    return list.ReadObject(qelGameObject::s_runtimeClass) != nullptr;
}

bool qelSaveManager::ReadGameObjects(qelBlockArchive& archive) {
    int32 serial = 0;
    qelBlockArchive list;
    if (!archive.ReadNext(serial) || !archive.ReadNextArchive(list)) {
        g_pSystem->Warning("qelSaveManager::ReadGameObjects: %s\n", archive.GetError());
        return false;
    }
    // New objects link themselves at the tail: what follows this node is the load's.
    qelGameObjectNode* const lastBefore = qelGameObject::List().prev;
    const int32 serialBefore = qelGameObject::GetSerialCounter();
    const int32 objectCount = list.GetBlockCount();
    for (int32 i = 0; i < objectCount && !list.HasFailed(); i++) ReadListedObject(list, i);
    if (list.HasFailed()) {
        g_pSystem->Warning("qelSaveManager::ReadGameObjects: %s\n", list.GetError());
        // The reason goes with the refusal: the loader names it to the player.
        archive.FailLoad(qelStr::Format("block %d: %s", archive.GetCursor(), list.GetError()));
        // The queued links point into the objects about to go.
        ClearObjectLinks();
        DiscardObjectsAfter(lastBefore);
        qelGameObject::SetSerialCounter(serialBefore);
        return false;
    }
    qelGameObject::SetSerialCounter(serial);
    // A save file's links also come from the player record read after the
    // objects: the load resolves them all at once.
    if (!m_bLoadingFile) ResolveObjectLinks();
    return true;
}

// ---------------------------------------------------------------------------
// qelSaveManagerLocal

void qelSaveManagerLocal::AddObjectLink(objectLinkList_t list, qelRef* reference, uint64 dwObjectID) {
    qelAssert(dwObjectID != 0);
    if (dwObjectID == 0 || !reference || list < 0 || list >= LINK_LIST_COUNT) return;
    m_links[list].Push({reference, dwObjectID});
}

void qelSaveManagerLocal::RegisterObject(qelGameObject* object) {
    if (object) m_objects.Add(static_cast<uint64>(static_cast<uint32>(object->objID)), object);
}

void qelSaveManagerLocal::ResolveList(objectLinkList_t list) {
    const char* className = ListClassName(list);
    const qelRuntimeClass* record = qelRuntimeClass::Find(className);
    for (const pendingLink_t& link : m_links[list]) {
        const auto* node = m_objects.Find(link.id);
        if (!node) {
            g_pSystem->Warning("qelSaveManagerLocal::ResolveObjectLinks: object id (%llu) of the %s link list not found\n",
                               static_cast<unsigned long long>(link.id), ListName(list));
            continue;
        }
        qelGameObject* object = node->value;
        if (!record || !object->IsKindOf(*record)) {
            g_pSystem->Warning(
                "qelSaveManagerLocal::ResolveObjectLinks: object id (%llu) of the %s link list is a %s, not a %s\n",
                static_cast<unsigned long long>(link.id), ListName(list), object->GetClassName(), className);
            continue;
        }
        link.reference->Assign(object);
    }
    m_links[list].Empty();
}

void qelSaveManagerLocal::ResolveObjectLinks() {
    for (int32 list = 0; list < LINK_LIST_COUNT; list++) ResolveList(static_cast<objectLinkList_t>(list));
    m_objects.Clear();
}

void qelSaveManagerLocal::ClearObjectLinks() {
    for (qelArray<pendingLink_t>& links : m_links) links.Empty();
    m_objects.Clear();
}

int32 qelSaveManagerLocal::PendingLinkCount(objectLinkList_t list) const {
    return static_cast<int32>(m_links[list].Length());
}

qelGameObject* qelSaveManagerLocal::FindObject(uint64 id) const {
    const auto* node = m_objects.Find(id);
    return node ? node->value : nullptr;
}

// A single-player campaign saves only while its player can go on: with a
// life left, outside a no-save stretch, and alive.
bool qelSaveManager::CanSave() {
    qelGameLocal* game = qelGame::cLocal;
    if (game->m_gameMode != GM_SINGLEPLAYER || game->GameState() != GS_LEVEL) return false;
    qelGameMode* mode = game->m_pGameModeObject.Get();
    if (!mode || !mode->IsKindOf(qelGameModeSP::s_runtimeClass)) return true;
    const auto* campaign = static_cast<const qelGameModeSP*>(mode);
    if (campaign->m_lives == 0 || campaign->m_bNoSave) return false;
    const qelPlayer* player = game->GetLocalPlayer(0);
    const auto* puppet = player ? static_cast<const qelActor*>(player->m_puppet.Get()) : nullptr;
    return puppet && puppet->Health > 0.0f;
}
