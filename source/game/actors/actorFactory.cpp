/*
 * Reads actor definitions and flag sets from text files and turns type ids into actors in the
 * world. Loading parses a definition into a dictionary plus one dictionary per component block,
 * and checks the class names before storing it. Spawn looks the definition up, builds the actor
 * with its components, sets its place and angles, finds it a region and then starts it.
 * SpawnFromList goes through Spawn for the chosen entries of a flag set and tosses the results.
 * Actors and components point into the stored dictionaries without owning them, so the definitions
 * have to outlive them.
 */
#include "game/actors/actorFactory.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/cmd.h"
#include "core/defManager.h"
#include "core/pakFile.h"
#include "core/parser.h"
#include "game/actors/actor.h"
#include "game/collision/clipFlags.h"
#include "game/components/component.h"
#include "game/components/movementComponent.h"
#include "game/components/worldComponent.h"
#include "game/gameLoop.h"
#include "game/player/puppet.h"
#include "game/world/world.h"
#include "math/angle.h"
#include "math/random.h"
#include "system/system.h"

namespace {

constexpr const char* DEFINITION_FOLDER = "defs/actors/";
constexpr const char* FLAG_SET_FILE = "defs/generateFlagSetInfo.txt";
constexpr int32 PUPPET_TYPE = 20000;
// Bit positions of the spawn mask: a set's entries from 31 on are never spawned.
constexpr uint32 MAX_LIST_POSITIONS = 31;
// How far ahead of the pawn "spawnactor" aims: the float 0x434CCCCC.
constexpr float SPAWN_DISTANCE = 204.8f;
// The fall of a listed object given a body of its own.
constexpr float LISTED_GRAVITY = 0.675f;

const char* ClassNameOf(const qelActorDefinition& definition) {
    if (qelGame::cLocal->m_gameState == GAMESTATE_EDITOR) return "qelActorObject";
    const qelDict::node_t* node = definition.dictionary->Find("className");
    return node ? node->value.c_str() : "qelActor";
}

float WrapAngle(float angle) { return qelAngle::Wrap(angle); }

}  // namespace

// ---------------------------------------------------------------------------
// Definition files

void qelActorFactoryLocal::LoadDefinitions() {
    // Definitions already held are not cleared first: a type id that no file defines any more
    // stays until FreeDefinitions.
    qelArray<qelStr> files;
    g_pPakFile->GetFileList(files, DEFINITION_FOLDER, 1);
    for (const qelStr& name : files) {
        if (name.Contains(".txt")) LoadDefinitionFile(name.c_str());
    }
    LoadFlagSets();
}

void qelActorFactoryLocal::LoadDefinitionFile(const char* path) {
    qelLexer* lexer = g_parser.Open(path);
    if (!lexer) return;
    while (g_parser.TokensLeft(lexer)) {
        lexer->Find();
        // Anything but an identifier between two definitions is skipped. ParseDefinition starts
        // with the lexer standing on the name.
        if (lexer->GetTokenType() == TK_IDENTIFIER) ParseDefinition(lexer, path);
    }
    g_parser.Close();
}

// name number { key value ... Begin_Component "Class" key value ... End_Component ... }
void qelActorFactoryLocal::ParseDefinition(qelLexer* lexer, const char* path) {
    qelSharedPtr<qelActorDefinition> definition(new qelActorDefinition);
    definition->name = lexer->GetToken();
    definition->typeID = lexer->GetNumber();
    definition->dictionary = qelSharedPtr<qelDict>(new qelDict);
    lexer->ExpectTokenType(TK_LBRACE);
    for (;;) {
        lexer->Find();
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) break;
        if (std::strcmp(lexer->GetToken(), "Begin_Component") == 0) {
            ParseComponentBlock(lexer, *definition);
            continue;
        }
        const qelStr key(lexer->GetToken());
        lexer->Find();
        // A key whose value would be the closing brace ends the definition without it.
        if (lexer->IsEndToken() || lexer->GetTokenType() == TK_RBRACE) break;
        definition->dictionary->Add(key.c_str(), lexer->GetToken());
    }
    // A refused definition is not stored, so an earlier one with the same type id stays in force.
    if (!CheckClasses(*definition, path)) return;
    m_definitions.Add(definition->typeID, definition);
}

