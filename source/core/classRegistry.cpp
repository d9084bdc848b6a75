/*
 * Gives each run-time class record an index and answers lookups by name and by ancestry. A
 * record's constructor calls Register, which takes the index from the fixed table or numbers the
 * class after it, then links the record into the class list and one hash bucket, both sorted by
 * descending index. Find searches a bucket; IsKindOf follows parent pointers and compares indices.
 * Records are linked, not copied, and nothing unlinks them, so they must live as long as their
 * registry.
 */
#include "core/classRegistry.h"

#include <cstring>

#include "framework/kstring.h"
#include "system/system.h"

namespace {

// Every class of the object system in index order (index = position + 1).
// Indices are written into save games: never re-sort this list.
constexpr const char* CLASS_TABLE[] = {
    "qelObject", "qelActor", "qelEnemyAIComponent",
    "qelAnimTrackComponent", "qelComponent", "qelEventLinkComponent",
    "qelGeneratorComponent", "qelLightComponent", "qelSunLightComponent",
    "qelModeStateComponent", "qelMorpherComponent", "qelMovementComponent",
    "qelParticleEmitterComponent", "qelPathComponent", "qelPlatformComponent",
    "qelPlayerSpringBobComponent", "qelRenderMeshComponent", "qelRenderSpriteComponent",
    "qelRidingComponent", "qelScriptComponent", "qelSoundEmitterComponent",
    "qelStaticMeshComponent", "qelThrowableComponent", "qelWorldComponent",
    "qelCreditsObject", "qelRadialDebugObject", "qelGameMode",
    "qelGameModeDM", "qelGameModeFragTag", "qelGameModeLMS",
    "qelGameModeNetwork", "qelGameModeRNG", "qelGameModeSP",
    "qelGameModeTDM", "qelGameObject", "qelUIExtrasGalleryMenuInstance",
    "qelUIPlayerKickInstance", "qelUILobbyMenuInstance", "qelUIMainMenuInstance",
    "qelUIInGameMenuInstance", "qelUIDifficultyMenuInstance", "qelUILanguageMenuInstance",
    "qelUIChangeLogMenuInstance", "qelUIOptionMeshViewerInstance", "qelUIMissionStatusBase",
    "qelUIMissionStatusInstance", "qelUIMissionFailedInstance", "qelUIInventoryInstance",
    "qelUIMPEnterAddressInstance", "qelUIMultiplayerMenuInstance", "qelUIMultiplayerLobbySearchMenuInstance",
    "qelUIMultiplayerLobbyXPlaySearchMenuInstance", "qelUIMultiplayerLANLobbySearchMenuInstance",
    "qelUINetworkServiceInstance",
    "qelUIConfirmMenuInstance", "qelUINotifyMenuInstance", "qelUIBindPromptMenuInstance",
    "qelUIOptionMenuInstance", "qelUIOptionInputMenuInstance", "qelUIOptionBindingMenuInstance",
    "qelUIOptionAudioMenuInstance", "qelUIOptionGameplayMenuInstance", "qelUIOptionGraphicsMenuInstance",
    "qelUIOptionTechnicalGraphicsMenuInstance", "qelUIOptionVideoMenuInstance", "qelUIOptionEnterCheatMenuInstance",
    "qelUIOptionCheatsMenuInstance", "qelUIOptionBrightnessMenuInstance", "qelUIOptionSkinSelectionMenuInstance",
    "qelUIOptionMultiplayerMenuInstance", "qelUISaveMenuInstance", "qelUILoadMenuInstance",
    "qelUISaveHubInstance", "qelUIQuickWarpInstance", "qelUIChangeTeamSelectInstance",
    "qelUIChangeTeamInstance", "qelUIMenuInstance", "qelParticle",
    "qelPickup", "qelLifeForcePickup", "qelWeaponPickup",
    "qelAmmoPickup", "qelHealthPickup", "qelInventoryPickup",
    "qelFlashLightPickup", "qelFragTagPickup", "qelPuppet",
    "qelPlayerWeapon", "qelScreenShakeEmitter", "qelTrailEdge",
    "qelTrail", "qelEditorObject", "qelStaticMeshObject",
    "qelVertexObject", "qelRegionObject", "qelActorObject",
};
// Also the base for unlisted classes: the first one gets CLASS_TABLE_SIZE + 1, so lengthening the
// table shifts their numbers.
constexpr uint32 CLASS_TABLE_SIZE = sizeof(CLASS_TABLE) / sizeof(CLASS_TABLE[0]);

}  // namespace

// constinit turns any need for run-time initialisation into a compile error; a constructor running
// late could wipe out records already linked.
constinit qelClassRegistry g_classRegistry;

// ---------------------------------------------------------------------------
// qelRuntimeClass

qelRuntimeClass::qelRuntimeClass(const char* name, qelRuntimeClass* parent, create_t create)
    : qelRuntimeClass(g_classRegistry, name, parent, create) {}

