/*
 * Makes an actor produce things over time: objects of one type, particles, or pickups chosen by
 * what the player lacks. Spawn prepares the slots and the first interval, and SetupCallbacks then
 * binds two modes that alternate: waiting, until nothing holds the generator and the interval has
 * passed, and producing, until the owner's animation cycle ends. Each object made takes a slot in
 * the active list, Tick frees the slots of objects that are gone, and a full list holds the wait.
 * Network clients do not produce; the host makes the objects and announces them. Trigger messages
 * switch the generator on and off.
 */
#include "game/components/generatorComponent.h"

#include "core/assert.h"
#include "core/blockArchive.h"
#include "core/defManager.h"
#include "framework/dict.h"
#include "game/actors/actor.h"
#include "game/actors/actorFactory.h"
#include "game/components/animTrackComponent.h"
#include "game/components/modeStateComponent.h"
#include "game/components/movementComponent.h"
#include "game/components/renderMeshComponent.h"
#include "game/components/renderSpriteComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameDefs.h"
#include "game/gameLoop.h"
#include "game/particles/particleManager.h"
#include "game/pickups/pickup.h"
#include "game/pickups/pickupFall.h"
#include "game/player/player.h"
#include "game/player/puppet.h"
#include "game/saves/saveManager.h"
#include "game/world/region.h"
#include "game/world/regionSet.h"
#include "game/world/world.h"
#include "math/random.h"
#include "network/network.h"
#include "network/netProtocol.h"
#include "renderer/renderView.h"
#include "rhi/rhiResources.h"
#include "system/system.h"

QEL_DEFINE_CLASS(qelGeneratorComponent, qelComponent);

namespace {

// Game modes that change what a generator does.
constexpr uint8 GAME_MODE_LAST_STANDING = 4;
constexpr uint8 GAME_MODE_MIXED = 5;

// The first interval, drawn at spawn before the set-up draws its own.
constexpr float SPAWN_INTERVAL_LOW = 3.0f;
constexpr float SPAWN_INTERVAL_HIGH = 4.0f;

// The method names must match the delegates added in SetupCallbacks letter for letter, since that
// is how a mode finds its code.
const modeInfo_t GENERATOR_MODE_TABLE[GENERATOR_MODE_COUNT] = {
    {GENERATOR_MODE_WAIT, "MODE_Setup", "MODE_WaitTick", 0, 21200, "", 4.0f, 8.0f, 0, MF_IDLE},
    {GENERATOR_MODE_PRODUCE, "MODE_Produce", "MODE_ProduceTick", 0, 21210, "", 3.0f, 8.0f, 0, MF_IDLE},
};

// The names are the prefixes of the dictionary keys. Loading and saving both pick them by index,
// so the order must stay ammo, health, weapon.
const char* const LIST_NAMES[] = {"ammo", "health", "weapon"};

// Without a network object the game is neither client nor host, so a generator produces normally
// and announces nothing.
bool IsClient() { return g_pNetwork && g_pNetwork->GetRole() == NETROLE_CLIENT; }
bool IsHost() { return g_pNetwork && g_pNetwork->GetRole() == NETROLE_HOST; }
bool SinglePlayer() { return qelGame::cLocal->GameMode() == GM_SINGLEPLAYER; }

// Null when there is no factory or the type is unknown. Callers use that to skip a list entry or
// to refuse a spawn.
const qelDict* DefinitionOf(int32 typeID) {
    if (!g_pActorFactory) return nullptr;
    const qelSharedPtr<qelActorDefinition> definition = g_pActorFactory->FindDefinition(typeID);
    return definition.IsValid() ? definition->dictionary.Get() : nullptr;
}

}  // namespace

qelGeneratorComponent::qelGeneratorComponent() = default;
qelGeneratorComponent::~qelGeneratorComponent() = default;