void qelActorFactoryLocal::ParseComponentBlock(qelLexer* lexer, qelActorDefinition& definition) {
    lexer->ExpectString();
    const qelStr className(lexer->GetToken());
    qelSharedPtr<qelDict> block(new qelDict);
    for (;;) {
        lexer->Find();
        // A closing brace does not end the block; it takes "End_Component" or the end of the
        // input.
        if (lexer->IsEndToken() || std::strcmp(lexer->GetToken(), "End_Component") == 0) break;
        lexer->CheckTokenType(TK_IDENTIFIER);
        const qelStr key(lexer->GetToken());
        // Keys and values must come in pairs here: unlike in the definition's own keys, the token
        // after a key is stored whatever it is.
        lexer->Find();
        block->Add(key.c_str(), lexer->GetToken());
    }
    definition.components.Add(className, block);
    // AddComponents goes by this list, which is what keeps components in file order. A class with
    // two blocks is listed twice, while ComponentBlock gives one block for the name.
    definition.componentNames.Push(className);
}

// A definition names its actor class and its component classes; a name of
// another kind would make an object that is no actor, or attach one that is
// no component.
bool qelActorFactoryLocal::CheckClasses(qelActorDefinition& definition, const char* path) {
    const qelDict::node_t* className = definition.dictionary->Find("className");
    if (className) {
        const qelRuntimeClass* record = qelRuntimeClass::Find(className->value.c_str());
        // A name with no runtime class at all passes here; Construct reports it when such an actor
        // is spawned.
        if (record && !record->IsKindOf(qelActor::s_runtimeClass)) {
            g_pSystem->Warning("qelActorFactoryLocal::LoadDefinitions: %s: definition %s (%i): \"%s\" is not an actor class\n",
                               path, definition.name.c_str(), definition.typeID, className->value.c_str());
            return false;
        }
    }
    // Wrong component names are dropped one by one and the definition is kept. Their blocks stay
    // in the components map but are not used for attaching, since AddComponents starts from the
    // names.
    qelArray<qelStr> kept(64);
    for (const qelStr& name : definition.componentNames) {
        const qelRuntimeClass* record = qelRuntimeClass::Find(name.c_str());
        if (record && !record->IsKindOf(qelComponent::s_runtimeClass)) {
            g_pSystem->Warning(
                "qelActorFactoryLocal::LoadDefinitions: %s: definition %s (%i): \"%s\" is not a component class\n", path,
                definition.name.c_str(), definition.typeID, name.c_str());
            continue;
        }
        kept.Push(name);
    }
    definition.componentNames = kept;
    return true;
}

void qelActorFactoryLocal::LoadFlagSets() {
    // Emptied before the file check, so a reload without the file also drops the old sets.
    m_flagSets.Empty();
    // The file is optional: without it there are no flag sets.
    if (!g_pPakFile->FileExists(FLAG_SET_FILE)) return;
    qelDefManager sets;
    sets.LoadFile(FLAG_SET_FILE);
    // Numbers start at 1 and must have no gap: with FlagSet_1, FlagSet_2 and FlagSet_4 in the
    // file, two sets are loaded. FlagSet_n ends up at index n - 1.
    for (int32 n = 1;; n++) {
        const qelDict* entry = sets.GetEntry(qelStr::Format("FlagSet_%i", n));
        if (!entry) break;
        qelArray<int32>* set = m_flagSets.PushNew();
        entry->GetIntArray("flag", *set);
    }
}

// Actors and components keep plain pointers into these dictionaries (see Spawn and AddComponents),
// so nothing may read them after this unless it holds a shared pointer to the definition.
void qelActorFactoryLocal::FreeDefinitions() {
    m_definitions.Clear();
    m_flagSets.Empty();
}