qelRuntimeClass::qelRuntimeClass(qelClassRegistry& registry, const char* name, qelRuntimeClass* parent,
                                 create_t create)
    : m_pfnCreate(create), m_dwIndex(0), m_pName(name), m_pNext(nullptr), m_pParent(parent), m_pBucketNext(nullptr) {
    // Register looks the index up by m_pName, so the fields must be set by now. It does not touch
    // the parent, whose address alone is stored, so a derived class may register before its parent
    // is constructed.
    registry.Register(*this);
}

const qelRuntimeClass* qelRuntimeClass::Find(const char* name) { return g_classRegistry.Find(name); }

bool qelRuntimeClass::IsKindOf(const qelRuntimeClass& base) const {
    for (const qelRuntimeClass* record = this; record; record = record->m_pParent) {
        // Compares indices, not addresses, so two records with the same listed name count as one
        // class.
        if (record->IsSameClass(base)) return true;
    }
    return false;
}

bool qelRuntimeClass::IsKindOf(const qelRuntimeClass* record, const char* name) {
    // The base comes from the program's registry, even when the record was registered with another
    // one.
    const qelRuntimeClass* base = Find(name);
    return record && base && record->IsKindOf(*base);
}

// ---------------------------------------------------------------------------
// qelClassRegistry

uint32 qelClassRegistry::ListedIndex(const char* name) {
    if (!name) return 0;
    for (uint32 i = 0; i < CLASS_TABLE_SIZE; i++) {
        // Places start at 1 so that 0 can mean unlisted: qelObject at position 0 gives 1, qelActor
        // gives 2.
        if (std::strcmp(CLASS_TABLE[i], name) == 0) return i + 1;
    }
    return 0;
}

uint32 qelClassRegistry::ListedCount() { return CLASS_TABLE_SIZE; }

const char* qelClassRegistry::ListedName(uint32 index) {
    // The lower bound is needed because index is unsigned: 0 - 1 would wrap to a huge position.
    return index >= 1 && index <= CLASS_TABLE_SIZE ? CLASS_TABLE[index - 1] : nullptr;
}

// Register and Find must choose the bucket the same way, or a registered class would not be found.
// Different names may share a bucket; Find tells them apart by comparing the text.
uint32 qelClassRegistry::Bucket(const char* name) { return qelStr::Hash(name) % BUCKET_COUNT; }

// The link argument says which member to chain through, so one routine serves both m_pNext and
// m_pBucketNext. Walking by the address of each link needs no special case for an empty chain or a
// new head. Inserting index 3 into 5, 2 passes 5, stops at the link to 2 and gives 5, 3, 2.
void qelClassRegistry::InsertByIndex(qelRuntimeClass** head, qelRuntimeClass& record,
                                     qelRuntimeClass* qelRuntimeClass::*link) {
    // Before every record of the same or a lower index: a duplicate name
    // registered later comes first, as a newer record would.
    qelRuntimeClass** at = head;
    while (*at && (*at)->m_dwIndex > record.m_dwIndex) at = &((*at)->*link);
    // The record must take over the rest of the chain before the link is redirected to it, or the
    // rest would be lost.
    record.*link = *at;
    *at = &record;
}

void qelClassRegistry::Register(qelRuntimeClass& record) {
    uint32 index = ListedIndex(record.m_pName);
    // An unlisted name gets a fresh number each time it registers, so a repeat still sorts ahead
    // of its older record.
    if (index == 0) index = CLASS_TABLE_SIZE + ++m_dwUnlisted;
    record.m_dwIndex = index;
    // Listed classes arrive in any order, so this keeps the maximum: index 5 followed by 2 leaves
    // 5. It is not the number of records.
    if (index > m_dwCount) m_dwCount = index;
    InsertByIndex(&m_pHead, record, &qelRuntimeClass::m_pNext);
    InsertByIndex(&m_pBuckets[Bucket(record.m_pName)], record, &qelRuntimeClass::m_pBucketNext);
}

const qelRuntimeClass* qelClassRegistry::Find(const char* name) const {
    if (!name) return nullptr;
    for (const qelRuntimeClass* record = m_pBuckets[Bucket(name)]; record; record = record->m_pBucketNext) {
        if (std::strcmp(record->m_pName, name) == 0) return record;
    }
    return nullptr;
}

void qelClassRegistry::List() const {
    g_pSystem->CPrintf(COLOR_HEADER, "-------------- Runtime Classes ---------------\n");
    for (const qelRuntimeClass* record = m_pHead; record; record = record->m_pNext) {
        // Unlike registration, this reads the parent's name, so it must run after the static
        // initialisers have finished.
        g_pSystem->Printf("%s %s %i\n", record->m_pName, record->m_pParent ? record->m_pParent->m_pName : "(no parent)",
                          static_cast<int>(record->m_dwIndex));
    }
    g_pSystem->CPrintf(COLOR_HEADER, "----------------------------------------------\n\n");
}