void qelGeneratorComponent::RegisterProperties(qelPropertyList& list) {
    AddProperty(list, &generatorType, "generatorType", 0, PF_PARSE_ONCE);
    AddProperty(list, &total, "total", int16(0), PF_PARSE_ONCE);
    // The default of 0 gives no slots, and WaitHolds then holds forever (0 active >= 0 allowed),
    // so placement data has to set at least 1.
    AddProperty(list, &maxActive, "maxActive", int16(0), PF_PARSE_ONCE);
    AddProperty(list, &intervalTime1, "intervalTime1", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &intervalTime2, "intervalTime2", 0.0f, PF_PARSE_ONCE);
    AddProperty(list, &singleObjectType, "singleObjectType", int16(-1), PF_PARSE_ONCE);
    AddProperty(list, &particleType, "particleType", int16(-1), PF_PARSE_ONCE);
    const struct {
        const char* name;
        uint32 bit;
    } bits[] = {{"bInfiniteTotal", GF_INFINITE_TOTAL},
                {"bGenerateOutOfView", GF_OUT_OF_VIEW},
                {"bInitiallyActive", GF_INITIALLY_ACTIVE},
                {"bHidden", GF_HIDDEN},
                {"bSinglePlayerMultiplayer", GF_SINGLE_PLAYER_MULTIPLAYER},
                {"bRandomAmmo", GF_RANDOM_AMMO},
                {"bRandomHealth", GF_RANDOM_HEALTH},
                {"bRandomWeapon", GF_RANDOM_WEAPON}};
    // All eight switches share the one flags word, each with its own bit, so saving that word
    // saves them all.
    for (const auto& bit : bits) AddProperty(list, &flags, bit.name, bit.bit, PF_BITMASK | PF_PARSE_ONCE);
}

// Works in steps of 0.0001 and stays below 1: a random number of 12345 leaves 2345 and gives
// 0.2345.
float qelGeneratorComponent::RandomFraction() { return static_cast<float>(qelMath::Rand() % 10000) * 0.0001f; }

qelModeStateComponent* qelGeneratorComponent::ModeState() const {
    const qelActor* owner = GetOwner();
    return owner ? static_cast<qelModeStateComponent*>(owner->m_pModeStateComponent) : nullptr;
}

// Counts the filled slots. The length of the list is the allowed number, not the current one.
int32 qelGeneratorComponent::ActiveCount() const {
    int32 count = 0;
    for (const qelRef& slot : active) count += slot ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------
// Set-up

void qelGeneratorComponent::LoadProperties(const qelDict* dict) {
    if (!dict) return;
    ApplyProperties(dict);
    ReadWeightedList(*dict, LIST_NAMES[0], ammo);
    ReadWeightedList(*dict, LIST_NAMES[1], health);
    ReadWeightedList(*dict, LIST_NAMES[2], weapon);
}

// Placement data may list more items than weights or the reverse: the
// pairs up to the shorter list count, and items that could never be drawn
// (a weight of 0 or less) are left out.
void qelGeneratorComponent::ReadWeightedList(const qelDict& dict, const char* name, weightedList_t& list) {
    qelArray<int32> items(16);
    qelArray<int32> weights(16);
    dict.GetIntArray(qelStr::Format("%s_item", name), items);
    dict.GetIntArray(qelStr::Format("%s_weight", name), weights);
    if (items.Length() != weights.Length()) {
        const qelActor* owner = GetOwner();
        g_pSystem->Warning("qelGeneratorComponent: actor (TID: %i) lists %u %s items and %u weights; %u pairs are used\n",
                           owner ? owner->TID : -1, items.Length(), name, weights.Length(),
                           items.Length() < weights.Length() ? items.Length() : weights.Length());
    }
    for (uint32 i = 0; i < items.Length() && i < weights.Length(); i++) {
        // Items 10, 20, 30 with weights 5, 0 give a warning that 2 pairs are used. Of these only
        // item 10 enters the list, because the weight of item 20 is 0.
        if (weights[i] > 0) list.AddItem(items[i], weights[i]);
    }
}

void qelGeneratorComponent::Spawn() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    if (!owner) return;
    owner->Flags |= AF_NODAMAGE;
    // The properties come first because everything below reads them: the flags, the total, the
    // number of slots and the generator type.
    if (m_pDefinition) ApplyProperties(m_pDefinition);
    if (qelRenderSpriteComponent::InEditor()) {
        qelRenderSpriteComponent::AddEditorIcon(owner, "materials/editor/mat_editor_icons/editor_icon_generator");
        return;
    }
    owner->AddComponent(&qelWorldComponent::s_runtimeClass);
    owner->AddComponent(&qelModeStateComponent::s_runtimeClass);
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    qelAssert(world);
    world->m_flags |= WCF_NONSOLID;
    if (flags & GF_HIDDEN) owner->Flags |= AF_HIDDEN;
    remaining = total;
    const float x = RandomFraction();
    // A fraction of 0 gives 4, a fraction of 0.5 gives 3.5, and larger fractions come close to 3.
    interval = (1.0f - x) * SPAWN_INTERVAL_HIGH + x * SPAWN_INTERVAL_LOW;
    for (qelRef& slot : active) slot.Release();
    active.Empty();
    // The list gets its full size now and Track only fills what is there, so its length acts as
    // the limit on live products.
    for (int32 i = 0; i < maxActive; i++) active.PushNew();
    // The region is needed later for the floor height and for placing products.
    if (!world->m_pRegion) world->FindRegionAtOrigin(owner->vOrigin, true);
    // A generator that starts switched off is in the same state as one stopped by message 2,
    // marked and toggled off, so message 1 can start either.
    if (!(flags & GF_INITIALLY_ACTIVE)) {
        owner->Mark(true);
        Toggle(false);
    }
    const bool randomPickups = (flags & (GF_RANDOM_AMMO | GF_RANDOM_HEALTH | GF_RANDOM_WEAPON)) != 0;
    // An object generator without a fixed type would be held by WaitHolds forever at -1. With a
    // random flag set it becomes a pickup generator instead, while a type above 0 takes precedence
    // over the random flags.
    if (randomPickups && generatorType == GENERATOR_OBJECTS && singleObjectType <= 0) {
        generatorType = GENERATOR_RANDOM_PICKUPS;
    }
}