qelSharedPtr<qelActorDefinition> qelActorFactoryLocal::FindDefinition(int32 typeID) {
    const auto* node = m_definitions.Find(typeID);
    return node ? node->value : qelSharedPtr<qelActorDefinition>();
}

const qelArray<int32>* qelActorFactoryLocal::FlagSet(int32 index) const {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one.
    return index >= 0 && static_cast<uint32>(index) < m_flagSets.Length() ? &m_flagSets[static_cast<uint32>(index)]
                                                                          : nullptr;
}

// ---------------------------------------------------------------------------
// Spawning

qelActor* qelActorFactoryLocal::Construct(int32 typeID, const qelActorDefinition* definition) {
    // An actor with a definition is made through its class record. Without one, the puppet's type
    // id gives a puppet and any other id a plain qelActor without components from a definition, so
    // an unknown type id is not an error.
    if (definition && definition->dictionary.IsValid()) {
        const char* className = ClassNameOf(*definition);
        const qelRuntimeClass* record = qelRuntimeClass::Find(className);
        // Checked again although CheckClasses ran at load: that check lets unknown names through,
        // and in the editor the name does not come from the definition.
        if (!record || !record->IsKindOf(qelActor::s_runtimeClass)) {
            g_pSystem->Warning("qelActorFactoryLocal::Spawn: unknown class (\"%s\")\n", className);
            return nullptr;
        }
        auto* actor = static_cast<qelActor*>(record->m_pfnCreate());
        if (!actor) {
            g_pSystem->Warning("qelActorFactoryLocal::Spawn: could not spawn (\"%s\")\n", className);
            return nullptr;
        }
        // Components are attached before the caller has set origin, angles, type or flags, so they
        // cannot rely on those while being added.
        AddComponents(actor, *definition);
        return actor;
    }
    const qelRuntimeClass& record = typeID == PUPPET_TYPE ? qelPuppet::s_runtimeClass : qelActor::s_runtimeClass;
    return static_cast<qelActor*>(qelObject::ConstructObject(record));
}

qelActor* qelActorFactoryLocal::Spawn(int32 typeID, const qelVec3& origin, float yaw, float pitch, float roll,
                                      bool duringPlay, int16 region) {
    // An actor at a NaN or infinite place would hand it to every tick, link
    // and trace that reads its position.
    if (!origin.IsFinite() || !std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(roll)) {
        g_pSystem->Warning("qelActorFactoryLocal::Spawn: type %i: origin or angle is not a finite number\n", typeID);
        return nullptr;
    }
    // Held until the end of the method, so the definition stays alive while the actor is built
    // from it.
    const qelSharedPtr<qelActorDefinition> definition = FindDefinition(typeID);
    qelActor* actor = Construct(typeID, definition.Get());
    if (!actor) return nullptr;
    actor->vOrigin = origin;
    actor->yaw = WrapAngle(yaw);
    actor->pitch = WrapAngle(pitch);
    actor->roll = WrapAngle(roll);
    actor->Type = typeID;
    // A plain pointer to the definition's own keys; null tells that the type has no definition.
    actor->definition = definition.IsValid() ? definition->dictionary.Get() : nullptr;
    // Set before the region is chosen and before the actor's own Spawn, so code run from there can
    // already see it.
    if (duringPlay) actor->Flags |= AF_SPAWNEDINPLAY;
    PlaceInRegion(*actor, duringPlay, region);
    // Comes after place, type, definition and region are set, since the actor's own Spawn may read
    // all of them.
    actor->Spawn();
    // When not in play, neither the component spawn nor these flags happen here.
    if (duringPlay) {
        actor->SpawnComponents();
        actor->Flags |= AF_MAPFLAG1 | AF_MAPFLAG2 | AF_MAPFLAG4 | AF_MAPFLAG8;
    }
    return actor;
}