void qelGeneratorComponent::SetupCallbacks() {
    qelActor* owner = GetOwner();
    qelAssert(owner);
    // The component may already be there from Spawn, and a second one must not be added.
    if (!owner->m_pModeStateComponent) owner->AddComponent(&qelModeStateComponent::s_runtimeClass);
    qelModeStateComponent* modes = ModeState();
    qelAssert(modes);
    // The table and its delegates have to be in place before the mode is set or refreshed at the
    // end, because that is when the names are needed.
    modes->SetModeTable(GENERATOR_MODE_TABLE, GENERATOR_MODE_COUNT);
    qelDelegateMap& table = modes->m_delegates;
    table.Add(qelMakeDelegate("MODE_Setup", this, &qelGeneratorComponent::MODE_Setup));
    table.Add(qelMakeDelegate("MODE_WaitTick", this, &qelGeneratorComponent::MODE_WaitTick));
    table.Add(qelMakeDelegate("MODE_Produce", this, &qelGeneratorComponent::MODE_Produce));
    table.Add(qelMakeDelegate("MODE_ProduceTick", this, &qelGeneratorComponent::MODE_ProduceTick));
    owner->m_events.Add(qelMakeDelegate("OnTrigger", this, &qelGeneratorComponent::OnTrigger));
    // A restored generator keeps its mode and the interval it was drawing.
    if (!owner->Deserialized() || !modes->RefreshMode()) modes->SetMode(GENERATOR_MODE_WAIT);
}

void qelGeneratorComponent::Release() {
    for (qelRef& slot : active) slot.Release();
}

// ---------------------------------------------------------------------------
// Waiting

void qelGeneratorComponent::MODE_Setup() {
    if (qelRenderSpriteComponent::InEditor()) return;
    remaining = total;
    const float x = RandomFraction();
    // Blends the two times: with 2 and 6 and a fraction of 0.25 the interval is 0.75 * 6 + 0.25 *
    // 2 = 5. It does not matter which of the two is larger.
    interval = (1.0f - x) * intervalTime2 + x * intervalTime1;
}

// Single player keeps generators quiet that stand beyond the fog of the
// player's region: nothing appears where it cannot be seen coming.
bool qelGeneratorComponent::PlayerTooFar() const {
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    const qelPuppet* puppet = player ? player->Puppet() : nullptr;
    const auto* world = puppet ? static_cast<const qelWorldComponent*>(puppet->m_pWorldComponent) : nullptr;
    // If the player, the body or its region is not there, the distance cannot be judged and the
    // generator is not held.
    if (!world || !world->m_pRegion || !world->m_pRegion->m_pRegionSet) return false;
    const float far = world->m_pRegion->m_pRegionSet->fogFar;
    // Squares are compared to avoid a root. Standing exactly at the fog distance already counts as
    // too far.
    return puppet->vOrigin.DistanceSq(GetOwner()->vOrigin) >= far * far;
}

// Tells whether the generator's mesh can be seen by the first local player. Without a mesh the
// answer is no, so GF_OUT_OF_VIEW does not hold such a generator.
bool qelGeneratorComponent::InPlayerView() const {
    const auto* mesh = static_cast<const qelRenderMeshComponent*>(GetOwner()->m_pRenderMeshComponent);
    if (!mesh) return false;
    const qelRHIOcclusionQuery* query = mesh->OcclusionQuery();
    // The last occlusion result is asked first: a mesh hidden behind something is out of view even
    // when its box lies inside the view.
    if (query && query->m_bLastOccluded) return false;
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    if (!player || !player->m_pView) return false;
    const qelBBox& bounds = mesh->RenderSet().bounds;
    const float box[6] = {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z};
    return player->m_pView->TestBoundingBox(box);
}

// Distance matters only to single player generators with a fixed object type, and an object
// generator with no type is always held. The slot limit applies to every kind.
bool qelGeneratorComponent::WaitHolds() const {
    if (SinglePlayer() && generatorType == GENERATOR_OBJECTS && singleObjectType >= 0 && PlayerTooFar()) return true;
    if (generatorType == GENERATOR_OBJECTS && singleObjectType <= -1) return true;
    return ActiveCount() >= maxActive;
}

// Clients stop here and stay in the waiting mode, since the host decides when something is
// produced.
void qelGeneratorComponent::MODE_WaitTick() {
    if (qelRenderSpriteComponent::InEditor() || IsClient()) return;
    if (generatorType == GENERATOR_OBJECTS && qelGame::cLocal->GameMode() == GAME_MODE_LAST_STANDING) return;
    qelModeStateComponent* modes = ModeState();
    if (WaitHolds()) {
        // Resetting the clock makes the interval count from the moment the hold ends. With an
        // interval of 5, a generator whose slots were full produces 5 after a slot comes free, not
        // at once.
        modes->ModeTime() = 0.0f;
        return;
    }
    // A used-up total returns without touching the clock; an infinite total ignores the count.
    if (!(flags & GF_INFINITE_TOTAL) && remaining <= 0) return;
    if ((flags & GF_OUT_OF_VIEW) && InPlayerView()) {
        // Being seen also restarts the interval, so the generator has to stay out of view for the
        // whole of it.
        modes->ModeTime() = 0.0f;
        return;
    }
    if (modes->ModeTime() >= interval) modes->SetMode(GENERATOR_MODE_PRODUCE);
}

// ---------------------------------------------------------------------------
// Producing

void qelGeneratorComponent::MODE_Produce() {
    if (qelRenderSpriteComponent::InEditor()) return;
    qelModeStateComponent* modes = ModeState();
    // A client that gets into this mode goes straight back to waiting; its pickups are announced
    // by the host in SpawnObject.
    if (IsClient()) {
        modes->SetMode(GENERATOR_MODE_WAIT);
        return;
    }
    qelActor* owner = GetOwner();
    // The mark is what OnTrigger sets to stop a generator. It is looked up only for placed actors,
    // which have an ID of 0 or more.
    if (SinglePlayer() && owner->actorID >= 0 &&
        g_pSaveManager->ActorMarked(qelGame::cLocal->m_currentMapID, owner->actorID)) {
        return;
    }
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    qelAssert(world && modes);
    if (world->m_pRegion) {
        const float floor = world->m_pRegion->GetFloorHeight(owner->vOrigin);
        // The floor can lie above the generator, and products appear at its origin, so the origin
        // is raised. It is never lowered to a floor further down.
        if (floor > owner->vOrigin.z) owner->vOrigin.z = floor;
    }
    if (generatorType == GENERATOR_OBJECTS) {
        SpawnObject(singleObjectType);
    } else if (generatorType == GENERATOR_PARTICLES) {
        if (particleType >= 0 && qelGame::cParticleManager) {
            qelGame::cParticleManager->SpawnParticleByIndex(particleType, owner, qelVec3(0.0f, 0.0f, 0.0f),
                                                            owner->vOrigin, qelQuat(), world->m_pRegion, nullptr, 0);
        }
        // Particles are counted here, while SpawnObject counts its own products. They take no
        // slot, so the limit on live products does not slow them down.
        remaining--;
    } else if (generatorType == GENERATOR_RANDOM_PICKUPS && SinglePlayer()) {
        ProduceRandomPickup();
    }
}