// A region index puts the actor there, with a world component added when it
// has none; an index outside the world's regions is ignored. Without one, an
// actor spawned during play takes the region the world finds at its origin.
void qelActorFactoryLocal::PlaceInRegion(qelActor& actor, bool duringPlay, int16 region) {
    if (region >= 0) {
        auto* world = static_cast<qelWorldComponent*>(actor.AddComponent(&qelWorldComponent::s_runtimeClass));
        if (world) world->SetRegionIndex(region, true);
        return;
    }
    // What is left is the case without an index: actors with no world component, and those not
    // spawned in play, keep the region they have.
    if (!actor.m_pWorldComponent || !duringPlay) return;
    if (qelGame::cLocal && qelGame::cLocal->GameState() == GAMESTATE_EDITOR) return;
    TakeRegionAtOrigin(*static_cast<qelWorldComponent*>(actor.m_pWorldComponent));
}

void qelActorFactoryLocal::TakeRegionAtOrigin(qelWorldComponent& world) {
    qelRegion* found = g_pWorld->FindRegionAtPoint(world.Region(), world.GetOwner()->vOrigin);
    // When the world finds no region at the origin, the old one is left in place.
    if (found) world.SetRegion(found, true);
}

void qelActorFactoryLocal::AddComponents(qelActor* actor, const qelActorDefinition& definition) {
    for (const qelStr& name : definition.componentNames) {
        const qelDict* block = definition.ComponentBlock(name.c_str());
        if (!block) continue;
        const qelRuntimeClass* record = qelRuntimeClass::Find(name.c_str());
        if (!record) {
            g_pSystem->DPrintf("qelActorFactoryLocal::AddComponents: unknown component class \"%s\" in %s\n",
                               name.c_str(), definition.name.c_str());
            continue;
        }
        qelComponent* component = actor->AddComponent(record);
        // The block is handed over after AddComponent has returned, and the component does not own
        // it.
        if (component) component->m_pDefinition = block;
    }
}

// Adds the components of a type's definition to an actor that already exists. A null actor or an
// unknown type id does nothing and gives no warning.
void qelActorFactoryLocal::AddComponents(qelActor* actor, int32 typeID) {
    const qelSharedPtr<qelActorDefinition> definition = FindDefinition(typeID);
    if (actor && definition.IsValid() && definition->dictionary.IsValid()) AddComponents(actor, *definition);
}

void qelActorFactoryLocal::SpawnFromList(uint32 mask, int32 listIndex, const qelVec3& origin, float yaw, float pitch,
                                         float roll, int16 region) {
    // Bit i of the mask spawns entry i of the set: with entries 100, 200 and 300, mask 5 (bits 0
    // and 2) spawns 100 and 300, all at the same origin.
    const qelArray<int32>* set = FlagSet(listIndex);
    if (!set) {
        g_pSystem->Warning("qelActorFactoryLocal::SpawnFromList: no flag set %i (%u sets)\n", listIndex,
                           m_flagSets.Length());
        return;
    }
    // The cap also keeps the shift below in range: the highest bit tested is 1u << 30.
    const uint32 positions = set->Length() < MAX_LIST_POSITIONS ? set->Length() : MAX_LIST_POSITIONS;
    for (uint32 i = 0; i < positions; i++) {
        if (!(mask & (1u << i))) continue;
        qelActor* actor = Spawn((*set)[i], origin, yaw, pitch, roll, true, region);
        // One entry that cannot be spawned does not stop the rest of the list.
        if (!actor) continue;
        auto* world = static_cast<qelWorldComponent*>(actor->m_pWorldComponent);
        // A second try for an actor still without a region, for example when the index passed in
        // names none.
        if (world && !world->Region()) TakeRegionAtOrigin(*world);
        Toss(ListedBody(*actor));
    }
}