void qelGeneratorComponent::MODE_ProduceTick() {
    const auto* track = static_cast<const qelAnimTrackComponent*>(GetOwner()->m_pAnimTrackComponent);
    // With an animation track the mode lasts until the cycle has played through; without one, it
    // ends on the first tick.
    if (!track || track->CycleCompleted()) ModeState()->SetMode(GENERATOR_MODE_WAIT);
}

// The ammo the player uses and lacks, drawn by weight; the list's default
// (0) when none qualifies.
int32 qelGeneratorComponent::AmmoCandidate(qelPlayer& player) const {
    weightedList_t wanted;
    for (uint32 i = 0; i < ammo.Count(); i++) {
        const qelDict* definition = DefinitionOf(ammo.Item(i).value);
        qelStr name;
        // An entry without a definition, or whose definition names no ammo, cannot be matched to
        // the player and is passed over.
        if (!definition || !definition->GetString("pickup.ammo.definition", name)) continue;
        const ammoInfo_t* info = g_ammoInfoList.Find(name.c_str());
        playerAmmo_t* held = info ? player.FindAmmo(info) : nullptr;
        // Ammo at its maximum is left out: 49 of 50 still qualifies, 50 of 50 does not. Entries
        // keep their own weight, so their odds relative to each other stay as placed.
        if (held && player.UsesAmmo(held) && held->amount < info->max) wanted.AddItem(ammo.Item(i).value, ammo.Item(i).weight);
    }
    return wanted.Select(false);
}

// Health that would not bring the player's body to full, drawn by weight.
int32 qelGeneratorComponent::HealthCandidate(qelPlayer& player) const {
    const qelPuppet* puppet = player.Puppet();
    // A player without a body counts as having 0 health.
    const float current = puppet ? puppet->Health : 0.0f;
    weightedList_t wanted;
    for (uint32 i = 0; i < health.Count(); i++) {
        const qelDict* definition = DefinitionOf(health.Item(i).value);
        int32 amount = 0;
        if (!definition) continue;
        definition->GetInt("pickup.health.amount", amount, 0);
        // The test is strict: at 60 health a pack of 25 qualifies only when FULL_HEALTH is above
        // 85.
        if (static_cast<float>(amount) + current < FULL_HEALTH) {
            wanted.AddItem(health.Item(i).value, health.Item(i).weight);
        }
    }
    return wanted.Select(false);
}

void qelGeneratorComponent::ProduceRandomPickup() {
    qelPlayer* player = qelGame::cLocal->GetLocalPlayer(0);
    if (!player) return;
    // Each kind puts forward one type at most, and -1 stands for a kind that is switched off.
    const int32 candidates[] = {(flags & GF_RANDOM_AMMO) ? AmmoCandidate(*player) : -1,
                                (flags & GF_RANDOM_HEALTH) ? HealthCandidate(*player) : -1,
                                (flags & GF_RANDOM_WEAPON) ? weapon.Select(false) : -1};
    weightedList_t final;
    for (int32 candidate : candidates) {
        // The kinds compete with equal weight, however long their lists are. A 0 from a list where
        // nothing qualified takes part too, and if it is drawn SpawnObject declines it and this
        // round makes nothing.
        if (candidate >= 0) final.AddItem(candidate, CANDIDATE_WEIGHT);
    }
    if (final.Count() > 0) SpawnObject(final.Select(false));
}

// True means that a product was made, even if it was removed again at once. Type 0 stands for
// nothing and is refused without a warning.
bool qelGeneratorComponent::SpawnObject(int32 typeID) {
    if (typeID == 0 || qelRenderSpriteComponent::InEditor()) return false;
    qelActor* owner = GetOwner();
    auto* world = static_cast<qelWorldComponent*>(owner->m_pWorldComponent);
    qelAssert(world && ModeState());
    // An index of -1 tells the factory that the region is not known.
    const int32 region = world && world->m_pRegion && g_pWorld ? g_pWorld->RegionIndex(world->m_pRegion) : -1;
    // The factory makes a bare actor of a type it has no definition for:
    // for a generator that is a type it does not know.
    qelActor* product = DefinitionOf(typeID) ? g_pActorFactory->Spawn(typeID, owner->vOrigin, 0.0f, 0.0f, 0.0f,
                                                                       true, static_cast<int16>(region))
                                             : nullptr;
    if (!product) {
        qelGame::cLocal->Warning("qelGeneratorComponent::SpawnObject: Unknown object type ID: (%i)\n", typeID);
        return false;
    }
    // Counted as soon as the product exists, so a weapon removed just below uses up one of the
    // total as well.
    remaining--;
    // Whether the type is a weapon pickup shows only on the finished product, so it is made first
    // and then removed.
    if (qelGame::cLocal->GameMode() == GAME_MODE_MIXED && product->IsKindOf(qelWeaponPickup::s_runtimeClass)) {
        product->Remove();
        // With the type at -1, WaitHolds holds an object generator from now on, so it does not
        // make and remove a weapon at every interval.
        singleObjectType = -1;
        return true;
    }
    if (product->IsKindOf(qelPickup::s_runtimeClass)) {
        if (qelGame::cParticleManager) {
            qelGame::cParticleManager->SpawnParticleByIndex(PICKUP_SPAWN_PARTICLE, product, qelVec3(0.0f, 0.0f, 0.0f),
                                                            product->vOrigin, qelQuat(), world->m_pRegion, nullptr, 0);
        }
        // Spawn applies no definition to the body, so its fall values stay.
        if (qelMovementComponent* body = Pickup_AddFallingBody(*product)) body->Spawn();
    }
    Track(*product);
    if (IsHost()) {
        // The ID comes first because the command carries it, which lets host and clients refer to
        // the same pickup.
        const int32 netID = g_pNetwork->NetObjAssignID(product);
        g_pNetwork->PushCommand(qelNetProtocol::Send::SpawnPickup(static_cast<int16>(netID), static_cast<uint32>(typeID), owner->vOrigin));
    }
    return true;
}

// A product beyond the slots is not tracked and does not hold the wait.
void qelGeneratorComponent::Track(qelActor& product) {
    for (qelRef& slot : active) {
        if (slot) continue;
        // The first free slot is taken, so slots are reused in any order and their position says
        // nothing about age.
        slot = &product;
        return;
    }
}

void qelGeneratorComponent::Tick() {
    qelAssert(m_pOwner.Get());
    if (qelRenderSpriteComponent::InEditor()) return;
    for (qelRef& slot : active) {
        // This is what ends a hold for full slots: without it a generator limited to one live
        // product would make one and then wait forever.
        if (slot && slot->IsStale()) slot.Release();
    }
}

// ---------------------------------------------------------------------------
// Switching

void qelGeneratorComponent::OnTrigger(void* instigator) {
    qelActor* owner = GetOwner();
    if (!owner) return;
    // The event link writes the message into the owner before triggering it. Here 1 starts the
    // generator, 2 stops it and any other number changes nothing.
    if (owner->TriggerMessageID == 1) {
        // Mark and toggle change together, since MODE_Produce checks the mark on its own in single
        // player.
        owner->Mark(false);
        Toggle(true);
        // A generator placed as hidden keeps working unseen, so starting it must not reveal it.
        if (!(flags & GF_HIDDEN)) owner->Flags &= ~AF_HIDDEN;
    } else if (owner->TriggerMessageID == 2) {
        owner->Mark(true);
        Toggle(false);
        owner->Flags |= AF_HIDDEN;
    }
}

// ---------------------------------------------------------------------------
// Saves and the editor

void qelGeneratorComponent::SaveWeightedList(qelBlockArchive& archive, const weightedList_t& list) {
    // The layout is the default value, then one nested block holding a small block per entry with
    // value before weight. LoadWeightedList reads in exactly this order.
    archive.Write(list.Default());
    qelBlockArchive items(qelBlockArchive::NEW);
    for (uint32 i = 0; i < list.Count(); i++) {
        qelBlockArchive pair(qelBlockArchive::NEW);
        pair.Write(list.Item(i).value);
        pair.Write(list.Item(i).weight);
        items.AddArchive(pair);
    }
    archive.AddArchive(items);
}