// What a list spawns flies off as a loose object: one without a body of its
// own gets a light one that moves itself.
qelMovementComponent& qelActorFactoryLocal::ListedBody(qelActor& actor) {
    // An existing body is returned as it is; the numbers below are for a new one.
    if (actor.m_pMovementComponent) return *static_cast<qelMovementComponent*>(actor.m_pMovementComponent);
    auto* body = static_cast<qelMovementComponent*>(actor.AddComponent(&qelMovementComponent::s_runtimeClass));
    body->mass = qelMovementComponent::DEFAULT_MASS;
    body->gravity = LISTED_GRAVITY;
    body->friction = 0.5f;
    body->airFriction = 0.5f;
    body->waterFriction = 0.95f;
    body->waterGravity = 0.2f;
    body->flags |= MCF_DISABLE_AIR_FRICTION_UNTIL_LAND | MCF_PROCESS_MOVEMENT;
    // Comes after the defaults so that whatever it sets replaces them.
    body->ApplyProperties(body->m_pDefinition);
    return *body;
}

// Three draws of the engine generator, in the order x, y, z.
void qelActorFactoryLocal::Toss(qelMovementComponent& body) {
    // Drawn into locals because C++ does not fix the order in which constructor arguments are
    // evaluated; drawing inside the call could swap the axes and change a replayed random
    // sequence.
    const float dx = TossDraw();
    const float dy = TossDraw();
    const float dz = TossDraw();
    // Sideways speed runs from 2 down to -2 and upward speed from 16 down to 0 as a draw goes from
    // 0 to 1. Draws of 0.25, 0.5 and 0.75 give (1, 0, 4).
    body.velocity = qelVec3(2.0f - 4.0f * dx, 2.0f - 4.0f * dy, 16.0f - 16.0f * dz);
}

// Turns a whole-number draw into steps of 0.0001: 2500 becomes 0.25.
float qelActorFactoryLocal::TossDraw() { return static_cast<float>(qelMath::RandMax(10000)) * 0.0001f; }

namespace {

qelActorFactoryLocal s_actorFactory;

// Local player 0's puppet; the trace is a near-position test move of the
// pawn's world component.
class qelSpawnTracerWorld final : public qelSpawnTracer {
public:
    qelActor* LocalPawn() override { return qelGame::cLocal->GetLocalPuppet(0); }
    bool TraceToward(qelActor* pawn, const qelVec3& point, qelVec3& end, int16& region) override {
        auto* world = static_cast<qelWorldComponent*>(pawn ? pawn->m_pWorldComponent : nullptr);
        if (!world) return false;
        // A negative index means that no region was reached; the caller must not use the end point
        // then.
        region = world->GetNearPositionAndRegionIndex(point, end, CF_NEARREGIONTEST);
        return region >= 0;
    }
};
qelSpawnTracerWorld s_spawnTracer;

void ActorFactory_SpawnActor_f() {
    // The count includes the command's own name.
    if (Cmd_Argc() != 2) {
        g_pSystem->Printf("spawnactor <type ID>\n");
        return;
    }
    qelActor* pawn = g_pSpawnTracer->LocalPawn();
    if (!pawn) return;
    const qelVec3 ahead = pawn->vOrigin + pawn->GetForwardVector() * SPAWN_DISTANCE;
    qelVec3 end;
    int16 region = -1;
    if (!g_pSpawnTracer->TraceToward(pawn, ahead, end, region)) return;
    // The region is never negative here, so Spawn places the actor by index instead of searching
    // at its origin. Text that is no number becomes type id 0.
    g_pActorFactory->Spawn(std::atoi(Cmd_Argv(1)), end, 0.0f, 0.0f, 0.0f, true, region);
}

qelCommand s_spawnActorCommand("spawnactor", ActorFactory_SpawnActor_f);

}  // namespace

// These pointers start from the addresses of static objects, so they are set before any
// constructor runs at start-up.
qelActorFactory* g_pActorFactory = &s_actorFactory;
qelSpawnTracer* g_pSpawnTracer = &s_spawnTracer;