// Entries are added to whatever the list already holds, so the caller empties it first. A damaged
// entry fails the whole load, and the entries read before it remain in the list.
bool qelGeneratorComponent::LoadWeightedList(qelBlockArchive& archive, weightedList_t& list, const char* what) {
    int32 fallback = 0;
    if (!ReadSavedBlock(archive, fallback, what)) return false;
    list.SetDefault(fallback);
    qelBlockArchive items;
    if (!archive.ReadNextArchive(items)) return false;
    // The number of entries is not stored separately; it is the number of nested blocks.
    const int32 count = items.GetBlockCount();
    for (int32 i = 0; i < count; i++) {
        qelBlockArchive pair;
        int32 value = 0;
        int32 weight = 0;
        if (!items.ReadNextArchive(pair) || !pair.ReadNext(value) || !pair.ReadNext(weight)) {
            archive.FailLoad(qelStr::Format("qelGeneratorComponent: item %i of the %s is damaged", i, what));
            return false;
        }
        list.AddItem(value, weight);
    }
    return true;
}

// The order of writing is the save format. Any change here needs the same change in Deserialize.
void qelGeneratorComponent::Serialize(qelBlockArchive& archive) {
    qelComponent::Serialize(archive);
    archive.Write(flags);
    archive.Write(interval);
    archive.Write(remaining);
    qelSaveManager::WriteObjectLinkArray(archive, active);
    SaveWeightedList(archive, ammo);
    SaveWeightedList(archive, health);
    SaveWeightedList(archive, weapon);
}

void qelGeneratorComponent::Deserialize(qelBlockArchive& archive) {
    qelComponent::Deserialize(archive);
    if (archive.HasFailed()) return;
    ReadSavedBlock(archive, flags, "flags");
    ReadSavedBlock(archive, interval, "interval");
    ReadSavedBlock(archive, remaining, "remaining count");
    // The lists follow in the same archive, so after a failed value the read position can no
    // longer be relied on and reading stops.
    if (archive.HasFailed()) return;
    ReadActiveList(archive);
    // Placement data may have filled the lists already. Without the reset the saved entries would
    // be added on top of the placed ones.
    ammo.Reset();
    health.Reset();
    weapon.Reset();
    if (!LoadWeightedList(archive, ammo, "ammo list")) return;
    if (!LoadWeightedList(archive, health, "health list")) return;
    LoadWeightedList(archive, weapon, "weapon list");
}

// One slot per product allowed alive, as at spawn; a save that held more
// keeps its first maxActive. The links queue the slots' addresses, so the
// list is sized before any is read.
void qelGeneratorComponent::ReadActiveList(qelBlockArchive& archive) {
    for (qelRef& slot : active) slot.Release();
    active.Empty();
    qelBlockArchive nested;
    if (!archive.ReadNextArchive(nested)) return;
    // A negative limit would turn into a huge number as unsigned, so it becomes 0 slots.
    const uint32 allowed = maxActive > 0 ? static_cast<uint32>(maxActive) : 0u;
    for (uint32 i = 0; i < allowed; i++) active.PushNew();
    const uint32 saved = static_cast<uint32>(nested.GetBlockCount());
    // With 3 allowed and 5 saved the first three are read; with 1 saved the other two slots stay
    // empty.
    for (uint32 i = 0; i < allowed && i < saved; i++) g_pSaveManager->ReadObjectLink(nested, LINK_ACTOR, active[i]);
}

void qelGeneratorComponent::WriteWeightedList(qelDict& dict, const char* name, const weightedList_t& list) const {
    for (uint32 i = 0; i < list.Count(); i++) {
        // Keys are numbered from 1, so the second ammo entry is written as ammo_item_2 and
        // ammo_weight_2.
        dict.Set(qelStr::Format("%s_item_%u", name, i + 1), qelStr::Format("%i", list.Item(i).value));
        dict.Set(qelStr::Format("%s_weight_%u", name, i + 1), qelStr::Format("%i", list.Item(i).weight));
    }
}

void qelGeneratorComponent::SaveProperties(qelDict& dict) {
    // Outside the editor nothing is written. The single properties are not handled here, only the
    // three lists.
    if (!qelRenderSpriteComponent::InEditor()) return;
    WriteWeightedList(dict, LIST_NAMES[0], ammo);
    WriteWeightedList(dict, LIST_NAMES[1], health);
    WriteWeightedList(dict, LIST_NAMES[2], weapon);
}
